/*
 * Turns a season definition, integers of month * 100 + day that are negative for an excluded
 * season, into display labels. SeasonLabels settles one form for the whole set, then derives each
 * season's end from the start of the one after it, with month lengths from SeasonMonthDays.
 */
#include "SeasonNames.h"

#include <cstdlib>

#include "DateTime.h"

namespace {
// A year that is not a leap year.
constexpr int kCommonYear = 2001;
}  // namespace

int SeasonMonthDays(int month) { return DaysInMonth(kCommonYear, month); }

TDynamicStringArray SeasonLabels(const TDynamicIntegerArray& seasons, const TMonthNames& shortNames,
                                 const TMonthNames& longNames) {
  const int n = seasons.Length();
  bool dayForm = false;
  for (int i = 0; i < n; ++i)
    if (std::abs(seasons[i]) % 100 != 1) dayForm = true;
  // Month numbers outside 1..12 cannot come from the dialog; keep them in range.
  const auto month = [](int m) { return ((m - 1) % 12 + 12) % 12; };
  TDynamicStringArray labels(n);
  for (int i = 0; i < n; ++i) {
    const int code = std::abs(seasons[i]);
    const int m = code / 100, d = code % 100;
    const int next = std::abs(seasons[(i + 1) % n]);
    int endMonth = next / 100, endDay = next % 100 - 1;
    // A next start on the 1st gives day 0, so the end moves to the last day of the month before.
    // With starts 101 and 715 the first season ends on 14 July; the last wraps round to 101 and
    // ends on 31 December.
    if (endDay == 0) {
      endMonth = endMonth - 1 == 0 ? 12 : endMonth - 1;
      endDay = SeasonMonthDays(month(endMonth) + 1);
    }
    std::string label;
    if (n == 12)
      label = dayForm ? std::to_string(d) + " " + shortNames[month(m)] : longNames[month(m)];
    else if (dayForm)
      label = std::to_string(d) + " " + shortNames[month(m)] + " - " + std::to_string(endDay) + " " +
              shortNames[month(endMonth)];
    else
      label = shortNames[month(m)] + " - " + shortNames[month(endMonth)];
    if (seasons[i] < 0) label += " (excluded)";
    labels[i] = label;
  }
  return labels;
}
