// Stepwise selection against sequences that an R loop of add1/drop1 F
// tests produced with the same rules (least_squares.R).
#include <gtest/gtest.h>

#include "LeastSquares.h"
#include "RegressionFixtures.h"
#include "ResultLog.h"

namespace {
enum TMethod { Forward, Backward, Efroymson };

// A regression made ready for one selection run, with a log of its own. The constructor sets the
// orders, names and log, then loads the data, prepares the subsets, sets the tolerances and
// computes the residual sums of squares; Run relies on all of that. A run changes the regression,
// so each run in these tests starts from a new object.
struct TSelection {
  TLSQRegression Lsq;
  TResultLog Log;
  int Fault = 0;
  int Size = 0;
  TSelection(const TSomData& data, const std::vector<std::string>& names, bool constant = true) {
    // The last name is the response, which gets no polynomial order.
    const int nPred = static_cast<int>(names.size()) - 1;
    Lsq.PolynomialOrders.SetLength(nPred);
    for (int p = 0; p < nPred; ++p) Lsq.PolynomialOrders[p] = 1;
    Lsq.ColumnNames = names;
    // The regression keeps a pointer to this object's own Log, so a TSelection has to stay where
    // it was built.
    Lsq.ResultLog = &Log;
    int first = 0, last = 0;
    Lsq.LoadData(data, nPred, 0, constant, false, first, last);
    Lsq.PrepareSubsets(constant);
    Lsq.SetTolerances(1e-11);
    Lsq.ResidualSS();
  }
  // Forward uses only enter, Backward only drop, and Efroymson both. The outcome is left in Fault
  // and Size, beside the steps and the log lines.
  void Run(TMethod method, double enter, double drop) {
    const int first = Lsq.FirstPosition, last = Lsq.LastPosition;
    if (method == Forward) Lsq.ForwardSelection(first, last, enter, Fault, Size);
    if (method == Backward) Lsq.BackwardElimination(first, last, drop, Fault, Size);
    if (method == Efroymson) Lsq.StepwiseSelection(first, last, enter, drop, 1, Fault, Size);
  }
};

const std::vector<std::string> SwissNames = {"Agriculture", "Examination", "Education", "Catholic",
                                             "InfantMortality", "Fertility"};
const std::vector<std::string> MtcarsNames = {"cyl", "disp", "hp", "drat", "wt", "qsec",
                                              "vs", "am", "gear", "carb", "mpg"};
}  // namespace

TEST(Stepwise, SequencesEqualTheRLoop) {
  const struct {
    const char* Fixture;
    const char* Data;
    const std::vector<std::string>* Names;
    TMethod Method;
  } cases[] = {
      {"swiss_forward.csv", "swiss.csv", &SwissNames, Forward},
      {"swiss_backward.csv", "swiss.csv", &SwissNames, Backward},
      {"swiss_efroymson.csv", "swiss.csv", &SwissNames, Efroymson},
      {"mtcars_forward.csv", "mtcars.csv", &MtcarsNames, Forward},
      {"mtcars_backward.csv", "mtcars.csv", &MtcarsNames, Backward},
      {"mtcars_efroymson.csv", "mtcars.csv", &MtcarsNames, Efroymson},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.Fixture);
    auto data = FixtureMatrix(c.Data, *c.Names);
    TSelection s(*data, *c.Names);
    // The limit to enter lies above the limit to drop; RefusedArguments shows that the reverse
    // order is refused.
    s.Run(c.Method, 4.0, 3.9);
    EXPECT_EQ(s.Fault, 0);
    const TCsvTable expected = ReadCsvFixture(std::string("models/regression/") + c.Fixture);
    ASSERT_EQ(s.Lsq.Steps.size(), expected.Rows.size());
    // Size counts the constant too. Backward starts from the full model and the other methods from
    // the constant alone; each step then adds or takes away one.
    int size = c.Method == Backward ? s.Lsq.LastPosition : 1;
    for (size_t i = 0; i < expected.Rows.size(); ++i) {
      // A row holds a positive number for a term entered, the term's number counted from 1, and
      // its F value.
      const auto& row = expected.Rows[i];
      const auto& step = s.Lsq.Steps[i];
      EXPECT_EQ(step.Entered, row[0] > 0) << i;
      EXPECT_EQ(step.Name, (*c.Names)[static_cast<int>(row[1]) - 1]) << i;
      EXPECT_NEAR_REL(step.F, row[2], 1e-9);
      size += step.Entered ? 1 : -1;
    }
    EXPECT_EQ(s.Size, size);
    // One line per step.
    EXPECT_EQ(s.Log.Count(), static_cast<int>(expected.Rows.size()));
  }
}

TEST(Stepwise, BackwardKeepsTheSelectedModelInTheLeadingPositions) {
  auto data = FixtureMatrix("mtcars.csv", MtcarsNames);
  TSelection s(*data, MtcarsNames);
  s.Run(Backward, 4.0, 3.9);
  ASSERT_EQ(s.Size, 4);
  TOneBasedArray<double> b;
  int fault = 0;
  // Fits only the first Size positions, here the constant and three terms. This gives R's values
  // only if the elimination moved the dropped terms behind the kept ones.
  s.Lsq.Coefficients(s.Size, b, fault);
  ASSERT_EQ(fault, 0);
  // R lists the kept terms in data order: constant, wt, qsec, am.
  const TCsvTable r = ReadCsvFixture("models/regression/mtcars_backward_coef.csv");
  const std::vector<std::string> order = {"Constant", "wt", "qsec", "am"};
  for (int p = 1; p <= 4; ++p) {
    // The positions need not follow the data order, so each coefficient finds its row in R's table
    // by name. The check for end() must come first, as the distance from begin() is used as a row
    // index.
    const auto at = std::find(order.begin(), order.end(), s.Lsq.PositionName(p));
    ASSERT_NE(at, order.end()) << s.Lsq.PositionName(p);
    EXPECT_NEAR_REL(b[p], r.Rows[at - order.begin()][0], 1e-9);
  }
}

TEST(Stepwise, LinesAndPValues) {
  // The texts expected below show two digits after the point.
  Decimals = 2;
  auto data = FixtureMatrix("swiss.csv", SwissNames);
  TSelection f(*data, SwissNames);
  f.Run(Forward, 4.0, 3.9);
  EXPECT_EQ(f.Log[0], "Education added  F-to-enter = 35.45");
  TSelection b(*data, SwissNames);
  b.Run(Backward, 4.0, 3.9);
  // The second space after "F-to-drop" keeps the equals sign in line with that of "F-to-enter".
  EXPECT_EQ(b.Log[0], "Examination dropped  F-to-drop  = 1.03");
  TSelection p(*data, SwissNames);
  // With UseF off the limits are probabilities, so it has to be set before Run. A small P speaks
  // for a term, and Education's rounds to 0.00.
  p.Lsq.UseF = false;
  p.Run(Efroymson, 0.15, 0.15);
  EXPECT_EQ(p.Fault, 0);
  ASSERT_GE(p.Log.Count(), 1);
  EXPECT_EQ(p.Log[0], "Education added  P-to-enter = 0.00");
}

// Fault 256 stands for limits that are refused and 512 for too few observations. For P the limit
// to enter may equal the limit to drop but not exceed it, so 0.20 with 0.10 fails; for F the order
// is reversed, so 3.9 with 4.0 fails. A P limit of 1 or an F-to-enter of 0 is refused too.
TEST(Stepwise, RefusedArguments) {
  auto data = FixtureMatrix("swiss.csv", SwissNames);
  const struct {
    TMethod Method;
    bool UseF;
    double Enter, Drop;
    int Fault;
  } cases[] = {
      {Efroymson, false, 0.15, 0.15, 0},
      {Efroymson, false, 0.20, 0.10, 256},
      {Efroymson, false, 1.0, 1.0, 256},
      {Forward, false, 1.0, 0, 256},
      {Forward, true, 0, 0, 256},
      {Efroymson, true, 3.9, 4.0, 256},
  };
  for (const auto& c : cases) {
    TSelection s(*data, SwissNames);
    s.Lsq.UseF = c.UseF;
    // No selection gives a size of -7, so finding it afterwards shows that a refused run left Size
    // alone.
    s.Size = -7;
    s.Run(c.Method, c.Enter, c.Drop);
    EXPECT_EQ(s.Fault, c.Fault) << c.Enter << " " << c.Drop;
    if (c.Fault > 0) {
      EXPECT_EQ(s.Size, -7);
      EXPECT_EQ(s.Log.Count(), 0);
    }
  }
  // Not more observations than columns.
  auto few = FixtureMatrix("swiss.csv", SwissNames);
  // Five predictors and the constant make six columns, so six observations leave no residual
  // degrees of freedom.
  few->NObs = 6;
  for (TMethod m : {Forward, Efroymson, Backward}) {
    TSelection s(*few, SwissNames);
    s.Run(m, 4.0, 3.9);
    EXPECT_EQ(s.Fault, 512);
    EXPECT_EQ(s.Log.Count(), 0);
  }
}

TEST(Stepwise, TiesAndLimitsThatNoTermReaches) {
  // Two candidates with exactly the same reduction: the lower position
  // enters first.
  TSomData data;
  data.NObs = 6;
  data.NVar = 3;
  data.SetVarCount(3);
  // Both a and b have a sum of squares of 2 and a product sum of 2 with y, so each reduces the
  // residual by 2 * 2 / 2 = 2, from 4.02. The first F is 2 / (2.02 / 4), about 3.96, and the
  // second 2 / (0.02 / 3) = 300, so both pass a limit of 1.
  const double rows[6][3] = {{1, 0, 1}, {-1, 0, -1}, {0, 1, 1}, {0, -1, -1}, {0, 0, 0.1}, {0, 0, -0.1}};
  for (int i = 0; i < 6; ++i)
    for (int j = 0; j < 3; ++j) data.Data[i][j] = rows[i][j];
  TSelection s(data, {"a", "b", "y"});
  s.Run(Forward, 1.0, 1.0);
  ASSERT_EQ(s.Lsq.Steps.size(), 2u);
  EXPECT_EQ(s.Lsq.Steps[0].Name, "a");
  // No term reaches a huge limit: nothing written, only the constant.
  TSelection none(data, {"a", "b", "y"});
  none.Run(Efroymson, 1e6, 1e6);
  EXPECT_EQ(none.Size, 1);
  EXPECT_EQ(none.Log.Count(), 0);
  TSelection noConstant(data, {"a", "b", "y"}, false);
  noConstant.Run(Forward, 1e6, 1e6);
  // Without a constant the empty model has size 0 rather than 1.
  EXPECT_EQ(noConstant.Size, 0);
  // Backward with every term staying still orders them by elimination.
  TSelection keep(data, {"a", "b", "y"});
  // Dropping either term from the full model gives F = 300, far above 0.5, so both stay beside the
  // constant.
  keep.Run(Backward, 0, 0.5);
  EXPECT_EQ(keep.Size, 3);
  EXPECT_EQ(keep.Log.Count(), 0);
}

TEST(Stepwise, EfroymsonStopsAfterItsStepBound) {
  auto data = FixtureMatrix("swiss.csv", SwissNames);
  TSelection s(*data, SwissNames);
  s.Lsq.MaxSteps = 2;
  s.Run(Efroymson, 4.0, 3.9);
  // Two lines for the steps and one for the notice. Both steps entered a term, so the size is the
  // constant plus two.
  ASSERT_EQ(s.Log.Count(), 3);
  EXPECT_EQ(s.Log[2], "Stepwise selection stopped after 2 steps without settling");
  EXPECT_EQ(s.Size, 3);
}
