#include "Sorting.h"

#include <gtest/gtest.h>

#include <bit>

#include <cmath>
#include <limits>
#include <random>

#include "Exceptions.h"
#include "StringList.h"

namespace {
std::string Labels(const TDynamicIntegerArray& order) {
  std::string s;
  for (int i = 0; i < order.Length(); ++i) s += static_cast<char>('a' + order[i]);
  return s;
}
}  // namespace

// Where equal keys end up is fixed by the Shell sort's comparisons, not by
// input order; results with ties depend on it.
TEST(Sorting, ShellSortTieOrder) {
  struct Case {
    std::vector<double> Keys;
    std::string Order;
  };
  const std::vector<Case> cases = {
      {{3, 1, 2, 1, 3, 2}, "dbcfae"},
      {{1, 1, 1, 0}, "dacb"},
      {{2, 2, 1, 1}, "cdab"},
      {{5}, "a"},
      {{}, ""},
      // 8 keys: three passes (the exact power of two keeps its last pass).
      {{8, 7, 6, 5, 4, 3, 2, 1}, "hgfedcba"},
  };
  for (const auto& c : cases) {
    TDynamicIntegerArray index;
    IndexSortDoubles(TDynamicDoubleArray::FromVector(c.Keys), index);
    EXPECT_EQ(Labels(index), c.Order);
    // The companion sort applies the same permutation.
    auto key = TDynamicDoubleArray::FromVector(c.Keys);
    TDynamicIntegerArray labels(key.Length());
    for (int i = 0; i < labels.Length(); ++i) labels[i] = i;
    SortDoublesWithIntegers(key, labels);
    EXPECT_EQ(Labels(labels), c.Order);
    for (int i = 1; i < key.Length(); ++i) EXPECT_LE(key[i - 1], key[i]);
  }
}

TEST(Sorting, SortsReorderTheCallersSharedArrays) {
  TDynamicDoubleArray values = {4, 1, 3};
  TDynamicDoubleArray alias = values;
  SortDoubles(values);
  EXPECT_EQ(alias.ToVector(), (std::vector<double>{1, 3, 4}));

  TDynamicIntegerArray ints = {3, -1, 2};
  SortIntegers(ints);
  EXPECT_EQ(ints.ToVector(), (std::vector<int32_t>{-1, 2, 3}));

  TDynamicDoubleArray key = {2, 1};
  TDynamicIntegerArray companion = {10, 20};
  TDynamicIntegerArray companionAlias = companion;
  SortDoublesWithIntegers(key, companion);
  EXPECT_EQ(key.ToVector(), (std::vector<double>{1, 2}));
  EXPECT_EQ(companionAlias.ToVector(), (std::vector<int32_t>{20, 10}));
}

TEST(Sorting, CompanionSortsCarryEveryArray) {
  TDynamicDateArray dates = {30, 10, 20, 10};
  TDynamicDoubleArray values = {3, 1, 2, 1.5};
  TDynamicDoubleArray covariate = {300, 100, 200, 150};
  SortDatesWithValuesAndCovariate(dates, values, covariate);
  EXPECT_EQ(dates.ToVector(), (std::vector<double>{10, 10, 20, 30}));
  // Each value stays with its date and covariate.
  for (int i = 0; i < 4; ++i) EXPECT_EQ(covariate[i], values[i] * 100);

  TDynamicDoubleArray empty;
  TDynamicDateArray d2 = {2, 1};
  TDynamicDoubleArray v2 = {20, 10};
  SortDatesWithValuesAndCovariate(d2, v2, empty);
  EXPECT_EQ(v2.ToVector(), (std::vector<double>{10, 20}));
  EXPECT_TRUE(empty.Empty());

  TDynamicDoubleArray key = {3, 1, 2};
  TDynamicIntegerArray a = {30, 10, 20}, b = {3, 1, 2}, c = {-3, -1, -2}, index;
  TDynamicDoubleArray d = {0.3, 0.1, 0.2};
  SortByKeyWithCompanions(key, a, b, c, d, index);
  EXPECT_EQ(a.ToVector(), (std::vector<int32_t>{10, 20, 30}));
  EXPECT_EQ(b.ToVector(), (std::vector<int32_t>{1, 2, 3}));
  EXPECT_EQ(c.ToVector(), (std::vector<int32_t>{-1, -2, -3}));
  EXPECT_EQ(d.ToVector(), (std::vector<double>{0.1, 0.2, 0.3}));
  EXPECT_EQ(index.ToVector(), (std::vector<int32_t>{1, 2, 0}));

  TDynamicDoubleArray sk = {2, 0, 1};
  TDynamicDoubleDoublearray s1 = {TDynamicDoubleArray{20, 0, 10}, TDynamicDoubleArray{-2, 0, -1}};
  TDynamicDoubleDoublearray s2;
  SortDoublesWithSeries(sk, s1, s2);
  EXPECT_EQ(s1[0].ToVector(), (std::vector<double>{0, 10, 20}));
  EXPECT_EQ(s1[1].ToVector(), (std::vector<double>{0, -1, -2}));

  TDynamicDateArray rowDates = {5, 3};
  TDynamicDoubleDoublearray rows = {TDynamicDoubleArray{5, 50}, TDynamicDoubleArray{3, 30}};
  SortDatesWithSeries(rowDates, rows);
  EXPECT_EQ(rows[0].ToVector(), (std::vector<double>{3, 30}));
  EXPECT_EQ(rows[1].ToVector(), (std::vector<double>{5, 50}));
}

TEST(Sorting, CompanionOfAnotherLengthIsRefused) {
  TDynamicDoubleArray key = {2, 1, 3};
  TDynamicDoubleArray shortCompanion = {1, 2};
  EXPECT_THROW(SortDoublesWithDoubles(key, shortCompanion), EQuillError);
}

TEST(Sorting, StringListTextPassThenNumberPass) {
  struct Case {
    std::vector<std::string> Input;
    bool Ascending;
    std::vector<std::string> Expected;
  };
  const std::vector<Case> cases = {
      {{"10", "9", "b", "A"}, true, {"9", "10", "A", "b"}},
      {{"A", "b", "10", "9"}, false, {"b", "A", "10", "9"}},
      // A non-numeric name between two numbers keeps them apart.
      {{"10", "1x", "9"}, true, {"10", "1x", "9"}},
      {{"2.5", "10", "-1"}, true, {"-1", "2.5", "10"}},
  };
  for (const auto& c : cases) {
    TStringList list;
    TObject markers[4];
    for (size_t i = 0; i < c.Input.size(); ++i) list.AddObject(c.Input[i], &markers[i]);
    SortStringList(list, c.Ascending);
    ASSERT_EQ(list.Count(), static_cast<int>(c.Expected.size()));
    for (int i = 0; i < list.Count(); ++i) {
      EXPECT_EQ(list[i], c.Expected[i]);
      EXPECT_EQ(list.Objects(i), &markers[i]) << "objects stay at their positions";
    }
  }
}

TEST(Sorting, DuplicatesAndDeletion) {
  double date = 0;
  EXPECT_TRUE(FindDuplicateDate(TDynamicDateArray{1, 2, 2, 3, 3}, date));
  EXPECT_EQ(date, 2);
  EXPECT_FALSE(FindDuplicateDate(TDynamicDateArray{1, 2, 3}, date));
  EXPECT_FALSE(FindDuplicateDate(TDynamicDateArray{1}, date));
  EXPECT_FALSE(FindDuplicateDate(TDynamicDateArray{}, date));

  TDynamicDoubleArray v = {5, 6, 7};
  DeleteDouble(v, 0);
  EXPECT_EQ(v.ToVector(), (std::vector<double>{6, 7}));
  DeleteDate(v, 1);
  EXPECT_EQ(v.ToVector(), (std::vector<double>{6}));
  EXPECT_THROW(DeleteDouble(v, 1), EQuillError);
}

TEST(Sorting, VectorKernels) {
  // Element 0 is a spare slot.
  EXPECT_EQ(Idamax(3, TDynamicDoubleArray{99, 1, -3, 3}, 1), 2);
  EXPECT_EQ(Idamax(2, TDynamicDoubleArray{0, 1, 9, -4}, 2), 2);
  EXPECT_EQ(Idamax(1, TDynamicDoubleArray{0, 1}, 1), 1);
  EXPECT_EQ(Idamax(0, TDynamicDoubleArray{0, 1}, 1), 0);
  EXPECT_EQ(Idamax(2, TDynamicDoubleArray{0, 1, 2}, 0), 0);
  EXPECT_EQ(IdamaxZeroBased(3, TDynamicDoubleArray{5, 1, -7}, 1), 3);
  EXPECT_EQ(IdamaxZeroBased(2, TDynamicDoubleArray{5, 100, -7}, 2), 2);

  TDynamicDoubleArray x = {0, 1, 2, 3}, y = {0, 10, 20, 30};
  Dswap(3, x, 1, y, -1);
  EXPECT_EQ(x.ToVector(), (std::vector<double>{0, 30, 20, 10}));
  EXPECT_EQ(y.ToVector(), (std::vector<double>{0, 3, 2, 1}));
  TDynamicDoubleArray z(7);
  Dcopy(3, TDynamicDoubleArray{0, 1, 2, 3}, 1, z, 2);
  EXPECT_EQ(z.ToVector(), (std::vector<double>{0, 1, 0, 2, 0, 3, 0}));
  Dcopy(2, TDynamicDoubleArray{0, 7, 8}, 1, z, -3);
  EXPECT_EQ(z[4], 7);
  EXPECT_EQ(z[1], 8);

  EXPECT_EQ(Ddot(0, x, 1, y, 1), 0);
  EXPECT_EQ(Ddot(3, TDynamicDoubleArray{0, 1, 2, 3}, 1, TDynamicDoubleArray{0, 4, 5, 6}, 1), 32);
  EXPECT_EQ(Ddot(2, TDynamicDoubleArray{0, 1, 2, 3}, 2, TDynamicDoubleArray{0, 4, 5}, 1), 1 * 4 + 3 * 5);
  // n = 7: two products singly, then one block of five added left to right.
  // 1e16 + 1 + 1 + ... is rounded step by step, so the order shows.
  TDynamicDoubleArray a = {0, 1, 1, 1e16, 1, -1e16, 1, 1};
  TDynamicDoubleArray ones = {0, 1, 1, 1, 1, 1, 1, 1};
  const double expected = ((((2.0 + 1e16) + 1) + -1e16) + 1) + 1;
  EXPECT_EQ(Ddot(7, a, 1, ones, 1), expected);
}

namespace {
// The sort procedure written out literally, as the oracle of the fast ways
// of computing its order: halving gaps, each pass an insertion of every
// position into its chain with a strict comparison.
std::vector<int32_t> LiteralShellOrder(const std::vector<double>& key) {
  const int n = static_cast<int>(key.size());
  std::vector<int32_t> index(n);
  for (int i = 0; i < n; ++i) index[i] = i;
  if (n == 0) return index;
  const int passes = static_cast<int>(std::log(static_cast<double>(n)) * 1.442695022 + 0.00001);
  int gap = n;
  for (int pass = 0; pass < passes; ++pass) {
    gap /= 2;
    for (int i = 0; i <= n - gap - 1; ++i) {
      int j = i;
      while (j >= 0 && key[index[j + gap]] < key[index[j]]) {
        std::swap(index[j], index[j + gap]);
        j -= gap;
      }
    }
  }
  return index;
}

std::vector<int32_t> IndexOrder(const std::vector<double>& key) {
  TDynamicIntegerArray index;
  IndexSortDoubles(TDynamicDoubleArray::FromVector(key), index);
  return index.ToVector();
}
}  // namespace

// The permutation, ties included, is the literal procedure's on the inputs
// where its gaps are slow (sizes 2^k, two levels alternating) and where
// they are not (2^k - 1), with few and with many distinct keys.
TEST(Sorting, OrderIsTheLiteralProcedures) {
  std::mt19937 gen(7);
  for (int k : {1, 2, 3, 5, 8, 11, 13}) {
    for (int n : {(1 << k) - 1, 1 << k, (1 << k) + 1}) {
      for (int levels : {2, 3, 10, 1000, 0}) {
        std::vector<double> key(n);
        std::uniform_int_distribution<int> level(0, std::max(levels - 1, 0));
        std::uniform_real_distribution<double> u(0, 1);
        for (auto& v : key) v = levels == 0 ? u(gen) : level(gen);
        SCOPED_TRACE("n " + std::to_string(n) + ", levels " + std::to_string(levels));
        EXPECT_EQ(IndexOrder(key), LiteralShellOrder(key));
      }
      // Two sites interleaved row by row; the same run by run; descending
      // values with repeats.
      std::vector<double> alternating(n), runs(n), descending(n);
      for (int i = 0; i < n; ++i) {
        alternating[i] = i % 2;
        runs[i] = (i / 7) % 2;
        descending[i] = (n - i) / 3;
      }
      SCOPED_TRACE("n " + std::to_string(n));
      EXPECT_EQ(IndexOrder(alternating), LiteralShellOrder(alternating));
      EXPECT_EQ(IndexOrder(runs), LiteralShellOrder(runs));
      EXPECT_EQ(IndexOrder(descending), LiteralShellOrder(descending));
    }
  }
}

// -0 and +0 compare equal, so where each ends up follows the procedure,
// also in a sort of the values alone; NaN is compared as the procedure
// compares it (never less, never greater), also one NaN among many keys.
TEST(Sorting, SignedZerosAndNaNFollowTheProcedure) {
  const double nan = std::numeric_limits<double>::quiet_NaN();
  std::vector<std::vector<double>> cases = {
      {0.0, -0.0, 1, -0.0, 0.0, -1, 0.0, -0.0},
      {3, nan, 1, 2, nan, 0, 5, 4, 1},
      std::vector<double>(600),
  };
  for (size_t i = 0; i < cases[2].size(); ++i) cases[2][i] = static_cast<double>(i % 7);
  cases[2][10] = nan;
  for (const auto& key : cases) {
    const std::vector<int32_t> order = LiteralShellOrder(key);
    EXPECT_EQ(IndexOrder(key), order);
    TDynamicDoubleArray values = TDynamicDoubleArray::FromVector(key);
    SortDoubles(values);
    for (size_t i = 0; i < key.size(); ++i) {
      const double expected = key[order[i]];
      EXPECT_EQ(std::signbit(values[static_cast<int>(i)]), std::signbit(expected));
      EXPECT_EQ(std::isnan(values[static_cast<int>(i)]), std::isnan(expected));
      if (!std::isnan(expected)) {
        EXPECT_EQ(values[static_cast<int>(i)], expected);
      }
    }
  }
}

// Keys of one or two bit patterns are ranked in one pass and the sorted key
// written out as two runs; its bits and the companion follow the literal
// order, at the edge sizes and with zeros of both signs (equal, so one
// value; beside a third pattern, the general way). A single key of a third
// value, in the last place or inside the array, must be seen wherever the
// scan's blocks end.
TEST(Sorting, TwoLevelKeysCarryTheirBitsAndCompanions) {
  std::mt19937 gen(5);
  std::uniform_int_distribution<int> pick(0, 2);
  const std::vector<std::vector<double>> alphabets = {{0, 1}, {-0.0, 0.0}, {-0.0, 1}, {2.5, -7}, {3}, {-0.0, 0.0, 1}};
  for (const auto& alphabet : alphabets) {
    for (int n : {0, 1, 2, 15, 16, 17, 255, 256, 257, 4097}) {
      for (int stray : {-1, n - 1, 263}) {
        std::vector<double> key(n);
        for (auto& v : key) v = alphabet[pick(gen) % alphabet.size()];
        if (stray >= 0 && stray < n) key[stray] = 0.5;
        const std::vector<int32_t> order = LiteralShellOrder(key);
        TDynamicDoubleArray sorted = TDynamicDoubleArray::FromVector(key), companion(n);
        for (int i = 0; i < n; ++i) companion[i] = i;
        SortDoublesWithDoubles(sorted, companion);
        SCOPED_TRACE("n " + std::to_string(n) + ", first key " + std::to_string(alphabet[0]) + ", stray " +
                     std::to_string(stray));
        for (int i = 0; i < n; ++i) {
          ASSERT_EQ(companion[i], order[i]) << "place " << i;
          ASSERT_EQ(std::bit_cast<uint64_t>(sorted[i]), std::bit_cast<uint64_t>(key[order[i]])) << "place " << i;
        }
      }
    }
  }
}

// Every key sequence of a few keys over a small alphabet: the tie order of
// every pass (merges of interleaved chains, chains of uneven lengths, gaps
// that are not halves) against the literal procedure.
TEST(Sorting, OrderIsTheLiteralProceduresOnEverySmallInput) {
  for (const auto& [alphabet, longest] : {std::pair{2, 12}, std::pair{3, 8}, std::pair{5, 6}}) {
    for (int n = 0; n <= longest; ++n) {
      std::vector<double> key(n, 0.0);
      int combinations = 1;
      for (int i = 0; i < n; ++i) combinations *= alphabet;
      for (int code = 0; code < combinations; ++code) {
        for (int i = 0, rest = code; i < n; ++i, rest /= alphabet) key[i] = rest % alphabet;
        const std::vector<int32_t> expected = LiteralShellOrder(key);
        const std::vector<int32_t> actual = IndexOrder(key);
        if (actual != expected) {
          ADD_FAILURE() << "alphabet " << alphabet << ", n " << n << ", code " << code;
          return;
        }
      }
    }
  }
}

// Every size up to 500, and sizes around powers of two and not, on the
// shapes monitoring data has: two sites, tenths of a unit, censored values
// at one limit, sorted and reversed runs, one value throughout, values
// with ties too many to count one by one, and two levels in order, a few
// out of place or none, or repeating every 375 places (passes that move
// nothing or a few windows, also before one that moves much).
TEST(Sorting, OrderIsTheLiteralProceduresAtEverySize) {
  std::mt19937 gen(11);
  std::vector<int> sizes;
  for (int n = 2; n <= 500; ++n) sizes.push_back(n);
  for (int n : {1000, 1023, 1024, 1025, 3000, 4095, 4096, 4097, 6000, 10000, 16383, 20000, 30001}) sizes.push_back(n);
  for (int n : sizes) {
    std::uniform_real_distribution<double> u(0, 1);
    std::vector<std::vector<double>> shapes(12, std::vector<double>(n));
    for (int i = 0; i < n; ++i) {
      shapes[0][i] = i % 2;                                       // two sites alternating
      shapes[1][i] = u(gen) < 0.5;                                // two levels at random
      shapes[2][i] = std::floor(u(gen) * 1000 + 0.5) / 10;        // tenths of 0..100
      shapes[3][i] = u(gen);                                      // distinct
      shapes[4][i] = u(gen) < 0.7 ? 0.5 : u(gen);                 // most at a detection limit
      shapes[5][i] = i / 4;                                       // sorted with ties
      shapes[6][i] = (n - i) / 3;                                 // reversed with ties
      shapes[7][i] = 7;                                           // all equal
      shapes[8][i] = std::floor(u(gen) * n / 2);                  // many values, many ties
      shapes[9][i] = (i >= n / 2) != (u(gen) < 0.002);            // two levels, nearly in order
      shapes[10][i] = i >= n / 3;                                 // two levels in order
      shapes[11][i] = i % 375 < 187;                              // two levels in a cycle
    }
    for (size_t s = 0; s < shapes.size(); ++s) {
      if (IndexOrder(shapes[s]) != LiteralShellOrder(shapes[s])) {
        ADD_FAILURE() << "n " << n << ", shape " << s;
        return;
      }
    }
  }
}

// Just below a power of two the procedure makes one pass more than it has
// gaps (its pass count is rounded up there); that pass has gap 0 and must
// change nothing.
TEST(Sorting, SizesJustBelowAPowerOfTwoKeepTheirOrder) {
  const int n = (1 << 18) - 1;
  std::vector<double> ascending(n), descending(n);
  for (int i = 0; i < n; ++i) {
    ascending[i] = i / 128;  // 2048 values
    descending[i] = (n - i) / 3;
  }
  EXPECT_EQ(IndexOrder(ascending), LiteralShellOrder(ascending));
  EXPECT_EQ(IndexOrder(descending), LiteralShellOrder(descending));
}

// Sorts large enough that chains outgrow the cache and are taken a pass at
// a time, at a power of two less and plus one, at a million, and at sizes
// whose gaps stop halving early (odd sizes, 10^6 = 2^6 * 15625). Kept to
// the cases that reach a path the smaller tables do not: the literal
// oracle is slow in sanitizer builds, and quadratic on alternating sites
// at 2^k + 1. Nearly sorted keys (pairs of equal keys, one in a hundred
// moved a little) are sorted by passes that move only a few windows of a
// chain, with ranks held in two bytes (50,001 values) and in four (65,537).
// Two levels repeating every 25 places, at 25 * 2^12 keys: every pass
// down to gap 25 moves nothing, and the one after moves much, on chains
// longer than are read from the place order and then merged. Two levels
// with one high key in a hundred, and in long runs, at 2^18 and at sizes
// whose gaps halve and then do not: the passes that move only the places
// between the chains' runs of low and high keys meet narrow and wide
// windows at either end of the chains.
TEST(Sorting, OrderIsTheLiteralProceduresOnLargeSorts) {
  std::mt19937 gen(13);
  std::uniform_real_distribution<double> u(0, 1);
  enum { kAlternating, kTwoAtRandom, kSevenValues, kTenths, kManyTies, kNearlySorted, kCycle, kRareHigh, kLongRuns };
  const std::vector<std::pair<int, std::vector<int>>> cases = {
      {100003, {kSevenValues, kTenths, kManyTies, kNearlySorted}},
      {(1 << 17) - 1, {kAlternating}},
      {(1 << 17) + 1, {kTwoAtRandom, kSevenValues, kNearlySorted}},
      {1000000, {kAlternating, kTwoAtRandom}},
      {(1 << 20) - 1, {kTwoAtRandom}},
      {25 << 12, {kCycle}},
      {1 << 18, {kRareHigh, kLongRuns}},
      {1000000, {kRareHigh}},
      {(1 << 17) + 8, {kLongRuns}},
  };
  for (const auto& [n, shapes] : cases) {
    for (int shape : shapes) {
      std::vector<double> key(n);
      for (int i = 0; i < n; ++i) {
        switch (shape) {
          case kAlternating: key[i] = i % 2; break;
          case kTwoAtRandom: key[i] = u(gen) < 0.5; break;
          case kSevenValues: key[i] = std::floor(u(gen) * 7); break;
          case kTenths: key[i] = std::floor(u(gen) * 1000 + 0.5) / 10; break;
          case kNearlySorted: key[i] = i / 2; break;
          case kCycle: key[i] = i % 25 < 12; break;
          case kRareHigh: key[i] = u(gen) < 0.01; break;
          case kLongRuns: key[i] = (i / 4099) % 2; break;
          default: key[i] = std::floor(u(gen) * n / 2); break;
        }
      }
      if (shape == kNearlySorted)
        for (int i = 0; i + 64 < n; ++i)
          if (u(gen) < 0.01) std::swap(key[i], key[i + 1 + static_cast<int>(u(gen) * 63)]);
      EXPECT_TRUE(IndexOrder(key) == LiteralShellOrder(key)) << "n " << n << ", shape " << shape;
    }
  }
}
