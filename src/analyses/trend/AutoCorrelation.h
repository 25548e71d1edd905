#pragma once
// Autocorrelation of a dated series at every lag, optionally also of the
// residuals after a covariate adjustment. The lag is the step between
// consecutive samples, or, for one median per sampling period, a number of
// sampling periods (seasons of the season definition).
//
// Missing observations are gaps, never closed up: a blank value of a dated
// row (MissingValue in Values) takes its place in the sample order, and a
// sampling period without a value takes its place among the periods. Only
// pairs of present values the lag apart count, and with k such pairs among
// n present values the lag's correlation is
//   (sum of the pairs' products / (k + lag)) / (sum of squares / n),
// deviations taken from the mean of the present values: R's
// acf(x, na.action = na.pass), the plain ratio of the two sums without gaps.
#include <string>
#include <vector>

#include "AllDefs.h"

class TAutoCorrelation : public TObject {
public:
  TDynamicIntegerArray GroupIndex;
  TDynamicIntegerArray Seasons;  // in: the sampling periods, one entry per period of the year
  TDynamicStringArray GroupNames;
  std::string DateName, VariableName;
  // In: date order, MissingValue for a blank; replaced by the residuals
  // (MissingValue where the value or the covariate is blank) when adjusting.
  TDynamicDoubleArray Values;
  TDynamicDoubleArray Covariate;  // in: only while Adjust; MissingValue for a blank
  TDynamicDateArray Dates;        // in: ascending, one per value
  int GamDF = 0;
  bool Adjust = false;           // cleared when the adjustment fails
  // Values are one median per sampling period (blank values already left
  // out): lags count periods, and a period without a value is a gap. A value
  // outside every season has no period and takes no part.
  bool MedianPerPeriod = false;
  double LowessSpan = 0;
  int Method = 0;
  int LowessIterations = 0;
  // Out: lag k in entry k - 1, for every lag from 1 to the span of the
  // series (its samples, or its periods, less one); MissingValue for a lag
  // without a pair of present values. Between -1 and 1, as R clamps them.
  TDynamicDoubleArray Correlations;
  TDynamicDoubleArray AdjustedCorrelations;  // out: the same for the residuals (while Adjust)
  int PresentCount = 0;                      // out: the present values laid out in the series (those correlated)

  // Always 1.
  int Compute();
};

// The correlations at lags 1..x.size() - 1 of a series whose missing
// observations are MissingValue, by the rule above; 0 for every lag when
// the present values have no spread.
TDynamicDoubleArray LagCorrelationsWithGaps(const std::vector<double>& x);
