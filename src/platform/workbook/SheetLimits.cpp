/*
 * Checks that a worksheet's cells fit before they are kept, and tells how their numbers are to be
 * read. A collected cell passes three checks in turn, its place, the running total of text, then
 * the used range with the cell count, and reaches the sink only when all hold. For dates, the
 * number format is first sorted into number, date or time, and that answer then decides how the
 * serial is stored.
 */
#include "SheetLimits.h"

#include <algorithm>
#include <cstring>

TCellRefKind ParseCellRef(std::string_view ref, int& row, int& col) {
  size_t i = 0;
  int64_t c = 0, r = 0;
  // Neither loop adds a digit once its value has passed the limit, so c stays within 16384 * 26 +
  // 26 and r within 1048576 * 10 + 9 however long the text is. Only capital letters count.
  for (; i < ref.size() && ref[i] >= 'A' && ref[i] <= 'Z'; ++i)
    if (c <= kMaxSheetCols) c = c * 26 + (ref[i] - 'A' + 1);
  const size_t letters = i;
  for (; i < ref.size() && ref[i] >= '0' && ref[i] <= '9'; ++i)
    if (r <= kMaxSheetRows) r = r * 10 + (ref[i] - '0');
  if (letters == 0 || i == letters || i != ref.size() || r == 0) return TCellRefKind::NotARef;
  // XFE1 gives 24 * 676 + 6 * 26 + 5 = 16385, one past XFD. A reference beyond both limits is
  // reported by its column.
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
  // The range is the rectangle from A1, so one far cell can refuse a sheet: row 1048576 in column
  // 96 makes 100,663,296 cells. A full sheet's product would overflow an int, hence the 64 bits.
  // Count catches cells repeated at one place, which do not widen the rectangle.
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

bool IsDateFormat(int id, std::string_view code) { return NumberFormatShows(id, code) != TNumberShown::Number; }

TNumberShown NumberFormatShows(int id, std::string_view code) {
  // Tested before the date ids, since 18 to 21 also lie within 14 to 22.
  if ((id >= 18 && id <= 21) || (id >= 45 && id <= 47)) return TNumberShown::Time;
  if ((id >= 14 && id <= 22) || (id >= 27 && id <= 36) || (id >= 50 && id <= 58)) return TNumberShown::Date;
  // The codes of the positive section outside quotes: a day or a year, a
  // month's name ("mmm"), or a time's hours or seconds (bracketed for
  // elapsed time: "[h]"). "m" alone may be a month or the minutes.
  bool quoted = false, day = false, time = false, month = false, minutes = false;
  for (size_t i = 0; i < code.size(); ++i) {
    const char c = code[i];
    const char lower = static_cast<char>(c >= 'A' && c <= 'Z' ? c - 'A' + 'a' : c);
    if (quoted) {
      quoted = c != '"';
    } else if (c == '"') {
      quoted = true;
    } else if (c == '[') {
      // A colour or a locale, or elapsed time: "[h]", "[mm]", "[ss]".
      const size_t close = code.find(']', i);
      const std::string_view inside = code.substr(i + 1, close == std::string_view::npos ? 0 : close - i - 1);
      if (!inside.empty() && inside.find_first_not_of("hHmMsS") == std::string_view::npos)
        time = true;
      if (close == std::string_view::npos) break;
      i = close;
    } else if (c == '\\' || c == '_' || c == '*') {
      // The character after one of these is no code of its own: the d of "\d" is not a day.
      ++i;
    } else if (c == ';') {
      break;  // the positive section decides
    } else if (lower == 'a' && (code.substr(i, 5) == "AM/PM" || code.substr(i, 5) == "am/pm")) {
      i += 4;  // the half of the day, not a month
    } else if (lower == 'a' && (code.substr(i, 3) == "A/P" || code.substr(i, 3) == "a/p")) {
      i += 2;
    } else if (lower == 'd' || lower == 'y') {
      day = true;
    } else if (lower == 'h' || lower == 's') {
      time = true;
    } else if (lower == 'm') {
      size_t run = 1;
      while (i + run < code.size() && (code[i + run] == 'm' || code[i + run] == 'M')) ++run;
      (run >= 3 ? month : minutes) = true;
      i += run - 1;
    }
  }
  // "h:mm" sets time and minutes and is a Time; "d/m h:mm" sets day as well, and the day wins.
  if (day || month) return TNumberShown::Date;
  if (time) return TNumberShown::Time;
  // "mm" alone shows the month.
  return minutes ? TNumberShown::Date : TNumberShown::Number;
}

void SetDatedValue(TSheetValue& value, double serial, TNumberShown shown, bool date1904) {
  if (serial >= 0 && serial < 1 && shown == TNumberShown::Time) {
    value.Kind = TSheetValue::TKind::Time;
    value.Number = serial;
  } else {
    value.Kind = TSheetValue::TKind::Date;
    value.Number = SerialToDays(serial, date1904);
  }
}

double SerialToDays(double serial, bool date1904) {
  if (date1904) return serial + 1462;
  // Serials 60 and 61 both give day 61, which is 1 March 1900.
  return serial < 61 ? serial + 1 : serial;
}
