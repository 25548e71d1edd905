#pragma once
// The step-up rule of Benjamini and Hochberg for a set of p-values.
#include "AllDefs.h"

// count := the largest k with p(k) <= k level / m over the p-values in
// ascending order (0 when none); adjusted gets one entry per p-value, at its
// own position: the largest keeps its value, and going down
// adjusted(k) = min(m p(k) / k, adjusted(k + 1)), so equal p-values share
// one adjusted value and adjusted values never decrease with p. They are not
// capped at 1. No p-value: count 0 and adjusted empty. p is not changed.
void AdjustPValues(const TDynamicDoubleArray& p, int& count, TDynamicDoubleArray& adjusted, double level);

// Sorts p ascending in place (the caller's array) and returns the largest k
// with level k / m >= p(k), or 0.
int CountSignificant(TDynamicDoubleArray& p, double level);

// The two-sided p-value of a correlation coefficient r of n pairs, from
// t = r sqrt((n - 2) / (1 - r^2)) with n - 2 degrees of freedom. False when
// the entry is to be skipped: n <= 1, or |r| >= 1, which has no t value.
// Two pairs give P = 1: a line through two points says nothing.
bool CorrelationPValue(double r, int n, double& p);
