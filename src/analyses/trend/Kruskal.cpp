#include "Kruskal.h"

#include <cmath>
#include <vector>

#include "Distributions.h"
#include "Scratch.h"
#include "Smoothing.h"
#include "Sorting.h"

int TKruskal::Compute() {
  const int n = CategoryIndex.Length();
  if (n == 0) return 2;
  const int k = CategoryNames.Length();

  // The values grouped by category (each group in input order), then each
  // group's median by selection.
  Medians.SetLength(k);
  std::vector<int> start(k + 1, 0);
  for (int i = 0; i < n; ++i) ++start[CategoryIndex[i] + 1];
  for (int c = 0; c < k; ++c) start[c + 1] += start[c];
  // Scratch storage, kept between runs (Scratch.h).
  TScratch<double> grouped(static_cast<size_t>(n));
  {
    std::vector<int> next(start.begin(), start.end() - 1);
    for (int i = 0; i < n; ++i) grouped[next[CategoryIndex[i]]++] = Values[i];
  }
  for (int c = 0; c < k; ++c) {
    const int count = start[c + 1] - start[c];
    Medians[c] = count == 0 ? 0 : MedianInPlace(grouped.data() + start[c], count);
  }
  grouped = TScratch<double>();

  SortDoublesWithIntegers(Values, CategoryIndex);
  // Mid-ranks: a run of equal values shares the mean of its ranks. The
  // passes below visit the runs in sorted order, so each sum adds the same
  // terms in the same order as over a stored array of ranks.
  const auto forEachRun = [&](auto visit) {
    for (int run = 0; run < n;) {
      int next = run + 1;
      while (next < n && Values[next] == Values[run]) ++next;
      visit(run, next, (run + 1 + next) / 2.0);
      run = next;
    }
  };
  double tieSum = 0;
  forEachRun([&](int run, int next, double) {
    const double size = next - run;
    tieSum += size * size * size - size;
  });

  Counts.SetLength(k);
  RankSums.SetLength(k);
  MeanRanks.SetLength(k);
  RankSDs.SetLength(k);
  for (int c = 0; c < k; ++c) {
    Counts[c] = 0;
    RankSums[c] = 0;
  }
  forEachRun([&](int run, int next, double rank) {
    for (int i = run; i < next; ++i) {
      ++Counts[CategoryIndex[i]];
      RankSums[CategoryIndex[i]] += rank;
    }
  });
  for (int c = 0; c < k; ++c) MeanRanks[c] = Counts[c] > 0 ? RankSums[c] / Counts[c] : 0;
  std::vector<double> squares(k, 0.0);
  forEachRun([&](int run, int next, double rank) {
    for (int i = run; i < next; ++i) {
      const double d = MeanRanks[CategoryIndex[i]] - rank;
      squares[CategoryIndex[i]] += d * d;
    }
  });
  for (int c = 0; c < k; ++c) RankSDs[c] = Counts[c] >= 2 ? std::sqrt(squares[c] / (Counts[c] - 1)) : MeanRanks[c];

  // A category without values adds nothing to H, so it adds no degree of
  // freedom either: counting it made P too large (12 month names for data
  // of five months gave 11 df where the statistic has 4).
  DF = -1;
  for (int c = 0; c < k; ++c) DF += Counts[c] > 0;
  if (n == 1) {
    // One value: nothing to compare, and the tie correction would be 0/0.
    H = 0;
    P = 1;
    return 1;
  }
  const double dn = n;
  double sum = 0;
  for (int c = 0; c < k; ++c)
    if (Counts[c] > 0) sum += RankSums[c] * RankSums[c] / Counts[c];
  H = 12 / (dn * (dn + 1)) * sum - 3 * (dn + 1);
  const double correction = 1 - tieSum / (dn * dn * dn - dn);
  if (correction > 0) H /= correction;
  P = DF > 0 ? PValue(1, H, DF, 0) : 1;
  return 1;
}
