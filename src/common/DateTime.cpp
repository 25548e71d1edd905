/*
 * Converts between calendar dates and day counts, and writes dates as text. Both directions go
 * through a calendar whose year starts in March, and DayZero shifts its count to the program's day
 * 0. Encoding checks the date first; decoding does no checks. FormatDate decodes the date once and
 * then walks the format run by run, asking the two-digit year window whether a short year is
 * enough.
 */
#include "DateTime.h"

#include <algorithm>
#include <cctype>
#include <cmath>
#include <cstdio>
#include <ctime>

#include "Exceptions.h"

const std::array<const char*, 12> LongMonthNames = {"January", "February", "March",     "April",
                                                    "May",     "June",     "July",      "August",
                                                    "September", "October", "November", "December"};
const std::array<const char*, 12> ShortMonthNames = {"Jan", "Feb", "Mar", "Apr", "May", "Jun",
                                                     "Jul", "Aug", "Sep", "Oct", "Nov", "Dec"};
const char* const TimeAMString = "AM";
const char* const TimePMString = "PM";

namespace {
// Day number of 30 December 1899 counted from 1 March of year 0 of the
// proleptic Gregorian calendar (the epoch of DaysFromCivil).
constexpr long DayZero = 693899;

// Days since 1 March of year 0 (proleptic Gregorian).
long DaysFromCivil(int y, int m, int d) {
  // January and February count as months 10 and 11 of the year before, so the leap day comes last
  // and shifts no later month. 15 March 2001 gives era 5, yoe 1, doy 14 and 730864 in all, which
  // is 36965 once DayZero is taken off.
  y -= m <= 2;
  const long era = y / 400;
  const long yoe = y - era * 400;
  const long doy = (153L * (m + (m > 2 ? -3 : 9)) + 2) / 5 + d - 1;
  const long doe = yoe * 365 + yoe / 4 - yoe / 100 + doy;
  return era * 146097 + doe;
}

void CivilFromDays(long z, int& y, int& m, int& d) {
  // Division truncates towards zero, so a negative z is moved down first to get the era below it.
  const long era = (z >= 0 ? z : z - 146096) / 146097;
  const long doe = z - era * 146097;
  // The corrections take out the leap days before dividing by 365. On the last day of an era,
  // 146096, the final term keeps the result at 399 instead of 400.
  const long yoe = (doe - doe / 1460 + doe / 36524 - doe / 146096) / 365;
  const long doy = doe - (365 * yoe + yoe / 4 - yoe / 100);
  const long mp = (5 * doy + 2) / 153;
  d = static_cast<int>(doy - (153 * mp + 2) / 5 + 1);
  m = static_cast<int>(mp < 10 ? mp + 3 : mp - 9);
  y = static_cast<int>(yoe + era * 400 + (m <= 2));
}
}  // namespace

bool IsLeapYear(int year) { return (year % 4 == 0 && year % 100 != 0) || year % 400 == 0; }

int DaysInMonth(int year, int month) {
  static constexpr int days[12] = {31, 28, 31, 30, 31, 30, 31, 31, 30, 31, 30, 31};
  if (month < 1 || month > 12) return 0;
  return month == 2 && IsLeapYear(year) ? 29 : days[month - 1];
}

bool TryEncodeDate(int year, int month, int day, TDateTime& date) {
  // A month outside 1 to 12 has 0 days, so the day test rejects it too.
  if (year < 1 || year > 9999 || day < 1 || day > DaysInMonth(year, month)) return false;
  date = static_cast<double>(DaysFromCivil(year, month, day) - DayZero);
  return true;
}

TDateTime EncodeDate(int year, int month, int day) {
  TDateTime date = 0;
  if (!TryEncodeDate(year, month, day, date))
    throw EConvertError("Invalid argument to date encode (" + std::to_string(year) + "-" +
                        std::to_string(month) + "-" + std::to_string(day) + ")");
  return date;
}

void DecodeDate(TDateTime date, int& year, int& month, int& day) {
  // A plain cast would put -0.25 on day 0; floor puts it on day -1, 29 December 1899.
  CivilFromDays(static_cast<long>(std::floor(date)) + DayZero, year, month, day);
}

TDateTime Today() {
  const std::time_t now = std::time(nullptr);
  std::tm local{};
  localtime_r(&now, &local);
  return EncodeDate(local.tm_year + 1900, local.tm_mon + 1, local.tm_mday);
}

// A present year of 2024 gives 1925, for 1925 to 2024; 2010 is held at 1920 by the lower bound.
int TwoDigitYearWindowStartIn(int presentYear) { return 1900 + std::clamp(presentYear - 2000 + 1, 20, 100); }

int TwoDigitYearWindowStart() {
  static const int start = [] {
    int y = 0, m = 0, d = 0;
    DecodeDate(Today(), y, m, d);
    return TwoDigitYearWindowStartIn(y);
  }();
  return start;
}

int YearOfTwoDigits(int twoDigits) {
  const int start = TwoDigitYearWindowStart();
  // The remainder of a negative number is negative, hence the added 100. With start 1925, 24 gives
  // -1, then 99, so 2024.
  return start + ((twoDigits - start) % 100 + 100) % 100;
}

bool TwoDigitsReadBack(int year) {
  const int start = TwoDigitYearWindowStart();
  return year >= start && year < start + 100;
}

std::string DateToStr(TDateTime date) { return FormatDate(date, ShortDateFormat); }

std::string FormatDate(TDateTime date, const std::string& format) {
  int year = 0, month = 0, day = 0;
  DecodeDate(date, year, month, day);
  std::string out;
  char buffer[16];
  for (size_t i = 0; i < format.size();) {
    const char c = static_cast<char>(std::tolower(static_cast<unsigned char>(format[i])));
    size_t run = 1;
    while (i + run < format.size() && std::tolower(static_cast<unsigned char>(format[i + run])) == c) ++run;
    if (c == 'y') {
      const bool whole = run >= 3 || !TwoDigitsReadBack(year);
      std::snprintf(buffer, sizeof buffer, whole ? "%04d" : "%02d", whole ? year : year % 100);
      out += buffer;
    } else if (c == 'm' && run >= 3) {
      out += run >= 4 ? LongMonthNames[month - 1] : ShortMonthNames[month - 1];
    } else if (c == 'm' || c == 'd') {
      std::snprintf(buffer, sizeof buffer, run >= 2 ? "%02d" : "%d", c == 'm' ? month : day);
      out += buffer;
    } else if (c == '/') {
      out.append(run, DateSeparator);
    } else {
      // Copied from the format itself, not from c, which has lost its letter case.
      out.append(format, i, run);
    }
    i += run;
  }
  return out;
}
