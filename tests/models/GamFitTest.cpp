// Whole additive-model fits against R (tests/reference/models/gam/fits.R
// and cox_smooth.R): the gam package for smooth models, glm for linear-only
// models and survival's coxph for the Cox family, all at tight thresholds
// on both sides.
#include <gtest/gtest.h>

#include <cmath>
#include <memory>
#include <string>
#include <vector>

#include "AllDefs.h"
#include "CsvFixture.h"
#include "Gam.h"
#include "GamData.h"

namespace {

struct TVariable {
  const char* Type;
  int DF;
};

struct TFitCase {
  const char* Name;
  const char* Family;
  const char* Link;
  std::vector<TVariable> Variables;  // in the data file's column order
  double Tolerance;
};

std::unique_ptr<TGamData> LoadData(const TCsvTable& table) {
  auto data = std::make_unique<TGamData>();
  data->Size(static_cast<int>(table.Rows.size()), static_cast<int>(table.Columns.size()));
  for (int i = 0; i < data->NObs; ++i)
    for (int j = 0; j < data->NVar; ++j) data->Data[i][j] = table.Rows[i][j];
  return data;
}

void Specify(TGam& gam, const TFitCase& c, const TCsvTable& table) {
  gam.Family = c.Family;
  gam.Link = c.Link;
  gam.Names.assign(1, "");
  gam.Types.assign(1, "");
  gam.DF.assign(1, 0);
  for (size_t v = 0; v < c.Variables.size(); ++v) {
    gam.Names.push_back(table.Columns[v]);
    gam.Types.push_back(c.Variables[v].Type);
    gam.DF.push_back(c.Variables[v].DF);
  }
  gam.LocalScoringThreshold = gam.BackfittingThreshold = 1e-9;
  gam.LocalScoringMaxIter = gam.BackfittingMaxIter = 100;
}

TEST(GamFit, MatchesRFits) {
  const std::vector<TFitCase> cases = {
      {"gauss", "gauss", "ident", {{"response ", 0}, {"predictor ", 4}, {"predictor ", 1}, {"factor ", 4}}, 1e-6},
      {"binom", "binom", "logit", {{"response ", 0}, {"predictor ", 3}, {"predictor ", 1}}, 1e-6},
      {"poiss", "poiss", "logar", {{"response ", 0}, {"predictor ", 4}, {"predictor ", 1}}, 1e-6},
      {"gamma", "gamma", "inver", {{"response ", 0}, {"predictor ", 3}, {"predictor ", 1}}, 1e-6},
      {"glm_poiss", "poiss", "logar", {{"response ", 0}, {"factor ", 1}, {"factor ", 2}}, 1e-7},
      {"glm_binom", "binom", "logit", {{"response ", 0}, {"predictor ", 1}, {"predictor ", 1}}, 1e-7},
            // The Cox working weights are the diagonal of the information only, so
      // the coefficients converge more slowly than the deviance.
      {"cox", "cox ", "cox ", {{"response ", 0}, {"censoring ", 0}, {"predictor ", 1}, {"predictor ", 1}}, 1e-5},
      // A smooth term in a Cox model: cox_smooth.R runs the same local scoring
      // around gam's backfitting.
      {"cox_smooth", "cox ", "cox ", {{"response ", 0}, {"censoring ", 0}, {"predictor ", 4}, {"predictor ", 1}}, 1e-6},
      // Censored times before the first event: working weight 0 there.
      {"cox_early", "cox ", "cox ", {{"response ", 0}, {"censoring ", 0}, {"predictor ", 1}, {"predictor ", 1}}, 1e-5},
      // Predictors above the missing-value code 9999: dates as day numbers
      // (1871-1970), a predictor reaching 25,000, and one above 1,000,000.
      {"dates", "gauss", "ident", {{"response ", 0}, {"predictor ", 4}}, 1e-6},
      {"upto25000", "gauss", "ident", {{"response ", 0}, {"predictor ", 4}}, 1e-6},
      {"above1e6", "gauss", "ident", {{"response ", 0}, {"predictor ", 4}}, 1e-6},
  };
  for (const TFitCase& c : cases) {
    SCOPED_TRACE(c.Name);
    const std::string prefix = std::string("models/gam/fit_") + c.Name;
    const TCsvTable table = ReadCsvFixture(prefix + "_data.csv");
    const TCsvTable fitted = ReadCsvFixture(prefix + "_fitted.csv");
    const TCsvTable summary = ReadCsvFixture(prefix + "_summary.csv");
    auto data = LoadData(table);
    TGam gam;
    Specify(gam, c, table);
    gam.Data = data.get();
    ASSERT_TRUE(gam.Fit(true));
    const bool cox = std::string(c.Family) == "cox ";
    EXPECT_NEAR_REL(gam.ResidualDeviance, summary.Rows[0][0], c.Tolerance);
    EXPECT_NEAR_REL(gam.NullDeviance, summary.Rows[1][0], c.Tolerance);
    for (int k = 1; k <= gam.NSmooth; ++k)
      EXPECT_NEAR_REL(gam.TermDF[gam.SmoothTermIndex[k]], summary.Rows[2][0], c.Tolerance);
    const int coefficients = static_cast<int>(summary.Rows.size()) - 3;
    for (int j = 1; j <= coefficients; ++j)
      EXPECT_TRUE(NearRel(gam.Coefficients[j], summary.Rows[j + 2][0], c.Tolerance, 1e-6)) << "column " << j;
    if (!cox) {
      for (int i = 1; i <= gam.NObs; ++i) EXPECT_NEAR_REL(gam.Mu[i], fitted.Rows[i - 1][0], c.Tolerance) << i;
    }
  }
}

// The Cox report: no link row and no constant row; the standard errors are
// those of the last weighted fit with the diagonal working weights, the
// dispersion 1 (cox_smooth.R); the non-linearity test refits age linear.
TEST(GamFit, CoxReportWithASmoothTerm) {
  const TFitCase c{"cox_smooth", "cox ", "cox ",
                   {{"response ", 0}, {"censoring ", 0}, {"predictor ", 4}, {"predictor ", 1}}, 1e-5};
  const TCsvTable table = ReadCsvFixture("models/gam/fit_cox_smooth_data.csv");
  const TCsvTable se = ReadCsvFixture("models/gam/fit_cox_smooth_se.csv");
  // The report's numbers to 12 decimals, the preference restored after.
  struct TDecimals {
    int Saved = Decimals;
    TDecimals() { Decimals = 12; }
    ~TDecimals() { Decimals = Saved; }
  } decimals;
  auto data = LoadData(table);
  TGam gam;
  Specify(gam, c, table);
  gam.Data = data.get();
  ASSERT_TRUE(gam.Fit(true));
  std::vector<std::string> lines;
  for (int i = 0; i < gam.Report.Count(); ++i) lines.push_back(gam.Report[i]);
  const auto row = [&](const std::string& prefix) {
    for (const std::string& line : lines)
      if (line.rfind(prefix, 0) == 0) return line.substr(prefix.size());
    return std::string("(none)");
  };
  EXPECT_EQ(row("Distribution~"), "Proportional hazards (Cox)");
  EXPECT_EQ(row("Link function~"), "(none)");
  EXPECT_EQ(row("Constant~"), "(none)");
  // Standard errors of age's linear part and of sex: the second cell.
  const auto second = [](const std::string& cells) {
    const size_t at = cells.find('~');
    return std::stod(cells.substr(at + 1));
  };
  EXPECT_NEAR_REL(second(row("age~")), se.Rows[0][0], 1e-6);
  EXPECT_NEAR_REL(second(row("sex~")), se.Rows[1][0], 1e-6);
  EXPECT_DOUBLE_EQ(gam.Dispersion, 1.0);
  // The smoothed-model row: the gain over age taken linear is coxph's
  // deviance of age + sex less this fit's, on the smooth's df less 1.
  const TCsvTable linear = ReadCsvFixture("models/gam/fit_cox_summary.csv");
  const TCsvTable smooth = ReadCsvFixture("models/gam/fit_cox_smooth_summary.csv");
  std::string gainRow;
  bool smoothed = false;
  for (const std::string& line : lines) {
    if (line.rfind("Smoothed Model Analysis", 0) == 0) smoothed = true;
    if (smoothed && line.rfind("age~", 0) == 0) gainRow = line.substr(4);
  }
  ASSERT_FALSE(gainRow.empty());
  EXPECT_NEAR_REL(std::stod(gainRow), linear.Rows[0][0] - smooth.Rows[0][0], 1e-6);
  EXPECT_NEAR(second(gainRow), smooth.Rows[2][0] - 1, 0.005);  // printed with 2 decimals
}

// Fits whose means come close to the edges of their range without
// separation (binomial means beyond 0.01 / 0.99, Poisson means near 1e-7)
// reach glm's maximum-likelihood estimates, standard errors, deviance and
// log-likelihood (extreme_means.R). Flooring the variance of the logit link
// at 0.01 gave mtcars am ~ wt a standard error of 0.35 for wt beside 1.44.
TEST(GamFit, MeansNearTheirEdgesReachTheMaximumLikelihood) {
  const std::vector<TFitCase> cases = {
      {"am_wt", "binom", "logit", {{"response ", 0}, {"predictor ", 1}}, 1e-8},
      {"am_wt_hp", "binom", "logit", {{"response ", 0}, {"predictor ", 1}, {"predictor ", 1}}, 1e-8},
      {"counts", "poiss", "logar", {{"response ", 0}, {"predictor ", 1}}, 1e-8},
  };
  for (const TFitCase& c : cases) {
    SCOPED_TRACE(c.Name);
    const std::string prefix = std::string("models/gam/mle_") + c.Name;
    const TCsvTable table = ReadCsvFixture(prefix + "_data.csv");
    const TCsvTable r = ReadCsvFixture(prefix + "_r.csv");
    auto data = LoadData(table);
    TGam gam;
    Specify(gam, c, table);
    gam.LocalScoringThreshold = 1e-12;
    gam.Data = data.get();
    ASSERT_TRUE(gam.Fit(true));
    EXPECT_TRUE(gam.Converged);
    EXPECT_FALSE(gam.Separated);
    ASSERT_EQ(gam.NTerms, static_cast<int>(r.Rows.size()));
    EXPECT_NEAR_REL(gam.ResidualDeviance, r.Rows[0][r.Column("deviance")], c.Tolerance);
    double logLik = 0;
    ASSERT_TRUE(GamLogLikelihood(gam.Family, gam.PriorWeights, gam.Denominator, gam.Response, gam.Mu, gam.NObs, gam.Dispersion, gam.ResidualDeviance, logLik));
    EXPECT_NEAR_REL(logLik, r.Rows[0][r.Column("loglik")], c.Tolerance);
    for (int j = 1; j <= gam.NTerms; ++j) {
      EXPECT_NEAR_REL(gam.Coefficients[j], r.Rows[j - 1][r.Column("estimate")], 1e-6) << "column " << j;
      EXPECT_NEAR_REL(std::sqrt(gam.Dispersion * gam.Covariance(j, j)), r.Rows[j - 1][r.Column("se")], 1e-6)
          << "column " << j;
    }
  }
}

// Local scoring stopped at the default threshold (a relative change of the
// deviance of 1e-5) leaves estimates right to five or six digits, and the
// standard errors follow them once the covariance is that of the fitted
// means: (X'WX)^-1 with the working weights W of the final means, for every
// family (final_weights.R). Taken with the weights of the means before the
// last update, mtcars vs on cyl gave 3.09022 and 0.51038 beside glm's
// 3.09719 and 0.51158.
TEST(GamFit, CovarianceIsTakenAtTheFinalMeans) {
  const std::vector<TFitCase> cases = {
      {"vs_cyl", "binom", "logit", {{"response ", 0}, {"predictor ", 1}}, 1e-5},
      {"carb_hp", "poiss", "logar", {{"response ", 0}, {"predictor ", 1}}, 1e-8},
      {"mpg_wt", "gamma", "inver", {{"response ", 0}, {"predictor ", 1}}, 2e-6},
  };
  for (const TFitCase& c : cases) {
    SCOPED_TRACE(c.Name);
    const std::string prefix = std::string("models/gam/final_") + c.Name;
    const TCsvTable table = ReadCsvFixture(prefix + "_data.csv");
    const TCsvTable r = ReadCsvFixture(prefix + "_r.csv");
    auto data = LoadData(table);
    TGam gam;
    Specify(gam, c, table);
    gam.LocalScoringThreshold = gam.BackfittingThreshold = 1e-5;
    gam.LocalScoringMaxIter = 30;
    gam.BackfittingMaxIter = 40;
    gam.Data = data.get();
    ASSERT_TRUE(gam.Fit(true));
    ASSERT_EQ(gam.NTerms, 2);
    ASSERT_EQ(static_cast<int>(r.Rows.size()), 2);
    for (int j = 1; j <= 2; ++j) {
      EXPECT_NEAR_REL(gam.Coefficients[j], r.Rows[j - 1][r.Column("estimate")], c.Tolerance) << "column " << j;
      EXPECT_NEAR_REL(std::sqrt(gam.Covariance(j, j)), r.Rows[j - 1][r.Column("unscaled")], c.Tolerance)
          << "column " << j;
    }
    // The same quantity at the program's own means, by the canonical
    // weights (binomial mu (1 - mu), Poisson mu; the gamma's inverse link
    // mu^2): the 2 x 2 inverse of X'WX.
    double s0 = 0, s1 = 0, s2 = 0;
    for (int i = 1; i <= gam.NObs; ++i) {
      const double mu = gam.Mu[i], x = table.Rows[i - 1][1];
      const double w = gam.Family == "binom" ? mu * (1 - mu) : gam.Family == "poiss" ? mu : mu * mu;
      s0 += w;
      s1 += w * x;
      s2 += w * x * x;
    }
    const double det = s0 * s2 - s1 * s1;
    EXPECT_NEAR_REL(gam.Covariance(1, 1), s0 / det, 1e-10);
    EXPECT_NEAR_REL(gam.Covariance(2, 2), s2 / det, 1e-10);
    EXPECT_NEAR_REL(gam.Covariance(1, 2), -s1 / det, 1e-10);
  }
}

}  // namespace
