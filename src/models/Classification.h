#pragma once
// Classification statistics of a binary response: the two-by-two table of
// observed against predicted class at a cut-off, Cohen's kappa with its
// asymptotic standard errors, and the area under the ROC curve.
//
// Observed and predicted values are indexed from 1 (element 0 a spare
// slot, GamArrays.h). An observation is observed positive when y > 0.
#include <array>
#include <vector>

#include "GamArrays.h"

// [observed][predicted], 0 negative and 1 positive.
using TClassificationTable = std::array<std::array<int, 2>, 2>;

// Counts over observations 1..High(observed): predicted positive when the
// prediction is above the cut-off. With weights, observations of weight 0
// (or less) are left out.
void BuildClassificationTable(const TVec1<double>& observed, const TVec1<double>& predicted,
                              TClassificationTable& table, double cutoff, const TVec1<double>* weights = nullptr);
// Cohen's kappa of a k x k table of counts, its asymptotic standard error
// and kappa over its standard error under no agreement. False when the
// total is 0, the expected agreement is exactly 1, or the variance under no
// agreement is not positive (t is then 0); ase is 0 when its variance is
// not positive.
bool CohenKappa(const std::vector<std::vector<int>>& table, double& kappa, double& ase, double& t);
// The area under the ROC curve over observations first..High(observed)
// from 21 cut-offs 0, 0.05, ..., 1 (predicted positive when p >= cut-off;
// a positive observation weighs ceil(y)). Not a number when no observation
// is positive (the curve has no sensitivity). With weights, observations of
// weight 0 (or less) are left out.
double RocArea(const TVec1<double>& observed, const TVec1<double>& predicted, int first,
               const TVec1<double>* weights = nullptr);
