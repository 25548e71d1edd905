// Seasonal dates, the slope equivalence arithmetic and the seasonally
// adjusted trend and equivalence reports, without a window. Expected values
// from tests/reference/trend/seasonal_adjustment.R.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "Axes.h"
#include "CsvFixture.h"
#include "DateTime.h"
#include "ResultLog.h"
#include "SeasonalAdjustment.h"
#include "SeasonalReports.h"
#include "TestModalUI.h"

namespace {
std::string LogText(const TResultLog& log) {
  std::string text;
  for (int i = 0; i < log.Count(); ++i) text += log[i] + "\n";
  return text;
}

// The Nottingham temperatures as the trend command lays them out: S the
// seasonal graph (seasonal date, value), T the deseasonalised graph (date,
// the value in ZSeries[0]).
void NottemGraphs(TAxes& s, TAxes& t, int firstMonth) {
  const TCsvTable d = ReadCsvFixture("trend/series_nottem.csv");
  const int n = static_cast<int>(d.Rows.size());
  s.XValues.SetLength(n);
  s.YSeries.SetLength(2);
  s.YSeries[0].SetLength(n);
  s.YSeries[1].SetLength(n);
  t.XValues.SetLength(n);
  t.YSeries.SetLength(1);
  t.YSeries[0].SetLength(n);
  t.ZSeries.SetLength(1);
  t.ZSeries[0].SetLength(n);
  for (int i = 0; i < n; ++i) {
    s.XValues[i] = SeasonalDate(d.Rows[i][0], firstMonth);
    s.YSeries[0][i] = t.ZSeries[0][i] = d.Rows[i][1];
    t.XValues[i] = d.Rows[i][0];
  }
  s.YTitle = "x";
  s.NoFitReport = t.NoFitReport = true;
  t.ShowLinear = true;
}
}  // namespace

TEST(SeasonalDate, FoldsOntoTheSeasonYear) {
  struct Case {
    int y, m, d, first, ey, em, ed;
  } cases[] = {
      {2005, 3, 15, 7, 1901, 3, 15},   // before the first month: the following year
      {2005, 8, 15, 7, 1900, 8, 15},   // from the first month on: the first year
      {2004, 2, 29, 7, 1901, 2, 28},   // 29 February taken as 28 February
      {2005, 7, 1, 7, 1900, 7, 1},     // the first day of the season year
      {2005, 12, 31, 1, 1900, 12, 31}, // calendar year
      {2005, 1, 10, 4, 1901, 1, 10},   // first month April: January after December
  };
  for (const Case& c : cases)
    EXPECT_EQ(SeasonalDate(EncodeDate(c.y, c.m, c.d) + 0.5, c.first), EncodeDate(c.ey, c.em, c.ed))
        << c.y << "-" << c.m << "-" << c.d;
}

TEST(SeasonalDate, SeasonsBeginOnTheSeasonYear) {
  // Twelve months from July: June begins in the following year, a month
  // before the axis ends.
  TDynamicIntegerArray months(12);
  for (int i = 0; i < 12; ++i) months[i] = ((6 + i) % 12 + 1) * 100 + 1;
  const TDynamicDoubleArray starts = SeasonStartDates(months, 7);
  ASSERT_EQ(starts.Length(), 12);
  for (int i = 0; i < 12; ++i)
    EXPECT_EQ(starts[i], EncodeDate(i < 6 ? 1900 : 1901, (6 + i) % 12 + 1, 1)) << i;
  // Starts on other days; an excluded season still begins where it
  // begins; a day past its month's end is that month's last.
  const TDynamicDoubleArray odd = SeasonStartDates(TDynamicIntegerArray{415, -715, 1031, 229}, 4);
  EXPECT_EQ(odd[0], EncodeDate(1900, 4, 15));
  EXPECT_EQ(odd[1], EncodeDate(1900, 7, 15));
  EXPECT_EQ(odd[2], EncodeDate(1900, 10, 31));
  EXPECT_EQ(odd[3], EncodeDate(1901, 2, 28));
  EXPECT_EQ(SeasonStartDates(TDynamicIntegerArray{431}, 1)[0], EncodeDate(1900, 4, 30));
}

TEST(SeasonalDate, AgreesWithR) {
  const TCsvTable d = ReadCsvFixture("trend/series_nottem.csv");
  const TCsvTable r = ReadCsvFixture("trend/seasonal_nottem_r.csv");
  for (size_t i = 0; i < d.Rows.size(); ++i) EXPECT_EQ(SeasonalDate(d.Rows[i][0], 7), r.Rows[i][0]) << i;
}

TEST(SlopeEquivalence, BoundsPerDayAndSpan) {
  TSlopeEquivalence e;
  e.SE = 1;
  e.Mean = 2;
  e.UpperBound = 10;
  e.LowerBound = -10;
  e.BoundsArePercent = true;
  e.Compute();
  EXPECT_DOUBLE_EQ(e.Upper, 0.2 / 365.25);
  EXPECT_DOUBLE_EQ(e.Lower, -0.2 / 365.25);
  e.BoundsArePercent = false;
  e.Compute();
  EXPECT_DOUBLE_EQ(e.Upper, 10 / 365.25);
  // Whole months between the ends: 364 days are 11 months.
  EXPECT_DOUBLE_EQ(RecordYears(0, 365.25 * 2), 2);
  EXPECT_DOUBLE_EQ(RecordYears(0, 364), 11.0 / 12);
  // Calendar months, not average ones: co2's monthly record from January
  // 1959 to December 1997 spans 467 whole months (it read 466, 38.8 years).
  EXPECT_DOUBLE_EQ(RecordYears(EncodeDate(1959, 1, 1), EncodeDate(1997, 12, 1)), 467.0 / 12);
  EXPECT_DOUBLE_EQ(RecordYears(EncodeDate(1959, 1, 15), EncodeDate(1997, 12, 14)), 466.0 / 12);
  EXPECT_DOUBLE_EQ(RecordYears(EncodeDate(2001, 1, 31), EncodeDate(2001, 2, 28)), 1.0 / 12);
}

TEST(SlopeEquivalence, NoStandardErrorDecidesNothing) {
  TSlopeEquivalence e;
  e.SE = 0;
  e.UpperBound = 1;
  e.LowerBound = -1;
  e.P = 0.01;
  e.Compute();
  EXPECT_TRUE(e.RejectH0);
  EXPECT_FALSE(e.Inequivalent || e.Equivalent);
  EXPECT_EQ(e.CL + e.CU + e.PHe + e.PHi, 0);
}

// A slope exactly at the upper limit gives He and Hi both P = 0.5: at alpha
// 0.5 both are rejected, as H0 is, at P <= alpha (He was kept); just
// below, both are kept.
TEST(SlopeEquivalence, APAtAlphaRejectsEitherHypothesis) {
  TSlopeEquivalence e;
  e.SE = 1;
  e.DF = 10;
  e.UpperBound = 10;
  e.LowerBound = -10;
  e.Slope = 10 * (1 / 365.25);
  for (const auto& [alpha, kept] : {std::pair{0.5, false}, std::pair{0.49999, true}}) {
    e.Alpha = alpha;
    e.Compute();
    ASSERT_EQ(e.PHi, 0.5);
    ASSERT_EQ(e.PHe, 0.5);
    EXPECT_EQ(e.Inequivalent, kept) << alpha;
    EXPECT_EQ(e.Equivalent, kept) << alpha;
  }
}

TEST(SlopeEquivalence, Verdicts) {
  struct Case {
    bool r0, i, e;
    const char* verdict;
  } cases[] = {
      {true, true, false, "Strong evidence of a practically important slope"},
      {false, false, true, "No practically important slope"},
      {true, true, true, "Moderate evidence of a practically important slope"},
      {true, false, true, "No practically important slope (slope may be trivial compared to the limits)"},
      {false, true, true, "Inconclusive"},
      {false, true, false, "Slope may lie beyond the limits, though it is not significantly different from 0"},
      {true, false, false, "This combination of test results was not expected"},
      {false, false, false, "This combination of test results was not expected"},
  };
  for (const Case& c : cases) EXPECT_EQ(SlopeVerdict(c.r0, c.i, c.e), c.verdict);
}

TEST(DeseasonalisedTrendReport, LinearCurveAgreesWithR) {
  TAxes s, t;
  NottemGraphs(s, t, 7);
  s.ShowLinear = true;
  TSeasonalReportOptions o;
  o.FirstMonth = 7;
  o.UpperBound = 0.1;
  o.LowerBound = -0.1;
  o.BoundsArePercent = true;
  TResultLog log;
  WriteDeseasonalisedTrendReport(s, t, o, log);

  const TCsvTable r = ReadCsvFixture("trend/seasonal_nottem_r.csv");
  const int adjusted = r.Column("adjusted");
  ASSERT_EQ(t.YSeries[0].Length(), static_cast<int>(r.Rows.size()));
  for (size_t i = 0; i < r.Rows.size(); ++i)
    EXPECT_NEAR_REL(t.YSeries[0][static_cast<int>(i)], r.Rows[i][adjusted], 1e-9) << i;

  const TCsvTable k = ReadCsvFixture("trend/seasonal_nottem_r_scalars.csv");
  const std::vector<double>& x = k.Rows[0];
  TSlopeEquivalence e;
  double intercept = 0;
  t.LinearFit(0, e.Slope, intercept, e.SE, e.DF, e.P);
  e.Mean = x[k.Column("mean")];
  e.UpperBound = 0.1;
  e.LowerBound = -0.1;
  e.BoundsArePercent = true;
  e.Compute();
  EXPECT_NEAR_REL(e.Slope, x[k.Column("slope")], 1e-9);
  EXPECT_NEAR_REL(e.SE, x[k.Column("se")], 1e-9);
  EXPECT_NEAR_REL(e.P, x[k.Column("p")], 1e-9);
  EXPECT_EQ(e.DF, x[k.Column("df")]);
  EXPECT_NEAR_REL(e.CL, x[k.Column("cl")], 1e-9);
  EXPECT_NEAR_REL(e.CU, x[k.Column("cu")], 1e-9);
  EXPECT_NEAR_REL(e.PHe, x[k.Column("phe")], 1e-9);
  EXPECT_NEAR_REL(e.PHi, x[k.Column("phi")], 1e-9);

  const std::string text = LogText(log);
  for (const char* expected :
       {"DeSeasonalised trend analysis |clBlack", "derived by linear regression to seasonal data for x",
        "Equivalence limits are -0.10% to 0.10% per year of mean value of x", "Significance level is 0.05",
        "Inconclusive|clBlack", "H{\\sub 0}: no slope~Fail to reject", "H{\\sub i}: slope lies beyond limits~Accept",
        "H{\\sub e}: slope lies within limits~Accept", "Endtable"})
    EXPECT_NE(text.find(expected), std::string::npos) << expected << "\n" << text;
}

// The sentence and the posterior probability printed what was computed at
// the decimals asked: six significant digits padded with zeros gave
// "0.06076700 per year" beside the table's 0.06076699 and a posterior of
// 33.52790000 where R's is 33.52792568.
TEST(DeseasonalisedTrendReport, FiguresArePrintedAsComputedAtTheDecimalsAsked) {
  const int saved = Decimals;
  Decimals = 8;
  TAxes s, t;
  NottemGraphs(s, t, 7);
  s.ShowLinear = true;
  TSeasonalReportOptions o;
  o.FirstMonth = 7;
  o.UpperBound = 0.1;
  o.LowerBound = -0.1;
  o.BoundsArePercent = true;
  TResultLog log;
  WriteDeseasonalisedTrendReport(s, t, o, log);
  Decimals = saved;
  const std::string text = LogText(log);
  const auto after = [&](const std::string& prefix, char end) {
    const size_t at = text.find(prefix);
    EXPECT_NE(at, std::string::npos) << prefix << "\n" << text;
    if (at == std::string::npos) return std::string();
    const size_t from = at + prefix.size();
    return text.substr(from, text.find(end, from) - from);
  };
  const std::string sentence = after("fitted to deseasonalised data is ", ')');
  const std::string table = after("\nx~", '\n');
  std::vector<std::string> cells;
  for (size_t from = 0;; ) {
    const size_t to = table.find('~', from);
    cells.push_back(table.substr(from, to - from));
    if (to == std::string::npos) break;
    from = to + 1;
  }
  ASSERT_GE(cells.size(), 2u) << table;
  EXPECT_NE(sentence.find("(" + cells[1] + " per year or "), std::string::npos) << sentence << " | " << table;
  const TCsvTable k = ReadCsvFixture("trend/seasonal_nottem_r_scalars.csv");
  const double posterior = std::stod(after("that slope is within limits~", '+'));
  EXPECT_NEAR(posterior, k.Rows[0][k.Column("cl")] - k.Rows[0][k.Column("cu")], 1e-7);
}

TEST(DeseasonalisedTrendReport, GamCurveAgreesWithR) {
  TAxes s, t;
  NottemGraphs(s, t, 7);
  s.ShowGam = true;
  s.GamDf = 7;
  TSeasonalReportOptions o;
  o.FirstMonth = 7;
  TResultLog log;
  WriteDeseasonalisedTrendReport(s, t, o, log);
  const TCsvTable r = ReadCsvFixture("trend/seasonal_nottem_r.csv");
  const int gam = r.Column("gam");
  double mean = 0;
  for (int i = 0; i < t.ZSeries[0].Length(); ++i) mean += t.ZSeries[0][i];
  mean /= t.ZSeries[0].Length();
  // The seasonal curve is what the adjustment took away.
  for (size_t i = 0; i < r.Rows.size(); ++i) {
    const int j = static_cast<int>(i);
    EXPECT_NEAR_REL(mean + t.ZSeries[0][j] - t.YSeries[0][j], r.Rows[i][gam], 1e-6) << i;
  }
  const std::string text = LogText(log);
  EXPECT_NE(text.find("generalised additive model with 7 degrees of freedom to seasonal data for x"),
            std::string::npos);
  // No bounds: no limits line, no verdict, only the H0 row.
  EXPECT_EQ(text.find("Equivalence limits"), std::string::npos);
  EXPECT_EQ(text.find("H{\\sub i}"), std::string::npos);
}

TEST(DeseasonalisedTrendReport, WithoutCurveOrSpread) {
  // No seasonal curve: the values stay as read, no heading.
  TAxes s, t;
  NottemGraphs(s, t, 1);
  TSeasonalReportOptions o;
  TResultLog log;
  WriteDeseasonalisedTrendReport(s, t, o, log);
  EXPECT_EQ(t.YSeries[0][5], t.ZSeries[0][5]);
  EXPECT_EQ(LogText(log).find("DeSeasonalised"), std::string::npos);
}

// A group of fewer than three points has no standard error of its slope: it
// gets its heading and one line saying why, and no slope, verdict or table
// (it printed "df -1.00" and an unexpected verdict). Its seasonal curve,
// switched on, is not fitted either: a GAM of two points has no degrees of
// freedom left, and asked about them in a box while the report named the
// failed fit's 7 df. Three points of mean 0 are tested, with no percentage
// of the mean.
TEST(DeseasonalisedTrendReport, GroupTooSmallToTest) {
  const struct {
    TDynamicDoubleArray Dates, Values;
    const char* Why;
  } cases[] = {
      {{40000}, {1}, "Not tested: 1 value, at least 3 are needed, so no seasonal curve is fitted"},
      {{40000, 40400}, {-1, 1}, "Not tested: 2 values, at least 3 are needed, so no seasonal curve is fitted"},
      {{40000, 40400, 40800}, {-1, 0.5, 0.5}, nullptr},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.Dates.Length());
    TTestModalUI ui;
    TAxes s, t;
    s.Title = "Group b";
    if (c.Why) {
      s.ShowGam = true;
      s.GamDf = 7;
      s.YSeries.SetLength(2);
      s.XValues.SetLength(c.Dates.Length());
      for (int i = 0; i < c.Dates.Length(); ++i) s.XValues[i] = SeasonalDate(c.Dates[i], 1);
      s.YSeries[0] = c.Values.Copy();
      s.YSeries[1] = c.Values.Copy();
    }
    t.XValues = c.Dates.Copy();
    t.ZSeries.SetLength(1);
    t.ZSeries[0] = c.Values.Copy();
    t.YSeries.SetLength(1);
    t.ShowLinear = true;
    t.NoFitReport = true;
    TSeasonalReportOptions o;
    o.UpperBound = 1;
    o.LowerBound = -1;
    TResultLog log;
    WriteDeseasonalisedTrendReport(s, t, o, log);
    const std::string text = LogText(log);
    EXPECT_NE(text.find("Equivalence test of deseasonalised slope Group b"), std::string::npos) << text;
    if (c.Why) {
      EXPECT_EQ(text.find("This combination of test results was not expected"), std::string::npos) << text;
      EXPECT_NE(text.find(std::string("\n") + c.Why + "\n"), std::string::npos) << text;
      EXPECT_EQ(text.find("df"), std::string::npos) << text;
      EXPECT_EQ(text.find("slope of the trend line"), std::string::npos) << text;
      EXPECT_EQ(text.find("DeSeasonalised"), std::string::npos) << text;
      EXPECT_EQ(ui.MessageTexts(), std::vector<std::string>{});
      for (int i = 0; i < c.Values.Length(); ++i) EXPECT_EQ(t.YSeries[0][i], c.Values[i]);
    } else {
      EXPECT_EQ(text.find("Not tested"), std::string::npos) << text;
      EXPECT_NE(text.find("per year or -% per year)"), std::string::npos) << text;
      EXPECT_NE(text.find("~1.00\n"), std::string::npos) << text;  // one residual df
    }
  }
}

TEST(SeasonallyAdjustedEquivalenceReport, TwoSitesAfterTheSharedCycle) {
  // Two sites on one linear seasonal cycle; site B lies 1 above site A.
  TAxes g;
  const int n = 12;
  g.XValues.SetLength(n);
  g.YSeries.SetLength(2);
  g.YSeries[0].SetLength(n);
  g.PointGroups.SetLength(n);
  for (int i = 0; i < n; ++i) {
    g.XValues[i] = EncodeDate(1900, 1 + i / 2 % 12, 1 + i);
    g.PointGroups[i] = i % 2;
    g.YSeries[0][i] = 0.01 * g.XValues[i] + (i % 2) + (i % 3) * 0.1;
  }
  g.GroupNames = TDynamicStringArray{"A", "B"};
  g.YTitle = "v";
  g.Title = "Group x";
  g.ShowLinear = true;
  g.NoFitReport = true;
  TSeasonalReportOptions o;
  o.SetColumnName = "site";
  o.UpperBound = 0.5;
  o.LowerBound = -0.5;
  TResultLog log;
  ASSERT_TRUE(WriteSeasonallyAdjustedEquivalenceReport(g, o, log));
  const std::string text = LogText(log);
  for (const char* expected :
       {"derived by linear regression to seasonal data for v", "Equivalence test of independent samples",
        "Equivalence limits are  -0.50 to 0.50 of data", "By Group x|", "A is less than B. ", "Grouping variable~A~B"})
    EXPECT_NE(text.find(expected), std::string::npos) << expected << "\n" << text;

  // No curve: nothing written.
  g.ShowLinear = false;
  TResultLog none;
  EXPECT_FALSE(WriteSeasonallyAdjustedEquivalenceReport(g, o, none));
  EXPECT_EQ(none.Count(), 0);
}
