#pragma once
// Classification statistics of a binary response: the two-by-two table of
// observed against predicted class at a cut-off, Cohen's kappa with its
// asymptotic standard errors, and the area under the ROC curve.
//
// Observed and predicted values are indexed from 1 (element 0 a spare
// slot, GamArrays.h).
#include <array>
#include <vector>

#include "GamArrays.h"

// [observed][predicted], 0 negative and 1 positive: counts of trials,
// which weights and denominators make fractional or larger than the rows.
using TClassificationTable = std::array<std::array<double, 2>, 2>;

// The trials of observation i: its successes (observed 1s) and failures
// (observed 0s). With denominators the observed value is a share of
// d trials, so a row counts w d y successes and w d (1 - y) failures, w
// its weight (1 without weights); without them a row is one trial of class
// y > 0 (a positive value above 1 counts ceil(y) successes), times its
// weight. Rows of weight 0 (or less) count nothing.
struct TTrialCounts {
  double Successes = 0, Failures = 0;
};
TTrialCounts ObservationTrials(const TVec1<double>& observed, int i, const TVec1<double>* weights,
                               const TVec1<double>* denominators);

// Counts of trials over observations 1..High(observed) (see
// ObservationTrials): predicted positive when the prediction is above the
// cut-off.
void BuildClassificationTable(const TVec1<double>& observed, const TVec1<double>& predicted,
                              TClassificationTable& table, double cutoff, const TVec1<double>* weights = nullptr,
                              const TVec1<double>* denominators = nullptr);
// Cohen's kappa of a k x k table of counts, its asymptotic standard error
// and kappa over its standard error under no agreement. False when the
// total is 0, the expected agreement is exactly 1, or the variance under no
// agreement is not positive (t is then 0); ase is 0 when its variance is
// not positive.
bool CohenKappa(const std::vector<std::vector<double>>& table, double& kappa, double& ase, double& t);
// The area under the ROC curve over the trials of observations
// first..High(observed) (see ObservationTrials) from 21 cut-offs 0, 0.05,
// ..., 1 (predicted positive when p >= cut-off). Not a number when there
// are no successes or no failures (the curve has no sensitivity or no
// false-positive rate).
double RocArea(const TVec1<double>& observed, const TVec1<double>& predicted, int first,
               const TVec1<double>* weights = nullptr, const TVec1<double>* denominators = nullptr);
