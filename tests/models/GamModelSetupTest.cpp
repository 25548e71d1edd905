// Checking the terms of additive models and reading their data: the errors and warnings a
// user sees in the report, and the preparation of the data.
#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <limits>
#include <memory>
#include <random>
#include <string>
#include <vector>

#include "Gam.h"
#include "GamData.h"
#include "ResultLog.h"

namespace {

struct TColumn {
  std::string Name, Type;
  int DF;
  std::vector<double> Values;
};

// A model over the given columns (all of one length), Gaussian unless set.
struct TModel {
  TGam Gam;
  TGamData Data;
  explicit TModel(const std::vector<TColumn>& columns) {
    Data.Size(static_cast<int>(columns[0].Values.size()), static_cast<int>(columns.size()));
    Gam.Names.assign(1, "");
    Gam.Types.assign(1, "");
    Gam.DF.assign(1, 0);
    for (size_t v = 0; v < columns.size(); ++v) {
      Gam.Names.push_back(columns[v].Name);
      Gam.Types.push_back(columns[v].Type);
      Gam.DF.push_back(columns[v].DF);
      for (int i = 0; i < Data.NObs; ++i) Data.Data[i][v] = columns[v].Values[i];
    }
    Gam.Data = &Data;
  }
  std::vector<std::string> Lines() const {
    std::vector<std::string> lines;
    for (int i = 0; i < Gam.Report.Count(); ++i) lines.push_back(Gam.Report[i]);
    return lines;
  }
};

const std::vector<double> kY = {3.1, 4.0, 5.2, 4.8, 6.9, 7.1, 8.4, 8.0, 9.9, 11.2};
const std::vector<double> kX = {1, 2, 3, 4, 5, 6, 7, 8, 9, 10};
const std::vector<double> kF = {1, 2, 3, 1, 2, 3, 1, 2, 3, 1};

TEST(GamModelSetup, ErrorsEndTheFitWithTheirReportLines) {
  struct TCase {
    const char* What;
    std::vector<TColumn> Columns;
    const char* Family;
    const char* Link;
    std::vector<std::string> Expected;  // the last report lines
  };
  auto y = [](std::vector<double> v = kY) { return TColumn{"y", "response ", 0, v}; };
  auto x = [](int df = 1, std::vector<double> v = kX) { return TColumn{"x", "predictor ", df, v}; };
  std::vector<double> twice = kY;
  for (double& v : twice) v *= 2;
  const std::vector<TCase> cases = {
      {"unknown role", {y(), {"x", "bogus ", 1, kX}}, "gauss", "ident",
       {"Error: illegal variable type (RESPONSE, PREDICTOR etc) "}},
      {"weight with df", {y(), x(), {"w", "weight ", 1, kX}}, "gauss", "ident",
       {"Error: illegal value of degrees of freedom for weight "}},
      {"cox family, other link", {y(), x()}, "cox ", "ident", {"Error: bad family - link specification"}},
      {"cox link, other family", {y(), x()}, "gauss", "cox ", {"Error: bad family - link specification"}},
      {"negative weight", {y(), x(), {"w", "weight ", 0, {1, 1, -1, 1, 1, 1, 1, 1, 1, 1}}}, "gauss", "ident",
       {"Error: negative weight"}},
      {"zero weights", {y(), x(), {"w", "weight ", 0, std::vector<double>(10, 0)}}, "gauss", "ident",
       {"Error: all weights are zero"}},
      {"denominator negative", {y(), x(), {"d", "denom ", 0, {2, 2, -2, 2, 2, 2, 2, 2, 2, 2}}}, "binom", "logit",
       {"Error: denominator value < 0 for observation 3"}},
      {"censoring not 0 or 1", {y(), x(), {"c", "censoring ", 0, {1, 0, 2, 1, 1, 1, 1, 1, 1, 1}}}, "cox ", "cox ",
       {"Error: censoring variable <> 0 or 1 for obs 3"}},
      {"binomial above denominator", {y({0, 3, 1, 0, 1, 1, 0, 1, 0, 1}), x(), {"d", "denom ", 0, std::vector<double>(10, 2)}},
       "binom", "logit", {"Error: binomial response > denominator for observation 2"}},
      {"gamma response not positive", {y({1, 2, 0, 4, 5, 6, 7, 8, 9, 10}), x()}, "gamma", "inver",
       {"Error: illegal response value for gamma distribution",
        "The values of the response variable should be greater than 0"}},
      {"negative counts", {y({1, 2, -1, 4, 5, 6, 7, 8, 9, 10}), x()}, "poiss", "logar",
       {"Error: illegal response value for poisson distribution",
        "The response variable should not have negative values"}},
      {"negative binomial response", {y({1, 0, -1, 0, 1, 0, 1, 0, 1, 0}), x()}, "binom", "logit",
       {"Error: illegal response value for binomial distribution",
        "The response variable should not have negative values"}},
      {"no response", {x()}, "gauss", "ident", {"Error: no response variable specified"}},
      {"two responses", {y(), y(twice), x()}, "gauss", "ident", {"Error more than one response variable specified"}},
      {"two weights", {y(), x(), {"w", "weight ", 0, kX}, {"v", "weight ", 0, kX}}, "gauss", "ident",
       {"Error more than one weight variable specified"}},
      {"cox without censoring", {y(), x()}, "cox ", "cox ", {"Error: no censoring variable specified for Cox model"}},
      {"factor with wrong df", {y(), x(), {"f", "factor ", 1, kF}}, "gauss", "ident",
       {"Error: for variable f, the number of distinct values is 3; the degrees of freedom should be 2"}},
      {"smooth of a constant", {y(), x(4, std::vector<double>(10, 5))}, "gauss", "ident",
       {"Error: variable x has fewer than two distinct values"}},
      {"aliased predictor", {y(), x(), {"z", "predictor ", 1, twice}, {"x3", "predictor ", 1, {3, 6, 9, 12, 15, 18, 21, 24, 27, 30}}},
       "gauss", "ident",
       {" WARNING: design matrix is ill-conditioned", " Numerical rank is 3 rather than 4 , and estimates are aliased"}},
  };
  for (const TCase& c : cases) {
    SCOPED_TRACE(c.What);
    TModel m(c.Columns);
    m.Gam.Family = c.Family;
    m.Gam.Link = c.Link;
    EXPECT_FALSE(m.Gam.Fit(true));
    const auto lines = m.Lines();
    ASSERT_GE(lines.size(), c.Expected.size());
    EXPECT_EQ(std::vector<std::string>(lines.end() - c.Expected.size(), lines.end()), c.Expected);
  }
}

TEST(GamModelSetup, SettingsAreCheckedBeforeReading) {
  struct TSetting {
    const char* What;
    void (*Apply)(TGam&);
    const char* Expected;
  };
  const std::vector<TSetting> settings = {
      {"threshold 0", [](TGam& g) { g.BackfittingThreshold = 0; }, "Error: bad THRESHOLD specification"},
      {"no iterations", [](TGam& g) { g.LocalScoringMaxIter = 0; }, "Error: illegal specification of maximum iterations"},
      {"factor without constant", [](TGam& g) { g.Intercept = false; },
       "Error: with a factor in the model, a constant term should be in the model as well"},
  };
  for (const TSetting& s : settings) {
    SCOPED_TRACE(s.What);
    TModel m({{"y", "response ", 0, kY}, {"f", "factor ", 2, kF}});
    s.Apply(m.Gam);
    EXPECT_FALSE(m.Gam.Fit(true));
    EXPECT_EQ(m.Lines().back(), s.Expected);
  }
}

TEST(GamModelSetup, MissingValuesAndWarnings) {
  // A missing response gets weight 0 and costs one residual df; a missing
  // predictor value is fitted at the weighted column mean.
  std::vector<double> y = kY, x = kX;
  y[3] = 9999;
  x[6] = 9999;
  TModel m({{"y", "response ", 0, y}, {"x", "predictor ", 1, x}, {"d", "denom ", 0, std::vector<double>(10, 2)}});
  ASSERT_TRUE(m.Gam.Fit(true));
  const auto lines = m.Lines();
  const std::vector<std::string> expected = {
      " variable 0 has 1 missing observations\r they will receive a fitted value of 0 for this variable",
      "1 cases of missing response variable, or 10.00% of the data", "Their weights will be set to 0",
      " Warning: Binomial model not specified so DENOM variable ignored"};
  ASSERT_GE(lines.size(), expected.size());
  EXPECT_EQ(std::vector<std::string>(lines.begin(), lines.begin() + expected.size()), expected);
  EXPECT_EQ(m.Gam.PriorWeights[4], 0);
  EXPECT_DOUBLE_EQ(m.Gam.ResidualDF, 10 - 2 - 1);
  double mean = 0;
  for (int i : {0, 1, 2, 4, 5, 7, 8, 9}) mean += kX[i];  // weight-0 row 4 and the missing row left out
  EXPECT_DOUBLE_EQ(m.Gam.ModelMatrix(7, 1), mean / 8);
}

TEST(GamModelSetup, OnlyTheCodeItselfIsMissing) {
  // Values next to the code 9999 are data; a factor whose levels lie above
  // the code names its missing category where it stands.
  std::vector<double> x = kX, f = {10001, 10002, 9999, 10001, 10002, 9999, 10001, 10002, 9999, 10001};
  x[6] = 9999 + 5e-7;
  TModel m({{"y", "response ", 0, kY}, {"x", "predictor ", 1, x}, {"f", "factor ", 2, f}});
  ASSERT_TRUE(m.Gam.Fit(true));
  const auto lines = m.Lines();
  EXPECT_EQ(std::count_if(lines.begin(), lines.end(),
                          [](const std::string& l) { return l.find("missing observations") != std::string::npos; }),
            0);
  EXPECT_NE(std::find(lines.begin(), lines.end(), " For missing data in variable f , creating new category  1 (missing)"),
            lines.end());
}

TEST(GamModelSetup, FactorLevelsBecomeIndicatorColumns) {
  TModel m({{"y", "response ", 0, kY}, {"f", "factor ", 2, kF}});
  m.Gam.Labels = {"one", "two", "three"};
  ASSERT_TRUE(m.Gam.Fit(true));
  ASSERT_EQ(m.Gam.NTerms, 3);
  EXPECT_EQ(m.Gam.TermNames, (std::vector<std::string>{"f (two)", "f (three)"}));
  for (int i = 1; i <= 10; ++i) {
    EXPECT_EQ(m.Gam.ModelMatrix(i, 1), kF[i - 1] == 2 ? 1 : 0);
    EXPECT_EQ(m.Gam.ModelMatrix(i, 2), kF[i - 1] == 3 ? 1 : 0);
  }
  // A level seen only where the response is missing is not a level.
  std::vector<double> y = kY, f = kF;
  y[9] = 9999;
  f[9] = 4;
  TModel n({{"y", "response ", 0, y}, {"f", "factor ", 2, f}});
  EXPECT_TRUE(n.Gam.Fit(true));
}

TEST(GamModelSetup, SortWithIndexSortsLongInputsWithTies) {
  // Long enough for many pending ranges; the stack grows as needed.
  const int n = 200000;
  std::mt19937 random(7);
  std::vector<double> v(n + 1), original(n + 1);
  std::vector<int> index(n + 1);
  for (int i = 1; i <= n; ++i) {
    v[i] = original[i] = static_cast<double>(random() % 5000);
    index[i] = i;
  }
  SortWithIndex(v.data(), index.data(), 1, n);
  for (int i = 1; i <= n; ++i) {
    if (i > 1) {
      ASSERT_LE(v[i - 1], v[i]);
    }
    ASSERT_EQ(original[index[i]], v[i]);
  }
}

TEST(GamFit, CoxTiesPutEventsBeforeCensoredTimes) {
  TModel m({{"t", "response ", 0, {5, 3, 5, 8, 3, 9, 5, 2, 7, 6}},
            {"c", "censoring ", 0, {0, 1, 1, 1, 0, 1, 1, 0, 1, 1}},
            {"x", "predictor ", 1, {1, 4, 2, 5, 3, 2, 1, 6, 3, 4}}});
  m.Gam.Family = m.Gam.Link = "cox ";
  ASSERT_TRUE(m.Gam.Fit(true));
  const std::vector<double> times = {2, 3, 3, 5, 5, 5, 6, 7, 8, 9};
  const std::vector<int> events = {0, 1, 0, 1, 1, 0, 1, 1, 1, 1};
  for (int i = 1; i <= 10; ++i) {
    EXPECT_EQ(m.Gam.Response[i], times[i - 1]);
    EXPECT_EQ(m.Gam.Censoring[i], events[i - 1]);
  }
}

}  // namespace

namespace {

TEST(GamFamily, ClampsOfLinksWeightsAndDeviances) {
  TGam g;
  TVec1<double> mu(1), y(1), w(1), d(1), eta(1);
  w[1] = d[1] = 1;
  auto deviance = [&](const char* family, double yi, double mui) {
    g.Family = family;
    y[1] = yi;
    mu[1] = mui;
    return g.Deviance(1, mu, y, w, d);
  };
  // A binomial mean counts as itself up to a machine epsilon from 0 and 1,
  // as the log-likelihood takes it; y = 1 has no saturated term. (Held at
  // 0.99, a deviance of 0/1 data was not -2 log-likelihood.)
  const double eps = std::numeric_limits<double>::epsilon();
  EXPECT_DOUBLE_EQ(deviance("binom", 1, 0.995), -2 * std::log(0.995));
  EXPECT_DOUBLE_EQ(deviance("binom", 1, 1e-9), -2 * std::log(1e-9));
  EXPECT_DOUBLE_EQ(deviance("binom", 1, 0.0), -2 * std::log(eps));
  EXPECT_DOUBLE_EQ(deviance("binom", 0, 1.0), -2 * std::log(eps));
  EXPECT_DOUBLE_EQ(deviance("binom", 0, 0.0), -2 * std::log1p(-eps));
  // A zero count contributes 2 w mu with the raw mean.
  EXPECT_DOUBLE_EQ(deviance("poiss", 0, 0.5), 1.0);
  EXPECT_DOUBLE_EQ(deviance("poiss", 0, 1e-6), 2e-6);
  // The canonical links' weights are the variances themselves, however near
  // its edge a mean is, so that local scoring solves the likelihood
  // equations (the logit variance was held at 0.01, the log mean at 1e-4).
  g.Link = "logit";
  g.Family = "binom";
  for (double m : {0.5, 0.999, 1e-6, 1 - 1e-9}) {
    EXPECT_DOUBLE_EQ(g.LinkDerivative(m), 1 / (m * (1 - m))) << m;
    EXPECT_DOUBLE_EQ(g.WorkingWeight(3, m, 2), 6 * m * (1 - m)) << m;
  }
  EXPECT_DOUBLE_EQ(g.LinkDerivative(1.0), 1 / eps);  // finite at the edge
  EXPECT_NEAR(g.LinkFunction(1), -std::log(eps), 1e-12);
  EXPECT_NEAR(g.LinkFunction(0), std::log(eps), 1e-12);
  g.Link = "logar";
  g.Family = "poiss";
  for (double m : {3.0, 1e-7})
    EXPECT_DOUBLE_EQ(g.WorkingWeight(1, m, 2), 2 * m) << m;
  EXPECT_DOUBLE_EQ(g.LinkDerivative(0.0), 1 / eps);
  g.Link = "logit";
  // The logistic mean of a large predictor is 1, not NaN (e^eta overflows
  // above about 709).
  for (double e : {709.0, 710.0, 1e6}) {
    eta[1] = e;
    g.LinkInverse(1, eta, mu);
    EXPECT_EQ(mu[1], 1.0) << e;
  }
  eta[1] = -1e6;
  g.LinkInverse(1, eta, mu);
  EXPECT_EQ(mu[1], 0.0);
  g.Link = "inver";
  for (double e : {0.0, -3.0, 5e-5}) {
    eta[1] = e;
    g.LinkInverse(1, eta, mu);
    EXPECT_EQ(mu[1], 10000) << e;
  }
  g.Link = "logar";
  EXPECT_DOUBLE_EQ(g.LinkFunction(0), std::log(eps));
  // Unknown codes report and give 0; the Cox code is accepted silently.
  g.Link = "probit";
  EXPECT_EQ(g.LinkFunction(0.5), 0);
  g.Link = "cox ";
  EXPECT_EQ(g.LinkFunction(0.5), 0);
  ASSERT_EQ(g.Report.Count(), 1);
  EXPECT_EQ(g.Report[0], "Error in link specification");
}

TEST(GamFit, GaussianIdentityIsOneWeightedLeastSquaresPass) {
  // Without smooth terms: one local-scoring iteration and one backfitting
  // pass give the weighted least-squares line.
  TModel m({{"y", "response ", 0, kY}, {"x", "predictor ", 1, kX}, {"w", "weight ", 0, {1, 2, 1, 2, 1, 2, 1, 2, 1, 2}}});
  m.Gam.LocalScoringMaxIter = 30;
  ASSERT_TRUE(m.Gam.Fit(true));
  EXPECT_EQ(m.Gam.LocalScoringIterations, 1);
  EXPECT_EQ(m.Gam.BackfittingIterations, 1);
  EXPECT_EQ(m.Gam.LocalScoringMaxIter, 1);
  double sw = 0, sx = 0, sy = 0, sxx = 0, sxy = 0;
  for (int i = 0; i < 10; ++i) {
    const double wi = i % 2 ? 2 : 1;
    sw += wi;
    sx += wi * kX[i];
    sy += wi * kY[i];
    sxx += wi * kX[i] * kX[i];
    sxy += wi * kX[i] * kY[i];
  }
  const double slope = (sxy - sx * sy / sw) / (sxx - sx * sx / sw);
  EXPECT_NEAR(m.Gam.LinearCoefs[0], slope, 1e-12);
  EXPECT_NEAR(m.Gam.Constant[0], (sy - slope * sx) / sw, 1e-12);
  // A linear term's curve: f = 0 at every distinct x.
  EXPECT_EQ(m.Gam.TermCurves[0].X, kX);
  EXPECT_EQ(m.Gam.TermCurves[0].F, std::vector<double>(10, 0));
}

}  // namespace

namespace {

// Aliasing is judged against each column's own size: a predictor in units
// of 1e-4 fits as the same predictor in units of 1 (it was taken as aliased
// below a weighted norm of 0.01).
TEST(GamFit, APredictorOnASmallScaleIsNotAliased) {
  std::vector<double> small = kX;
  for (double& v : small) v *= 1e-4;
  TModel plain({{"y", "response ", 0, kY}, {"x", "predictor ", 1, kX}});
  TModel scaled({{"y", "response ", 0, kY}, {"x", "predictor ", 1, small}});
  ASSERT_TRUE(plain.Gam.Fit(true));
  ASSERT_TRUE(scaled.Gam.Fit(true));
  EXPECT_NEAR(scaled.Gam.LinearCoefs[0], plain.Gam.LinearCoefs[0] * 1e4, 1e-8);
  EXPECT_NEAR(scaled.Gam.ResidualDeviance, plain.Gam.ResidualDeviance, 1e-10);
}

TEST(GamReport, UndefinedRatiosAreStars) {
  // A constant response has a null deviance of 0: r squared is undefined.
  TModel m({{"y", "response ", 0, std::vector<double>(10, 4)}, {"x", "predictor ", 1, kX}});
  ASSERT_TRUE(m.Gam.Fit(true));
  const auto lines = m.Lines();
  auto has = [&](const std::string& prefix) {
    return std::any_of(lines.begin(), lines.end(), [&](const std::string& l) { return l.rfind(prefix, 0) == 0; });
  };
  EXPECT_TRUE(has("r\u00b2~*~~"));
  // With less than one residual df the t rows have no probability.
  TModel few({{"y", "response ", 0, {1, 2, 4}}, {"x", "predictor ", 1, {1, 2, 3}}, {"z", "predictor ", 1, {1, 4, 9}}});
  ASSERT_TRUE(few.Gam.Fit(true));
  const auto rows = few.Lines();
  EXPECT_TRUE(std::any_of(rows.begin(), rows.end(), [](const std::string& l) {
    return l.rfind("x~", 0) == 0 && l.size() >= 3 && l.compare(l.size() - 3, 3, "***") == 0;
  }));
}

}  // namespace
