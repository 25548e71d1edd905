#pragma once
// Arithmetic of the seasonally adjusted tests: dates folded onto one
// common year, the span of a record in years, and the equivalence test of
// a trend slope against bounds given per year.
#include <string>

#include "AllDefs.h"

// The date within the common year that begins on the first day of
// firstMonth (1 = January): 1901-m-d for months before firstMonth, else
// 1900-m-d; 29 February is taken as 28 February and the time of day is
// dropped.
TDateTime SeasonalDate(TDateTime date, int firstMonth);

// Where each season of the definition (month * 100 + day, negated when
// excluded) begins among the seasonal dates of firstMonth, in the
// definition's order; a day past its month's end is the month's last.
TDynamicDoubleArray SeasonStartDates(const TDynamicIntegerArray& seasons, int firstMonth);

// The span from earliest to latest date in whole months, as years.
double RecordYears(double earliest, double latest);

// The equivalence test of a slope per day against bounds per year.
struct TSlopeEquivalence {
  // in
  double Slope = 0, SE = 0, DF = 0, P = 1, Mean = 0;
  double UpperBound = 0, LowerBound = 0;  // per year, as typed
  bool BoundsArePercent = false;          // percent of Mean
  double Alpha = 0.05;
  // out (all 0 or false when SE <= 0)
  double Upper = 0, Lower = 0;  // bounds per day
  double TL = 0, TU = 0;
  double CL = 0, CU = 0;  // one-sided confidences (%) that the slope lies above each bound
  double PHe = 0, PHi = 0;
  bool Inequivalent = false, Equivalent = false;
  bool RejectH0 = false;  // alpha >= P
  bool BoundsSet() const { return UpperBound != 0 || LowerBound != 0; }
  void Compute();
};

// The verdict on a slope from H0 rejected, Hi accepted and He accepted.
std::string SlopeVerdict(bool rejectH0, bool inequivalent, bool equivalent);
