// The sorting forms of Kendall's S and of the slope order statistics against
// the plain pairwise definitions, which serve as the oracle: every pair
// visited, every slope formed and sorted. Results must agree exactly.
#include "PairwiseSlopes.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <random>
#include <string>
#include <vector>

#include "InversionSort.h"
#include "PairwiseOracle.h"

namespace {

struct TSeriesCase {
  std::string Name;
  std::vector<double> X, T;
};

// Random series of the kinds that trouble rank statistics: heavy ties in
// values and dates, fractional dates, values of very different magnitude,
// dates out of order, and slopes piled on one value: collinear points,
// nearly collinear ones, and integer steps.
std::vector<TSeriesCase> RandomCases(int n, unsigned seed) {
  std::mt19937_64 rng(seed);
  std::uniform_real_distribution<double> unit(0, 1);
  std::vector<TSeriesCase> cases;
  TSeriesCase c;
  c.Name = "ties in values and dates";
  for (int i = 0; i < n; ++i) {
    c.T.push_back(36000 + std::floor(i * 0.7));
    c.X.push_back(std::round(10 * (unit(rng) * 3 + i * 0.002)) / 10);
  }
  cases.push_back(c);
  c = {};
  c.Name = "decimal values on fractional dates";
  for (int i = 0; i < n; ++i) {
    c.T.push_back(40000.25 + i * 1.5 + std::round(unit(rng) * 4) / 24);
    c.X.push_back(std::round(1000 * std::exp(unit(rng) * 9 - 4)) / 1000);
  }
  cases.push_back(c);
  c = {};
  c.Name = "unordered dates, falling values";
  for (int i = 0; i < n; ++i) {
    c.T.push_back(std::floor(unit(rng) * n / 2));
    c.X.push_back(-0.01 * c.T.back() + std::round(unit(rng) * 5));
  }
  cases.push_back(c);
  c = {};
  c.Name = "collinear";
  for (int i = 0; i < n; ++i) {
    c.T.push_back(i * 2);
    c.X.push_back(3 * i + 1);
  }
  cases.push_back(c);
  c = {};
  c.Name = "all values equal";
  for (int i = 0; i < n; ++i) {
    c.T.push_back(i);
    c.X.push_back(7.5);
  }
  cases.push_back(c);
  c = {};
  c.Name = "collinear but a few";
  for (int i = 0; i < n; ++i) {
    c.T.push_back(36000 + i);
    c.X.push_back(2 * i + (unit(rng) < 0.05 ? std::round(unit(rng) * 4) - 2 : 0));
  }
  cases.push_back(c);
  c = {};
  c.Name = "integer steps";
  for (int i = 0; i < n; ++i) {
    c.T.push_back(i);
    c.X.push_back(std::round(i / 37.0));
  }
  cases.push_back(c);
  // Differences of these values round, so their slopes scatter over a few
  // units in the last place around 0.1.
  c = {};
  c.Name = "collinear decimals";
  for (int i = 0; i < n; ++i) {
    c.T.push_back(40000 + i);
    c.X.push_back(3 + 0.1 * i);
  }
  cases.push_back(c);
  c = {};
  c.Name = "eighths on half days, dates tied and unordered";
  for (int i = 0; i < n; ++i) {
    c.T.push_back(1000.5 + std::floor(unit(rng) * n * 0.7) / 2);
    c.X.push_back(std::round(unit(rng) * 40) / 8 - 2 + c.T.back() / 64);
  }
  cases.push_back(c);
  return cases;
}

TEST(PairwiseSlopes, KendallSEqualsThePairLoop) {
  for (int n : {0, 1, 2, 3, 10, 11, 257}) {
    for (const auto& c : RandomCases(n, 7 + n)) {
      SCOPED_TRACE(c.Name + " n=" + std::to_string(n));
      EXPECT_EQ(KendallSBySorting(c.X.data(), c.T.data(), n), PairwiseKendallS(c.X, c.T));
    }
  }
}

// About a hundred ranks spread over all, and the last, against the oracle.
void ExpectOrderStatistics(const TSeriesCase& c, int64_t bandCap) {
  SCOPED_TRACE(c.Name + " n=" + std::to_string(c.X.size()) + " cap=" + std::to_string(bandCap));
  const std::vector<double> sorted = PairwiseSortedSlopes(c.X, c.T);
  TPairwiseSlopes slopes(bandCap);
  slopes.AddSeries(c.X.data(), c.T.data(), static_cast<int>(c.X.size()));
  ASSERT_EQ(slopes.Count(), static_cast<int64_t>(sorted.size()));
  const int64_t total = slopes.Count();
  const int64_t step = std::max<int64_t>(1, total / 97);
  for (int64_t k = 0; k < total; k += step) ASSERT_EQ(slopes.OrderStatistic(k), sorted[k]) << "rank " << k;
  if (total > 0) {
    ASSERT_EQ(slopes.OrderStatistic(total - 1), sorted[total - 1]);
  }
}

// Every rank of small series, and many ranks of larger series with a small
// band so that the thresholds are narrowed and the band widened as in a
// long record.
TEST(PairwiseSlopes, OrderStatisticsEqualSortedSlopes) {
  struct TRun {
    int N;
    int64_t BandCap;
  };
  for (const TRun run : {TRun{3, 16}, TRun{12, 16}, TRun{60, 64}, TRun{400, 256}, TRun{1500, 1 << 21},
                         TRun{1500, 512}}) {
    for (const auto& c : RandomCases(run.N, 100 + run.N)) ExpectOrderStatistics(c, run.BandCap);
  }
}

// Values or dates that are integers times a power of two have exact
// differences; these stretch that to its ends: spans just below and at
// 2^53 units, the smallest and the largest doubles.
TEST(PairwiseSlopes, OrderStatisticsAtTheEndsOfExactDifferences) {
  const int n = 300;
  std::mt19937_64 rng(11);
  std::uniform_real_distribution<double> unit(0, 1);
  const auto series = [&](const std::string& name, auto value, auto date) {
    TSeriesCase c;
    c.Name = name;
    for (int i = 0; i < n; ++i) {
      c.T.push_back(date(i));
      c.X.push_back(value(i));
    }
    return c;
  };
  const double below53 = 0x1p53 - 1;
  const std::vector<TSeriesCase> cases{
      series(
          "values and dates spanning 2^53 - 1 units",
          [&](int i) { return i == 0 ? -0x1p52 : i == 1 ? 0x1p52 - 1 : std::floor((unit(rng) - 0.5) * below53); },
          [&](int i) { return i == 0 ? 0 : i == 1 ? below53 : std::floor(unit(rng) * below53); }),
      series(
          "values spanning 2^54 units", [&](int) { return std::floor(unit(rng) * 0x1p54) + 1; },
          [&](int i) { return 5000 + i / 3; }),
      series(
          "subnormal values", [&](int) { return std::round(unit(rng) * 64 - 32) * 0x1p-1074; },
          [&](int i) { return std::floor(i * 0.8) * 0x1p40; }),
      series(
          "slopes beyond the largest double", [&](int) { return std::round(unit(rng) * 12 - 6) * 0x1p1020; },
          [&](int i) { return std::floor(i * 0.8) / 4; }),
      series(
          "values with a negative zero", [&](int i) { return i % 3 == 0 ? -0.0 : i % 3 == 1 ? 0.0 : -1.0; },
          [&](int i) { return i; }),
  };
  for (const auto& c : cases) {
    ExpectOrderStatistics(c, 64);
    ExpectOrderStatistics(c, 1 << 21);
  }
}

// Counts under exact thresholds take one of three key widths, by the span
// of the values and dates in units: packed with the point's number into a
// word, an int64 beside it, or 128 bits. Tied integer values of growing
// span on tied dates reach each width (the edge sizes too: sorts run in
// blocks of sixteen and merge by powers of two), and a small band counts
// later thresholds from an end's order.
TEST(PairwiseSlopes, OrderStatisticsAtEveryKeyWidth) {
  for (const double span : {1e3, 1e12, 1e15}) {
    for (const int n : {0, 1, 2, 15, 16, 17, 255, 256, 257}) {
      std::mt19937_64 rng(static_cast<unsigned>(n) * 31 + static_cast<unsigned>(std::log10(span)));
      std::uniform_int_distribution<int> level(0, 9);
      TSeriesCase c;
      c.Name = "integers spanning " + std::to_string(span);
      for (int i = 0; i < n; ++i) {
        c.T.push_back(std::floor(i * 0.6) * (span > 1e13 ? 1000 : 1));
        c.X.push_back(std::round(level(rng) * span / 9));
      }
      ExpectOrderStatistics(c, 16);
      ExpectOrderStatistics(c, 1 << 21);
    }
  }
}

// All the kinds together, and the integer-valued ones alone (whose slopes
// are then counted exactly).
TEST(PairwiseSlopes, SeveralSeriesFormNoPairsAcrossEachOther) {
  const auto cases = RandomCases(300, 5);
  for (const bool integersOnly : {false, true}) {
    SCOPED_TRACE(integersOnly ? "integer-valued series" : "all series");
    TPairwiseSlopes slopes(128);
    std::vector<double> all;
    for (const auto& c : cases) {
      const bool integers =
          std::all_of(c.X.begin(), c.X.end(), [](double v) { return v == std::round(v); }) &&
          std::all_of(c.T.begin(), c.T.end(), [](double v) { return v == std::round(v); });
      if (integersOnly && !integers) continue;
      slopes.AddSeries(c.X.data(), c.T.data(), static_cast<int>(c.X.size()));
      const auto part = PairwiseSortedSlopes(c.X, c.T);
      all.insert(all.end(), part.begin(), part.end());
    }
    SortSlopes(all);
    ASSERT_EQ(slopes.Count(), static_cast<int64_t>(all.size()));
    for (int64_t k = 0; k < slopes.Count(); k += 331) ASSERT_EQ(slopes.OrderStatistic(k), all[k]) << "rank " << k;
  }
}

TEST(PairwiseSlopes, SeriesOfOneDateHasNoSlopes) {
  const std::vector<double> x{1, 2, 3}, t{5, 5, 5};
  TPairwiseSlopes slopes;
  slopes.AddSeries(x.data(), t.data(), 3);
  EXPECT_EQ(slopes.Count(), 0);
  EXPECT_EQ(KendallSBySorting(x.data(), t.data(), 3), 0);
}

}  // namespace

namespace {
// Decimal data whose slopes pile up on a few exact values: a steep daily
// trend in tenths (a twentieth of all slopes on the median's exact value),
// decimals on one line as read from text and as computed (3 + 0.1 i, a few
// doubles off the decimals), and hundredths in two seasons.
std::vector<TSeriesCase> DecimalCases(int n, unsigned seed) {
  std::mt19937_64 rng(seed);
  std::normal_distribution<double> normal(0, 1);
  std::vector<TSeriesCase> cases(4);
  cases[0].Name = "steep trend in tenths";
  cases[1].Name = "collinear decimals as read";
  cases[2].Name = "collinear decimals as computed";
  cases[3].Name = "hundredths in two seasons";
  for (int i = 0; i < n; ++i) {
    cases[0].T.push_back(i);
    cases[0].X.push_back(std::round(10 * (0.05 * i + 0.3 * normal(rng))) / 10);
    cases[1].T.push_back(40000 + i);
    cases[1].X.push_back((30 + i) / 10.0);
    cases[2].T.push_back(40000 + i);
    cases[2].X.push_back(3 + 0.1 * i);
    cases[3].T.push_back(20000 + 2 * i + i % 2);
    cases[3].X.push_back(std::round(100 * (1 + 0.002 * i + 0.05 * normal(rng))) / 100);
  }
  return cases;
}

std::vector<int64_t> RanksToCheck(int64_t count, unsigned seed) {
  std::vector<int64_t> ks = {0, count / 40, count / 2 - 1, count / 2, count - count / 40 - 1, count - 1};
  std::mt19937_64 rng(seed);
  std::uniform_int_distribution<int64_t> any(0, count - 1);
  for (int r = 0; r < 6; ++r) ks.push_back(any(rng));
  return ks;
}

// The seasonal case adds its two seasons as two series.
TPairwiseSlopes SlopesOf(const TSeriesCase& c, int64_t pileCap, std::vector<double>& sorted) {
  TPairwiseSlopes slopes(int64_t(1) << 21, pileCap);
  sorted.clear();
  if (c.Name.find("seasons") == std::string::npos) {
    slopes.AddSeries(c.X.data(), c.T.data(), static_cast<int>(c.X.size()));
    sorted = PairwiseSlopeList(c.X, c.T);
  } else {
    for (int season = 0; season < 2; ++season) {
      std::vector<double> x, t;
      for (size_t i = season; i < c.X.size(); i += 2) x.push_back(c.X[i]), t.push_back(c.T[i]);
      slopes.AddSeries(x.data(), t.data(), static_cast<int>(x.size()));
      const std::vector<double> part = PairwiseSlopeList(x, t);
      sorted.insert(sorted.end(), part.begin(), part.end());
    }
  }
  SortSlopes(sorted);
  return slopes;
}
}  // namespace

// Piles of decimal slopes small enough to visit are ordered as computed:
// bit for bit the plain definition's values.
TEST(PairwiseSlopes, DecimalPilesEqualSortedSlopes) {
  for (unsigned seed : {1u, 2u}) {
    for (const auto& c : DecimalCases(900, seed)) {
      std::vector<double> sorted;
      TPairwiseSlopes slopes = SlopesOf(c, int64_t(1) << 22, sorted);
      ASSERT_EQ(slopes.Count(), static_cast<int64_t>(sorted.size()));
      for (int64_t k : RanksToCheck(slopes.Count(), seed))
        EXPECT_EQ(slopes.OrderStatistic(k), sorted[k] + 0.0) << c.Name << ", k " << k;
    }
  }
}

// A pile too large to visit (here any of more than 64 slopes) is sampled:
// its computed slopes differ only by the roundings of values and
// differences, a few units in the last place, so the sample's slope at rank
// k's share of the pile lies within 1e-14 relative of the plain definition's,
// though not always on it; ordering a pile bit for bit would cost visiting
// each of its pairs, billions in a long daily record.
TEST(PairwiseSlopes, SampledDecimalPilesLieWithinRounding) {
  constexpr double kRoundingOfPiledSlopes = 1e-14;
  for (unsigned seed : {3u, 4u}) {
    for (const auto& c : DecimalCases(900, seed)) {
      std::vector<double> sorted;
      TPairwiseSlopes slopes = SlopesOf(c, 64, sorted);
      for (int64_t k : RanksToCheck(slopes.Count(), seed)) {
        const double expected = sorted[k];
        EXPECT_NEAR(slopes.OrderStatistic(k), expected, kRoundingOfPiledSlopes * std::fabs(expected))
            << c.Name << ", k " << k;
      }
    }
  }
}

// The sorting kernels of the counts against the pair loop and a plain
// stable sort: every size near the insertion runs, the merge widths that
// copy their ordered ends, and the split of the two-thread sort, on keys
// random, tied, in order, reversed and nearly in order (another
// threshold's order, the case the copied ends serve).
struct TTiedKey {
  int Key;
  int Tag;  // input position: shows where equal keys end
};

std::vector<std::vector<int>> KeyPatterns(int n, unsigned seed) {
  std::mt19937 rng(seed);
  std::vector<std::vector<int>> patterns(5, std::vector<int>(n));
  for (int i = 0; i < n; ++i) {
    patterns[0][i] = static_cast<int>(rng() % 1000000);
    patterns[1][i] = static_cast<int>(rng() % 3);
    patterns[2][i] = i;
    patterns[3][i] = n - i;
    patterns[4][i] = i + static_cast<int>(rng() % 40) - (i % 97 == 0 ? 500 : 0);
  }
  return patterns;
}

int64_t PairLoopInversions(const std::vector<int>& keys) {
  int64_t inversions = 0;
  for (size_t i = 0; i < keys.size(); ++i)
    for (size_t j = i + 1; j < keys.size(); ++j) inversions += keys[j] < keys[i];
  return inversions;
}

TEST(PairwiseSlopes, InversionSortsEqualThePairLoop) {
  const auto less = [](const TTiedKey& a, const TTiedKey& b) { return a.Key < b.Key; };
  for (int n : {0, 1, 2, 3, 15, 16, 17, 31, 33, 127, 128, 129, 255, 257, 1000, 4097}) {
    for (const std::vector<int>& keys : KeyPatterns(n, 40 + n)) {
      SCOPED_TRACE("n=" + std::to_string(n) + (n > 0 ? " first key " + std::to_string(keys[0]) : ""));
      std::vector<TTiedKey> items(n);
      for (int i = 0; i < n; ++i) items[i] = {keys[i], i};
      std::vector<TTiedKey> expected = items;
      std::stable_sort(expected.begin(), expected.end(), less);
      const int64_t inversions = PairLoopInversions(keys);
      const auto sameOrder = [&](const TTiedKey* sorted) {
        for (int i = 0; i < n; ++i)
          if (sorted[i].Tag != expected[i].Tag) return false;
        return true;
      };

      std::vector<TTiedKey> a = items, tmpA(n);
      TTiedKey *v = a.data(), *tmp = tmpA.data();
      EXPECT_EQ(SortCountingInversions(v, tmp, n, less), inversions);
      EXPECT_TRUE(sameOrder(v));

      std::vector<TTiedKey> b(n), tmpB(n);
      v = b.data();
      tmp = tmpB.data();
      const auto fill = [&](int first, int last) {
        std::copy(items.begin() + first, items.begin() + last, b.data() + first);
      };
      EXPECT_EQ(SortCountingInversionsBeside(v, tmp, n, fill, less), inversions);
      EXPECT_TRUE(sameOrder(v));
      if (n > 0) {
        EXPECT_TRUE(v != tmp && (v == b.data() || v == tmpB.data()) && (tmp == b.data() || tmp == tmpB.data()));
      }
    }
  }
}

// The merge that reports each overtaking (the order in which a band's pairs
// are numbered, so the sampled pairs depend on it) against the plain
// bottom-up merge, event by event.
TEST(PairwiseSlopes, OvertakesComeInThePlainMergeOrder) {
  struct TEvent {
    int Right, First, Count;
    bool operator==(const TEvent&) const = default;
  };
  const auto less = [](const TTiedKey& a, const TTiedKey& b) { return a.Key < b.Key; };
  for (int n : {2, 63, 64, 65, 129, 1000, 4097}) {
    for (const std::vector<int>& keys : KeyPatterns(n, 90 + n)) {
      std::vector<TTiedKey> items(n);
      for (int i = 0; i < n; ++i) items[i] = {keys[i], i};
      // The plain merge, written out.
      std::vector<TEvent> expected;
      std::vector<TTiedKey> v = items, out(n);
      for (int width = 1; width < n; width *= 2) {
        for (int lo = 0; lo < n; lo += 2 * width) {
          const int mid = std::min(lo + width, n), hi = std::min(lo + 2 * width, n);
          int i = lo, j = mid, k = lo;
          while (i < mid && j < hi) {
            if (less(v[j], v[i])) {
              expected.push_back({v[j].Tag, v[i].Tag, mid - i});
              out[k++] = v[j++];
            } else {
              out[k++] = v[i++];
            }
          }
          while (i < mid) out[k++] = v[i++];
          while (j < hi) out[k++] = v[j++];
        }
        v.swap(out);
      }
      std::vector<TEvent> events;
      std::vector<TTiedKey> sorted = items, tmp;
      const int64_t inversions =
          CountInversions(sorted, tmp, less, [&](const TTiedKey& right, const TTiedKey* first, const TTiedKey* last) {
            events.push_back({right.Tag, first->Tag, static_cast<int>(last - first)});
          });
      EXPECT_EQ(inversions, PairLoopInversions(keys)) << "n=" << n;
      EXPECT_TRUE(events == expected) << "n=" << n;
      for (int i = 0; i < n; ++i) ASSERT_EQ(sorted[i].Tag, v[i].Tag) << "n=" << n;
    }
  }
}
