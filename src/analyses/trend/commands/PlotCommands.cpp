// Analysis > Box plot, CuSum and Seasonal box plot: summary graphs per
// group on the Scatter Plot page, the seasonal one with its per-season
// table and an optional Kruskal-Wallis test of the seasons.
#include "PlotCommands.h"

#include <QAction>
#include <QCheckBox>
#include <QComboBox>
#include <QLabel>
#include <QListWidget>
#include <QPushButton>
#include <algorithm>
#include <cmath>
#include <memory>

#include "Graph.h"
#include "GraphTiling.h"
#include "Kruskal.h"
#include "ReportFormat.h"
#include "SeasonDlg.h"
#include "Seasons.h"
#include "TrendCommands.h"
#include "PlotDialogs.h"
#include "ProgressHook.h"
#include "QuilloraneMain.h"
#include "SomData.h"
#include "Statistics.h"
#include "Sorting.h"
#include "StringList.h"

int GroupColumnOf(const QListWidget* groupList, int column) {
  return groupList->count() > 0 ? column : -1;
}

bool NextGroup(TMain& main, TGroupJob& job, int g) {
  if (job.Next(g)) return true;
  main.ResultLog->Add(TReportLine() << job.StoppedText(), rlText);
  return false;
}

TDeferPageDrawing::TDeferPageDrawing(QWidget* page) : Page(page) {
  // Deferred stays false when there is no page or its painting is already off. A second object on
  // the same page therefore leaves the painting off when it goes, and only the one that switched
  // it off switches it on again.
  if (!page || !page->updatesEnabled()) return;
  page->setUpdatesEnabled(false);
  Deferred = true;
}

TDeferPageDrawing::~TDeferPageDrawing() {
  // Page is a QPointer, which turns null when the widget is deleted, so a page destroyed during
  // the run is not touched here.
  if (!Deferred || !Page) return;
  Page->setUpdatesEnabled(true);
  Page->update();
}

void FreeScatterGraphs(TMain& main) {
  // findChildren returns a list of its own, so the loop is not disturbed when each deleted graph
  // drops out of the page's children. Graphs nested deeper than the page's direct children are not
  // reached.
  for (TGraph* graph : main.ScatterSheet->findChildren<TGraph*>(Qt::FindDirectChildrenOnly)) delete graph;
}

// The caller passes the same count for every graph of a run, since each call works out the whole
// tiling again and takes only its own tile from it. With count at 2 or more, index must lie in 0
// to count - 1; below 2 it is not used.
TGraph* NewScatterGraph(TMain& main, int index, int count) {
  // A page not shown yet has no size of its own: it takes that of the page
  // shown, so the markers and the tiles follow the visible page.
  const QWidget* shown = main.MainPage->currentWidget() ? main.MainPage->currentWidget() : main.ScatterSheet;
  if (shown != main.ScatterSheet) main.ScatterSheet->resize(shown->size());
  auto* graph = new TGraph(main.ScatterSheet);
  if (count < 2) {
    graph->SetAlignClient(true);
  } else {
    const QRect client = main.ScatterSheet->contentsRect();
    const TRect r = TileGraphs(count, client.width(), client.height()).Graphs[index];
    graph->setGeometry(r.Left, r.Top, r.Width(), r.Height());
  }
  // Qt does not show a child that is added to a page already visible, so each new graph has to be
  // shown explicitly.
  graph->show();
  return graph;
}

void ShowScatterPage(TMain& main, const char* caption) {
  const QList<TGraph*> graphs = main.ScatterSheet->findChildren<TGraph*>(Qt::FindDirectChildrenOnly);
  // The numbers follow the order of the page's children, not the groups. If the second of three
  // groups got no graph, the graphs of the first and third are numbered 0 and 1.
  for (int i = 0; i < graphs.size(); ++i) graphs[i]->PageIndex = i;
  const int tab = main.MainPage->indexOf(main.ScatterSheet);
  main.MainPage->setTabVisible(tab, true);
  main.MainPage->setTabText(tab, caption);
  main.ActivateSheet(main.ScatterSheet);
  main.UpdateCommandStates();
  main.FormResize();
}

void BindPlotCommands(TMain& main) {
  main.BindCommand(main.Boxplot1, &TMain::Boxplot1Click);
  main.BindCommand(main.CuSum1, &TMain::CuSum1Click);
  main.BindCommand(main.Seasonalplot1, &TMain::Seasonalplot1Click);
}

// Draws one graph for the whole run, in which each group is a category with its own box; the CuSum
// and seasonal commands make a graph per group instead. Only the first variable of the list names
// the axis and fills the boxes.
void TMain::Boxplot1Click() {
  TBoxPlotDlg& dlg = *BoxPlotDlg;
  if (dlg.DataChanged) {
    dlg.DataChanged = false;
    dlg.Kinds = Kinds();
    dlg.FillLists(*ColumnList, false, true);
  }
  // The box plot reads no dates, so the date controls are greyed while the dialog is open. They
  // are enabled again before the result is looked at, so Cancel leaves the dialog in the same
  // state as OK.
  const std::initializer_list<QWidget*> dateParts{dlg.DateList, dlg.XBtn, dlg.XList, dlg.DateVarLabel, dlg.Label1};
  for (QWidget* w : dateParts) w->setEnabled(false);
  const int result = ModalUI().ShowModal(dlg);
  for (QWidget* w : dateParts) w->setEnabled(true);
  if (result != mrOk) return;

  auto engine = std::make_unique<TStatistics>();
  TStatistics& s = *engine;
  TAnalysisRequest request;
  request.Columns = TPlotVariablesDlg::ListColumns(dlg.Ylist);
  // Every row counts, blanks as missing values; groups are matched without
  // regard to letter case.
  request.KeepIncompleteRows = true;
  request.GroupsIgnoreCase = true;
  request.GroupColumn = GroupColumnOf(dlg.GrpList, dlg.GroupColumn);
  const TAnalysisData rows = AnalysisData(request);
  const TSomData* matrix = rows.Matrix.get();
  const TStringList& groups = *rows.Groups;
  const std::vector<std::vector<int>> groupRows = rows.GroupRows();
  const int variables = request.Columns.Length();
  s.Overall = true;
  s.VariableNames = TDynamicStringArray(variables);
  for (int v = 0; v < variables; ++v) s.VariableNames[v] = dlg.Ylist->item(v)->text().toStdString();
  // This refers to the string inside the engine, so name must not be used once engine.reset() has
  // run below.
  const std::string& name = s.VariableNames[0];
  FreeScatterGraphs(*this);
  const int count = groups.Count();

  TGraph* graph = NewScatterGraph(*this, 0, 1);
  TAxes& a = *graph->Axes;
  a.DateAxis = false;
  a.GraphKind = gkBoxPlot;
  a.AngledXLabels = true;
  a.SetXTitle("");
  a.SetYTitle(name);
  a.SetautoDecimals(true);
  a.SetXlabel(true);
  a.Categories = TDynamicStringArray(count);
  for (int g = 0; g < count; ++g) a.Categories[g] = groups[g];
  // A category without a value stays empty: neither drawn nor scaled.
  for (TDynamicDoubleArray* box : {&a.YValues, &a.BoxUpperQuartile, &a.BoxLowerQuartile, &a.BoxMin, &a.BoxMax}) {
    *box = TDynamicDoubleArray(count);
    for (double& v : *box) v = MissingValue;
  }

  TProgressJob progress("Box plot");
  if (Progress) Progress->SetRange(0, count);
  // The object lives to the end of the function, past ShowScatterPage, so the page is painted only
  // after its graphs are numbered and tiled. Its destructor also turns the painting on again when
  // the loop is left by an exception.
  const TDeferPageDrawing deferred(ScatterSheet);
  for (int g = 0; g < count; ++g) {
    std::vector<TDynamicDoubleArray> data;
    for (int i : groupRows[g]) data.push_back(matrix->Data[i]);
    if (data.empty()) {
      // Only a group whose name differs from an earlier one by letter case
      // has no row; the later groups are still drawn.
      ResultLog->Add(TReportLine("No data for ") << name, rlText);
      continue;
    }
    s.Data = TDynamicDoubleDoublearray(static_cast<int>(data.size()));
    for (size_t i = 0; i < data.size(); ++i) s.Data[static_cast<int>(i)] = data[i];
    // Any result other than 1 leaves the five entries of category g at MissingValue, so the group
    // keeps its label on the axis but gets no box.
    if (s.Compute(0) == 1) {
      AddFilterLines();
      a.YValues[g] = s.Median[0][0];
      a.BoxUpperQuartile[g] = s.P75[0][0];
      a.BoxLowerQuartile[g] = s.P25[0][0];
      a.BoxMin[g] = s.Minimum[0][0];
      a.BoxMax[g] = s.Maximum[0][0];
      a.AutoScale();
      a.SetShowPoints(true);
    }
    if (Progress) Progress->SetPosition(g + 1);
  }
  a.SetShowPoints(true);
  engine.reset();
  ShowScatterPage(*this, "Box plot");
}

namespace {
constexpr char NoDateMessage[] =
    "Data file must contain at least one recognised date variable for this analysis\r"
    "See help file for possible date formats";
}  // namespace

bool RefillDated(TMain& main, TPlotVariablesDlg& dlg, QComboBox* transform) {
  // With the flag down nothing is refilled, and the lists and the transform stay as the user last
  // left them.
  if (!dlg.DataChanged) return true;
  dlg.Kinds = main.Kinds();
  dlg.FillLists(*main.ColumnList, true, false);
  // The list is looked up by its object name, so a dialog passed here must own a QListWidget named
  // "DateList"; the result is used without a null check.
  if (dlg.findChild<QListWidget*>("DateList")->count() == 0) {
    MessageDlg(NoDateMessage, TMsgDlgType::mtError, mbOK);
    return false;
  }
  dlg.DataChanged = false;
  if (transform) transform->setCurrentIndex(0);
  return true;
}

namespace {

// The complete rows of the columns (with the notice of rows dropped),
// their observation matrix with the transform, and the groups of the
// grouping column (-1 for none), matched exactly.
TAnalysisData GatherRows(TMain& main, const TDynamicIntegerArray& columns, int transform, int groupColumn) {
  TAnalysisData d = main.AnalysisData(columns, groupColumn, transform);
  if (d.MissingCount > 0) MessageDlg(MissingValuesText(d.MissingCount), TMsgDlgType::mtInformation, mbOK);
  return d;
}

// Successive differences within this fraction of a series' largest value
// are what rounding leaves of a series that lay on its line before the
// detrend (two points always do): no variation to scale by.
constexpr double DetrendNoise = 1e-9;

// Per series: the cumulative sums of the deviations from the mean, after an
// optional linear detrend, optionally scaled by sqrt(q / (2N - 2)) with q the
// sum of squared successive differences. The points are in date order, so
// the differences follow the dates; a series with q = 0 stays unscaled.
void CumulativeSums(TAxes& a, bool detrend, bool standardise) {
  for (TDynamicDoubleArray& y : a.YSeries) {
    const int n = y.Length();
    if (n == 0) continue;
    // The largest value has to be taken before the detrend, because afterwards only residuals are
    // left and the rounding noise could no longer be judged against the size of the data.
    double largest = 0;
    for (double v : y) largest = std::max(largest, std::abs(v));
    if (detrend) TAxes::Detrend(a.XValues, y);
    double sum = 0, q = 0;
    for (double v : y) sum += v;
    // For 1, 3, 2 the squared differences are 4 and 1, so q is 5 and the scale is sqrt(5 / 4),
    // about 1.118. The deviations from the mean 2 are -1, 1, 0, and the scaled sums come out as
    // about -0.894, 0, 0. Subtracting the mean leaves q unchanged, so q may be taken first.
    for (int p = 1; p < n; ++p) q += (y[p] - y[p - 1]) * (y[p] - y[p - 1]);
    const double mean = sum / n;
    for (double& v : y) v -= mean;
    const double noise = detrend ? DetrendNoise * largest : 0;
    // Each of the n - 1 differences may be as large as noise before the series counts as varying:
    // with a largest value of 100 and 11 points, noise is 1e-7 and q must exceed 1e-13. Without a
    // detrend the limit is 0. A single point has q = 0 and so never reaches the division by 2n - 2
    // = 0.
    if (standardise && q > noise * noise * (n - 1)) {
      const double scale = std::sqrt(q / (2.0 * n - 2));
      for (double& v : y) v /= scale;
    }
    // Adds in place from the second point on, each entry taking up the finished sum before it. As
    // the deviations add up to zero, the last point returns to zero apart from rounding.
    for (int p = 1; p < n; ++p) y[p] += y[p - 1];
  }
}
}  // namespace

void TMain::CuSum1Click() {
  TCuSumPlotDlg& dlg = *CuSumPlotDlg;
  if (!RefillDated(*this, dlg, dlg.TransformBox)) return;
  if (ModalUI().ShowModal(dlg) != mrOk) return;
  const TDynamicIntegerArray y = TPlotVariablesDlg::ListColumns(dlg.Ylist);
  // The date column goes first, so in the matrix column 0 is the date and column 1 + v is variable
  // v of the list; the loop that fills the series relies on this.
  std::vector<int32_t> columns{TPlotVariablesDlg::ListColumns(dlg.XList)[0]};
  columns.insert(columns.end(), y.begin(), y.end());
  const TAnalysisData rows = GatherRows(*this, TDynamicIntegerArray::FromVector(columns),
                                       dlg.TransformBox->currentIndex(), GroupColumnOf(dlg.GrpList, dlg.GroupColumn));
  const TSomData* matrix = rows.Matrix.get();
  FreeScatterGraphs(*this);
  const int n = matrix->NObs;
  if (n <= 1) {
    MessageDlg("Insufficient data for any analysis", TMsgDlgType::mtError, mbOK);
    return;
  }
  const TStringList& groups = *rows.Groups;
  const std::vector<std::vector<int>> groupRows = rows.GroupRows();
  const int count = groups.Count(), ny = y.Length();
  const bool standardise = dlg.StandardiseChk->isChecked();
  std::string title = standardise ? "Standardised CUSUM of " : "CUSUM of ";
  for (int v = 0; v < ny; ++v) title += (v ? ", " : "") + dlg.Ylist->item(v)->text().toStdString();

  TProgressJob progress("CuSum plot");
  if (Progress) Progress->SetRange(0, count);
  const TDeferPageDrawing deferred(ScatterSheet);
  for (int g = 0; g < count; ++g) {
    TGraph* graph = NewScatterGraph(*this, g, count);
    graph->GroupCount = count;
    TAxes& a = *graph->Axes;
    a.DateAxis = true;
    a.GraphKind = gkXY;
    a.SetXTitle(dlg.XList->item(0)->text().toStdString());
    a.SetYTitle(title);
    // A run with a single group gets an empty group title, so the graph carries no "Group"
    // heading.
    const std::string groupTitle = count < 2 ? std::string() : "Group " + groups[g];
    a.SetTitle(groupTitle);
    a.GroupTitle = groupTitle;
    a.SetLegend(ny > 1);
    for (int v = 0; v < ny; ++v)
      a.AddSeries(dlg.Ylist->item(v)->text().toStdString(), a.SeriesLineColor(v), a.SeriesFillColor(v), v);
    a.GroupNames = TDynamicStringArray(count);
    for (int k = 0; k < count; ++k) a.GroupNames[k] = groups[k];
    std::vector<double> dates;
    std::vector<std::vector<double>> series(ny);
    for (int r : groupRows[g]) {
      dates.push_back(matrix->Data[r][0]);
      for (int v = 0; v < ny; ++v) series[v].push_back(matrix->Data[r][1 + v]);
    }
    a.XValues = TDynamicDoubleArray::FromVector(dates);
    a.YSeries = TDynamicDoubleDoublearray(ny);
    for (int v = 0; v < ny; ++v) a.YSeries[v] = TDynamicDoubleArray::FromVector(series[v]);
    a.PointGroups = TDynamicIntegerArray(static_cast<int>(dates.size()));
    TDynamicDoubleDoublearray none;
    // The sort has to come before CumulativeSums: both the running sums and the successive
    // differences depend on the order of the points. Every series is moved along with the dates,
    // so point p still belongs to date p.
    SortDoublesWithSeries(a.XValues, a.YSeries, none);
    CumulativeSums(a, dlg.LinearChk->isChecked(), standardise);
    a.NoLogLog = true;
    a.AutoScale();
    if (standardise) {
      // A standardised graph is widened to a span of about 10, so that small wanderings do not
      // fill the whole height. With limits -1.2 and 2.9 the span rounds to 4, d is 3 and the
      // limits become -4.2 and 5.9. The division is in whole numbers, so an odd span ends near 9.
      // AutoScale must have set the limits first.
      const long span = std::lround(a.YMax - a.YMin);
      if (span < 10) {
        const long d = (10 - span) / 2;
        a.SetYMax(a.YMax + d);
        a.SetYMin(a.YMin - d);
      }
    }
    a.SeriesLines = true;
    a.SetShowPoints(false);
    if (Progress) Progress->SetPosition(g + 1);
  }
  ShowScatterPage(*this, "CuSum plot");
}

TDynamicStringArray YearLabels(const TDynamicIntegerArray& seasons, const TDynamicDateArray& dates) {
  // The dates need not be sorted, as the loop looks for both ends itself, but there must be at
  // least one.
  TDateTime first = dates[0], last = dates[0];
  for (TDateTime d : dates) {
    first = std::min(first, d);
    last = std::max(last, d);
  }
  const int y1 = SeasonYear(seasons, first), y2 = SeasonYear(seasons, last);
  // The sign is dropped and the last two digits are cut off, so 101 and -115 both give 1 and plain
  // years, while 1001 gives 10 and labels of the two-year form.
  const bool calendar = std::abs(seasons[0]) / 100 == 1;
  // There is a label for every year of the span, including years without data: season years 1999
  // to 2002 give four labels, with label y - y1 for year y.
  TDynamicStringArray labels(y2 - y1 + 1);
  for (int y = y1; y <= y2; ++y)
    labels[y - y1] = calendar ? std::to_string(y) : std::to_string(y) + "/" + std::to_string(y + 1);
  return labels;
}

namespace {
constexpr char HeadingFormat[] = "|clBlack|clWhite|taLeftjustify|[fsBold]|0";

// The per-category table of one group's seasonal box plot.
void WriteSeasonalTable(TResultLog& log, const std::string& heading, bool annual, const TDynamicStringArray& labels,
                        const TAxes& a, const TDynamicDoubleArray& mean, const TDynamicIntegerArray& count) {
  log.Add(TReportLine(""), rlText);
  log.Add(TReportLine("") << heading << HeadingFormat, rlText);
  log.Add("BeginTable|1", rlTableStart);
  TReportLine head = TReportLine::Markup(annual ? "Year" : "Season");
  for (const std::string& label : labels) head << "~" << label;
  log.Add(head, rlTableRow);
  const int n = labels.Length();
  TReportLine counts("N");
  for (int c = 0; c < n; ++c) {
    counts << "~";
    // A negative count or the missing mark stands for a category without figures and is printed as
    // a dash; the rows below use the same test, so a column is dashed throughout or not at all.
    // The count, mean and box arrays must hold at least as many entries as there are labels.
    if (count[c] == static_cast<int>(MissingValue) || count[c] < 0) counts << "-";
    else counts << count[c];
  }
  log.Add(counts, rlTableRow);
  // The medians are read from YValues, so SeasonalSummary must have run on the axes before the
  // table is written.
  const std::pair<const char*, const TDynamicDoubleArray*> rows[] = {
      {"Mean", &mean},
      {"Median", &a.YValues},
      {"25%", &a.BoxLowerQuartile},
      {"75%", &a.BoxUpperQuartile},
      {"Minimum", &a.BoxMin},
      {"Maximum", &a.BoxMax}};
  for (const auto& [name, values] : rows) {
    TReportLine line = TReportLine::Markup(name);
    for (int c = 0; c < n; ++c) {
      const bool empty = count[c] == static_cast<int>(MissingValue) || count[c] < 0;
      line << "~";
      if (empty) line << "-";
      else line << ReportNumber((*values)[c]);
    }
    log.Add(line, rlTableRow);
  }
  log.Add("EndTable", rlTableEnd);
  log.Add(TReportLine(""), rlText);
}

void WriteSeasonTest(TResultLog& log, const TKruskal& test, const std::string& group, const std::string& name) {
  const int k = test.CategoryNames.Length();
  TReportLine heading = TReportLine::Markup(k == 2 ? "Mann-Whitney Test One-Way Analysis of Variance"
                                                   : "Kruskal-Wallis One-Way Analysis of Variance");
  if (!group.empty()) heading << " for Group " << group;
  heading << " for " << name << " by season" << HeadingFormat;
  log.Add(heading, rlText);
  // This counts the observations handed to the test, not the rows of the group: a date that falls
  // in no season is left out.
  log.Add(TReportLine("") << test.Values.Length() << " observations from " << k << " seasons", rlText);
  log.Add("BeginTable|1", rlTableStart);
  log.Add("Season~Count~Mean rank", rlTableRow);
  for (int c = 0; c < k; ++c) {
    TReportLine row("");
    row << test.CategoryNames[c] << "~" << test.Counts[c] << "~";
    // The rank sum is divided by the count, so 15 over 5 observations gives 3. A season without
    // observations leaves the cell blank instead of dividing by zero.
    if (test.Counts[c] >= 1) row << ReportNumber(test.RankSums[c] / test.Counts[c]);
    log.Add(row, rlTableRow);
  }
  log.Add("Endtable", rlTableEnd);
  log.Add(TReportLine(""), rlText);
  log.Add("BeginTable|1", rlTableStart);
  log.Add("Statistic~df~P (Chi2)", rlTableRow);
  log.Add(TReportLine("") << ReportNumber(test.H) << "~" << test.DF << "~" << ReportNumber(test.P), rlTableRow);
  log.Add("Endtable", rlTableEnd);
}
}  // namespace

void TMain::Seasonalplot1Click() {
  TSeasonPlotDlg& dlg = *SeasonPlotDlg;
  if (!RefillDated(*this, dlg, dlg.TransformBox)) return;
  if (ModalUI().ShowModal(dlg) != mrOk) return;
  TDynamicIntegerArray seasons;
  dlg.GetSeasons(seasons);
  if (seasons.Empty()) {
    MessageDlg("Seasons not correctly specified", TMsgDlgType::mtError, mbOK);
    return;
  }
  const int ns = seasons.Length();
  const TAnalysisData rows =
      GatherRows(*this,
                 TDynamicIntegerArray{TPlotVariablesDlg::ListColumns(dlg.XList)[0], TPlotVariablesDlg::ListColumns(dlg.Ylist)[0]},
                 dlg.TransformBox->currentIndex(), GroupColumnOf(dlg.GrpList, dlg.GroupColumn));
  const TSomData* matrix = rows.Matrix.get();
  TDynamicStringArray seasonNames;
  if (ns > 1 && SeasonDlg) SeasonDlg->GetSeasonNames(seasonNames);
  FreeScatterGraphs(*this);
  const std::string name = dlg.Ylist->item(0)->text().toStdString();
  const TStringList& groups = *rows.Groups;
  const std::vector<std::vector<int>> groupRows = rows.GroupRows();
  const int count = groups.Count();

  TProgressJob progress("Seasonal box plot");
  if (Progress) Progress->SetRange(0, count);
  const TDeferPageDrawing deferred(ScatterSheet);
  for (int g = 0; g < count; ++g) {
    std::vector<double> dates, values;
    for (int r : groupRows[g]) {
      dates.push_back(matrix->Data[r][0]);
      values.push_back(matrix->Data[r][1]);
    }
    // The check comes before the graph is made, so an empty group leaves no blank panel behind.
    // The loop also keeps dates[0] and the last date within range further down.
    if (dates.empty()) {
      // No graph for it; the later groups are still drawn.
      ResultLog->Add(TReportLine("No data for ") << name, rlText);
      continue;
    }
    TGraph* graph = NewScatterGraph(*this, g, count);
    TAxes& a = *graph->Axes;
    a.DateAxis = true;
    a.GraphKind = gkBoxPlot;
    a.AngledXLabels = true;
    a.SetXTitle("");
    a.SetYTitle(name);
    a.Dates = TDynamicDateArray::FromVector(dates);
    a.YValues = TDynamicDoubleArray::FromVector(values);
    // With one season the categories are the years of this group's own dates, so the labels can
    // differ from graph to graph; with several seasons every group shares the names fetched above.
    const TDynamicStringArray labels = ns == 1 ? YearLabels(seasons, a.Dates) : seasonNames;
    std::unique_ptr<TKruskal> test;
    // A test needs at least two categories to compare. When it is not wanted the pointer stays
    // null, which the end of the loop checks for.
    if (dlg.KruskalChk->isChecked() && labels.Length() >= 2) {
      test = std::make_unique<TKruskal>();
      test->VariableName = name;
      test->CategoryName = "season";
      test->CategoryNames = labels;
      std::vector<double> v;
      std::vector<int32_t> category;
      // Seasons are numbered from 1 and categories from 0, so with four seasons a date in season 3
      // is stored with category 2. The test is filled from the unsorted vectors, where value i
      // still belongs to date i.
      for (size_t i = 0; i < dates.size(); ++i)
        for (int s = 1; s <= ns; ++s)
          if (InSeason(seasons, s, dates[i])) {
            v.push_back(values[i]);
            category.push_back(s - 1);
          }
      test->Values = TDynamicDoubleArray::FromVector(v);
      test->CategoryIndex = TDynamicIntegerArray::FromVector(category);
    }
    // Once sorted, the first and last entries are the ends of the period described in the title.
    SortDatesWithValues(a.Dates, a.YValues);
    a.GroupTitle = "Group " + groups[g];
    std::string period;
    PeriodDescription(seasons, period, a.Dates[0], a.Dates[a.Dates.Length() - 1]);
    a.SetTitle(count > 1 ? "Group " + groups[g] + " " + period : period);
    AddFilterLines();
    TDynamicDoubleArray mean;
    TDynamicIntegerArray counts;
    // Up to here YValues holds the single observations; afterwards the table reads it as the
    // medians, one per category. Whatever needs the observations, such as the test above, has to
    // take them before this call.
    SeasonalSummary(seasons, a.Dates, a.YValues, a.BoxMax, a.BoxMin, a.BoxLowerQuartile, a.BoxUpperQuartile, mean,
                    counts);
    a.SetXlabel(true);
    a.Categories = labels;
    WriteSeasonalTable(*ResultLog, (count > 1 ? "Group " + groups[g] + " " : std::string()) + a.YTitle + ": " + a.Title,
                       ns == 1, labels, a, mean, counts);
    a.AutoScale();
    a.SetShowPoints(true);
    // Nothing is written when the test was not asked for or when Compute does not return 1; the
    // graph and its table stand either way.
    if (test && test->Compute() == 1) WriteSeasonTest(*ResultLog, *test, groups[g], name);
    if (Progress) Progress->SetPosition(g + 1);
  }
  ShowScatterPage(*this, "Seasonal plot");
}
