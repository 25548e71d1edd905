#include "AutoCorrelation.h"

#include <algorithm>
#include <cmath>
#include <vector>

#include "CovariateAdjustment.h"
#include "JobControl.h"
#include "Seasons.h"

namespace {
// Sums of squared deviations this small are rounding noise of equal values.
constexpr double kAcfNoSpread = 1e-16;

bool ValuePresent(double v) { return v != MissingValue; }
}  // namespace

TDynamicDoubleArray LagCorrelationsWithGaps(const std::vector<double>& x) {
  const int n = static_cast<int>(x.size());
  TDynamicDoubleArray result(std::max(n - 1, 0));
  double sum = 0;
  int present = 0;
  for (double v : x)
    if (ValuePresent(v)) {
      sum += v;
      ++present;
    }
  if (present == 0) {
    for (double& r : result) r = MissingValue;
    return result;
  }
  const double mean = sum / present;
  std::vector<double> d(n);
  std::vector<unsigned char> has(n);
  double squares = 0;
  for (int i = 0; i < n; ++i) {
    has[i] = ValuePresent(x[i]);
    d[i] = has[i] ? x[i] - mean : 0;
    squares += d[i] * d[i];
  }
  if (squares < kAcfNoSpread) squares = 0;
  for (int lag = 1; lag < n; ++lag) {
    // Every lag is a pass over the series: a long series lets its job's
    // window repaint and stop (JobControl.h).
    if (lag % 256 == 0) JobCheckpoint();
    double products = 0;
    int pairs = 0;
    for (int i = 0; i + lag < n; ++i)
      if (has[i] && has[i + lag]) {
        products += d[i] * d[i + lag];
        ++pairs;
      }
    if (pairs == 0) {
      result[lag - 1] = MissingValue;
      continue;
    }
    if (squares == 0) {
      result[lag - 1] = 0;
      continue;
    }
    const double r = (products / (pairs + lag)) / (squares / present);
    result[lag - 1] = std::clamp(r, -1.0, 1.0);
  }
  return result;
}

int TAutoCorrelation::Compute() {
  const int n = Values.Length();
  // The series laid out by position: each sample in its place, or each value
  // at its sampling period's place with empty periods as gaps.
  std::vector<int> place(n, -1);
  int places = n;
  if (MedianPerPeriod && !Seasons.Empty()) {
    const int ns = Seasons.Length();
    std::vector<long long> period(n, -1);
    long long first = -1, last = -1;
    for (int i = 0; i < n; ++i) {
      for (int s = 1; s <= ns; ++s)
        if (InSeason(Seasons, s, Dates[i])) {
          period[i] = static_cast<long long>(SeasonYear(Seasons, Dates[i])) * ns + (s - 1);
          break;
        }
      if (period[i] < 0) continue;
      first = first < 0 ? period[i] : std::min(first, period[i]);
      last = std::max(last, period[i]);
    }
    places = first < 0 ? 0 : static_cast<int>(last - first + 1);
    for (int i = 0; i < n; ++i)
      if (period[i] >= 0) place[i] = static_cast<int>(period[i] - first);
  } else {
    for (int i = 0; i < n; ++i) place[i] = i;
  }
  const auto layOut = [&](const TDynamicDoubleArray& values) {
    std::vector<double> x(places, MissingValue);
    // With one median per period a place holds one value; a later one of the
    // same period (not reduced) does not replace it.
    for (int i = 0; i < n; ++i)
      if (place[i] >= 0 && x[place[i]] == MissingValue) x[place[i]] = values[i];
    return x;
  };
  const auto correlate = [&](const TDynamicDoubleArray& values) { return LagCorrelationsWithGaps(layOut(values)); };

  // The values correlated: those laid out in the series. A value of a season
  // left out has no place and enters no correlation.
  PresentCount = 0;
  for (double v : layOut(Values)) PresentCount += ValuePresent(v);
  Correlations = correlate(Values);
  AdjustedCorrelations = TDynamicDoubleArray(Correlations.Length());
  for (double& r : AdjustedCorrelations) r = MissingValue;
  if (!Adjust) return 1;
  // The adjustment is fitted on the rows holding both; the others are gaps
  // of the residuals.
  std::vector<int> rows;
  for (int i = 0; i < n; ++i)
    if (ValuePresent(Values[i]) && Covariate.Length() > i && ValuePresent(Covariate[i])) rows.push_back(i);
  TDynamicDoubleArray y(static_cast<int>(rows.size())), c(static_cast<int>(rows.size())), residuals;
  for (size_t k = 0; k < rows.size(); ++k) {
    y[static_cast<int>(k)] = Values[rows[k]];
    c[static_cast<int>(k)] = Covariate[rows[k]];
  }
  double explained = 0;
  if (rows.size() < 2 ||
      !AdjustForCovariate(y, c, Method, LowessSpan, LowessIterations, GamDF, residuals, explained)) {
    Adjust = false;
    return 1;
  }
  TDynamicDoubleArray adjusted(n);
  for (double& v : adjusted) v = MissingValue;
  for (size_t k = 0; k < rows.size(); ++k) adjusted[rows[k]] = residuals[static_cast<int>(k)];
  Values = adjusted;
  AdjustedCorrelations = correlate(Values);
  return 1;
}
