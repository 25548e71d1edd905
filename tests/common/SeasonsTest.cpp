#include "Seasons.h"

#include <gtest/gtest.h>

#include "DateTime.h"

namespace {
TDateTime D(int y, int m, int d) { return EncodeDate(y, m, d); }
TDynamicIntegerArray Monthly() {
  TDynamicIntegerArray s(12);
  for (int m = 1; m <= 12; ++m) s[m - 1] = m * 100 + 1;
  return s;
}
}  // namespace

TEST(Seasons, MembershipAndSeasonYear) {
  const TDynamicIntegerArray twoSeasons = {1001, 401};
  const TDynamicIntegerArray firstExcluded = {-1001, 401};
  struct Case {
    TDateTime Date;
    int Year;
    int Season;  // the season the date lies in with twoSeasons
  };
  for (const auto& c : std::vector<Case>{{D(2001, 3, 15), 2000, 1},
                                         {D(2001, 10, 15), 2001, 1},
                                         {D(2001, 5, 15), 2000, 2},
                                         {D(2001, 4, 1), 2000, 2},
                                         {D(2001, 9, 30), 2000, 2},
                                         {D(2001, 10, 1), 2001, 1},
                                         {D(2001, 12, 31), 2001, 1}}) {
    EXPECT_EQ(SeasonYear(twoSeasons, c.Date), c.Year) << DateToStr(c.Date);
    EXPECT_EQ(SeasonYear(firstExcluded, c.Date), c.Year);
    for (int s = 1; s <= 2; ++s) {
      EXPECT_EQ(InSeason(twoSeasons, s, c.Date), s == c.Season) << DateToStr(c.Date) << " season " << s;
      EXPECT_EQ(InSeason(firstExcluded, s, c.Date), s == c.Season && s == 2);
    }
  }
  const TDynamicIntegerArray one = {101}, oneExcluded = {-101};
  EXPECT_TRUE(InSeason(one, 1, D(1999, 7, 4)));
  EXPECT_EQ(SeasonYear(one, D(1999, 1, 1)), 1999);
  EXPECT_FALSE(InSeason(oneExcluded, 1, D(1999, 7, 4)));
  // A start on a day its month lacks acts as the next day.
  const TDynamicIntegerArray odd = {101, 431};
  EXPECT_TRUE(InSeason(odd, 1, D(2001, 4, 30)));
  EXPECT_TRUE(InSeason(odd, 2, D(2001, 5, 1)));

  EXPECT_TRUE(InCodeRange(1231, 1001, 401));
  EXPECT_TRUE(InCodeRange(101, 1001, 401));
  EXPECT_FALSE(InCodeRange(401, 1001, 401));
  EXPECT_TRUE(InCodeRange(401, 401, 401));
  EXPECT_TRUE(InCodeRange(500, 401, 1001));
  EXPECT_FALSE(InCodeRange(1001, 401, 1001));
}

TEST(Seasons, RepeatedValuesAndTheirMedians) {
  const auto seasons = Monthly();
  TDynamicDateArray dates(24);
  TDynamicDoubleArray values(24);
  for (int i = 0; i < 24; ++i) {
    dates[i] = D(2001 + i / 12, i % 12 + 1, 10);
    values[i] = i;
  }
  EXPECT_FALSE(HasMultipleValuesPerSeason(seasons, dates, values));
  TDynamicDateArray more = {D(2001, 1, 10), D(2001, 1, 20), D(2001, 2, 10)};
  EXPECT_TRUE(HasMultipleValuesPerSeason(seasons, more, TDynamicDoubleArray{1, 2, 3}));
  // The same month of two years is no repeat.
  EXPECT_FALSE(HasMultipleValuesPerSeason(seasons, TDynamicDateArray{D(2001, 1, 10), D(2002, 1, 10)},
                                          TDynamicDoubleArray{1, 2}));

  TDynamicDateArray d = {D(2001, 1, 5), D(2001, 1, 12), D(2001, 1, 19), D(2001, 2, 2)};
  TDynamicDoubleArray v = {1, 5, 3, 7};
  TDynamicDoubleArray cov = {10, 50, 30, 70};
  EXPECT_FALSE(MedianPerSeason(seasons, d, v, cov));
  EXPECT_EQ(v.ToVector(), (std::vector<double>{3, 7}));
  EXPECT_EQ(d.ToVector(), (std::vector<double>{D(2001, 1, 5), D(2001, 2, 2)}));
  EXPECT_EQ(cov.ToVector(), (std::vector<double>{10, 70})) << "the kept position keeps its own covariate";

  // Season years run from the first season's start: December and the next
  // January are one season year of a season starting in December.
  const TDynamicIntegerArray winter = {1201, 301};
  TDynamicDateArray wd = {D(2000, 12, 10), D(2001, 1, 10), D(2001, 2, 10), D(2001, 12, 10)};
  TDynamicDoubleArray wv = {4, 8, 6, 1};
  TDynamicDoubleArray noCovariate;
  MedianPerSeason(winter, wd, wv, noCovariate);
  EXPECT_EQ(wv.ToVector(), (std::vector<double>{6, 1}));
  EXPECT_TRUE(noCovariate.Empty());
}

TEST(Seasons, SummaryPerSeason) {
  const TDynamicIntegerArray seasons = {101, 401, 701, 1001};
  TDynamicDateArray dates = {D(2001, 1, 5), D(2001, 2, 5), D(2001, 3, 5), D(2001, 5, 5), D(2001, 11, 5),
                             D(2002, 1, 5)};
  TDynamicDoubleArray values = {4, 1, 3, 10, 7, MissingValue};
  TDynamicDoubleArray mx, mn, p25, p75, mean;
  TDynamicIntegerArray count;
  SeasonalSummary(seasons, dates, values, mx, mn, p25, p75, mean, count);
  EXPECT_EQ(count.ToVector(), (std::vector<int32_t>{4, 1, -99998, 1}));
  // Season 1 holds 4, 1, 3 of 2001 and the missing value of 2002, which this
  // mode does not skip.
  EXPECT_EQ(mn[0], MissingValue);
  EXPECT_EQ(mx[0], 4);
  EXPECT_EQ(values.ToVector(), (std::vector<double>{2, 10, MissingValue, 7}));
  EXPECT_EQ(mean[2], MissingValue);
  EXPECT_EQ(p25[2], MissingValue);
  EXPECT_EQ(p75[1], 10);
  EXPECT_EQ(dates.Length(), 6);
}

TEST(Seasons, SummaryPerSeasonYear) {
  const TDynamicIntegerArray one = {101};
  TDynamicDateArray dates = {D(1990, 3, 1), D(1990, 6, 1), D(1990, 9, 1), D(1993, 5, 1), D(1994, 1, 1)};
  TDynamicDoubleArray values = {1, 2, 4, 8, MissingValue};
  TDynamicDoubleArray mx, mn, p25, p75, mean;
  TDynamicIntegerArray count;
  SeasonalSummary(one, dates, values, mx, mn, p25, p75, mean, count);
  // 1990 to 1993: the missing 1994 value sets no row.
  EXPECT_EQ(count.ToVector(), (std::vector<int32_t>{3, -99998, -99998, 1}));
  EXPECT_EQ(values.ToVector(), (std::vector<double>{2, MissingValue, MissingValue, 8}));
  EXPECT_NEAR(mean[0], 7.0 / 3, 1e-15);
  EXPECT_EQ(p25[0], 1.5);
  EXPECT_EQ(p75[0], 3);
  EXPECT_EQ(mx[3], 8);

  TDynamicDoubleArray onlyMissing = {MissingValue};
  TDynamicDoubleArray untouched = {42};
  SeasonalSummary(one, dates, onlyMissing, untouched, mn, p25, p75, mean, count);
  EXPECT_EQ(onlyMissing.ToVector(), (std::vector<double>{MissingValue}));
  EXPECT_EQ(untouched.ToVector(), (std::vector<double>{42}));

  // An excluded single season gathers nothing: every row is empty.
  TDynamicDoubleArray v2 = {1, 2};
  SeasonalSummary(TDynamicIntegerArray{-101}, dates, v2, mx, mn, p25, p75, mean, count);
  EXPECT_EQ(count.ToVector(), (std::vector<int32_t>{-99998}));
}

TEST(Seasons, LagCorrelation) {
  const TDynamicDoubleArray v = {1, 2, 3, 4};
  const TDynamicIntegerArray months = {1, 2, 3, 5}, years = {2000, 2000, 2000, 2000};
  EXPECT_DOUBLE_EQ(LagCorrelation(v, months, years, 1, 0), 0.25);
  EXPECT_EQ(LagCorrelation(TDynamicDoubleArray{3, 3, 3}, months, years, 1, 0), 0);
  EXPECT_EQ(LagCorrelation(v, months, years, 4, 0), 0);
  // With a step only pairs exactly one month apart count: 1-2 and 2-3.
  EXPECT_DOUBLE_EQ(LagCorrelation(v, months, years, 1, 1), ((-1.5) * (-0.5) + (-0.5) * 0.5) / 5);
  // Lag 2, step 1: a value pairs with whichever of its next two lies two
  // months later; only the first n - lag values look ahead, so of 1-3
  // (months 1, 3) and 3-5 (months 3, 5) only the first counts.
  EXPECT_DOUBLE_EQ(LagCorrelation(v, months, years, 2, 1), (-1.5) * 0.5 / 5);
  // Month indices run across years.
  EXPECT_DOUBLE_EQ(LagCorrelation(TDynamicDoubleArray{1, 3}, TDynamicIntegerArray{12, 1},
                                  TDynamicIntegerArray{2000, 2001}, 1, 1),
                   -0.5);
}
