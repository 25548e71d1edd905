#pragma once
// The seasonal Kendall trend test of one dated series: a Mann-Kendall S and
// variance per season, summed; the normal score and probability of the sum,
// also with the covariance between seasons added (serial dependence); the
// seasonal Sen slope (median of the within-season pairwise slopes) per year
// with its 5 % and 95 % limits; optionally all again after a covariate
// adjustment of the whole series.
//
// A plain engine like TMannKendall: the command sets the inputs, calls
// Compute per group and reads the results.
#include <string>
#include <vector>

#include "AllDefs.h"
#include "PairwiseSlopes.h"

class TKendall : public TObject {
public:
  // Year-by-season table M(s, y), s = 1..seasons, y = 1..years; row and
  // column 0 exist and, like every empty cell, hold MissingValue.
  using TYearSeasonMatrix = std::vector<std::vector<double>>;

  TDynamicIntegerArray GroupIndex;
  TDynamicStringArray GroupNames;
  std::string DateName, VariableName;
  TDynamicDoubleArray Values;     // in: ascending date order; out: residuals after adjusting
  TDynamicDoubleArray Covariate;  // in: only while Adjust
  TDynamicDateArray Dates;        // in: ascending
  int Ties = 0, AdjTies = 0;      // tied values summed over the seasons
  int GamDF = 0;
  double S = 0, Variance = 0, Z = 0, P = 0;  // sums over the seasons; normal P, no exact tables
  double CorrectedZ = 0, CorrectedP = 0;     // with the inter-season covariance
  double Median = 0;
  double SenSlope = 0, UpperLimit = 0, LowerLimit = 0;
  double AdjS = 0, AdjVariance = 0, AdjZ = 0, AdjP = 0, AdjCorrectedP = 0, AdjMedian = 0;
  double AdjSenSlope = 0, AdjUpperLimit = 0, AdjLowerLimit = 0;
  double VarianceExplained = 0;
  double LowessSpan = 0;
  bool Adjust = false;  // cleared when the adjustment fails
  int Method = 0;
  int LowessIterations = 0;
  int NYears = 0;                 // out: season years from the first date to the last
  TDynamicIntegerArray Seasons;   // in: season definition

  // Every result; always 1.
  int Compute();

  // 2 x the sum over season pairs g < h of the covariance of their Kendall
  // statistics across season years; 0 with fewer than two years.
  static double InterSeasonCovariance(int nYears, int nSeasons, const TYearSeasonMatrix& m);

private:
  // Per-season S, variance and ties of values, summed; fills the matrix and
  // the slopes.
  void SeasonSums(const TDynamicDoubleArray& values, const std::vector<int>& seasonYear, int firstYear,
                  double& s, double& variance, int& ties, TYearSeasonMatrix& matrix);
  TPairwiseSlopes Slopes;  // within-season slopes, never formed all at once
};
