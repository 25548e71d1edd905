#pragma once
// Probability distributions: chi-square, Student t and F distribution
// functions built on a six-term log-gamma series, the incomplete gamma
// function (series and continued fraction, relative tolerance 3e-10) and the
// incomplete beta function (continued fraction, relative tolerance 3e-7, so
// F probabilities carry about six correct digits), and the dispatcher PValue
// through which every test of the program turns its statistic into a
// probability. The extended-precision normal and gamma routines are in
// PNormal.h.
//
// The only message shown is the warning "A too large, ITMAX too small in
// calculation of chisq" when an incomplete-gamma evaluation does not
// converge in 1000 rounds.

// ln Gamma(x) for x > 0 (about ten correct digits).
double LogGamma(double x);
// gamSer := P(a, x) by its series (0 when x <= 0, and 0 after the warning);
// gLn := ln Gamma(a).
void GammaSeries(double& gamSer, double& gLn, double a, double x);
// gammCF := Q(a, x) = 1 - P(a, x) by its continued fraction; gLn := ln Gamma(a).
// After the warning gammCF holds the last estimate.
void GammaContinuedFraction(double& gammCF, double& gLn, double a, double x);
// The regularised lower incomplete gamma function; 0 when x < 0 or a <= 0.
double IncompleteGammaP(double a, double x);
// The chi-square distribution function P(df/2, chi2/2).
double ChiSquareProbability(double chi2, double df);
// The Student t distribution function by its closed-form sums; 0 when
// df < 1 or df > 1000000.
double StudentTProbability(int df, double t);
double BetaContinuedFraction(double a, double b, double x);
// The regularised incomplete beta function I_x(a, b); 0 when x < 0 or x > 1.
double IncompleteBeta(double a, double b, double x);
// The F distribution function at f with df1 and df2 degrees of freedom.
double FProbability(double f, double df1, double df2);

// A p-value by kind; a is the statistic, b and c degrees of freedom (c = 0
// when unused):
//  1  upper tail of chi-square with b degrees of freedom;
//  2  two-sided Student t with b rounded to the nearest whole number (halves
//     to even): 2 (1 - F(|a|)); below 1 degree of freedom the probability is
//     1, above 1000000 the normal limit NormalTwoTailProbability(a);
//  3  two-sided normal by the polynomial approximation of Abramowitz and
//     Stegun 26.2.17 (about 7 correct digits);
//  4  upper tail of F with max(b, 0) and c degrees of freedom; 1 when the
//     statistic or the first degrees of freedom are 0.
// Any other kind gives 1. The result is always within [0, 1]. Upper tails
// below 1e-3, where 1 - F has lost its digits, come from the complementary
// functions directly (incomplete beta for t and F, upper incomplete gamma
// for chi-square) and keep their relative accuracy down to 1e-300.
double PValue(int kind, double a, double b, double c);

// The logistic distribution function e^x / (e^x + 1), the inverse of the
// logit link: 1 where e^x overflows (x above about 709), not NaN.
double Logistic(double x);

// x when s >= 0, else -x (the magnitude of x is not taken).
double ApplySign(double x, double s);
// 1 when a > b, -1 when a < b, else 0.
int CompareSign(double a, double b);
// 1 when x > 0, -1 when x < 0, else 0.
int SignOf(double x);
// True when |x| > 1e-8.
bool IsNonZero(double x);
