// The least-squares engine against R's lm on data sets that ship with R
// (tests/reference/models/regression/least_squares.R), and its reports.
#include <gtest/gtest.h>

#include <cmath>

#include "Distributions.h"
#include "LeastSquares.h"
#include "RegressionReport.h"
#include "RegressionFixtures.h"
#include "ResultLog.h"
#include "TestModalUI.h"

namespace {
// One fit to run. Predictors and Orders run in parallel, and the tests append Response after the
// predictors, so it is the last column of the data.
struct TFitCase {
  const char* Name;        // fixture prefix
  const char* File;
  std::vector<std::string> Predictors;
  // The highest power of each predictor: {3, 2} gives three terms for the first and two for the
  // second, which with the constant makes 6 columns.
  std::vector<int> Orders;
  std::string Response;
  bool Constant;
};

// Loads, prepares and fits every term as the regression command does.
void Prepare(TLSQRegression& lsq, const TSomData& data, int nPred, bool constant) {
  int first = 0, last = 0;
  // The order matters: loading builds the terms from PolynomialOrders and ColumnNames, so callers
  // set both beforehand, and the tests read Rss only after the last step. The positions returned
  // in first and last are not needed here.
  lsq.LoadData(data, nPred, 0, constant, false, first, last);
  lsq.PrepareSubsets(constant);
  lsq.SetTolerances(1e-11);
  lsq.ResidualSS();
}

}  // namespace

TEST(LeastSquares, CoefficientsAndStandardErrorsEqualR) {
  const std::vector<TFitCase> cases = {
      {"swiss_full", "swiss.csv",
       {"Agriculture", "Examination", "Education", "Catholic", "InfantMortality"}, {1, 1, 1, 1, 1}, "Fertility",
       true},
      {"mtcars_poly", "mtcars.csv", {"wt", "hp"}, {3, 2}, "mpg", true},
      {"mtcars_noconst", "mtcars.csv", {"wt", "hp", "qsec"}, {1, 1, 1}, "mpg", false},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.Name);
    std::vector<std::string> columns = c.Predictors;
    columns.push_back(c.Response);
    auto data = FixtureMatrix(c.File, columns);
    TLSQRegression lsq;
    lsq.PolynomialOrders = TDynamicIntegerArray::FromVector(c.Orders);
    lsq.ColumnNames = columns;
    Prepare(lsq, *data, static_cast<int>(c.Predictors.size()), c.Constant);
    // NColumns includes the constant when there is one, so the polynomial case has 6 rows to
    // compare and the case without a constant has 3.
    const int n = lsq.NColumns;
    TOneBasedArray<double> b, se;
    std::vector<double> cov;
    double variance = 0;
    int fault = 0;
    lsq.Coefficients(n, b, fault);
    ASSERT_EQ(fault, 0);
    lsq.Covariances(n, variance, se, cov, fault);
    ASSERT_EQ(fault, 0);
    const TCsvTable expected = ReadCsvFixture(std::string("models/regression/") + c.Name + "_coef.csv");
    ASSERT_EQ(static_cast<int>(expected.Rows.size()), n);
    for (int p = 1; p <= n; ++p) {
      SCOPED_TRACE(lsq.PositionName(p));
      const auto& row = expected.Rows[p - 1];
      EXPECT_NEAR_REL(b[p], row[0], 1e-9);
      EXPECT_NEAR_REL(se[p], row[1], 1e-9);
      EXPECT_NEAR_REL(b[p] / se[p], row[2], 1e-9);
      // The residual degrees of freedom are the observations less all fitted columns, the constant
      // included. The bound is absolute, so a p-value close to zero is not held to relative
      // accuracy.
      EXPECT_NEAR(PValue(2, b[p] / se[p], lsq.NObs - n, 0), row[3], 1e-8);
    }
    // With a constant, Rss[1] is what remains after fitting the constant alone, the centred total.
    // Without one, position 1 is already a predictor, so the part it explains, D[1] * Rhs[1]^2, is
    // added back to get the uncentred total.
    const double total = c.Constant ? lsq.Rss[1] : lsq.D[1] * lsq.Rhs[1] * lsq.Rhs[1] + lsq.Rss[1];
    const double r2 = 1 - lsq.Rss[n] / total;
    const TCsvTable fit = ReadCsvFixture(std::string("models/regression/") + c.Name + "_fit.csv");
    EXPECT_NEAR_REL(r2, fit.Rows[0][0], 1e-9);
  }
}

// The report's R squared and adjusted R squared beside summary.lm's
// (tests/reference/models/regression/no_constant.R). Without the constant
// R squared is uncentred and R adjusts it by n / (n - p): the report took
// n - 1 there, so with one predictor the adjusted value equalled R squared
// (BOD: 0.90484671 both, R 0.88581605) and with two it was off
// (LifeCycleSavings: 0.82140443, R 0.81775962). With the constant both
// agree already.
TEST(RegressionReport, AdjustedRSquareWithAndWithoutTheConstant) {
  // Decimals is shared by all the reports, so the destructor puts the old value back even when an
  // ASSERT leaves the test early.
  struct TDecimals {
    int Saved = Decimals;
    ~TDecimals() { Decimals = Saved; }
  } restore;
  // Eight decimals round by at most 5e-9, which is exactly the tolerance used on the printed
  // values below.
  Decimals = 8;
  const TCsvTable r = ReadCsvFixture("models/regression/no_constant_fit.csv");
  const std::vector<TFitCase> cases = {
      {"BOD", "bod.csv", {"Time"}, {1}, "demand", false},
      {"LifeCycleSavings", "lifecyclesavings.csv", {"pop15", "pop75"}, {1, 1}, "sr", false},
      {"BOD, constant", "bod.csv", {"Time"}, {1}, "demand", true},
      {"LifeCycleSavings, constant", "lifecyclesavings.csv", {"pop15", "pop75"}, {1, 1}, "sr", true},
  };
  // Fixture rows are matched to cases by position, not by name, so the two lists must keep the
  // same order.
  ASSERT_EQ(r.Rows.size(), cases.size());
  for (size_t k = 0; k < cases.size(); ++k) {
    const TFitCase& c = cases[k];
    SCOPED_TRACE(c.Name);
    std::vector<std::string> columns = c.Predictors;
    columns.push_back(c.Response);
    auto data = FixtureMatrix(c.File, columns);
    TLSQRegression lsq;
    TResultLog log;
    lsq.ResultLog = &log;
    lsq.PolynomialOrders = TDynamicIntegerArray::FromVector(c.Orders);
    lsq.ColumnNames = columns;
    Prepare(lsq, *data, static_cast<int>(c.Predictors.size()), c.Constant);
    TRegressionFit fit{lsq, std::make_unique<TRegressionModel>(), 1, "", c.Constant};
    // TotalSS has to be set before the report is written, as R squared is measured against it; the
    // choice between centred and uncentred follows the constant.
    fit.TotalSS = c.Constant ? lsq.Rss[1] : lsq.D[1] * lsq.Rhs[1] * lsq.Rhs[1] + lsq.Rss[1];
    ASSERT_TRUE(WriteRegressionReport(fit, lsq.NTerms, log));
    ASSERT_GE(log.Count(), 2);
    const std::string line = log[1];
    // The text " R square: " also occurs inside " Adjusted R square: ", so the first search works
    // only because the plain value is printed first. The offsets 11 and 20 below are the lengths
    // of the two labels, and stod stops at the blank after the number.
    const size_t r2At = line.find(" R square: "), adjustedAt = line.find(" Adjusted R square: ");
    ASSERT_NE(r2At, std::string::npos) << line;
    ASSERT_NE(adjustedAt, std::string::npos) << line;
    EXPECT_NEAR(std::stod(line.substr(r2At + 11)), r.Rows[k][r.Column("r2")], 5e-9) << line;
    EXPECT_NEAR(std::stod(line.substr(adjustedAt + 20)), r.Rows[k][r.Column("adjr2")], 5e-9) << line;
  }
}

TEST(LeastSquares, TermsOfAPolynomialPredictor) {
  auto data = FixtureMatrix("mtcars.csv", {"wt", "mpg"});
  TLSQRegression lsq;
  lsq.PolynomialOrders = {3};
  lsq.ColumnNames = {"Weight", "mpg"};
  int first = 0, last = 0;
  lsq.LoadData(*data, 1, 0, true, false, first, last);
  EXPECT_EQ(lsq.NColumns, 4);
  // Position 1 is the constant, so the three powers of the single predictor occupy positions 2 to
  // 4.
  EXPECT_EQ(first, 2);
  EXPECT_EQ(last, 4);
  const std::vector<std::string> names = {"Constant", "Weight", "Weight^2", "Weight^3"};
  for (int p = 1; p <= 4; ++p) EXPECT_EQ(lsq.PositionName(p), names[p - 1]);
  // GetTermName gives the column name without its power and an empty string for 4, although
  // PositionName(4) is Weight^3; the two calls are not interchangeable.
  EXPECT_EQ(lsq.GetTermName(3), "Weight");
  EXPECT_EQ(lsq.GetTermName(4), "");
  EXPECT_EQ(lsq.DependentName, "mpg");
}

TEST(LeastSquares, PearsonCorrelationsEqualR) {
  const std::vector<std::string> columns = {"Agriculture", "Examination", "Education", "Catholic",
                                            "InfantMortality", "Fertility"};
  auto data = FixtureMatrix("swiss.csv", columns);
  TLSQRegression lsq;
  lsq.PolynomialOrders = {1, 1, 1, 1, 1};
  lsq.ColumnNames = columns;
  Prepare(lsq, *data, 5, true);
  std::vector<double> cor;
  TOneBasedArray<double> withY;
  int fault = 0;
  // Holding only position 1, the constant, fixed turns partial correlations into ordinary Pearson
  // correlations.
  lsq.PartialCorrelations(1, cor, withY, fault);
  ASSERT_EQ(fault, 0);
  // The R table lists Fertility first, then the predictors.
  const TCsvTable r = ReadCsvFixture("models/regression/swiss_cor.csv");
  // cor is the upper triangle packed by rows without its diagonal: pair (1,2) is at 0, (1,5) at 3
  // and (2,3) at 4, ten values in all.
  int pos = 0;
  for (int i = 1; i <= 5; ++i) {
    EXPECT_NEAR_REL(withY[i], r.Rows[0][i], 1e-12);
    for (int j = i + 1; j <= 5; ++j) EXPECT_NEAR_REL(cor[pos++], r.Rows[i][j], 1e-12);
  }
}

TEST(LeastSquares, SummaryAndCorrelationTables) {
  Decimals = 2;
  TSomData data;
  data.NObs = 4;
  data.NVar = 3;
  data.SetVarCount(3);
  // For y the mean is 5 and the squared deviations sum to 26, so the standard deviation is sqrt(26
  // / 3) = 2.94 and the range of 7 gives 2.38. The second column never varies, which would mean
  // dividing by zero.
  const double rows[4][3] = {{1, 5, 2}, {2, 5, 4}, {3, 5, 5}, {4, 5, 9}};
  for (int i = 0; i < 4; ++i)
    for (int j = 0; j < 3; ++j) data.Data[i][j] = rows[i][j];
  TResultLog log;
  TLSQRegression lsq;
  lsq.ResultLog = &log;
  lsq.PolynomialOrders = {2, 1};
  lsq.ColumnNames = {"x|1", "Const", "y"};
  int first = 0, last = 0;
  // Here the fifth argument is true and the summary table goes to the log; the second load below
  // passes false and gets none.
  lsq.LoadData(data, 2, 0, false, true, first, last);
  lsq.PrepareSubsets(false);
  lsq.WriteCorrelations();
  // One summary row per predictor whatever its order; a constant predictor
  // has no range over standard deviation; names are escaped.
  const std::vector<std::string> summary = {
      "0 ",
      "1 BeginTable|1",
      "2 Variable~Minimum~Maximum~Mean~Std.devn.~Range/stddev",
      "2 x\xee\x80\x80" "1~1.00~4.00~2.50~1.29~2.32",
      "2 Const~5.00~5.00~5.00~0.00~*",
      "2 y~2.00~9.00~5.00~2.94~2.38",
      "3 EndTable",
  };
  const auto lines = Lines(log);
  ASSERT_GE(lines.size(), summary.size());
  EXPECT_EQ(std::vector<std::string>(lines.begin(), lines.begin() + summary.size()), summary);
  // Without a constant: the uncentred table says so, one row per term.
  const std::vector<std::string> rest(lines.begin() + summary.size(), lines.end());
  ASSERT_EQ(rest.size(), 10u);
  EXPECT_EQ(rest[1], "0 Pearson correlation between variables");
  EXPECT_EQ(rest[2], "0 No constant term (intercept of zero)");
  EXPECT_EQ(rest[4], "2 ~x\xee\x80\x80" "1~x\xee\x80\x80" "1^2~Const~y");
  // The literals are split because a hex escape takes in every hex digit that follows, so the 1
  // would otherwise join \x80. Uncentred, x and x^2 correlate at 100 / sqrt(30 * 354) = 0.97.
  // Const is the third term, hence two empty cells before its own 1.00.
  const std::string row1 = "2 x\xee\x80\x80" "1~1.00~0.9", row3 = "2 Const~~~1.00~0";
  EXPECT_EQ(rest[5].substr(0, row1.size()), row1);
  EXPECT_EQ(rest[7].substr(0, row3.size()), row3);
  EXPECT_EQ(rest[9], "0 ");

  // A single non-constant term writes only the empty line.
  TResultLog single;
  TLSQRegression one;
  one.ResultLog = &single;
  one.PolynomialOrders = {1};
  one.ColumnNames = {"x", "Const", "y"};
  one.LoadData(data, 1, 1, true, false, first, last);
  one.PrepareSubsets(true);
  one.WriteCorrelations();
  EXPECT_EQ(Lines(single), std::vector<std::string>{"0 "});
}

TEST(LeastSquares, CollinearTermIsZeroedAndReportedByCoefficients) {
  TSomData data;
  data.NObs = 5;
  data.NVar = 3;
  data.SetVarCount(3);
  for (int i = 0; i < 5; ++i) {
    data.Data[i][0] = i + 1;
    // The second predictor is exactly twice the first, so with the constant in position 1 it is
    // position 3 that adds nothing.
    data.Data[i][1] = 2 * (i + 1);
    data.Data[i][2] = (i * i) % 3 + i;
  }
  TLSQRegression lsq;
  lsq.PolynomialOrders = {1, 1};
  lsq.ColumnNames = {"a", "b", "y"};
  Prepare(lsq, data, 2, true);
  TOneBasedArray<double> b;
  int fault = 0;
  lsq.Coefficients(3, b, fault);
  // A negative fault names the dependent position, and its coefficient is set to 0. Asking for no
  // columns at all is a different error, reported as a positive code.
  EXPECT_EQ(fault, -3);
  EXPECT_EQ(b[3], 0);
  lsq.Coefficients(0, b, fault);
  EXPECT_EQ(fault, 4);
}

TEST(LeastSquares, MovingATermKeepsTheFitAndEqualPositionsChangeNothing) {
  const std::vector<std::string> columns = {"Agriculture", "Examination", "Education", "Fertility"};
  auto data = FixtureMatrix("swiss.csv", columns);
  TLSQRegression lsq;
  lsq.PolynomialOrders = {1, 1, 1};
  lsq.ColumnNames = columns;
  Prepare(lsq, *data, 3, true);
  const double full = lsq.Rss[4];
  const double rss2 = lsq.Rss[2];
  int fault = 0;
  lsq.MoveVariable(3, 3, fault);
  EXPECT_EQ(fault, 0);
  // Exact equality holds because a move onto itself must not recompute anything; a real move does
  // arithmetic, so the checks after it allow for rounding.
  EXPECT_EQ(lsq.Rss[2], rss2);
  // Moving position 4 to 2 shifts the terms between them down by one, so the order becomes
  // Constant, Education, Agriculture, Examination. The residual sum over all four cannot depend on
  // that order, but the partial sums do.
  lsq.MoveVariable(4, 2, fault);
  EXPECT_EQ(fault, 0);
  EXPECT_EQ(lsq.PositionName(2), "Education");
  EXPECT_EQ(lsq.PositionName(4), "Examination");
  EXPECT_NEAR_REL(lsq.Rss[4], full, 1e-12);
  // Rss[2] is now the fit on Education alone.
  TLSQRegression alone;
  alone.PolynomialOrders = {1};
  alone.ColumnNames = {"Education", "Fertility"};
  auto data2 = FixtureMatrix("swiss.csv", {"Education", "Fertility"});
  Prepare(alone, *data2, 1, true);
  EXPECT_NEAR_REL(lsq.Rss[2], alone.Rss[2], 1e-12);
  lsq.MoveVariable(0, 9, fault);
  EXPECT_EQ(fault, 12);
}

// The results block of one fit, written without a window: against R's
// summary(lm(y ~ x)) on four points (tests/reference/models/regression/
// report_block.R), with the model it fills; and a fit with as many terms
// as observations, refused with the group it belongs to.
TEST(RegressionReport, BlockAndModelOfOneFit) {
  Decimals = 4;
  TSomData data;
  data.NObs = 4;
  data.NVar = 2;
  data.SetVarCount(2);
  // By hand: the cross products sum to 11 and the squares of x to 5, so the slope is 2.2 and the
  // intercept 5 - 2.2 * 2.5 = -0.5. The residual sum is 1.8 of 26, which gives R square 0.9308.
  const double rows[4][2] = {{1, 2}, {2, 4}, {3, 5}, {4, 9}};
  for (int i = 0; i < 4; ++i)
    for (int j = 0; j < 2; ++j) data.Data[i][j] = rows[i][j];
  TResultLog log;
  TLSQRegression lsq;
  lsq.ResultLog = &log;
  lsq.PolynomialOrders = {1};
  lsq.ColumnNames = {"x", "y"};
  Prepare(lsq, data, 1, true);
  TRegressionFit fit{lsq, std::make_unique<TRegressionModel>(), 1, "", true};
  fit.TotalSS = lsq.Rss[1];
  ASSERT_TRUE(WriteRegressionReport(fit, lsq.NTerms, log));
  EXPECT_EQ(Lines(log), (std::vector<std::string>{
                            "0 ",
                            "0 Dependent variable: y N: 4 R square: 0.9308 Adjusted R square: 0.8962",
                            "1 BeginTable|1",
                            "2 Variable~Coefficient~Std Error~t-value~P(2 Tail)",
                            "2 Constant~-0.5000~1.1619~-0.4303~0.7089",
                            "2 x~2.2000~0.4243~5.1854~0.0352",
                            "3 EndTable",
                        }));
  const TRegressionModel& m = *fit.Model;
  EXPECT_EQ(m.PredictorNames, std::vector<std::string>{"x"});
  EXPECT_EQ(m.ResponseNames, std::vector<std::string>{"y"});
  // The first index is the response, counted from 0; the second is the term, counted from 1 with
  // the constant first.
  EXPECT_NEAR(m.Coefficients[0][1], -0.5, 1e-12);
  EXPECT_NEAR(m.Coefficients[0][2], 2.2, 1e-12);

  TTestModalUI ui;
  TResultLog refused;
  TRegressionFit grouped{lsq, std::make_unique<TRegressionModel>(), 2, "North", true};
  // The count leaves out the constant: 3 terms and the constant use up all 4 observations, so no
  // degrees of freedom remain. The refusal comes before anything is written, which the empty log
  // confirms.
  EXPECT_FALSE(WriteRegressionReport(grouped, 3, refused));
  EXPECT_EQ(ui.MessageTexts(), std::vector<std::string>{"3 independent variables and only 4 observations for group : North"});
  EXPECT_EQ(refused.Count(), 0);
}
