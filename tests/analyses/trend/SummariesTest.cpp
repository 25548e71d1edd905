// Kruskal-Wallis, false discovery rate, equivalence, descriptive statistics
// and autocorrelation against R (tests/reference/trend/summaries.R) and
// statsmodels (equivalence.py), with the edge cases of their engines.
#include <gtest/gtest.h>

#include <algorithm>
#include <bit>
#include <cmath>
#include <cstdint>
#include <fstream>
#include <string>
#include <vector>

#include "AutoCorrelation.h"
#include "CsvFixture.h"
#include "DateTime.h"
#include "Equivalence.h"
#include "FalseDiscoveryRate.h"
#include "Kruskal.h"
#include "Statistics.h"
#include "Tolerance.h"

namespace {

// Our chi-square and t probabilities use the program's own series and
// continued fractions (converged to about 3e-10 relative), R and scipy
// their own.
constexpr double kProbabilityTolerance = 1e-8;
// Tail probabilities are formed as 1 - F in doubles by every peer: below
// this (in %) only the absolute error of that difference is meaningful.
constexpr double kTailFloor = 1e-4;

std::vector<double> Column(const TCsvTable& table, int column) {
  std::vector<double> values;
  for (const auto& row : table.Rows) values.push_back(row[column]);
  return values;
}

// --- Kruskal-Wallis -----------------------------------------------------------

TKruskal Kruskal(const std::vector<double>& values, const std::vector<int>& groups, int k) {
  TKruskal kw;
  kw.Values = TDynamicDoubleArray::FromVector(values);
  kw.CategoryIndex = TDynamicIntegerArray::FromVector(std::vector<int32_t>(groups.begin(), groups.end()));
  kw.CategoryNames = TDynamicStringArray(k);
  EXPECT_EQ(kw.Compute(), 1);
  return kw;
}

TEST(Kruskal, AgreesWithKruskalTest) {
  const TCsvTable r = ReadCsvFixture("trend/kw_r.csv");
  const TCsvTable ozone = ReadCsvFixture("trend/kw_ozone.csv");
  std::vector<int> months;
  for (double g : Column(ozone, 1)) months.push_back(static_cast<int>(g));
  const TKruskal a = Kruskal(Column(ozone, 0), months, 5);
  EXPECT_NEAR_REL(a.H, r.Rows[0][1], 1e-12);
  EXPECT_NEAR_REL(a.P, r.Rows[0][3], kProbabilityTolerance);
  // The same five months among twelve month names, as a seasonal box plot
  // of May to September asks: R's four degrees of freedom, not eleven.
  const TKruskal year = Kruskal(Column(ozone, 0), months, 12);
  EXPECT_EQ(year.DF, 4);
  EXPECT_NEAR_REL(year.H, r.Rows[0][1], 1e-12);
  EXPECT_NEAR_REL(year.P, r.Rows[0][3], kProbabilityTolerance);
  // Ties across the groups, interleaved.
  const TKruskal b = Kruskal({2, 3, 3, 3, 5, 5, 1, 7, 7, 3}, {0, 0, 0, 1, 1, 1, 1, 2, 2, 2}, 3);
  EXPECT_NEAR_REL(b.H, r.Rows[1][1], 1e-12);
  EXPECT_NEAR_REL(b.P, r.Rows[1][3], kProbabilityTolerance);
  EXPECT_EQ(b.Counts.ToVector(), (std::vector<int32_t>{3, 4, 3}));
  EXPECT_EQ(b.Medians.ToVector(), (std::vector<double>{3, 4, 7}));
}

TEST(Kruskal, EdgeCases) {
  // One value: nothing to compare (the tie correction would be 0/0).
  const TKruskal one = Kruskal({4}, {0}, 2);
  EXPECT_EQ(one.H, 0);
  EXPECT_EQ(one.P, 1);
  EXPECT_EQ(one.RankSDs[0], 1);  // a lone value reports its rank
  // All values equal: no correction, H 0 up to rounding.
  const TKruskal equal = Kruskal({2, 2, 2, 2}, {0, 1, 0, 1}, 2);
  EXPECT_NEAR(equal.H, 0, 1e-12);
  // An empty category: zero results, and no degree of freedom of its own.
  const TKruskal withEmpty = Kruskal({1, 2, 3, 4, 5, 6}, {0, 0, 0, 2, 2, 2}, 3);
  const TKruskal without = Kruskal({1, 2, 3, 4, 5, 6}, {0, 0, 0, 1, 1, 1}, 2);
  EXPECT_EQ(withEmpty.H, without.H);
  EXPECT_EQ(withEmpty.Counts[1], 0);
  EXPECT_EQ(withEmpty.MeanRanks[1], 0);
  EXPECT_EQ(withEmpty.RankSDs[1], 0);
  EXPECT_EQ(withEmpty.DF, 1);
  EXPECT_EQ(withEmpty.P, without.P);
  // Values in one category only: nothing to compare.
  const TKruskal single = Kruskal({1, 2, 3}, {1, 1, 1}, 3);
  EXPECT_EQ(single.DF, 0);
  EXPECT_EQ(single.P, 1);
  // No values: 2, results untouched.
  TKruskal none;
  none.CategoryNames = {"a"};
  none.H = 7;
  EXPECT_EQ(none.Compute(), 2);
  EXPECT_EQ(none.H, 7);
}

// --- False discovery rate -----------------------------------------------------

TEST(FalseDiscoveryRate, AdjustedValuesAgreeWithPAdjust) {
  const TCsvTable r = ReadCsvFixture("trend/fdr_r.csv");
  for (double set : {1.0, 2.0}) {
    std::vector<double> p, expected;
    for (const auto& row : r.Rows)
      if (row[0] == set) {
        p.push_back(row[1]);
        expected.push_back(row[2]);
      }
    TDynamicDoubleArray adjusted;
    int count = -1;
    AdjustPValues(TDynamicDoubleArray::FromVector(p), count, adjusted, 0.05);
    ASSERT_EQ(adjusted.Length(), static_cast<int>(p.size()));
    for (size_t i = 0; i < p.size(); ++i) EXPECT_NEAR_REL(adjusted[static_cast<int>(i)], expected[i], 1e-14);
  }
}

TEST(FalseDiscoveryRate, StepUpRule) {
  TDynamicDoubleArray adjusted;
  int count = -1;
  const TDynamicDoubleArray p = {0.01, 0.04, 0.03, 0.2};
  AdjustPValues(p, count, adjusted, 0.05);
  EXPECT_EQ(count, 1);
  EXPECT_NEAR(adjusted[0], 0.04, 1e-15);
  EXPECT_NEAR(adjusted[1], 4 * 0.04 / 3, 1e-15);
  EXPECT_NEAR(adjusted[2], 4 * 0.04 / 3, 1e-15);
  EXPECT_EQ(adjusted[3], 0.2);
  EXPECT_EQ(p.ToVector(), (std::vector<double>{0.01, 0.04, 0.03, 0.2}));
  AdjustPValues({0.02, 0.02}, count, adjusted, 0.05);
  EXPECT_EQ(adjusted.ToVector(), (std::vector<double>{0.02, 0.02}));
  AdjustPValues({}, count, adjusted, 0.05);
  EXPECT_EQ(count, 0);
  EXPECT_TRUE(adjusted.Empty());

  TDynamicDoubleArray q = {0.5, 0.001};
  EXPECT_EQ(CountSignificant(q, 0.05), 1);
  EXPECT_EQ(q.ToVector(), (std::vector<double>{0.001, 0.5}));
}

TEST(FalseDiscoveryRate, CorrelationPValues) {
  struct TCase {
    double R;
    int N;
    bool Kept;
    double P;  // R: 2 * pt(-|t|, n - 2)
  };
  const std::vector<TCase> cases = {
      {0.5, 12, true, 0.0978546142578125},
      {-0.3, 3, true, 0.806026631958643},
      {0.4, 2, true, 1},  // two pairs: no degrees of freedom
      {-1, 10, false, 0},  // no t value
      {-1.5, 10, false, 0},
      {1, 10, false, 0},
      {0.2, 1, false, 0},
  };
  for (const auto& c : cases) {
    double p = -1;
    EXPECT_EQ(CorrelationPValue(c.R, c.N, p), c.Kept) << c.R << " " << c.N;
    if (c.Kept) {
      EXPECT_NEAR_REL(p, c.P, kProbabilityTolerance) << c.R << " " << c.N;
    }
  }
}

// --- Equivalence --------------------------------------------------------------

TEquivalence Equivalence(const std::vector<double>& a, const std::vector<double>& b, bool paired, double low,
                         double upp, int reference = 0, bool percent = false) {
  TEquivalence e;
  e.ReferenceIndex = reference;
  e.BoundsArePercent = percent;
  std::vector<double> values = a;
  values.insert(values.end(), b.begin(), b.end());
  std::vector<int32_t> sets(a.size(), 0);
  sets.insert(sets.end(), b.size(), 1);
  e.Values = TDynamicDoubleArray::FromVector(values);
  e.SetIndex = TDynamicIntegerArray::FromVector(sets);
  e.SetNames = {"a", "b"};
  e.Paired = paired;
  e.LowerBound = low;
  e.UpperBound = upp;
  e.LevelHe = e.LevelHi = 5;
  EXPECT_EQ(e.Compute(), 1);
  return e;
}

TEST(Equivalence, AgreesWithTTestAndTost) {
  std::ifstream ids(TestDataPath("trend/eq_ids.txt"));
  const TCsvTable r = ReadCsvFixture("trend/eq_r.csv");
  const TCsvTable tost = ReadCsvFixture("trend/eq_statsmodels.csv");
  std::string id;
  for (size_t k = 0; ids >> id; ++k) {
    SCOPED_TRACE(id);
    const TCsvTable data = ReadCsvFixture("trend/eq_" + id + ".csv");
    const std::vector<double> a = Column(data, 0), b = Column(data, 1);
    const auto& e = r.Rows[k];
    const auto& s = tost.Rows[k];
    const TEquivalence ind = Equivalence(a, b, false, s[0], s[1]);
    EXPECT_NEAR_REL(ind.T, std::fabs(e[r.Column("t_ind")]), 1e-12);
    EXPECT_EQ(ind.DF, e[r.Column("df_ind")]);
    EXPECT_NEAR_REL(ind.P0, e[r.Column("p_ind")], kProbabilityTolerance);
    EXPECT_NEAR_REL(ind.SDs[0], e[r.Column("sd_a")], 1e-12);
    EXPECT_NEAR_REL(ind.Means[1], e[r.Column("mean_b")], 1e-12);
    EXPECT_NEAR_REL(ind.PHi, s[tost.Column("p_ind")], kProbabilityTolerance);
    EXPECT_TRUE(NearRel(100 - ind.ConfidenceLower, 100 * s[tost.Column("p_ind_lower")], kProbabilityTolerance, kTailFloor));
    EXPECT_TRUE(NearRel(ind.ConfidenceUpper, 100 * s[tost.Column("p_ind_upper")], kProbabilityTolerance, kTailFloor));
    const TEquivalence pair = Equivalence(a, b, true, s[0], s[1]);
    EXPECT_NEAR_REL(pair.T, std::fabs(e[r.Column("t_pair")]), 1e-12);
    EXPECT_EQ(pair.DF, e[r.Column("df_pair")]);
    EXPECT_NEAR_REL(pair.P0, e[r.Column("p_pair")], kProbabilityTolerance);
    EXPECT_NEAR_REL(pair.PHi, s[tost.Column("p_pair")], kProbabilityTolerance);
    EXPECT_TRUE(NearRel(100 - pair.ConfidenceLower, 100 * s[tost.Column("p_pair_lower")], kProbabilityTolerance, kTailFloor));
    EXPECT_TRUE(NearRel(pair.ConfidenceUpper, 100 * s[tost.Column("p_pair_upper")], kProbabilityTolerance, kTailFloor));
    EXPECT_EQ(pair.PValues.Length(), 3);
  }
}

// Sets of unequal size (tests/reference/trend/equivalence_unequal.R): the
// June and July ozone values, and one May value against July. Weighing
// each SD squared by its count over N agreed with the pooled t test only
// for sets of equal size, and took in a lone value's SD, its mean.
TEST(Equivalence, UnequalSetsAgreeWithThePooledTTest) {
  const TCsvTable data = ReadCsvFixture("trend/eq_unequal.csv");
  const TCsvTable r = ReadCsvFixture("trend/eq_unequal_r.csv");
  ASSERT_EQ(r.Rows.size(), 2u);
  for (const auto& e : r.Rows) {
    const double id = e[r.Column("case")];
    SCOPED_TRACE(id);
    std::vector<double> a, b;
    for (const auto& row : data.Rows)
      if (row[0] == id) (row[1] == 0 ? a : b).push_back(row[2]);
    const TEquivalence eq = Equivalence(a, b, false, -15, 20);
    EXPECT_NEAR_REL(eq.SE, e[r.Column("se")], 1e-12);
    EXPECT_NEAR_REL(eq.T, e[r.Column("t")], 1e-12);
    EXPECT_EQ(eq.DF, e[r.Column("df")]);
    EXPECT_NEAR_REL(eq.P0, e[r.Column("p")], kProbabilityTolerance);
    EXPECT_NEAR_REL(eq.PHi, e[r.Column("p_tost")], kProbabilityTolerance);
    EXPECT_TRUE(NearRel(100 - eq.ConfidenceLower, 100 * e[r.Column("p_lower")], kProbabilityTolerance, kTailFloor));
    EXPECT_TRUE(NearRel(eq.ConfidenceUpper, 100 * e[r.Column("p_upper")], kProbabilityTolerance, kTailFloor));
  }
}

// The difference tested is the other set's less the reference's, paired as
// independent, for either choice of reference: the paired test took set 0 -
// set 1 whatever the reference, and found immer's Y2, 14.6 % below Y1, within
// limits of -5 % and 30 % of Y1 (tests/reference/trend/equivalence_direction.R,
// TOST in R on other - reference).
TEST(Equivalence, TheDifferenceIsTheOtherSetLessTheReference) {
  const TCsvTable immer = ReadCsvFixture("trend/eq_immer.csv");
  const TCsvTable r = ReadCsvFixture("trend/eq_direction_r.csv");
  ASSERT_EQ(r.Rows.size(), 8u);
  for (const auto& c : r.Rows) {
    const bool paired = c[r.Column("paired")] == 1;
    const int reference = static_cast<int>(c[r.Column("reference")]);
    SCOPED_TRACE(std::string(paired ? "paired" : "independent") + ", reference " + std::to_string(reference) +
                 ", limits " + std::to_string(c[r.Column("lower")]) + " " + std::to_string(c[r.Column("upper")]));
    const TEquivalence e = Equivalence(Column(immer, 0), Column(immer, 1), paired, c[r.Column("lower")],
                                       c[r.Column("upper")], reference, true);
    EXPECT_NEAR_REL(e.Diff, c[r.Column("diff")], 1e-12);
    if (paired) {
      EXPECT_NEAR_REL(e.MeanDiff, c[r.Column("diff")], 1e-12);  // the report's paired difference
    }
    EXPECT_NEAR_REL(e.SE, c[r.Column("se")], 1e-12);
    EXPECT_EQ(e.DF, c[r.Column("df")]);
    EXPECT_NEAR_REL(e.P0, c[r.Column("p0")], kProbabilityTolerance);
    EXPECT_NEAR_REL(e.PHi, c[r.Column("p_hi")], kProbabilityTolerance);
    EXPECT_NEAR_REL(e.PHe, c[r.Column("p_he")], kProbabilityTolerance);
    EXPECT_NEAR(e.ConfidenceLower - e.ConfidenceUpper, c[r.Column("posterior")], 1e-6);
    EXPECT_EQ(e.Inequivalent, c[r.Column("p_hi")] > 0.05);
    EXPECT_EQ(e.Equivalent, c[r.Column("p_he")] > 0.05);
  }
}

// A P exactly at alpha rejected Hi but kept He: a difference of exactly the
// upper limit gives both P = 0.5, and at alpha 0.5 both are rejected, as H0
// is, at P <= alpha; just below, both are kept.
TEST(Equivalence, APAtTheLevelRejectsEitherHypothesis) {
  for (const bool paired : {false, true}) {
    SCOPED_TRACE(paired ? "paired" : "independent");
    const std::vector<double> a = {1, 2, 3}, b = {2, 3, 4};  // the means 1 apart, and every pair
    TEquivalence e = Equivalence(a, b, paired, -1, 1);
    if (paired) {
      // Every pair's difference equal: no t statistic, decided by sign.
      EXPECT_EQ(e.SE, 0);
    }
    ASSERT_EQ(e.PHi, 0.5);
    ASSERT_EQ(e.PHe, 0.5);
    for (const auto& [level, kept] : {std::pair{50.0, false}, std::pair{49.999, true}}) {
      e.LevelHe = e.LevelHi = level;
      ASSERT_EQ(e.Compute(), 1);
      EXPECT_EQ(e.Inequivalent, kept) << level;
      EXPECT_EQ(e.Equivalent, kept) << level;
    }
  }
}

TEST(Equivalence, EdgeCases) {
  // A lone value's SD is taken as its mean.
  const TEquivalence single = Equivalence({2}, {5}, false, 0, 0);
  EXPECT_EQ(single.SDs[0], 2);
  EXPECT_EQ(single.SDs[1], 5);
  EXPECT_EQ(single.PValues.Length(), 1);  // both bounds 0

  // Without spread there is no t statistic: defined outputs by sign.
  const TEquivalence flat = Equivalence({3, 3, 3}, {4, 4, 4}, false, -0.5, 0.5);
  EXPECT_EQ(flat.SE, 0);
  EXPECT_EQ(flat.P0, 0);
  EXPECT_EQ(flat.Confidence, 100);
  EXPECT_EQ(flat.ConfidenceLower, 100);  // difference 1 above -0.5
  EXPECT_EQ(flat.ConfidenceUpper, 100);  // and above 0.5
  EXPECT_EQ(flat.PHi, 1);
  EXPECT_FALSE(flat.Equivalent);
  const TEquivalence same = Equivalence({2, 3, 4}, {1, 2, 3}, true, -2, 2);  // every difference -1
  EXPECT_EQ(same.SE, 0);
  EXPECT_EQ(same.P0, 0);
  EXPECT_EQ(same.PHe, 1);
  EXPECT_EQ(same.PHi, 0);
  EXPECT_TRUE(same.Equivalent);
  // One pair: its SD, and so its standard error, is its difference (the
  // other set's value less the reference's), negative when the reference is
  // larger; with no degrees of freedom either order says nothing (P0 1, both
  // confidences 50), not a certain difference.
  for (const auto& [a, b] : {std::pair{1.0, 3.0}, std::pair{3.0, 1.0}}) {
    const TEquivalence pair = Equivalence({a}, {b}, true, -1, 1);
    EXPECT_EQ(pair.SE, b - a);
    EXPECT_EQ(pair.DF, 0);
    EXPECT_EQ(pair.P0, 1) << a;
    EXPECT_EQ(pair.ConfidenceLower, 50) << a;
    EXPECT_EQ(pair.ConfidenceUpper, 50) << a;
  }
  const TEquivalence none = Equivalence({2, 2}, {2, 2}, false, -1, 1);
  EXPECT_EQ(none.P0, 1);
  EXPECT_EQ(none.T, 0);

  // Percent bounds of a negative reference mean swap the limits' signs.
  TEquivalence percent;
  percent.Values = {-10, -12, -11, -9, -13, -10};
  percent.SetIndex = {0, 0, 0, 1, 1, 1};
  percent.SetNames = {"a", "b"};
  percent.LowerBound = -10;
  percent.UpperBound = 10;
  percent.BoundsArePercent = true;
  EXPECT_EQ(percent.Compute(), 1);
  EXPECT_NEAR(percent.LowerAbs, 1.1, 1e-12);
  EXPECT_NEAR(percent.UpperAbs, -1.1, 1e-12);

  // Paired refusals: unequal counts, a missing partner, no pair at all.
  TEquivalence refused;
  refused.SetNames = {"a", "b"};
  refused.Paired = true;
  for (const auto& values : {TDynamicDoubleArray{1, 2, 3, MissingValue},
                             TDynamicDoubleArray{1, MissingValue, MissingValue, 2},
                             TDynamicDoubleArray{MissingValue, MissingValue}}) {
    refused.Values = values;
    refused.SetIndex = values.Length() == 4 ? TDynamicIntegerArray{0, 0, 1, 1} : TDynamicIntegerArray{0, 1};
    EXPECT_EQ(refused.Compute(), 2);
  }
  // Missing values are left out of independent sets.
  const TEquivalence missing = Equivalence({1, MissingValue, 3}, {2, 4}, false, 0, 0);
  EXPECT_EQ(missing.Counts[0], 2);
  EXPECT_EQ(missing.Means[0], 2);
  TEquivalence empty;
  empty.SetNames = {"a", "b"};
  empty.Values = {MissingValue};
  empty.SetIndex = {0};
  EXPECT_EQ(empty.Compute(), 2);
}

// --- Descriptive statistics ---------------------------------------------------

TEST(Statistics, AgreesWithR) {
  const TCsvTable r = ReadCsvFixture("trend/stats_r.csv");
  const TCsvTable nile = ReadCsvFixture("trend/series_nile.csv");
  const TCsvTable big = ReadCsvFixture("trend/stats_big.csv");
  const std::vector<double> flows = Column(nile, 1);
  std::vector<std::vector<double>> samples = {flows};
  for (int d = 0; d < 10; ++d) samples.emplace_back(flows.begin() + d * 10, flows.begin() + d * 10 + 10);
  // Large values with a small spread: a one-pass sum of squares loses it.
  samples.push_back(Column(big, 0));
  ASSERT_EQ(samples.size(), r.Rows.size());
  for (size_t k = 0; k < samples.size(); ++k) {
    SCOPED_TRACE(k);
    TStatistics st;
    st.Data = TDynamicDoubleDoublearray(static_cast<int>(samples[k].size()));
    for (size_t i = 0; i < samples[k].size(); ++i) st.Data[static_cast<int>(i)] = {MissingValue, samples[k][i]};
    ASSERT_EQ(st.Compute(1), 1);
    const auto& e = r.Rows[k];
    EXPECT_EQ(st.N[0][0], e[r.Column("n")]);
    EXPECT_NEAR_REL(st.Mean[0][0], e[r.Column("mean")], 1e-14);
    EXPECT_NEAR_REL(st.Median[0][0], e[r.Column("median")], 1e-14);
    EXPECT_NEAR_REL(st.SD[0][0], e[r.Column("sd")], k + 1 == samples.size() ? 1e-6 : 1e-12);
    EXPECT_NEAR_REL(st.Lag1[0][0], e[r.Column("lag1")], k + 1 == samples.size() ? 1e-6 : 1e-12);
    EXPECT_EQ(st.Minimum[0][0], e[r.Column("min")]);
    EXPECT_EQ(st.Maximum[0][0], e[r.Column("max")]);
    EXPECT_NEAR_REL(st.P25[0][0], e[r.Column("p25")], 1e-14);
    EXPECT_NEAR_REL(st.P75[0][0], e[r.Column("p75")], 1e-14);
  }
}

// The lag-1 autocorrelation pairs only neighbouring rows: UKgas with four
// blanks (tests/reference/trend/lag1_gaps.R) gives R's acf with na.pass,
// undated and dated as one cell alike. Paired across the blanks it was
// R's value of the series with the blanks taken out.
TEST(Statistics, Lag1PairsOnlyNeighbouringRows) {
  const TCsvTable data = ReadCsvFixture("trend/lag1_gaps.csv");
  const TCsvTable r = ReadCsvFixture("trend/lag1_gaps_r.csv");
  const int n = static_cast<int>(data.Rows.size());
  ASSERT_EQ(n, 108);
  for (const bool dated : {false, true}) {
    SCOPED_TRACE(dated ? "dated, overall" : "undated");
    TStatistics st;
    st.Columns = {TDynamicDoubleArray(n)};
    if (dated) st.Dates = TDynamicDateArray(n);
    for (int i = 0; i < n; ++i) {
      const auto& row = data.Rows[i];
      st.Columns[0][i] = row[data.Column("missing")] != 0 ? MissingValue : row[data.Column("value")];
      if (dated) st.Dates[i] = EncodeDate(1960 + i / 4, 3 * (i % 4) + 2, 15);
    }
    if (dated) {
      st.Seasons = {101};
      st.Overall = true;
    }
    ASSERT_EQ(st.Compute(0), 1);
    EXPECT_EQ(st.N[0][0], n - 4);
    EXPECT_NEAR_REL(st.Lag1[0][0], r.Rows[0][r.Column("lag1")], 1e-12);
  }
}

// In the dated layout a blank day is a gap of its cell too: airquality's
// Ozone by month, with blanks inside months, gives R's acf with na.pass over
// each month's days (tests/reference/trend/acf_gaps.R).
TEST(Statistics, DatedCellsPairOnlyNeighbouringDays) {
  const TCsvTable data = ReadCsvFixture("trend/acf_ozone.csv");
  const TCsvTable r = ReadCsvFixture("trend/acf_ozone_r.csv");
  const int n = static_cast<int>(data.Rows.size());
  TStatistics st;
  st.Columns = {TDynamicDoubleArray(n)};
  st.Dates = TDynamicDateArray(n);
  for (int i = 0; i < n; ++i) {
    const auto& row = data.Rows[i];
    st.Columns[0][i] = row[data.Column("missing")] != 0 ? MissingValue : row[data.Column("value")];
    st.Dates[i] = EncodeDate(1973, static_cast<int>(row[0]), static_cast<int>(row[1]));
  }
  st.Seasons = {101, 201, 301, 401, 501, 601, 701, 801, 901, 1001, 1101, 1201};
  ASSERT_EQ(st.Compute(0), 1);
  ASSERT_EQ(st.NYears, 1);
  for (const auto& row : r.Rows) {
    const int month = static_cast<int>(row[0]);
    EXPECT_NEAR_REL(st.Lag1[0][month - 1], row[1], 1e-12) << "month " << month;
  }
}

// A cell without two neighbouring values (one value, or values only between
// blanks) has no lag-1 autocorrelation: R's acf with na.pass gives NA
// (tests/reference/trend/lag1_no_pairs.R), where 0 read as a measured absence
// of correlation. Undated and as dated cells of one month alike.
TEST(Statistics, Lag1WithoutNeighbouringValuesIsMissing) {
  const TCsvTable data = ReadCsvFixture("trend/lag1_no_pairs.csv");
  const TCsvTable r = ReadCsvFixture("trend/lag1_no_pairs_r.csv");
  ASSERT_EQ(r.Rows.size(), 7u);
  for (const auto& expected : r.Rows) {
    const int cell = static_cast<int>(expected[0]);
    std::vector<double> x;
    for (const auto& row : data.Rows)
      if (static_cast<int>(row[0]) == cell) x.push_back(std::isnan(row[1]) ? MissingValue : row[1]);
    const int n = static_cast<int>(x.size());
    for (const bool dated : {false, true}) {
      SCOPED_TRACE(std::string(dated ? "dated" : "undated") + ", cell " + std::to_string(cell));
      TStatistics st;
      st.Columns = {TDynamicDoubleArray::FromVector(x)};
      if (dated) {
        st.Dates = TDynamicDateArray(n);
        for (int i = 0; i < n; ++i) st.Dates[i] = EncodeDate(2001, 6, 1 + i);
        st.Seasons = {101, 201, 301, 401, 501, 601, 701, 801, 901, 1001, 1101, 1201};
      }
      const int s = dated ? 5 : 0;
      if (std::all_of(x.begin(), x.end(), [](double v) { return v == MissingValue; })) {
        EXPECT_EQ(st.Compute(0), 2);
        continue;
      }
      ASSERT_EQ(st.Compute(0), 1);
      if (std::isnan(expected[1])) {
        EXPECT_EQ(st.Lag1[0][s], MissingValue);
      } else {
        EXPECT_NEAR(st.Lag1[0][s], expected[1], 1e-14);
      }
    }
  }
}

TEST(Statistics, SmallCellsAndTheUndatedLayout) {
  struct TCase {
    std::vector<double> X;
    double Median, P25, P75, SD, Lag1;
  };
  const std::vector<TCase> cases = {
      {{7}, 7, 7, 7, 0, MissingValue},
      {{2, 6}, 4, 3, 5, std::sqrt(8.0), -0.5},
      {{5, 3, 1, 4, 2}, 3, 2, 4, std::sqrt(2.5), -0.3},
      {{1, 2, 3, 4}, 2.5, 1.75, 3.25, std::sqrt(5 / 3.0), 0.25},
      {{4, 1, 3, 2}, 2.5, 1.75, 3.25, std::sqrt(5 / 3.0), -0.65},
  };
  for (const auto& c : cases) {
    TStatistics st;
    st.Data = TDynamicDoubleDoublearray(static_cast<int>(c.X.size()) + 1);
    for (size_t i = 0; i < c.X.size(); ++i) st.Data[static_cast<int>(i)] = {c.X[i]};
    st.Data[static_cast<int>(c.X.size())] = {MissingValue};
    ASSERT_EQ(st.Compute(0), 1);
    EXPECT_EQ(st.Median[0][0], c.Median);
    EXPECT_EQ(st.P25[0][0], c.P25);
    EXPECT_EQ(st.P75[0][0], c.P75);
    EXPECT_NEAR(st.SD[0][0], c.SD, 1e-14);
    EXPECT_NEAR(st.Lag1[0][0], c.Lag1, 1e-14);
    EXPECT_EQ(st.N[0][0], static_cast<int>(c.X.size()));
  }
  TStatistics none;
  none.Data = {{MissingValue}, {MissingValue}};
  none.Mean = {{42}};
  EXPECT_EQ(none.Compute(0), 2);
  EXPECT_EQ(none.Mean[0][0], 42);
}

TEST(Statistics, DatedLayout) {
  // Seasons from 1 July: 15 March 2001 belongs to season year 2000. No value
  // in season year 2001; a value in the excluded season counts nowhere.
  TStatistics st;
  st.Seasons = {701, 1001, -101, 401};
  st.Dates = {EncodeDate(2000, 8, 1), EncodeDate(2000, 8, 20), EncodeDate(2001, 2, 1), EncodeDate(2001, 3, 15),
              EncodeDate(2002, 9, 1)};
  st.Data = {{1}, {3}, {100}, {MissingValue}, {5}};
  ASSERT_EQ(st.Compute(0), 1);
  EXPECT_EQ(st.FirstYear, 2000);
  EXPECT_EQ(st.NYears, 3);
  EXPECT_EQ(st.NSeasons, 4);
  EXPECT_EQ(st.YearTable[0][0], 2000);
  EXPECT_EQ(st.YearTable[0][1], 0);
  EXPECT_EQ(st.YearTable[0][3], MissingValue);  // February lies in the excluded season
  for (int s = 1; s <= 4; ++s) EXPECT_EQ(st.YearTable[1][s], MissingValue);
  EXPECT_EQ(st.N[0][0], 2);
  EXPECT_EQ(st.Mean[0][0], 2);
  EXPECT_EQ(st.FirstDates[0][0], EncodeDate(2000, 8, 1));
  EXPECT_EQ(st.LastDates[0][0], EncodeDate(2000, 8, 20));
  EXPECT_EQ(st.N[0][2], static_cast<int>(MissingValue));
  EXPECT_EQ(st.Mean[1][0], MissingValue);
  EXPECT_EQ(st.Mean[2][0], 5);

  st.Overall = true;
  ASSERT_EQ(st.Compute(0), 1);
  EXPECT_EQ(st.NYears, 1);
  EXPECT_EQ(st.FirstYear, 0);
  EXPECT_EQ(st.N[0][0], 3);
}

// The engine read by column (as the commands give it) and by row, and each
// statistic against its plain definition (one loop per sum in row order,
// the extremes and quartiles from a full sort): ties, missing values,
// signed zeros and the edge sizes, undated and dated.
TEST(Statistics, ColumnsEqualRowsAndThePlainDefinitions) {
  for (const int n : {1, 2, 3, 15, 16, 17, 255, 256, 257}) {
    SCOPED_TRACE("n=" + std::to_string(n));
    std::vector<double> x;
    TStatistics byRow, byColumn;
    byRow.Data = TDynamicDoubleDoublearray(n);
    byColumn.Columns = {TDynamicDoubleArray(n), TDynamicDoubleArray(n)};
    TDynamicDateArray dates(n);
    for (int i = 0; i < n; ++i) {
      const double v = i % 11 == 5 ? MissingValue : i % 7 == 3 ? -0.0 : std::round(10 * std::sin(i * 1.3)) / 4;
      byRow.Data[i] = {1.5 * i, v};
      byColumn.Columns[0][i] = 1.5 * i;
      byColumn.Columns[1][i] = v;
      dates[i] = EncodeDate(2000, 1, 1) + 9 * i;
      if (v != MissingValue) x.push_back(v);
    }
    ASSERT_EQ(byRow.Compute(1), 1);
    ASSERT_EQ(byColumn.Compute(1), 1);
    const auto same = [](const TDynamicDoubleDoublearray& a, const TDynamicDoubleDoublearray& b) {
      ASSERT_EQ(a.Length(), b.Length());
      for (int y = 0; y < a.Length(); ++y)
        for (int s = 0; s < a[y].Length(); ++s) EXPECT_EQ(std::bit_cast<uint64_t>(a[y][s]), std::bit_cast<uint64_t>(b[y][s]));
    };
    for (auto table : {&TStatistics::Mean, &TStatistics::Median, &TStatistics::SD, &TStatistics::Lag1,
                       &TStatistics::Maximum, &TStatistics::Minimum, &TStatistics::P25, &TStatistics::P75})
      same(byRow.*table, byColumn.*table);

    const int m = static_cast<int>(x.size());
    double sum = 0;
    for (double v : x) sum += v;
    const double mean = sum / m;
    double squares = 0, lagged = 0;
    for (double v : x) squares += (v - mean) * (v - mean);
    // Only neighbouring rows pair (R's acf with na.pass).
    int pairs = 0;
    for (int i = 0; i + 1 < n; ++i) {
      const double a = byRow.Data[i][1], b = byRow.Data[i + 1][1];
      if (a == MissingValue || b == MissingValue) continue;
      lagged += (a - mean) * (b - mean);
      ++pairs;
    }
    if (std::fabs(squares) < 1e-16) squares = 0;
    const double gapScale = pairs + 1 == m ? 1.0 : static_cast<double>(m) / (pairs + 1);
    std::vector<double> sorted = x;
    std::sort(sorted.begin(), sorted.end());
    EXPECT_EQ(byColumn.Mean[0][0], mean);
    EXPECT_EQ(byColumn.SD[0][0], m > 1 ? std::sqrt(squares / (m - 1)) : 0);
    EXPECT_NEAR(byColumn.Lag1[0][0], pairs == 0 ? MissingValue : squares > 0 ? gapScale * lagged / squares : 0, 1e-15);
    EXPECT_EQ(byColumn.Minimum[0][0], sorted.front());
    EXPECT_EQ(byColumn.Maximum[0][0], sorted.back());
    EXPECT_EQ(byColumn.Median[0][0], m % 2 ? sorted[m / 2] : (sorted[m / 2 - 1] + sorted[m / 2]) / 2);

    // Dated: the same cells from either layout.
    for (TStatistics* st : {&byRow, &byColumn}) {
      st->Dates = dates;
      st->Seasons = {101, 401, 701, 1001};
      ASSERT_EQ(st->Compute(1), 1);
    }
    for (auto table : {&TStatistics::Mean, &TStatistics::Median, &TStatistics::SD, &TStatistics::Lag1,
                       &TStatistics::Maximum, &TStatistics::Minimum, &TStatistics::P25, &TStatistics::P75})
      same(byRow.*table, byColumn.*table);
    EXPECT_EQ(byRow.NYears, byColumn.NYears);
  }
  TStatistics none;
  none.Columns = {TDynamicDoubleArray{MissingValue, MissingValue}};
  EXPECT_EQ(none.Compute(0), 2);
}

// --- Autocorrelation ----------------------------------------------------------

TEST(AutoCorrelation, AgreesWithAcf) {
  const TCsvTable nile = ReadCsvFixture("trend/series_nile.csv");
  const TCsvTable r = ReadCsvFixture("trend/acf_nile_r.csv");
  TAutoCorrelation ac;
  ac.Values = TDynamicDoubleArray::FromVector(Column(nile, 1));
  ac.Dates = TDynamicDateArray::FromVector(Column(nile, 0));
  ac.Seasons = {101};
  EXPECT_EQ(ac.Compute(), 1);
  ASSERT_EQ(ac.Correlations.Length(), 99);
  for (int k = 0; k < 99; ++k) EXPECT_NEAR(ac.Correlations[k], r.Rows[k][1], 1e-12) << "lag " << k + 1;

  TAutoCorrelation small;
  small.Values = {1, 2, 3, 4};
  small.Dates = {1, 2, 3, 4};
  small.Seasons = {101};
  small.Compute();
  EXPECT_EQ(small.Correlations.ToVector(), (std::vector<double>{0.25, -0.3, -0.45}));
}

TEST(AutoCorrelation, MonthlyMediansPairByMonths) {
  // Medians of January, February, March, May and June: lag 1 pairs only
  // months one apart, so March-May waits for lag 2, and April is a gap that
  // counts in the divisor as R's acf with na.pass counts it.
  const std::vector<double> x = {1, 4, 2, 8, 5};
  TAutoCorrelation ac;
  ac.Values = TDynamicDoubleArray::FromVector(x);
  ac.Dates = {EncodeDate(2001, 1, 1), EncodeDate(2001, 2, 1), EncodeDate(2001, 3, 1), EncodeDate(2001, 5, 1),
              EncodeDate(2001, 6, 1)};
  ac.Seasons = {101, 201, 301, 401, 501, 601, 701, 801, 901, 1001, 1101, 1201};
  ac.MedianPerPeriod = true;
  ac.Compute();
  const double m = 4;
  double squares = 0;
  for (double v : x) squares += (v - m) * (v - m);
  const auto d = [&](int i) { return x[i] - m; };
  // Six months from January to June: five lags.
  ASSERT_EQ(ac.Correlations.Length(), 5);
  EXPECT_NEAR(ac.Correlations[0], (d(0) * d(1) + d(1) * d(2) + d(3) * d(4)) / (3 + 1) / (squares / 5), 1e-12);
  EXPECT_NEAR(ac.Correlations[1], (d(0) * d(2) + d(2) * d(3)) / (2 + 2) / (squares / 5), 1e-12);
}

// With a season left out its values (not reduced to medians) have no
// period: they enter no correlation, so they are not counted either
// (airquality's Ozone by monthly medians without July counted 4 medians and
// 26 July values).
TEST(AutoCorrelation, ValuesOfASeasonLeftOutAreNotCounted) {
  TAutoCorrelation ac;
  ac.Values = {1, 4, 7, 7.5, 8, 2};
  ac.Dates = {EncodeDate(2001, 5, 1), EncodeDate(2001, 6, 1), EncodeDate(2001, 7, 2), EncodeDate(2001, 7, 3),
              EncodeDate(2001, 7, 4), EncodeDate(2001, 8, 1)};
  ac.Seasons = {501, 601, -701, 801};
  ac.MedianPerPeriod = true;
  ac.Compute();
  EXPECT_EQ(ac.PresentCount, 3);
  ASSERT_EQ(ac.Correlations.Length(), 3);
  // May, June and August in their places with July a gap: lag 1 pairs only
  // May and June.
  const double m = (1 + 4 + 2) / 3.0, squares = (1 - m) * (1 - m) + (4 - m) * (4 - m) + (2 - m) * (2 - m);
  EXPECT_NEAR(ac.Correlations[0], ((1 - m) * (4 - m)) / (1 + 1) / (squares / 3), 1e-12);
}

// A missing observation is a gap at every lag, in both layouts of the
// series (tests/reference/trend/acf_gaps.R, R's acf with na.pass): UKgas
// with four blank rows by sample (closing the blanks up gave 0.55152 at lag
// 1, R's 0.55515), and presidents by quarterly medians with six quarters
// missing (lags 1-3 were 0.74815, 0.63136, 0.46245 and pairs near the end
// were left out from lag 9 on). A lag without a pair of present values has
// no correlation.
TEST(AutoCorrelation, GapsAtEveryLagAsAcfWithNaPass) {
  {
    const TCsvTable data = ReadCsvFixture("trend/lag1_gaps.csv");
    const TCsvTable r = ReadCsvFixture("trend/acf_gaps_ukgas_r.csv");
    const int n = static_cast<int>(data.Rows.size());
    TAutoCorrelation ac;
    ac.Values = TDynamicDoubleArray(n);
    ac.Dates = TDynamicDateArray(n);
    for (int i = 0; i < n; ++i) {
      const auto& row = data.Rows[i];
      ac.Values[i] = row[data.Column("missing")] != 0 ? MissingValue : row[data.Column("value")];
      ac.Dates[i] = EncodeDate(1960 + i / 4, 3 * (i % 4) + 2, 15);
    }
    ac.Seasons = {101};
    ac.Compute();
    EXPECT_EQ(ac.PresentCount, n - 4);
    ASSERT_EQ(ac.Correlations.Length(), static_cast<int>(r.Rows.size()));
    for (int k = 0; k < ac.Correlations.Length(); ++k)
      EXPECT_NEAR(ac.Correlations[k], r.Rows[k][1], 1e-12) << "UKgas, lag " << k + 1;
  }
  {
    const TCsvTable data = ReadCsvFixture("trend/acf_presidents.csv");
    const TCsvTable r = ReadCsvFixture("trend/acf_presidents_r.csv");
    std::vector<double> values, dates;
    for (const auto& row : data.Rows) {
      if (row[data.Column("missing")] != 0) continue;
      values.push_back(row[data.Column("value")]);
      dates.push_back(EncodeDate(static_cast<int>(row[0]), static_cast<int>(row[1]), 15));
    }
    TAutoCorrelation ac;
    ac.Values = TDynamicDoubleArray::FromVector(values);
    ac.Dates = TDynamicDateArray::FromVector(dates);
    ac.Seasons = {101, 401, 701, 1001};
    ac.MedianPerPeriod = true;
    ac.Compute();
    // The series starts at its first value, a quarter after R's: R's last
    // lag (no pair) is not one of ours.
    ASSERT_EQ(ac.Correlations.Length(), static_cast<int>(r.Rows.size()) - 1);
    EXPECT_TRUE(std::isnan(r.Rows.back()[1]));
    for (int k = 0; k < ac.Correlations.Length(); ++k)
      EXPECT_NEAR(ac.Correlations[k], r.Rows[k][1], 1e-12) << "presidents, lag " << k + 1;
  }
  TAutoCorrelation ac;
  ac.Values = {1, MissingValue, MissingValue, 4, 5};
  ac.Dates = {1, 2, 3, 4, 5};
  ac.Seasons = {101};
  ac.Compute();
  EXPECT_EQ(ac.Correlations[1], MissingValue);
  EXPECT_NE(ac.Correlations[0], MissingValue);
}

}  // namespace
