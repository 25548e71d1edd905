#include "SheetLimits.h"

#include <algorithm>
#include <cstring>

TCellRefKind ParseCellRef(std::string_view ref, int& row, int& col) {
  size_t i = 0;
  int64_t c = 0, r = 0;
  for (; i < ref.size() && ref[i] >= 'A' && ref[i] <= 'Z'; ++i)
    if (c <= kMaxSheetCols) c = c * 26 + (ref[i] - 'A' + 1);
  const size_t letters = i;
  for (; i < ref.size() && ref[i] >= '0' && ref[i] <= '9'; ++i)
    if (r <= kMaxSheetRows) r = r * 10 + (ref[i] - '0');
  if (letters == 0 || i == letters || i != ref.size() || r == 0) return TCellRefKind::NotARef;
  if (c > kMaxSheetCols) return TCellRefKind::BeyondCols;
  if (r > kMaxSheetRows) return TCellRefKind::BeyondRows;
  row = static_cast<int>(r);
  col = static_cast<int>(c);
  return TCellRefKind::Cell;
}

std::string BeyondLimitMessage(std::string_view ref, TCellRefKind kind) {
  // A reference from a file can be anything; a long one is cut.
  std::string shown(ref.substr(0, 40));
  if (ref.size() > 40) shown += "...";
  return "Cell " + shown + " is beyond the worksheet limit of " +
         (kind == TCellRefKind::BeyondCols ? "16,384 columns (XFD)" : "1,048,576 rows");
}

bool TSheetCollector::Add(TSheetValue&& value) {
  if (value.Row < 1 || value.Row > kMaxSheetRows || value.Col < 1 || value.Col > kMaxSheetCols) {
    const TCellRefKind kind = value.Col > kMaxSheetCols ? TCellRefKind::BeyondCols : TCellRefKind::BeyondRows;
    Error = value.Row < 1 || value.Col < 1 ? "The worksheet is damaged: a cell has no valid row or column"
                                           : BeyondLimitMessage(CellName(value.Row, value.Col), kind);
    return false;
  }
  TextBytes += value.Text.size();
  if (TextBytes > kMaxSheetTextBytes) {
    Error = "The worksheet is too large: its texts pass 512 MB";
    return false;
  }
  const int lastRow = std::max(Out.LastRow, value.Row), lastCol = std::max(Out.LastCol, value.Col);
  if (static_cast<int64_t>(lastRow) * lastCol > kMaxUsedRangeCells ||
      Count >= kMaxUsedRangeCells) {
    Error = "The worksheet is too large: its used range A1:" + CellName(lastRow, lastCol) +
            " holds more than 100,000,000 cells";
    return false;
  }
  Out.LastRow = lastRow;
  Out.LastCol = lastCol;
  ++Count;
  Out.Add(std::move(value));
  return true;
}

bool IsDateFormat(int id, std::string_view code) {
  if ((id >= 14 && id <= 22) || (id >= 27 && id <= 36) || (id >= 45 && id <= 47) || (id >= 50 && id <= 58))
    return true;
  bool quoted = false, bracket = false;
  for (size_t i = 0; i < code.size(); ++i) {
    const char c = code[i];
    if (quoted) {
      quoted = c != '"';
    } else if (bracket) {
      bracket = c != ']';
    } else if (c == '"') {
      quoted = true;
    } else if (c == '[') {
      bracket = true;
    } else if (c == '\\' || c == '_' || c == '*') {
      ++i;
    } else if (c == ';') {
      break;  // the positive section decides
    } else if (c != 0 && std::strchr("dDmMyYhHsS", c)) {
      return true;
    }
  }
  return false;
}

double SerialToDays(double serial, bool date1904) {
  if (date1904) return serial + 1462;
  return serial < 61 ? serial + 1 : serial;
}
