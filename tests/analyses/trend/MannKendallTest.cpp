// The Mann-Kendall engine: its worked cases, R's Kendall
// test and scipy's Theil-Sen slope on real and constructed series
// (tests/reference/trend/mann_kendall.R and sen_slopes.py), and the exact
// small-sample tables against R's exact distribution.
#include "ScopedSwap.h"
#include "MannKendall.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <fstream>
#include <string>
#include <vector>

#include "CovariateAdjustment.h"
#include "CsvFixture.h"
#include "PairwiseOracle.h"
#include "Tolerance.h"

namespace {

// Agreement with R and scipy: both compute in doubles; our normal tail is
// extended precision and our sums come in another order.
constexpr double kPeerTolerance = 1e-9;

TMannKendall RunEngine(const std::vector<double>& x, const std::vector<double>& t) {
  TMannKendall mk;
  mk.Values = TDynamicDoubleArray::FromVector(x);
  mk.Dates = TDynamicDateArray::FromVector(t);
  mk.Compute();
  return mk;
}

std::vector<double> Days(int n) {
  std::vector<double> t;
  for (int i = 0; i < n; ++i) t.push_back(40000 + i);
  return t;
}

TEST(MannKendall, WorkedCases) {
  struct TCase {
    std::string Name;
    std::vector<double> X, T;
    double S, Variance, P, Sen, Lower, Upper;
    int Ties;
  };
  const std::vector<TCase> cases = {
      {"rising", {1, 2, 3, 4}, Days(4), 6, 8.666667, 0.042, 365.25, 365.25, UndefinedLimit, 0},
      // S odd for n = 4: the mean of two table entries; the lower limit
      // extrapolates below the smallest slope 0.
      {"tie", {1, 1, 2, 3}, Days(4), 5, 7.666667, 0.1045, 304.375, -50.66006, UndefinedLimit, 1},
      {"two values", {1, 5}, Days(2), 0, 1, 1, 0, 0, 0, 0},
      {"all on one date", {1, 2, 3, 4}, {9, 9, 9, 9}, 0, 8.666667, 0.625, 0, 0, 0, 0},
      {"all equal", {2, 2, 2, 2, 2}, Days(5), 0, 0, 0.592, 0, 0, 0, 4},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.Name);
    const TMannKendall mk = RunEngine(c.X, c.T);
    EXPECT_EQ(mk.S, c.S);
    EXPECT_NEAR(mk.Variance, c.Variance, 1e-6);
    EXPECT_NEAR_REL(mk.P, c.P, 1e-12);
    EXPECT_NEAR(mk.SenSlope, c.Sen, 1e-9);
    EXPECT_NEAR(mk.LowerLimit, c.Lower, 1e-5);
    EXPECT_NEAR(mk.UpperLimit, c.Upper, 1e-9);
    EXPECT_EQ(mk.Ties, c.Ties);
  }
  EXPECT_NEAR(RunEngine({1, 2, 3, 4}, Days(4)).Z, 1.698416, 1e-6);
  EXPECT_EQ(RunEngine({2, 2, 2, 2, 2}, Days(5)).Z, 0);
}

TEST(MannKendall, ExactTableLookups) {
  struct TCase {
    int N;
    double S, P;
  };
  const std::vector<TCase> cases = {
      {6, 0, 0.5},            // entry 0 of a table starting at s = 1
      {6, 2, (0.5 + 0.36) / 2},  // even S in an odd table (ties)
      {6, -3, 0.36},          // the sign does not matter: one-sided tail of |S|
      {3, 3, 1},              // below the tables
      {11, 40, 1},            // above the tables
      {10, 39, 0.000045},
      // The n = 10 table runs up to 45: exactly 54, 10 and 1 of the 10!
      // orderings reach 41, 43 and 45.
      {10, 41, 54.0 / 3628800},
      {10, 43, 10.0 / 3628800},
      {10, 45, 1.0 / 3628800},
      {10, 44, (10.0 / 3628800 + 1.0 / 3628800) / 2},
      {10, 47, 1.0 / 3628800},
  };
  for (const auto& c : cases) EXPECT_EQ(TMannKendall::ExactP(c.N, c.S), c.P) << c.N << " " << c.S;
}

// Each table entry is R's exact probability to within one unit of its last
// printed digit (most are rounded, a few cut off: 0.00019 for 0.0001984),
// except the n = 10 entry for s = 39 (0.000045), which the program has
// always printed although the exact value is 0.0000576. The added n = 10
// entries are exact fractions; R's exact routine agrees to about 1e-10.
TEST(MannKendall, ExactTablesAgreeWithRsExactTest) {
  const TCsvTable exact = ReadCsvFixture("trend/mk_exact_r.csv");
  ASSERT_EQ(exact.Rows.size(), 86u);  // every s >= 0 for n = 4..10
  for (const auto& row : exact.Rows) {
    const int n = static_cast<int>(row[0]);
    const double s = row[1], expected = row[2];
    const double table = TMannKendall::ExactP(n, s);
    if (n == 10 && s == 39) {
      EXPECT_EQ(table, 0.000045);
      continue;
    }
    if (n == 10 && s > 39) {
      EXPECT_NEAR_REL(table, expected, 1e-9) << "n=" << n << " s=" << s;
      continue;
    }
    // Printed with two (three for 0.625, 0.592, ...) significant digits.
    const double unit = std::pow(10.0, std::floor(std::log10(table)) - 1);
    EXPECT_LE(std::fabs(table - expected), unit) << "n=" << n << " s=" << s;
  }
}

std::vector<std::string> SeriesIds() {
  std::ifstream in(TestDataPath("trend/series_ids.txt"));
  std::vector<std::string> ids;
  for (std::string id; in >> id;) ids.push_back(id);
  return ids;
}

struct TSeriesData {
  std::vector<double> T, X, C;
};

TSeriesData ReadSeries(const std::string& id) {
  const TCsvTable table = ReadCsvFixture("trend/series_" + id + ".csv");
  TSeriesData s;
  for (const auto& row : table.Rows) {
    s.T.push_back(row[0]);
    s.X.push_back(row[1]);
    if (row.size() > 2) s.C.push_back(row[2]);
  }
  return s;
}

// S, variance, Z and P against R's cor.test(t, x, method = "kendall",
// exact = FALSE, continuity = TRUE); Sen slope against scipy's theilslopes
// and the limits against the rank rule computed from all slopes.
TEST(MannKendall, AgreesWithRAndScipy) {
  const std::vector<std::string> ids = SeriesIds();
  const TCsvTable r = ReadCsvFixture("trend/mk_r.csv");
  const TCsvTable sen = ReadCsvFixture("trend/mk_sen_scipy.csv");
  ASSERT_EQ(r.Rows.size(), ids.size());
  for (size_t k = 0; k < ids.size(); ++k) {
    SCOPED_TRACE(ids[k]);
    const TSeriesData s = ReadSeries(ids[k]);
    const TMannKendall mk = RunEngine(s.X, s.T);
    const auto& e = r.Rows[k];
    const int n = static_cast<int>(e[r.Column("n")]);
    EXPECT_EQ(mk.S, e[r.Column("S")]);
    if (n >= 3) {
      EXPECT_NEAR_REL(mk.Variance, e[r.Column("var")], 1e-12);
    }
    if (!std::isnan(e[r.Column("z")])) {
      EXPECT_NEAR_REL(mk.Z, e[r.Column("z")], kPeerTolerance);
      EXPECT_NEAR_REL(mk.P, e[r.Column("p")], kPeerTolerance);
    } else if (n <= 10) {
      EXPECT_EQ(mk.P, TMannKendall::ExactP(n, mk.S));
    }
    EXPECT_NEAR_REL(mk.Median, e[r.Column("median")], 1e-14);  // R prints 15 digits
    const auto& q = sen.Rows[k];
    EXPECT_NEAR_REL(mk.SenSlope, q[sen.Column("sen")], 1e-13);
    EXPECT_NEAR_REL(mk.LowerLimit, q[sen.Column("lower")], 1e-13);
    EXPECT_NEAR_REL(mk.UpperLimit, q[sen.Column("upper")], 1e-13);
  }
}

// The ozone of 1973 adjusted for wind speed: residuals of R's lm on the
// value scale (linear) or of exp of the log-log line, then the same test.
TEST(MannKendall, CovariateAdjustmentAgreesWithR) {
  const std::vector<std::string> ids = SeriesIds();
  const TCsvTable r = ReadCsvFixture("trend/mk_r.csv");
  const TCsvTable sen = ReadCsvFixture("trend/mk_sen_scipy.csv");
  size_t k = 0;
  while (k < ids.size() && ids[k] != "ozone") ++k;
  ASSERT_LT(k, ids.size());
  const TSeriesData s = ReadSeries("ozone");
  for (const auto& [method, prefix] : {std::pair{cmLinear, std::string("rlin")}, std::pair{cmLogLog, std::string("rlog")}}) {
    SCOPED_TRACE(prefix);
    TMannKendall mk;
    mk.Values = TDynamicDoubleArray::FromVector(s.X);
    mk.Dates = TDynamicDateArray::FromVector(s.T);
    mk.Covariate = TDynamicDoubleArray::FromVector(s.C);
    mk.Adjust = true;
    mk.Method = method;
    mk.Compute();
    ASSERT_TRUE(mk.Adjust);
    const auto& e = r.Rows[k];
    EXPECT_NEAR_REL(mk.VarianceExplained, e[r.Column(method == cmLinear ? "explained_lin" : "explained_log")], 1e-10);
    EXPECT_EQ(mk.AdjS, e[r.Column(prefix + "_S")]);
    EXPECT_NEAR_REL(mk.AdjVariance, e[r.Column(prefix + "_var")], 1e-12);
    EXPECT_NEAR_REL(mk.AdjZ, e[r.Column(prefix + "_z")], kPeerTolerance);
    EXPECT_NEAR_REL(mk.AdjP, e[r.Column(prefix + "_p")], kPeerTolerance);
    EXPECT_NEAR_REL(mk.AdjMedian, e[r.Column(prefix + "_median")], 1e-10);
    const auto& q = sen.Rows[k];
    // Residuals differ from R's in the last bits, so the slopes do too.
    EXPECT_NEAR_REL(mk.AdjSenSlope, q[sen.Column(prefix + "_sen")], 1e-9);
    EXPECT_NEAR_REL(mk.AdjLowerLimit, q[sen.Column(prefix + "_lower")], 1e-9);
    EXPECT_NEAR_REL(mk.AdjUpperLimit, q[sen.Column(prefix + "_upper")], 1e-9);
    // Unadjusted results stay those of the values.
    EXPECT_EQ(mk.S, e[r.Column("S")]);
  }
}

// The fast forms inside the engine against the pair loop on a long series
// with ties: slopes formed one by one, sorted, and the same rule applied.
TEST(MannKendall, SenSlopeEqualsThePairwiseDefinition) {
  std::vector<double> x, t;
  for (int i = 0; i < 2500; ++i) {
    t.push_back(30000 + std::floor(i * 0.8));
    x.push_back(std::round(10 * (3 + std::sin(i * 0.05) + (i % 7) * 0.3 + i * 0.001)) / 10);
  }
  const TMannKendall mk = RunEngine(x, t);
  EXPECT_EQ(mk.S, static_cast<double>(PairwiseKendallS(x, t)));
  const std::vector<double> slopes = PairwiseSortedSlopes(x, t);
  const size_t n = slopes.size();
  const double median = n % 2 ? slopes[n / 2] : (slopes[n / 2 - 1] + slopes[n / 2]) / 2;
  EXPECT_EQ(mk.SenSlope, median * 365.25);
  const double c = 1.645 * std::sqrt(mk.Variance);
  const double r = (n - c) / 2 - 1, u = (n + c) / 2;
  const size_t i = static_cast<size_t>(r), j = static_cast<size_t>(u);
  EXPECT_EQ(mk.LowerLimit, ((r - i) * slopes[i + 1] + (1 - (r - i)) * slopes[i]) * 365.25);
  EXPECT_EQ(mk.UpperLimit, ((u - j) * slopes[j + 1] + (1 - (u - j)) * slopes[j]) * 365.25);
}

// The tie-corrected variance as first defined: sort, list the values
// within 1e-14 of their predecessor, group equal neighbours of the list.
double PlainVariance(std::vector<double> x, int& ties) {
  std::sort(x.begin(), x.end());
  std::vector<double> tied;
  for (size_t p = 1; p < x.size(); ++p)
    if (std::fabs(x[p - 1] - x[p]) < 1e-14) tied.push_back(x[p]);
  ties = static_cast<int>(tied.size());
  double correction = 0;
  for (size_t run = 0; run < tied.size();) {
    size_t next = run + 1;
    while (next < tied.size() && tied[next] == tied[run]) ++next;
    const double t = static_cast<double>(next - run) + 1;
    correction += t * (t - 1) * (2 * t + 5);
    run = next;
  }
  const double n = static_cast<double>(x.size());
  return (n * (n - 1) * (2 * n + 5) - correction) / 18;
}

// S and its variance share one sort of the values and count S on their
// ranks; both against the plain definitions, with ties in values and
// dates, near ties, zeros of both signs, a date of many values, dates out
// of order, and the edge sizes.
TEST(MannKendall, SAndVarianceEqualThePlainDefinitions) {
  struct TKind {
    const char* Name;
    double (*Value)(int);
    double (*Date)(int);
  };
  const TKind kinds[] = {
      {"tenths on tied dates", [](int i) { return std::round(10 * std::fmod(i * 0.618034, 3.0)) / 10; },
       [](int i) { return 25000 + std::floor(i * 0.37); }},
      {"near ties", [](int i) { return 1 + (i % 4) * 1e-15 + (i % 7 == 0 ? 0.5 : 0); },
       [](int i) { return 30000.0 + i; }},
      {"signed zeros", [](int i) { return i % 3 == 0 ? -0.0 : i % 3 == 1 ? 0.0 : (i % 5) - 2.0; },
       [](int i) { return 30000.0 + i / 2; }},
      {"one date of many values", [](int i) { return std::fmod(i * 7.0, 11.0); },
       [](int i) { return i < 100 ? 40000.0 : 40000.0 + i; }},
      {"dates out of order", [](int i) { return std::fmod(i * 0.3, 2.0); },
       [](int i) { return std::fmod(i * 37.0, 101.0); }},
  };
  for (const TKind& kind : kinds) {
    for (const int n : {0, 1, 2, 3, 15, 16, 17, 255, 256, 257}) {
      SCOPED_TRACE(std::string(kind.Name) + " n=" + std::to_string(n));
      std::vector<double> x, t;
      for (int i = 0; i < n; ++i) x.push_back(kind.Value(i)), t.push_back(kind.Date(i));
      std::vector<double> sorted;
      EXPECT_EQ(KendallSBySorting(x.data(), t.data(), n, sorted), PairwiseKendallS(x, t));
      ASSERT_EQ(sorted.size(), x.size());
      EXPECT_TRUE(std::is_sorted(sorted.begin(), sorted.end()));
      int ties = -1, plainTies = -2;
      EXPECT_EQ(TMannKendall::VarianceOfSorted(sorted.data(), n, ties), PlainVariance(x, plainTies));
      EXPECT_EQ(ties, plainTies);
      const TMannKendall mk = RunEngine(x, t);
      EXPECT_EQ(mk.Variance, PlainVariance(x, plainTies));
      EXPECT_EQ(mk.Ties, plainTies);
      EXPECT_EQ(mk.S, n < 3 ? 0 : static_cast<double>(PairwiseKendallS(x, t)));
    }
  }
}

TEST(MannKendall, AdjustmentFailureAndSkips) {
  // A GAM adjustment without a fitting service fails: Adjust is cleared, the
  // values stay, the adjusted results are not computed and the result log
  // gets its line.
  std::vector<std::string> log;
  TScopedSwap<TResultLogWriter> writer(SetResultLogWriter, [&log](const TReportLine& line, TResultLineKind kind) {
    log.push_back(std::to_string(kind) + line.Str());
  });
  TScopedSwap<TGamSmoothWithTests> noService(SetGamSmoothService, {});
  TMannKendall mk;
  mk.Values = {5, 3, 6, 8, 7, 9};
  mk.Dates = {1, 2, 3, 4, 5, 6};
  mk.Covariate = {1, 2, 3, 4, 5, 6};
  mk.Adjust = true;
  mk.Method = cmGam;
  mk.AdjS = 123;
  const TDynamicDoubleArray values = mk.Values;
  mk.Compute();
  EXPECT_FALSE(mk.Adjust);
  EXPECT_TRUE(mk.Values.SameAs(values));
  EXPECT_EQ(mk.AdjS, 123);
  EXPECT_EQ(log, std::vector<std::string>{"0GAM flow adjustment not applied"});

  // Fewer than three slopes: no adjustment, adjusted fields 0, Adjust kept.
  TMannKendall two;
  two.Values = {1, 2};
  two.Dates = {1, 2};
  two.Covariate = {1, 2};
  two.Adjust = true;
  two.Method = cmLinear;
  two.AdjS = 5;
  two.Compute();
  EXPECT_TRUE(two.Adjust);
  EXPECT_EQ(two.AdjS, 0);

  // The same engine after an adjusted group, as a command run uses it: the
  // short group's adjusted row showed the earlier group's median, Z, P and
  // explained share.
  TMannKendall run;
  run.Values = {5, 3, 6, 8, 7, 9};
  run.Dates = {1, 2, 3, 4, 5, 6};
  run.Covariate = {2, 1, 4, 3, 6, 5};
  run.Adjust = true;
  run.Method = cmLinear;
  run.Compute();
  ASSERT_TRUE(run.Adjust);
  ASSERT_NE(run.AdjP, 1);
  for (const std::vector<double>& values : {std::vector<double>{4}, std::vector<double>{4, 7}}) {
    run.Values = TDynamicDoubleArray::FromVector(values);
    run.Dates = TDynamicDateArray::FromVector(Days(static_cast<int>(values.size())));
    run.Covariate = TDynamicDoubleArray::FromVector(values);
    run.Compute();
    EXPECT_TRUE(run.Adjust);
    EXPECT_EQ(run.AdjMedian, run.Median);
    EXPECT_EQ(run.AdjZ, 0);
    EXPECT_EQ(run.AdjP, 1);
    EXPECT_EQ(run.VarianceExplained, 0);
  }
}

}  // namespace
