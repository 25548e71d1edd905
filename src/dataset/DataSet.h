#pragma once
// The data set held in the data grid, without the window: the rules that
// normalise a freshly loaded grid, the column review that classifies every
// column as numeric, date or text with its ranges, the search for cells that
// are not numbers, and the safe writing of modified data.
//
// Grid columns and rows are indexed from 0: row 0 holds the headers and
// column 0 the record numbers under "Record".
#include <functional>
#include <string>
#include <string_view>
#include <vector>

#include "AllDefs.h"

class TStringList;

// Read access to the cells of a data set; the main window adapts its grid.
class TDataCells {
public:
  virtual ~TDataCells() = default;
  virtual int ColCount() const = 0;
  virtual int RowCount() const = 0;
  // A cell outside the counts is empty. The view is valid until the next
  // change of any cell.
  virtual std::string_view Cell(int col, int row) const = 0;
};

// Blanks and control characters (0 to 32) removed at both ends.
std::string_view TrimCell(std::string_view text);

// --- Normalisation ------------------------------------------------------------
// A data cell as the analyses read it: "NA" in any letter case (blanks
// around it allowed) is a missing value, read as empty; any other text as
// it stands. The grid keeps the text, so a save writes it as it was read.
std::string_view DataValue(std::string_view cell);
// A header ending in a bracketed suffix of at most two characters loses it
// with its brackets ("Nitrate(2)" -> "Nitrate", "Flow (m3)" -> "Flow ");
// longer suffixes stay ("pH (25C)").
std::string StripHeaderSuffix(const std::string& header);
// Later copies of a header get "(2)", "(3)", ... in order (exact, case-
// sensitive comparison). Element 0 (the "Record" column) takes no part.
void NumberEqualHeaders(std::vector<std::string>& headers);
// True when every cell of the column, header included, is the empty text.
bool ColumnIsEmpty(const TDataCells& cells, int col);
// True when every cell of columns 1 and up of the row is the empty text.
bool RowIsBlank(const TDataCells& cells, int row);

// --- Column review ------------------------------------------------------------
// The classification of every grid column. Element 0 ("Record") is a date
// column. A column whose first non-blank cell is a number is numeric while
// no later non-blank cell is a non-number; one whose first non-blank cell is
// a date is a date column while every later non-blank cell is a date or a
// number (numbers there are ignored); every other column with a value is
// text; an all-blank column stays numeric. Ranges start at 1e30 and -1e30.
struct TColumnKinds {
  TDynamicBooleanArray NumericColumns, DateColumns, TextColumns;
  TDynamicDoubleArray NumericMin, NumericMax;
  TDynamicDoubleArray DateMin, DateMax;
};

// Classifies every column of cells into kinds (arrays of length ColCount).
// Numbers are read through the detection-limit rule (CensoredValue, which
// reports a cell with both signs), dates by ParseDateCell. progress, when
// set, is told the percentage of rows done whenever it changes.
void ReviewColumns(const TDataCells& cells, TColumnKinds& kinds,
                   const std::function<void(int percent)>& progress = {});

// The column list: one entry per column whose width is more than 1 pixel,
// the header text with a new TInteger holding the grid column. The list
// owns nothing: its objects are freed by TMain::FreeColumnList.
void AddColumnEntries(const TDataCells& cells, const std::function<int(int col)>& colWidth,
                      TStringList& list);

// --- Search ---------------------------------------------------------------------
// The first row from start toward the end (forward) or toward row 1 whose
// cell in col is neither blank nor a number (detection-limit signs
// allowed); the header row is never searched. -1 when there is none.
int FindNonNumericRow(const TDataCells& cells, int col, int start, bool forward);

// --- Data files -------------------------------------------------------------------
// The extension of a file name, dot included, in lower case, blanks after
// it left out: what tells a data file's type when it is read or written
// (".csv", ".xlsx"; "data.csv " is a .csv file).
std::string LowerExtension(const std::string& fileName);

