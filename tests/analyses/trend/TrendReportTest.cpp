// The result-log blocks of the trend tests, written without a window from
// engine results set by hand: the order of the lines, the optional ones,
// and the cells of numbers beyond the range of numbers.
#include <gtest/gtest.h>

#include <algorithm>
#include <limits>

#include "AutoCorrelation.h"
#include "DateTime.h"
#include "Equivalence.h"
#include "EquivalenceReport.h"
#include "MannKendall.h"
#include "ResultLog.h"
#include "Statistics.h"
#include "StatisticsReport.h"
#include "RtfToText.h"
#include "TextTable.h"
#include "TrendReport.h"

namespace {
std::vector<std::string> Lines(const TResultLog& log) {
  std::vector<std::string> lines;
  for (int i = 0; i < log.Count(); ++i) lines.push_back(std::to_string(log.Kind(i)) + " " + log[i]);
  return lines;
}

TTrendGroupReport Group(int n) {
  TTrendGroupReport g;
  g.Group = "North";
  g.VariableName = "Nitrate";
  g.CovariateName = "Flow";
  g.MethodName = "lowess";
  g.Period = "Period analysed 1 years";
  g.Dates = TDynamicDateArray(n);
  for (int i = 0; i < n; ++i) g.Dates[i] = EncodeDate(2001, i + 1, 1);
  return g;
}
}  // namespace

TEST(TrendReport, MannKendallBlockWithCovariateAndASlopeBeyondRange) {
  Decimals = 2;
  TMannKendall mk;
  mk.Adjust = true;
  mk.Ties = 1;
  mk.VarianceExplained = 0.25;
  mk.Median = 3;
  mk.SenSlope = std::numeric_limits<double>::infinity();
  mk.AdjMedian = 1;
  TTrendGroupReport g = Group(5);
  g.Medians = true;
  g.Removed = 2;
  g.FilterLines = [](TResultLog& log) { log.Add("Filter: Site = A", rlText); };
  TResultLog log;
  WriteMannKendallHeading(log, g);
  WriteMannKendallReport(log, mk, g);
  const std::vector<std::string> lines = Lines(log);
  ASSERT_EQ(lines.size(), 14u);
  EXPECT_EQ(lines[1].substr(0, 48), "0 Mann-Kendall test for Group North for Nitrate|");
  EXPECT_EQ(lines[2], "0 Filter: Site = A");
  EXPECT_EQ(lines[3], "0 2 values excluded because of multiple values in a season");
  EXPECT_EQ(lines[4], "0 Period analysed 1 years");
  EXPECT_EQ(lines[5], "0 5 observations from " + DateToStr(g.Dates[0]) + " to " + DateToStr(g.Dates[4]) +
                          " with 1 ties");
  EXPECT_EQ(lines[6], "0 Covariate adjustment method is lowess explaining 25.00% of variance in Nitrate");
  EXPECT_EQ(lines[7], "0 Sample size less than 11 and small sample size probablities were used");
  EXPECT_EQ(lines[8], "1 BeginTable|1");
  EXPECT_EQ(lines[10], "2 Unadjusted~3.00~0.00~0.00~0.00~0.00~beyond range~0.00~0.00");
  EXPECT_EQ(lines[11], "2 Flow adjusted~1.00~0.00~0.00~0.00~0.00~0.00~0.00~0.00");
  EXPECT_EQ(lines[12], "3 Endtable");
  EXPECT_EQ(lines[13].substr(0, 40), "0 Values this far apart give slopes beyo");
}

TEST(TrendReport, AutoCorrelationLagsInMonths) {
  Decimals = 3;
  TAutoCorrelation ac;
  ac.Correlations = TDynamicDoubleArray(2);
  ac.Correlations[0] = 0.5;
  ac.Correlations[1] = -0.25;
  TTrendGroupReport g = Group(3);
  g.Group.clear();
  g.Medians = true;
  TResultLog log;
  WriteAutoCorrelationHeading(log, g, "March");
  WriteAutoCorrelationReport(log, ac, g, 1);
  const std::vector<std::string> lines = Lines(log);
  ASSERT_EQ(lines.size(), 11u);
  EXPECT_EQ(lines[1].substr(0, 29), "0 Autocorrelation for Nitrate");
  EXPECT_EQ(lines[2], "0 Starting month = March");
  EXPECT_EQ(lines[3], "0 Lag is in units of 1 month");
  EXPECT_EQ(lines[7], "2 ~Lag~Correlation");
  EXPECT_EQ(lines[8], "2 Unadjusted~1~0.500");
  EXPECT_EQ(lines[9], "2 Unadjusted~2~-0.250");
  EXPECT_EQ(lines[10], "3 Endtable");
}

// By monthly medians with July left out of the seasons, July's values are
// not correlated, and the observations line counts only those that are: it
// said "6 observations" where 3 were used (108 where 81 on a real series).
TEST(TrendReport, AutoCorrelationCountsOnlyTheValuesOfItsSeasons) {
  Decimals = 3;
  TAutoCorrelation ac;
  ac.Values = {1, 4, 7, 7.5, 8, 2};
  ac.Dates = {EncodeDate(2001, 5, 1), EncodeDate(2001, 6, 1), EncodeDate(2001, 7, 2), EncodeDate(2001, 7, 3),
              EncodeDate(2001, 7, 4), EncodeDate(2001, 8, 1)};
  ac.Seasons = {501, 601, -701, 801};
  ac.MedianPerPeriod = true;
  ac.Compute();
  TTrendGroupReport g = Group(0);
  g.Dates = ac.Dates;
  g.Medians = true;
  TResultLog log;
  WriteAutoCorrelationReport(log, ac, g, 1);
  const std::vector<std::string> lines = Lines(log);
  ASSERT_GE(lines.size(), 3u);
  EXPECT_EQ(lines[2], "0 " + std::to_string(ac.PresentCount) + " observations from " + DateToStr(ac.Dates[0]) +
                          " to " + DateToStr(ac.Dates[5]));
  EXPECT_EQ(ac.PresentCount, 3);
}

// A lag without a pair of present values has no correlation: "-", not the
// sentinel as a number.
TEST(TrendReport, AutoCorrelationLagWithoutPairs) {
  Decimals = 3;
  TAutoCorrelation ac;
  ac.Correlations = {0.5, MissingValue};
  TResultLog log;
  WriteAutoCorrelationReport(log, ac, Group(3), 1);
  const std::vector<std::string> lines = Lines(log);
  ASSERT_EQ(lines.size(), 8u);
  EXPECT_EQ(lines[5], "2 Unadjusted~1~0.500");
  EXPECT_EQ(lines[6], "2 Unadjusted~2~-");
}

// A season year holding one value of a season (UKgas with four seasons)
// has no standard deviation: R's sd gives NA, and "0.000" read as no
// spread at all. Two values have one.
TEST(StatisticsReport, StandardDeviationOfOneValueIsNotShown) {
  Decimals = 3;
  TStatistics st;
  st.Seasons = {101, 701};
  st.Dates = {EncodeDate(2000, 2, 1), EncodeDate(2000, 8, 1), EncodeDate(2000, 9, 1)};
  st.Data = {{4}, {1}, {3}};
  ASSERT_EQ(st.Compute(0), 1);
  TStatisticsReportInput in;
  in.VariableName = "Gas";
  in.Statistics = {"Standard deviation (denom. = n-1)"};
  in.SeasonNames = {"Jan - Jun", "Jul - Dec"};
  in.Dated = true;
  TResultLog log;
  WriteStatisticsReport(st, in, log, nullptr);
  std::vector<std::string> lines = Lines(log);
  ASSERT_EQ(lines.size(), 7u);
  EXPECT_EQ(lines[5], "2 2000~-~1.414");

  // The overall table alike.
  TStatistics one;
  one.Data = {{7}};
  ASSERT_EQ(one.Compute(0), 1);
  in.Dated = false;
  log.Clear();
  WriteStatisticsReport(one, in, log, nullptr);
  lines = Lines(log);
  ASSERT_EQ(lines.size(), 5u);
  EXPECT_EQ(lines[3], "2 Standard deviation (denom. = n-1)~-");
}

// A cell without two neighbouring values has no lag-1 autocorrelation: "-",
// not the sentinel nor 0.
TEST(StatisticsReport, Lag1WithoutNeighbouringValuesIsNotShown) {
  Decimals = 3;
  TStatistics st;
  st.Seasons = {101, 701};
  st.Dates = {EncodeDate(2000, 2, 1), EncodeDate(2000, 8, 1), EncodeDate(2000, 9, 1), EncodeDate(2000, 10, 1)};
  st.Data = {{4}, {1}, {MissingValue}, {3}};
  ASSERT_EQ(st.Compute(0), 1);
  TStatisticsReportInput in;
  in.VariableName = "Gas";
  in.Statistics = {"Lag 1 autocorrelation"};
  in.SeasonNames = {"Jan - Jun", "Jul - Dec"};
  in.Dated = true;
  TResultLog log;
  WriteStatisticsReport(st, in, log, nullptr);
  std::vector<std::string> lines = Lines(log);
  ASSERT_EQ(lines.size(), 7u);
  EXPECT_EQ(lines[5], "2 2000~-~-");

  TStatistics two;
  two.Data = {{2}, {6}};
  ASSERT_EQ(two.Compute(0), 1);
  in.Dated = false;
  log.Clear();
  WriteStatisticsReport(two, in, log, nullptr);
  lines = Lines(log);
  ASSERT_EQ(lines.size(), 5u);
  EXPECT_EQ(lines[3], "2 Lag 1 autocorrelation~-0.500");
}

// The equivalence table of a set of one value against a set of three, read
// back from the report's RTF as a word processor reads it: the lone value
// has no standard deviation (its mean was shown as one), and the three
// hypotheses keep their subscripts (a subscript written as "\sub0" is read
// as a control word with a parameter, and every row read "H:").
TEST(EquivalenceReport, LoneValueHasNoSDAndHypothesesKeepTheirSubscripts) {
  Decimals = 2;
  TEquivalence e;
  e.SetNames = TDynamicStringArray(2);
  e.SetNames[0] = "Reference";
  e.SetNames[1] = "Plant";
  e.Values = TDynamicDoubleArray::FromVector({92, 80, 85, 90});
  e.SetIndex = TDynamicIntegerArray::FromVector({0, 1, 1, 1});
  e.UpperBound = 10;
  e.LowerBound = -10;
  e.LevelH0 = 5;
  e.LevelHe = 95;
  e.LevelHi = 95;
  ASSERT_EQ(e.Compute(), 1);
  TResultLog log;
  TEquivalenceComparison c;
  c.BoundsSet = true;
  WriteEquivalenceComparison(e, c, log);
  const std::vector<std::string> lines = Lines(log);
  EXPECT_NE(std::find(lines.begin(), lines.end(), "2 SD~-~5.00"), lines.end());

  TTextTable doc;
  ReplayResultLog(doc, log);
  const std::string text = RtfToPlainText(doc.RtfText());
  for (const char* row : {"H0: no difference\t", "Hi: difference lies beyond limits", "He: difference lies within"})
    EXPECT_NE(text.find(row), std::string::npos) << row << "\n" << text;
  EXPECT_NE(text.find("SD\t-\t5.00"), std::string::npos) << text;
}

// The posterior probability is printed as computed at the decimals asked:
// six significant digits padded with zeros gave 3.14146000 for 3.14146487.
TEST(EquivalenceReport, PosteriorProbabilityAtTheDecimalsAsked) {
  Decimals = 8;
  TEquivalence e;
  e.SetNames = TDynamicStringArray(2);
  e.Counts = TDynamicIntegerArray::FromVector({3, 3});
  e.Means = TDynamicDoubleArray::FromVector({1, 2});
  e.SDs = TDynamicDoubleArray::FromVector({1, 1});
  e.ConfidenceLower = 53.14146487;
  e.ConfidenceUpper = 50;
  TResultLog log;
  TEquivalenceComparison c;
  c.BoundsSet = true;
  WriteEquivalenceComparison(e, c, log);
  const std::vector<std::string> lines = Lines(log);
  EXPECT_NE(std::find(lines.begin(), lines.end(),
                      "2 Bayesian posterior probability (%) that difference is within limits~3.14146487++"),
            lines.end());
}

// The cut-offs keep four significant digits at any decimals: at 2 decimals
// the eight-group case read "P of 0.00 or less" (0.004486) and "less than
// 0.01" (0.00625), and two groups "less than 0.03" (0.025).
TEST(EquivalenceReport, FdrCutoffsKeepTheirDigitsAtFewDecimals) {
  Decimals = 2;
  TEquivalenceHeading h;
  h.BoundsSet = true;
  h.FdrLevels = true;
  h.AlphaText = "0.05";
  h.Comparisons = 8;
  h.H0 = {3, 0.014526, true, 0};
  h.He = {2, 0.004486, true, 0};
  h.Hi = {0, 0.025, false, 0};
  TResultLog log;
  WriteEquivalenceHeading(h, log, nullptr);
  const std::vector<std::string> lines = Lines(log);
  ASSERT_GE(lines.size(), 3u);
  const std::vector<std::string> last(lines.end() - 3, lines.end());
  EXPECT_EQ(last, (std::vector<std::string>{
                      "0 When adjusted, null hypothesis results with P of 0.01453 or less were considered significant",
                      "0 When adjusted, equivalence hypothesis results with P of 0.004486 or less were considered "
                      "significant",
                      "0 When adjusted, inequivalence hypothesis results with P of less than 0.02500 were considered "
                      "significant"}));
}

// Every combination of H0 rejected, He and Hi accepted has a plain reading.
// A two-sided test that keeps H0 beside a rejected equivalence (a one-sided
// result it does not reach) read "This combination of test results was not
// expected".
TEST(EquivalenceReport, EveryCombinationOfResultsHasAReading) {
  TEquivalence e;
  e.SetNames = TDynamicStringArray(2);
  e.SetNames[0] = "North";
  e.SetNames[1] = "South";
  e.Means = TDynamicDoubleArray::FromVector({2, 1});
  struct Case {
    bool r0, e, i;
    const char* verdict;
  } cases[] = {
      {true, false, true, "Strong evidence of a practically important difference"},
      {false, true, false, "No practically important difference"},
      {true, true, true, "Moderate evidence of a practically important difference"},
      {true, true, false, "No practically important difference (difference may be trivial compared to the limits)"},
      {false, true, true, "Inconclusive"},
      {false, false, true, "Difference may lie beyond the limits, though it is not significantly different from 0"},
      {true, false, false,
       "Equivalence and inequivalence both rejected: the significance level is too large for a reading"},
      {false, false, false,
       "Equivalence and inequivalence both rejected: the significance level is too large for a reading"},
  };
  for (const Case& c : cases) {
    std::string prefix;
    EXPECT_EQ(EquivalenceVerdict(c.r0, c.e, c.i, prefix, e), c.verdict);
  }
}
