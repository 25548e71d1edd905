// Analysis > Descriptive statistics: "Seasonal/annual..." tables of season
// years by seasons, and "Overall..." statistics of all values, per variable
// and group.
#include <QAction>
#include <QCheckBox>
#include <QLabel>
#include <QListWidget>
#include <QPushButton>
#include <memory>

#include "ProgressHook.h"
#include "QuilloraneMain.h"
#include "SeasonDlg.h"
#include "Sorting.h"
#include "Statistics.h"
#include "StatisticsDlg.h"
#include "StatisticsReport.h"
#include "StringList.h"
#include "VariableLists.h"

namespace {
// Runs the statistics after the dialog closed with OK; false when the
// seasons are not defined.
bool RunStatistics(TMain& main, TStatisticsDlg& dlg) {
  auto engine = std::make_unique<TStatistics>();
  TStatistics& s = *engine;
  // The seasons are read and checked before the mode is known, so the overall statistics also stop
  // here when none are defined.
  dlg.GetSeasons(s.Seasons);
  if (s.Seasons.Empty()) {
    MessageDlg("Seasons not correctly specified", TMsgDlgType::mtError, mbOK);
    return false;
  }
  TStatisticsReportInput in;
  if (SeasonDlg) SeasonDlg->GetSeasonNames(in.SeasonNames);
  in.Statistics = dlg.SelectedStatistics;
  const bool dated = dlg.DateChosen();
  in.Dated = dated;
  // Names and columns come from the same list in the same order, so index v means the same
  // variable in names, in the matrix and in the engine's columns.
  const std::vector<std::string> names = TVariableLists::ListNames(dlg.Ylist);
  const TDynamicIntegerArray variables = TVariableLists::ListColumns(dlg.Ylist);
  const int dateColumn = dated ? TVariableLists::ItemColumn(dlg.XList->item(0)) : -1;
  // The date, when there is one, goes first. With two variables a matrix row is date, first,
  // second in a dated run, and just first, second in an overall one.
  std::vector<int32_t> columns;
  if (dated) columns.push_back(dateColumn);
  for (int v : variables) columns.push_back(v);
  TAnalysisRequest request;
  request.Columns = TDynamicIntegerArray::FromVector(columns);
  // Every row with a date counts, blanks as missing values.
  request.KeepIncompleteRows = true;
  request.RequiredColumn = dateColumn;
  request.GroupsIgnoreCase = true;
  request.GroupColumn = dlg.GroupColumn;
  const TAnalysisData rows = main.AnalysisData(request);
  const TSomData* matrix = rows.Matrix.get();
  const TStringList& groups = *rows.Groups;
  const std::vector<std::vector<int>> groupRows = rows.GroupRows();
  s.Overall = !dated;
  s.VariableNames = TDynamicStringArray(static_cast<int>(names.size()));
  for (size_t i = 0; i < names.size(); ++i) s.VariableNames[static_cast<int>(i)] = names[i];
  const int first = dated ? 1 : 0;  // matrix column of the first variable
  TProgressJob progress("Descriptive statistics");
  if (Progress) Progress->SetRange(0, groups.Count());
  for (int g = 0; g < groups.Count(); ++g) {
    // The engine reads each variable as one column.
    const int count = static_cast<int>(groupRows[g].size());
    const int width = static_cast<int>(names.size());
    s.Dates = TDynamicDateArray(dated ? count : 0);
    // Built anew for each group, since the groups differ in row count and the sort below reorders
    // the arrays in place.
    s.Columns = TDynamicDoubleDoublearray(width);
    for (int v = 0; v < width; ++v) s.Columns[v] = TDynamicDoubleArray(count);
    for (int k = 0; k < count; ++k) {
      const TDynamicDoubleArray& row = matrix->Data[groupRows[g][k]];
      if (dated) s.Dates[k] = row[0];
      // Turns rows into columns: entry k of every column and of the dates comes from the group's
      // k-th row, and first skips the date.
      for (int v = 0; v < width; ++v) s.Columns[v][k] = row[first + v];
    }
    TDynamicDoubleDoublearray none;
    // All variables move together with the dates, so entry k still belongs to one row. An overall
    // run has no dates and keeps the row order.
    if (dated) SortDoublesWithSeries(s.Dates, s.Columns, none);
    in.GroupName = groups[g];
    for (size_t v = 0; v < names.size(); ++v) {
      in.VariableName = names[v];
      // A result of 2 gives only the no-data line for this variable, and the loop goes on with the
      // next one.
      if (s.Compute(static_cast<int>(v)) == 2) WriteNoStatisticsData(in, *main.ResultLog);
      else WriteStatisticsReport(s, in, *main.ResultLog, [&main] { main.AddFilterLines(); });
    }
    if (Progress) Progress->SetPosition(g + 1);
  }
  return true;
}

// Refills at every opening, whether or not the data changed, because the two commands share the
// dialog and fill it with different withDates values.
void RefillStatisticsDialog(TMain& main, TStatisticsDlg& dlg, bool withDates) {
  dlg.DataChanged = false;
  dlg.Kinds = main.Kinds();
  dlg.FillLists(*main.ColumnList, withDates);
}
}  // namespace

void TMain::Statistics1Click() {
  TStatisticsDlg& dlg = *StatisticsDlg;
  RefillStatisticsDialog(*this, dlg, true);
  if (dlg.DateList->count() == 0) {
    MessageDlg("Data file should contain at least one recognised date variable for this analysis\r"
               "See help file for possible date formats",
               TMsgDlgType::mtError, mbOK);
    return;
  }
  dlg.SelectOverall(false);
  // The overall command leaves this box disabled, so it has to be enabled again here.
  dlg.AllDataChk->setEnabled(true);
  if (ModalUI().ShowModal(dlg) != mrOk) return;
  if (RunStatistics(*this, dlg)) ActivateSheet(ResultSheet);
}

void TMain::OverallStatistics1Click() {
  TStatisticsDlg& dlg = *StatisticsDlg;
  RefillStatisticsDialog(*this, dlg, false);
  const std::initializer_list<QWidget*> dated = {dlg.NumberofSeasons, dlg.Button3, dlg.StartMonth, dlg.DateList,
                                                 dlg.XBtn, dlg.XList, dlg.DateVarLabel, dlg.XLabel};
  for (QWidget* w : dated) w->setEnabled(false);
  dlg.SelectOverall(true);
  dlg.AllDataChk->setEnabled(false);
  // One condition rather than an early return: after a cancel or a failed run, control still
  // reaches the loop that enables the date controls again for the seasonal command.
  if (ModalUI().ShowModal(dlg) == mrOk && RunStatistics(*this, dlg)) ActivateSheet(ResultSheet);
  for (QWidget* w : dated) w->setEnabled(true);
}
