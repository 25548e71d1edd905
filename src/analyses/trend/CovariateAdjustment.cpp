#include "CovariateAdjustment.h"

#include <algorithm>
#include <cmath>
#include <limits>
#include <utility>

#include "Smoothing.h"
#include "Sorting.h"


namespace {

TGamSmoothWithTests& GamService() {
  static TGamSmoothWithTests service;
  return service;
}

TResultLogWriter& LogWriter() {
  static TResultLogWriter writer;
  return writer;
}

double Mean(const TDynamicDoubleArray& a) {
  double sum = 0;
  for (double v : a) sum += v;
  return a.Empty() ? 0 : sum / a.Length();
}

// The least-squares line of y on x, with its R squared. The line fit leaves
// slope and intercept unset when x or y has no spread; the best line is then
// flat at the mean of y and explains nothing, and the result is false.
bool LineOrFlat(const TDynamicDoubleArray& x, const TDynamicDoubleArray& y, double& slope, double& intercept,
                double& rSquared) {
  constexpr double kUnset = std::numeric_limits<double>::quiet_NaN();
  slope = intercept = kUnset;
  int n = 0;
  rSquared = FitLine(x, y, slope, intercept, n);
  if (std::isnan(slope) || std::isnan(intercept)) {
    slope = 0;
    intercept = Mean(y);
    rSquared = 0;
    return false;
  }
  return true;
}

// Spread as the shared line fit judges it (a line of a against itself), so
// that both agree on what is flat.
bool HasSpread(const TDynamicDoubleArray& a) {
  double slope = std::numeric_limits<double>::quiet_NaN(), intercept = slope;
  int n = 0;
  FitLine(a, a, slope, intercept, n);
  return !std::isnan(slope);
}

}  // namespace

TGamSmoothWithTests SetGamSmoothService(TGamSmoothWithTests service) {
  return std::exchange(GamService(), std::move(service));
}

TResultLogWriter SetResultLogWriter(TResultLogWriter writer) {
  return std::exchange(LogWriter(), std::move(writer));
}

void WriteResultLogLine(const TReportLine& line, TResultLineKind kind) {
  if (LogWriter()) LogWriter()(line, kind);
}

bool AdjustForCovariate(const TDynamicDoubleArray& values, TDynamicDoubleArray& covariate, int method,
                        double lowessSpan, int lowessIterations, int gamDF, TDynamicDoubleArray& residuals,
                        double& varianceExplained) {
  const int n = values.Length();
  TDynamicDoubleArray result(n);
  double explained = 0;
  switch (method) {
    case cmLogLog: {
      TDynamicDoubleArray logValues(n);
      for (int i = 0; i < n; ++i) {
        covariate[i] = std::log(covariate[i]);
        logValues[i] = std::log(values[i]);
      }
      double slope, intercept, logRSquared;
      const bool line = LineOrFlat(covariate, logValues, slope, intercept, logRSquared);
      TDynamicDoubleArray fitted(n);
      for (int i = 0; i < n; ++i) fitted[i] = std::exp(intercept + slope * covariate[i]);
      // Explained on the scale of the values, not of their logarithms, where
      // values without spread count as fully explained; a covariate without
      // spread explains nothing.
      explained = line || HasSpread(covariate) ? RSquared(values, fitted) : 0;
      for (int i = 0; i < n; ++i) result[i] = values[i] - fitted[i];
      break;
    }
    case cmLowess: {
      TDynamicDoubleArray smooth, robustness;
      Lowess(covariate, values, lowessIterations, lowessSpan, smooth, robustness);
      if (smooth.Length() < 3) return false;
      explained = RSquared(values, smooth);
      for (int i = 0; i < n; ++i) result[i] = values[i] - smooth[i];
      break;
    }
    case cmGam: {
      TDynamicIntegerArray index;
      IndexSortDoubles(covariate, index);
      TDynamicDoubleArray xs(n), ys(n), fitted, predicted;
      for (int k = 0; k < n; ++k) {
        xs[k] = covariate[index[k]];
        ys[k] = values[index[k]];
      }
      double nonlinearP = 1, linearP = 1;
      if (GamService()) GamService()(xs, ys, fitted, gamDF, xs, predicted, linearP, nonlinearP, true);
      if (predicted.Length() < 2) {
        WriteResultLogLine(GamAdjustmentNotApplied, rlText);
        return false;
      }
      for (int k = 0; k < n; ++k) result[index[k]] = ys[k] - predicted[k];
      explained = RSquared(ys, fitted);
      break;
    }
    case cmLinear: {
      double slope, intercept;
      LineOrFlat(covariate, values, slope, intercept, explained);
      for (int i = 0; i < n; ++i) result[i] = values[i] - (slope * covariate[i] + intercept);
      break;
    }
    default:
      return false;
  }
  // Values that are all the same are their own fit. The fitted values of a
  // smoother carry rounding, and residuals differing in their last bits
  // would pass for a trend in the tests that rank them.
  if (n > 0 && std::all_of(values.begin(), values.end(), [&](double v) { return v == values[0]; }))
    for (double& r : result) r = 0;
  residuals = result;
  varianceExplained = explained;
  return true;
}
