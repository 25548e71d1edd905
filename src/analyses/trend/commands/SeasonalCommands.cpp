// Analysis > Seasonally adjusted trend test, Seasonal variation plot and
// Equivalence tests > Seasonally adjusted independent: values folded onto
// one season year with a seasonal curve (a 7-df GAM) on the Scatter Plot
// page; the trend test and the equivalence test remove that curve and test
// what remains (reports/SeasonalReports.h, which the graph options call
// again after the curve changed).
#include <QAction>
#include <QComboBox>
#include <QGroupBox>
#include <QListWidget>
#include <cmath>
#include <memory>
#include <numeric>

#include "AnalysisCommands.h"
#include "DateTime.h"
#include "EquivalenceDlg.h"
#include "GamSmooth.h"
#include "Graph.h"
#include "PlotCommands.h"
#include "ProgressHook.h"
#include "QuilloraneMain.h"
#include "SeasonDlg.h"
#include "SeasonalAdjustment.h"
#include "SeasonalCommands.h"
#include "SeasonalDialogs.h"
#include "SeasonalReports.h"
#include "Seasons.h"
#include "SomData.h"
#include "Sorting.h"
#include "StringList.h"
#include "TextUtils.h"

void BindSeasonalCommands(TMain& main) {
  main.BindCommand(main.Seasonalitytest1, &TMain::Seasonalitytest1Click);
  main.BindCommand(main.Seasonalplot2, &TMain::Seasonalplot2Click);
  main.BindCommand(main.Seasonallyadjustedindependent1, &TMain::Seasonallyadjustedindependent1Click);
}

namespace {
constexpr int SeasonalGamDf = 7;

// What the three commands share once their dialog closed with OK.
struct TSeasonalRun {
  TAnalysisData Data;  // columns: date, value
  std::string Name;    // of the variable
  TDynamicIntegerArray Seasons;
  TDynamicStringArray SeasonNames;
  int FirstMonth = 1;
  bool ZeroSeen = false;  // a value of exactly 0 was placed: no log-log from then on
};

bool TakeSeasons(TSeasonalOptionsDlg& dlg, TSeasonalRun& run) {
  dlg.GetSeasons(run.Seasons);
  if (run.Seasons.Empty()) {
    MessageDlg("Seasons not correctly specified", TMsgDlgType::mtError, mbOK);
    return false;
  }
  if (SeasonDlg) SeasonDlg->GetSeasonNames(run.SeasonNames);
  run.FirstMonth = dlg.FirstMonth();
  return true;
}

// The complete rows of date and variable with the transform, in groups
// matched without regard to letter case, and the notice of rows dropped.
void GatherTrendRows(TMain& main, TSeasonTrendDlg& dlg, TSeasonalRun& run) {
  TAnalysisRequest request;
  request.Columns = {TPlotVariablesDlg::FirstColumn(dlg.XList), TPlotVariablesDlg::FirstColumn(dlg.Ylist)};
  request.GroupColumn = GroupColumnOf(dlg.GrpList, dlg.GroupColumn);
  request.GroupsIgnoreCase = true;
  request.TransformCode = dlg.TransformBox->currentIndex();
  main.SelectedColumns = request.Columns;
  run.Data = main.AnalysisData(request);
  run.Name = dlg.Ylist->item(0)->text().toStdString();
  if (run.Data.MissingCount > 0)
    MessageDlg(MissingValuesText(run.Data.MissingCount), TMsgDlgType::mtInformation, mbOK);
}

std::string GroupTitle(const TSeasonalRun& run, int g) {
  return run.Data.GroupCount() < 2 ? std::string() : "Group " + (*run.Data.Groups)[g];
}

void SetGroups(TGraph& graph, const TSeasonalRun& run) {
  const int count = run.Data.GroupCount();
  graph.GroupCount = count;
  graph.Axes->GroupNames = TDynamicStringArray(count);
  for (int g = 0; g < count; ++g) graph.Axes->GroupNames[g] = (*run.Data.Groups)[g];
}

// The residuals of y about a GAM of 7 df on x, or about the mean of y
// when the fit fails.
TDynamicDoubleArray SeasonalResiduals(const TDynamicDoubleArray& x, const TDynamicDoubleArray& y) {
  const int n = y.Length();
  TDynamicDoubleArray fitted, none, predicted;
  if (!GamSmooth(x, y, fitted, SeasonalGamDf, none, predicted, false) || fitted.Length() != n) {
    const double mean = n > 0 ? std::accumulate(y.begin(), y.end(), 0.0) / n : 0;
    fitted = TDynamicDoubleArray(n);
    for (double& f : fitted) f = mean;
  }
  TDynamicDoubleArray residuals(n);
  for (int i = 0; i < n; ++i) residuals[i] = y[i] - fitted[i];
  return residuals;
}

void NoteZeros(TSeasonalRun& run, const TDynamicDoubleArray& values) {
  for (double v : values) run.ZeroSeen = run.ZeroSeen || v == 0;
}

// A graph of the values at their seasonal dates with a 7-df GAM curve:
// kind seasonal, months on the date axis, points without lines.
TGraph* NewSeasonalGraph(TMain& main, int index, int tiles, const TSeasonalRun& run, int g, const char* graphName,
                         const std::vector<double>& dates, const std::vector<double>& values,
                         const std::vector<double>& recordDates) {
  TGraph* graph = NewScatterGraph(main, index, tiles);
  graph->GraphName = graphName;
  TAxes& a = *graph->Axes;
  a.GraphKind = gkSeasonal;
  a.DateAxis = true;
  a.DateStep = dsMonths;
  a.SetXTitle("");
  a.SetYTitle(run.Name);
  a.Categories = run.SeasonNames;
  a.CategoryDates = SeasonStartDates(run.Seasons, run.FirstMonth);
  a.SetLegend(true);
  a.AddSeries(run.Name, a.SeriesLineColor(0), a.SeriesFillColor(0), 0);
  const std::string title = GroupTitle(run, g);
  a.SetTitle(title);
  a.GroupTitle = title.empty() ? "Original data" : title + " original data";
  SetGroups(*graph, run);
  a.XValues = TDynamicDoubleArray::FromVector(dates);
  a.Dates = TDynamicDateArray::FromVector(recordDates);
  a.YSeries = TDynamicDoubleDoublearray{TDynamicDoubleArray::FromVector(values)};
  a.ShowGam = true;
  a.GamDf = SeasonalGamDf;
  a.SeriesLines = false;
  a.NoFitReport = true;
  return graph;
}

void AddResiduals(TAxes& a) {
  a.AddSeries("Residuals", a.SeriesLineColor(1), a.SeriesFillColor(1), 1);
  const TDynamicDoubleArray residuals = SeasonalResiduals(a.XValues, a.YSeries[0]);
  a.YSeries = TDynamicDoubleDoublearray{a.YSeries[0], residuals};
}

// The seasonal graph of a group too small for the trend test: no curve, and
// residuals about the mean, so that no fit without degrees of freedom runs
// (nor asks about them) here or when the graph is drawn.
void AddResidualsAboutMean(TAxes& a) {
  a.ShowGam = false;
  a.AddSeries("Residuals", a.SeriesLineColor(1), a.SeriesFillColor(1), 1);
  const TDynamicDoubleArray& y = a.YSeries[0];
  const int n = y.Length();
  const double mean = n > 0 ? std::accumulate(y.begin(), y.end(), 0.0) / n : 0;
  TDynamicDoubleArray residuals(n);
  for (int i = 0; i < n; ++i) residuals[i] = y[i] - mean;
  a.YSeries = TDynamicDoubleDoublearray{a.YSeries[0], residuals};
}

void Finish(TAxes& a, const TSeasonalRun& run) {
  a.NoLogLog = run.ZeroSeen;
  a.AutoScale();
  a.SetShowPoints(true);
}

// The group's rows in an included season, at their seasonal dates; their
// own dates go to recordDates.
void InSeasonPoints(const TSeasonalRun& run, int g, std::vector<double>& dates, std::vector<double>& values,
                    std::vector<double>& recordDates) {
  const TSomData& m = *run.Data.Matrix;
  const int ns = run.Seasons.Length();
  // The group's own rows, gathered once: a group costs its rows, not a
  // pass over the whole file.
  for (const int r : run.Data.GroupRows()[g]) {
    const double date = m.Data[r][0];
    for (int s = 1; s <= ns; ++s)
      if (InSeason(run.Seasons, s, date)) {
        dates.push_back(SeasonalDate(date, run.FirstMonth));
        values.push_back(m.Data[r][1]);
        recordDates.push_back(date);
        break;
      }
  }
}

void SortPoints(TAxes& a) {
  // The points' own dates move with them.
  TDynamicDoubleDoublearray dates{a.Dates};
  SortDoublesWithSeries(a.XValues, a.YSeries, dates);
  a.Dates = dates[0];
}

void NoDataLine(TMain& main, const std::string& name) {
  main.ResultLog->Add(TReportLine("No data for ") << name, rlText);
}
}  // namespace

void TMain::WriteDeseasonalisedTrendReport(TGraph& seasonalGraph, TGraph& trendGraph) {
  const TSeasonTrendDlg& dlg = *SeasonTrendDlg;
  TSeasonalReportOptions o;
  o.FirstMonth = dlg.FirstMonth();
  o.UpperBound = dlg.UpperBound;
  o.LowerBound = dlg.LowerBound;
  o.BoundsArePercent = dlg.BoundsArePercent;
  o.Alpha = dlg.Alpha();
  o.AddFilterLines = [this] { AddFilterLines(); };
  ::WriteDeseasonalisedTrendReport(*seasonalGraph.Axes, *trendGraph.Axes, o, *ResultLog);
}

bool TMain::WriteSeasonallyAdjustedEquivalenceReport(TGraph& graph) {
  const TSeasonallyAdjustedEquivalenceDlg& dlg = *SeasonallyAdjustedEquivalenceDlg;
  TSeasonalReportOptions o;
  o.FirstMonth = dlg.FirstMonth();
  o.UpperBound = dlg.UpperBound;
  o.LowerBound = dlg.LowerBound;
  o.BoundsArePercent = dlg.BoundsArePercent;
  o.Alpha = dlg.Alpha();
  o.ReferenceIndex = dlg.ReferenceSite->currentIndex() == 1 ? 1 : 0;
  if (dlg.Ylist->count() > 0) o.SetColumnName = dlg.Ylist->item(0)->text().toStdString();
  o.AddFilterLines = [this] { AddFilterLines(); };
  MainPage->setTabVisible(MainPage->indexOf(ResultSheet), true);
  if (!::WriteSeasonallyAdjustedEquivalenceReport(*graph.Axes, o, *ResultLog)) return false;
  ActivateSheet(ResultSheet);
  return true;
}

void TMain::Seasonalitytest1Click() {
  TSeasonTrendDlg& dlg = *SeasonTrendDlg;
  if (!RefillDated(*this, dlg, dlg.TransformBox)) return;
  dlg.TransformBox->setCurrentIndex(0);
  if (ModalUI().ShowModal(dlg) != mrOk) return;
  TSeasonalRun run;
  if (!TakeSeasons(dlg, run)) return;
  GatherTrendRows(*this, dlg, run);
  FreeScatterGraphs(*this);
  const int count = run.Data.GroupCount();
  const TSomData& m = *run.Data.Matrix;

  TGroupJob progress("Seasonally adjusted trend test", "Seasonally adjusted trend test", count);
  const TDeferPageDrawing deferred(ScatterSheet);
  for (int g = 0; g < count; ++g) {
    if (!NextGroup(*this, progress, g)) break;
    std::vector<double> dates, values, recordDates;
    InSeasonPoints(run, g, dates, values, recordDates);
    if (dates.empty()) {
      // No graphs for it; the later groups are still drawn.
      NoDataLine(*this, run.Name);
      continue;
    }
    NoteZeros(run, TDynamicDoubleArray::FromVector(values));
    std::vector<double> realDates, raw;
    for (const int r : run.Data.GroupRows()[g]) {
      realDates.push_back(m.Data[r][0]);
      raw.push_back(m.Data[r][1]);
    }
    // Too few values to test: no seasonal curve and no trend line (the
    // report says why).
    const bool untested = static_cast<int>(raw.size()) < MinimumTrendPoints;
    TGraph* seasonal =
        NewSeasonalGraph(*this, 2 * g, 2 * count, run, g, SeasonalGraphName, dates, values, recordDates);
    TAxes& s = *seasonal->Axes;
    if (untested)
      AddResidualsAboutMean(s);
    else
      AddResiduals(s);
    SortPoints(s);
    Finish(s, run);

    TGraph* trend = NewScatterGraph(*this, 2 * g + 1, 2 * count);
    TAxes& t = *trend->Axes;
    t.GraphKind = gkXY;
    t.DateAxis = true;
    t.SetXTitle("");
    t.SetYTitle("Deseasonalised " + run.Name);
    t.SetLegend(false);
    t.AddSeries("Deseasonalised " + run.Name, t.SeriesLineColor(0), t.SeriesFillColor(0), 0);
    t.SetTitle(s.Title);
    t.GroupTitle = s.Title.empty() ? "Deseasonalised data" : s.Title + " deseasonalised data";
    SetGroups(*trend, run);
    t.XValues = TDynamicDoubleArray::FromVector(realDates);
    t.ZSeries = TDynamicDoubleDoublearray{TDynamicDoubleArray::FromVector(raw)};
    t.YSeries = TDynamicDoubleDoublearray{TDynamicDoubleArray(t.XValues.Length())};
    t.ShowLinear = true;
    t.SeriesLines = false;
    t.NoFitReport = true;
    WriteDeseasonalisedTrendReport(*seasonal, *trend);
    if (untested) t.ShowLinear = false;
    SortDoublesWithSeries(t.XValues, t.YSeries, t.ZSeries);
    NoteZeros(run, t.YSeries[0]);
    Finish(t, run);
  }
  ShowScatterPage(*this, "Seasonal plot");
}

void TMain::Seasonalplot2Click() {
  TSeasonTrendDlg& dlg = *SeasonTrendDlg;
  if (!RefillDated(*this, dlg, dlg.TransformBox)) return;
  dlg.TransformBox->setCurrentIndex(0);
  dlg.GroupBox2->hide();
  const int result = ModalUI().ShowModal(dlg);
  dlg.GroupBox2->show();
  if (result != mrOk) return;
  TSeasonalRun run;
  if (!TakeSeasons(dlg, run)) return;
  GatherTrendRows(*this, dlg, run);
  FreeScatterGraphs(*this);
  const int count = run.Data.GroupCount();
  for (int g = 0; g < count; ++g) {
    std::vector<double> dates, values, recordDates;
    InSeasonPoints(run, g, dates, values, recordDates);
    if (dates.empty()) {
      NoDataLine(*this, run.Name);
      continue;
    }
    NoteZeros(run, TDynamicDoubleArray::FromVector(values));
    TGraph* graph = NewSeasonalGraph(*this, g, count, run, g, "Seasonal variation", dates, values, recordDates);
    TAxes& a = *graph->Axes;
    a.SetXlabel(true);
    SortPoints(a);
    Finish(a, run);
  }
  ShowScatterPage(*this, "Seasonal plot");
}

void TMain::Seasonallyadjustedindependent1Click() {
  TSeasonallyAdjustedEquivalenceDlg& dlg = *SeasonallyAdjustedEquivalenceDlg;
  const bool refill = dlg.DataChanged;
  if (!RefillDated(*this, dlg, nullptr)) return;
  if (refill) dlg.OfferDateSets(*ColumnList);
  if (ModalUI().ShowModal(dlg) != mrOk) return;
  TSeasonalRun run;
  if (!TakeSeasons(dlg, run)) return;

  const int setColumn = TPlotVariablesDlg::FirstColumn(dlg.Ylist);
  const std::string setName = dlg.Ylist->item(0)->text().toStdString();
  TAnalysisRequest request;
  request.Columns = {TPlotVariablesDlg::FirstColumn(dlg.Dlist), TPlotVariablesDlg::FirstColumn(dlg.XList)};
  request.GroupColumn = GroupColumnOf(dlg.GrpList, dlg.GroupColumn);
  request.GroupsIgnoreCase = true;
  // Rows without a value or a date take no part (they would be plotted and
  // fitted as the missing-value code); they count in the notice below.
  request.RequiredColumn = setColumn;
  // Split at a date, each row's set follows the set column's date (the
  // matrix's third column).
  const bool dateSplit = dlg.DateSplit();
  if (dateSplit) request.Columns = {request.Columns[0], request.Columns[1], setColumn};
  SelectedColumns = {setColumn, request.Columns[1], request.Columns[0]};
  run.Data = AnalysisData(request);
  run.Name = dlg.XList->item(0)->text().toStdString();
  auto stop = [this](const std::string& message) {
    MessageDlg(message, TMsgDlgType::mtError, mbOK);
    SelectedColumns = TDynamicIntegerArray();
  };
  if (run.Data.Rows.Empty()) {
    stop("Insufficient data for any analysis");
    return;
  }
  TDynamicStringArray sets;
  const TDateTime split = dlg.SplitDate();
  // The first set holds the rows dated on or before the split date.
  if (dateSplit) sets = TDynamicStringArray{"<= " + DateToStr(split), "> " + DateToStr(split)};
  const int setCount = dateSplit ? sets.Length() : DistinctColumnValues(sets, setColumn, false, run.Data.Rows);
  if (Cells().RowCount() / setCount <= 2) {
    stop("Number of samples in each group <= 2");
    return;
  }
  if (setCount < 2) {
    stop("Only one group in " + setName);
    return;
  }
  if (setCount > 2) {
    stop("More than two groups in " + setName);
    return;
  }
  // Each row's set; a row whose cell names neither set takes no part.
  const TSomData& m = *run.Data.Matrix;
  std::vector<int> rowSet(m.NObs, -1);
  int missing = run.Data.MissingCount;
  for (int r = 0; r < m.NObs; ++r) {
    if (dateSplit) {
      rowSet[r] = std::floor(m.Data[r][2]) <= split ? 0 : 1;
      continue;
    }
    const std::string cell = Trim(std::string(Cells().Cell(setColumn, run.Data.Rows[r])));
    for (int s = 0; s < setCount && rowSet[r] < 0; ++s)
      if (SameText(sets[s], cell)) rowSet[r] = s;
    if (rowSet[r] < 0) ++missing;
  }
  if (missing > 0) MessageDlg(MissingValuesText(missing), TMsgDlgType::mtInformation, mbOK);

  FreeScatterGraphs(*this);
  const int count = run.Data.GroupCount();
  std::vector<TGraph*> drawn;
  TGroupJob progress("Seasonally adjusted equivalence test", "Seasonally adjusted equivalence test", count);
  const TDeferPageDrawing deferred(ScatterSheet);
  bool stopped = false;
  for (int g = 0; g < count; ++g) {
    if (!progress.Next(g)) {
      stopped = true;
      break;
    }
    std::vector<double> dates, values, recordDates;
    std::vector<int32_t> pointSets;
    for (const int r : run.Data.GroupRows()[g])
      if (rowSet[r] >= 0) {
        dates.push_back(SeasonalDate(m.Data[r][0], run.FirstMonth));
        recordDates.push_back(m.Data[r][0]);
        values.push_back(m.Data[r][1]);
        pointSets.push_back(rowSet[r]);
      }
    if (dates.empty()) {
      NoDataLine(*this, run.Name);
      continue;
    }
    NoteZeros(run, TDynamicDoubleArray::FromVector(values));
    TGraph* graph = NewSeasonalGraph(*this, g, count, run, g, SeasonalGraphName, dates, values, recordDates);
    TAxes& a = *graph->Axes;
    a.GroupNames = sets;
    a.PointGroups = TDynamicIntegerArray::FromVector(pointSets);
    a.NoFitReport = false;
    AddResiduals(a);
    Finish(a, run);
    drawn.push_back(graph);
  }
  ShowScatterPage(*this, "Seasonal adjustment plot");
  for (TGraph* graph : drawn) WriteSeasonallyAdjustedEquivalenceReport(*graph);
  // The reports of the groups done come first, then the word on the stop.
  if (stopped) ResultLog->Add(TReportLine() << progress.StoppedText(), rlText);
}
