#pragma once
// Smoothing and line fits: robust locally weighted regression (lowess),
// medians and percentiles, least-squares lines, the three-point curve used
// to extrapolate fitted curves, and the ordering of local-regression
// predictors.
//
// Arrays are 0-based except where a routine says otherwise. Lowess works on
// 1-based copies sorted by x (element 0 a spare slot holding 0) and returns
// its result 0-based in the caller's order; LowessFitPoint takes those
// 1-based arrays. ThreePointCurve fills entries 1..7 of its coefficient
// array (entry 0 spare).
#include "AllDefs.h"

// Robust locally weighted linear regression of y on x. f is the fraction of
// points in each local fit: ns = max(2, min(n, whole part of n f)) points
// (the whole part is taken as is, without the small allowance some
// implementations add before truncating). nsteps robustness iterations
// follow the first fit. Fits are made only at points more than one fiftieth
// of the x range beyond the last fitted point, with linear interpolation in
// between; points tied in x share one value.
//
// ys receives the n smoothed values in the order of x (resized to n). When
// rw is empty it is working storage; otherwise it is resized to n + 1 and
// keeps the last robustness weights, 1-based in increasing-x order, element
// 0 held at 0. Every weight is set in every robustness pass: 0 for a point
// whose residual exceeds 0.999 times six median absolute residuals. When six
// median absolute residuals are below 1e-7 times the mean absolute residual
// (most points lie on the curve to rounding, as for data on a straight
// line), every weight becomes 1 and the iterations stop with the fit as it
// is, so such data are reproduced rather than reduced to a few points.
// n = 1 gives that point's y; n = 0 gives an empty ys. y must be at least as
// long as x (EQuillError otherwise).
void Lowess(const TDynamicDoubleArray& x, const TDynamicDoubleArray& y, int nsteps, double f,
            TDynamicDoubleArray& ys, TDynamicDoubleArray& rw);
// One local fit at xs over the points nleft..nright of the 1-based, sorted
// arrays x and y (ties to the right of nright are taken in); with userw the
// tricube weights are multiplied by rw. ok is false, and ys untouched, when
// every weight is 0.
void LowessFitPoint(const TDynamicDoubleArray& x, const TDynamicDoubleArray& y, double& ys, double xs, int nleft,
                    int nright, bool userw, const TDynamicDoubleArray& rw, bool& ok);

// 1 - SSres/SStot over the positions of observed (fitted at least as long);
// 1 when the observed values have no spread.
double RSquared(const TDynamicDoubleArray& observed, const TDynamicDoubleArray& fitted);
// The median of a sorted copy (the caller's array is unchanged): the middle
// value, or the mean of the two middle values. MissingValue for no values.
double Median(const TDynamicDoubleArray& values);
// The same for n values in place: reorders them (selection, no full sort).
double MedianInPlace(double* values, int n);
// Median, and the 25th and 75th percentiles as Percentile gives them, of n
// >= 1 values in place; reorders them (selection, no full sort).
void MedianAndQuartiles(double* values, int n, double& median, double& p25, double& p75);
// The p-th percentile (p in 0..100) by linear interpolation between order
// statistics at position p (n - 1) / 100 (the definition R calls type 7).
// Sorts values in place: the caller sees them sorted. MissingValue for no
// values.
double Percentile(TDynamicDoubleArray& values, int p);

// Least-squares lines over n = min(length of x, length of y) points; each
// returns R squared. With n <= 1 the slope (and intercept) become 0 and the
// result is MissingValue. When x or y has no spread the result is 0 and the
// slope and intercept are left as they were.
double FitLine(const TDynamicDoubleArray& x, const TDynamicDoubleArray& y, double& slope, double& intercept,
               int& n);
double FitLineThroughOrigin(const TDynamicDoubleArray& x, const TDynamicDoubleArray& y, double& slope, int& n);
// As FitLine, with the slope's standard error and two-sided t probability on
// n - 2 degrees of freedom. n <= 1: slope, intercept and slopeSE 0, p 1. The
// no-spread cases leave all four as they were. n = 2: slope 0, slopeSE 0,
// p 1 (the intercept is the one of the line through both points). A perfect
// fit of three or more points, whose variance estimate is 0 or rounds below
// it, has slopeSE 0 and p 0.
double FitLineWithStatistics(const TDynamicDoubleArray& x, const TDynamicDoubleArray& y, double& slope,
                             double& intercept, double& slopeSE, double& p, int& n);

// The quantile-regression line fit of the statistical models: a negative
// quantile asks for the least-absolute-deviation line, noConstant for a
// line through the origin.
using TQuantileLineFit = void (*)(const TDynamicDoubleArray& x, const TDynamicDoubleArray& y, double quantile,
                                  double& slope, double& intercept, bool noConstant);
// The statistical models register their fit here at start-up; the shared
// routines cannot depend on them. Returns the fit registered before.
TQuantileLineFit SetQuantileLineFit(TQuantileLineFit fit);
// Calls the registered fit and returns true whatever it reported. Throws
// EQuillError when no fit has been registered.
bool FitQuantileLine(const TDynamicDoubleArray& x, const TDynamicDoubleArray& y, double& slope, double quantile,
                     double& intercept, bool noConstant);

// The curve through points index, index + 1 and index + 2 of x and y, used
// to extrapolate at the start (kind 1) or the end (kind 2) of a curve. coef
// (at least 8 entries, else EQuillError) gets entries 1..7, the rest 0:
// 1 a and 2 h of a vertical parabola y = a (x - h)^2 + k; 3 the branch sign,
// 4 c and 5 h' of a horizontal parabola x = (y - k)^2 / c + h'; 6 the slope of
// a straight line; 7 k, the vertex value or the line's intercept. nCoef is
// not read.
void ThreePointCurve(const TDynamicDoubleArray& x, const TDynamicDoubleArray& y, const TDynamicDoubleArray& coef,
                     int nCoef, int index, int kind);

// Orders the predictors of a local regression: the non-parametric ones
// first in their order, the parametric ones (parametric[p] = 1) after them
// in reverse order. ordered[q] receives the observations of the predictor
// placed at q (rows lengthened to nObs when shorter), squareCodes[q] = 2 -
// its dropSquare, nNonParametric the count of non-parametric ones. Shows an
// error box and returns false for dropping the square of the only predictor
// ("Specified the square of a predictor to be dropped with only one numeric
// predictor") and for all predictors parametric ("Specified parametric for
// all predictors"); squareCodes is written in every case.
bool OrderLoessPredictors(int nObs, int nPred, const TDynamicDoubleDoublearray& data,
                          const TDynamicIntegerArray& dropSquare, const TDynamicIntegerArray& parametric,
                          TDynamicDoubleDoublearray& ordered, int& nNonParametric, TDynamicIntegerArray& squareCodes);
