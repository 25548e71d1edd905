// The smoother against R's smooth.spline at the same search settings
// (tests/reference/models/gam/smoother.R).
#include <gtest/gtest.h>

#include <map>
#include <vector>

#include "CsvFixture.h"
#include "SmoothingSpline.h"

namespace {

// 2^log2(50) falls just below 50, so 50 points give 49 knots (as in R).
TEST(SmoothingSpline, KnotCountsFollowTheThinningRule) {
  const std::vector<std::pair<int, int>> cases = {{10, 10}, {49, 49}, {50, 49}, {100, 62}, {10000, 205}};
  for (auto [n, m] : cases) EXPECT_EQ(SelectKnots(n), m) << n;
}

TEST(SmoothingSpline, MatchesSmoothSplineWithMeanAndLineRemoved) {
  for (const std::string name : {"small", "thinned", "ties", "large"}) {
    SCOPED_TRACE(name);
    const TCsvTable data = ReadCsvFixture("models/gam/smoother_" + name + ".csv");
    const TCsvTable expected = ReadCsvFixture("models/gam/smoother_" + name + "_df.csv");
    // Collapse equal x to groups, as the model's smoother does.
    std::map<double, int> groupOf;
    for (const auto& row : data.Rows) groupOf.emplace(row[0], 0);
    int g = 0;
    for (auto& [x, group] : groupOf) group = ++g;
    std::vector<double> xs(g + 1), ys(g + 1), ws(g + 1), sz(g + 1), lev(g + 1);
    for (const auto& row : data.Rows) {
      const int k = groupOf[row[0]];
      xs[k] = row[0];
      ys[k] += row[2] * row[1];
      ws[k] += row[2];
    }
    for (int k = 1; k <= g; ++k) ys[k] /= ws[k];
    double df = expected.Rows[0][0], spar = 0;
    SmoothGroups(g, xs.data(), ys.data(), ws.data(), df, spar, sz.data(), lev.data());
    EXPECT_NEAR(df, expected.Rows[0][1], 1e-3);
    for (const auto& row : data.Rows) EXPECT_TRUE(NearRel(sz[groupOf[row[0]]], row[3], 1e-6, 1e-3)) << row[0];

    // A given spar is kept and fitted once: two calls agree exactly.
    const double given = spar;
    std::vector<double> once(g + 1), twice(g + 1), lev2(g + 1);
    double df1 = 0, df2 = 0;
    SmoothGroups(g, xs.data(), ys.data(), ws.data(), df1, spar, once.data(), lev2.data());
    SmoothGroups(g, xs.data(), ys.data(), ws.data(), df2, spar, twice.data(), lev2.data());
    EXPECT_EQ(spar, given);
    EXPECT_EQ(df1, df2);
    EXPECT_EQ(once, twice);
  }
}

}  // namespace
