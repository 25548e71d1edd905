/*
 * Ranks p-values against limits that grow with rank, to count the significant ones and adjust
 * each, and turns a correlation into a p-value.
 */
#include "FalseDiscoveryRate.h"

#include <algorithm>
#include <cmath>

#include "Distributions.h"
#include "Sorting.h"

void AdjustPValues(const TDynamicDoubleArray& p, int& count, TDynamicDoubleArray& adjusted, double level) {
  const int m = p.Length();
  count = 0;
  adjusted = TDynamicDoubleArray(m);
  if (m == 0) return;
  TDynamicIntegerArray index;
  IndexSortDoubles(p, index);
  // No early exit, as a later rank can pass after an earlier one failed: at level 0.05, 0.04
  // misses its limit 0.025 but 0.045 meets 0.05, so count is 2.
  for (int k = 1; k <= m; ++k)
    if (p[index[k - 1]] <= k * level / m) count = k;
  adjusted[index[m - 1]] = p[index[m - 1]];
  for (int k = m - 1; k >= 1; --k)
    adjusted[index[k - 1]] = std::min(m * p[index[k - 1]] / k, adjusted[index[k]]);
}

int CountSignificant(TDynamicDoubleArray& p, double level) {
  SortDoubles(p);
  const int m = p.Length();
  int count = 0;
  for (int k = 1; k <= m; ++k)
    if (level * k / m >= p[k - 1]) count = k;
  return count;
}

bool CorrelationPValue(double r, int n, double& p) {
  // The negated comparison also turns away a NaN r.
  if (n <= 1 || !(std::fabs(r) < 1)) return false;
  if (n == 2) {
    p = 1;
    return true;
  }
  const double t = r * std::sqrt((n - 2) / (1 - r * r));
  p = PValue(2, t, n - 2, 0);
  return true;
}
