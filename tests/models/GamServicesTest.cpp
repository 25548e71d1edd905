// The smoothing services, the classification statistics and the GAM flow
// adjustment of the Mann-Kendall test, against R and statsmodels
// (tests/reference/models/gam/services.R and kappa.py).
#include <gtest/gtest.h>

#include <cmath>
#include <memory>
#include <vector>

#include "Classification.h"
#include "CovariateAdjustment.h"
#include "CsvFixture.h"
#include "Distributions.h"
#include "Gam.h"
#include "GamData.h"
#include "GamSmooth.h"
#include "Kendall.h"
#include "MannKendall.h"
#include "ScopedSwap.h"

namespace {

TDynamicDoubleArray Column(const TCsvTable& t, const std::string& name) {
  const int c = t.Column(name);
  TDynamicDoubleArray a(static_cast<int>(t.Rows.size()));
  for (int i = 0; i < a.Length(); ++i) a[i] = t.Rows[i][c];
  return a;
}

TEST(GamSmooth, FitsAtTheDataMatchGam) {
  const TCsvTable t = ReadCsvFixture("models/gam/services_ozone.csv");
  const TDynamicDoubleArray x = Column(t, "temp"), y = Column(t, "ozone"), expected = Column(t, "fitted");
  TDynamicDoubleArray fitted, predicted;
  ASSERT_TRUE(GamSmooth(x, y, fitted, 4, x, predicted, true));
  ASSERT_EQ(fitted.Length(), x.Length());
  // Both sides stop backfitting at the same 1e-5 criterion.
  for (int i = 0; i < x.Length(); ++i) {
    EXPECT_NEAR_REL(fitted[i], expected[i], 1e-6) << i;
    EXPECT_DOUBLE_EQ(predicted[i], fitted[i]);
  }
}

TEST(GamSmooth, NonlinearityTestFromTheDeviancesOfBothFits) {
  const TCsvTable t = ReadCsvFixture("models/gam/services_ozone.csv");
  const TCsvTable dev = ReadCsvFixture("models/gam/services_nonlinear.csv");
  const TDynamicDoubleArray x = Column(t, "temp"), y = Column(t, "ozone");
  TDynamicDoubleArray fitted, predicted;
  double linearP = 0, nonlinearP = 0;
  ASSERT_TRUE(GamSmoothWithTests(x, y, fitted, 4, x, predicted, linearP, nonlinearP, true));
  // The test's df are the program's own: the smooth fit's residual df and
  // n - 2 for the straight line.
  TGamData data;
  data.Size(x.Length(), 2);
  for (int i = 0; i < x.Length(); ++i) {
    data.Data[i][0] = y[i];
    data.Data[i][1] = x[i];
  }
  TGam gam;
  gam.Names = {"", "ozone", "temp"};
  gam.Types = {"", "response ", "predictor "};
  gam.DF = {0, 0, 4};
  gam.Data = &data;
  ASSERT_TRUE(gam.Fit(true));
  const double dev0 = dev.Rows[0][0], dev1 = dev.Rows[0][1];
  EXPECT_NEAR_REL(gam.ResidualDeviance, dev0, 1e-6);
  const double rdf0 = gam.ResidualDF, gainDF = (x.Length() - 2) - rdf0;
  const double f = ((dev1 - dev0) / gainDF) / (dev0 / rdf0);
  EXPECT_NEAR_REL(nonlinearP, PValue(4, f, gainDF, rdf0), 1e-5);
  EXPECT_EQ(gam.NonlinearP, nonlinearP);
  // The linear part's probability is the t test of its coefficient row.
  const double tValue = gam.LinearCoefs[0] / std::sqrt(gam.Dispersion * gam.Covariance(1, 1));
  EXPECT_EQ(linearP, PValue(2, tValue, gam.ResidualDF, 0));
  EXPECT_EQ(gam.LinearP, linearP);
}

TEST(GamSmooth, EdgeCases) {
  TDynamicDoubleArray fitted = {7}, predicted = {8};
  double linearP = 0, nonlinearP = 0, slope = 5, intercept = 6;
  // One value: nothing is fitted and nothing written.
  EXPECT_FALSE(GamSmooth({1}, {2}, fitted, 4, {1}, predicted, true));
  EXPECT_EQ(fitted.ToVector(), std::vector<double>{7});
  // Two values leave no df for the testing variants: both probabilities 1.
  EXPECT_FALSE(GamSmoothWithTests({1, 2}, {2, 3}, fitted, 4, {1}, predicted, linearP, nonlinearP, true));
  EXPECT_EQ(linearP, 1);
  EXPECT_EQ(nonlinearP, 1);
  EXPECT_FALSE(GamSmoothTests({1, 2}, {2, 3}, 4, slope, intercept, linearP, nonlinearP, true));
  EXPECT_EQ(slope, 5);
  // Three values: the testing variants fit a straight line (df 1), so no
  // non-linearity test runs, while the line's own t test gives its P.
  ASSERT_TRUE(GamSmoothTests({1, 2, 3}, {2, 4.5, 5.5}, 5, slope, intercept, linearP, nonlinearP, true));
  EXPECT_NEAR(slope, 1.75, 1e-12);
  EXPECT_NEAR(intercept, 2.5 - 1.75 * 2 + 1.5, 1e-12);  // the mean 4 less 1.75 x 2
  EXPECT_EQ(nonlinearP, 0);
  EXPECT_NEAR_REL(linearP, PValue(2, 1.75 / (std::sqrt(0.375 / 1) / std::sqrt(2.0)), 1, 0), 1e-9);
}

TEST(GamSmooth, TermCurveEvaluation) {
  TTermCurve one{{2}, {5}, {0}};
  EXPECT_EQ(EvaluateSmoothTerm(one, -3), 5);
  // Two points closer than 1e-12 collapse to the later one, leaving a line
  // through it and the third point.
  TTermCurve line{{1, 1 + 1e-13, 3}, {9, 2, 6}, {0, 0, 0}};
  EXPECT_NEAR(EvaluateSmoothTerm(line, 2), 4, 1e-12);
  EXPECT_NEAR(EvaluateSmoothTerm(line, 5), 10, 1e-12);
  // The three-point curves pass through the curve's points and stay
  // finite beyond them.
  TTermCurve curve{{0, 1, 2, 3, 5}, {0, 1, 4, 2, 2.5}, {0, 0, 0, 0, 0}};
  for (size_t k = 0; k < curve.X.size(); ++k) EXPECT_NEAR(EvaluateSmoothTerm(curve, curve.X[k]), curve.F[k], 1e-12) << k;
  for (double x : {-2.0, 9.0}) EXPECT_TRUE(std::isfinite(EvaluateSmoothTerm(curve, x))) << x;
}

TEST(Classification, KappaMatchesStatsmodels) {
  const TCsvTable t = ReadCsvFixture("models/gam/kappa.csv");
  for (const auto& r : t.Rows) {
    std::vector<std::vector<double>> table = {{r[0], r[1]}, {r[2], r[3]}};
    double kappa = 0, ase = 0, tt = 0;
    const bool ok = CohenKappa(table, kappa, ase, tt);
    EXPECT_NEAR(kappa, r[4], 1e-12);
    EXPECT_NEAR(ase, r[5], 1e-8);  // statsmodels keeps a rounding residue where the variance is 0
    if (r[6] > 0) {
      EXPECT_TRUE(ok);
      EXPECT_NEAR_REL(tt, kappa / r[6], 1e-12);
    } else {
      EXPECT_FALSE(ok);  // no standard error under no agreement
    }
  }
}

TEST(Classification, RocAreaByTheProcedure) {
  const TCsvTable t = ReadCsvFixture("models/gam/roc.csv");
  const TCsvTable area = ReadCsvFixture("models/gam/roc_area.csv");
  TVec1<double> y(static_cast<int>(t.Rows.size())), p(y.High());
  for (int i = 1; i <= y.High(); ++i) {
    y[i] = t.Rows[i - 1][0];
    p[i] = t.Rows[i - 1][1];
  }
  EXPECT_NEAR(RocArea(y, p, 1), area.Rows[0][0], 1e-14);
  TVec1<double> none(3), any(3);
  EXPECT_TRUE(std::isnan(RocArea(none, any, 1)));  // no positive observation
}

TEST(CovariateAdjustment, MannKendallWithGamFlowAdjustmentMatchesR) {
  const TCsvTable t = ReadCsvFixture("models/gam/services_ozone.csv");
  const TCsvTable expected = ReadCsvFixture("models/gam/services_mk.csv");
  TScopedSwap<TGamSmoothWithTests> service(SetGamSmoothService, GamSmoothWithTests);
  TMannKendall mk;
  mk.Values = Column(t, "ozone");
  mk.Covariate = Column(t, "temp");
  mk.Dates = Column(t, "date");
  mk.Adjust = true;
  mk.Method = cmGam;
  mk.GamDF = 4;
  mk.Compute();
  ASSERT_TRUE(mk.Adjust);
  const TDynamicDoubleArray residuals = Column(t, "residual");
  for (int i = 0; i < residuals.Length(); ++i) EXPECT_NEAR(mk.Values[i], residuals[i], 1e-6) << i;
  // R's Kendall test against time has the same continuity correction and
  // no ties in time; the residuals agree to 1e-6 (both fits stop at the
  // same 1e-5 backfitting criterion), far inside the Sen slope's spread.
  EXPECT_NEAR_REL(mk.AdjZ, expected.Rows[0][0], 1e-9);
  EXPECT_NEAR_REL(mk.AdjP, expected.Rows[0][1], 1e-6);
  EXPECT_NEAR_REL(mk.AdjSenSlope, expected.Rows[0][2], 1e-6);
  EXPECT_NEAR_REL(mk.VarianceExplained, expected.Rows[0][3], 1e-6);
}

TEST(CovariateAdjustment, SeasonalKendallAdjustsByGamToo) {
  // One season spanning the year: the residuals are those of the one fit.
  const TCsvTable t = ReadCsvFixture("models/gam/services_ozone.csv");
  const TCsvTable expected = ReadCsvFixture("models/gam/services_mk.csv");
  TScopedSwap<TGamSmoothWithTests> service(SetGamSmoothService, GamSmoothWithTests);
  TKendall sk;
  sk.Values = Column(t, "ozone");
  sk.Covariate = Column(t, "temp");
  sk.Dates = Column(t, "date");
  sk.Seasons = {101};
  sk.Adjust = true;
  sk.Method = cmGam;
  sk.GamDF = 4;
  sk.Compute();
  ASSERT_TRUE(sk.Adjust);
  const TDynamicDoubleArray residuals = Column(t, "residual");
  for (int i = 0; i < residuals.Length(); ++i) EXPECT_NEAR(sk.Values[i], residuals[i], 1e-6) << i;
  EXPECT_NEAR_REL(sk.VarianceExplained, expected.Rows[0][3], 1e-6);
}

}  // namespace
