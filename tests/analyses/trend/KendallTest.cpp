// The seasonal Kendall engine: its worked example, its edge cases, and a
// script written from the published formulas
// (tests/reference/trend/seasonal_kendall.py) on R's nottem, co2, Nile and
// airquality series with monthly, quarterly, water-year, excluded and
// annual seasons.
#include "Kendall.h"

#include <gtest/gtest.h>

#include <cmath>
#include <fstream>
#include <sstream>
#include <string>
#include <vector>

#include "CovariateAdjustment.h"
#include "CsvFixture.h"
#include "DateTime.h"
#include "MannKendall.h"
#include "Tolerance.h"

namespace {

TKendall RunSeasonal(const std::vector<double>& x, const std::vector<double>& t, const TDynamicIntegerArray& seasons) {
  TKendall k;
  k.Values = TDynamicDoubleArray::FromVector(x);
  k.Dates = TDynamicDateArray::FromVector(t);
  k.Seasons = seasons;
  k.Compute();
  return k;
}

TEST(SeasonalKendall, TwoSeasonsOverThreeYears) {
  // January 1, 2, 3 and July 10, 12, 11.
  const std::vector<double> t = {EncodeDate(2000, 1, 15), EncodeDate(2000, 7, 15), EncodeDate(2001, 1, 15),
                                 EncodeDate(2001, 7, 15), EncodeDate(2002, 1, 15), EncodeDate(2002, 7, 15)};
  const TKendall k = RunSeasonal({1, 10, 2, 12, 3, 11}, t, {101, 701});
  EXPECT_EQ(k.S, 4);
  EXPECT_NEAR(k.Variance, 7.333333, 1e-6);
  EXPECT_NEAR(k.Z, 1.107823, 1e-6);
  EXPECT_NEAR(k.CorrectedZ, 3 / std::sqrt(10.666667), 1e-6);
  EXPECT_EQ(k.NYears, 3);
  TKendall::TYearSeasonMatrix m(3, std::vector<double>(4, MissingValue));
  m[1] = {MissingValue, 1, 2, 3};
  m[2] = {MissingValue, 10, 12, 11};
  EXPECT_NEAR(TKendall::InterSeasonCovariance(3, 2, m), 3.333333, 1e-6);
}

TEST(SeasonalKendall, EdgeCases) {
  std::vector<double> t, x;
  for (int y = 2000; y < 2006; ++y)
    for (int month : {1, 4, 7}) {
      t.push_back(EncodeDate(y, month, 10));
      x.push_back(y * 0.5 + month * (y % 3));
    }
  // One season is a Mann-Kendall test of all values, with a normal P even
  // for few values, and no covariance.
  TMannKendall mk;
  mk.Values = TDynamicDoubleArray::FromVector(x);
  mk.Dates = TDynamicDateArray::FromVector(t);
  mk.Compute();
  const TKendall annual = RunSeasonal(x, t, {101});
  EXPECT_EQ(annual.S, mk.S);
  EXPECT_EQ(annual.Variance, mk.Variance);
  EXPECT_EQ(annual.CorrectedZ, annual.Z);
  EXPECT_EQ(annual.SenSlope, mk.SenSlope);

  // An excluded season adds nothing, and has no covariance with the others.
  const TKendall excluded = RunSeasonal(x, t, {101, -401, 701});
  const TKendall twoOnly = RunSeasonal({x[0], x[2], x[3], x[5], x[6], x[8], x[9], x[11], x[12], x[14], x[15], x[17]},
                                       {t[0], t[2], t[3], t[5], t[6], t[8], t[9], t[11], t[12], t[14], t[15], t[17]},
                                       {101, 701});
  EXPECT_EQ(excluded.S, twoOnly.S);
  EXPECT_EQ(excluded.Variance, twoOnly.Variance);
  EXPECT_NEAR(excluded.CorrectedZ, twoOnly.CorrectedZ, 1e-12);

  // Within one season year there is no covariance.
  const TKendall oneYear = RunSeasonal({1, 2, 3, 4}, {EncodeDate(2000, 1, 1), EncodeDate(2000, 2, 1),
                                                      EncodeDate(2000, 7, 1), EncodeDate(2000, 8, 1)},
                                       {101, 701});
  EXPECT_EQ(oneYear.NYears, 1);
  EXPECT_EQ(oneYear.CorrectedZ, oneYear.Z);
  // Two values per season: variance 1 each, S 0, no slopes.
  EXPECT_EQ(oneYear.Variance, 2);
  EXPECT_EQ(oneYear.S, 0);
  EXPECT_EQ(oneYear.SenSlope, 0);
}

// The adjusted results are those of the test on the residuals, and an
// engine run for one group after another gives each group what a fresh
// engine gives.
TEST(SeasonalKendall, AdjustmentAndAnotherGroup) {
  std::vector<double> t, x, c;
  for (int y = 2000; y < 2008; ++y)
    for (int month : {1, 4, 7, 10}) {
      t.push_back(EncodeDate(y, month, 15));
      c.push_back(3 + std::sin(y * 1.3 + month));
      x.push_back(std::round(10 * (0.2 * (y - 2000) + 2 * c.back() + month % 3)) / 10);
    }
  const TDynamicIntegerArray seasons = {101, 401, 701, 1001};
  const auto fill = [&](TKendall& k, size_t n) {
    k.Values = TDynamicDoubleArray::FromVector({x.begin(), x.begin() + n});
    k.Dates = TDynamicDateArray::FromVector({t.begin(), t.begin() + n});
    k.Covariate = TDynamicDoubleArray::FromVector({c.begin(), c.begin() + n});
    k.Seasons = seasons;
    k.Adjust = true;
    k.Method = cmLinear;
  };
  TKendall k;
  fill(k, x.size());
  k.Compute();
  ASSERT_TRUE(k.Adjust);
  const TKendall plain = RunSeasonal(x, t, seasons);
  EXPECT_EQ(k.S, plain.S);
  EXPECT_EQ(k.Variance, plain.Variance);
  EXPECT_EQ(k.Ties, plain.Ties);
  EXPECT_EQ(k.CorrectedP, plain.CorrectedP);
  EXPECT_EQ(k.SenSlope, plain.SenSlope);
  const TKendall residual = RunSeasonal(k.Values.ToVector(), t, seasons);
  EXPECT_EQ(k.AdjS, residual.S);
  EXPECT_EQ(k.AdjVariance, residual.Variance);
  EXPECT_EQ(k.AdjTies, residual.Ties);
  EXPECT_EQ(k.AdjZ, residual.Z);
  EXPECT_EQ(k.AdjP, residual.P);
  EXPECT_EQ(k.AdjCorrectedP, residual.CorrectedP);
  EXPECT_EQ(k.AdjSenSlope, residual.SenSlope);
  EXPECT_EQ(k.AdjMedian, residual.Median + plain.Median);

  // The next group: the first five years.
  TKendall fresh;
  fill(fresh, 20);
  fresh.Compute();
  fill(k, 20);
  k.Compute();
  EXPECT_EQ(k.S, fresh.S);
  EXPECT_EQ(k.Variance, fresh.Variance);
  EXPECT_EQ(k.Ties, fresh.Ties);
  EXPECT_EQ(k.CorrectedP, fresh.CorrectedP);
  EXPECT_EQ(k.AdjS, fresh.AdjS);
  EXPECT_EQ(k.AdjVariance, fresh.AdjVariance);
  EXPECT_EQ(k.AdjTies, fresh.AdjTies);
  EXPECT_EQ(k.AdjCorrectedP, fresh.AdjCorrectedP);

  // A group too short to adjust (one value a season): its adjusted row
  // showed the previous group's median, probabilities and explained share.
  fill(k, 4);
  k.Compute();
  EXPECT_TRUE(k.Adjust);
  EXPECT_EQ(k.AdjS, 0);
  EXPECT_EQ(k.AdjMedian, k.Median);
  EXPECT_EQ(k.AdjZ, 0);
  EXPECT_EQ(k.AdjP, 1);
  EXPECT_EQ(k.AdjCorrectedP, 1);
  EXPECT_EQ(k.VarianceExplained, 0);
}

std::vector<double> Column(const TCsvTable& table, int column) {
  std::vector<double> values;
  for (const auto& row : table.Rows) values.push_back(row[column]);
  return values;
}

TEST(SeasonalKendall, AgreesWithThePublishedFormulas) {
  const TCsvTable expected = ReadCsvFixture("trend/sk_python.csv");
  std::ifstream cases(TestDataPath("trend/sk_cases.txt"));
  std::string line;
  for (const auto& e : expected.Rows) {
    ASSERT_TRUE(std::getline(cases, line));
    SCOPED_TRACE(line);
    std::istringstream in(line);
    std::string name;
    in >> name;
    std::vector<int> codes;
    for (int c; in >> c;) codes.push_back(c);
    const TCsvTable series = ReadCsvFixture("trend/series_" + name + ".csv");
    TDynamicIntegerArray seasons(static_cast<int>(codes.size()));
    for (size_t i = 0; i < codes.size(); ++i) seasons[static_cast<int>(i)] = codes[i];
    const TKendall k = RunSeasonal(Column(series, 1), Column(series, 0), seasons);
    EXPECT_EQ(k.S, e[expected.Column("S")]);
    EXPECT_NEAR_REL(k.Variance, e[expected.Column("var")], 1e-12);
    EXPECT_EQ(k.NYears, e[expected.Column("nyears")]);
    EXPECT_NEAR_REL(k.Z, e[expected.Column("z")], 1e-12);
    EXPECT_NEAR_REL(k.P, e[expected.Column("p")], 1e-9);
    EXPECT_NEAR_REL(k.CorrectedZ, e[expected.Column("cz")], 1e-12);
    EXPECT_NEAR_REL(k.CorrectedP, e[expected.Column("cp")], 1e-9);
    EXPECT_NEAR_REL(k.SenSlope, e[expected.Column("sen")], 1e-12);
    EXPECT_NEAR_REL(k.LowerLimit, e[expected.Column("lower")], 1e-12);
    EXPECT_NEAR_REL(k.UpperLimit, e[expected.Column("upper")], 1e-12);
  }
}

}  // namespace
