#include "MannKendall.h"

#include <algorithm>
#include <cmath>
#include <vector>

#include "CovariateAdjustment.h"
#include "JobControl.h"
#include "PNormal.h"
#include "Smoothing.h"

namespace {

// Values closer than this in sorted order count as tied.
constexpr double kTieTolerance = 1e-14;
// Days per year for slopes per year.
constexpr double kDaysPerYear = 365.25;
// The one-sided normal quantile of the 90 % interval of the Sen slope.
constexpr double kLimitQuantile = 1.645;

// Upper-tail probabilities P(S >= s) of S without trend and without ties,
// in ascending s; tables for n = 4, 5, 8, 9 start at s = 0, those for n = 6,
// 7, 10 at s = 1, in steps of 2.
const std::vector<double> kExactTables[7] = {
    {0.625, 0.375, 0.167, 0.042},
    {0.592, 0.408, 0.242, 0.117, 0.042, 0.0083},
    {0.5, 0.36, 0.235, 0.136, 0.068, 0.028, 0.0083, 0.0014},
    {0.5, 0.386, 0.281, 0.191, 0.119, 0.068, 0.035, 0.015, 0.0054, 0.0014, 0.0002},
    {0.548, 0.452, 0.36, 0.274, 0.199, 0.138, 0.089, 0.054, 0.031, 0.016, 0.0071, 0.0028, 0.00087, 0.00019,
     0.000025},
    {0.54, 0.46, 0.381, 0.306, 0.238, 0.179, 0.13, 0.09, 0.06, 0.038, 0.022, 0.012, 0.0063, 0.0029, 0.0012,
     0.00043, 0.00012, 0.000025, 0.0000028},
    // n = 10 reaches s = 45: 41, 43 and 45 are met by 54, 10 and 1 of the
    // 10! orderings (at most 2, 1 and 0 inversions).
    {0.5, 0.431, 0.364, 0.3, 0.242, 0.19, 0.146, 0.108, 0.078, 0.054, 0.036, 0.023, 0.014, 0.0083, 0.0046,
     0.0023, 0.0011, 0.00047, 0.00018, 0.000045, 54.0 / 3628800, 10.0 / 3628800, 1.0 / 3628800},
};

// Entry d of a table, or the mean of entries d and d + 1 when |s| has the
// other parity than the table's s (possible only with ties).
double TableLookup(const std::vector<double>& table, int64_t d, bool otherParity) {
  const int64_t last = static_cast<int64_t>(table.size()) - 1;
  if (d >= last) return table[last];
  if (otherParity) return (table[d] + table[d + 1]) / 2;
  return table[d];
}

double ExactPEvenS(const std::vector<double>& table, int64_t absS) {
  const int64_t d = std::max<int64_t>(0, absS / 2);
  return TableLookup(table, d, absS - 2 * d == 1);
}

double ExactPOddS(const std::vector<double>& table, int64_t absS) {
  const int64_t d = std::max<int64_t>(0, (absS - 1) / 2);
  return TableLookup(table, d, absS - 1 - 2 * d == 1);
}

// The slope at interpolated 0-based rank r: r truncated toward zero gives
// the position, so a rank between -1 and 0 extrapolates below the first.
double InterpolatedSlope(TPairwiseSlopes& slopes, int64_t i, double f) {
  const double s0 = slopes.OrderStatistic(i);
  const double s1 = slopes.OrderStatistic(i + 1);
  return (f * s1 + (1 - f) * s0) * kDaysPerYear;
}

}  // namespace

double ContinuityCorrectedZ(double s, double variance) {
  if (std::fabs(s) < 1e-14 || variance <= 0) return 0;
  return s > 0 ? (s - 1) / std::sqrt(variance) : (s + 1) / std::sqrt(variance);
}

void SenSlopeWithLimits(TPairwiseSlopes& slopes, double variance, double& senSlope, double& lowerLimit,
                        double& upperLimit) {
  const int64_t n = slopes.Count();
  if (n < 3) {
    senSlope = lowerLimit = upperLimit = 0;
    return;
  }
  double median;
  if (n % 2 == 1) {
    median = slopes.OrderStatistic(n / 2);
  } else {
    const double a = slopes.OrderStatistic(n / 2 - 1);
    const double b = slopes.OrderStatistic(n / 2);
    median = (a + b) / 2;
  }
  senSlope = median * kDaysPerYear;
  const double c = kLimitQuantile * std::sqrt(variance);
  const double dn = static_cast<double>(n);
  const double lowerRank = (dn - c) / 2 - 1;
  const double upperRank = (dn + c) / 2;
  const double i = std::trunc(lowerRank), j = std::trunc(upperRank);
  lowerLimit = i >= 0 ? InterpolatedSlope(slopes, static_cast<int64_t>(i), lowerRank - i) : UndefinedLimit;
  upperLimit = j + 1 <= dn - 1 ? InterpolatedSlope(slopes, static_cast<int64_t>(j), upperRank - j) : UndefinedLimit;
}

double TMannKendall::KendallS(const TDynamicDoubleArray& x, const TDynamicDateArray& t, TPairwiseSlopes& slopes) {
  const int n = std::min(x.Length(), t.Length());
  if (n < 3) return 0;
  slopes.AddSeries(x.data(), t.data(), n);
  return static_cast<double>(KendallSBySorting(x.data(), t.data(), n));
}

// KendallS, and every value of x in ascending order into sorted: the sort
// of S serves the count of ties.
double TMannKendall::KendallSAndSorted(const TDynamicDoubleArray& x, const TDynamicDateArray& t,
                                       TPairwiseSlopes& slopes, std::vector<double>& sorted) {
  const int n = std::min(x.Length(), t.Length());
  if (n < 3 || n != x.Length()) {
    sorted = x.ToVector();
    std::sort(sorted.begin(), sorted.end());
    return KendallS(x, t, slopes);
  }
  slopes.AddSeries(x.data(), t.data(), n);
  JobCheckpoint();  // S is a sort of a series that may be long
  return static_cast<double>(KendallSBySorting(x.data(), t.data(), n, sorted));
}

double TMannKendall::ComputeVariance(const TDynamicDoubleArray& x, int& ties) {
  // Sorting a copy: only values are compared, so how equal keys are ordered
  // cannot change the result.
  std::vector<double> sorted = x.ToVector();
  std::sort(sorted.begin(), sorted.end());
  return VarianceOfSorted(sorted.data(), static_cast<int>(sorted.size()), ties);
}

double TMannKendall::VarianceOfSorted(const double* sorted, int count, int& ties) {
  const double n = static_cast<double>(count);
  // The values within the tolerance of their predecessor form a list of
  // tied values; consecutive equal entries of that list form one group, and
  // k entries stand for k + 1 equal values. The list is walked as it forms.
  ties = 0;
  double correction = 0;
  int64_t entries = 0;  // of the group being formed
  double value = 0;     // its entries' value
  const auto close = [&] {
    const double size = static_cast<double>(entries) + 1;
    if (entries > 0) correction += size * (size - 1) * (2 * size + 5);
  };
  for (int p = 1; p < count; ++p) {
    if (!(std::fabs(sorted[p - 1] - sorted[p]) < kTieTolerance)) continue;
    ++ties;
    if (entries > 0 && sorted[p] == value) {
      ++entries;
    } else {
      close();
      entries = 1;
      value = sorted[p];
    }
  }
  close();
  return (n * (n - 1) * (2 * n + 5) - correction) / 18;
}

double TMannKendall::ExactP(int n, double s) {
  if (n < 4 || n > 10) return 1;
  const int64_t absS = static_cast<int64_t>(std::fabs(s));
  const std::vector<double>& table = kExactTables[n - 4];
  if (n == 6 || n == 7 || n == 10) return ExactPOddS(table, absS);
  return ExactPEvenS(table, absS);
}

int TMannKendall::Compute() {
  const int n = Values.Length();
  Slopes.Clear();
  TDynamicDateArray dates = Dates.Copy(0, n);
  std::vector<double> sorted;  // the values in ascending order
  S = KendallSAndSorted(Values, dates, Slopes, sorted);
  Variance = VarianceOfSorted(sorted.data(), static_cast<int>(sorted.size()), Ties);
  Median = ::Median(Values);
  Z = ContinuityCorrectedZ(S, Variance);
  P = n <= 10 ? ExactP(n, S) : static_cast<double>(NormalTwoTailProbability(Z));
  SenSlopeWithLimits(Slopes, Variance, SenSlope, LowerLimit, UpperLimit);

  if (Adjust && Slopes.Count() >= 3) {
    TDynamicDoubleArray residuals;
    if (!AdjustForCovariate(Values, Covariate, Method, LowessSpan, LowessIterations, GamDF, residuals,
                            VarianceExplained)) {
      Adjust = false;
    } else {
      Values = residuals;
      AdjMedian = ::Median(residuals) + Median;
      Slopes.Clear();
      AdjS = KendallSAndSorted(residuals, dates, Slopes, sorted);
      AdjVariance = VarianceOfSorted(sorted.data(), static_cast<int>(sorted.size()), AdjTies);
      AdjZ = ContinuityCorrectedZ(AdjS, AdjVariance);
      AdjP = n <= 10 ? ExactP(n, AdjS) : static_cast<double>(NormalTwoTailProbability(AdjZ));
      // The interval's width comes from the unadjusted variance.
      SenSlopeWithLimits(Slopes, Variance, AdjSenSlope, AdjLowerLimit, AdjUpperLimit);
    }
  } else {
    AdjS = AdjVariance = 0;
    AdjTies = 0;
    AdjSenSlope = AdjLowerLimit = AdjUpperLimit = 0;
    if (Adjust) {
      // Too few slopes to adjust this group: its adjusted row describes the
      // series as it stands, not the previous group's residuals.
      AdjMedian = Median;
      AdjZ = ContinuityCorrectedZ(AdjS, AdjVariance);
      AdjP = n <= 10 ? ExactP(n, AdjS) : static_cast<double>(NormalTwoTailProbability(AdjZ));
      VarianceExplained = 0;
    }
  }
  Slopes.Clear();
  return 1;
}
