#pragma once
// The Mann-Kendall trend test of one dated series: Kendall's S, its
// tie-corrected variance, the normal score and probability (exact tables up
// to ten values), the Sen slope per year with its 5 % and 95 % confidence
// limits and the median; optionally all again after a covariate adjustment.
//
// A plain engine: the command sets the inputs, calls Compute per group and
// reads the results. Values and Dates are shared arrays (AllDefs.h); Compute
// replaces Values by the residuals when an adjustment succeeds.
#include <cstdint>
#include <string>
#include <vector>

#include "AllDefs.h"
#include "PairwiseSlopes.h"

class TMannKendall : public TObject {
public:
  TDynamicIntegerArray GroupIndex;  // group of every row (the command's)
  TDynamicIntegerArray Seasons;     // season definition, carried for the command
  TDynamicStringArray GroupNames;   // one empty name without grouping
  std::string DateName;
  std::string VariableName;
  TDynamicDoubleArray Values;     // in: ascending date order; out: residuals after adjusting
  TDynamicDoubleArray Covariate;  // in: covariate of each value (only while Adjust)
  TDynamicDateArray Dates;        // in: date of each value
  int Ties = 0;                   // values equal to another value (n - distinct values)
  int AdjTies = 0;
  int GamDF = 0;
  double S = 0;
  double Variance = 0;
  double Z = 0;
  double P = 0;
  double Median = 0;
  double SenSlope = 0;    // per year
  double UpperLimit = 0;  // 95 %; UndefinedLimit when it does not exist
  double LowerLimit = 0;  // 5 %; UndefinedLimit when it does not exist
  double AdjS = 0, AdjVariance = 0, AdjZ = 0, AdjP = 0;
  double AdjMedian = 0;  // median of the residuals plus Median
  double AdjSenSlope = 0, AdjUpperLimit = 0, AdjLowerLimit = 0;
  double VarianceExplained = 0;
  double LowessSpan = 0;  // fraction of the points
  bool Adjust = false;    // cleared by Compute when the adjustment fails
  int Method = 0;         // TCovariateMethod
  int LowessIterations = 0;

  // Every result from the inputs; always 1.
  int Compute();

  // Kendall's S over the pairs of different dates (0 for fewer than three
  // values); the pairs' slopes go into slopes.
  static double KendallS(const TDynamicDoubleArray& x, const TDynamicDateArray& t, TPairwiseSlopes& slopes);
  // (n(n-1)(2n+5) - sum over tie groups t(t-1)(2t+5)) / 18; ties receives
  // the number of values within 1e-14 of their predecessor in sorted order.
  static double ComputeVariance(const TDynamicDoubleArray& x, int& ties);
  // The same from the n values in ascending order.
  static double VarianceOfSorted(const double* sorted, int n, int& ties);
  // One-sided exact probability P(S >= |s|) without trend for 4 <= n <= 10
  // from the tables of the exact distribution; 1 for other n.
  static double ExactP(int n, double s);

private:
  static double KendallSAndSorted(const TDynamicDoubleArray& x, const TDynamicDateArray& t, TPairwiseSlopes& slopes,
                                  std::vector<double>& sorted);
  TPairwiseSlopes Slopes;  // the pairwise slopes, never formed all at once
};

// Sen slope per year (median slope x 365.25) and its limits from the
// pairwise slopes: lower and upper ranks (N -+ 1.645 sqrt(variance)) / 2,
// the lower one less 1, interpolated between neighbouring slopes; a limit
// whose rank leaves the slopes is UndefinedLimit. With fewer than three
// slopes all three are 0.
void SenSlopeWithLimits(TPairwiseSlopes& slopes, double variance, double& senSlope, double& lowerLimit,
                        double& upperLimit);

// Z with continuity correction: 0 when |s| < 1e-14 or the variance is not
// positive, else (s -+ 1) / sqrt(variance).
double ContinuityCorrectedZ(double s, double variance);
