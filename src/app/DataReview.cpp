// The column review and dialog refresh, the filter command, row selection
// and the observation matrices of the main window's data set.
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

void TMain::ResetFilter() {
  FilterActive = false;
  FilteredRows = TDynamicIntegerArray();
  FilterLines.clear();
  Filter = TFilterSettings();
  if (FilterDlg) FilterDlg->Reset();
}

void TMain::ReviewData() {
  ResetFilter();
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

void TMain::SetEditCommands(bool canCopyCut, bool canPaste) {
  for (QAction* a : {Copy1, CutBtn, Cut1, CopyButton}) SetCommandEnabled(a, canCopyCut);
  for (QAction* a : {PasteBtn, Paste1}) SetCommandEnabled(a, canPaste);
  if (ReviewPending) {
    ReviewPending = false;
    ReviewData();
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
    dlg.FillVariables(*ColumnList);
    dlg.Text1->clear();
    dlg.Text2->clear();
    dlg.RemoveFilterChk->setChecked(false);
    dlg.Condition3->setCurrentIndex(0);
    FilterLines.clear();
  }
  dlg.REtainPreviousFilter->setVisible(FilterActive);
  dlg.RemoveFilterChk->setVisible(FilterActive);
  if (ModalUI().ShowModal(dlg) != mrOk) return;

  const bool removed = dlg.RemoveFilterChk->isChecked() && FilterActive;
  if (removed) {
    FilterLines.clear();
    FilteredRows = TDynamicIntegerArray();
    FilterActive = false;
  } else {
    FilterActive = true;
    auto lines = std::make_unique<TStringList>();
    if (!dlg.REtainPreviousFilter->isChecked()) {
      FilterLines.clear();
      FilteredRows = TDynamicIntegerArray();
      lines->Add("Data filter applied");
    }
    auto blank = [](const QString& s) { return s.trimmed().isEmpty(); };
    if (!blank(dlg.Variable1->currentText()) && dlg.Variable1->isEnabled()) lines->Add(dlg.ConditionLine(1));
    if (!blank(dlg.Condition3->currentText())) lines->Add(dlg.Condition3->currentText().toStdString());
    if (!blank(dlg.Variable2->currentText())) lines->Add(dlg.ConditionLine(2));
    FilterLines.push_back(std::move(lines));
    Filter = dlg.Settings();
  }
  ApplyFilter();

  const int rows = FilteredRows.Length();
  if (rows == 0) {
    FilterActive = false;
    MessageDlg("No data items within filter range\rFilter has not been applied", TMsgDlgType::mtInformation, mbOK);
    ApplyFilter();
  } else if (FilterActive) {
    MessageDlg(std::to_string(rows) + " data values in use\r" + std::to_string(Cells().RowCount() - 1 - rows) +
                   " data items (including missing values) excluded",
               TMsgDlgType::mtInformation, mbOK);
  } else {
    MessageDlg(std::to_string(rows) + " data values in use", TMsgDlgType::mtInformation, mbOK);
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
