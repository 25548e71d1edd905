// The LOESS engine against R's loess on data sets R ships (values from
// tests/reference/models/loess/loess_cases.R, and with prior weights from
// loess_weighted.R), and the engine's own rules.
#include "Loess.h"

#include <gtest/gtest.h>

#include <cmath>
#include <fstream>

#include "CsvFixture.h"
#include "MemoryBudget.h"
#include "TestModalUI.h"

namespace {

// Absolute error allowed, relative to the larger of 1 and the value.
::testing::AssertionResult Close(double actual, double expected, double tol) {
  if (std::fabs(actual - expected) <= tol * std::max(1.0, std::fabs(expected)))
    return ::testing::AssertionSuccess();
  return ::testing::AssertionFailure() << "actual " << actual << " expected " << expected << " difference "
                                       << actual - expected;
}

// The cases of R's loess: unweighted ones ("case_<id>.csv", listed in
// cases.csv) and weighted ones ("wcase_<id>.csv", listed in
// weighted_cases.csv, whose data carry a column w).
struct TCaseSet {
  const char* Ids;
  const char* Summary;
  const char* Prefix;  // of the data and prediction files
};
constexpr TCaseSet LoessUnweightedCases{"case_ids.txt", "cases.csv", ""};
constexpr TCaseSet LoessWeightedCases{"weighted_case_ids.txt", "weighted_cases.csv", "w"};

std::vector<std::string> CaseIds(const TCaseSet& set = LoessUnweightedCases) {
  std::ifstream in(TestDataPath(std::string("models/loess/") + set.Ids));
  std::vector<std::string> ids;
  std::string line;
  while (std::getline(in, line))
    if (!line.empty()) ids.push_back(line);
  return ids;
}

struct TCase {
  std::string Id;
  int D, Degree;
  bool Symmetric, Direct, Exact;
  double Span;
  int N;
  double Enp, S, OneDelta, TwoDelta, Trace;
  TDynamicDoubleDoublearray X;
  TDynamicDoubleArray Y, Fitted;
  TDynamicDoubleArray W;  // empty: unweighted
  std::string Prefix;
};

TCase LoadCase(int index, const TCaseSet& set = LoessUnweightedCases) {
  const TCsvTable summary = ReadCsvFixture(std::string("models/loess/") + set.Summary);
  const std::vector<double>& r = summary.Rows.at(index);
  TCase c;
  c.Id = CaseIds(set).at(index);
  c.Prefix = set.Prefix;
  c.D = static_cast<int>(r[summary.Column("d")]);
  c.Degree = static_cast<int>(r[summary.Column("degree")]);
  c.Symmetric = r[summary.Column("symmetric")] != 0;
  c.Direct = r[summary.Column("direct")] != 0;
  c.Exact = r[summary.Column("exact")] != 0;
  c.Span = r[summary.Column("span")];
  c.N = static_cast<int>(r[summary.Column("n")]);
  c.Enp = r[summary.Column("enp")];
  c.S = r[summary.Column("s")];
  c.OneDelta = r[summary.Column("onedelta")];
  c.TwoDelta = r[summary.Column("twodelta")];
  c.Trace = r[summary.Column("trace")];
  const TCsvTable data = ReadCsvFixture("models/loess/" + c.Prefix + "case_" + c.Id + ".csv");
  const bool weighted = !c.Prefix.empty();
  if (weighted) c.W = TDynamicDoubleArray(c.N);
  c.X = TDynamicDoubleDoublearray(c.D);
  for (int j = 0; j < c.D; ++j) c.X[j] = TDynamicDoubleArray(c.N);
  c.Y = TDynamicDoubleArray(c.N);
  c.Fitted = TDynamicDoubleArray(c.N);
  for (int i = 0; i < c.N; ++i) {
    for (int j = 0; j < c.D; ++j) c.X[j][i] = data.Rows[i][j];
    c.Y[i] = data.Rows[i][c.D];
    if (weighted) c.W[i] = data.Rows[i][data.Column("w")];
    c.Fitted[i] = data.Rows[i][data.Column("fit")];
  }
  return c;
}

bool FitCase(const TCase& c, TLoess& lo) {
  return lo.Fit(c.Y, c.X, c.Span, c.Degree, true, {}, {}, !c.Symmetric, c.Direct ? "direct" : "interpolate",
                c.Exact ? "exact" : "approximate", c.W);
}

void CheckFitAndStatistics(const TCase& c) {
  TTestModalUI ui;
  SCOPED_TRACE(c.Id);
  TLoess lo;
  ASSERT_TRUE(FitCase(c, lo));
  EXPECT_TRUE(ui.MessageTexts().empty()) << ui.MessageTexts().front();
  const double tol = 1e-10;
  for (int i = 0; i < c.N; ++i) EXPECT_TRUE(Close(lo.Fitted[i], c.Fitted[i], tol)) << "observation " << i;
  EXPECT_TRUE(Close(lo.Trace, c.Trace, tol));
  EXPECT_TRUE(Close(lo.OneDelta, c.OneDelta, tol));
  EXPECT_TRUE(Close(lo.TwoDelta, c.TwoDelta, tol));
  EXPECT_TRUE(Close(lo.ENP, c.Enp, tol));
  EXPECT_TRUE(Close(lo.ResidualScale, c.S, tol));
}

void CheckPredictionWithLimits(const TCase& c) {
  TTestModalUI ui;
  SCOPED_TRACE(c.Id);
  TLoess lo;
  ASSERT_TRUE(FitCase(c, lo));
  const TCsvTable p = ReadCsvFixture("models/loess/" + c.Prefix + "predict_" + c.Id + ".csv");
  const int m = static_cast<int>(p.Rows.size());
  TDynamicDoubleDoublearray points(c.D);
  for (int j = 0; j < c.D; ++j) {
    points[j] = TDynamicDoubleArray(m);
    for (int i = 0; i < m; ++i) points[j][i] = p.Rows[i][j];
  }
  TDynamicDoubleArray fit, se, upper, lower;
  lo.Predict(points, true, fit, se);
  ASSERT_EQ(fit.Length(), m);
  ASSERT_EQ(se.Length(), m);
  lo.ConfidenceLimits(fit, se, m, 0.95, upper, lower);
  for (int i = 0; i < m; ++i) {
    SCOPED_TRACE(i);
    EXPECT_TRUE(Close(fit[i], p.Rows[i][p.Column("fit")], 1e-8));
    EXPECT_TRUE(Close(se[i], p.Rows[i][p.Column("se")], 1e-8));
    EXPECT_TRUE(Close(lower[i], p.Rows[i][p.Column("lower")], 1e-6));
    EXPECT_TRUE(Close(upper[i], p.Rows[i][p.Column("upper")], 1e-6));
  }
}

}  // namespace

class LoessAgainstR : public ::testing::TestWithParam<int> {};

TEST_P(LoessAgainstR, FitAndStatistics) { CheckFitAndStatistics(LoadCase(GetParam())); }

TEST_P(LoessAgainstR, PredictionWithLimits) { CheckPredictionWithLimits(LoadCase(GetParam())); }

INSTANTIATE_TEST_SUITE_P(Cases, LoessAgainstR, ::testing::Range(0, 13),
                         [](const ::testing::TestParamInfo<int>& info) { return CaseIds().at(info.param); });

// The same with prior weights: R's loess(weights = w) for both families,
// degree 1 and 2, one and two predictors and every surface and statistics
// mode. The fit, its statistics and its predictions with their limits are
// those of the weights (the unweighted fit differs in every one).
class WeightedLoessAgainstR : public ::testing::TestWithParam<int> {};

TEST_P(WeightedLoessAgainstR, FitAndStatistics) { CheckFitAndStatistics(LoadCase(GetParam(), LoessWeightedCases)); }

TEST_P(WeightedLoessAgainstR, PredictionWithLimits) {
  CheckPredictionWithLimits(LoadCase(GetParam(), LoessWeightedCases));
}

INSTANTIATE_TEST_SUITE_P(Cases, WeightedLoessAgainstR, ::testing::Range(0, 11),
                         [](const ::testing::TestParamInfo<int>& info) { return CaseIds(LoessWeightedCases).at(info.param); });

// Exact statistics hold the n x n operator: a fit whose operator passes the
// memory free is refused before it allocates, with a message saying what it
// needs and what to choose instead; one observation fewer still runs, and
// approximate statistics need no operator. The limit stands for a machine
// small enough that the test needs no large memory.
TEST(LoessMemory, ExactStatisticsBeyondTheMemoryAreRefused) {
  const int limitN = 300;
  const uint64_t limit = TLoess::OperatorBytes(limitN, limitN);
  struct TRestore {
    ~TRestore() { SetAvailableMemoryOverride(std::nullopt); }
  } restore;
  SetAvailableMemoryOverride(limit);
  auto fit = [](int n, const char* surface, const char* statistics, TLoess& lo) {
    TDynamicDoubleDoublearray x(1);
    x[0] = TDynamicDoubleArray(n);
    TDynamicDoubleArray y(n);
    for (int i = 0; i < n; ++i) {
      x[0][i] = i;
      y[i] = std::sin(i / 20.0) + 0.01 * (i % 7);
    }
    return lo.Fit(y, x, 0.5, 2, false, {}, {}, true, surface, statistics);
  };
  struct TCase {
    int N;
    const char* Surface;
    const char* Statistics;
    bool Runs;
  };
  for (const TCase& c : {TCase{limitN, "direct", "exact", true}, TCase{limitN + 1, "direct", "exact", false},
                         TCase{limitN + 1, "interpolate", "exact", false},
                         TCase{limitN + 1, "direct", "approximate", true}}) {
    SCOPED_TRACE(std::to_string(c.N) + " " + c.Surface + " " + c.Statistics);
    TTestModalUI ui;
    TLoess lo;
    EXPECT_EQ(fit(c.N, c.Surface, c.Statistics, lo), c.Runs);
    EXPECT_EQ(lo.Failed, !c.Runs);
    if (c.Runs) {
      EXPECT_TRUE(ui.MessageTexts().empty());
      EXPECT_GT(lo.OneDelta, 0);
      continue;
    }
    ASSERT_EQ(ui.MessageTexts().size(), 1u);
    EXPECT_EQ(ui.MessageTexts()[0], "Exact statistics for 301 observations need " +
                                        MemorySizeText(TLoess::OperatorBytes(301, 301)) + " of memory, more than the " +
                                        MemorySizeText(limit) +
                                        " this computer has free\rChoose Approximate statistics for data of this size");
    // Refused before anything of the size of the operator was made.
    EXPECT_TRUE(lo.Fitted.Empty() || lo.Trace == 0);
  }
  // Refused at any size whose operator would not fit: 60,000 observations
  // need 28.8 GB.
  EXPECT_EQ(MemorySizeText(TLoess::OperatorBytes(60000, 60000)), "28.8 GB");
}
// A bisquare update that leaves every observation near a fitting point
// without weight (pressure at a span of 30 %: the upper end lies beyond six
// median absolute residuals of the tiny lower-end ones) ends the robust
// passes; the fit is that of the pass before, here R's gaussian fit
// (tests/reference/plot/pressure_curves.R). The fit used to fail without a
// word. Prior weights of 0 around a fitting point are refused with a
// message.
TEST(LoessRobustness, AnUpdateWithoutWeightNearAPointKeepsThePassBefore) {
  const TCsvTable data = ReadCsvFixture("plot/pressure_curves.csv");
  const TCsvTable r = ReadCsvFixture("plot/pressure_loess.csv");
  const int n = static_cast<int>(data.Rows.size());
  TDynamicDoubleDoublearray x(1);
  x[0] = TDynamicDoubleArray(n);
  TDynamicDoubleArray y(n);
  for (int i = 0; i < n; ++i) {
    x[0][i] = data.Rows[i][data.Column("x")];
    y[i] = data.Rows[i][data.Column("y")];
  }
  {
    TTestModalUI ui;
    TLoess lo;
    ASSERT_TRUE(lo.Fit(y, x, 0.3, 1, false, {}, {}, false, "interpolate", "approximate"));
    EXPECT_TRUE(ui.MessageTexts().empty());
    EXPECT_TRUE(lo.RobustnessCutShort);
    EXPECT_EQ(lo.Iterations, 0);
    for (int i = 0; i < n; ++i)
      EXPECT_TRUE(Close(lo.Fitted[i], data.Rows[i][data.Column("loess")], 1e-10)) << i;
    EXPECT_TRUE(Close(lo.ENP, r.Rows[0][r.Column("enp")], 1e-10));
    EXPECT_TRUE(Close(lo.ResidualScale, r.Rows[0][r.Column("s")], 1e-10));
    EXPECT_TRUE(Close(lo.OneDelta, r.Rows[0][r.Column("onedelta")], 1e-10));
    EXPECT_TRUE(Close(lo.TwoDelta, r.Rows[0][r.Column("twodelta")], 1e-10));
    // The gaussian family was never cut short.
    TLoess gaussian;
    ASSERT_TRUE(gaussian.Fit(y, x, 0.3, 1, false, {}, {}, true, "interpolate", "approximate"));
    EXPECT_FALSE(gaussian.RobustnessCutShort);
  }
  {
    TTestModalUI ui;
    TDynamicDoubleArray w(n);
    for (int i = 0; i < n; ++i) w[i] = i < n / 2 ? 0 : 1;
    TLoess lo;
    EXPECT_FALSE(lo.Fit(y, x, 0.3, 1, false, {}, {}, true, "interpolate", "approximate", w));
    EXPECT_EQ(ui.MessageTexts(),
              std::vector<std::string>{"Every observation near a fitting point has weight 0: make the span bigger"});
  }
}
