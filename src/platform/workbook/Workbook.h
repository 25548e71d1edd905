#pragma once
// The spreadsheet stand-in: opens a workbook (.xlsx package, .xls BIFF8
// file, or the bare worksheet stream of a new .xls the program wrote),
// names its worksheets, reads a worksheet's values and writes values back
// into a worksheet of an .xlsx package. It is built in, so it always
// answers. No Qt and nothing of the program's own: dates come as day
// counts (day 0 on 30 December 1899, the time of day as the fraction) and
// the caller turns values into texts.
#include <deque>
#include <functional>
#include <memory>
#include <string>
#include <utility>
#include <vector>

// The stand-in is part of the program, so workbooks are always offered.
bool IsExcelAvailable();

// The A1 reference of a 1-based cell: column letters, then the row number
// (1, 1 is "A1"; column 27 is "AA").
std::string CellName(int row, int col);

// Day serial of a workbook's date system (1904 or 1900) of a day count
// (day 0 on 30 December 1899); false when the system has no serial for it.
// The 1900 system counts a 29 February 1900, so its serials equal day
// counts only from 1 March 1900 (serial 61) on; before, a serial is the
// day count less one, from serial 0 (31 December 1899).
bool DaysToSerial(double days, bool date1904, double& serial);

struct TSheetValue {
  // A Time is a time of day without a date: Number is the fraction of the
  // day, 0 <= Number < 1.
  enum class TKind { Text, Number, Boolean, Date, Error, Time };
  int Row = 1;  // 1-based
  int Col = 1;
  TKind Kind = TKind::Text;
  // An Error cell that holds a text the workbook lost (a shared-text index
  // beyond its list): the cell is there, but what it shows is not known.
  bool Unread = false;
  double Number = 0;  // numbers, booleans (0 or 1), dates and times
  // Texts (UTF-8). A date to be written carries its text too, which is
  // written where the date cannot be a date cell.
  std::string Text;
};

// The values of one worksheet row to be written, from column A on: a text
// that is empty leaves the cell empty; Row and Col are not read.
using TSheetRow = std::vector<TSheetValue>;

// Where a worksheet's cells go as they are read: each cell that holds a
// value (error cells included), in reading order, already checked against
// the worksheet's limits; LastRow and LastCol follow the largest row and
// column seen (1, 1 for an empty worksheet). A reader that refuses the
// sheet part-way has given some cells already: the caller drops them.
class TSheetSink {
public:
  virtual ~TSheetSink() = default;
  virtual void Add(TSheetValue&& value) = 0;
  // How much of the worksheet has been read, 0 to 1, now and then.
  virtual void Progress(double /*done*/) {}
  // Cells that hold a formula, with a result or without, as their formulas
  // are read (an .xlsx worksheet's): one cell, or an array formula's range.
  virtual void FormulaAt(int /*row1*/, int /*col1*/, int /*row2*/, int /*col2*/) {}
  int LastRow = 1;
  int LastCol = 1;
  // Formula cells that hold no result (a workbook saved without them
  // computed): they give no value. How many, and the first one's name.
  int FormulasWithoutResult = 0;
  std::string FirstFormulaWithoutResult;
  // Formula cells of an .xlsx worksheet, with a result or without.
  int FormulaCells = 0;
  // Text cells whose text the workbook does not hold (its shared texts are
  // damaged, or missing: NoSharedTexts): they come as Unread error cells.
  // How many, and the first one's name.
  int UnreadTexts = 0;
  std::string FirstUnreadText;
  bool NoSharedTexts = false;
};

// The cells of a worksheet kept as they came. A deque: it grows without
// copying. Callers that keep cells in a form of their own (the grid) take
// them through a TSheetSink instead, so a large sheet is not held twice.
struct TSheetValues : TSheetSink {
  std::deque<TSheetValue> Cells;
  void Add(TSheetValue&& value) override { Cells.push_back(std::move(value)); }
};

// What writing into a worksheet could not keep of it.
struct TSheetLosses {
  int Formulas = 0;      // formulas of the cells a value replaced (WriteSheet)
  int Errors = 0;        // error values a value replaced (WriteSheet)
  int MergedRanges = 0;  // merged ranges whose cells WriteSheet filled anew
  // Cells whose value, formula or error value WriteSheet left empty: the
  // data did not reach them.
  int Erased = 0;
  // Tables (list objects) of the worksheet that WriteSheet removed:
  // "the table \"T\" (A1:C4)".
  std::vector<std::string> Tables;
  // Formulas over several cells turned into their results (WriteCells):
  // "the shared formula of D2:D9", "the array formula of F2:G3".
  std::vector<std::string> SpanningFormulas;
  // Merged ranges undone because a value was written into one of their
  // hidden cells (WriteCells): "the merged range A9:C9, unmerged so that
  // B9 shows its value".
  std::vector<std::string> UnmergedRanges;
  bool Any() const {
    return Formulas > 0 || Errors > 0 || MergedRanges > 0 || Erased > 0 || !SpanningFormulas.empty() ||
           !UnmergedRanges.empty() || !Tables.empty();
  }
};

class TSheetRowSource;

class TWorkbook {
public:
  TWorkbook();
  ~TWorkbook();
  TWorkbook(const TWorkbook&) = delete;
  TWorkbook& operator=(const TWorkbook&) = delete;

  // Opens the workbook by its content (a zip package or a BIFF file,
  // whatever the extension says); false with Error set when it cannot.
  bool Open(const std::string& fileName);
  int SheetCount() const;
  std::string SheetName(int index) const;  // 0-based
  // Reads worksheet `index` (0-based) into `values` (emptied first); false
  // with Error set when it cannot, leaving `values` empty.
  bool ReadSheet(int index, TSheetValues& values);
  // The same into any sink; after false the sink may hold part of the sheet.
  bool ReadSheet(int index, TSheetSink& sink);
  // True for the worksheet stream that the program writes for a new .xls
  // file (one worksheet "Sheet1" of texts, numbers, dates and booleans, or
  // of texts alone as it wrote before), inside a compound document of
  // nothing else or bare as it wrote before; it is read here, and written
  // only whole (BiffWorksheet of the program).
  bool IsWorksheetStream() const;
  // True for an .xlsx package, the only kind WriteSheet writes into.
  bool IsPackage() const;
  // Why the program does not write into this package ("" when it does): one
  // that holds a part name twice is read from the part's last copy, as other
  // programs read it, but a write could not say which copy they would read.
  std::string PackageRefusal() const;
  // The workbook's package with the values (rows[r][c] for sheet cell
  // (r + 1, c + 1)) put into the worksheet, replacing its whole used range;
  // cells keep their styles, except that a number leaves a date format for
  // General, a date gets the short date format (with the time when it
  // has one) unless its cell shows dates already, and a time of day alone
  // gets the time format (h:mm:ss) unless its cell shows a time alone. Dates are written as day
  // serials of the workbook's date system; one that the system cannot hold
  // (before 31 December 1899, or before 1904 in the 1904 system) is written as
  // its text. Formulas of written cells go. Every other part of the package
  // stays as it was. The caller writes the bytes over the file. Only .xlsx
  // packages can be written; false with Error set otherwise.
  // `lost` (when given) says what of the worksheet the write replaced.
  bool WriteSheet(int index, const std::vector<TSheetRow>& rows, std::string& package, TSheetLosses* lost = nullptr);
  // The same, the rows asked for one at a time as they are written: the
  // worksheet streams through a row at a time, and neither it nor the
  // rows are ever held whole.
  bool WriteSheet(int index, TSheetRowSource& rows, std::string& package, TSheetLosses* lost = nullptr);
  // The package with each of `cells` put into its own cell (Row, Col) of
  // worksheet `index`, every other cell left as it is: formulas, error
  // values, texts, styles, merged ranges. Values go in as WriteSheet puts
  // them; an empty text empties its cell and a written cell loses its
  // formula. A formula over several cells that cannot keep part of them
  // (a shared formula whose first cell is written, an array formula or
  // data table one of whose cells is) becomes its results in all its
  // cells, named in `lost`. A merged range one of whose cells other than
  // the first gets a value is undone, so the value is not hidden under
  // it, and named in `lost`. A header cell of a table (list object) that is
  // written renames its column, both to a text unique in the table and
  // never empty. The used range grows to the cells written.
  // When formulas stay, the workbook asks to be recalculated on opening.
  // Only .xlsx packages; false with Error set otherwise.
  bool WriteCells(int index, const std::vector<TSheetValue>& cells, std::string& package, TSheetLosses& lost);
  // After WriteCells: the cells (row, column) of the written worksheet
  // whose formulas the write reached and that lost their cached results,
  // by row. What was read of them before is no longer their value.
  std::vector<std::pair<int, int>> DroppedResults;
  // After WriteCells: the cells (row, column) of the written worksheet that
  // hold a formula now, by row (an array formula's range at most a
  // worksheet column's worth of cells).
  std::vector<std::pair<int, int>> FormulaCells;
  // The cells (row, column) of worksheet `index` whose formulas `cells`,
  // written there by WriteCells, would reach, by row; nothing is written.
  // False with Error set when the worksheet cannot be read.
  bool ReachedCells(int index, const std::vector<TSheetValue>& cells, std::vector<std::pair<int, int>>& reached);
  // Called now and then while WriteSheet or WriteCells works (at least
  // between its steps and every few thousand cells or blocks of bytes).
  // May throw (a job stopped by its user): the write then throws it on,
  // having written nothing and removed the package it was building.
  std::function<void()> Checkpoint;
  // Told now and then how much of the worksheet WriteSheet or WriteCells
  // has written, 0 to 1.
  std::function<void(double)> Progress;

  std::string Error;

private:
  // The part of a worksheet that can be written; empty with Error set.
  std::string WritablePart(int index);
  struct TImpl;
  std::unique_ptr<TImpl> Impl;
};

// The rows of a new worksheet, handed to the writer one at a time so that
// no copy of the whole sheet is ever held: the writer asks for each row
// once, in order, and writes it out before it asks for the next.
class TSheetRowSource {
public:
  virtual ~TSheetRowSource() = default;
  virtual int RowCount() const = 0;
  // The widest row's cells.
  virtual int ColCount() const = 0;
  // Fills `row` (emptied by the writer) with the values of sheet row r + 1
  // (r from 0). May throw (a job stopped by its user): the writer then
  // throws it on, having written nothing and freed what it held.
  virtual void Row(int r, TSheetRow& row) = 0;
  // All rows are given: the writer packs the workbook (no row is asked for
  // any more, and the step reports nothing as it goes).
  virtual void Packing() {}
  // Called as the packing starts and then every 50 ms or so while it runs.
  // May throw (a job stopped by its user): the writer then throws it on at
  // once, leaving the packing to end on a thread of its own, which removes
  // the workbook's temporary file; nothing is kept.
  virtual void Waiting() {}
};

// A new .xlsx package with one worksheet "Sheet1" holding the values:
// numbers in General format, dates in the short date format (with the time
// when they have one), times of day in the time format, booleans, texts
// (inline in their cells). Numbers keep every digit of their double. The
// rows stream through: besides the package, the writer holds about one row
// and the numbers whose 16 significant digits are not exact. False with
// `error` set on failure (rows or columns beyond a worksheet's limits, a
// text beyond a cell's 32,767 characters: callers check them first).
bool NewXlsxPackage(TSheetRowSource& rows, std::string& package, std::string& error);
// The same of rows held whole.
bool NewXlsxPackage(const std::vector<TSheetRow>& rows, std::string& package, std::string& error);
