// Quantile and least-absolute-deviation regression against quantreg's
// rq(method = "br") (quantile.R), and the report of a fit.
#include <gtest/gtest.h>

#include <bit>
#include <cmath>
#include <cstdint>
#include <limits>
#include <map>

#include "L1ScanOracle.h"
#include "QuantileRegression.h"
#include "RegressionFixtures.h"
#include "ScopedSwap.h"
#include "Smoothing.h"
#include "ResultLog.h"
#include "TestModalUI.h"

namespace {
double CheckLoss(const TDynamicDoubleArray& residuals, double tau) {
  double sum = 0;
  for (double r : residuals) sum += r * (tau - (r < 0 ? 1 : 0));
  return sum;
}

}  // namespace

TEST(QuantileRegression, EqualsQuantreg) {
  const TCsvTable expected = ReadCsvFixture("models/regression/quantile.csv");
  struct TKey {
    int Case;
    double Tau;
    bool operator<(const TKey& o) const { return Case != o.Case ? Case < o.Case : Tau < o.Tau; }
  };
  std::map<TKey, std::vector<std::vector<double>>> fits;
  for (const auto& row : expected.Rows) fits[{static_cast<int>(row[0]), row[1]}].push_back(row);
  const std::vector<std::string> stack = {"Air.Flow", "Water.Temp", "Acid.Conc.", "stack.loss"};
  const std::vector<std::string> cars = {"wt", "hp", "qsec", "mpg"};
  int unique = 0;
  for (const auto& [key, rows] : fits) {
    SCOPED_TRACE("case " + std::to_string(key.Case) + " tau " + std::to_string(key.Tau));
    TQuantileRegression q;
    TDynamicDoubleArray coefficients;
    if (key.Case == 4) {
      const auto x = FixtureColumn("mtcars.csv", "wt"), y = FixtureColumn("mtcars.csv", "mpg");
      double slope = 0, intercept = 0;
      ASSERT_TRUE(q.FitLine(TDynamicDoubleArray::FromVector(x), TDynamicDoubleArray::FromVector(y), key.Tau, slope,
                            intercept, false));
      coefficients = {intercept, slope};
    } else if (key.Case == 5) {
      // No predictor: the constant alone.
      auto data = FixtureMatrix("stackloss.csv", {"stack.loss"});
      q.Fit(*data, {"stack.loss"}, key.Tau, 1.0);
      ASSERT_TRUE(q.Solved);
      coefficients = q.Coefficients;
    } else {
      const auto& names = key.Case == 2 ? cars : stack;
      auto data = FixtureMatrix(key.Case == 2 ? "mtcars.csv" : "stackloss.csv", names);
      q.Fit(*data, names, key.Tau, key.Case == 3 ? 0.0 : 1.0);
      ASSERT_TRUE(q.Solved);
      // Without a constant the zero column is reported first.
      coefficients = key.Case == 3 ? q.Coefficients.Copy(1, 3) : q.Coefficients;
      if (key.Case == 3) {
        EXPECT_EQ(q.Coefficients[0], 0);
      }
    }
    ASSERT_EQ(coefficients.Length(), static_cast<int>(rows.size()));
    EXPECT_NEAR_REL(CheckLoss(q.Residuals, key.Tau), rows[0][4], 1e-9);
    double sumAbs = 0;
    for (double r : q.Residuals) sumAbs += std::fabs(r);
    EXPECT_NEAR_REL(q.SumAbsResiduals, sumAbs, 1e-12);
    if (q.Status == l1Unique) {
      ++unique;
      for (size_t k = 0; k < rows.size(); ++k) EXPECT_NEAR_REL(coefficients[static_cast<int>(k)], rows[k][3], 1e-9);
    }
  }
  EXPECT_GE(unique, 6);  // most of these optima are unique
}

TEST(QuantileRegression, MedianEqualsLeastAbsoluteDeviationsButForTheHeading) {
  Decimals = 2;
  const std::vector<std::string> names = {"Air|Flow", "Water.Temp", "Acid.Conc.", "stack.loss"};
  auto data = FixtureMatrix("stackloss.csv", {"Air.Flow", "Water.Temp", "Acid.Conc.", "stack.loss"});
  TQuantileRegression q;
  q.Fit(*data, names, 0.5, 1.0);
  const TDynamicDoubleArray median = q.Coefficients.Copy();
  q.Fit(*data, names, -0.5, 1.0);
  for (int k = 0; k < 4; ++k) EXPECT_EQ(q.Coefficients[k], median[k]);
  const std::vector<std::string> fit = {
      "0  Quantile regression for quantile 0.50|clBlack|clWhite|taLeftjustify|[fsBold]|0",
      "1 BeginTable|1",
      "2 Variable~Coefficient",
      "2 Constant~-39.69",
      "2 Air\xee\x80\x80" "Flow~0.83",
      "2 Water.Temp~0.57",
      "2 Acid.Conc.~-0.06",
      "3 EndTable",
      "0 Successful solution",
      "0 N = 21 Sum of absolute residuals = 42.08",
  };
  std::vector<std::string> both = fit;
  both.push_back("0 Least absolute deviation regression|clBlack|clWhite|taLeftjustify|[fsBold]|0");
  both.insert(both.end(), fit.begin() + 1, fit.end());
  EXPECT_EQ(Lines(q.Report), both);
}

TEST(QuantileRegression, EdgeCases) {
  TTestModalUI ui;
  // Without a constant the zero column never enters: 0, not unique.
  auto data = FixtureMatrix("stackloss.csv", {"Air.Flow", "stack.loss"});
  TQuantileRegression q;
  q.Fit(*data, {"Air.Flow", "stack.loss"}, -0.5, 0.0);
  EXPECT_EQ(q.Coefficients[0], 0);
  EXPECT_EQ(q.Status, l1NonUnique);
  EXPECT_EQ(q.Report[6], "Optimal but non-unique solution");

  // Fewer observations than unknowns: the rest are 0.
  TSomData two;
  two.NObs = 2;
  two.NVar = 4;
  two.SetVarCount(4);
  const double rows[2][4] = {{1, 2, 3, 4}, {2, 1, 5, 7}};
  for (int i = 0; i < 2; ++i)
    for (int j = 0; j < 4; ++j) two.Data[i][j] = rows[i][j];
  TQuantileRegression few;
  few.Fit(two, {"a", "b", "c", "y"}, 0.25, 1.0);
  EXPECT_TRUE(few.Solved);
  int zeros = 0;
  for (double c : few.Coefficients) zeros += c == 0;
  EXPECT_GE(zeros, 2);
  for (double r : few.Residuals) EXPECT_NEAR(r, 0, 1e-12);

  // A line over arrays of different lengths uses the shorter one.
  double slope = 0, intercept = 0;
  TQuantileRegression line;
  line.FitLine({1, 2, 3, 4}, {2, 4, 6, 8, 100, 200}, -0.5, slope, intercept, false);
  EXPECT_NEAR(slope, 2, 1e-12);
  EXPECT_NEAR(intercept, 0, 1e-12);
  // The shared routine reaches the engine once installed.
  TScopedSwap<TQuantileLineFit> fit(SetQuantileLineFit, QuantileLineFit);
  EXPECT_TRUE(FitQuantileLine({1, 2, 3, 4}, {3, 5, 7, 9}, slope, 0.5, intercept, false));
  EXPECT_NEAR(slope, 2, 1e-12);
  EXPECT_NEAR(intercept, 1, 1e-12);
  EXPECT_TRUE(ui.Messages.empty());
}

TEST(QuantileRegression, AMatrixWithoutAResponseIsRefused) {
  // A matrix of no columns tripped an index assertion (the response was
  // read from column -1).
  TTestModalUI ui;
  TSomData data;
  data.NObs = 3;
  data.NVar = 0;
  data.SetVarCount(1);
  TQuantileRegression q;
  q.Fit(data, {}, -0.5, 1.0);
  EXPECT_FALSE(q.Solved);
  EXPECT_EQ(q.Report.Count(), 0);
  EXPECT_EQ(ui.MessageTexts(), std::vector<std::string>{"No variables selected for regression analysis"});
  EXPECT_EQ(ui.Messages[0].Kind, TMsgDlgType::mtError);
}

TEST(QuantileRegression, ABrokenOffSimplexReportsNoSolution) {
  // Infinite responses leave no ratio to pivot on: the fit used to be
  // reported from the unfinished arrays.
  TTestModalUI ui;
  const double inf = std::numeric_limits<double>::infinity();
  TSomData data;
  data.NObs = 3;
  data.NVar = 2;
  data.SetVarCount(2);
  for (int i = 0; i < 3; ++i) {
    data.Data[i][0] = i + 1;
    data.Data[i][1] = inf;
  }
  TQuantileRegression q;
  q.Fit(data, {"x", "y"}, -0.5, 1.0);
  EXPECT_FALSE(q.Solved);
  EXPECT_EQ(ui.MessageTexts(), std::vector<std::string>{"Unspecified value - analysis stopped"});
  EXPECT_EQ(Lines(q.Report), (std::vector<std::string>{
                                  "0 Least absolute deviation regression|clBlack|clWhite|taLeftjustify|[fsBold]|0",
                                  "0 Analysis stopped - no solution"}));
}

TEST(QuantileRegression, HeapRatioTestGivesTheScanningSimplexsAnswersBitForBit) {
  // Continuous data, heavy ties (integers on a few levels, so many ratios
  // are equal and many optima are not unique), repeated rows, a column
  // that depends on another, fewer rows than unknowns, a constant
  // response, golden-ratio sequences (a third of the rows on one
  // hyperplane, and steps through thousands of vertices) and a missing
  // value, at several quantiles: the whole work space must come out the
  // same as from the simplex that scanned for each ratio, and so must a
  // broken-off run's message.
  TTestModalUI ui;
  struct TCase {
    const char* Name;
    int M, N;
    int Levels;  // 0: continuous values
    bool Repeated, Dependent, ConstantResponse;
    bool Lattice = false, Missing = false;
  };
  const std::vector<TCase> cases = {
      {"continuous", 400, 3, 0, false, false, false}, {"continuous large", 3000, 4, 0, false, false, false},
      {"ties", 500, 3, 4, false, false, false},        {"heavy ties", 2000, 2, 2, false, false, false},
      {"repeated rows", 300, 3, 5, true, false, false}, {"dependent column", 200, 4, 0, false, true, false},
      {"few rows", 2, 4, 0, false, false, false},      {"constant response", 100, 3, 3, false, false, true},
      {"lattice", 6000, 4, 0, false, false, false, true},
      {"missing value", 300, 3, 0, false, false, false, false, true},
  };
  auto bits = [](double d) { return std::bit_cast<std::uint64_t>(d); };
  std::uint64_t state = 12345;
  auto next = [&state] {
    state = state * 6364136223846793005ULL + 1442695040888963407ULL;
    return static_cast<double>(state >> 11) / 9007199254740992.0;
  };
  for (const TCase& c : cases)
    for (double t : {-0.5, 0.1, 0.25, 0.5, 0.9}) {
      SCOPED_TRACE(std::string(c.Name) + " t " + std::to_string(t));
      std::vector<double> values(static_cast<size_t>(c.M) * (c.N + 1));
      for (int i = 0; i < c.M; ++i) {
        double* row = &values[static_cast<size_t>(i) * (c.N + 1)];
        if (c.Repeated && i % 3) {
          std::copy(row - (c.N + 1), row, row);
          continue;
        }
        row[0] = 1;
        double y = 0;
        for (int j = 1; j < c.N; ++j) {
          row[j] = c.Levels    ? std::floor(next() * c.Levels)
                   : c.Lattice ? std::fmod((i + 1) * (0.6180339887498949 + 0.0137 * j) + 0.31 * j, 1.0) * 10
                               : next() * 10 - 5;
          y += j * row[j];
        }
        if (c.Dependent) row[c.N - 1] = 2 * row[1];
        const double noise = c.Levels    ? std::floor(next() * c.Levels)
                             : c.Lattice ? std::fmod((i + 1) * 0.7548776662466927, 1.0) * 5
                                         : next() * 4 - 2;
        row[c.N] = c.ConstantResponse ? 3 : y + noise;
        if (c.Missing && i == c.M / 2) row[1] = std::numeric_limits<double>::quiet_NaN();
      }
      struct TRun {
        TOneBasedArray<int> S;
        TOneBasedArray<double> E, X, B;
        TL1Matrix A;
        bool Solved = false;
      };
      auto setUp = [&](TRun& r) {
        r.S.Resize(c.M);
        r.E.Resize(c.M);
        r.X.Resize(c.N);
        r.B.Resize(c.M);
        r.A.Resize(c.M + 2, c.N + 2);
        for (int i = 1; i <= c.M; ++i) {
          for (int j = 1; j <= c.N; ++j) r.A(i, j) = values[static_cast<size_t>(i - 1) * (c.N + 1) + j - 1];
          r.B[i] = values[static_cast<size_t>(i - 1) * (c.N + 1) + c.N];
        }
      };
      TRun fast, scan;
      setUp(fast);
      setUp(scan);
      const size_t boxes = ui.Messages.size();
      fast.Solved = SolveL1(c.M, c.N, t < 0, t, fast.S, fast.E, fast.X, TQuantileRegression::Toler, fast.B, fast.A);
      const size_t fastBoxes = ui.Messages.size() - boxes;
      scan.Solved =
          SolveL1ByScan(c.M, c.N, t < 0, t, scan.S, scan.E, scan.X, TQuantileRegression::Toler, scan.B, scan.A);
      ASSERT_EQ(fast.Solved, scan.Solved);
      EXPECT_EQ(fastBoxes, ui.Messages.size() - boxes - fastBoxes);
      if (!c.Missing) {
        EXPECT_EQ(fastBoxes, 0u);
      }
      int differing = 0;
      for (int i = 1; i <= c.M + 2; ++i)
        for (int j = 1; j <= c.N + 2; ++j) differing += bits(fast.A(i, j)) != bits(scan.A(i, j));
      for (int i = 1; i <= c.M; ++i)
        differing += bits(fast.E[i]) != bits(scan.E[i]) || bits(fast.B[i]) != bits(scan.B[i]) || fast.S[i] != scan.S[i];
      for (int j = 1; j <= c.N; ++j) differing += bits(fast.X[j]) != bits(scan.X[j]);
      EXPECT_EQ(differing, 0);
    }
}

TEST(QuantileRegression, ReducedProblemsGiveTheFullSimplexsSolution) {
  // Large fits try a reduced problem first and keep its optimum only when
  // it is proved unique on all the observations; the full simplex's answer
  // must come out to the digits of the report and to 1e-9 relative, with
  // the same status. Where the optimum is not unique, or the vertex is
  // degenerate in a doubtful way, the full simplex runs and the results
  // are its own, bit for bit.
  TTestModalUI ui;
  enum TKind { Continuous, Ties, Repeated, ConstantOnly, Lattice };
  struct TCase {
    const char* Name;
    TKind Kind;
    int M, N;       // observations, unknowns (the constant included)
    int From;       // where the reduced problem is tried (lowered to keep the test quick)
    int Reduced;    // fits expected to take the reduced problem: -1 any number
  };
  const std::vector<double> quantiles = {-0.5, 0.1, 0.25, 0.9};
  const int all = static_cast<int>(quantiles.size());
  const std::vector<TCase> cases = {
      {"continuous, at the default size", Continuous, 30000, 4, 20000, all},
      {"continuous, more unknowns", Continuous, 8000, 7, 1000, all},
      {"a line", Continuous, 5000, 2, 1000, all},
      // Each optimal basis observation has twins on the fit.
      {"repeated rows", Repeated, 6000, 3, 1000, -1},
      // Integers on three levels: degenerate and non-unique optima.
      {"heavy ties", Ties, 6000, 3, 1000, -1},
      // t m is a whole number: the quantile of the response alone is any
      // value between two order statistics.
      {"non-unique", ConstantOnly, 4000, 1, 1000, 0},
      // A third of these rows lie on one hyperplane of the predictors (up
      // to rounding): the bases of the optimum are nearly singular.
      {"lattice", Lattice, 6000, 4, 1000, -1},
  };
  std::uint64_t state = 2718281828;
  auto next = [&state] {
    state = state * 6364136223846793005ULL + 1442695040888963407ULL;
    return static_cast<double>(state >> 11) / 9007199254740992.0;
  };
  for (const TCase& c : cases) {
    TSomData data;
    data.NObs = c.M;
    data.NVar = c.N;
    data.SetVarCount(c.N);
    for (int i = 0; i < c.M; ++i) {
      if (c.Kind == Repeated && i % 3) {
        for (int j = 0; j < c.N; ++j) data.Data[i][j] = data.Data[i - 1][j];
        continue;
      }
      double y = 0;
      for (int j = 0; j + 1 < c.N; ++j) {
        double x = 0;
        switch (c.Kind) {
          case Ties: x = std::floor(next() * 3); break;
          case Lattice: x = std::fmod((i + 1) * (0.6180339887498949 + 0.0137 * j) + 0.31 * j, 1.0) * 10; break;
          default: x = next() * 10 - 5;
        }
        data.Data[i][j] = x;
        y += (j + 1) * 0.5 * x;
      }
      const double noise = c.Kind == Ties      ? std::floor(next() * 3)
                           : c.Kind == Lattice ? std::fmod((i + 1) * 0.7548776662466927, 1.0) * 5
                                               : std::exp(2 * next()) - 3;  // skewed
      data.Data[i][c.N - 1] = y + noise;
    }
    std::vector<std::string> names;
    for (int j = 1; j < c.N; ++j) names.push_back("x" + std::to_string(j));
    names.push_back("y");
    int reduced = 0;
    for (double t : quantiles) {
      SCOPED_TRACE(std::string(c.Name) + " t " + std::to_string(t));
      TQuantileRegression fast, full;
      fast.ReducedFitFrom = c.From;
      full.ReducedFitFrom = std::numeric_limits<int>::max();
      if (c.N == 2) {
        TDynamicDoubleArray x(c.M), y(c.M);
        for (int i = 0; i < c.M; ++i) {
          x[i] = data.Data[i][0];
          y[i] = data.Data[i][1];
        }
        double slope[2], intercept[2];
        fast.FitLine(x, y, t, slope[0], intercept[0], false);
        full.FitLine(x, y, t, slope[1], intercept[1], false);
        EXPECT_NEAR_REL(slope[0], slope[1], 1e-9);
        EXPECT_NEAR_REL(intercept[0], intercept[1], 1e-9);
      } else {
        fast.Fit(data, names, t, 1.0);
        full.Fit(data, names, t, 1.0);
        EXPECT_EQ(Lines(fast.Report), Lines(full.Report));
      }
      ASSERT_FALSE(full.ReducedFit);
      reduced += fast.ReducedFit;
      ASSERT_TRUE(fast.Solved && full.Solved);
      EXPECT_EQ(fast.Status, full.Status);
      EXPECT_NEAR_REL(fast.SumAbsResiduals, full.SumAbsResiduals, 1e-9);
      ASSERT_EQ(fast.Coefficients.Length(), c.N);
      ASSERT_EQ(fast.Residuals.Length(), c.M);
      const double exact = fast.ReducedFit ? 0 : 1;  // the same path: the same bits
      for (int j = 0; j < c.N; ++j)
        EXPECT_NEAR_REL(fast.Coefficients[j], full.Coefficients[j], 1e-9 * (1 - exact));
      int differing = 0;
      for (int i = 0; i < c.M; ++i)
        differing += !NearRel(fast.Residuals[i], full.Residuals[i], 1e-9 * (1 - exact), 1.0);
      EXPECT_EQ(differing, 0);
    }
    if (c.Reduced >= 0) {
      EXPECT_EQ(reduced, c.Reduced) << c.Name;
    }
  }
  EXPECT_TRUE(ui.Messages.empty());
}
