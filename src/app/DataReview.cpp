// The column review and dialog refresh, the filter command, row selection
// and the observation matrices of the main window's data set.
#include <optional>

#include "CellPropGrid.h"
#include "DataChanged.h"
#include "FilterDlg.h"
#include "GridCells.h"
#include "ProgressHook.h"
#include "QuilloraneMain.h"
#include "StringList.h"

const TDataCells& TMain::Cells() const {
  if (!GridCells) const_cast<TMain*>(this)->GridCells = std::make_unique<TGridCells>(*DataGrid);
  return *GridCells;
}

TColumnKinds TMain::Kinds() const {
  TColumnKinds k;
  k.NumericColumns = NumericColumns;
  k.DateColumns = DateColumns;
  k.TextColumns = TextColumns;
  k.NumericMin = NumericMin;
  k.NumericMax = NumericMax;
  k.DateMin = DateMin;
  k.DateMax = DateMax;
  return k;
}

// --- Review -----------------------------------------------------------------------

void TMain::ClearFilter() {
  FilterActive = false;
  FilteredRows = TDynamicIntegerArray();
  FilterLines.clear();
  FilterSteps.clear();
  Filter = TFilterSettings();
}

void TMain::ResetFilter() {
  ClearFilter();
  if (FilterDlg) FilterDlg->Reset();
}

namespace {
// The columns a filter step's conditions use.
std::vector<int> StepColumns(const TFilterSettings& step) {
  std::vector<int> columns;
  if (step.First.Enabled && step.First.Column >= 0) columns.push_back(step.First.Column);
  if (!TrimCell(step.Joiner).empty() && step.Second.Column >= 0) columns.push_back(step.Second.Column);
  return columns;
}

// What a column's values are read as, in the words of a message.
const char* KindOf(const TColumnKinds& kinds, int column) {
  if (ColumnIs(kinds.NumericColumns, column)) return "numbers";
  if (ColumnIs(kinds.DateColumns, column)) return "dates";
  return "text";
}

// The name of a column in a column list; empty when the list leaves it out.
std::optional<std::string> ListedName(const TStringList& list, int column) {
  for (int i = 0; i < list.Count(); ++i) {
    const auto* index = dynamic_cast<const TInteger*>(list.Objects(i));
    if (index && index->Value == column) return list[i];
  }
  return std::nullopt;
}
}  // namespace

std::unique_ptr<TStringList> TMain::FilterStepLines(const TFilterSettings& step) const {
  auto lines = std::make_unique<TStringList>();
  const auto condition = [this](const TFilterCondition& c) {
    return ListedName(*ColumnList, c.Column).value_or("") + " " + c.Comparison + " " + c.Value;
  };
  if (!step.RetainPrevious) lines->Add("Data filter applied");
  const bool joined = !TrimCell(step.Joiner).empty();
  if (step.First.Enabled && step.First.Column >= 0) lines->Add(condition(step.First));
  // A second condition is described only where it is applied.
  if (joined) lines->Add(step.Joiner);
  if (joined && step.Second.Column >= 0) lines->Add(condition(step.Second));
  return lines;
}

void TMain::ReviewData() {
  // The filter in force is applied again once the columns are reviewed;
  // its dialog's lists point into the column list, which goes now.
  std::vector<TFilterSettings> steps;
  if (FilterActive) steps = FilterSteps;
  const TColumnKinds before = Kinds();
  std::vector<std::pair<int, std::string>> used;
  for (const TFilterSettings& step : steps)
    for (const int c : StepColumns(step)) used.emplace_back(c, ListedName(*ColumnList, c).value_or(""));
  const std::pair<int, int> chosen = FilterDlg ? FilterDlg->TakeVariables() : std::pair{-1, -1};
  // The dialog keeps its other choices while the filter may be kept.
  if (steps.empty())
    ResetFilter();
  else
    ClearFilter();
  {
    TProgressJob job("Reviewing data");
    if (Progress) {
      Progress->SetDescription("Checking data ranges and types...");
      Progress->SetRange(0, 100);
      Progress->SetPosition(0);
    }
    TColumnKinds k;
    FreeColumnList(ColumnList);
    ColumnList = new TStringList(false);
    AddColumnEntries(Cells(), [this](int c) { return DataGrid->ColWidths(c); }, *ColumnList);
    ReviewColumns(Cells(), k, [](int percent) {
      if (Progress) Progress->SetPosition(percent);
    });
    NumericColumns = k.NumericColumns;
    DateColumns = k.DateColumns;
    TextColumns = k.TextColumns;
    NumericMin = k.NumericMin;
    NumericMax = k.NumericMax;
    DateMin = k.DateMin;
    DateMax = k.DateMax;
    // Every column is set: a column's alignment must not outlive the data
    // it was chosen for.
    for (int c = 1; c < DataGrid->ColCount(); ++c) DataGrid->AlignCol(c, NumericColumns[c] ? alDefault : alCenter);
    DataGrid->FixedAlignCol(0, alLeft);
    DataGrid->FixedAlignRow(0, alCenter);
  }
  if (!steps.empty()) KeepFilter(steps, before, used, chosen);
}

void TMain::KeepFilter(const std::vector<TFilterSettings>& steps, const TColumnKinds& before,
                       const std::vector<std::pair<int, std::string>>& used, std::pair<int, int> chosen) {
  // The data filter goes only where it cannot be kept: a column it uses is
  // left out of the column list or holds another kind of value (its
  // conditions would no longer mean what they said), or no row passes it.
  // An analysis never runs on other rows than the filter its report shows.
  const TColumnKinds now = Kinds();
  std::string why;
  for (const auto& [column, name] : used) {
    if (!ListedName(*ColumnList, column)) {
      why = name + " is no longer in the data";
      break;
    }
    if (std::string(KindOf(before, column)) != KindOf(now, column)) {
      why = name + " is no longer a column of " + KindOf(before, column);
      break;
    }
  }
  if (why.empty()) {
    FilterActive = true;
    for (const TFilterSettings& step : steps) {
      Filter = step;
      Filter.Active = true;
      FilteredRows = FilterRows(Cells(), now, Filter, FilteredRows);
      FilterSteps.push_back(step);
      FilterLines.push_back(FilterStepLines(step));
      if (FilteredRows.Empty()) break;
    }
    if (!FilteredRows.Empty()) {
      if (FilterDlg) FilterDlg->GiveVariables(*ColumnList, chosen);
      return;
    }
    why = "No data items within filter range";
  }
  ResetFilter();
  MessageDlg("The data filter was removed\r" + why, TMsgDlgType::mtWarning, mbOK);
}

void TMain::SetEditCommands(bool canCopyCut, bool canPaste) {
  for (QAction* a : {Copy1, CutBtn, Cut1, CopyButton}) SetCommandEnabled(a, canCopyCut);
  for (QAction* a : {PasteBtn, Paste1}) SetCommandEnabled(a, canPaste);
  if (ReviewPending) {
    ReviewPending = false;
    ReviewData();
    // A menu reviews the data again only after a later change.
    if (DataGrid) DataGrid->SetChangeMark(ReviewedMark);
    RaiseDataChangedFlags();
  }
  SetCommandEnabled(Findnonnumericvalue1, DataFileName != NoFileName && MainPage->currentWidget() == DataSheet);
}

// --- Filter ------------------------------------------------------------------------

bool TMain::RowPassesFilter(int row) const {
  TFilterSettings settings = Filter;
  settings.Active = FilterActive;
  const TColumnKinds kinds = Kinds();
  return TRowFilter(Cells(), kinds, settings).RowPasses(row);
}

void TMain::ApplyFilter() {
  TWaitCursor wait;
  TFilterSettings settings = Filter;
  settings.Active = FilterActive;
  FilteredRows = FilterRows(Cells(), Kinds(), settings, FilteredRows);
}

void TMain::Filter1Click() {
  TFilterDlg& dlg = *FilterDlg;
  if (!FilterActive) {
    // Lists still filled come from this data's last filter (a review or a
    // load empties them): the dialog shows that filter whole, as it was
    // chosen. Otherwise it starts cleared, never with a condition or a date
    // left from other data beside a blank variable.
    if (dlg.Variable1->count() == 0) {
      dlg.Reset();
      dlg.FillVariables(*ColumnList);
    }
    dlg.RemoveFilterChk->setChecked(false);
    FilterLines.clear();
    FilterSteps.clear();
  }
  dlg.REtainPreviousFilter->setVisible(FilterActive);
  dlg.RemoveFilterChk->setVisible(FilterActive);
  if (ModalUI().ShowModal(dlg) != mrOk) return;

  // The filter in force before OK, which stays when the new one passes no row.
  const bool wasActive = FilterActive;
  const TFilterSettings wasFilter = Filter;
  const std::vector<TFilterSettings> wasSteps = FilterSteps;
  const TDynamicIntegerArray wasRows = FilteredRows;
  const bool removed = dlg.RemoveFilterChk->isChecked() && FilterActive;
  if (removed) {
    FilterLines.clear();
    FilterSteps.clear();
    FilteredRows = TDynamicIntegerArray();
    FilterActive = false;
  } else {
    FilterActive = true;
    Filter = dlg.Settings();
    if (!Filter.RetainPrevious) {
      FilterLines.clear();
      FilterSteps.clear();
      FilteredRows = TDynamicIntegerArray();
    }
    FilterLines.push_back(FilterStepLines(Filter));
    FilterSteps.push_back(Filter);
  }
  ApplyFilter();

  const int rows = FilteredRows.Length();
  if (rows == 0) {
    // "Filter has not been applied": the data stay filtered as they were
    // (the filter in force went too, without a word).
    FilterActive = wasActive;
    Filter = wasFilter;
    FilterSteps = wasSteps;
    FilterLines.clear();
    for (const TFilterSettings& step : FilterSteps) FilterLines.push_back(FilterStepLines(step));
    FilteredRows = FilterActive ? wasRows : TDynamicIntegerArray();
    if (FilteredRows.Empty()) ApplyFilter();
    // The dialog comes back with the filter in force, whose count the
    // message gives, not with the condition refused.
    std::string inForce;
    if (FilterActive) {
      dlg.ShowSettings(Filter);
      const int kept = FilteredRows.Length();
      inForce = "\r" + std::to_string(kept) + " data values in use\r" +
                std::to_string(Cells().RowCount() - 1 - kept) + " data items (including missing values) excluded";
    }
    MessageDlg("No data items within filter range\rFilter has not been applied" + inForce,
               TMsgDlgType::mtInformation, mbOK);
  } else if (FilterActive) {
    MessageDlg(std::to_string(rows) + " data values in use\r" + std::to_string(Cells().RowCount() - 1 - rows) +
                   " data items (including missing values) excluded",
               TMsgDlgType::mtInformation, mbOK);
  } else {
    MessageDlg("The data filter was removed\r" + std::to_string(rows) + " data values in use",
               TMsgDlgType::mtInformation, mbOK);
  }
}

void TMain::AddFilterLines() {
  if (!FilterActive) return;
  for (const auto& list : FilterLines)
    // The filter's lines hold column names and typed values: data, all of it.
    for (int i = 0; i < list->Count(); ++i) ResultLog->Add(TDataText((*list)[i]), rlText);
}

// --- Row selection ----------------------------------------------------------------

void TMain::SelectCompleteRows(const TDynamicIntegerArray& columns, bool dropMissing, int& missingCount,
                               TDynamicIntegerArray& rows) {
  TWaitCursor wait;
  missingCount = 0;
  if (FilteredRows.Empty()) ApplyFilter();
  rows = CompleteRows(Cells(), Kinds(), FilteredRows, columns, dropMissing, missingCount);
}

TAnalysisData TMain::AnalysisData(const TDynamicIntegerArray& columns, int groupColumn, int transformCode) {
  TAnalysisRequest request;
  request.Columns = columns;
  request.GroupColumn = groupColumn;
  request.TransformCode = transformCode;
  return AnalysisData(request);
}

TAnalysisData TMain::AnalysisData(TAnalysisRequest request) {
  TWaitCursor wait;
  if (FilteredRows.Empty()) ApplyFilter();
  request.SortGroups = SetGroupSort->isChecked();
  const TColumnKinds kinds = Kinds();
  return GatherAnalysisData({Cells(), kinds, FilteredRows, *ColumnList}, request);
}

void TMain::SelectRowsWithValue(const TDynamicIntegerArray& rows, int column, TDynamicIntegerArray& selected) {
  TWaitCursor wait;
  selected = RowsWithValue(Cells(), Kinds(), rows, column);
}

int TMain::DistinctColumnValues(TDynamicStringArray& values, int column, bool sorted,
                                const TDynamicIntegerArray& rows) {
  TWaitCursor wait;
  return ::DistinctColumnValues(Cells(), Kinds(), values, column, sorted, rows);
}

void TMain::DistinctGroupValues(TStringList& list, const TDynamicIntegerArray& rows, int column) {
  ::DistinctGroupValues(Cells(), list, rows, column);
}

bool TMain::ListsAreDisjoint(const TStringList& list, const TStringList& items) {
  return ::ListsAreDisjoint(list, items);
}

// --- Observation matrices -----------------------------------------------------------

void TMain::BuildObservationMatrix(int transformCode, const TDynamicIntegerArray& columns,
                                   std::unique_ptr<TSomData>& data, std::unique_ptr<TTransformdata>& transform,
                                   const TDynamicIntegerArray& rows) {
  const TColumnKinds kinds = Kinds();
  BuildMatrix({Cells(), kinds, SelectedColumns, *ColumnList}, transformCode, columns, data, transform, rows, false);
}

void TMain::BuildObservationMatrixWithBlanks(int transformCode, const TDynamicIntegerArray& columns,
                                             std::unique_ptr<TSomData>& data,
                                             std::unique_ptr<TTransformdata>& transform,
                                             const TDynamicIntegerArray& rows) {
  const TColumnKinds kinds = Kinds();
  BuildMatrix({Cells(), kinds, SelectedColumns, *ColumnList}, transformCode, columns, data, transform, rows, true);
}
