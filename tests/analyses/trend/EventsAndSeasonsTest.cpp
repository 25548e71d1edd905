// Event analysis and its criterion, the covariate adjustment methods, and
// the season labels.
#include <gtest/gtest.h>

#include <cmath>
#include <string>
#include <vector>

#include "Exceptions.h"
#include "ScopedSwap.h"
#include "CovariateAdjustment.h"
#include "DateTime.h"
#include "Event.h"
#include "SeasonNames.h"
#include "Tolerance.h"

namespace {

// --- Event criterion ----------------------------------------------------------

TEventCondition Condition(const std::string& comparison, const std::string& threshold) {
  return {true, true, comparison, threshold};
}

TEST(EventCriteria, ConditionsAndJoins) {
  struct TCase {
    std::string Name;
    TEventCondition First, Second;
    std::string Join;
    double V1, V2;
    bool Qualifies;
    double Magnitude;
  };
  const TEventCondition none{};
  const std::vector<TCase> cases = {
      {"above", Condition(" >", "5"), none, "", 6, 0, true, 6},
      {"not above", Condition(" >", "5"), none, "", 5, 0, false, 0},
      {"= is exact", Condition(" =", "5"), none, "", 5.0, 0, true, 5},
      {"= is exact, off by a little", Condition(" =", "5"), none, "", 5.0000001, 0, false, 0},
      {"<>", Condition(" <>", "5"), none, "", 4, 0, true, 4},
      {"<=", Condition(" <=", "5"), none, "", 5, 0, true, 5},
      {"unknown comparison", Condition(" ~", "5"), none, "", 5, 0, false, 0},
      {"no variable chosen", {false, true, " >", "5"}, none, "", 1, 0, true, 1},
      {"not numeric", {true, false, " >", "5"}, none, "", 1, 0, true, 1},
      {"threshold not a number", Condition(" >", "abc"), none, "", 100, 0, false, 0},
      {"empty threshold", Condition(" >", ""), none, "", 100, 0, false, 0},
      // "<5" reads as a detection limit: 5 times the lower factor (0.9).
      {"detection limit", Condition(" >", "<5"), none, "", 4.6, 0, true, 4.6},
      {"and, both", Condition(" >", "5"), Condition(" <", "2"), " and", 6, 1, true, 6},
      // The first condition held, so its value is the magnitude even though
      // the record fails on the second.
      {"and, second fails", Condition(" >", "5"), Condition(" <", "2"), " and", 6, 3, false, 6},
      {"and, first fails", Condition(" >", "5"), Condition(" <", "2"), " and", 4, 1, false, 0},
      {"or, first", Condition(" >", "5"), Condition(" <", "2"), " or", 6, 3, true, 6},
      {"or, second only", Condition(" >", "5"), Condition(" <", "2"), " or", 4, 1, true, 0},
      {"or, neither", Condition(" >", "5"), Condition(" <", "2"), " or", 4, 3, false, 0},
      {"other join", Condition(" >", "5"), none, " xor", 1, 1, true, 0},
  };
  for (const auto& c : cases) {
    TEventCriteria criteria;
    criteria.Condition1 = c.First;
    criteria.Condition2 = c.Second;
    criteria.Join = c.Join;
    double magnitude = -1;
    EXPECT_EQ(criteria.MeetsCriteria(c.V1, c.V2, magnitude), c.Qualifies) << c.Name;
    EXPECT_EQ(magnitude, c.Magnitude) << c.Name;
  }
}

// --- Event engine -------------------------------------------------------------

TEST(Event, InstancesEventsAndMagnitudes) {
  TEventCriteria above5;
  above5.Condition1 = Condition(" >", "5");
  TEvent ev;
  ev.Criteria = &above5;
  ev.Seasons = {101, 401, 701, 1001};
  // 2000: three qualifying days in January, one below, then a run from
  // 5 January through late March into April. No record in 2001. 2002: a
  // record, not qualifying.
  ev.Dates = {EncodeDate(2000, 1, 1), EncodeDate(2000, 1, 2), EncodeDate(2000, 1, 3), EncodeDate(2000, 1, 4),
              EncodeDate(2000, 1, 5), EncodeDate(2000, 3, 30), EncodeDate(2000, 4, 2), EncodeDate(2002, 5, 1)};
  ev.Values1 = {6, 7, 8, 1, 9, 10, 11, 2};
  ev.Values2 = ev.Values1;
  ASSERT_EQ(ev.Compute(), 1);
  ASSERT_EQ(ev.Counts.Length(), 3);
  EXPECT_EQ(ev.Counts[0][0], 2000);
  EXPECT_EQ(ev.InstanceCounts[0][1], 5);  // four in January, one in March
  EXPECT_EQ(ev.InstanceCounts[0][2], 1);  // the run's April day
  EXPECT_EQ(ev.Sums[0][1], 6 + 7 + 8 + 9 + 10);
  EXPECT_EQ(ev.Sums[0][2], 11);
  EXPECT_EQ(ev.Counts[0][3], static_cast<int>(MissingValue));  // no record in July..September
  for (int s = 1; s <= 4; ++s) EXPECT_EQ(ev.Counts[1][s], static_cast<int>(MissingValue));
  EXPECT_EQ(ev.Counts[2][2], 0);  // a record, not qualifying
  EXPECT_EQ(ev.Sums[2][2], 0);

  ev.SeparateEvents = true;
  ev.Compute();
  EXPECT_EQ(ev.Counts[0][1], 2);  // runs starting 1 Jan and 5 Jan
  EXPECT_EQ(ev.Counts[0][2], 0);  // the run began in the season before
  EXPECT_EQ(ev.InstanceCounts[0][1], 5);
}

// Compute with no criteria object set (the default) dereferenced a null
// pointer; missing inputs are now refused with an error.
TEST(Event, RefusesMissingCriteriaSeasonsOrValues) {
  TEventCriteria any;
  const TDynamicDateArray dates = {EncodeDate(2000, 3, 1), EncodeDate(2000, 5, 1)};
  struct Case {
    const char* Name;
    bool WithCriteria, WithSeasons;
    int Values;
  } cases[] = {{"no criteria", false, true, 2}, {"no seasons", true, false, 2}, {"short values", true, true, 1}};
  for (const auto& c : cases) {
    TEvent ev;
    if (c.WithCriteria) ev.Criteria = &any;
    if (c.WithSeasons) ev.Seasons = {101};
    ev.Dates = dates;
    ev.Values1 = TDynamicDoubleArray(c.Values);
    ev.Values2 = ev.Values1;
    EXPECT_THROW(ev.Compute(), EQuillError) << c.Name;
  }
  TEvent empty;  // no records and no criteria: still refused
  EXPECT_THROW(empty.Compute(), EQuillError);
}

TEST(Event, ExcludedSeasonsAndNoRecords) {
  TEventCriteria above5;
  above5.Condition1 = Condition(" >", "5");
  TEvent ev;
  ev.Criteria = &above5;
  ev.Seasons = {101, -401, 701};
  ev.Dates = {EncodeDate(2000, 3, 1), EncodeDate(2000, 5, 1), EncodeDate(2000, 8, 1)};
  ev.Values1 = {6, 1, 7};
  ev.Values2 = ev.Values1;
  ev.SeparateEvents = true;
  ev.Compute();
  // The May record lies in the excluded season: it neither counts nor ends
  // the run, so August continues March's event.
  EXPECT_EQ(ev.Counts[0][1], 1);
  EXPECT_EQ(ev.Counts[0][2], static_cast<int>(MissingValue));
  EXPECT_EQ(ev.Counts[0][3], 0);
  EXPECT_EQ(ev.InstanceCounts[0][3], 1);

  TEventCriteria any;
  TEvent empty;
  empty.Criteria = &any;
  empty.Seasons = {101};
  EXPECT_EQ(empty.Compute(), 1);
  EXPECT_TRUE(empty.Counts.Empty());
}

// --- Covariate adjustment -----------------------------------------------------

TEST(CovariateAdjustment, Methods) {
  const TDynamicDoubleArray x = {1, 2, 3, 4, 5, 6, 7, 8};
  TDynamicDoubleArray residuals;
  double explained = -1;
  {
    TDynamicDoubleArray c = x.Copy(), y(8);
    for (int i = 0; i < 8; ++i) y[i] = 2 * x[i] + 1;
    ASSERT_TRUE(AdjustForCovariate(y, c, cmLinear, 0.3, 1, 3, residuals, explained));
    for (double r : residuals) EXPECT_NEAR(r, 0, 1e-12);
    EXPECT_NEAR(explained, 1, 1e-12);
  }
  {
    TDynamicDoubleArray c = x.Copy(), y(8);
    for (int i = 0; i < 8; ++i) y[i] = 3 * x[i] * x[i];
    ASSERT_TRUE(AdjustForCovariate(y, c, cmLogLog, 0.3, 1, 3, residuals, explained));
    for (int i = 0; i < 8; ++i) EXPECT_NEAR(residuals[i], 0, 1e-10 * y[i]);
    EXPECT_NEAR(explained, 1, 1e-12);
    EXPECT_NEAR(c[7], std::log(8.0), 1e-15);  // logarithms taken in place
  }
  {
    // Points on a line: lowess reproduces it.
    TDynamicDoubleArray c = x.Copy(), y(8);
    for (int i = 0; i < 8; ++i) y[i] = 0.5 * x[i] - 2;
    ASSERT_TRUE(AdjustForCovariate(y, c, cmLowess, 0.5, 1, 3, residuals, explained));
    for (double r : residuals) EXPECT_NEAR(r, 0, 1e-12);
  }
}

TEST(CovariateAdjustment, CovariateWithoutSpread) {
  // No line can be fitted: the flat line at the mean, nothing explained.
  const TDynamicDoubleArray y = {1, 4, 2, 5};
  for (int method : {cmLinear, cmLogLog}) {
    TDynamicDoubleArray c = {3, 3, 3, 3}, residuals;
    double explained = -1;
    ASSERT_TRUE(AdjustForCovariate(y, c, method, 0.3, 1, 3, residuals, explained));
    EXPECT_EQ(explained, 0) << method;
    double sum = 0;
    for (double r : residuals) sum += r;
    if (method == cmLinear) {
      EXPECT_NEAR(sum, 0, 1e-12);
      EXPECT_NEAR(residuals[0], 1 - 3, 1e-12);
    } else {
      // The mean of the logarithms: the geometric mean of the values.
      EXPECT_NEAR(residuals[0], 1 - std::pow(40.0, 0.25), 1e-12);
    }
  }
}

TEST(CovariateAdjustment, ValuesWithoutSpread) {
  // Nothing to explain: the linear method reports its line fit's R squared
  // of 0, the log-log method its R squared on the value scale, which counts
  // values without spread as fully explained.
  const TDynamicDoubleArray y = {2, 2, 2, 2};
  for (const auto& [method, expected] : {std::pair{cmLinear, 0.0}, std::pair{cmLogLog, 1.0}}) {
    TDynamicDoubleArray c = {1, 2, 3, 4}, residuals;
    double explained = -1;
    ASSERT_TRUE(AdjustForCovariate(y, c, method, 0.3, 1, 3, residuals, explained));
    EXPECT_EQ(explained, expected) << method;
    for (double r : residuals) EXPECT_NEAR(r, 0, 1e-12) << method;
  }
}

TEST(CovariateAdjustment, ValuesWithoutSpreadLeaveNoRoundingInTheResiduals) {
  // Ten times 0.1, whose mean is not 0.1 in doubles, and a smoother whose
  // fit is off in the last bits: residuals of rounding size ranked as a
  // trend in the adjusted test (S = 5 for five equal values).
  TScopedSwap<TGamSmoothWithTests> noisy(
      SetGamSmoothService, [](const TDynamicDoubleArray&, const TDynamicDoubleArray& y, TDynamicDoubleArray& fitted, int,
                              const TDynamicDoubleArray& newX, TDynamicDoubleArray& predicted, double&, double&, bool) {
        fitted = y;
        predicted = TDynamicDoubleArray(newX.Length());
        for (int i = 0; i < newX.Length(); ++i) predicted[i] = y[i] * (1 + (i % 3 - 1) * 1e-16);
        return true;
      });
  const TDynamicDoubleArray y = TDynamicDoubleArray::FromVector(std::vector<double>(10, 0.1));
  for (int method : {cmLinear, cmLogLog, cmLowess, cmGam}) {
    TDynamicDoubleArray c = {3, 1, 4, 1.5, 5, 9, 2, 6, 5.5, 3.5}, residuals;
    double explained = -1;
    ASSERT_TRUE(AdjustForCovariate(y, c, method, 0.5, 1, 3, residuals, explained)) << method;
    ASSERT_EQ(residuals.Length(), 10);
    for (double r : residuals) EXPECT_EQ(r, 0) << method;
  }
}

TEST(CovariateAdjustment, GamThroughItsService) {
  // A stand-in service fitting y = 2x exactly lets the residuals be traced
  // back to their pairs; ties in the covariate included.
  TScopedSwap<TGamSmoothWithTests> exact(
      SetGamSmoothService, [](const TDynamicDoubleArray& x, const TDynamicDoubleArray&, TDynamicDoubleArray& fitted,
                              int df, const TDynamicDoubleArray& newX, TDynamicDoubleArray& predicted, double&, double&,
                              bool) {
        EXPECT_EQ(df, 4);
        fitted = TDynamicDoubleArray(x.Length());
        predicted = TDynamicDoubleArray(newX.Length());
        for (int i = 0; i < x.Length(); ++i) fitted[i] = 2 * x[i];
        for (int i = 0; i < newX.Length(); ++i) predicted[i] = 2 * newX[i];
        return true;
      });
  const TDynamicDoubleArray y = {10, 3, 8, 5, 1};
  TDynamicDoubleArray c = {5, 1, 3, 3, 0}, residuals;
  double explained = 0;
  ASSERT_TRUE(AdjustForCovariate(y, c, cmGam, 0.3, 1, 4, residuals, explained));
  EXPECT_EQ(residuals.ToVector(), (std::vector<double>{0, 1, 2, -1, 1}));
}

TEST(CovariateAdjustment, GamWithoutFitWritesItsLine) {
  const TDynamicDoubleArray y = {10, 3, 8, 5, 1};
  TDynamicDoubleArray c = {5, 1, 3, 3, 0}, residuals;
  double explained = 0;
  std::vector<std::string> log;
  TScopedSwap<TResultLogWriter> writer(SetResultLogWriter,
                                       [&log](const TReportLine& line, TResultLineKind) { log.push_back(line.Str()); });
  TScopedSwap<TGamSmoothWithTests> none(SetGamSmoothService, {});
  EXPECT_FALSE(AdjustForCovariate(y, c, cmGam, 0.3, 1, 4, residuals, explained));
  EXPECT_TRUE(residuals.Empty());
  EXPECT_EQ(log, std::vector<std::string>{GamAdjustmentNotApplied});
}

// --- Season labels ------------------------------------------------------------

TEST(SeasonLabels, MonthAndDayForms) {
  const TMonthNames shortNames = {"Jan", "Feb", "Mar", "Apr", "May", "Jun",
                                  "Jul", "Aug", "Sep", "Oct", "Nov", "Dec"};
  const TMonthNames longNames = {"January", "February", "March",     "April",   "May",      "June",
                                 "July",    "August",   "September", "October", "November", "December"};
  struct TCase {
    TDynamicIntegerArray Seasons;
    std::vector<std::string> Labels;
  };
  const std::vector<TCase> cases = {
      {{101, 401, 701, 1001}, {"Jan - Mar", "Apr - Jun", "Jul - Sep", "Oct - Dec"}},
      {{101, 715}, {"1 Jan - 14 Jul", "15 Jul - 31 Dec"}},
      {{101}, {"Jan - Dec"}},
      {{115}, {"15 Jan - 14 Jan"}},
      {{101, -501, 901}, {"Jan - Apr", "May - Aug (excluded)", "Sep - Dec"}},
      {{1115, 301}, {"15 Nov - 28 Feb", "1 Mar - 14 Nov"}},  // no leap day
      {{101, 201, 301, 401, 501, 601, 701, 801, 901, 1001, 1101, 1201},
       {"January", "February", "March", "April", "May", "June", "July", "August", "September", "October",
        "November", "December"}},
      {{101, 215, 301, 401, 501, 601, 701, 801, 901, 1001, 1101, -1201},
       {"1 Jan", "15 Feb", "1 Mar", "1 Apr", "1 May", "1 Jun", "1 Jul", "1 Aug", "1 Sep", "1 Oct", "1 Nov",
        "1 Dec (excluded)"}},
      {{301, 431, 901}, {"1 Mar - 30 Apr", "31 Apr - 31 Aug", "1 Sep - 28 Feb"}},
  };
  for (const auto& c : cases) EXPECT_EQ(SeasonLabels(c.Seasons, shortNames, longNames).ToVector(), c.Labels);
}

}  // namespace
