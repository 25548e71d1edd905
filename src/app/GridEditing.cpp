// Editing the data in the grid: switching between range selection and
// editing, recording edits, cutting, renaming a column, the search for
// non-numeric values, and the prompt that saves edited data.
#include <QApplication>
#include <algorithm>
#include <chrono>
#include <filesystem>
#include <fstream>
#include <memory>
#include <optional>
#include <string>
#include <system_error>
#include <vector>

#include "CellPropGrid.h"
#include "DelimitedText.h"
#include "Exceptions.h"
#include "FileAccessJob.h"
#include "FileNames.h"
#include "FindDlg.h"
#include "MyExcel.h"
#include "ProgressHook.h"
#include "QuilloraneMain.h"
#include "ReOpenMenu.h"
#include "RenameDlg.h"
#include "SelectColDlg.h"
#include "StringList.h"
#include "Streams.h"

void TMain::SetEditing(bool on) {
  if (DataFileName == NoFileName) return;
  TCellGridModel& grid = *DataGrid;
  if (on) {
    grid.SetOptions((grid.Options() & ~goRangeSelect) | goEditing | goAlwaysShowEditor);
    grid.SetEditorMode(true);
    grid.SetEditable(true);
  } else {
    grid.SetOptions((grid.Options() & ~(goEditing | goAlwaysShowEditor)) | goRangeSelect);
    grid.SetEditorMode(false);
    grid.SetEditable(false);
  }
}

void TMain::CloseCellEditor() {
  // Its text is already in the cell; left open, the editor stayed over a
  // cell of the next data set with this one's text.
  DataGrid->EndEdit(false);
  SetEditing(false);
}

bool TMain::SelectionIsRange(const TCellGridModel& grid, int col, int row) {
  const TGridRect s = grid.Selection();
  return !(s.Left == col && s.Right == col && s.Top == row && s.Bottom == row);
}

void TMain::GridKeyDown(TObject*, int& key, unsigned shift) {
  // Delete on the selected cells (the editor, when it has the keys,
  // deletes in its text) empties them, as a cut does without the
  // clipboard; it did nothing.
  if (key == vkDelete && shift == 0) {
    ClearGridSelection();
    key = 0;
    return;
  }
  if (!SelectionIsRange(*DataGrid, DataGrid->Col(), DataGrid->Row())) SetEditing(true);
}

void TMain::ClearGridSelection() {
  TCellGridModel& grid = *DataGrid;
  if (DataFileName == NoFileName || !GridHasSelection()) return;
  // An edit open in the selection (Edit > Clear while typing) ends first:
  // its Escape or its text would bring the old value back.
  const TNewInplaceEdit* edit = DataGrid->InplaceEdit();
  if (grid.Editing() || (edit && edit->isVisible())) CloseCellEditor();
  const TGridRect r = NormaliseExportRect(grid.Selection(), grid.ColCount(), grid.RowCount());
  grid.BeginUpdate();
  for (int row = std::max(r.Top, grid.FixedRows()); row <= r.Bottom; ++row)
    for (int col = std::max(r.Left, grid.FixedCols()); col <= r.Right; ++col) grid.SetCells(col, row, "");
  grid.EndUpdate();
  UpdateCommandStates(DataGrid);
}

void TMain::GridSelectCell(TObject*, int col, int row, bool&) {
  // A first click selects a cell; a second click on it edits it.
  SetEditing(!SelectionIsRange(*DataGrid, col, row));
  CellTextBeforeEdit = DataGrid->Cells(col, row);
  UpdateCommandStates(DataGrid);
}

bool TMain::GridHasSelection() const {
  const TGridRect s = DataGrid->Selection();
  return s.Left >= 0 && s.Top >= 0;
}

void TMain::CopyGridSelection() {
  // Nothing selected to copy (an editor's caret without a selection): the
  // clipboard keeps what it held, and the user hears so.
  if (!DataGrid->ClipboardCopy()) QApplication::beep();
}

QWidget* TMain::GridControl() const { return DataGrid; }

void TMain::GridMouseUp(TObject*) { UpdateCommandStates(DataGrid); }

void TMain::GridKeyUp(TObject*, int&, unsigned) { UpdateCommandStates(DataGrid); }

void TMain::DataGridSetEditText(TObject*, int, int, const std::string&) { UpdateDataSaveCommands(); }

void TMain::DataGridExit(TObject*) {}

void TMain::GridEditEnded(TObject*, int col, int row) {
  // An edit ended by moving to another cell has already switched editing
  // off for that cell; one ended where the user stays did not, and the
  // always-shown editor kept its caret in the cell. The cells stay
  // editable: Enter's step to the cell below, which the grid takes next,
  // passes over cells that are not.
  if (col != DataGrid->Col() || row != DataGrid->Row()) return;
  SetEditing(false);
  DataGrid->SetEditable(DataFileName != NoFileName);
}

void TMain::GridRowAdded(TObject*, int, int row) {
  // The record number of a row added for the next typed value or by a paste.
  DataGrid->SetCells(0, row, std::to_string(row));
}

void TMain::CutBtnClick() {
  if (MainPage->currentWidget() != DataSheet) return;
  // A key that switched a cell clicked once to editing without opening
  // its editor (the editor opens at the first character typed) left the
  // grid without range selection, where a cut takes nothing: the first
  // Ctrl+X after such a click cut nothing, and the next paste wrote the
  // old clipboard over a good value. The selected cells are cut.
  const TNewInplaceEdit* edit = DataGrid->InplaceEdit();
  if (!(DataGrid->Options() & goRangeSelect) && !(edit && edit->isVisible() && edit->hasFocus())) SetEditing(false);
  if (!DataGrid->ClipboardCut()) QApplication::beep();
  UpdateCommandStates(DataGrid);
}

void TMain::GridFixedColClick(TObject*, int col, int) {
  if (DataFileName == NoFileName) return;
  DataGrid->ClearSelection();
  SetEditing(false);
  RenameDlg->Edit1->setText(QString::fromStdString(DataGrid->Cells(col, 0)));
  std::vector<std::pair<int, std::string>> others;
  for (int c = 1; c < DataGrid->ColCount(); ++c)
    if (c != col) others.emplace_back(c, DataGrid->Cells(c, 0));
  // The record column's name too: a column named "Record" was taken for it.
  others.emplace_back(0, DataGrid->Cells(0, 0));
  RenameDlg->SetOtherColumns(std::move(others));
  if (ModalUI().ShowModal(*RenameDlg) != mrOk || !RenameDlg->Changed()) return;
  const std::string name = WithoutFieldBreaks(RenameDlg->Edit1->text().toStdString());
  DataGrid->SetCells(col, 0, name);
  DataGrid->AutoSizeColumns();
  for (int i = 0; i < ColumnList->Count(); ++i) {
    const auto* index = dynamic_cast<const TInteger*>(ColumnList->Objects(i));
    if (index && index->Value == col) ColumnList->SetString(i, name);
  }
  UpdateDataSaveCommands();
}

bool TMain::SaveModifiedDataBeforeLeaving() {
  // No leaves the edits; Cancel (also Escape and the close box) stays.
  const int answer = MessageDlg("Save modified data?", TMsgDlgType::mtInformation, mbYesNoCancel);
  if (answer == mrNo) return true;
  if (answer != mrYes) return false;
  SaveModifiedData();
  return !DataIsModified();
}

bool TMain::DataIsModified() {
  // What the cells hold, not what was typed: a text typed back to what it
  // was, or an edit cancelled, leaves nothing to save. Pasted data are
  // unsaved until they have a file; without a data set there is nothing.
  if (DataGrid)
    DataModified = DataFileName != NoFileName && (DataFromPaste || DataGrid->ChangedSinceMark(SavedMark));
  return DataModified;
}

void TMain::MarkDataUnmodified() {
  DataModified = false;
  if (DataGrid) DataGrid->SetChangeMark(SavedMark);
  UpdateDataSaveCommands();
}

void TMain::FileMenuClick() {
  // Without a data set, Edit > Paste follows the clipboard: a paste makes one.
  if (DataFileName == NoFileName) {
    UpdateCommandStates(DataGrid);
    return;
  }
  // Opening a menu asks nothing: a question there came before the menu
  // dropped open, so the menu opened by itself once it was answered and the
  // next keys went to it, and Open then asked again. Edits are offered for
  // saving where they would be lost (opening another file, closing), and
  // Save as saves them. The menu only brings the column kinds up to the
  // cells as edited, for the commands it offers, and Save as up to
  // whether they are saved.
  UpdateDataSaveCommands();
  if (!DataGrid->ChangedSinceMark(ReviewedMark)) return;
  ReviewPending = true;
  // The review runs here; the edit commands then follow the grid's
  // selection and the clipboard as before (they stayed disabled until the
  // next click on a cell).
  if (MainPage->currentWidget() == DataSheet) {
    UpdateCommandStates(DataGrid);
  } else {
    SetEditCommands(false, false);
    MainPageChange();
  }
}

void TMain::SaveDataAs() {
  // The data, as the question before they are left saves them; the
  // analyses then see them as saved. Cancelled, they stay modified and
  // Save as stays on.
  SaveModifiedData();
  if (DataFileName != NoFileName && DataGrid->ChangedSinceMark(ReviewedMark)) ReviewPending = true;
  UpdateCommandStates(DataGrid);
}

void TMain::UpdateDataSaveCommands() {
  if (MainPage->currentWidget() != DataSheet) return;
  // Save as on the Data page saves the data while they differ from those
  // read or saved: a save that was cancelled or failed leaves it on.
  const bool modified = DataIsModified();
  for (QAction* a : {saveBtn, Save1}) SetCommandEnabled(a, modified);
}

namespace {
// A look at a file that answers at once shows no window.
constexpr std::chrono::milliseconds kQuietLook(500);

// What a data file is on disk after its save, looked at away from the
// window (a share can stop answering right after it took the data). When
// the user cancels the wait it is not known: a later save onto the file
// then asks before it replaces it.
TFileStamp StampAfterSave(const std::string& fileName) {
  const auto stamp = std::make_shared<TFileStamp>();
  try {
    if (RunAwayFromWindow("Saving data", "Looking at " + FileNamePart(fileName) + "...", [stamp, fileName] {
          BeforeFileAccess(fileName);
          *stamp = TFileStamp::Of(fileName);
        }, kQuietLook))
      return *stamp;
  } catch (const std::exception&) {
  }
  return {};
}

// Whether a workbook of that name is there, looked at away from the window
// (nullopt when the user cancelled the look). One that is there is read
// through once, so that the writer's own reading of it, on the window's
// thread, finds its pages at hand rather than waiting on its share.
std::optional<bool> WorkbookToWriteInto(const std::string& fileName) {
  const auto there = std::make_shared<bool>(false);
  try {
    if (!RunAwayFromWindow("Saving data", "Looking at " + FileNamePart(fileName) + "...", [there, fileName] {
          BeforeFileAccess(fileName);
          std::error_code ec;
          *there = std::filesystem::exists(fileName, ec);
          if (!*there) return;
          std::ifstream in(fileName, std::ios::binary);
          std::vector<char> buffer(1 << 16);
          while (in.read(buffer.data(), static_cast<std::streamsize>(buffer.size())) || in.gcount() > 0) {
          }
        }, kQuietLook))
      return std::nullopt;
  } catch (const std::exception&) {
  }
  return *there;
}

// Whether a save that failed left no file of that name (looked at away from
// the window); a name whose look was cancelled is taken as there.
bool NoFileLeft(const std::string& fileName) {
  const auto gone = std::make_shared<bool>(false);
  try {
    if (RunAwayFromWindow("Saving data", "Looking at " + FileNamePart(fileName) + "...", [gone, fileName] {
          BeforeFileAccess(fileName);
          std::error_code ec;
          *gone = !std::filesystem::exists(fileName, ec);
        }, kQuietLook))
      return *gone;
  } catch (const std::exception&) {
  }
  return false;
}
}  // namespace

void TMain::SaveModifiedData() {
  if (!DataIsModified()) return;
  SaveDialog.Filter = OpenFilter;
  SaveDialog.InitialDir = DataPath;
  // Pasted data have no file: the user names one (TempFileName is no file
  // of theirs to propose, and one of that name may be).
  SaveDialog.FileName = DataFromPaste ? std::string() : DataFileName;
  // Only the data's own file: the same dialog serves reports and graphs.
  struct TDataFileRead {
    TFileDialogRequest& Request;
    ~TDataFileRead() {
      Request.ReadFile.clear();
      Request.ReadStamp = {};
    }
  } dataFileRead{SaveDialog};
  if (!DataFromPaste) {
    SaveDialog.ReadFile = DataFileName;
    SaveDialog.ReadStamp = DataFileStamp;
  }
  std::string fileName, ext;
  for (bool saved = false; !saved;) {
    if (!AskSaveFileName(SaveDialog)) return;
    fileName = SaveDialog.FileName;
    ext = LowerExtension(fileName);
    // The name is in the stored recently used files before anything is
    // written: a save killed midway leaves its temporary file beside it, and
    // the next start removes that. A failed save takes a free name out again.
    ReOpenMenu1->Add(fileName);
    bool elsewhere = false;
    // The file calls of the save run away from the window (a share that
    // stopped answering holds only their thread); a Cancel there leaves the
    // data unsaved and still marked modified, and asks nothing more.
    const int cancelledBefore = CancelledWrites();
    bool cancelled = false;
    // Going anywhere but the worksheet they came from, the data leave out
    // the old results of the formulas their edits reach there (a save into
    // that worksheet finds and empties them itself): written, the old
    // results passed for values of the new data.
    const auto leaveOutOldResults = [this] {
      if (!SheetPlacement.Formulas) return;
      const std::optional<bool> there = WorkbookToWriteInto(SheetPlacement.FileName);
      TMyExcel reader(this);
      reader.EditMark = SavedMark;
      if (there && *there && reader.FindStaleCells(*DataGrid, 0, 1, SheetPlacement))
        reader.EmptyStaleCells(*DataGrid, SheetPlacement);
    };
    saved = [&] {
      if (ext == ".xls" || ext == ".xlsx") {
        // Both writers leave out the "Record" column.
        TMyExcel chooser(this);
        if (ExcelAvailable) {
          const std::optional<bool> there = WorkbookToWriteInto(fileName);
          if (!there) {
            cancelled = true;
            return false;
          }
          if (*there) {
            // Looked at (above), the name is compared without waiting.
            if (!SameFile(fileName, SheetPlacement.FileName)) leaveOutOldResults();
            chooser.EditMark = SavedMark;
            const bool written = chooser.WriteWorkbook(*DataGrid, 0, 1, WorksheetName, fileName, &SheetPlacement);
            elsewhere = chooser.SaveElsewhere;
            // The results the workbook dropped are no values of the data
            // any more: kept, a later save wrote them over their formulas
            // and an export wrote them as numbers.
            chooser.EmptyStaleCells(*DataGrid, SheetPlacement);
            return written;
          }
        }
        leaveOutOldResults();
        return chooser.WriteBiffFile(*DataGrid, 0, 1, fileName, &SheetPlacement);
      }
      leaveOutOldResults();
      try {
        // The data columns without the "Record" column of record numbers,
        // which the grid adds at every load (saving it would add one more
        // column to the user's file at every round trip). The file is replaced
        // only once the new content is completely written.
        // A row added for typing and left blank is no record either.
        const TGridRect data{1, 0, DataGrid->ColCount() - 1, DataGrid->DataRowCount() - 1};
        // Written as the file it was read from was (code page 1252 stays so);
        // under a name of another kind in that kind's form (.csv commas,
        // others TABs), under one of its own kind in its shape, the rows and
        // fields the user did not change as they were read.
        const char delimiter = DataGrid->SaveDelimiter(ext);
        // A text that the file's code page cannot hold changes the file's
        // encoding only when the user says so; otherwise its cell keeps
        // what the file held (in the grid too, restored if the save fails).
        TTextFileEncoding encoding = DataGrid->FileEncoding();
        const std::vector<TCellGridModel::TFileCell> outside = DataGrid->CellsOutsideFileEncoding(data);
        std::vector<std::string> typed;
        if (!outside.empty()) {
          const int answer = MessageDlg(DataGrid->FileEncodingQuestion(fileName, outside),
                                        TMsgDlgType::mtConfirmation, mbYesNoCancel);
          if (answer != mrYes && answer != mrNo) return false;
          if (answer == mrYes) encoding = TTextFileEncoding::Utf8WithBom;
          if (answer == mrNo)
            for (const TCellGridModel::TFileCell& cell : outside) {
              typed.push_back(DataGrid->Cells(cell.Col, cell.Row));
              DataGrid->SetCells(cell.Col, cell.Row, cell.FileText);
            }
        }
        const auto restoreTyped = [&] {
          for (size_t i = 0; i < typed.size(); ++i) DataGrid->SetCells(outside[i].Col, outside[i].Row, typed[i]);
        };
        try {
          std::string bytes;
          {
            // A window, so a long save shows what it does (and the freeze
            // watchdog sees a job, not a hang).
            TProgressJob job("Saving data", "Writing " + FileNamePart(fileName) + "...");
            if (Progress) Progress->SetRange(0, 0);  // a busy bar: the rows are not counted
            bytes = EncodeTextFile(DataGrid->ExportDataFile(delimiter, data), encoding);
          }
          if (!WriteAwayFromWindow("Saving data", fileName, std::move(bytes))) {
            restoreTyped();
            return false;
          }
        } catch (...) {
          restoreTyped();
          throw;
        }
        DataGrid->SetFileEncoding(encoding);
        DataGrid->FileSaved(ext, delimiter);
        SheetPlacement.Clear();
        return true;
      } catch (const std::exception& e) {
        MessageDlg(std::string("Cannot save the data\r") + e.what(), TMsgDlgType::mtError, mbOK);
        return false;
      }
    }();
    if (!saved) {
      // A cancelled write may still be waiting on its share, its temporary
      // file beside the name: the name stays in the list, whose files the
      // next start sweeps of such leftovers.
      if (cancelled || CancelledWrites() != cancelledBefore) {
        NoteFolderNotAnswering(FolderPart(fileName, true));
        return;
      }
      if (NoFileLeft(fileName)) ReOpenMenu1->Remove(fileName);
      // The user kept a workbook that the save would have changed in part:
      // the save dialog comes again for another name.
      if (!elsewhere) return;
    }
  }
  DataFileName = fileName;
  DataFileStamp = StampAfterSave(fileName);
  if (DataFromPaste) DataPath = FolderPart(fileName, true);
  DataFromPaste = false;
  // Results from here on come from the data in the file just written.
  NameResultsData(ext == ".xls" || ext == ".xlsx" ? DataSetName(fileName) : fileName);
  MarkDataUnmodified();
  UpdateAnalysisMenus();
}

void TMain::ShowFoundCell(int col, int row) {
  DataGrid->EndEdit(false);
  DataGrid->FocusCell(col, row, true);
  SetEditing(false);
}

void TMain::Findnonnumericvalue1Click() {
  TSelectColDlg chooser(this);
  for (int i = 0; i < ColumnList->Count(); ++i) {
    chooser.ColList->addItem(QString::fromStdString((*ColumnList)[i]));
    const auto* index = dynamic_cast<const TInteger*>(ColumnList->Objects(i));
    if (index && index->Value == DataGrid->Col()) chooser.ColList->setCurrentIndex(i);
  }
  chooser.Rowedt->setValue(DataGrid->Row());
  if (ModalUI().ShowModal(chooser) != mrOk || chooser.ColList->currentIndex() < 0) return;

  const int startRow = chooser.Rowedt->value();
  const auto* entry = dynamic_cast<const TInteger*>(ColumnList->Objects(chooser.ColList->currentIndex()));
  const int column = entry ? entry->Value : 0;
  // The found cell of the searched column becomes current and stays
  // selected, its editor closed: only the row followed the search, the
  // cell shown open for editing was another column's, and a correction
  // typed there replaced a good number.
  TFindDlg find(Cells(), [this, column](int row) { ShowFoundCell(column, row); }, this);
  find.Column = column;
  find.CurrentRow = startRow - 1;
  find.FirstScan();
  if (find.Found) {
    find.CurrentRow = startRow - 1;
    ModalUI().ShowModal(find);
  } else {
    MessageDlg("No-non-numeric values found in column " + std::to_string(column) + " between row " +
                   std::to_string(startRow) + " and end of data",
               TMsgDlgType::mtInformation, mbOK);
  }
  // The keys typed next are the grid's, for the cell found: the focus was
  // left with no widget, and they did nothing until a Tab or a click.
  activateWindow();
  DataGrid->setFocus(Qt::OtherFocusReason);
}
