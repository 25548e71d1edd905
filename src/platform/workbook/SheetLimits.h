#pragma once
// What every worksheet reader keeps to, whatever the file claims: cells
// lie within a worksheet's limits, and a sheet is refused, with a message
// that says why, before it can exhaust memory or time. Also the cell rules
// the .xlsx and .xls readers share (references, date formats, serials).
#include <cstddef>
#include <cstdint>
#include <string>
#include <string_view>

#include "Workbook.h"

// A worksheet's last row and column (XFD).
constexpr int kMaxSheetRows = 1048576;
constexpr int kMaxSheetCols = 16384;
// What a sheet may hold before it is refused as too large. The texts of all
// cells together (a shared text counts at each cell that shows it, since
// each holds its own copy), and the cells of its used range, which the data
// set walks cell by cell when it is loaded.
constexpr size_t kMaxSheetTextBytes = size_t(512) << 20;
constexpr int64_t kMaxUsedRangeCells = 100'000'000;

enum class TCellRefKind { Cell, NotARef, BeyondRows, BeyondCols };
// The 1-based row and column of an A1 reference ("B7"); row and col are
// set only for a Cell. Counting stops at the limits, so no reference can
// overflow.
TCellRefKind ParseCellRef(std::string_view ref, int& row, int& col);

// "Cell B99999999999 is beyond the worksheet limit of 1,048,576 rows"
std::string BeyondLimitMessage(std::string_view ref, TCellRefKind kind);

// Collects a worksheet's cells, refusing the sheet when a cell lies outside
// the limits or the sheet grows too large.
class TSheetCollector {
public:
  explicit TSheetCollector(TSheetSink& out) : Out(out) {}
  // False with Error set, and the cell not kept, when the sheet is refused.
  bool Add(TSheetValue&& value);
  std::string Error;

private:
  TSheetSink& Out;
  size_t TextBytes = 0;
  int64_t Count = 0;
};

// What a workbook's shared texts cost in memory, counted as they are read:
// each text's characters and the slot that holds it, which is most of the
// cost of a short text (a package of millions of one-character texts took
// 1.1 GB before the characters alone reached the limit).
class TSharedTextBudget {
public:
  static constexpr size_t kTextSlotBytes = sizeof(std::string);
  explicit TSharedTextBudget(size_t limit = kMaxSheetTextBytes) : Limit(limit) {}
  // False once the texts so far pass the limit.
  bool AddText() { return Add(kTextSlotBytes); }
  bool AddChars(size_t count) { return Add(count); }

private:
  bool Add(size_t bytes) {
    Used += bytes;
    return Used <= Limit;
  }
  size_t Limit;
  size_t Used = 0;
};

// Whether a number format (its id, and its code for a custom one) shows a
// date or a time.
bool IsDateFormat(int id, std::string_view code);
// How a number format shows its numbers: as numbers, as dates (maybe with
// the time), or as a time of day alone (hours, minutes or seconds and no
// day, month or year: "h:mm", "[h]:mm:ss", built-in 18 to 21 and 45 to 47).
enum class TNumberShown : char { Number, Date, Time };
TNumberShown NumberFormatShows(int id, std::string_view code);
// A cell's number that its format shows as a date or a time, as the cell's
// value: a time of day alone (TKind::Time, the fraction of the day) when
// the format shows only a time and the serial lies within the first day;
// otherwise a date (TKind::Date, the day count of SerialToDays), so a
// duration of more than a day keeps its days.
void SetDatedValue(TSheetValue& value, double serial, TNumberShown shown, bool date1904);
// The day count (day 0 on 30 December 1899) of a cell's serial in the
// workbook's date system: the 1900 system counts a 29 February 1900, so
// serials before 61 are one day early; the 1904 system starts 1462 days on.
double SerialToDays(double serial, bool date1904);
