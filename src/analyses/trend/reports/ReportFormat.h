#pragma once
// Number and date texts shared by the reports of the summary, rank, event,
// false-discovery-rate and equivalence commands.
#include <string>

#include "AllDefs.h"

// Fixed-point with the Decimals preference and the given significant digits.
std::string ReportNumber(double value, int precision = 10);
// The short date, followed by the clock (" hh:mm:ss") when the date has a
// time of day.
std::string DateAndClock(TDateTime date);
