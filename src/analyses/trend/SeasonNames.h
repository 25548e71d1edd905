#pragma once
// Labels of the seasons of a season definition, as the seasonal reports and
// graphs show them.
#include <array>
#include <string>

#include "AllDefs.h"

using TMonthNames = std::array<std::string, 12>;  // January first

// Days of month 1..12 in a year without 29 February, which season starts
// and ends count with; 0 for another month.
int SeasonMonthDays(int month);

// One label per season. When any season starts on a day other than the 1st
// every label names days ("1 Jan - 14 Jul"; with 12 seasons the start only,
// "15 Feb"), otherwise months ("Jan - Jun"; with 12 seasons the long name,
// "February"). A season ends the day before the next one starts (the last
// before the first), in a year without 29 February. An excluded season gets
// " (excluded)".
TDynamicStringArray SeasonLabels(const TDynamicIntegerArray& seasons, const TMonthNames& shortNames,
                                 const TMonthNames& longNames);
