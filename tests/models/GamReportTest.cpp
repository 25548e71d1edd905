// The report of a fitted additive model as golden text: one line per
// report line, its kind, a tab and its text. A differing report is written
// beside the golden file as <name>.actual.
#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <fstream>
#include <sstream>
#include <vector>

#include "AllDefs.h"
#include "CsvFixture.h"
#include "Gam.h"
#include "GamData.h"
#include "NumberFormat.h"
#include "ScopedSwap.h"

namespace {

std::string ReportText(const TGam& gam) {
  std::string text;
  for (int i = 0; i < gam.Report.Count(); ++i)
    text += std::to_string(gam.Report.Kind(i)) + "\t" + gam.Report[i] + "\n";
  return text;
}

void ExpectGolden(const std::string& name, const std::string& actual) {
  const std::string path = TestDataPath("models/gam/" + name);
  std::ifstream in(path);
  std::stringstream golden;
  golden << in.rdbuf();
  if (golden.str() != actual) {
    std::ofstream(path + ".actual") << actual;
    ADD_FAILURE() << "report differs from " << path << " (actual written beside it)";
  }
}

struct TDecimals {
  int Saved = Decimals;
  explicit TDecimals(int d) { Decimals = d; }
  ~TDecimals() { Decimals = Saved; }
};

std::unique_ptr<TGamData> Load(const std::string& file) {
  const TCsvTable table = ReadCsvFixture(file);
  auto data = std::make_unique<TGamData>();
  data->Size(static_cast<int>(table.Rows.size()), static_cast<int>(table.Columns.size()));
  for (int i = 0; i < data->NObs; ++i)
    for (int j = 0; j < data->NVar; ++j) data->Data[i][j] = table.Rows[i][j];
  return data;
}

// A logistic model of the first named column on the others, with the
// degrees of freedom of every column.
void SetLogistic(TGam& gam, const std::vector<std::string>& names, const std::vector<int>& df, TGamData& data) {
  gam.Family = "binom";
  gam.Link = "logit";
  gam.Names = names;
  gam.Types = {"", "response "};
  gam.Types.resize(names.size(), "predictor ");
  gam.DF = df;
  gam.Data = &data;
}

TEST(GamReport, GaussianModelWithSmoothLinearAndFactorTerms) {
  TDecimals decimals(4);
  auto data = Load("models/gam/fit_gauss_data.csv");
  TGam gam;
  gam.Names = {"", "Ozone", "Temp", "Wind", "Month"};
  gam.Types = {"", "response ", "predictor ", "predictor ", "factor "};
  gam.DF = {0, 0, 4, 1, 4};
  gam.Labels = {"May", "June", "July", "August", "September"};
  gam.MissingExcluded = 42;
  gam.Data = data.get();
  ASSERT_TRUE(gam.Fit(true));
  ExpectGolden("report_gauss.txt", ReportText(gam));
}

TEST(GamReport, BinomialModelWithClassificationTables) {
  TDecimals decimals(4);
  auto data = Load("models/gam/report_binom_data.csv");
  TGam gam;
  SetLogistic(gam, {"", "case", "age", "spontaneous"}, {0, 0, 3, 1}, *data);
  ASSERT_TRUE(gam.Fit(true));
  ExpectGolden("report_binom.txt", ReportText(gam));
}

// The value cells of the first report row starting with the label.
std::vector<double> RowValues(const TGam& gam, const std::string& label) {
  for (int i = 0; i < gam.Report.Count(); ++i) {
    const std::string& line = gam.Report[i];
    if (line.rfind(label, 0) != 0) continue;
    std::vector<double> values;
    std::stringstream cells(line.substr(label.size()));
    for (std::string cell; std::getline(cells, cell, '~');)
      if (!cell.empty()) values.push_back(std::stod(cell.substr(0, cell.find(','))));
    return values;
  }
  ADD_FAILURE() << "no row " << label;
  return {};
}

// A response and two linear predictors (df 1), fitted to convergence as
// tightly as R's glm is.
void SetTwoLinearPredictors(TGam& gam, const std::string& family, const std::string& link,
                            const std::vector<std::string>& names, TGamData& data) {
  gam.Family = family;
  gam.Link = link;
  gam.Names = names;
  gam.Types = {"", "response ", "predictor ", "predictor "};
  gam.DF = {0, 0, 1, 1};
  gam.LocalScoringThreshold = 1e-12;
  gam.LocalScoringMaxIter = 100;
  gam.Data = &data;
}

// Gamma: the Pearson dispersion row is the Pearson chi-square over the
// residual df (not 0); binomial: the chi-square compares the model with
// the constant alone, as R's null minus residual deviance.
TEST(GamReport, PearsonDispersionAndLikelihoodRatioAgainstR) {
  TDecimals decimals(12);
  const TCsvTable r = ReadCsvFixture("models/gam/report_statistics.csv");
  const auto& x = r.Rows[0];

  auto gammaData = Load("models/gam/fit_gamma_data.csv");
  TGam gamma;
  SetTwoLinearPredictors(gamma, "gamma", "inver", {"", "mpg", "hp", "wt"}, *gammaData);
  ASSERT_TRUE(gamma.Fit(true));
  const auto pearson = RowValues(gamma, "Dispersion estimate(Chi2/res. df)~");
  ASSERT_EQ(pearson.size(), 1u);
  EXPECT_NEAR(pearson[0], x[r.Column("gamma_pearson")], 1e-9 * x[r.Column("gamma_pearson")]);

  auto binomData = Load("models/gam/fit_glm_binom_data.csv");
  TGam binom;
  SetTwoLinearPredictors(binom, "binom", "logit", {"", "case", "age", "parity"}, *binomData);
  ASSERT_TRUE(binom.Fit(true));
  const auto chi2 = RowValues(binom, "Chi2~");
  ASSERT_EQ(chi2.size(), 3u);
  EXPECT_NEAR(chi2[0], x[r.Column("binom_chi2")], 1e-8);
  EXPECT_EQ(chi2[1], 2.0);
  EXPECT_NEAR(chi2[2], x[r.Column("binom_p")], 1e-6);  // printed to 6 places
}

// The scale parameter is the square root of the dispersion for every
// family, and the row says so: the gamma family's was the dispersion
// itself (0.0094 where the normal family's 0.097 meant a square root).
// R's deviance over the residual df (tests/reference/models/gam/aic.R) is
// the dispersion both families estimate.
TEST(GamReport, ScaleParameterIsTheSquareRootOfTheDispersionForEveryFamily) {
  TDecimals decimals(12);
  const TCsvTable r = ReadCsvFixture("models/gam/aic.csv");
  auto data = Load("models/gam/fit_gamma_data.csv");
  TGam gamma;
  SetTwoLinearPredictors(gamma, "gamma", "inver", {"", "mpg", "hp", "wt"}, *data);
  ASSERT_TRUE(gamma.Fit(true));
  const double dispersion = r.Rows[3][r.Column("deviance")] / (data->NObs - 3);
  const auto scale = RowValues(gamma, "Scale parameter (square root of the dispersion)~");
  ASSERT_EQ(scale.size(), 1u);
  EXPECT_NEAR(scale[0], std::sqrt(dispersion), 1e-9);
}

// The AIC and -2 log-likelihood (G) beside R's AIC() and logLik() of the
// same models (linear terms only, so glm fits them;
// tests/reference/models/gam/aic.R). The normal and gamma AIC come from the
// log-likelihood with the scale estimated (deviance + 2k ranked normal
// models otherwise than the AIC: on swiss the full model came first, R puts
// the one without Examination first). G was taken at the report's
// dispersion (over the residual df): Fertility on Agriculture had G 363.51
// beside an AIC of 369.47, R's 363.47; and a Poisson G left out ln y!.
TEST(GamReport, AicAgainstR) {
  TDecimals decimals(10);
  const TCsvTable r = ReadCsvFixture("models/gam/aic.csv");
  struct Case {
    const char* Name;
    const char* Data;
    const char* Family;
    const char* Link;
    std::vector<std::string> Names;  // the response first
  };
  const std::vector<Case> cases = {
      {"normal, five predictors", "swiss", "gauss", "ident",
       {"Fertility", "Agriculture", "Examination", "Education", "Catholic", "Infant.Mortality"}},
      {"normal, without Examination", "swiss", "gauss", "ident",
       {"Fertility", "Agriculture", "Education", "Catholic", "Infant.Mortality"}},
      {"normal, Agriculture", "swiss", "gauss", "ident", {"Fertility", "Agriculture"}},
      {"gamma, inverse link", "fit_gamma_data", "gamma", "inver", {"mpg", "hp", "wt"}},
      {"gamma, log link", "fit_gamma_data", "gamma", "logar", {"mpg", "hp", "wt"}},
      {"binomial", "fit_glm_binom_data", "binom", "logit", {"case", "age", "parity"}},
      {"Poisson, both", "fit_glm_poiss_data", "poiss", "logar", {"breaks", "wool", "tension"}},
      {"Poisson, tension", "fit_glm_poiss_data", "poiss", "logar", {"breaks", "tension"}},
  };
  ASSERT_EQ(r.Rows.size(), cases.size());
  std::vector<double> aic;
  for (size_t k = 0; k < cases.size(); ++k) {
    const Case& c = cases[k];
    SCOPED_TRACE(c.Name);
    const TCsvTable table = ReadCsvFixture(std::string("models/gam/") + c.Data + ".csv");
    // The fixture's columns in the order the case names them.
    auto data = std::make_unique<TGamData>();
    data->Size(static_cast<int>(table.Rows.size()), static_cast<int>(c.Names.size()));
    for (int i = 0; i < data->NObs; ++i)
      for (int j = 0; j < data->NVar; ++j) data->Data[i][j] = table.Rows[i][table.Column(c.Names[j])];
    TGam gam;
    gam.Family = c.Family;
    gam.Link = c.Link;
    gam.Names = {""};
    gam.Names.insert(gam.Names.end(), c.Names.begin(), c.Names.end());
    gam.Types = {"", "response "};
    gam.Types.resize(gam.Names.size(), "predictor ");
    gam.DF.assign(gam.Names.size(), 1);
    gam.DF[0] = gam.DF[1] = 0;
    gam.LocalScoringThreshold = 1e-12;
    gam.LocalScoringMaxIter = 100;
    gam.Data = data.get();
    ASSERT_TRUE(gam.Fit(true));
    const auto& e = r.Rows[k];
    EXPECT_NEAR(gam.ResidualDeviance, e[0], 1e-8 * e[0]);
    const auto row = RowValues(gam, "Akaike information criterion (AIC)~ ");
    ASSERT_EQ(row.size(), 1u);
    EXPECT_NEAR(row[0], gam.Aic(), 1e-9 * std::fabs(row[0]));
    aic.push_back(gam.Aic());
    EXPECT_NEAR(gam.Aic(), e[1], 1e-7 * e[1]);
    const auto g = RowValues(gam, "-2*Log-likelihood (G)~");
    ASSERT_EQ(g.size(), 1u);
    EXPECT_NEAR(g[0], e[2], 1e-7 * e[2]);
  }
  const size_t both = cases.size() - 2, tension = cases.size() - 1;
  EXPECT_NEAR(aic[tension] - aic[both], r.Rows[tension][1] - r.Rows[both][1], 1e-7);
  EXPECT_LT(aic[1], aic[0]);  // R's order of the two normal models
}

// Rows of weight 0 take no part in a fit (tests/reference/models/gam/
// zero_weights.R, R's glm; lm's AIC for the normal family, where glm's
// sums log 0). The AIC added 2 for each of them in every family (warpbreaks
// Poisson with nine: 835.19 where R gives 817.19), since the model's df was
// taken as n less the residual df, and "Number of Observations" counted
// them. Per family: the AIC and G are R's, their difference twice the
// coefficients (and the scale of the normal and gamma families), and the
// AIC is that of the same fit with the zero-weight rows deleted.
TEST(GamReport, RowsOfWeightZeroCountNeitherInTheAicNorAsObservations) {
  TDecimals decimals(10);
  const TCsvTable r = ReadCsvFixture("models/gam/zero_weights.csv");
  struct TCase {
    const char* Family;
    const char* Link;
    const char* Data;
    std::vector<std::string> Names, Types;  // from variable 1
    int Zeros;
  };
  const std::string y = "response ", w = "weight ", d = "denom ", x = "predictor ";
  const std::vector<TCase> cases = {
      {"poiss", "logar", "warpbreaks", {"breaks", "w", "wool", "tension"}, {y, w, x, x}, 9},
      {"binom", "logit", "esoph", {"cases", "total", "w", "age", "alc"}, {y, d, w, x, x}, 3},
      {"gauss", "ident", "swiss", {"Fertility", "w", "Agriculture", "Education"}, {y, w, x, x}, 9},
      {"gamma", "logar", "swiss", {"Fertility", "w", "Agriculture", "Education"}, {y, w, x, x}, 9},
  };
  ASSERT_EQ(r.Rows.size(), cases.size());
  for (size_t k = 0; k < cases.size(); ++k) {
    const TCase& c = cases[k];
    SCOPED_TRACE(c.Family);
    const TCsvTable table = ReadCsvFixture(std::string("models/gam/zero_weights_") + c.Data + ".csv");
    const int weight = static_cast<int>(std::find(c.Types.begin(), c.Types.end(), w) - c.Types.begin());
    // keepZeros false: the rows of weight 0 deleted.
    auto fit = [&](TGam& gam, TGamData& data, bool keepZeros) {
      std::vector<const std::vector<double>*> rows;
      for (const auto& row : table.Rows)
        if (keepZeros || row[table.Column(c.Names[weight])] > 0) rows.push_back(&row);
      data.Size(static_cast<int>(rows.size()), static_cast<int>(c.Names.size()));
      for (int i = 0; i < data.NObs; ++i)
        for (int j = 0; j < data.NVar; ++j) data.Data[i][j] = (*rows[i])[table.Column(c.Names[j])];
      gam.Family = c.Family;
      gam.Link = c.Link;
      gam.Names = {""};
      gam.Names.insert(gam.Names.end(), c.Names.begin(), c.Names.end());
      gam.Types = {""};
      gam.Types.insert(gam.Types.end(), c.Types.begin(), c.Types.end());
      gam.DF.assign(gam.Names.size(), 0);
      for (size_t v = 1; v < gam.Types.size(); ++v)
        if (gam.Types[v] == x) gam.DF[v] = 1;
      gam.LocalScoringThreshold = 1e-13;
      gam.LocalScoringMaxIter = 100;
      gam.Data = &data;
      return gam.Fit(true);
    };
    TGamData data, keptData;
    TGam gam, kept;
    ASSERT_TRUE(fit(gam, data, true));
    ASSERT_TRUE(fit(kept, keptData, false));
    const auto& e = r.Rows[k];
    EXPECT_NEAR(gam.ResidualDF, e[r.Column("residual_df")], 1e-9);
    EXPECT_NEAR_REL(gam.ResidualDeviance, e[r.Column("deviance")], 1e-8);
    const auto aic = RowValues(gam, "Akaike information criterion (AIC)~ ");
    const auto g = RowValues(gam, "-2*Log-likelihood (G)~");
    ASSERT_EQ(aic.size(), 1u);
    ASSERT_EQ(g.size(), 1u);
    EXPECT_NEAR_REL(aic[0], e[r.Column("aic")], 1e-8);
    EXPECT_NEAR_REL(g[0], e[r.Column("minus2loglik")], 1e-8);
    const bool scale = c.Family == std::string("gauss") || c.Family == std::string("gamma");
    EXPECT_NEAR(gam.Aic() - g[0], 2 * (e[r.Column("coefficients")] + (scale ? 1 : 0)), 1e-7);
    EXPECT_NEAR(gam.Aic(), kept.Aic(), 1e-8 * std::fabs(kept.Aic()));
    const auto used = RowValues(gam, "Number of Observations~");
    ASSERT_EQ(used.size(), 1u);
    EXPECT_EQ(used[0], e[r.Column("used")]);
    EXPECT_EQ(RowValues(gam, "Observations of weight 0 (not used)~"), std::vector<double>{double(c.Zeros)});
    EXPECT_EQ(RowValues(kept, "Number of Observations~"), std::vector<double>{e[r.Column("used")]});
    EXPECT_EQ(ReportText(kept).find("weight 0"), std::string::npos);
  }
}

// A binomial fit's classification tables and area under the ROC curve
// leave rows of weight 0 out too, as the fit does: they counted as
// observed 0s or 1s, and "Overall percentage" divided by every row. With
// every seventh row of infert at weight 0 the tables and the AUC equal
// those of the fit with these rows deleted.
TEST(GamReport, ClassificationLeavesRowsOfWeightZeroOut) {
  TDecimals decimals(8);
  const TCsvTable table = ReadCsvFixture("models/gam/fit_glm_binom_data.csv");
  auto fit = [&](TGam& gam, TGamData& data, bool keepZeros) {
    std::vector<std::vector<double>> rows;
    for (size_t i = 0; i < table.Rows.size(); ++i) {
      const double w = i % 7 == 3 ? 0 : 1;
      if (keepZeros || w > 0) rows.push_back({table.Rows[i][0], w, table.Rows[i][1], table.Rows[i][2]});
    }
    data.Size(static_cast<int>(rows.size()), 4);
    for (int i = 0; i < data.NObs; ++i)
      for (int j = 0; j < 4; ++j) data.Data[i][j] = rows[i][j];
    SetLogistic(gam, {"", "case", "w", "age", "parity"}, {0, 0, 0, 1, 1}, data);
    gam.Types[2] = "weight ";
    gam.LocalScoringThreshold = 1e-12;
    gam.LocalScoringMaxIter = 100;
    return gam.Fit(true);
  };
  TGamData data, keptData;
  TGam gam, kept;
  ASSERT_TRUE(fit(gam, data, true));
  ASSERT_TRUE(fit(kept, keptData, false));
  const auto from = [](const std::string& text, const std::string& start) {
    const size_t at = text.find(start);
    return at == std::string::npos ? std::string() : text.substr(at);
  };
  const std::string tables = from(ReportText(gam), "Classification Table");
  ASSERT_FALSE(tables.empty());
  EXPECT_EQ(tables, from(ReportText(kept), "Classification Table"));
  const auto auc = RowValues(gam, "Area under ROC curve (AUC)~ ");
  ASSERT_EQ(auc.size(), 1u);
  EXPECT_EQ(auc, RowValues(kept, "Area under ROC curve (AUC)~ "));
}

// The cells of a linear-component row (the label's own cell left out).
std::vector<std::string> LinearCells(const TGam& gam, const std::string& label) {
  const std::string text = ReportText(gam);
  const size_t table = text.find("\tRegression Model Analysis (linear component) \n");
  const size_t at = text.find("\t" + label + "~", table);
  if (table == std::string::npos || at == std::string::npos) {
    ADD_FAILURE() << "no row " << label;
    return {};
  }
  std::vector<std::string> cells;
  std::stringstream line(text.substr(at + label.size() + 2, text.find('\n', at) - at - label.size() - 2));
  for (std::string cell; std::getline(line, cell, '~');) cells.push_back(cell);
  return cells;
}

// A Poisson fit's scale is fixed at 1, so its coefficients' tests are
// normal (glm's z), as are a Cox model's; they came from Student's t on the residual df (origin 2
// of occupationalStatus: P 0.2144 where R gives 0.2091). With the
// overdispersion estimated from Pearson's chi-square the t on the residual
// df is right (quasipoisson's). The column says which it holds
// (tests/reference/models/gam/poisson_z.R).
TEST(GamReport, PoissonTestsAreNormalUnlessTheScaleIsEstimated) {
  TDecimals decimals(12);
  auto data = Load("models/gam/occupational.csv");
  const TCsvTable r = ReadCsvFixture("models/gam/poisson_z_r.csv");
  for (const bool overdispersed : {false, true}) {
    SCOPED_TRACE(overdispersed ? "quasipoisson" : "poisson");
    TGam gam;
    gam.Family = "poiss";
    gam.Link = "logar";
    gam.Names = {"", "Freq", "destination", "origin"};
    gam.Types = {"", "response ", "predictor ", "factor "};
    gam.DF = {0, 0, 1, 7};
    gam.EstimateDispersion = gam.PearsonDispersion = overdispersed;
    gam.LocalScoringThreshold = 1e-13;
    gam.LocalScoringMaxIter = 100;
    gam.Data = data.get();
    ASSERT_TRUE(gam.Fit(true));
    ASSERT_EQ(gam.NTerms, static_cast<int>(r.Rows.size()));
    const std::string text = ReportText(gam);
    EXPECT_NE(text.find(overdispersed ? "\tParameter~Coefficient~Standard error~t-value~P\n"
                                      : "\tParameter~Coefficient~Standard error~z-value~P\n"),
              std::string::npos);
    for (int j = 1; j <= gam.NTerms; ++j) {
      const bool constant = j == gam.NTerms;
      std::string suffix = constant ? "" : gam.TermSuffix[j];
      suffix.erase(std::remove(suffix.begin(), suffix.end(), ' '), suffix.end());
      const std::string label = constant ? "Constant" : gam.Names[gam.TermVariable[j]] + suffix;
      SCOPED_TRACE(label);
      const auto cells = LinearCells(gam, label);
      ASSERT_EQ(cells.size(), 4u);
      const auto& e = r.Rows[j - 1];
      EXPECT_NEAR_REL(std::stod(cells[2]), e[r.Column(overdispersed ? "t" : "z")], 1e-8);
      // The tiny ones print as 0; the others follow the statistic's last digits.
      EXPECT_NEAR(std::stod(cells[3]), e[r.Column(overdispersed ? "p_t" : "p_z")], 1e-8);
    }
  }
  // A Cox model's scale is fixed as well (lung, time on age and sex): its
  // P is the normal one of its z. (Its standard errors come from the
  // diagonal working weights, so z itself is not coxph's.)
  auto lung = Load("models/gam/fit_cox_data.csv");
  TGam gam;
  gam.Family = gam.Link = "cox ";
  gam.Names = {"", "time", "status", "age", "sex"};
  gam.Types = {"", "response ", "censoring ", "predictor ", "predictor "};
  gam.DF = {0, 0, 0, 1, 1};
  gam.Data = lung.get();
  ASSERT_TRUE(gam.Fit(true));
  EXPECT_NE(ReportText(gam).find("\tParameter~Coefficient~Standard error~z-value~P\n"), std::string::npos);
  for (const char* term : {"age", "sex"}) {
    const auto cells = LinearCells(gam, term);
    ASSERT_EQ(cells.size(), 4u);
    const double z = std::stod(cells[2]);
    EXPECT_NEAR(std::stod(cells[3]), std::erfc(std::fabs(z) / std::sqrt(2.0)), 1e-11) << term;
  }
}

// Under perfect separation a binomial fit leaves means of exactly 0 or 1,
// and the rows "-2*Log-likelihood (G)", "Chi2" and the Pearson dispersion
// printed infinity or NaN. The means are held within the logit link's odds
// (R's values: tests/reference/models/gam/separated.R).
TEST(GamReport, BinomialLikelihoodAndPearsonOfMeansAtZeroAndOne) {
  const TCsvTable means = ReadCsvFixture("models/gam/separated_means.csv");
  const TCsvTable r = ReadCsvFixture("models/gam/separated.csv");
  const int n = static_cast<int>(means.Rows.size());
  TVec1<double> y(n), mu(n), w;
  w.Resize(n, 1.0);
  for (int i = 1; i <= n; ++i) {
    y[i] = means.Rows[i - 1][0];
    mu[i] = means.Rows[i - 1][1];
  }
  double logLik = 0;
  ASSERT_TRUE(GamLogLikelihood("binom", w, w, y, mu, n, 1.0, 0.0, logLik));
  EXPECT_NEAR(logLik, r.Rows[0][r.Column("loglik")], 1e-12);
  const double x2 = PearsonChiSquare("binom", y, mu, n);
  EXPECT_NEAR(x2, r.Rows[0][r.Column("pearson")], 1e-9 * x2);
}

// A row of weight 0 (a blank response, read as 0) takes no part in the
// count families' log-likelihood, AIC and Pearson chi-square: a Poisson row
// with a fitted mean of 4 added 4 to the Pearson sum and took 4 off the
// log-likelihood. A weight of 2 counts a row twice, as R's glm counts it.
TEST(GamReport, CountFamiliesWeighTheirRowsByThePriorWeights) {
  struct TCase {
    const char* Family;
    std::vector<double> Y, Mu, D;
  };
  const std::vector<TCase> cases = {
      {"poiss", {3, 0, 5}, {2.5, 0.75, 4.5}, {1, 1, 1}},
      {"binom", {0.25, 0, 1, 0.6}, {0.3, 0.1, 0.8, 0.5}, {4, 1, 1, 5}},
  };
  for (const TCase& c : cases) {
    SCOPED_TRACE(c.Family);
    const int n = static_cast<int>(c.Y.size());
    // Once: the rows as they are; then each row twice at weight 1, with
    // a row of weight 0 beside them.
    TVec1<double> y(n), mu(n), d(n), w(n), y2(2 * n + 1), mu2(2 * n + 1), d2(2 * n + 1), w2(2 * n + 1);
    for (int i = 1; i <= n; ++i) {
      y[i] = c.Y[i - 1], mu[i] = c.Mu[i - 1], d[i] = c.D[i - 1], w[i] = 2;
      for (int k : {2 * i - 1, 2 * i}) y2[k] = y[i], mu2[k] = mu[i], d2[k] = d[i], w2[k] = 1;
    }
    y2[2 * n + 1] = 0, mu2[2 * n + 1] = 0.4, d2[2 * n + 1] = 3, w2[2 * n + 1] = 0;
    double l = 0, l2 = 0;
    ASSERT_TRUE(GamLogLikelihood(c.Family, w, d, y, mu, n, 1.0, 0.0, l));
    ASSERT_TRUE(GamLogLikelihood(c.Family, w2, d2, y2, mu2, 2 * n + 1, 1.0, 0.0, l2));
    EXPECT_NEAR(l, l2, 1e-12);
    EXPECT_NEAR(GamAic(c.Family, w, d, y, mu, n, 0.0, 2), GamAic(c.Family, w2, d2, y2, mu2, 2 * n + 1, 0.0, 2), 1e-12);
    EXPECT_NEAR(PearsonChiSquare(c.Family, y, mu, n, &w, &d), PearsonChiSquare(c.Family, y2, mu2, 2 * n + 1, &w2, &d2),
                1e-12);
  }
}

// Forty 0/1 responses that x separates completely: the estimates do not
// exist (R's glm does not converge, tests/reference/models/gam/separated_fit.R).
// The residual deviance of 0/1 data is -2 log-likelihood and the model's
// deviance its chi-square (they differed: 6.34 beside 5.94, 49.12 beside
// 49.51), the report says that local scoring did not converge and that the
// classes are separated, and the coefficients get no standard error or P,
// nor the model an F ratio.
TEST(GamReport, SeparatedClassesAreSaidAndGetNoStandardErrors) {
  TDecimals decimals(4);
  auto data = Load("models/gam/separated_fit.csv");
  const TCsvTable r = ReadCsvFixture("models/gam/separated_fit_r.csv");
  ASSERT_EQ(r.Rows[0][r.Column("converged")], 0);
  TGam gam;
  SetLogistic(gam, {"", "y", "x"}, {0, 0, 1}, *data);
  ASSERT_TRUE(gam.Fit(true));
  EXPECT_FALSE(gam.Converged);
  EXPECT_TRUE(gam.Separated);
  const auto residual = RowValues(gam, "Residual~");
  const auto model = RowValues(gam, "Model~");
  const auto total = RowValues(gam, "Total ~");
  const auto g = RowValues(gam, "-2*Log-likelihood (G)~");
  const auto chi2 = RowValues(gam, "Chi2~");
  ASSERT_FALSE(residual.empty() || model.empty() || total.empty() || g.empty() || chi2.empty());
  EXPECT_EQ(residual[0], g[0]);
  EXPECT_EQ(model[0], chi2[0]);
  EXPECT_NEAR(total[0], r.Rows[0][r.Column("null_deviance")], 5e-5);  // printed to 4 places
  const std::string text = ReportText(gam);
  EXPECT_NE(text.find("\n0\tLocal scoring stopped after 30 iterations without converging\n"), std::string::npos);
  EXPECT_NE(text.find("\n0\tThe model separates the 0 and 1 responses of y completely: the estimates do not exist, "
                      "and no standard errors or P values are given\n"),
            std::string::npos);
  for (const char* row : {"Constant~", "x~"}) {
    const size_t at = text.find(std::string("\t") + row);
    ASSERT_NE(at, std::string::npos) << row;
    EXPECT_EQ(text.substr(text.find('\n', at) - 6, 6), "~*~*~*") << row;
  }
  EXPECT_EQ(gam.LinearP, 1);
  // Nor an F ratio or its P; its degrees of freedom stay.
  const size_t f = text.find("\tF ratio~");
  ASSERT_NE(f, std::string::npos);
  EXPECT_EQ(text.substr(f + 1, text.find('\n', f) - f - 1), "F ratio~*~1.00, 38.00~*");

  // Smooth terms of a separated model (setosa against versicolor): each
  // non-linearity test compares two deviances that only reflect where local
  // scoring stopped (both near 0), so it gets no F ratio or P either (it
  // printed F 4.28, P 0.06 for petal length); the deviance gain and its df
  // stay.
  auto iris = Load("models/gam/separated_iris.csv");
  TGam smooth;
  SetLogistic(smooth, {"", "y", "petal", "sepal"}, {0, 0, 3, 3}, *iris);
  ASSERT_TRUE(smooth.Fit(true));
  ASSERT_TRUE(smooth.Separated);
  const std::string smoothText = ReportText(smooth);
  const size_t table = smoothText.find("\tSmoothed Model Analysis (cubic spline)\n");
  ASSERT_NE(table, std::string::npos);
  for (const char* term : {"\tpetal~", "\tsepal~"}) {
    const size_t at = smoothText.find(term, table);
    ASSERT_NE(at, std::string::npos) << term;
    const std::string cells = smoothText.substr(at + 1, smoothText.find('\n', at) - at - 1);
    EXPECT_EQ(cells.substr(cells.size() - 4), "~*~*") << cells;
  }
  EXPECT_EQ(smooth.NonlinearP, 1);

  // Overlapping classes fitted to convergence: neither line.
  auto overlapping = Load("models/gam/fit_glm_binom_data.csv");
  TGam fit;
  SetTwoLinearPredictors(fit, "binom", "logit", {"", "case", "age", "parity"}, *overlapping);
  ASSERT_TRUE(fit.Fit(true));
  EXPECT_TRUE(fit.Converged);
  EXPECT_FALSE(fit.Separated);
  EXPECT_EQ(ReportText(fit).find("Local scoring stopped"), std::string::npos);
  EXPECT_EQ(ReportText(fit).find("separates"), std::string::npos);
}

// Quasi-complete separation (quasi_separated.R): the 0s and 1s are
// separated but for tied observations, whose means stay inside while every
// other mean goes to 0 or 1. The estimates do not exist (the slope grows
// without bound; glm warns of fitted means of 0 or 1), yet the deviance
// settles, so local scoring converges: the report said 19 iterations,
// F 800.00 with P 0.00 and a slope of 129.98 with a standard error of
// 2849.68, and nothing else. It now says so as for complete separation,
// with no standard error, P or F ratio: for a tie at x = 0, for a tie in
// two predictors, and for a site factor whose third site has only 0s (glm
// gives it -28.6 with a standard error of 303,372, without a warning).
// Classes that overlap (a 1 just below a 0, whose means reach 1e-17 all the
// same), or a tie with a further 0 among the 1s, have estimates, which
// glm's match. Counts out of a denominator: 0 of n at x = 1-3, 1 of 3 and
// 2 of 4 at x = 4, n of n at x = 5-8; the estimates do not exist (glm's
// slope 31.5 with a standard error of 5e6), yet a share between 0 and 1
// stopped the check and the fit was reported as sound (x 17.45, standard
// error 1976.5, P 0.99). With a further share at x = 6 they exist.
TEST(GamReport, QuasiSeparatedClassesAreSaidAndGetNoStandardErrors) {
  TDecimals decimals(4);
  struct TCase {
    const char* Name;
    std::vector<std::string> Names, Types;
    std::vector<int> DF;
    bool Quasi;
  };
  const std::string r = "response ", x = "predictor ", f = "factor ", d = "denom ";
  const std::vector<TCase> cases = {
      {"quasi", {"", "y", "x"}, {"", r, x}, {0, 0, 1}, true},
      {"quasi_two", {"", "y", "x", "z"}, {"", r, x, x}, {0, 0, 1, 1}, true},
      {"site", {"", "y", "x", "site"}, {"", r, x, f}, {0, 0, 1, 2}, true},
      {"denominator", {"", "y", "n", "x"}, {"", r, d, x}, {0, 0, 0, 1}, true},
      {"overlap", {"", "y", "x"}, {"", r, x}, {0, 0, 1}, false},
      {"extra_zero", {"", "y", "x"}, {"", r, x}, {0, 0, 1}, false},
      {"denominator_overlap", {"", "y", "n", "x"}, {"", r, d, x}, {0, 0, 0, 1}, false},
  };
  for (const TCase& c : cases) {
    SCOPED_TRACE(c.Name);
    auto data = Load(std::string("models/gam/quasi_") + c.Name + ".csv");
    const TCsvTable glm = ReadCsvFixture(std::string("models/gam/quasi_") + c.Name + "_r.csv");
    TGam gam;
    SetLogistic(gam, c.Names, c.DF, *data);
    gam.Types = c.Types;
    if (!c.Quasi) gam.LocalScoringThreshold = 1e-12;
    ASSERT_TRUE(gam.Fit(true));
    EXPECT_TRUE(gam.Converged);
    EXPECT_EQ(gam.Separated, c.Quasi);
    EXPECT_EQ(gam.QuasiSeparated, c.Quasi);
    const std::string text = ReportText(gam);
    const auto total = RowValues(gam, "Total ~");
    ASSERT_FALSE(total.empty());
    EXPECT_NEAR(total[0], glm.Rows[0][glm.Column("null_deviance")], 5e-5);  // printed to 4 places
    ASSERT_EQ(gam.NTerms, static_cast<int>(glm.Rows.size()));
    if (c.Quasi) {
      // The deviance falls to that of the observations left inside.
      EXPECT_NEAR(gam.ResidualDeviance, glm.Rows[0][glm.Column("deviance")], 1e-3);
      EXPECT_NE(text.find(c.Types[2] == d
                              ? "\n0\tFitted proportions of y reach 0 or 1 for some rows (quasi-complete "
                                "separation): the estimates do not exist, and no standard errors or P values are "
                                "given\n"
                              : "\n0\tThe model separates the 0 and 1 responses of y completely except at tied "
                                "observations (quasi-complete separation): the estimates do not exist, and no "
                                "standard errors or P values are given\n"),
                std::string::npos);
      // Every row of the linear component: no standard error, Wald or P.
      const size_t table = text.find("\tRegression Model Analysis (linear component) \n");
      ASSERT_NE(table, std::string::npos);
      const size_t header = text.find('\n', text.find("\tParameter~", table));
      int rows = 0;
      for (size_t at = header + 1;; at = text.find('\n', at) + 1, ++rows) {
        const std::string line = text.substr(at, text.find('\n', at) - at);
        if (line.find("\tEndTable") != std::string::npos) break;
        EXPECT_EQ(line.substr(line.size() - 6), "~*~*~*") << line;
      }
      EXPECT_EQ(rows, gam.NTerms);
      const size_t fRow = text.find("\tF ratio~");
      ASSERT_NE(fRow, std::string::npos);
      const std::string cells = text.substr(fRow + 1, text.find('\n', fRow) - fRow - 1);
      EXPECT_EQ(cells.substr(0, 10), "F ratio~*~") << cells;
      EXPECT_EQ(cells.substr(cells.size() - 2), "~*") << cells;
    } else {
      EXPECT_EQ(text.find("separates"), std::string::npos);
      EXPECT_NEAR_REL(gam.ResidualDeviance, glm.Rows[0][glm.Column("deviance")], 1e-8);
      for (int j = 1; j <= gam.NTerms; ++j) {
        EXPECT_TRUE(NearRel(gam.Coefficients[j], glm.Rows[j - 1][glm.Column("estimate")], 1e-6, 1e-9)) << j;
        EXPECT_NEAR_REL(std::sqrt(gam.Covariance(j, j)), glm.Rows[j - 1][glm.Column("se")], 1e-6) << j;
      }
    }
  }
}

// The cells of the first line that starts with the label, split at '~'.
std::vector<std::string> LineCells(const std::string& text, const std::string& label, size_t from = 0) {
  const size_t at = text.find("\t" + label, from);
  if (at == std::string::npos) {
    ADD_FAILURE() << "no line " << label;
    return {};
  }
  std::vector<std::string> cells;
  std::stringstream line(text.substr(at + 1, text.find('\n', at) - at - 1));
  for (std::string cell; std::getline(line, cell, '~');) cells.push_back(cell);
  return cells;
}

// Titanic's survivors on class, sex and age (titanic_trials.R), once as
// survivors out of the passengers of each cell (two cells are 0 of 0) and
// once as 0/1 rows weighted by their frequency (eight of weight 0): both
// are R's glm of the counts, and their classification tables and ROC area
// count trials as the fit does, each survivor an observed 1 and each of
// the others an observed 0. The counts form reported an AUC of 0 and put
// all 14 rows under observed 1, the weighted form counted its rows (AUC
// 0.5714, tables of 5, 5 / 7, 7); and the two cells of no trials stopped
// the fit with "denominator value <= 0". They now take no part (R's glm
// gives them weight 0) and the report says how many.
TEST(GamReport, ClassificationCountsTrialsAsTheFitDoes) {
  TDecimals decimals(8);
  const TCsvTable r = ReadCsvFixture("models/gam/titanic_r.csv");
  const auto& e = r.Rows[0];
  for (const bool denominator : {true, false}) {
    SCOPED_TRACE(denominator ? "survivors out of the cell's total" : "0/1 rows weighted by frequency");
    auto data = Load(denominator ? "models/gam/titanic_trials.csv" : "models/gam/titanic_weighted.csv");
    TGam gam;
    SetLogistic(gam, {"", "Survived", denominator ? "Total" : "Freq", "ClassNo", "Male", "Adult"}, {0, 0, 0, 1, 1, 1},
                *data);
    gam.Types[2] = denominator ? "denom " : "weight ";
    gam.LocalScoringThreshold = 1e-13;
    gam.LocalScoringMaxIter = 100;
    ASSERT_TRUE(gam.Fit(true));
    const char* coefficients[] = {"b_class", "b_male", "b_adult", "b_constant"};
    for (int j = 1; j <= 4; ++j) EXPECT_NEAR_REL(gam.Coefficients[j], e[r.Column(coefficients[j - 1])], 1e-8) << j;
    const std::string text = ReportText(gam);
    if (denominator) {
      EXPECT_NEAR_REL(gam.ResidualDeviance, e[r.Column("deviance")], 1e-9);
      EXPECT_EQ(gam.ResidualDF, e[r.Column("residual_df")]);
      EXPECT_EQ(RowValues(gam, "Number of Observations~"), std::vector<double>{14});
      EXPECT_EQ(RowValues(gam, "Observations of denominator 0 (no trials, not used)~"), std::vector<double>{2});
      EXPECT_EQ(text.find("weight 0"), std::string::npos);
    }
    const auto auc = RowValues(gam, "Area under ROC curve (AUC)~ ");
    ASSERT_EQ(auc.size(), 1u);
    EXPECT_NEAR(auc[0], e[r.Column("auc")], 5e-9);  // printed to 8 places
    const size_t table = text.find("Classification Table - Logistic regression for cutoff level of 0.50");
    ASSERT_NE(table, std::string::npos);
    const auto zeros = LineCells(text, "Survived~0~", table), ones = LineCells(text, "~1~", table);
    ASSERT_EQ(zeros.size(), 5u);
    ASSERT_EQ(ones.size(), 5u);
    EXPECT_EQ(std::vector<std::string>({zeros[2], zeros[3], ones[2], ones[3]}),
              std::vector<std::string>({"1364", "126", "367", "344"}));
    // Each kappa row that is shown (above 0, or the one at 0.5) is R's kappa
    // of the counts at its cut-off.
    const size_t kappas = text.find("\tCutoff level~Kappa~");
    ASSERT_NE(kappas, std::string::npos);
    int shown = 0;
    for (int s = 1; s <= 9; ++s) {
      const double expected = e[r.Column("kappa" + std::to_string(s))];
      const size_t at = text.find("\n0\t" + FormatNumber(0.1 * s, 2, 6) + "~", kappas);
      if (expected <= 1e-14 && s != 5) continue;
      ASSERT_NE(at, std::string::npos) << s;
      ++shown;
      EXPECT_NEAR(std::stod(LineCells(text.substr(at), "")[1]), expected, 5e-9) << s;
    }
    EXPECT_EQ(shown, 7);
  }
}

// A row of 0 of 0 takes no part; a count out of a denominator of 0 is an
// error that names the row, and a model whose every row has no trials is
// no model. (A negative denominator: GamModelSetup's errors.)
TEST(GamReport, DenominatorsOfNoTrialsAndNegativeOnes) {
  struct TCase {
    std::vector<double> Y, D;
    const char* Error;  // nullptr: fits
  };
  const std::vector<TCase> cases = {
      {{1, 0, 2, 3, 0}, {4, 0, 5, 6, 3}, nullptr},
      {{1, 2, 2, 3, 0}, {4, 0, 5, 6, 3}, "Error: binomial response > denominator for observation 2"},
      {{0, 0, 0, 0, 0}, {0, 0, 0, 0, 0}, "Error: every denominator is 0 (no trials)"},
  };
  for (const TCase& c : cases) {
    SCOPED_TRACE(c.Error ? c.Error : "fits");
    TGamData data;
    data.Size(static_cast<int>(c.Y.size()), 3);
    for (int i = 0; i < data.NObs; ++i) {
      data.Data[i][0] = c.Y[i];
      data.Data[i][1] = c.D[i];
      data.Data[i][2] = i;
    }
    TGam gam;
    SetLogistic(gam, {"", "y", "n", "x"}, {0, 0, 0, 1}, data);
    gam.Types[2] = "denom ";
    const bool fitted = gam.Fit(true);
    const std::string text = ReportText(gam);
    EXPECT_EQ(fitted, c.Error == nullptr) << text;
    if (c.Error) {
      EXPECT_NE(text.find(std::string("\t") + c.Error + "\n"), std::string::npos) << text;
    }
    if (fitted) {
      EXPECT_EQ(gam.ResidualDF, 2);  // four rows with trials, two coefficients
      EXPECT_TRUE(std::isfinite(gam.ResidualDeviance));
    }
  }
}

// Every trial a success (or every one a failure): R's glm has a null
// deviance of 0 and estimates that run off (tests/reference/models/gam/
// one_class.R). The report printed F -7.83 with its P, r squared -46.5
// (-125.5 for 0/1 data all 1) and a standard error of 3,324,177 with a
// Wald P; it now says so, and prints none of them.
TEST(GamReport, EveryTrialOfOneClassHasNoFNorRSquaredNorStandardErrors) {
  TDecimals decimals(8);
  struct TCase {
    const char* Name;
    bool Denominator;
    double Share;  // of every row's trials that are successes
    const char* Sentence;
  };
  const std::vector<TCase> cases = {
      {"n out of n", true, 1, "Every trial of y is a success"},
      {"0 out of n", true, 0, "Every trial of y is a failure"},
      {"0/1 data all 1", false, 1, "Every trial of y is a success"},
  };
  for (const TCase& c : cases) {
    SCOPED_TRACE(c.Name);
    TGamData data;
    data.Size(10, 3);
    for (int i = 0; i < data.NObs; ++i) {
      const double n = c.Denominator ? i + 5 : 1;
      data.Data[i][0] = c.Share * n;
      data.Data[i][1] = n;
      data.Data[i][2] = i + 1;
    }
    TGam gam;
    SetLogistic(gam, {"", "y", "n", "x"}, {0, 0, 0, 1}, data);
    if (c.Denominator) gam.Types[2] = "denom ";
    ASSERT_TRUE(gam.Fit(true));
    EXPECT_EQ(gam.OneClass, c.Share == 1 ? 1 : 0);
    EXPECT_FALSE(gam.Separated);
    const std::string text = ReportText(gam);
    EXPECT_NE(text.find(std::string("\n0\t") + c.Sentence +
                        " (one class only): the null deviance is 0, the estimates do not exist, and no F ratio, "
                        "r\u00b2, standard errors or P values are given\n"),
              std::string::npos)
        << text;
    const auto cellsOf = [&](const std::string& label) {
      const size_t at = text.find("\t" + label);
      EXPECT_NE(at, std::string::npos) << label;
      if (at == std::string::npos) return std::string();
      const size_t from = at + 1 + label.size();
      return text.substr(from, text.find('\n', from) - from);
    };
    EXPECT_EQ(cellsOf("F ratio~").substr(0, 2), "*~");
    EXPECT_EQ(cellsOf("F ratio~").substr(cellsOf("F ratio~").rfind('~')), "~*");
    EXPECT_EQ(cellsOf("r\u00b2~"), "*~~");
    // Neither coefficient exists (the constant stopped at 32.09, x at 0.0166).
    for (const char* row : {"Constant~", "x~"}) EXPECT_EQ(cellsOf(row), "*~*~*~*") << row;
    EXPECT_EQ(cellsOf("Chi2~").substr(cellsOf("Chi2~").rfind('~')), "~*");
  }
}

// No F ratio below 0 is ever given: a fit that ends with a deviance above
// the constant's (stopped early) has none, and the subsets table, which
// takes the same F, shows "*".
TEST(GamReport, NoFRatioBelowZero) {
  TGam gam;
  gam.Intercept = true;
  gam.NTerms = 2;
  gam.TermDF = TVec1<double>(2);
  gam.TermDF[1] = 1;
  gam.ResidualDF = 8;
  gam.NullDeviance = 10;
  double m = 0, f = 0, p = 0;
  for (const double dev : {12.0, 8.0}) {
    gam.ResidualDeviance = dev;
    gam.ModelFTest(m, f, p);
    EXPECT_EQ(m, 1);
    EXPECT_EQ(std::isfinite(f), dev < gam.NullDeviance) << dev;
    if (std::isfinite(f)) {
      EXPECT_DOUBLE_EQ(f, (10 - dev) / (dev / 8));
    }
  }
}

// The F ratio divides by the dispersion the user chose (f_dispersion.R):
// warpbreaks by Pearson's chi-square had F 10.33096878, the mean deviance
// over the deviance's dispersion, beside t values by Pearson's 4.2014;
// R's quasipoisson anova gives 10.20376. The deviance's own choice stays
// R's anova given that dispersion. The subsets table takes the same F, and
// the smooth-term test divides by the same dispersion.
TEST(GamReport, FRatioDividesByTheChosenDispersion) {
  TDecimals decimals(12);
  const TCsvTable r = ReadCsvFixture("models/gam/f_dispersion_r.csv");
  struct TCase {
    const char* Family;
    const char* File;
    std::vector<std::string> Names;
    int RRow;
  };
  const std::vector<TCase> cases = {
      {"poiss", "models/gam/fit_glm_poiss_data.csv", {"", "breaks", "wool", "tension"}, 0},
      {"binom", "models/gam/f_dispersion_esoph.csv", {"", "cases", "n", "age", "alcohol"}, 1},
  };
  for (const TCase& c : cases) {
    auto data = Load(c.File);
    for (const bool pearson : {true, false}) {
      SCOPED_TRACE(std::string(c.Family) + (pearson ? " by Pearson" : " by the deviance"));
      TGam gam;
      gam.Family = c.Family;
      gam.Link = c.Family == std::string("poiss") ? "logar" : "logit";
      gam.Names = c.Names;
      gam.Types = {"", "response "};
      gam.DF = {0, 0};
      if (c.Names.size() == 5) {
        gam.Types.push_back("denom ");
        gam.DF.push_back(0);
      }
      gam.Types.resize(c.Names.size(), "predictor ");
      gam.DF.resize(c.Names.size(), 1);
      gam.EstimateDispersion = true;
      gam.PearsonDispersion = pearson;
      gam.LocalScoringThreshold = 1e-13;
      gam.LocalScoringMaxIter = 100;
      gam.Data = data.get();
      ASSERT_TRUE(gam.Fit(true)) << ReportText(gam);
      const auto& e = r.Rows[c.RRow];
      const double f = e[r.Column(pearson ? "f_pearson" : "f_deviance")];
      const double p = e[r.Column(pearson ? "p_pearson" : "p_deviance")];
      const auto row = LineCells(ReportText(gam), "F ratio~");
      ASSERT_EQ(row.size(), 4u);
      EXPECT_NEAR_REL(std::stod(row[1]), f, 1e-9);
      EXPECT_NEAR(std::stod(row[3]), p, 1e-11);
      double m = 0, modelF = 0, modelP = 0;
      gam.ModelFTest(m, modelF, modelP);
      EXPECT_NEAR_REL(modelF, f, 1e-9);
      EXPECT_NEAR_REL(modelP, p, 1e-7);
    }
  }

  // A smooth term's F (stations on a smooth of magnitude, quakes60.csv):
  // its deviance gain is the same under either choice, so the two F
  // ratios stand as the two dispersions do.
  auto quakes = Load("models/gam_command/quakes60.csv");
  double nonlinearF[2] = {0, 0}, dispersion[2] = {0, 0};
  for (const bool pearson : {true, false}) {
    TGam gam;
    gam.Family = "poiss";
    gam.Link = "logar";
    gam.Names = {"", "stations", "mag"};
    gam.Types = {"", "response ", "predictor "};
    gam.DF = {0, 0, 3};
    gam.EstimateDispersion = true;
    gam.PearsonDispersion = pearson;
    gam.Data = quakes.get();
    ASSERT_TRUE(gam.Fit(true));
    const std::string text = ReportText(gam);
    nonlinearF[pearson] = std::stod(LineCells(text, "mag~", text.find("Smoothed Model Analysis")).at(4));
    dispersion[pearson] = gam.Dispersion;
  }
  EXPECT_GT(std::fabs(dispersion[1] / dispersion[0] - 1), 1e-3);
  EXPECT_NEAR_REL(nonlinearF[1] * dispersion[1], nonlinearF[0] * dispersion[0], 1e-8);
}

// Poisson with the identity link (tests/reference/models/gam/
// poisson_identity.R): a count of 0 started at a mean of 0, whose weight
// (1 / mean) swamped the others, and the fit stopped with "design matrix is
// ill-conditioned ... rank 2 rather than 3" for a design of full rank,
// where glm fits it. An iteration that takes a mean to 0 or below stopped
// the fit ("the fitted mean of record 1 is at or below 0") though the fit
// lies inside the range: the step is halved back towards the last fit
// inside it, as glm halves towards its last valid coefficients (first the
// constant at the mean count, glm's start (mean, 0, ...)). Each fit equals
// glm's from a start inside the range; one that ends at the range's edge
// says so, and one with no fit inside the range to step back to says the
// iterations left it.
TEST(GamReport, PoissonIdentityLinkHalvesStepsBackIntoTheRange) {
  TDecimals decimals(10);
  struct TCase {
    const char* Data;
    const char* R;
    std::vector<std::string> Names;
  };
  const std::vector<TCase> cases = {
      {"poisson_identity_fits", "poisson_identity_r", {"", "y", "x1", "x2"}},
      {"poisson_identity_fails", "poisson_identity_fails_r", {"", "y", "x1", "x2"}},
      {"poisson_identity_rising", "poisson_identity_rising_r", {"", "y", "x"}},
  };
  const auto poisson = [](TGam& gam, const std::vector<std::string>& names, TGamData& data) {
    gam.Family = "poiss";
    gam.Link = "ident";
    gam.Names = names;
    gam.Types = {"", "response "};
    gam.Types.resize(names.size(), "predictor ");
    gam.DF = std::vector<int>(names.size(), 1);
    gam.DF[0] = gam.DF[1] = 0;
    gam.LocalScoringThreshold = 1e-13;
    gam.LocalScoringMaxIter = 100;
    gam.Data = &data;
  };
  for (const TCase& c : cases) {
    SCOPED_TRACE(c.Data);
    const TCsvTable r = ReadCsvFixture(std::string("models/gam/") + c.R + ".csv");
    auto data = Load(std::string("models/gam/") + c.Data + ".csv");
    TGam gam;
    poisson(gam, c.Names, *data);
    ASSERT_TRUE(gam.Fit(true)) << ReportText(gam);
    EXPECT_FALSE(gam.StoppedAtEdge);
    EXPECT_NEAR(gam.ResidualDeviance, r.Rows[0][r.Column("deviance")], 1e-7);
    EXPECT_NEAR(RowValues(gam, "Constant~").at(0), r.Rows[0][r.Column("constant")], 1e-6);
    for (size_t v = 2; v < c.Names.size(); ++v)
      EXPECT_NEAR(RowValues(gam, c.Names[v] + "~").at(0), r.Rows[0][r.Column(c.Names[v])], 1e-6) << c.Names[v];
  }

  // Five zeros, then counts rising: the fit lies at the edge (a constant
  // of 0, the slope 25 / 45 of the counts over x), where glm stops too
  // ("algorithm stopped at boundary value").
  TGamData edge;
  edge.Size(10, 2);
  const double counts[] = {0, 0, 0, 0, 0, 1, 3, 5, 7, 9};
  for (int i = 0; i < 10; ++i) {
    edge.Data[i][0] = counts[i];
    edge.Data[i][1] = i;
  }
  const TCsvTable r = ReadCsvFixture("models/gam/poisson_identity_edge_r.csv");
  TGam atEdge;
  poisson(atEdge, {"", "y", "x"}, edge);
  ASSERT_TRUE(atEdge.Fit(true)) << ReportText(atEdge);
  EXPECT_TRUE(atEdge.StoppedAtEdge);
  // Halving creeps to the edge: glm at its default threshold stops 8e-5
  // off the slope, this fit at the program's 2e-4.
  EXPECT_NEAR(atEdge.ResidualDeviance, r.Rows[0][r.Column("deviance")], 1e-4);
  EXPECT_NEAR(atEdge.Coefficients[1], r.Rows[0][r.Column("x")], 1e-3);
  EXPECT_NEAR(atEdge.Coefficients[2], 0, 1e-12);
  EXPECT_NE(ReportText(atEdge).find("\n0\tLocal scoring stopped at the edge of the Poisson family's range: its last step "
                                    "left the range and was halved back into it, so some fitted means lie at the "
                                    "edge\n"),
            std::string::npos)
      << ReportText(atEdge);

  // Without the constant the mean at x = 0 is 0 whatever the slope: no
  // fit inside the range to step back to (glm: no valid coefficients).
  auto rising = Load("models/gam/poisson_identity_rising.csv");
  TGam off;
  poisson(off, {"", "y", "x"}, *rising);
  off.Intercept = false;
  EXPECT_FALSE(off.Fit(true));
  const std::string text = ReportText(off);
  EXPECT_EQ(text.find("ill-conditioned"), std::string::npos) << text;
  EXPECT_EQ(text, "0\tError: the iterations took the fitted mean of observation 1 to 0 or below, where the Poisson "
                  "family has no mean, and halving their steps found no fit inside its range: the identity link "
                  "cannot fit these data (the logarithmic link keeps every mean above 0)\n");
}

// A model without the constant is compared with the empty model, as R's glm
// and lm compare it (no_constant.R): swiss's Fertility on Education and
// Agriculture showed model SS -15775.77, F -15.46, P 1 and r squared -2.198
// (a comparison with the constant alone, which this model does not
// contain), where lm gives 215463.19, 211.20 and 0.904; a Poisson fit was
// wrong the same way. The subsets table takes the same F and P. With an
// inverse link the empty model's mean is infinite: no comparison, "*".
TEST(GamReport, WithoutTheConstantTheModelIsComparedWithTheEmptyModel) {
  TDecimals decimals(8);
  const TCsvTable r = ReadCsvFixture("models/gam/no_constant_r.csv");
  struct TCase {
    const char* Family;
    const char* Link;
    const char* Data;
    std::vector<std::string> Names;
  };
  const std::vector<TCase> cases = {
      {"gauss", "ident", "swiss", {"", "Fertility", "Education", "Agriculture"}},
      {"poiss", "logar", "fit_glm_poiss_data", {"", "breaks", "wool", "tension"}},
      {"gamma", "logar", "fit_gamma_data", {"", "mpg", "hp", "wt"}},
      {"gamma", "inver", "fit_gamma_data", {"", "mpg", "hp", "wt"}},
  };
  for (size_t k = 0; k < cases.size(); ++k) {
    const TCase& c = cases[k];
    SCOPED_TRACE(std::string(c.Family) + " " + c.Link);
    const TCsvTable table = ReadCsvFixture(std::string("models/gam/") + c.Data + ".csv");
    TGamData data;
    data.Size(static_cast<int>(table.Rows.size()), 3);
    for (int i = 0; i < data.NObs; ++i)
      for (int j = 0; j < 3; ++j) data.Data[i][j] = table.Rows[i][table.Column(c.Names[j + 1])];
    TGam gam;
    SetTwoLinearPredictors(gam, c.Family, c.Link, c.Names, data);
    gam.Intercept = false;
    ASSERT_TRUE(gam.Fit(true));
    double m = 0, f = 0, p = 0;
    gam.ModelFTest(m, f, p);
    const std::string text = ReportText(gam);
    if (k == cases.size() - 1) {
      EXPECT_TRUE(std::isnan(f) && std::isnan(p));
      EXPECT_EQ(LineCells(text, "Model~")[1], "*");
      EXPECT_EQ(LineCells(text, "Total ~")[1], "*");
      EXPECT_EQ(LineCells(text, "F ratio~")[1], "*");
      EXPECT_EQ(LineCells(text, "r\u00b2~")[1], "*");
      continue;
    }
    const auto model = RowValues(gam, "Model~");
    const auto fRow = RowValues(gam, "F ratio~");
    const auto& e = r.Rows[k];
    EXPECT_NEAR_REL(gam.ResidualDeviance, e[r.Column("deviance")], 1e-9);
    EXPECT_NEAR_REL(gam.NullDeviance, e[r.Column("null_deviance")], 1e-12);
    EXPECT_EQ(m, e[r.Column("model_df")]);
    EXPECT_NEAR_REL(f, e[r.Column("f")], 1e-8);
    EXPECT_NEAR_REL(p, e[r.Column("p")], 1e-6);
    ASSERT_FALSE(model.empty() || fRow.empty());
    EXPECT_NEAR(model[0], e[r.Column("null_deviance")] - e[r.Column("deviance")], 1e-7);
    EXPECT_NEAR(fRow[0], e[r.Column("f")], 1e-7);
    EXPECT_NEAR(RowValues(gam, "r\u00b2~").at(0), e[r.Column("r2")], 1e-8);
    EXPECT_NEAR(RowValues(gam, "Total ~").at(1), m + gam.ResidualDF, 1e-12);  // df: every observation
  }
}

// A binomial fit with its overdispersion estimated tests its coefficients
// by Student's t on the residual df, as R's quasibinomial (quasibinomial_t.R),
// not by Wald's chi-square on 1 df; with the scale fixed the Wald test stays.
TEST(GamReport, BinomialTestsAreTWhenTheScaleIsEstimated) {
  TDecimals decimals(12);
  auto data = Load("models/gam/fit_glm_binom_data.csv");
  const TCsvTable r = ReadCsvFixture("models/gam/quasibinomial_r.csv");
  for (const bool overdispersed : {false, true}) {
    SCOPED_TRACE(overdispersed ? "quasibinomial" : "binomial");
    TGam gam;
    SetTwoLinearPredictors(gam, "binom", "logit", {"", "case", "age", "parity"}, *data);
    gam.EstimateDispersion = gam.PearsonDispersion = overdispersed;
    ASSERT_TRUE(gam.Fit(true));
    const std::string text = ReportText(gam);
    EXPECT_NE(text.find(overdispersed ? "\tParameter~Coefficient~Standard error~t-value~P\n"
                                      : "\tParameter~Coefficient~Standard error~Wald statistic~P\n"),
              std::string::npos);
    const char* labels[] = {"age", "parity", "Constant"};
    for (int j = 0; j < 3; ++j) {
      SCOPED_TRACE(labels[j]);
      const auto cells = LinearCells(gam, labels[j]);
      ASSERT_EQ(cells.size(), 4u);
      const double t = r.Rows[j][r.Column("t")];
      if (overdispersed) {
        EXPECT_NEAR_REL(std::stod(cells[2]), t, 1e-8);
        EXPECT_NEAR(std::stod(cells[3]), r.Rows[j][r.Column("p_t")], 1e-8);
      } else {
        EXPECT_GT(std::fabs(std::stod(cells[2]) - t * t), 1e-6);  // Wald's square of glm's z, not t
        EXPECT_NEAR(std::stod(cells[3]), std::erfc(std::sqrt(std::stod(cells[2])) / std::sqrt(2.0)), 1e-10);
      }
    }
  }
}

// The analysis of deviance prints its mean squares to the decimals asked
// (they had 2) and heads its first column "Deviance" but for the normal
// family; the smooth-term test prints its df to them too (2.00 where it
// divided by 2.003).
TEST(GamReport, DevianceTablesPrintTheDecimalsAsked) {
  TDecimals decimals(8);
  auto data = Load("models/gam/report_binom_data.csv");
  TGam gam;
  SetLogistic(gam, {"", "case", "age", "spontaneous"}, {0, 0, 3, 1}, *data);
  ASSERT_TRUE(gam.Fit(true));
  const std::string text = ReportText(gam);
  EXPECT_NE(text.find("\tSource of variation~Deviance~df~Mean square\n"), std::string::npos);
  const auto decimalsOf = [](const std::string& cell) {
    const size_t point = cell.find('.');
    return point == std::string::npos ? 0 : static_cast<int>(cell.size() - point - 1);
  };
  for (const char* row : {"Residual~", "Model~"}) {
    const auto cells = LineCells(text, row);
    ASSERT_EQ(cells.size(), 4u) << row;
    EXPECT_EQ(decimalsOf(cells[3]), 8) << row;
    EXPECT_NEAR(std::stod(cells[3]), std::stod(cells[1]) / std::stod(cells[2]), 1e-3) << row;
  }
  const auto smooth = LineCells(text, "age~", text.find("Smoothed Model Analysis"));
  ASSERT_EQ(smooth.size(), 6u);
  EXPECT_EQ(decimalsOf(smooth[2]), 8);
  EXPECT_NEAR(std::stod(smooth[3]), std::stod(smooth[1]) / std::stod(smooth[2]), 1e-7);

  auto normal = Load("models/gam/fit_gauss_data.csv");
  TGam gauss;
  gauss.Names = {"", "Ozone", "Temp", "Wind", "Month"};
  gauss.Types = {"", "response ", "predictor ", "predictor ", "factor "};
  gauss.DF = {0, 0, 4, 1, 4};
  gauss.Labels = {"May", "June", "July", "August", "September"};
  gauss.Data = normal.get();
  ASSERT_TRUE(gauss.Fit(true));
  EXPECT_NE(ReportText(gauss).find("\tSource of variation~Sum of squares~df~Mean square\n"), std::string::npos);
}

}  // namespace
