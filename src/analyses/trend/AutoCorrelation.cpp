#include "AutoCorrelation.h"

#include <algorithm>

#include "CovariateAdjustment.h"
#include "DateTime.h"
#include "Seasons.h"

int TAutoCorrelation::Compute() {
  const int n = Values.Length();
  TDynamicIntegerArray months(n), years(n);
  for (int i = 0; i < n; ++i) {
    int year, month, day;
    DecodeDate(Dates[i], year, month, day);
    months[i] = month;
    years[i] = year;
  }
  const int step = MedianPerPeriod && Seasons.Length() > 0 ? 12 / Seasons.Length() : 0;
  const auto correlate = [&](TDynamicDoubleArray& result) {
    result.SetLength(n - 1);
    for (int k = 1; k < n; ++k) result[k - 1] = LagCorrelation(Values, months, years, k, step);
  };
  Correlations = TDynamicDoubleArray();
  AdjustedCorrelations = TDynamicDoubleArray(std::max(n - 1, 0));
  correlate(Correlations);
  if (Adjust) {
    TDynamicDoubleArray residuals;
    double explained = 0;
    if (AdjustForCovariate(Values, Covariate, Method, LowessSpan, LowessIterations, GamDF, residuals, explained)) {
      Values = residuals;
      correlate(AdjustedCorrelations);
    } else {
      Adjust = false;
    }
  }
  return 1;
}
