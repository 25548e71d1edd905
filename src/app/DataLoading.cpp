// Loading a data set: File > Open, the recently used files, pasting into an
// empty grid, and the normalisation of a freshly filled grid.
#include <QLabel>
#include <QMenu>
#include <algorithm>
#include <filesystem>
#include <fstream>
#include <memory>

#include "CellPropGrid.h"
#include "CharWidthMetrics.h"
#include "Clipboard.h"
#include "DelimitedText.h"
#include "Exceptions.h"
#include "FileAccessJob.h"
#include "FileNames.h"
#include "GridCells.h"
#include "MyExcel.h"
#include "ProgressHook.h"
#include "QuilloraneMain.h"
#include "ReOpenMenu.h"
#include "ResultLog.h"
#include "Streams.h"
#include "StringList.h"
#include "TextTable.h"
#include "Workbook.h"

namespace {
// The grid as it stands without a data set: empty, 5 x 5, scrolled to
// its top left (a narrower file loaded after a wide one that was scrolled
// right must show its first columns).
void EmptyGrid(TCellGridModel& grid) {
  grid.ClearCells();
  grid.SetColCount(5);
  grid.SetRowCount(5);
  grid.SetLeftCol(grid.FixedCols());
  grid.SetTopRow(grid.FixedRows());
}

bool HasFontRecords(const TPropList& list) {
  for (const auto& p : list)
    if (p && p->Font) return true;
  return false;
}

// Every column sized to its widest cell through metrics (no wider than the
// view), as the grid's AutoSizeColumns does; when no row or cell has a font of its own, the data
// rows of a column share one font, which is then resolved once per column.
void SizeColumnsToText(TCellGridModel& grid, TCharWidthMetrics& metrics) {
  bool uniform = !HasFontRecords(grid.PropRow);
  for (const auto& column : grid.PropCell) uniform = uniform && !HasFontRecords(column);
  if (!uniform) {
    grid.AutoSizeColumns();
    return;
  }
  const int fixedRows = grid.FixedRows();
  // The fixed columns first: the others' limit is the room they leave.
  std::vector<int> order;
  for (int c = std::min(grid.FixedCols(), grid.ColCount()) - 1; c >= 0; --c) order.push_back(c);
  for (int c = grid.ColCount() - 1; c >= grid.FixedCols(); --c) order.push_back(c);
  for (int c : order) {
    int widest = 0;
    for (int r = 0; r < fixedRows && r < grid.RowCount(); ++r)
      if (!grid.CellView(c, r).empty()) widest = std::max(widest, grid.CellTextExtent(c, r).cx);
    if (fixedRows < grid.RowCount()) {
      const TFont font = grid.CellFont(c, fixedRows).ToFont();
      for (int r = fixedRows; r < grid.RowCount(); ++r) {
        const std::string_view text = ShownCellText(grid.CellView(c, r));
        if (text.empty()) continue;
        const int cx = metrics.TextExtent(font, text).cx + 4;  // the grid's margin
        if (cx > 4) widest = std::max(widest, cx);
      }
    }
    grid.SetColWidths(c, std::min(widest, grid.AutoSizeLimit(c)));
  }
}

// A data set read in the date order chosen for files opened later, while
// the data in the grid keep theirs until the new data replace them (a file
// not read leaves them as they were).
class TNewDataDateOrder {
public:
  explicit TNewDataDateOrder(std::string& next) : Next(next), Kept(ShortDateFormat) {
    if (!Next.empty()) ShortDateFormat = Next;
  }
  // The grid is the new data's: their order holds from now on.
  void Take() {
    Kept = ShortDateFormat;
    Next.clear();
  }
  ~TNewDataDateOrder() { ShortDateFormat = Kept; }
  TNewDataDateOrder(const TNewDataDateOrder&) = delete;
  TNewDataDateOrder& operator=(const TNewDataDateOrder&) = delete;

private:
  std::string& Next;
  std::string Kept;
};

// Moves a progress bar only when its shown percentage changes.
class TThrottledBar {
public:
  explicit TThrottledBar(double total) : Total(total > 0 ? total : 1) {
    if (Progress) Progress->SetRange(0, 100);
  }
  void Step(double done) {
    const int percent = static_cast<int>(done / Total * 100);
    if (percent != Shown && Progress) Progress->SetPosition(Shown = percent);
  }

private:
  double Total;
  int Shown = -1;
};
}  // namespace

void TMain::Open1Click() {
  OpenFileDialog.Filter = OpenFilter;
  OpenFileDialog.InitialDir = DataPath;
  OpenFileDialog.FileName.clear();
  OpenFileDialog.Title = "Import data";
  if (!AskOpenFileName(OpenFileDialog)) return;
  TWaitCursor wait;
  LoadDataFile(OpenFileDialog.FileName);
}

void TMain::ReOpenMenu1Click(QObject*, const std::string& fileName) {
  // Nothing of the file is looked at here: the load asks about unsaved
  // edits first, then looks for the file where a share that no longer
  // answers cannot hold the window (the edits were lost when it did).
  OpenFileDialog.FileName = fileName;
  LoadDataFile(fileName, true);
}

namespace {
// What the file calls of a load found, filled on their own thread.
struct TFileStep {
  bool Missing = false;
  TFileStamp Stamp;
  TTextLines Text;
};

// Reads a workbook through once, so that every call that may wait on its
// share has answered before the reader opens it on the window's thread
// (its pages are then at hand). Errors are the reader's to tell.
void LookThrough(const std::string& fileName) {
  std::ifstream in(fileName, std::ios::binary);
  char buffer[1 << 16];
  while (in.read(buffer, sizeof buffer) || in.gcount() > 0) {
  }
}
}  // namespace

void TMain::LoadDataFile(const std::string& fileName, bool fromRecentList) {
  const std::string ext = LowerExtension(fileName);
  // A .tsv is TAB-separated text, read as a .txt is.
  const bool delimitedText = ext == ".csv" || ext == ".dat" || ext == ".txt" || ext == ".tsv";
  if (!delimitedText && ext != ".xls" && ext != ".xlsx") {
    // Nothing is read, so the data set in the grid stays as it is.
    MessageDlg("File extension not recognised ", TMsgDlgType::mtError, mbOK);
    return;
  }
  // Edits not yet saved are offered for saving before they are replaced
  // (the File menu asks too; then this finds nothing left to ask about).
  // Cancel, or a save that did not happen, keeps the data set as it is.
  if (DataFileName != NoFileName && DataIsModified() && !SaveModifiedDataBeforeLeaving()) return;
  // The file's calls (is it there, the reading) run on a thread of their
  // own under the progress window: a share that stopped answering holds
  // that thread, and Cancel gives the window back with the data set as it
  // was.
  const auto step = std::make_shared<TFileStep>();
  bool read = false;
  try {
    read = RunAwayFromWindow("Reading data file " + fileName, "Reading " + fileName,
                             [step, fileName, delimitedText, fromRecentList] {
      BeforeFileAccess(fileName);
      // Taken before the read: a change made while it reads counts as a change.
      step->Stamp = TFileStamp::Of(fileName);
      std::error_code ec;
      if (fromRecentList && std::filesystem::status(fileName, ec).type() == std::filesystem::file_type::not_found) {
        step->Missing = true;
        return;
      }
      if (delimitedText) step->Text = TTextLines::FromFile(fileName);
      else LookThrough(fileName);
    });
  } catch (const std::exception& e) {
    MessageDlg("Cannot read data file " + fileName + "\r" + e.what(), TMsgDlgType::mtError, mbOK);
    return;
  }
  if (!read) return;
  const TFileStamp readStamp = step->Stamp;
  if (step->Missing && fromRecentList) {
    // An entry that leads nowhere goes; the others stay as they were.
    ReOpenMenu1->Remove(fileName);
    MessageDlg("Cannot find file " + fileName + "\rIt is removed from the recently used files.",
               TMsgDlgType::mtError, mbOK);
    return;
  }
  // A worksheet or a text file is read whole before the grid is touched:
  // a file that cannot be read, holds no data or is not text, or a
  // cancelled chooser, leaves the data set (and its edits) as it was.
  TNewDataDateOrder dateOrder(NextDateFormat);
  TSheetGridTexts sheet(1, 0);
  std::string sheetName;
  if (!delimitedText && !TMyExcel(this).ReadSheet(fileName, sheet, sheetName)) return;
  TTextLines text;
  if (delimitedText) {
    const std::string cannot = "Cannot read data file " + fileName + "\r";
    text = std::move(step->Text);
    if (text.Utf32) {
      MessageDlg(cannot + "It is a UTF-32 text file, an encoding the program does not read: save it as UTF-8 or "
                          "UTF-16 and open it again",
                 TMsgDlgType::mtError, mbOK);
      return;
    }
    if (text.NulAt >= 0) {
      MessageDlg(cannot + "It is not a text file: byte " + std::to_string(text.NulAt + 1) + " is a NUL byte",
                 TMsgDlgType::mtError, mbOK);
      return;
    }
    bool any = false;
    for (int k = 0; k < text.Count() && !any; ++k) any = HasPrintable(text.Line(k));
    if (!any) {
      MessageDlg(cannot + "It holds no data", TMsgDlgType::mtError, mbOK);
      return;
    }
  }
  CloseCellEditor();
  ResetFilter();
  EmptyGrid(*DataGrid);
  dateOrder.Take();
  DataPath = FolderPart(fileName, false);
  WorksheetName.clear();
  SheetPlacement.Clear();

  bool done = false;
  // Whether the file's fields fall out as it was written, found before the
  // grid takes the text and told once the data are shown.
  TFieldCountCheck fields;
  if (delimitedText) {
    const TDelimiterChoice choice = ChooseFileDelimiter(text, ext == ".csv");
    fields = CheckFieldCounts(text, choice);
    try {
      DataGrid->LoadLines(text, choice, ext);
      done = true;
    } catch (const std::exception& e) {
      // Whatever was read is dropped: the grid is left empty.
      EmptyGrid(*DataGrid);
      MessageDlg("Cannot read data file " + fileName + "\r" + e.what(), TMsgDlgType::mtError, mbOK);
    }
  } else {
    TMyExcel(this).FillGrid(*DataGrid, sheet, &SheetPlacement);
    WorksheetName = sheetName;
    SheetPlacement.FileName = fileName;
    SheetPlacement.SheetName = sheetName;
    done = true;
  }

  DataFromPaste = false;
  if (done) {
    SetDataGrid(fileName, delimitedText ? nullptr : &SheetPlacement);
    DataFileStamp = readStamp;
    ReOpenMenu1->Remove(fileName);
    ReOpenMenu1->Add(fileName);
    NameResultsData(DataSetName(fileName));
    // Before anything can be saved over it, the user learns that the file
    // was not read as it was written.
    if (fields.Suspect())
      MessageDlg(FieldCountWarning(fileName, fields, DataGrid->FileDelimiter()), TMsgDlgType::mtWarning, mbOK);
    if (delimitedText && DataGrid->CutLine() >= 0)
      MessageDlg(ColumnsCutWarning(fileName, DataGrid->CutLine(), DataGrid->CutColumns(),
                                   DataGrid->CutColumns() < TCellGridModel::kMaxDataColumns ? text.Count() : 0),
                 TMsgDlgType::mtWarning, mbOK);
    // A title above the table is no part of the data, nor its header.
    if (!sheet.AboveTable.empty()) {
      std::string texts;
      for (const auto& [cell, text] : sheet.AboveTable) texts += "\r" + cell + ": \"" + text + "\"";
      MessageDlg("Worksheet \"" + WorksheetName + "\" of " + fileName + " holds " +
                     (sheet.AboveTable.size() == 1 ? "a text" : "texts") +
                     " above its table, which the data leave out:" + texts + "\rThe columns are named by row " +
                     std::to_string(sheet.HeaderRow) + ". A save keeps " +
                     (sheet.AboveTable.size() == 1 ? "it" : "them") + " as " +
                     (sheet.AboveTable.size() == 1 ? "it is." : "they are."),
                 TMsgDlgType::mtWarning, mbOK);
    }
  } else {
    DataFileName = NoFileName;
  }
  ReviewPending = true;
  UpdateAnalysisMenus();
  for (QWidget* page : {GAMSheet, ScatterSheet, ContourSheet})
    MainPage->setTabVisible(MainPage->indexOf(page), false);
  // The result log outlives a load, and its page stays with it.
  MainPage->setTabVisible(MainPage->indexOf(ResultSheet), ResultLog && ResultLog->Count() > 0);
  N2Dplot1->setEnabled(false);
  Savemodel1->setEnabled(false);
  FilteredRows = TDynamicIntegerArray();
  SetEditCommands(false, false);
  // The grid's current cell is selected from the start: Copy and Cut
  // follow it (and Paste the clipboard) as after a click, rather than stay
  // greyed until the first click on a cell.
  if (done && MainPage->currentWidget() == DataSheet) UpdateCommandStates(DataGrid);
  MarkDataUnmodified();
  // The data just opened take the keys, at the grid's current cell, once
  // any message about the file has been answered. While another window is
  // active (a message, a dialog), the grid only becomes the control that
  // has the keys when this window is active again.
  if (done) DataGrid->setFocus(Qt::OtherFocusReason);
}

std::string TMain::DataSetName(const std::string& fileName) const {
  return WorksheetName.empty() ? fileName : fileName + ": Worksheet: " + WorksheetName;
}

void TMain::NameResultsData(const std::string& name) {
  ResultsDataName = name;
  // The head names the data of the results below it. Once results are
  // logged, another file's results start under a heading of their own
  // (written with them), so the results already there keep the name of the
  // data they came from.
  if (!ResultLog || ResultLog->Count() == 0) BigText->SetFilename(name);
  if (ResultLog) ResultLog->NameData(name, TReportLine("File: ") << TDataText(name) << HeadingSuffix);
}

void TMain::SetDataGrid(const std::string& fileName, TSheetPlacement* placement) {
  TCellGridModel& grid = *DataGrid;
  grid.SetCells(0, 0, "Record");
  // A text file's fields come trimmed from the load, except that a quoted
  // field keeps the blanks its quotes hold ("  x  " is a text of R's):
  // only a worksheet's cells and a paste are trimmed here.
  if (placement || fileName == TempFileName) {
    TProgressJob job("Reviewing data");
    if (Progress) Progress->SetDescription("Setting up data spreadsheet...");
    const int rows = grid.RowCount(), cols = grid.ColCount();
    TThrottledBar bar(static_cast<double>(rows) * cols);
    // A worksheet's texts keep the blanks at their ends, as the workbook
    // holds them (other readers keep them too).
    const bool fromWorkbook = placement != nullptr;
    for (int r = 1; r < rows && !fromWorkbook; ++r) {
      for (int c = 1; c < cols; ++c) {
        const std::string_view cell = grid.CellView(c, r);
        // "NA" stays as it was read: the analyses read it as missing
        // (TGridCells), and a save writes it back.
        const std::string_view kept = TrimCell(cell);
        // Most cells need no change; rewriting only the others keeps a
        // large load cheap.
        if (kept.size() != cell.size()) grid.SetCells(c, r, std::string(kept));
      }
      bar.Step(static_cast<double>(cols) * r);
    }
  }

  // Sizing measures every cell; per-character widths keep that cheap for
  // large data sets.
  TFontMetrics& realMetrics = grid.GetMetrics();
  TCharWidthMetrics quickMetrics(realMetrics);
  grid.SetMetrics(&quickMetrics);
  struct TRestore {
    TCellGridModel& Grid;
    TFontMetrics& Metrics;
    ~TRestore() { Grid.SetMetrics(&Metrics); }
  } restore{grid, realMetrics};

  // Sized to their widest cell, exactly the columns whose every cell is
  // empty measure 0 and go; finding them needs no measuring.
  const TGridCells cells(grid, true);
  for (int c = grid.ColCount() - 1; c >= 0; --c) {
    if (!ColumnIsEmpty(cells, c)) continue;
    const int before = grid.ColCount();
    grid.RemoveCol(c);
    if (placement && grid.ColCount() < before && c < static_cast<int>(placement->Cols.size())) {
      placement->Cols.erase(placement->Cols.begin() + c);
      if (c < static_cast<int>(placement->Headers.size())) placement->Headers.erase(placement->Headers.begin() + c);
    }
  }

  // The names stay as read (a unit such as "(C)" is part of the name);
  // only equal ones are numbered apart.
  std::vector<std::string> headers(grid.ColCount());
  for (int c = 1; c < grid.ColCount(); ++c) headers[c] = grid.Cells(c, 0);
  NumberEqualHeaders(headers);
  for (int c = 1; c < grid.ColCount(); ++c)
    if (headers[c] != grid.CellView(c, 0)) grid.SetCells(c, 0, headers[c]);
  // A save writes the names as the file has them, not as numbered here.
  grid.KeepHeaderAsShown();
  // The record numbers are in place before the sizing, which then makes
  // the "Record" column as wide as its largest number.
  RemoveBlankRows(grid, placement);
  // What a save compares the header cells with.
  if (placement) {
    placement->Headers.assign(static_cast<size_t>(grid.ColCount()), {});
    for (int c = 1; c < grid.ColCount(); ++c) placement->Headers[static_cast<size_t>(c)] = grid.Cells(c, 0);
  }
  for (int r = 1; r < grid.RowCount(); ++r) grid.SetCells(0, r, std::to_string(r));
  SizeColumnsToText(grid, quickMetrics);

  MainPage->setCurrentWidget(DataSheet);
  DataFileName = fileName;
  FilePanel0->setText(QString::fromStdString("File : " + FileNamePart(fileName)));
  DataPath = FolderPart(fileName, true);
}

void TMain::RemoveBlankRows(TCellGridModel& grid, TSheetPlacement* placement) {
  TProgressJob job("Reviewing data");
  if (Progress) Progress->SetDescription("removing blank rows...");
  const int rows = grid.RowCount();
  TThrottledBar bar(rows);
  const TGridCells cells(grid, true);
  std::vector<char> blank(rows, 0);
  for (int r = 1; r < rows; ++r) {
    bar.Step(r);
    blank[r] = RowIsBlank(cells, r);
  }
  // All at once: row by row, each removal would move every later row.
  const int before = grid.RowCount();
  // Their lines stay in the file (a row of NA or of empty fields is a row
  // to other programs): a save writes them where they were.
  grid.RemoveRows(blank, true);
  if (!placement) return;
  // The grid keeps its topmost row when every row would go.
  const int flagged = static_cast<int>(std::count(blank.begin(), blank.end(), 1));
  if (flagged > before - grid.RowCount())
    for (int r = grid.FixedRows(); r < rows; ++r)
      if (blank[r]) {
        blank[r] = 0;
        break;
      }
  std::vector<int> kept;
  for (size_t r = 0; r < placement->Rows.size(); ++r)
    if (r >= blank.size() || !blank[r]) kept.push_back(placement->Rows[r]);
  placement->Rows = std::move(kept);
}

void TMain::PasteBtnClick() {
  if (MainPage->currentWidget() != DataSheet) return;
  // A paste into a data set starts at the selection; one into the empty
  // grid makes a data set (the grid's OnPaste, GridPasteRequested).
  DataGrid->SetClipboardToSelection(true);
  DataGrid->ClipboardPaste();
  UpdateCommandStates(DataGrid);
}

bool TMain::GridPasteRequested(TObject*) {
  if (DataFileName != NoFileName) return false;
  PasteNewDataSet();
  return true;
}

void TMain::PasteNewDataSet() {
  if (!Clipboard().HasFormat(TClipboardFormat::Text)) return;
  const std::string text = Clipboard().GetFormat(TClipboardFormat::Text);
  if (!HasPrintable(text.substr(0, text.find('\0')))) return;
  CloseCellEditor();
  ResetFilter();
  EmptyGrid(*DataGrid);
  TNewDataDateOrder(NextDateFormat).Take();
  // From the first data column of row 0: the first line names the columns.
  DataGrid->SetClipboardToSelection(false);
  DataGrid->PasteClipboard();
  DataGrid->SetClipboardToSelection(true);
  WorksheetName.clear();
  SheetPlacement.Clear();
  // No file is written: the data set is saved where the user says, when
  // asked (SaveModifiedData), so no file of the user's is ever replaced
  // without a question. The folder stays the one last used.
  const std::string folder = DataPath;
  SetDataGrid(TempFileName);
  DataPath = folder;
  DataFromPaste = true;
  NameResultsData(TempFileName);
  ReviewPending = true;
  UpdateAnalysisMenus();
  FilteredRows = TDynamicIntegerArray();
  MarkDataUnmodified();
  UpdateCommandStates(DataGrid);
  DataGrid->setFocus(Qt::OtherFocusReason);
}
