#include "Kendall.h"

#include "CovariateAdjustment.h"
#include "MannKendall.h"
#include "PNormal.h"
#include "Seasons.h"
#include "Smoothing.h"

namespace {

bool Present(double v) { return v != MissingValue; }

int Sign(double v) { return (v > 0) - (v < 0); }

int CountPresent(const std::vector<double>& row, int nYears) {
  int n = 0;
  for (int y = 1; y <= nYears; ++y) n += Present(row[y]);
  return n;
}

// Half of (n + 1 plus the signs of year j's value against every other
// year's): the mid-rank of year j within its season, (n + 1) / 2 when the
// year has no value.
double RankScore(int n, int j, const std::vector<double>& row, int nYears) {
  double sum = n + 1;
  if (Present(row[j]))
    for (int y = 1; y <= nYears; ++y)
      if (Present(row[y])) sum += Sign(row[j] - row[y]);
  return sum / 2;
}

double RankProductSum(const std::vector<double>& scoresG, const std::vector<double>& scoresH, int nYears) {
  double sum = 0;
  for (int j = 1; j <= nYears; ++j) sum += scoresG[j] * scoresH[j];
  return sum;
}

// Pairs of years in which both seasons moved the same way, less those in
// which they moved opposite ways.
double ConcordanceCount(const std::vector<double>& g, const std::vector<double>& h, int nYears) {
  double k = 0;
  for (int i = 1; i < nYears; ++i)
    for (int j = i + 1; j <= nYears; ++j)
      if (Present(g[i]) && Present(g[j]) && Present(h[i]) && Present(h[j]))
        k += Sign((g[j] - g[i]) * (h[j] - h[i]));
  return k;
}

// The median of the values whose dates lie in a season of the definition:
// those the test uses (a season left out takes no part). All values when
// none lies in one.
double MedianOfUsed(const TDynamicDoubleArray& values, const TDynamicDateArray& dates,
                    const TDynamicIntegerArray& seasons) {
  std::vector<double> used;
  for (int i = 0; i < values.Length(); ++i)
    for (int s = 1; s <= seasons.Length(); ++s)
      if (InSeason(seasons, s, dates[i])) {
        used.push_back(values[i]);
        break;
      }
  return ::Median(used.empty() ? values : TDynamicDoubleArray::FromVector(used));
}

}  // namespace

double TKendall::InterSeasonCovariance(int nYears, int nSeasons, const TYearSeasonMatrix& m) {
  if (nYears < 2 || nSeasons < 2) return 0;
  std::vector<int> present(nSeasons + 1);
  std::vector<std::vector<double>> scores(nSeasons + 1, std::vector<double>(nYears + 1));
  for (int s = 1; s <= nSeasons; ++s) {
    present[s] = CountPresent(m[s], nYears);
    for (int j = 1; j <= nYears; ++j) scores[s][j] = RankScore(present[s], j, m[s], nYears);
  }
  double sum = 0;
  for (int g = 1; g < nSeasons; ++g) {
    for (int h = g + 1; h <= nSeasons; ++h) {
      const double k = ConcordanceCount(m[g], m[h], nYears);
      const double products = RankProductSum(scores[g], scores[h], nYears);
      sum += (k + 4 * products - static_cast<double>(nYears) * (present[g] + 1) * (present[h] + 1)) / 3;
    }
  }
  return 2 * sum;
}

void TKendall::SeasonSums(const TDynamicDoubleArray& values, const std::vector<int>& seasonYear, int firstYear,
                          double& s, double& variance, int& ties, TYearSeasonMatrix& matrix) {
  const int nSeasons = Seasons.Length();
  const int n = values.Length();
  matrix.assign(nSeasons + 1, std::vector<double>(NYears + 1, MissingValue));
  Slopes.Clear();
  s = variance = 0;
  ties = 0;
  for (int season = 1; season <= nSeasons; ++season) {
    std::vector<double> x, t;
    for (int i = 0; i < n; ++i) {
      if (!InSeason(Seasons, season, Dates[i])) continue;
      x.push_back(values[i]);
      t.push_back(Dates[i]);
      // A later value of the same season year replaces an earlier one.
      matrix[season][seasonYear[i] - firstYear + 1] = values[i];
    }
    const TDynamicDoubleArray sx = TDynamicDoubleArray::FromVector(x);
    const TDynamicDateArray st = TDynamicDateArray::FromVector(t);
    s += TMannKendall::KendallS(sx, st, Slopes);
    int seasonTies = 0;
    variance += TMannKendall::ComputeVariance(sx, seasonTies);
    ties += seasonTies;
  }
}

int TKendall::Compute() {
  const int n = Values.Length();
  const int nSeasons = Seasons.Length();
  std::vector<int> seasonYear(n);
  for (int i = 0; i < n; ++i) seasonYear[i] = SeasonYear(Seasons, Dates[i]);
  const int firstYear = n > 0 ? seasonYear.front() : 0;
  NYears = n > 0 ? seasonYear.back() - firstYear + 1 : 0;

  TYearSeasonMatrix matrix;
  SeasonSums(Values, seasonYear, firstYear, S, Variance, Ties, matrix);
  const double covariance = InterSeasonCovariance(NYears, nSeasons, matrix);
  Median = MedianOfUsed(Values, Dates, Seasons);
  Z = ContinuityCorrectedZ(S, Variance);
  P = static_cast<double>(NormalTwoTailProbability(Z));
  CorrectedZ = ContinuityCorrectedZ(S, Variance + covariance);
  CorrectedP = static_cast<double>(NormalTwoTailProbability(CorrectedZ));
  SenSlopeWithLimits(Slopes, Variance, SenSlope, LowerLimit, UpperLimit);

  if (Adjust && Slopes.Count() >= 3) {
    TDynamicDoubleArray residuals;
    if (!AdjustForCovariate(Values, Covariate, Method, LowessSpan, LowessIterations, GamDF, residuals,
                            VarianceExplained)) {
      Adjust = false;
    } else {
      Values = residuals;
      AdjMedian = MedianOfUsed(residuals, Dates, Seasons) + Median;
      SeasonSums(residuals, seasonYear, firstYear, AdjS, AdjVariance, AdjTies, matrix);
      const double adjCovariance = InterSeasonCovariance(NYears, nSeasons, matrix);
      AdjZ = ContinuityCorrectedZ(AdjS, AdjVariance);
      AdjP = static_cast<double>(NormalTwoTailProbability(AdjZ));
      CorrectedZ = ContinuityCorrectedZ(AdjS, AdjVariance + adjCovariance);
      AdjCorrectedP = static_cast<double>(NormalTwoTailProbability(CorrectedZ));
      // The interval's width comes from the unadjusted variance.
      SenSlopeWithLimits(Slopes, Variance, AdjSenSlope, AdjLowerLimit, AdjUpperLimit);
    }
  } else {
    AdjVariance = AdjS = 0;
    AdjTies = 0;
    AdjSenSlope = AdjLowerLimit = AdjUpperLimit = 0;
    if (Adjust) {
      // Too few slopes to adjust this group: its adjusted row describes the
      // series as it stands, not the previous group's residuals.
      AdjMedian = Median;
      AdjZ = ContinuityCorrectedZ(AdjS, AdjVariance);
      AdjP = AdjCorrectedP = static_cast<double>(NormalTwoTailProbability(AdjZ));
      VarianceExplained = 0;
    }
  }
  Slopes.Clear();
  return 1;
}
