// libFuzzer target for the CSV/TXT loader as File > Open uses it: the
// bytes of a data file loaded into a grid, every cell normalised as the
// data set does, the headers numbered, and each cell read as a number, a
// value below or above a detection limit and a date (day first, then
// month first, as the first byte says), and the check of its fields per row
// that File > Open makes. The file is also loaded split into
// 2 to 5 parts of a few bytes (as a large file is on several threads; here
// the parts run in turn, which checks the split and its joining without
// starting threads), which must give the very same grid and check. Last,
// the grid is saved as File > Save writes it, before and after one cell
// is typed.
#include <cstddef>
#include <cstdint>
#include <string>
#include <vector>

#include "AllDefs.h"
#include "CellGridModel.h"
#include "CellValues.h"
#include "DataSet.h"
#include "DelimitedText.h"
#include "ParallelWork.h"

namespace {
// Longer inputs find nothing shorter ones do not, and each costs more.
constexpr size_t kMaxInput = 32 << 10;

// The grids live across inputs, as the program's own grid does across
// loads, and are emptied the same way before each.
void Empty(TCellGridModel& grid) {
  grid.ClearCells();
  grid.SetColCount(5);
  grid.SetRowCount(5);
}
}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  if (size < 1 || size > kMaxInput) return 0;
  ShortDateFormat = data[0] & 1 ? "mm/d/yy" : "d/mm/yy";
  // The file's bytes as File > Open reads them, without a file.
  const std::string bytes(reinterpret_cast<const char*>(data + 1), size - 1);
  // Read as a .csv or as another text file.
  const bool commaFile = (data[0] >> 3) & 1;
  static TCellGridModel grid, split;
  Empty(grid);
  TFieldCountCheck fields;
  try {
    TTextLines lines = TTextLines::FromFileBytes(bytes);
    const TDelimiterChoice choice = ChooseFileDelimiter(lines, commaFile);
    fields = CheckFieldCounts(lines, choice);
    if (fields.Suspect()) FieldCountWarning("data.csv", fields, ',');
    grid.LoadLines(lines, choice, commaFile ? ".csv" : ".txt");
  } catch (const std::exception&) {
    return 0;  // a file that cannot be read is refused with its message
  }
  {
    const TParallelLoad old = SetParallelLoad(TParallelLoad{2 + (data[0] >> 1) % 4, 0, 1, true});
    Empty(split);
    TTextLines lines = TTextLines::FromFileBytes(bytes);
    // The fields' check searches in parts too, and finds the same row.
    const TDelimiterChoice choice = ChooseFileDelimiter(lines, commaFile);
    const TFieldCountCheck inParts = CheckFieldCounts(lines, choice);
    if (inParts.Differ != fields.Differ || inParts.Semicolons != fields.Semicolons || inParts.RowLine != fields.RowLine)
      __builtin_trap();
    split.LoadLines(lines, choice, commaFile ? ".csv" : ".txt");
    SetParallelLoad(old);
    if (split.RowCount() != grid.RowCount() || split.ColCount() != grid.ColCount() ||
        split.FileTrailingFields() != grid.FileTrailingFields())
      __builtin_trap();
    for (int r = 0; r < grid.RowCount(); ++r)
      for (int c = 0; c < grid.ColCount(); ++c)
        if (split.CellView(c, r) != grid.CellView(c, r)) __builtin_trap();
  }
  std::vector<std::string> headers(static_cast<size_t>(grid.ColCount()));
  for (int c = 0; c < grid.ColCount(); ++c) headers[static_cast<size_t>(c)] = grid.Cells(c, 0);
  NumberEqualHeaders(headers);
  for (int r = 1; r < grid.RowCount(); ++r)
    for (int c = 0; c < grid.ColCount(); ++c) {
      const std::string cell(DataValue(TrimCell(grid.CellView(c, r))));
      double value = 0;
      bool failed = false;
      TryStrToNumber(cell, value, failed);
      if (IsCensoredNumber(cell)) CensoredValue(cell);
      ParseDateCell(cell);
    }
  // A save over the file: its lines as read, then after one cell typed
  // (awkward text), written in their shape.
  const TGridRect saved{1, 0, grid.ColCount() - 1, grid.RowCount() - 1};
  grid.ExportDataFile(grid.SaveDelimiter(commaFile ? ".csv" : ".txt"), saved);
  if (grid.ColCount() > 1 && grid.RowCount() > 1) {
    grid.SetCells(1 + (data[0] >> 4) % (grid.ColCount() - 1), (data[0] >> 4) % grid.RowCount(), " a \"b\\\";");
    grid.ExportDataFile(grid.SaveDelimiter(commaFile ? ".csv" : ".txt"), saved);
  }
  return 0;
}
