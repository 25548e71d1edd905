/*
 * Formats numbers and dates as report text, taking the fraction of a date as its time of day.
 */
#include "ReportFormat.h"

#include <cmath>
#include <cstdio>

#include "DateTime.h"
#include "NumberFormat.h"

std::string ReportNumber(double value, int precision) { return FormatNumber(value, Decimals, precision); }

std::string DateAndClock(TDateTime date) {
  std::string text = DateToStr(date);
  const double fraction = date - std::floor(date);
  if (fraction > 0) {
    // A fraction of 0.75 becomes 64800 seconds and is shown as 18:00:00.
    const int seconds = static_cast<int>(std::lround(fraction * 86400.0));
    char clock[16];
    std::snprintf(clock, sizeof clock, " %02d:%02d:%02d", seconds / 3600 % 24, seconds / 60 % 60, seconds % 60);
    text += clock;
  }
  return text;
}
