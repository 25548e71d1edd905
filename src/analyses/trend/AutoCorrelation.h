#pragma once
// Autocorrelation of a dated series at every lag 1..n-1, optionally also of
// the residuals after a covariate adjustment. The lag is the step between
// consecutive samples, or, for one median per sampling period, a fixed
// number of months (12 / number of periods per lag).
#include <string>

#include "AllDefs.h"

class TAutoCorrelation : public TObject {
public:
  TDynamicIntegerArray GroupIndex;
  TDynamicIntegerArray Seasons;  // in: the sampling periods, one entry per period of the year
  TDynamicStringArray GroupNames;
  std::string DateName, VariableName;
  TDynamicDoubleArray Values;     // in: date order; replaced by the residuals when adjusting
  TDynamicDoubleArray Covariate;  // in: only while Adjust
  TDynamicDateArray Dates;        // in: ascending
  int GamDF = 0;
  bool Adjust = false;           // cleared when the adjustment fails
  bool MedianPerPeriod = false;  // values are one median per period: lags count months
  double LowessSpan = 0;
  int Method = 0;
  int LowessIterations = 0;
  TDynamicDoubleArray Correlations;          // out: lag k in entry k - 1
  TDynamicDoubleArray AdjustedCorrelations;  // out: the same for the residuals (while Adjust)

  // Always 1.
  int Compute();
};
