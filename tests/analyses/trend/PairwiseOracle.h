#pragma once
// The plain pairwise definitions, kept as the oracle of the fast forms:
// every pair i < j visited in input order, pairs of equal dates skipped.
#include <cstdint>
#include <cstdlib>
#include <vector>

inline int64_t PairwiseKendallS(const std::vector<double>& x, const std::vector<double>& t) {
  int64_t s = 0;
  const size_t n = x.size();
  for (size_t i = 0; i < n; ++i)
    for (size_t j = i + 1; j < n; ++j)
      if (t[j] != t[i]) s += (x[j] > x[i]) - (x[j] < x[i]);
  return s;
}

inline std::vector<double> PairwiseSlopeList(const std::vector<double>& x, const std::vector<double>& t) {
  std::vector<double> slopes;
  const size_t n = x.size();
  slopes.reserve(n * (n - (n > 0)) / 2);
  for (size_t i = 0; i < n; ++i)
    for (size_t j = i + 1; j < n; ++j)
      if (t[j] != t[i]) slopes.push_back((x[j] - x[i]) / (t[j] - t[i]));
  return slopes;
}

// Ascending, with the C library's sort: tests are compiled without
// optimisation, where std::sort's layers of inline helpers made sorting a
// million slopes most of a test's time (several times that under the
// sanitizers).
inline void SortSlopes(std::vector<double>& slopes) {
  if (slopes.empty()) return;  // qsort may not be given the null data of an empty vector
  std::qsort(slopes.data(), slopes.size(), sizeof(double), [](const void* a, const void* b) {
    const double u = *static_cast<const double*>(a), v = *static_cast<const double*>(b);
    return (u > v) - (u < v);
  });
}

inline std::vector<double> PairwiseSortedSlopes(const std::vector<double>& x, const std::vector<double>& t) {
  std::vector<double> slopes = PairwiseSlopeList(x, t);
  SortSlopes(slopes);
  return slopes;
}
