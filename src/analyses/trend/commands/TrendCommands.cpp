// The main window's trend commands: Mann-Kendall and seasonal Kendall trend
// tests with their trend plots, and autocorrelation. Each refills its option
// dialog after a data review, selects the complete rows, builds the
// observation matrix, splits it into groups and writes one report per group
// into the result log.
#include "TrendCommands.h"

#include <QAction>
#include <QComboBox>
#include <QListWidget>
#include <QLocale>
#include <QRadioButton>
#include <QSpinBox>
#include <cmath>
#include <memory>

#include "AutoCorrelation.h"
#include "CellPropGrid.h"
#include "DateTime.h"
#include "Graph.h"
#include "JobControl.h"
#include "Kendall.h"
#include "MannKendall.h"
#include "NumberFormat.h"
#include "PlotCommands.h"
#include "ProgressHook.h"
#include "QuilloraneMain.h"
#include "ReportFormat.h"
#include "SeasonDlg.h"
#include "Seasons.h"
#include "Sorting.h"
#include "StringList.h"
#include "TrendDialogs.h"
#include "TrendReport.h"

namespace {
std::string LongMonthName(int month) {
  return QLocale::system().monthName(month, QLocale::LongFormat).toStdString();
}

// The rows, matrix and groups of one run of a trend command.
struct TTrendData {
  TAnalysisData Data;  // columns: date, variable and, adjusting, the covariate
  bool Adjust = false;
  int Method = 0;
  std::string CovariateName;
};

// One group's series, in row order.
struct TSeries {
  TDynamicDateArray Dates;
  TDynamicDoubleArray Values;
  TDynamicDoubleArray Covariate;
};

// Refills the dialog's lists after a data review; false (after the message,
// when one is given) when the data set has no date column.
bool RefillDialog(TMain& main, TTrendOptionsDlg& dlg, const char* noDateMessage) {
  if (!dlg.DataChanged) return true;
  dlg.DataChanged = false;
  dlg.FillLists(*main.ColumnList, main.Kinds());
  if (noDateMessage && dlg.Controls().DateList->count() == 0) {
    // The flag stays down: the next attempt shows empty lists.
    dlg.Controls().VarList->clear();
    MessageDlg(noDateMessage, TMsgDlgType::mtError, mbOK);
    return false;
  }
  return true;
}

// Steps shared by the commands after the dialog closed with OK: the chosen
// columns, the seasons, the covariate, the complete rows and their matrix,
// the Results page and the groups. False when the command stops.
// With keepBlanks every row with a date stays, a blank value (or, when
// adjusting, covariate) becoming MissingValue: a missing observation that
// keeps its place in the series.
bool GatherTrendData(TMain& main, TTrendOptionsDlg& dlg, TDynamicIntegerArray& seasons, TTrendData& d,
                     bool keepBlanks = false) {
  const auto& c = dlg.Controls();
  TDynamicIntegerArray columns{TTrendOptionsDlg::FirstColumn(c.XList), TTrendOptionsDlg::FirstColumn(c.Ylist)};
  dlg.GetSeasons(seasons);
  if (seasons.Empty()) {
    MessageDlg("Seasons not correctly specified", TMsgDlgType::mtError, mbOK);
    return false;
  }
  if (c.FlowList->count() > 0 && !c.NoneBtn->isChecked()) {
    const int n = columns.Length();
    columns.SetLength(n + 1);
    columns[n] = TTrendOptionsDlg::FirstColumn(c.FlowList);
    d.Adjust = true;
    d.Method = dlg.GetMethod();
    d.CovariateName = TTrendOptionsDlg::FirstText(c.FlowList);
  }
  TAnalysisRequest request;
  request.Columns = columns;
  request.GroupColumn = TTrendOptionsDlg::FirstColumn(c.GrpList);
  if (keepBlanks) {
    request.KeepIncompleteRows = true;
    request.RequiredColumn = columns[0];
  }
  d.Data = main.AnalysisData(request);
  if (d.Data.MissingCount != 0)
    MessageDlg(MissingValuesText(d.Data.MissingCount), TMsgDlgType::mtInformation, mbOK);
  int present = 0;
  for (int i = 0; i < d.Data.Matrix->NObs && present < 2; ++i) {
    const TDynamicDoubleArray& row = d.Data.Matrix->Data[i];
    present += row[1] != MissingValue && (!d.Adjust || row[2] != MissingValue);
  }
  if (present <= 1) {
    MessageDlg("Insufficient data for any analysis", TMsgDlgType::mtError, mbOK);
    return false;
  }
  main.MainPage->setTabVisible(main.MainPage->indexOf(main.ResultSheet), true);
  // Every graph of the Scatter Plot page goes, and with them its tab until
  // a command draws there again (autocorrelation draws nothing).
  for (TGraph* graph : main.ScatterSheet->findChildren<TGraph*>(Qt::FindDirectChildrenOnly)) delete graph;
  main.MainPage->setTabVisible(main.MainPage->indexOf(main.ScatterSheet), false);
  return true;
}

TSeries GroupSeries(const TTrendData& d, int group) {
  TSeries s;
  // The group's own rows, gathered once for every group: a group costs its
  // rows, not a pass over the whole file.
  const std::vector<int>& rows = d.Data.GroupRows()[group];
  const int n = static_cast<int>(rows.size());
  s.Dates = TDynamicDateArray(n);
  s.Values = TDynamicDoubleArray(n);
  if (d.Adjust) s.Covariate = TDynamicDoubleArray(n);
  for (int k = 0; k < n; ++k) {
    const TDynamicDoubleArray& row = d.Data.Matrix->Data[rows[k]];
    s.Dates[k] = row[0];
    s.Values[k] = row[1];
    if (d.Adjust) s.Covariate[k] = row[2];
  }
  return s;
}

// The log-log method needs every value and covariate above zero; otherwise
// this group, the later ones and later runs use GAM.
void CheckLogLog(TTrendData& d, const TSeries& s, TTrendOptionsDlg& dlg) {
  if (!d.Adjust || d.Method != 1) return;
  bool positive = true;
  // A blank is a gap of the series, not a value.
  for (double v : s.Values) positive = positive && (v > 0 || v == MissingValue);
  for (double v : s.Covariate) positive = positive && (v > 0 || v == MissingValue);
  if (positive) return;
  MessageDlg("Variable or covariate less than or equal to zero\rLog-log adjustment not possible - GAM used instead",
             TMsgDlgType::mtError, mbOK);
  d.Method = 3;
  dlg.Controls().GamBtn->setChecked(true);
  dlg.FlowGroupClick();
}

// The entries of s with a value (and, when s has one, a covariate).
TSeries PresentValues(const TSeries& s) {
  TSeries p;
  std::vector<double> dates, values, covariate;
  const bool withCovariate = !s.Covariate.Empty();
  for (int i = 0; i < s.Values.Length(); ++i) {
    if (s.Values[i] == MissingValue || (withCovariate && s.Covariate[i] == MissingValue)) continue;
    dates.push_back(s.Dates[i]);
    values.push_back(s.Values[i]);
    if (withCovariate) covariate.push_back(s.Covariate[i]);
  }
  p.Dates = TDynamicDateArray::FromVector(dates);
  p.Values = TDynamicDoubleArray::FromVector(values);
  p.Covariate = TDynamicDoubleArray::FromVector(covariate);
  return p;
}

void SortSeries(TSeries& s, bool adjust) {
  if (adjust) SortDatesWithValuesAndCovariate(s.Dates, s.Values, s.Covariate);
  else SortDatesWithValues(s.Dates, s.Values);
}

// Reduces each season of each season year to its median; the number of
// values removed.
int ReduceToMedians(const TDynamicIntegerArray& seasons, TSeries& s) {
  const int before = s.Values.Length();
  MedianPerSeason(seasons, s.Dates, s.Values, s.Covariate);
  return before - s.Values.Length();
}

// What a group's report says beside the engine's results; after the
// series took its medians.
TTrendGroupReport GroupReport(TMain& main, const TTrendOptionsDlg& dlg, const TTrendData& d, int g,
                              const std::string& variable, const TDynamicIntegerArray& seasons, const TSeries& s,
                              bool medians, int removed) {
  TTrendGroupReport r;
  r.Group = (*d.Data.Groups)[g];
  r.VariableName = variable;
  r.CovariateName = d.CovariateName;
  dlg.GetMethodName(r.MethodName);
  PeriodDescription(seasons, r.Period, s.Dates[0], s.Dates[s.Dates.Length() - 1]);
  r.Dates = s.Dates;
  r.Medians = medians;
  r.Removed = removed;
  r.FilterLines = [&main](TResultLog&) { main.AddFilterLines(); };
  return r;
}

void ActivatePage(TMain& main, QWidget* page) { main.ActivateSheet(page); }


// The inputs every trend engine takes from the dialog.
template <class TEngine>
void SetEngineInputs(TEngine& engine, const TTrendOptionsDlg& dlg, const TTrendData& d) {
  const auto& c = dlg.Controls();
  engine.Adjust = d.Adjust;
  engine.GamDF = c.GamEdit->value();
  engine.DateName = TTrendOptionsDlg::FirstText(c.XList);
  engine.VariableName = TTrendOptionsDlg::FirstText(c.Ylist);
  engine.LowessSpan = c.AlphaEdit->value() / 100.0;
  engine.LowessIterations = c.NiterationsEdit->value();
}

// The plots of a run stopped early were tiled for every group: they take
// the page, as after a resize.
void RetileStoppedRun(TMain& main, const TGroupJob& job) {
  if (!job.Stopped() || main.ScatterSheet->findChildren<TGraph*>(Qt::FindDirectChildrenOnly).isEmpty()) return;
  main.ActivateSheet(main.ScatterSheet);
  main.FormResize();
}

// A stop inside a group's computation: the group's heading stays, followed
// by the line saying how far the run came.
void StopInsideGroup(TMain& main, const TGroupJob& job) {
  main.ResultLog->Add(TReportLine() << job.StoppedText(), rlText);
}

int StartMonthOf(const TTrendOptionsDlg& dlg) { return dlg.Controls().StartMonth->currentIndex(); }
}  // namespace

void BindTrendCommands(TMain& main) {
  main.BindCommand(main.MannKendalltrendtest1, &TMain::MannKendalltrendtest1Click);
  main.BindCommand(main.SeasonalKendallTest1, &TMain::SeasonalMannKendallTrendAnalysis1Click);
  main.BindCommand(main.Autocorrealation1, &TMain::Autocorrealation1Click);
}

void PeriodDescription(const TDynamicIntegerArray& seasons, std::string& text, TDateTime firstDate,
                       TDateTime lastDate) {
  int y1, m1, d1, y2, m2, d2;
  DecodeDate(firstDate, y1, m1, d1);
  DecodeDate(lastDate, y2, m2, d2);
  int years = y2 - y1;
  int months = m2 - m1 + 1;
  if (months < 1) {
    --years;
    months += 12;
  }
  if (months >= 12) {
    ++years;
    months -= 12;
  }
  std::string duration = std::to_string(years) + " years";
  if (months != 0) duration += " and " + std::to_string(months) + " months";
  text = "Period analysed " + duration;
  if (seasons.Empty()) return;
  const int c = std::abs(seasons[0]);
  const std::string span =
      std::to_string(SeasonYear(seasons, firstDate)) + " to " + std::to_string(SeasonYear(seasons, lastDate));
  if (c / 100 == 1) text += " for calendar years " + span;
  else if (c % 100 == 1) text += " for water years " + span + " beginning " + LongMonthName(c / 100);
  else text += " for water years " + span + " beginning " + std::to_string(c % 100) + " " + LongMonthName(c / 100);
}

int IndexOfInteger(const TDynamicIntegerArray& values, int key) {
  for (int i = 0; i < values.Length(); ++i)
    if (values[i] == key) return i;
  return values.Empty() ? 0 : values.Length() - 1;
}

void TrendPlotTiling(int count, int pageWidth, int pageHeight, double& size, int& columns) {
  size = -1;
  columns = 1;
  for (int c = 1; c <= count; ++c) {
    const int rows = static_cast<int>(count / static_cast<double>(c) + 0.999);
    const int candidate = std::min(static_cast<int>(std::lround(pageWidth / 1.4)) / c, pageHeight / rows);
    if (candidate > size) {
      size = candidate;
      columns = c;
    }
  }
}

void TMain::DrawTrendPlot(const std::string& name, const TDynamicDateArray& dates, int groupNumber,
                          const TStringList& groupNames, double slope, const TDynamicDoubleArray& values) {
  const int count = groupNames.Count();
  // A page that has not been shown yet has no size of its own; every page
  // of the control takes the size of the one shown. The graph takes its
  // marker size from its page, so the page gets that size first: the first
  // plot's markers then match those of later plots.
  const QWidget* shown = MainPage->currentWidget() ? MainPage->currentWidget() : ScatterSheet;
  if (shown != ScatterSheet) ScatterSheet->resize(shown->size());
  auto* graph = new TGraph(ScatterSheet);
  TAxes& a = *graph->Axes;
  a.DateAxis = true;
  a.GraphKind = gkXY;
  a.SetXTitle("Date");
  a.GroupTitle.clear();
  a.SetLegend(false);
  graph->GroupCount = 0;
  if (count < 2) {
    a.SetYTitle(name);
    a.SetTitle("Sen slope trend for " + name);
    graph->SetAlignClient(true);
  } else {
    const std::string& group = groupNames[groupNumber];
    a.SetYTitle(name + ":" + group);
    a.GroupTitle = group;
    a.SetTitle("Sen slope trend for " + name + " for group " + group);
    double size = 0;
    int columns = 1;
    TrendPlotTiling(count, shown->width(), shown->height(), size, columns);
    const int height = static_cast<int>(std::lround(size));
    const int top = static_cast<int>(std::lround(
        (static_cast<int>((groupNumber + 1) / static_cast<double>(columns) + 0.999) - 1) * size));
    const int width = static_cast<int>(std::lround(height * 1.4));
    const int left = (groupNumber % columns) * width;
    graph->setGeometry(left, top, width, height);
  }
  a.XValues = TDynamicDoubleArray(dates.Length());
  for (int i = 0; i < dates.Length(); ++i) a.XValues[i] = dates[i];
  a.YSeries = TDynamicDoubleDoublearray(1);
  a.YSeries[0] = values.Copy();
  for (double v : values) a.NoLogLog = a.NoLogLog || !(v > 0);
  a.AddSeries(name, a.SeriesLineColor(0), a.SeriesFillColor(0), 0);
  a.SortByX();
  a.AutoScale();
  a.SeriesLines = false;
  a.SetShowPoints(true);
  a.ShowTrendLine = true;
  a.TrendLineSlope = slope;
  const QList<TGraph*> graphs = ScatterSheet->findChildren<TGraph*>(Qt::FindDirectChildrenOnly);
  for (int i = 0; i < graphs.size(); ++i) graphs[i]->PageIndex = i;
  graph->show();
  MainPage->setTabText(MainPage->indexOf(ScatterSheet), "Trend plot");
  ActivatePage(*this, ScatterSheet);
}

void TMain::MannKendalltrendtest1Click() {
  TTrendOptionsDlg& dlg = *MannKendallDlg;
  if (!RefillDialog(*this, dlg,
                    "Data file must contain at least one recognised date variable for this analysis\r"
                    "See help file for possible date formats"))
    return;
  if (ModalUI().ShowModal(dlg) != mrOk) return;
  auto engine = std::make_unique<TMannKendall>();
  TTrendData d;
  if (!GatherTrendData(*this, dlg, engine->Seasons, d)) return;
  TMannKendall& mk = *engine;
  SetEngineInputs(mk, dlg, d);
  const bool medians = dlg.DuplicatesIndex() == 1;
  // Stoppable inside a group too: one large group is a long computation.
  TGroupJob progress("Mann-Kendall trend test", "Mann-Kendall", d.Data.GroupCount(), TJobStop::Anywhere);
  const TDeferPageDrawing deferred(ScatterSheet);
  for (int g = 0; g < d.Data.GroupCount(); ++g) {
    if (!NextGroup(*this, progress, g)) break;
    try {
      TSeries s = GroupSeries(d, g);
      CheckLogLog(d, s, dlg);
      mk.Method = d.Method;
      SortSeries(s, mk.Adjust);
      double duplicate = 0;
      if (FindDuplicateDate(s.Dates, duplicate))
        MessageDlg("More than 1 data value for date: " + DateAndClock(duplicate), TMsgDlgType::mtWarning, mbOK);
      const int removed = medians ? ReduceToMedians(mk.Seasons, s) : 0;
      const TTrendGroupReport report = GroupReport(*this, dlg, d, g, mk.VariableName, mk.Seasons, s, medians, removed);
      WriteMannKendallHeading(*ResultLog, report);
      mk.Dates = s.Dates;
      mk.Values = s.Values;
      mk.Covariate = mk.Adjust ? s.Covariate : TDynamicDoubleArray();
      mk.Compute();
      WriteMannKendallReport(*ResultLog, mk, report);
      if (mk.Adjust)
        DrawTrendPlot(mk.VariableName + " (adjusted)", s.Dates, g, *d.Data.Groups, mk.AdjSenSlope, mk.Values);
      else DrawTrendPlot(mk.VariableName, s.Dates, g, *d.Data.Groups, mk.SenSlope, mk.Values);
    } catch (const EJobCancelled&) {
      StopInsideGroup(*this, progress);
      break;
    }
  }
  RetileStoppedRun(*this, progress);
  engine.reset();
  ActivatePage(*this, ResultSheet);
}

void TMain::SeasonalMannKendallTrendAnalysis1Click() {
  TTrendOptionsDlg& dlg = *KendallDlg;
  if (!RefillDialog(*this, dlg,
                    "Data file should contain at least one recognised date variable for this analysis\r"
                    "See help file for possible date formats"))
    return;
  if (ModalUI().ShowModal(dlg) != mrOk) return;
  auto engine = std::make_unique<TKendall>();
  TTrendData d;
  if (!GatherTrendData(*this, dlg, engine->Seasons, d)) return;
  TKendall& sk = *engine;
  SetEngineInputs(sk, dlg, d);
  const bool medians = dlg.DuplicatesIndex() == 1;
  TReportLine seasonsLine("Seasons used in analysis are: ");
  TDynamicStringArray labels;
  SeasonDlg->GetSeasonNames(labels);
  for (const std::string& label : labels) seasonsLine << " " << label;
  const char* test = sk.Seasons.Length() == 1 ? "Mann-Kendall" : "Seasonal Kendall";
  TGroupJob progress("Seasonal Kendall trend test", test, d.Data.GroupCount(), TJobStop::Anywhere);
  const TDeferPageDrawing deferred(ScatterSheet);
  for (int g = 0; g < d.Data.GroupCount(); ++g) {
    if (!NextGroup(*this, progress, g)) break;
    try {
      TSeries s = GroupSeries(d, g);
      CheckLogLog(d, s, dlg);
      sk.Method = d.Method;
      SortSeries(s, sk.Adjust);
      bool multiple = false;
      int removed = 0;
      if (medians) removed = ReduceToMedians(sk.Seasons, s);
      else multiple = HasMultipleValuesPerSeason(sk.Seasons, s.Dates, s.Values);
      const TTrendGroupReport report = GroupReport(*this, dlg, d, g, sk.VariableName, sk.Seasons, s, medians, removed);
      WriteSeasonalKendallHeading(*ResultLog, report, test, seasonsLine);
      sk.Dates = s.Dates;
      sk.Values = s.Values;
      sk.Covariate = sk.Adjust ? s.Covariate : TDynamicDoubleArray();
      sk.Compute();
      WriteSeasonalKendallReport(*ResultLog, sk, report, multiple);
      if (sk.Adjust)
        DrawTrendPlot(sk.VariableName + " (adjusted)", s.Dates, g, *d.Data.Groups, sk.AdjSenSlope, sk.Values);
      else DrawTrendPlot(sk.VariableName, s.Dates, g, *d.Data.Groups, sk.SenSlope, sk.Values);
    } catch (const EJobCancelled&) {
      StopInsideGroup(*this, progress);
      break;
    }
  }
  RetileStoppedRun(*this, progress);
  engine.reset();
  ActivatePage(*this, ResultSheet);
}

void TMain::Autocorrealation1Click() {
  TTrendOptionsDlg& dlg = *AutoCorrelationDlg;
  RefillDialog(*this, dlg, nullptr);
  if (ModalUI().ShowModal(dlg) != mrOk) return;
  auto engine = std::make_unique<TAutoCorrelation>();
  TTrendData d;
  if (!GatherTrendData(*this, dlg, engine->Seasons, d, true)) return;
  TAutoCorrelation& ac = *engine;
  SetEngineInputs(ac, dlg, d);
  const bool medians = dlg.DuplicatesIndex() == 1;
  // Months per lag for 12, 6, 4, 3, 2 and 1 samples a year.
  static const int lagMonths[] = {1, 2, 3, 4, 6, 12};
  const int samples = dlg.NumberofSeasonsIndex();
  const int months = samples >= 0 && samples < 6 ? lagMonths[samples] : 12 / ac.Seasons.Length();
  // Every lag of a long series is a pass over it: stoppable inside a group.
  TGroupJob progress("Autocorrelation", "Autocorrelation", d.Data.GroupCount(), TJobStop::Anywhere);
  for (int g = 0; g < d.Data.GroupCount(); ++g) {
    if (!NextGroup(*this, progress, g)) break;
    try {
      TSeries s = GroupSeries(d, g);
      CheckLogLog(d, s, dlg);
      ac.Method = d.Method;
      SortSeries(s, ac.Adjust);
      // A row without the covariate is a gap of both series, so that the two
      // speak of the same rows.
      if (ac.Adjust)
        for (int i = 0; i < s.Values.Length(); ++i)
          if (s.Covariate[i] == MissingValue) s.Values[i] = MissingValue;
      const TSeries present = PresentValues(s);
      if (present.Values.Empty()) {
        ResultLog->Add(TReportLine("No data for group ") << (*d.Data.Groups)[g] << " for " << ac.VariableName,
                       rlText);
        continue;
      }
      ac.MedianPerPeriod = medians;
      // Medians are of the values present; a period without one is a gap.
      if (medians) {
        s = present;
        ReduceToMedians(ac.Seasons, s);
      }
      const TTrendGroupReport report =
          GroupReport(*this, dlg, d, g, ac.VariableName, ac.Seasons, medians ? s : present, medians, 0);
      WriteAutoCorrelationHeading(*ResultLog, report, LongMonthName(StartMonthOf(dlg) + 1));
      ac.Dates = s.Dates;
      ac.Values = s.Values;
      ac.Covariate = ac.Adjust ? s.Covariate : TDynamicDoubleArray();
      ac.Compute();
      WriteAutoCorrelationReport(*ResultLog, ac, report, months);
    } catch (const EJobCancelled&) {
      StopInsideGroup(*this, progress);
      break;
    }
  }
  engine.reset();
  ActivatePage(*this, ResultSheet);
}
