// Analysis > Event analysis: records meeting a criterion counted per
// season and season year, with their average magnitudes, a comparison of
// the seasons and an event plot per by-group.
#include <QCheckBox>
#include <QComboBox>
#include <QListWidget>
#include <QRadioButton>
#include <QTabWidget>
#include <memory>

#include "Event.h"
#include "EventDlg.h"
#include "EventReport.h"
#include "Graph.h"
#include "GraphPages.h"
#include "GraphTiling.h"
#include "Kruskal.h"
#include "ProgressHook.h"
#include "QuilloraneMain.h"
#include "SeasonDlg.h"
#include "SomData.h"
#include "Sorting.h"
#include "StringList.h"
#include "VariableLists.h"

namespace {
// The event plot of one by-group: per season the mean count over the
// season years with data, with a bar of one standard deviation either side.
TGraph* AddEventPlot(QWidget* page, const TEvent& event, const TEventReportInput& in) {
  auto* graph = new TGraph(page);
  TAxes& a = *graph->Axes;
  a.GraphKind = gkEvent;
  a.SetXTitle("");
  a.Xlabel = true;
  a.Categories = in.SeasonNames.Copy();
  // Reads the results held in event, so the caller runs TEvent::Compute first. The season count
  // passed is the number of names, the same array that labels the categories.
  SeasonCountSummary(event, in.SeasonNames.Length(), a.YValues, a.BoxMin, a.BoxMax);
  const std::string measure = EventMeasureName(in.SeparateEvents);
  a.SetYTitle(measure);
  a.GroupTitle = "Group " + in.GroupName;
  const char* what = in.SeparateEvents ? "contiguous events by season" : "total number of instances by season";
  if (!in.GroupName.empty()) a.SetTitle("Group " + in.GroupName + " " + what);
  else a.SetTitle(in.SeparateEvents ? "Contiguous events by season" : "Total number of instances by season");
  a.AutoScale();
  a.SetShowPoints(true);
  graph->GroupCount = 0;
  return graph;
}
}  // namespace

// Takes the settings from the dialog, gathers the rows, then sorts, computes, plots and reports
// one by-group at a time. Each check that can end the command early comes before the result tab is
// shown and before old graphs are deleted, so a cancelled or refused run leaves the earlier graphs
// in place.
void TMain::Eventanalysis1Click() {
  TEventDlg& dlg = *EventDlg;
  if (dlg.DataChanged) {
    dlg.DataChanged = false;
    dlg.Kinds = Kinds();
    dlg.FillLists(*ColumnList);
    if (dlg.DateList->count() == 0) {
      MessageDlg("Data file must contain at least one recognised date variable for this analysis\r"
                 "See help file for possible date formats",
                 TMsgDlgType::mtError, mbOK);
      return;
    }
  }
  if (ModalUI().ShowModal(dlg) != mrOk) return;
  auto engine = std::make_unique<TEvent>();
  TEvent& e = *engine;
  dlg.GetSeasons(e.Seasons);
  if (e.Seasons.Empty()) {
    MessageDlg("Seasons not correctly specified", TMsgDlgType::mtError, mbOK);
    return;
  }
  TEventReportInput in;
  if (SeasonDlg) SeasonDlg->GetSeasonNames(in.SeasonNames);
  in.Joined = !dlg.Join().empty();
  in.SeparateEvents = dlg.ContinuousChk->isChecked();
  in.CriteriaText = dlg.CriteriaText;
  const int var1 = dlg.Variable1Column();
  // The order fixes the matrix columns read below: 0 the date, 1 the first variable, 2 the second.
  // Without a join the first variable is requested twice, so column 2 repeats it and the loop
  // needs no special case.
  const TDynamicIntegerArray columns{TVariableLists::ItemColumn(dlg.XList->item(0)), var1,
                                    in.Joined ? dlg.Variable2Column() : var1};
  TAnalysisRequest request;
  request.Columns = columns;
  request.GroupsIgnoreCase = true;
  request.GroupColumn = dlg.GroupColumn;
  const TAnalysisData rows = AnalysisData(request);
  if (rows.MissingCount != 0)
    MessageDlg(MissingValuesText(rows.MissingCount), TMsgDlgType::mtInformation, mbOK);
  const TSomData* matrix = rows.Matrix.get();
  // Counted over all groups together, so a single group can still reach the loop with one row or
  // none.
  if (matrix->NObs <= 1) {
    MessageDlg("Insufficient data for any analysis", TMsgDlgType::mtError, mbOK);
    return;
  }
  MainPage->setTabVisible(MainPage->indexOf(ResultSheet), true);
  in.Variable1Name = dlg.Variable1->currentText().toStdString();
  in.Variable2Name = dlg.Variable2->currentIndex() >= 0 && in.Joined ? dlg.Variable2->currentText().toStdString() : "";
  e.Variable1Name = in.Variable1Name;
  e.Variable2Name = in.Variable2Name;
  e.SeparateEvents = in.SeparateEvents;
  const TEventCriteria criteria = dlg.Criteria();
  // The engine holds a pointer to this local copy, so rule has to outlive the e.Compute() calls in
  // the loop.
  TEventCriteria rule = criteria;
  e.Criteria = &rule;
  const TStringList& groups = *rows.Groups;
  const std::vector<std::vector<int>> groupRows = rows.GroupRows();
  const int seasons = e.Seasons.Length();
  // A single season leaves nothing to compare, so the test, the plot and the removal of earlier
  // graphs are all left out.
  const bool comparison = seasons > 1;
  // The graphs of an earlier command go only when this one draws.
  if (comparison)
    for (TGraph* graph : ScatterSheet->findChildren<TGraph*>(Qt::FindDirectChildrenOnly)) delete graph;
  // A page that is not on show may still have an old size, so the scatter sheet first takes the
  // size of the visible page; the tiles are computed from its width and height.
  const QWidget* shown = MainPage->currentWidget() ? MainPage->currentWidget() : ScatterSheet;
  if (shown != ScatterSheet) ScatterSheet->resize(shown->size());
  const TTiling tiling = TileGraphs(groups.Count(), ScatterSheet->width(), ScatterSheet->height());
  std::vector<TGraph*> graphs;
  TKruskal test;
  TProgressJob progress("Event analysis");
  if (Progress) Progress->SetRange(0, groups.Count());
  for (int g = 0; g < groups.Count(); ++g) {
    std::vector<double> dates, values1, values2;
    for (int i : groupRows[g]) {
      dates.push_back(matrix->Data[i][0]);
      values1.push_back(matrix->Data[i][1]);
      values2.push_back(matrix->Data[i][2]);
    }
    in.GroupName = groups[g];
    WriteEventHeading(in, *ResultLog, [this] { AddFilterLines(); });
    if (dates.empty()) {
      // A by-group whose records all joined a group of the same name in
      // another letter case: nothing to count.
      ResultLog->Add(TReportLine("No data for group ") << groups[g], rlText);
      continue;
    }
    e.Dates = TDynamicDateArray::FromVector(dates);
    e.Values1 = TDynamicDoubleArray::FromVector(values1);
    e.Values2 = TDynamicDoubleArray::FromVector(values2);
    SortDatesWithValuesAndCovariate(e.Dates, e.Values1, e.Values2);
    e.Compute();
    WriteEventCriteria(in, *ResultLog);
    if (comparison) {
      FillSeasonComparison(e, in, test);
      // The plot is drawn whether or not the test succeeds; the flag only tells the report writer
      // which case it has.
      const bool computed = test.Compute() == 1;
      TGraph* graph = AddEventPlot(ScatterSheet, e, in);
      if (groups.Count() > 1) {
        // Tiles go by group number, not by graphs drawn so far: if group 1 of 0 to 2 has no data,
        // tiles 0 and 2 are used and tile 1 stays empty.
        const TRect& r = tiling.Graphs[g];
        graph->setGeometry(r.Left, r.Top, r.Width(), r.Height());
      } else {
        graph->SetAlignClient(true);
      }
      graphs.push_back(graph);
      WriteSeasonComparison(test, computed, in, *ResultLog);
    }
    WriteEventTables(e, in, *ResultLog);
    if (Progress) Progress->SetPosition(g + 1);
  }
  if (!graphs.empty()) {
    MainPage->setTabText(MainPage->indexOf(ScatterSheet), "Event plot");
    // Looked up once all the graphs are on the page, since PageIndex is a graph's place among the
    // page's components.
    const QList<QWidget*> components = PageComponents(ScatterSheet);
    for (TGraph* graph : graphs) {
      graph->PageIndex = static_cast<int>(components.indexOf(graph));
      graph->show();
    }
    ActivateSheet(ScatterSheet);
  }
  // Released while rule, which e.Criteria points to, still exists: locals are destroyed in reverse
  // order, so at the end of the scope rule would go first. The reference e must not be used after
  // this.
  engine.reset();
  ActivateSheet(ResultSheet);
}
