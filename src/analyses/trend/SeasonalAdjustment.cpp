#include "SeasonalAdjustment.h"

#include <algorithm>
#include <cmath>
#include <cstdlib>

#include "DateTime.h"
#include "Distributions.h"

namespace {
constexpr double DaysPerYear = 365.25;

// One-sided confidence (%) that the slope lies above a bound whose t is t.
double Confidence(double t, double df) { return (SignOf(t) * (0.5 - PValue(2, t, df, 0) / 2) + 0.5) * 100; }
}  // namespace

TDateTime SeasonalDate(TDateTime date, int firstMonth) {
  int year = 0, month = 0, day = 0;
  DecodeDate(date, year, month, day);
  if (month == 2 && day == 29) day = 28;
  return EncodeDate(month < firstMonth ? 1901 : 1900, month, day);
}

TDynamicDoubleArray SeasonStartDates(const TDynamicIntegerArray& seasons, int firstMonth) {
  TDynamicDoubleArray starts(seasons.Length());
  for (int i = 0; i < seasons.Length(); ++i) {
    const int code = std::abs(seasons[i]);
    const int month = ((code / 100 - 1) % 12 + 12) % 12 + 1;
    const int day = std::clamp(code % 100, 1, DaysInMonth(1901, month));
    starts[i] = SeasonalDate(EncodeDate(1901, month, day), firstMonth);
  }
  return starts;
}

double RecordYears(double earliest, double latest) {
  // Whole calendar months: 15 January 1959 to 15 December 1997 is 467 of
  // them, where a count of average months (30.4375 days) gave 466.
  if (latest < earliest) return 0;
  int y1 = 0, m1 = 0, d1 = 0, y2 = 0, m2 = 0, d2 = 0;
  DecodeDate(std::floor(earliest), y1, m1, d1);
  DecodeDate(std::floor(latest), y2, m2, d2);
  int months = (y2 - y1) * 12 + (m2 - m1);
  // A month is whole when its day is reached, or when the later month ends
  // before it (31 January to 28 February).
  if (d2 < d1 && d2 < DaysInMonth(y2, m2)) --months;
  return std::max(months, 0) / 12.0;
}

void TSlopeEquivalence::Compute() {
  RejectH0 = Alpha >= P;
  Upper = Lower = TL = TU = CL = CU = PHe = PHi = 0;
  Inequivalent = Equivalent = false;
  if (SE <= 0) return;
  const double scale = BoundsArePercent ? Mean / 100 / DaysPerYear : 1 / DaysPerYear;
  Upper = UpperBound * scale;
  Lower = LowerBound * scale;
  TL = (Slope - Lower) / SE;
  TU = (Slope - Upper) / SE;
  CL = Confidence(TL, DF);
  CU = Confidence(TU, DF);
  PHe = std::min(CL / 100, (100 - CU) / 100);
  PHi = std::max(CU / 100, (100 - CL) / 100);
  // Rejected at P <= alpha, as H0 is: He was kept at a P exactly at alpha.
  Inequivalent = !(Alpha >= PHi);
  Equivalent = !(Alpha >= PHe);
}

std::string SlopeVerdict(bool r0, bool i, bool e) {
  if (r0 && i && !e) return "Strong evidence of a practically important slope";
  if (!r0 && !i && e) return "No practically important slope";
  if (r0 && i && e) return "Moderate evidence of a practically important slope";
  if (r0 && !i && e) return "No practically important slope (slope may be trivial compared to the limits)";
  if (!r0 && i && e) return "Inconclusive";
  // Equivalence rejected while the two-sided test finds no slope.
  if (!r0 && i && !e) return "Slope may lie beyond the limits, though it is not significantly different from 0";
  // Neither: both rejected (a significance level above one half), or no
  // spread to test (a standard error of 0).
  return "This combination of test results was not expected";
}
