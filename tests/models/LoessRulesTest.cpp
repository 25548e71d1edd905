// The LOESS engine's own rules: quantiles, approximations, robustness and
// links, the k-d tree's ties and boundaries, and the guarded edge cases.
#include <gtest/gtest.h>

#include <cmath>
#include <set>

#include "CsvFixture.h"
#include "Loess.h"
#include "LoessQuantiles.h"
#include "LoessReport.h"
#include "TestModalUI.h"

namespace {

TDynamicDoubleArray Values(std::initializer_list<double> v) { return TDynamicDoubleArray(v); }

// A smooth surface with noise-like wiggles, n points on a scrambled grid.
void SmoothData(int n, int d, TDynamicDoubleDoublearray& x, TDynamicDoubleArray& y) {
  x = TDynamicDoubleDoublearray(d);
  for (int j = 0; j < d; ++j) x[j] = TDynamicDoubleArray(n);
  y = TDynamicDoubleArray(n);
  for (int i = 0; i < n; ++i) {
    double sum = 0;
    for (int j = 0; j < d; ++j) {
      x[j][i] = std::fmod(i * (0.618034 + 0.1 * j) + 0.3 * j, 1.0) * 10;
      sum += std::sin(x[j][i] / (2 + j));
    }
    y[i] = sum + 0.3 * std::sin(i * 12.9898);
  }
}

}  // namespace

TEST(LoessQuantiles, StudentTAgainstScipy) {
  const TCsvTable table = ReadCsvFixture("models/loess/t_quantiles.csv");
  ASSERT_FALSE(table.Rows.empty());
  for (const auto& r : table.Rows) {
    SCOPED_TRACE(testing::Message() << "df " << r[0] << " p " << r[1]);
    const double t = StudentTQuantile(r[0], r[1]);
    if (std::fabs(r[2]) < 1e-12)  // scipy leaves a rounding residue at p = 0.5
      EXPECT_EQ(t, 0);
    else
      EXPECT_NEAR_REL(t, r[2], 1e-5);
  }
}

TEST(LoessQuantiles, QuickNormalAndBetaEnds) {
  EXPECT_EQ(QuickInverseNormal(0.5), 0);
  EXPECT_NEAR(QuickInverseNormal(0.975), 1.959964, 4.5e-4);
  EXPECT_NEAR(QuickInverseNormal(0.025), -1.959964, 4.5e-4);
  // Outside 0..1 the ratio is 0, above 1 as well as below 0.
  EXPECT_EQ(IncompleteBetaRatio(-0.1, 2, 3), 0);
  EXPECT_EQ(IncompleteBetaRatio(1.1, 2, 3), 0);
  EXPECT_EQ(IncompleteBetaRatio(0, 2, 3), 0);
  EXPECT_EQ(IncompleteBetaRatio(1, 2, 3), 1);
  EXPECT_EQ(InverseIncompleteBeta(2, 3, 0), 0);
  EXPECT_EQ(InverseIncompleteBeta(2, 3, 1), 1);
  EXPECT_NEAR(IncompleteBetaRatio(InverseIncompleteBeta(2, 3, 0.3), 2, 3), 0.3, 1e-9);
  EXPECT_TRUE(std::isinf(StudentTQuantile(5, 1)));
}

TEST(LoessStatisticsRules, ApproximateTrace) {
  TLoess lo;
  lo.Degree = 1;
  double trace = 0;
  // Degree 1, one predictor, span 0.3: g1 = 1.09875.
  lo.ApproximateTrace(2, 1, 0.3, trace);
  EXPECT_NEAR(trace, 7.325, 1e-12);
  // A span above g1 gives the coefficient count itself.
  lo.ApproximateTrace(2, 1, 1.2, trace);
  EXPECT_EQ(trace, 2);
  lo.ApproximateTrace(6, 2, 1.5, trace);
  EXPECT_EQ(trace, 6);
}

TEST(LoessStatisticsRules, DeltaApproximationGuards) {
  TTestModalUI ui;
  int dk = 0;
  double d1 = 0, d2 = 0;
  // Five predictors extrapolate the coefficients from the rows of three and
  // four; the result is finite and below n.
  TLoess::DeltaApproximation(30, 200, 1, 6, 5, 0, dk, d1, d2);
  EXPECT_EQ(dk, 6);
  EXPECT_LT(d1, 200);
  EXPECT_GT(d1, 150);
  // As many local parameters as observations, or no trace: no division by 0.
  TLoess::DeltaApproximation(10, 10, 1, 10, 1, 0, dk, d1, d2);
  EXPECT_TRUE(std::isfinite(d1) && std::isfinite(d2));
  EXPECT_DOUBLE_EQ(d1, 0);
  TLoess::DeltaApproximation(0, 50, 2, 3, 1, 0, dk, d1, d2);
  EXPECT_DOUBLE_EQ(d1, 50);
  EXPECT_TRUE(ui.MessageTexts().empty());
  // The correction passes through its knots.
  EXPECT_NEAR(TLoess::DeltaCorrection(0.3705), -0.053718, 1e-15);
  EXPECT_NEAR(TLoess::DeltaCorrection(1.0), TLoess::DeltaCorrection(0.99999999), 1e-6);
}

TEST(LoessRobustness, MedianOfEvenCountAveragesTheMiddlePair) {
  TLoess lo;
  TDynamicDoubleArray w;
  // |r| sorted 1 2 3 4: h = 3, and with an even count cmad = 3 (3 + 2) = 15.
  lo.ComputeRobustnessWeights(Values({4, -1, 3, -2}), 4, w);
  for (int i = 0; i < 4; ++i) {
    const double u = std::fabs(Values({4, -1, 3, -2})[i]) / 15;
    EXPECT_DOUBLE_EQ(w[i], (1 - u * u) * (1 - u * u));
  }
  // All residuals 0: every weight 1.
  lo.ComputeRobustnessWeights(Values({0, 0, 0}), 3, w);
  EXPECT_EQ(w[0] + w[1] + w[2], 3);
  // A residual beyond six median absolute residuals gets weight 0.
  lo.ComputeRobustnessWeights(Values({1, -1, 1, 100, 1}), 5, w);
  EXPECT_EQ(w[3], 0);
}

TEST(LoessRobustness, PseudovaluesOfAnExactFitAreTheFit) {
  TLoess lo;
  lo.NObs = 3;
  lo.Y = Values({1, 2, 3});
  TDynamicDoubleArray pseudo;
  ASSERT_TRUE(lo.ComputePseudovalues(Values({1, 2, 3}), Values({1, 1, 1}), pseudo, Values({1, 1, 1})));
  EXPECT_EQ(pseudo[0], 1);
  EXPECT_EQ(pseudo[2], 3);
}

TEST(LoessLinks, ForwardAndInverse) {
  TLoess lo;
  struct TCaseRow {
    int Link;
    double Y, Forward;
  };
  const TCaseRow cases[] = {
      {1, 1.0, std::log(9999.0)},  // 1 - y is held at 0.0001: odds 10000, clamped to 9999
      {1, 0.5, 0.0},
      {1, 0.0, std::log(0.0001)},
      {2, 0.0, std::log(0.0001)},
      {2, std::exp(2.0), 2.0},
      {3, 4.0, 0.25},
  };
  for (const auto& c : cases) {
    lo.LinkIndex = c.Link;
    TDynamicDoubleArray v = Values({c.Y});
    lo.LinkTransform(v);
    EXPECT_NEAR(v[0], c.Forward, 1e-12) << "link " << c.Link << " y " << c.Y;
  }
  TDynamicDoubleArray back;
  lo.LinkIndex = 3;
  lo.InverseLink(Values({0.00001, 0.5}), back);
  EXPECT_EQ(back[0], 10000);
  EXPECT_EQ(back[1], 2);
  lo.LinkIndex = 1;
  lo.InverseLink(Values({0, 800}), back);
  EXPECT_EQ(back[0], 0.5);
  EXPECT_EQ(back[1], 1.0);  // not NaN where e^v overflows
}

TEST(LoessFitRules, TraceMethodByCountAndSurface) {
  TTestModalUI ui;
  struct TRow {
    int N;
    const char* Surface;
    const char* Method;
  };
  for (const TRow& r : {TRow{499, "interpolate", "exact"}, TRow{500, "interpolate", "approximate"},
                        TRow{600, "direct", "exact"}}) {
    TDynamicDoubleDoublearray x;
    TDynamicDoubleArray y;
    SmoothData(r.N, 1, x, y);
    TLoess lo;
    ASSERT_TRUE(lo.Fit(y, x, 0.5, 1, true, {}, {}, true, r.Surface, "none"));
    EXPECT_EQ(lo.TraceMethod, r.Method) << r.N << " " << r.Surface;
  }
}

TEST(LoessFitRules, StatisticsNoneSucceedsWithoutScale) {
  TTestModalUI ui;
  TDynamicDoubleDoublearray x;
  TDynamicDoubleArray y;
  SmoothData(60, 2, x, y);
  TLoess lo;
  ASSERT_TRUE(lo.Fit(y, x, 0.75, 2, true, {}, {}, false, "interpolate", "none"));
  EXPECT_EQ(lo.OneDelta, 0);
  EXPECT_EQ(lo.TwoDelta, 0);
  EXPECT_EQ(lo.ResidualScale, 0);
  EXPECT_TRUE(ui.MessageTexts().empty());
  // Limits without statistics have no width.
  TDynamicDoubleArray upper, lower;
  lo.ConfidenceLimits(Values({1, 2}), Values({0.5, 0.5}), 2, 0.95, upper, lower);
  EXPECT_EQ(upper[1], 2);
  EXPECT_EQ(lower[1], 2);
}

TEST(LoessFitRules, RefusalsAndCorrections) {
  TDynamicDoubleDoublearray x;
  TDynamicDoubleArray y;
  SmoothData(50, 1, x, y);
  {
    // A span of 1 % of 50 points leaves no neighbours.
    TTestModalUI ui;
    TLoess lo;
    EXPECT_FALSE(lo.Fit(y, x, 0.01, 1, true, {}, {}, true, "interpolate", "approximate"));
    EXPECT_EQ(ui.MessageTexts(),
              std::vector<std::string>{"alpha too small. fewer data values than degrees of freedom."});
    TLoess direct;
    EXPECT_FALSE(direct.Fit(y, x, 0.01, 1, true, {}, {}, true, "direct", "approximate"));
  }
  {
    TTestModalUI ui;
    TLoess lo;
    EXPECT_TRUE(lo.Fit(y, x, 0.5, 3, true, {}, {}, true, "interpolate", "approximate"));
    EXPECT_EQ(lo.Degree, 2);
    EXPECT_EQ(ui.MessageTexts(), std::vector<std::string>{"only constant, linear, or quadratic local models allowed"});
  }
  {
    TTestModalUI ui;
    TLoess lo;
    EXPECT_FALSE(lo.Fit(y, x, 0.5, 2, true, TDynamicIntegerArray{1}, {}, true, "interpolate", "approximate"));
    EXPECT_EQ(ui.MessageTexts().back(), "Error normalising data");
  }
  // Prior weights: one for each observation, none negative or missing.
  TDynamicDoubleArray negative(50), tooFew(49), missing(50);
  for (int i = 0; i < 50; ++i) negative[i] = missing[i] = 1;
  for (int i = 0; i < 49; ++i) tooFew[i] = 1;
  negative[7] = -0.5;
  missing[3] = std::nan("");
  for (const auto& [weights, message] :
       {std::pair{negative, "Weights must be numbers of at least 0"}, std::pair{missing, "Weights must be numbers of at least 0"},
        std::pair{tooFew, "Weights must be given for every observation"}}) {
    TTestModalUI ui;
    TLoess lo;
    EXPECT_FALSE(lo.Fit(y, x, 0.5, 1, true, {}, {}, true, "interpolate", "approximate", weights));
    EXPECT_TRUE(lo.Failed);
    EXPECT_EQ(ui.MessageTexts(), std::vector<std::string>{message});
  }
}

TEST(LoessFitRules, FewObservationsAndConstantPredictorStayFinite) {
  TTestModalUI ui;
  {
    // Three observations cannot give a trimmed spread: the predictors keep
    // their units.
    TLoess lo;
    TDynamicDoubleDoublearray x(2);
    x[0] = Values({1, 2, 3});
    x[1] = Values({5, 3, 4});
    lo.Fit(Values({1, 4, 2}), x, 1.0, 1, true, {}, {}, true, "direct", "none");
    EXPECT_EQ(lo.Scales[0], 1);
    EXPECT_EQ(lo.Scales[1], 1);
  }
  {
    // A constant predictor of magnitude 0.2 or more has a box of zero width.
    TDynamicDoubleDoublearray x;
    TDynamicDoubleArray y;
    SmoothData(80, 2, x, y);
    for (int i = 0; i < 80; ++i) x[1][i] = 3;
    TLoess lo;
    ASSERT_TRUE(lo.Fit(y, x, 0.75, 1, false, {}, {}, true, "interpolate", "approximate"));
    for (int i = 0; i < 80; ++i) ASSERT_TRUE(std::isfinite(lo.Fitted[i])) << i;
    EXPECT_TRUE(std::isfinite(lo.ResidualScale));
  }
}

TEST(LoessKdTree, CutPlanesTiesAndSharedVertices) {
  TTestModalUI ui;
  // Heavily tied predictors: the operator trace from the leaves (first pass
  // of the approximate statistics) equals the trace of the full operator
  // only when every point at a cut value lies in the cell evaluation sends
  // it to.
  const int n = 120;
  TDynamicDoubleDoublearray x(2);
  x[0] = TDynamicDoubleArray(n);
  x[1] = TDynamicDoubleArray(n);
  TDynamicDoubleArray y(n);
  for (int i = 0; i < n; ++i) {
    x[0][i] = (i * 7) % 9;
    x[1][i] = (i * 5) % 4;
    y[i] = std::sin(x[0][i]) + 0.5 * x[1][i] + 0.1 * std::cos(i * 1.7);
  }
  TLoess approx, exact;
  ASSERT_TRUE(approx.Fit(y, x, 0.4, 2, true, {}, {}, true, "interpolate", "approximate"));
  ASSERT_TRUE(exact.Fit(y, x, 0.4, 2, true, {}, {}, true, "interpolate", "exact"));
  EXPECT_NEAR(approx.Trace, exact.Trace, 1e-10);
  for (int i = 0; i < n; ++i) EXPECT_NEAR(approx.Fitted[i], exact.Fitted[i], 1e-12);

  // Vertices made by different cuts at the same place are shared.
  std::set<std::vector<double>> distinct(approx.Vertices.begin() + 1, approx.Vertices.end());
  EXPECT_EQ(static_cast<int>(distinct.size()), approx.VertexCount);

  // A point on a cut plane collects the cells on both sides.
  int cut = 0;
  for (int c = 1; c <= approx.CellCount && !cut; ++c)
    if (approx.CutDimension[c] != 0) cut = c;
  ASSERT_GT(cut, 0);
  std::vector<double> z = {approx.Vertices[1][0] + 1e-9, approx.Vertices[1][1] + 1e-9};
  z[approx.CutDimension[cut] - 1] = approx.CutValue[cut];
  std::vector<int> leaves;
  approx.FindLeaves(z.data(), leaves);
  EXPECT_GE(leaves.size(), 2u);
}

TEST(LoessPrediction, ReproducesFitAndKeepsTheRobustSurface) {
  TTestModalUI ui;
  TDynamicDoubleDoublearray x;
  TDynamicDoubleArray y;
  SmoothData(90, 2, x, y);
  TLoess lo;
  ASSERT_TRUE(lo.Fit(y, x, 0.6, 2, true, {}, {}, false, "interpolate", "approximate"));
  TDynamicDoubleArray fit, se, again, se2;
  lo.Predict(x, false, fit, se);
  for (int i = 0; i < 90; ++i) EXPECT_NEAR(fit[i], lo.Fitted[i], 1e-12);
  // Standard errors need the operator of the prior weights; asking for them
  // must not replace the robust surface.
  lo.Predict(x, true, again, se2);
  ASSERT_EQ(se2.Length(), 90);
  lo.Predict(x, false, again, se);
  for (int i = 0; i < 90; ++i) EXPECT_EQ(again[i], fit[i]);

  // The logistic link predicts inside 0..1.
  TDynamicDoubleArray p(90);
  for (int i = 0; i < 90; ++i) p[i] = 0.5 + 0.4 * std::sin(y[i]);
  TLoess logit;
  logit.LinkIndex = 1;
  ASSERT_TRUE(logit.Fit(p, x, 0.6, 1, true, {}, {}, true, "interpolate", "none"));
  logit.Predict(x, false, fit, se);
  for (int i = 0; i < 90; ++i) EXPECT_TRUE(fit[i] > 0 && fit[i] < 1);

  // UnscaleX refuses arrays of another shape.
  TDynamicDoubleDoublearray wrong(1);
  lo.UnscaleX(wrong);
  EXPECT_TRUE(lo.Failed);
  EXPECT_EQ(ui.MessageTexts().back(), "Error in number of variables set");
  TDynamicDoubleDoublearray back(2);
  back[0] = TDynamicDoubleArray(90);
  back[1] = TDynamicDoubleArray(90);
  lo.UnscaleX(back);
  for (int i = 0; i < 90; ++i) EXPECT_NEAR(back[0][i], x[0][i], 1e-12);
}

// The command's summary, by hand-set fit results: the symmetric family
// reports its scale and the variance explained, the gaussian one its
// residual standard error.
TEST(LoessSummary, GaussianAndSymmetricTexts) {
  Decimals = 3;
  TLoess lo;
  lo.ENP = 4.25;
  lo.ResidualScale = 1.5;
  lo.Y = {1, 2, 3, 4};
  lo.Fitted = {1, 2, 3, 5};  // residual sum of squares 1 of 5 about the mean: 80% explained
  EXPECT_EQ(LoessSummaryText(lo, 4, true),
            "Number of observations: 4\rEquivalent number of parameters: 4.250\rResidual standard error: 1.500");
  EXPECT_EQ(LoessSummaryText(lo, 4, false),
            "Number of observations: 4\rEquivalent number of parameters: 4.250\rResidual scale estimate: 1.500"
            "\r% Variance explained: 80.000");
  // Each observation counts with its prior weight: weighted mean 3, 3 of 8
  // unexplained. Robustness updates that stopped early are said.
  lo.Weights = {1, 1, 1, 3};
  lo.RobustnessCutShort = true;
  lo.Iterations = 2;
  EXPECT_EQ(LoessSummaryText(lo, 4, false),
            "Number of observations: 4\rEquivalent number of parameters: 4.250\rResidual scale estimate: 1.500"
            "\r% Variance explained: 62.500\rFitted with 2 robustness iterations: the next gave every observation "
            "near some fitting point a weight of 0");
}
