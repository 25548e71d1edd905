#pragma once
// Workbook exchange: the worksheet chooser, which also reads a worksheet
// into the grid and writes the grid back into a workbook or into a new
// worksheet file. One chooser is made for every read or write and freed
// afterwards.
#include <array>
#include <string>
#include <unordered_map>
#include <utility>
#include <vector>

#include "GridText.h"
#include "QtModalUI.h"
#include "SheetPlacement.h"
#include "Workbook.h"
#include "ui_MyExcel.h"

class TCellGridModel;

// A worksheet read straight into a grid's kind of text store, each cell as
// the grid shows it (SheetValueText), sheet cell (1, 1) at grid cell
// (firstCol, firstRow); the progress window's bar follows the read. Only
// the texts are held, so a large sheet costs about what the grid will.
class TSheetGridTexts : public TSheetSink {
public:
  TSheetGridTexts(int firstCol, int firstRow) : FirstCol(firstCol), FirstRow(firstRow) {}
  void Add(TSheetValue&& value) override;
  void Progress(double done) override;
  void FormulaAt(int row1, int col1, int row2, int col2) override {
    FormulaRanges.push_back({row1, col1, row2, col2});
  }
  // Where the table starts: its header row is the first row that is not
  // empty, except that texts alone in their rows above an empty row and a
  // header of several cells (a title) are no part of it; its first column
  // is the first one that is not empty from the header row on. Fills
  // AboveTable; 1, 1 for an empty sheet.
  void Locate();
  const int FirstCol, FirstRow;
  TGridText Texts;
  int HeaderRow = 1, TableCol = 1;
  // Texts above the table, left out of it: (cell name, text).
  std::vector<std::pair<std::string, std::string>> AboveTable;
  // The texts that a writer would type otherwise (TSheetPlacement::Texts).
  std::unordered_map<uint64_t, std::string> TextCells;
  // The formula cells read (row1, col1, row2, col2), for
  // TSheetPlacement::FormulaShown.
  std::vector<std::array<int, 4>> FormulaRanges;

private:
  int Shown = -1;
  // Of each sheet row read (by row number): its cells that show a text,
  // and the first column of those (0 for none).
  std::vector<int> RowCells, RowFirstCol;
};

class TMyExcel : public TDialogForm, public Ui::TMyExcel {
  Q_OBJECT
public:
  explicit TMyExcel(QWidget* parent = nullptr);

  // Reads a worksheet of the workbook into the grid from (firstCol,
  // firstRow), asking which one when there are several; `sheetName`
  // receives its name. False when the workbook cannot be read or the
  // chooser is cancelled. `placement` (when given) receives where the
  // grid's cells sit in the worksheet (FillGrid).
  bool ReadWorkbook(TCellGridModel& grid, int firstCol, int firstRow, const std::string& fileName,
                    std::string& sheetName, TSheetPlacement* placement = nullptr);
  // The two halves of ReadWorkbook, so that a caller can leave its grid as
  // it is until the worksheet has been read: ReadSheet opens the workbook,
  // asks for the worksheet and reads it (false, after a message saying
  // why, when it cannot, or when the chooser is cancelled; `sheet` is then
  // empty); FillGrid sizes the grid to the sheet's table (from its header
  // row and first column, Locate) and hands it the texts (without a copy
  // when the grid holds none), emptying `sheet`; `placement` (when given)
  // receives where each grid row and column sits in the sheet.
  bool ReadSheet(const std::string& fileName, TSheetGridTexts& sheet, std::string& sheetName);
  void FillGrid(TCellGridModel& grid, TSheetGridTexts& sheet, TSheetPlacement* placement = nullptr);
  // Writes the grid from (firstCol, firstRow) into the worksheet
  // `sheetName` of the existing workbook (its only worksheet, whatever its
  // name, when it has one). With the placement of the grid's cells in that
  // worksheet of that file, only the cells whose text changed since the
  // load are written, each into its own cell, and new rows and columns go
  // after the sheet's last ones: everything else stays as it was. Without
  // it the grid replaces the worksheet's used range from A1. Either way,
  // what the worksheet would lose (formulas, error values, merged ranges'
  // cells) is named first, with No as the answer that keeps the file;
  // after No, SaveElsewhere is set. False, with a message, when it cannot
  // or did not write; on success `placement` holds where the grid's rows
  // and columns now sit.
  bool WriteWorkbook(const TCellGridModel& grid, int firstRow, int firstCol, const std::string& sheetName,
                     const std::string& fileName, TSheetPlacement* placement = nullptr);
  // The user chose not to lose what the workbook holds: the data should
  // go under another name.
  bool SaveElsewhere = false;
  // The grid's change mark set whenever the placement was (at the load and
  // each save), or -1: WriteWorkbook and FindStaleCells then take only the
  // cells changed since for edits, where the grid knows them, so a value
  // another program saved into a cell the user left stays.
  int EditMark = -1;
  // After WriteWorkbook wrote into the worksheet the data came from: the
  // grid cells (col, row) whose formulas the written cells reached. The
  // workbook no longer holds their results, and the old ones the grid
  // shows are not their values: the caller empties them, as the worksheet
  // now reads, so that no later save or export takes them for data.
  std::vector<std::pair<int, int>> StaleCells;
  // Before the grid goes anywhere but the worksheet it was read from (a
  // text file, a new workbook, another workbook): the grid cells whose
  // formulas in that worksheet the cells changed since the load reach,
  // into StaleCells. They show the results of the data as read, which the
  // caller empties. Nothing is read when the worksheet held no formula
  // (TSheetPlacement::Formulas). False (StaleCells empty) when it cannot
  // be read again.
  bool FindStaleCells(const TCellGridModel& grid, int firstRow, int firstCol, const TSheetPlacement& placement);
  // Empties the grid cells of StaleCells, noting in `placement` (where the
  // grid came from) that they show nothing now: the program emptied them,
  // which no save takes for an edit.
  void EmptyStaleCells(TCellGridModel& grid, TSheetPlacement& placement) const;
  // Writes the grid from (firstCol, firstRow) as a new worksheet file:
  // under an .xls name a compound document whose Book stream holds the
  // minimal BIFF worksheet (BiffWorksheet), a minimal .xlsx
  // workbook under an .xlsx name. False, with a message, when it cannot,
  // and when the user, told that cells would lose characters a BIFF
  // worksheet cannot hold, chose not to write it; refused, with a message,
  // beyond kMaxBiffRows rows or kMaxBiffCols columns (an .xlsx beyond a
  // worksheet's limits, WorksheetLimitRefusal), before anything is made.
  // The work runs as a job with a progress window; an .xlsx may be stopped
  // by its user until the file is written (false, silently, nothing
  // written). With the placement
  // of the workbook the grid came from, the texts it read stay texts; on
  // success `placement` holds where the grid now sits in the new file.
  bool WriteBiffFile(const TCellGridModel& grid, int firstRow, int firstCol, const std::string& fileName,
                     TSheetPlacement* placement = nullptr);

public slots:
  void ListBox1DblClick();
};

// The most rows and columns a BIFF worksheet file holds: its kind (BIFF5)
// has worksheets of 16,384 rows, and spreadsheets read 256 columns of it.
constexpr int kMaxBiffRows = 16384;
constexpr int kMaxBiffCols = 256;
// The BIFF5 records of the grid's cells from (firstCol, firstRow): a
// workbook part with the cell formats and the worksheet's name, then the
// worksheet: BOF, a record per cell that is not empty, column by column,
// EOF. Cells are typed as for an .xlsx: a NUMBER record for a number, one
// in the short date format (with the time when it has one) for a date, one
// in the time format for a time of day alone ("8:30:00"), a BOOLERR record
// for TRUE and FALSE, nothing for "NA" in a data row (a missing value),
// a LABEL record for the rest. Texts are
// in code page 1252; changedCells (when given) counts the cells whose text
// is not kept whole: a character the code page lacks ("?"), or a text
// longer than a record holds (cut). A text the placement keeps
// (TSheetPlacement::KeptText) is a LABEL.
std::string BiffWorksheet(const TCellGridModel& grid, int firstRow, int firstCol, int* changedCells = nullptr,
                          const TSheetPlacement* placement = nullptr);
// The most characters a worksheet cell holds.
constexpr size_t kMaxCellChars = 32767;
// Why the grid's cells from (firstCol, firstRow) cannot go into a worksheet
// (rows or columns beyond its limits, the first text longer than a cell
// holds), in words that name the limit; empty when they can. Cheap, so
// saves ask it before anything is written.
std::string WorksheetLimitRefusal(const TCellGridModel& grid, int firstRow, int firstCol);
// A worksheet value as the grid shows it: numbers in general format,
// dates in the short date format with the time when it is not midnight,
// a time of day alone as hours, minutes and seconds ("8:30:00"), errors
// as empty texts.
std::string SheetValueText(const struct TSheetValue& value);
