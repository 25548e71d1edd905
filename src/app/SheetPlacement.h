#pragma once
// Where the grid's cells came from in the worksheet they were read from, so
// that a save puts each cell back into its own place (rows and columns the
// load left out stay where they are) and leaves the cells the user did not
// change as they were.
#include <string>
#include <vector>

struct TSheetPlacement {
  std::string FileName, SheetName;
  // The sheet row (column) of each grid row (column), 1-based; 0 for the
  // grid's own "Record" column. Grid rows and columns beyond these were
  // added after the load.
  std::vector<int> Rows, Cols;
  // The header row as the load left it (suffixes stripped, equal names
  // numbered), by grid column: what the sheet's header cells showed.
  std::vector<std::string> Headers;
  bool Empty() const { return Rows.empty(); }
  void Clear() { *this = TSheetPlacement(); }
};
