#pragma once
// The L1 simplex as it stood before its ratio test took a heap: each step
// scanned every candidate row for the smallest ratio. Kept as the oracle
// that the faster engine gives the same answers, to the last bit.
#include "QuantileRegression.h"

bool SolveL1ByScan(int m, int n, bool lad, double t, TOneBasedArray<int>& s, TOneBasedArray<double>& e,
                   TOneBasedArray<double>& x, double toler, TOneBasedArray<double>& b, TL1Matrix& a);
