#include "CellValues.h"

#include <algorithm>
#include <cctype>
#include <climits>

#include "AllDefs.h"
#include "DateTime.h"
#include "ModalUI.h"
#include "NumberFormat.h"
#include "StringList.h"
#include "TextUtils.h"

namespace {
// Case-insensitive replacement of every occurrence.
std::string ReplaceAllNoCase(const std::string& text, const std::string& what, const std::string& with) {
  if (what.empty()) return text;
  const std::string upperText = UpperCase(text), upperWhat = UpperCase(what);
  std::string out;
  size_t start = 0;
  for (size_t p; (p = upperText.find(upperWhat, start)) != std::string::npos; start = p + what.size())
    out += text.substr(start, p - start) + with;
  return out + text.substr(start);
}

// A whole number: an optional sign and digits, within the range of int.
bool TryWholeNumber(const std::string& text, int& value) {
  size_t i = 0;
  bool negative = false;
  if (i < text.size() && (text[i] == '+' || text[i] == '-')) negative = text[i++] == '-';
  if (i == text.size()) return false;
  long long v = 0;
  for (; i < text.size(); ++i) {
    if (text[i] < '0' || text[i] > '9') return false;
    v = v * 10 + (text[i] - '0');
    if (v > INT_MAX) return false;
  }
  value = static_cast<int>(negative ? -v : v);
  return true;
}

// --- The date normalisers' working steps -------------------------------------
// W is the working text, s the guessed separator.
bool HasChar(const std::string& w, char s) { return w.find(s) != std::string::npos; }

// The part of W before its first s, trimmed at the right; empty without s.
std::string FirstField(const std::string& w, char s) {
  const size_t p = w.find(s);
  return p == std::string::npos ? std::string() : TrimRight(w.substr(0, p));
}

// W := the trimmed part of W after its first s.
void RemoveField(std::string& w, char s) {
  const size_t p = w.find(s);
  w = p == std::string::npos ? std::string() : Trim(w.substr(p + 1));
}

// A day field: a whole number 0..31.
bool TakeDay(std::string& w, char s) {
  const std::string field = FirstField(w, s);
  int day = 0;
  if (!IsNumber(field) || !TryWholeNumber(field, day) || day < 0 || day > 31) return false;
  RemoveField(w, s);
  return true;
}

// A month field: a whole number, or a long or short English month name,
// which is replaced in the cell text by its number and chooses the format
// the date is read with.
bool TakeMonth(std::string& w, std::string& cell, char s, std::string& dateFormat, bool dayFirst) {
  if (w.size() <= 2) return false;
  const std::string field = FirstField(w, s);
  int month = 0;
  if (IsNumber(field)) {
    if (!TryWholeNumber(field, month)) return false;
  } else {
    for (int k = 0; k < 12 && month == 0; ++k)
      if (SameText(field, LongMonthNames[k])) {
        month = k + 1;
        cell = ReplaceAllNoCase(cell, LongMonthNames[k], std::to_string(month));
        dateFormat = dayFirst ? "d/mmmm/yy" : "mmmm/d/yy";
      }
    for (int k = 0; k < 12 && month == 0; ++k)
      if (SameText(field, ShortMonthNames[k])) {
        month = k + 1;
        cell = ReplaceAllNoCase(cell, ShortMonthNames[k], std::to_string(month));
        dateFormat = dayFirst ? "d/mmm/yy" : "mmm/d/yy";
      }
  }
  if (month < 1 || month > 12) return false;
  RemoveField(w, s);
  return true;
}

// Up to nine digits at text[i], read as a number; i moves past them. False
// when there is no digit there.
bool ReadDigits(const std::string& text, size_t& i, int& value) {
  const size_t start = i;
  long v = 0;
  while (i < text.size() && text[i] >= '0' && text[i] <= '9' && i - start < 9) v = v * 10 + (text[i++] - '0');
  value = static_cast<int>(v);
  return i > start;
}

bool TryConvertTime(const std::string& text, double& fraction);

// Steps shared by both orders: the time of day, the year and the
// normalised text.
bool FinishDate(std::string& w, std::string& cell, char s, double& time) {
  if (const size_t blank = w.find(' '); blank != std::string::npos) {
    std::string t = w.substr(blank + 1);
    const size_t tBlank = t.find(' ');
    const std::string m = tBlank == std::string::npos ? t : t.substr(tBlank + 1);
    const std::string mTrimmed = Trim(m);
    // A marker written as "p", "pm." or "a.m." becomes the PM or AM string.
    if (!mTrimmed.empty() && !SameText(mTrimmed, TimeAMString) && !SameText(mTrimmed, TimePMString)) {
      const char first = mTrimmed[0];
      const size_t at = t.find(mTrimmed);
      if (first == 'a' || first == 'A') t.replace(at, mTrimmed.size(), TimeAMString);
      else if (first == 'p' || first == 'P') t.replace(at, mTrimmed.size(), TimePMString);
    }
    if (!TryConvertTime(t, time)) return false;
    w = w.substr(0, blank);
  }

  if (w.empty() || w.size() > 4 || !IsNumber(w)) return false;
  const double year = StrToFloat(w);
  // One or two digits: the year of the window the date writers share.
  const bool digits = std::all_of(w.begin(), w.end(), [](char c) { return c >= '0' && c <= '9'; });
  if (w.size() <= 2 && digits) w = std::to_string(YearOfTwoDigits(static_cast<int>(year)));
  else if (year < 0 || w.size() != 4) return false;

  char separator = s;
  std::string o = cell;
  if (s == ' ') {
    o = Trim(o);
    for (int k = 0; k < 2; ++k)
      if (const size_t p = o.find(' '); p != std::string::npos) o[p] = '/';
    separator = '/';
  }
  const size_t last = o.rfind(separator);
  cell = TrimRight(last == std::string::npos ? std::string() : o.substr(0, last + 1)) + w;
  return true;
}

// Step shared by both orders for a text without the separator: a one- or
// two-digit number is taken as a year; such a text never converts to a date.
bool NoSeparatorForm(std::string& w) {
  if (!IsNumber(w)) return false;
  const double v = StrToFloat(w);
  if (w.size() == 2 && v > 50) w = "19" + w;
  else if (w.size() == 2 && v < 50) w = "20" + w;
  else if (w.size() == 1 && v < 50) w = "200" + w;
  else return false;
  return true;
}

// Unsigned whole numbers separated by separator, blanks allowed before
// each and at the end.
bool TryConvertDate(const std::string& text, char separator, const std::string& dateFormat, TDateTime& date) {
  int numbers[3] = {0, 0, 0};
  int count = 0;
  size_t i = 0;
  const size_t n = text.size();
  for (;;) {
    while (i < n && text[i] == ' ') ++i;
    int v = 0;
    if (!ReadDigits(text, i, v) || count == 3) return false;
    numbers[count++] = v;
    if (i < n && text[i] == separator) {
      ++i;
      continue;
    }
    while (i < n && text[i] == ' ') ++i;
    if (i != n) return false;
    break;
  }
  if (count < 2) return false;
  char order = 'd';
  for (char c : dateFormat) {
    const char l = static_cast<char>(std::tolower(static_cast<unsigned char>(c)));
    if (l == 'd' || l == 'm' || l == 'y') {
      order = l;
      break;
    }
  }
  int year = 0, month = 0, day = 0;
  if (count == 3) {
    if (order == 'm') month = numbers[0], day = numbers[1], year = numbers[2];
    else if (order == 'y') year = numbers[0], month = numbers[1], day = numbers[2];
    else day = numbers[0], month = numbers[1], year = numbers[2];
  } else {
    int y = 0, m = 0, d = 0;
    DecodeDate(Today(), y, m, d);
    year = y;
    if (order == 'd') day = numbers[0], month = numbers[1];
    else month = numbers[0], day = numbers[1];
  }
  return TryEncodeDate(year, month, day, date);
}

// An optional AM or PM marker before or after; hours, then optionally
// ":" minutes, ":" seconds and "." milliseconds.
bool TryConvertTime(const std::string& text, double& fraction) {
  const std::string t = UpperCase(Trim(text));
  size_t i = 0;
  const size_t n = t.size();
  int marker = 0;  // 1 AM, 2 PM
  auto takeMarker = [&]() {
    for (int k = 1; k <= 2; ++k) {
      const std::string name = UpperCase(k == 1 ? TimeAMString : TimePMString);
      if (t.compare(i, name.size(), name) == 0) {
        marker = k;
        i += name.size();
        while (i < n && t[i] == ' ') ++i;
        return;
      }
    }
  };
  takeMarker();
  int hour = 0, minute = 0, second = 0, ms = 0;
  if (!ReadDigits(t, i, hour)) return false;
  if (i < n && t[i] == TimeSeparator) {
    ++i;
    if (!ReadDigits(t, i, minute)) return false;
    if (i < n && t[i] == TimeSeparator) {
      ++i;
      if (!ReadDigits(t, i, second)) return false;
      if (i < n && t[i] == '.') {
        ++i;
        const size_t first = i;
        if (!ReadDigits(t, i, ms)) return false;
        // A decimal fraction of a second: "30.5" is 500 milliseconds, not 5.
        for (size_t digits = i - first; digits < 3; ++digits) ms *= 10;
      }
    }
  }
  while (i < n && t[i] == ' ') ++i;
  if (marker == 0) takeMarker();
  if (i != n) return false;
  if (marker != 0) {
    if (hour < 1 || hour > 12) return false;
    if (hour == 12) hour = 0;
    if (marker == 2) hour += 12;
  }
  if (hour > 23 || minute > 59 || second > 59 || ms > 999) return false;
  fraction = (((hour * 60.0 + minute) * 60.0 + second) * 1000.0 + ms) / 86400000.0;
  return true;
}

// What follows the first ">" and then the first "<"; reports which signs
// were seen.
std::string StripLimitSigns(const std::string& text, bool& upper, bool& lower) {
  std::string rest = text;
  upper = false;
  lower = false;
  if (auto p = rest.find('>'); p != std::string::npos) {
    rest = rest.substr(p + 1);
    upper = true;
  }
  if (auto p = rest.find('<'); p != std::string::npos) {
    rest = rest.substr(p + 1);
    lower = true;
  }
  return rest;
}

}  // namespace

void TryStrToNumber(const std::string& text, double& value, bool& failed) {
  value = 0;
  failed = !TryTextToFloat(text, value);
}

bool IsNumber(const std::string& text) {
  double v = 0;
  return TryTextToFloat(text, v);
}

bool IsCensoredNumber(const std::string& text) {
  bool upper = false, lower = false;
  return IsNumber(StripLimitSigns(text, upper, lower));
}

double CensoredValue(const std::string& text) {
  bool upper = false, lower = false;
  double value = StrToFloat(StripLimitSigns(text, upper, lower));
  if (upper) value *= UpperLimitFactor;
  if (lower) value *= LowerLimitFactor;
  if (upper && lower) ShowMessage("Invalid data with < and >");
  return value;
}

double NumericPart(const std::string& text) {
  std::string kept;
  for (char c : text)
    if (c == '-' || c == '.' || (c >= '0' && c <= '9')) kept += c;
  if (kept.empty()) return 0;
  return StrToFloat(kept);
}

int CharCount(const std::string& text, char ch) {
  int count = 0;
  for (char c : text)
    if (c == ch) ++count;
  return count;
}

void TruncateRight(const std::string& text, int n, std::string& result) {
  if (n < 0) {
    result.clear();
    return;
  }
  result = TrimRight(text.substr(0, static_cast<size_t>(n)));
}

char GuessDateSeparator(const std::string& text) {
  char s = DateSeparator;
  if (CharCount(text, '.') == 2) s = '.';
  if (CharCount(text, ' ') >= 2) s = ' ';
  if (CharCount(text, '-') == 2) s = '-';
  if (CharCount(text, '/') == 2) s = '/';
  return s;
}

namespace {
// A date written with dots has the form of one: a day and a month of one
// or two digits and a year of two or four ("02.01.2001", "2.1.01"), a
// time after a blank allowed; a sample code such as "1.2.3" is no date.
bool IsDottedDateForm(const std::string& w) {
  size_t i = 0;
  for (int field = 0; field < 3; ++field) {
    const size_t start = i;
    while (i < w.size() && w[i] >= '0' && w[i] <= '9') ++i;
    const size_t digits = i - start;
    if (field < 2 ? digits < 1 || digits > 2 || i >= w.size() || w[i++] != '.' : digits != 2 && digits != 4)
      return false;
  }
  return i == w.size() || w[i] == ' ';
}
}  // namespace

bool ParseDayMonthDate(std::string& work, std::string& cell, double& time, std::string& dateFormat) {
  std::string& w = work;
  time = 0;
  if (w.empty()) return false;
  const char s = GuessDateSeparator(w);
  if (s == '.' && !IsDottedDateForm(w)) return false;
  if (!HasChar(w, s)) return NoSeparatorForm(w);
  if (s == ' ' || CharCount(w, s) == 2)
    if (!TakeDay(w, s)) return false;
  if (s == ' ' || CharCount(w, s) == 1)
    if (!TakeMonth(w, cell, s, dateFormat, true)) return false;
  return FinishDate(w, cell, s, time);
}

bool ParseMonthDayDate(std::string& work, std::string& cell, double& time, std::string& dateFormat) {
  std::string& w = work;
  time = 0;
  if (w.empty()) return false;
  const char s = GuessDateSeparator(w);
  if (s == '.' && !IsDottedDateForm(w)) return false;
  if (!HasChar(w, s)) return NoSeparatorForm(w);
  if (s == ' ' || CharCount(w, s) == 2) {
    if (!TakeMonth(w, cell, s, dateFormat, false)) return false;
    if (s == ' ' || CharCount(w, s) == 1)
      if (!TakeDay(w, s)) return false;
  }
  return FinishDate(w, cell, s, time);
}

double ParseDateCell(const std::string& text) {
  std::string work = Trim(text);
  std::string cell = text;
  std::string dateFormat = ShortDateFormat;
  double time = 0;
  const bool monthFirst = !dateFormat.empty() && (dateFormat[0] == 'm' || dateFormat[0] == 'M');
  const bool ok = monthFirst ? ParseMonthDayDate(work, cell, time, dateFormat)
                             : ParseDayMonthDate(work, cell, time, dateFormat);
  if (!ok) return 0;
  // The separator is the text's own: reading a date never changes how
  // dates are written, so a file shows and saves the same texts whatever
  // was read or typed before it.
  const char separator = GuessDateSeparator(cell);
  // A text of the form of a date that names no real date (31/04/2001) is
  // not a date; callers know no other answer than 0.
  TDateTime date = 0;
  if (!TryConvertDate(cell, separator, dateFormat, date)) return 0;
  return date + time;
}
