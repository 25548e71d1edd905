#pragma once
// Where the grid's cells came from in the worksheet they were read from, so
// that a save puts each cell back into its own place (rows and columns the
// load left out stay where they are) and leaves the cells the user did not
// change as they were.
#include <cstdint>
#include <functional>
#include <string>
#include <string_view>
#include <unordered_map>
#include <vector>

// A worksheet cell's key: its 1-based row and column.
inline uint64_t SheetCellKey(int row, int col) { return static_cast<uint64_t>(row) << 32 | static_cast<uint32_t>(col); }
// A grid text's fingerprint: two texts that differ almost surely differ in it.
inline uint64_t ShownPrint(std::string_view text) { return std::hash<std::string_view>()(text); }

struct TSheetPlacement {
  std::string FileName, SheetName;
  // The sheet row (column) of each grid row (column), 1-based; 0 for the
  // grid's own "Record" column. Grid rows and columns beyond these were
  // added after the load.
  std::vector<int> Rows, Cols;
  // The header row as the load left it (suffixes stripped, equal names
  // numbered), by grid column: what the sheet's header cells showed.
  std::vector<std::string> Headers;
  // Cells that the worksheet holds as texts although they read as numbers,
  // dates or booleans ("10", "1e3", "TRUE"), by SheetCellKey, with the
  // text the grid showed: while the grid still shows it, any workbook
  // written from the grid keeps it a text.
  std::unordered_map<uint64_t, std::string> Texts;
  // The short date format (ShortDateFormat) the grid's dates were shown
  // in when the worksheet was read: its order of day and month holds for
  // the data until another file is opened.
  std::string DateFormat;
  // The worksheet held formulas when it was read (an edit may make their
  // results, which the grid shows, old).
  bool Formulas = false;
  // The cells that held a formula when the worksheet was read or last
  // written, by SheetCellKey, with the ShownPrint of the text the grid
  // showed for them then (the empty text where the program emptied an old
  // result). The workbook's result may since have changed (another program
  // computed it): only another text in the grid is an edit of the cell.
  std::unordered_map<uint64_t, uint64_t> FormulaShown;
  // The text that grid cell (row, col) keeps as a text, or null.
  const std::string* KeptText(int row, int col) const {
    if (row < 0 || col < 0 || static_cast<size_t>(row) >= Rows.size() || static_cast<size_t>(col) >= Cols.size())
      return nullptr;
    const auto at = Texts.find(SheetCellKey(Rows[static_cast<size_t>(row)], Cols[static_cast<size_t>(col)]));
    return at == Texts.end() ? nullptr : &at->second;
  }
  bool Empty() const { return Rows.empty(); }
  void Clear() { *this = TSheetPlacement(); }
};
