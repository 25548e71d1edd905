#pragma once
// Normal and gamma probabilities in 80-bit extended precision (long double
// on this platform): the Mann-Kendall engines and the GAM code take their
// normal tail probabilities from here, accurate to double precision far out
// in the tail, where 1 - Phi(z) computed in doubles would cancel.
//
// No routine raises an error or shows a message.

// The value LogGammaExtended gives at its singularities: the largest double.
constexpr long double LogGammaSingular = 1.7976931348623157e308L;

// ln |Gamma(x)|; LogGammaSingular for x = 0, a negative whole number, or
// x > 2.556348e305.
long double LogGammaExtended(long double x);
// The regularised incomplete gamma functions P(a, x) and Q(a, x) = 1 - P;
// P is 0 and Q is 1 when x <= 0 or a <= 0.
long double IncompleteGammaLower(long double a, long double x);
long double IncompleteGammaUpper(long double a, long double x);
long double ErfExtended(long double x);
long double ErfcExtended(long double x);
// The probability that a standard normal variable exceeds |z| in absolute
// value: 2 (1 - Phi(|z|)); 1 at z = 0.
long double NormalTwoTailProbability(long double z);
