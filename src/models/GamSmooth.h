#pragma once
// Smoothing one series against another by an additive model: y is fitted
// by a Gaussian model with identity link, a constant and one
// smoothing-spline term in x of the given degrees of freedom. Each call
// builds, fits and frees its own model; nothing is kept between calls.
//
// Arrays are indexed from 0; x and y are paired by index over the n values
// of x (y must hold at least n). The fit's report is discarded, so
// copyReport changes nothing visible. A fit may show its own message (such
// as the zero-degrees-of-freedom box).
#include "AllDefs.h"

struct TTermCurve;

// Fitted := the fit at x (n values), predicted := the fit at every newX.
// False, with both left as they were, for fewer than two points, a df
// below 1, or a failed fit. df is lowered to n - 1.
bool GamSmooth(const TDynamicDoubleArray& x, const TDynamicDoubleArray& y, TDynamicDoubleArray& fitted, int df,
               const TDynamicDoubleArray& newX, TDynamicDoubleArray& predicted, bool copyReport);
// As GamSmooth with df lowered to n - 2, and the probabilities of the
// term's linear part (the t test of its coefficient) and of its
// non-linear part (the test against the linear term; 0 when the term is
// linear). False with both probabilities 1 for fewer than three points or
// a failed fit; fitted and predicted are then left as they were.
bool GamSmoothWithTests(const TDynamicDoubleArray& x, const TDynamicDoubleArray& y, TDynamicDoubleArray& fitted,
                        int df, const TDynamicDoubleArray& newX, TDynamicDoubleArray& predicted, double& linearP,
                        double& nonlinearP, bool copyReport);
// Only the linear slope and intercept of the fit and the two probabilities.
bool GamSmoothTests(const TDynamicDoubleArray& x, const TDynamicDoubleArray& y, int df, double& slope,
                    double& intercept, double& linearP, double& nonlinearP, bool copyReport);
// The value of a term's non-linear part at x from its curve: points closer
// than 1e-12 in x collapse to the later one; one point gives its value, two
// the line through them, more the three-point curve around x (the outermost
// one beyond the ends). Where the chosen sideways curve has no real value
// (only possible beyond its points) its square-root part is taken as 0.
double EvaluateSmoothTerm(const TTermCurve& curve, double x);
