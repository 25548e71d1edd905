// The singular predictor check: which terms and dependents it removes,
// what it says, and the lists and matrix it leaves.
#include <gtest/gtest.h>

#include "RegressionFixtures.h"
#include "SingularCheck.h"
#include "SomData.h"
#include "StringList.h"
#include "TestModalUI.h"

namespace {
// Copies the array into a std::vector, so that EXPECT_EQ can compare it with the plain lists of
// the case table.
std::vector<int> Vec(const TDynamicIntegerArray& a) { return std::vector<int>(a.begin(), a.end()); }

// Grid columns 1..5 named A..E.
struct TNames {
  TStringList List{true};
  TNames() {
    // "Record" takes index 0, so an entry's index equals its grid column number: A is 1 and E is
    // 5.
    const char* names[] = {"Record", "A", "B", "C", "D", "E"};
    for (int i = 0; i < 6; ++i) List.AddObject(names[i], NewInteger(i));
  }
};

// Turns a list of columns into rows, Data[i][j] being observation i of variable j. The row count
// comes from the first column, so there must be one, and the others must be at least as long.
TSomData Matrix(const std::vector<std::vector<double>>& columns) {
  TSomData data;
  data.NObs = static_cast<int>(columns[0].size());
  data.NVar = static_cast<int>(columns.size());
  data.SetVarCount(data.NVar);
  for (int j = 0; j < data.NVar; ++j)
    for (int i = 0; i < data.NObs; ++i) data.Data[i][j] = columns[j][i];
  return data;
}
}  // namespace

TEST(SingularCheck, FindsAndRemovesSingularTerms) {
  const std::vector<double> x = {1, 2, 3, 5, 8}, z = {2, 1, 0, 4, 4}, zero = {0, 0, 0, 0, 0},
                            five = {5, 5, 5, 5, 5}, y = {3, 1, 4, 1, 5}, sign = {-1, 0, 1, 1, -1};
  std::vector<double> twiceX, cube, threeZ;
  for (double v : x) twiceX.push_back(2 * v);
  for (double v : z) threeZ.push_back(3 * v);
  // Orders has one entry per predictor, so Columns holds Orders.size() + Dependents entries. The
  // After lists hold grid column numbers, counted from 1. Result is false where a predictor term
  // was excluded; losing only a dependent leaves it true. In the cube case sign takes only the
  // values -1, 0 and 1, so its cube equals itself: the order falls from 3 to 2 and the column
  // stays.
  const struct {
    const char* Name;
    std::vector<std::vector<double>> Columns;  // predictors, then dependents
    std::vector<int> Orders;
    int Dependents;
    bool Result;
    std::vector<std::string> Messages;
    std::vector<int> ColumnsAfter, OrdersAfter, DependentsAfter;
  } cases[] = {
      {"a column of zeros", {x, zero, y}, {1, 1}, 1, false,
       {"The variable \rB \r is singular and has been excluded"}, {1, 3}, {1}, {3}},
      {"a multiple of an earlier predictor", {x, twiceX, y}, {1, 1}, 1, false,
       {"The variable \rB \r is singular and has been excluded"}, {1, 3}, {1}, {3}},
      {"a constant non-zero predictor", {x, five, y}, {1, 1}, 1, true, {}, {1, 2, 3}, {1, 1}, {3}},
      {"a cube collinear with its lower powers", {sign, y}, {3}, 1, false,
       {"The variable \rA^3 \r is singular and has been excluded"}, {1, 2}, {2}, {2}},
      {"two singular terms, the last predictor first", {zero, x, twiceX, y}, {1, 1, 1}, 1, false,
       {"The variables \rC A \r are singular and have been excluded"}, {2, 4}, {1}, {4}},
      {"a dependent proportional to a predictor", {x, z, threeZ}, {1, 1}, 1, true,
       {"No variability in dependent variable C"}, {1, 2}, {1, 1}, {}},
      {"an empty matrix", {{}, {}}, {1}, 1, false,
       {"No variability in dependent variable B", "The variable \rA \r is singular and has been excluded"}, {},
       {}, {}},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.Name);
    TTestModalUI ui;
    TNames names;
    TSomData data = c.Columns[0].empty() ? TSomData() : Matrix(c.Columns);
    // Without observations there are no columns to copy, so only the count of two variables is
    // set, one predictor and one dependent.
    if (c.Columns[0].empty()) {
      data.NVar = 2;
      data.SetVarCount(2);
    }
    const int total = static_cast<int>(c.Columns.size());
    TDynamicIntegerArray columns(total), orders = TDynamicIntegerArray::FromVector(c.Orders),
                                         dependents(c.Dependents);
    for (int j = 0; j < total; ++j) columns[j] = j + 1;
    // The dependents are the last columns: with four columns and one dependent, the entry is 4 - 1
    // + 0 + 1 = 4.
    for (int e = 0; e < c.Dependents; ++e) dependents[e] = total - c.Dependents + e + 1;
    // The check changes the matrix and all three lists in place, so what follows looks at the same
    // objects again.
    EXPECT_EQ(CheckSingularColumns(data, names.List, columns, orders, dependents), c.Result);
    EXPECT_EQ(ui.MessageTexts(), c.Messages);
    EXPECT_EQ(Vec(columns), c.ColumnsAfter);
    EXPECT_EQ(Vec(orders), c.OrdersAfter);
    EXPECT_EQ(Vec(dependents), c.DependentsAfter);
    EXPECT_EQ(data.NVar, static_cast<int>(c.ColumnsAfter.size()));
    // The matrix keeps the surviving columns in order.
    for (int i = 0; i < data.NObs; ++i) {
      ASSERT_EQ(data.Data[i].Length(), data.NVar);
      // ColumnsAfter counts from 1, hence the - 1. With {2, 4} left, matrix column 0 must hold
      // Columns[1] and column 1 must hold Columns[3].
      for (int j = 0; j < data.NVar; ++j) EXPECT_EQ(data.Data[i][j], c.Columns[c.ColumnsAfter[j] - 1][i]);
    }
  }
}

TEST(SingularCheck, RemovesTheColumnsThatRsQrFindsDependent) {
  TTestModalUI ui;
  TNames names;
  const std::vector<std::string> columns = {"disp", "hp", "wt", "combo", "qsec", "half", "drat"};
  auto data = FixtureMatrix("collinear.csv", columns);
  // Grid columns 1..7 stand for the fixture's columns; drat is the response.
  for (const char* name : {"F", "G"}) names.List.AddObject(name, NewInteger(names.List.Count()));
  TDynamicIntegerArray grid = {1, 2, 3, 4, 5, 6, 7}, orders = {1, 1, 1, 1, 1, 1}, dependents = {7};
  EXPECT_FALSE(CheckSingularColumns(*data, names.List, grid, orders, dependents));
  const TCsvTable qr = ReadCsvFixture("models/regression/collinear_qr.csv");
  std::vector<int> kept = {1, 2, 3, 4, 5, 6};
  // The second field of each row is the number of a dropped predictor. It has to be among 1 to 6
  // and listed once, since erase needs an element that was found.
  for (const auto& row : qr.Rows) kept.erase(std::find(kept.begin(), kept.end(), static_cast<int>(row[1])));
  kept.push_back(7);
  EXPECT_EQ(Vec(grid), kept);
  // The first field is the number of predictors left: six less D and F makes four, each with its
  // own order.
  EXPECT_EQ(static_cast<int>(orders.Length()), static_cast<int>(qr.Rows[0][0]));
  EXPECT_EQ(ui.MessageTexts(), std::vector<std::string>{"The variables \rF D \r are singular and have been excluded"});
}
