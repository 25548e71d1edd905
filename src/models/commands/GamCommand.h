#pragma once
// Multivariate analysis > GAMs (GamCommand.cpp).
#include <vector>

class TMain;

// Marks the GAM command built.
void BindGamCommands(TMain& main);

// The most observations a binomial response may become once values above
// 1 are split into rows of 1: beyond it the data would exhaust memory.
constexpr long long MaxBinomialObservations = 10000000;

// The predictor subsets to fit, as positions (from 0) into a list of n
// predictors: without subsets the one list 0..n-1; with them every
// non-empty subset, ordered by size and, within a size, lexicographically
// ({0}, {1}, {2}, {0,1}, {0,2}, {1,2}, {0,1,2}).
std::vector<std::vector<int>> PredictorSubsets(int n, bool subsets);
