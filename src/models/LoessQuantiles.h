#pragma once
// Student t quantiles with fractional degrees of freedom for the confidence
// limits of a LOESS surface, built on a quick normal quantile, the normal
// approximation of the beta distribution and the inverse of the regularised
// incomplete beta function. Double precision, no state. The incomplete beta
// function carries about seven correct digits (its continued fraction stops
// at a relative change of 3e-7), and so do the quantiles.

// Approximate z with Phi(z) = p for 0 < p < 1 (Abramowitz and Stegun
// 26.2.23, absolute error below 4.5e-4); exactly 0 for p = 0.5.
double QuickInverseNormal(double p);
// Approximate x with I_x(p, q) = y (p the exponent of x, q that of 1 - x),
// clamped to 0..1.
double QuickInverseBeta(double q, double p, double y);
// The regularised incomplete beta function I_x(p, q); 0 outside 0..1.
double IncompleteBetaRatio(double x, double q, double p);
// x in 0..1 with I_x(p, q) = y; y = 0 and y = 1 are returned as they are.
double InverseIncompleteBeta(double q, double p, double y);
// t with F(t) = p for Student's t with df > 0 (real) degrees of freedom;
// -infinity for p <= 0 and +infinity for p >= 1.
double StudentTQuantile(double df, double p);
