/*
 * Turns finished trend and autocorrelation results into lines of the result log. Each block takes
 * two calls: a heading function first, then, once the engine has its results, the matching report
 * function, which adds the period, the observations and one table. The engine objects are only
 * read, and nothing is remembered between the calls, so the caller keeps the order and passes the
 * same group data to both. The report functions need at least one date in g.Dates, because the
 * observations line reads the first and the last.
 */
#include "TrendReport.h"

#include <cmath>
#include <initializer_list>
#include <vector>

#include "AutoCorrelation.h"
#include "DateTime.h"
#include "Kendall.h"
#include "MannKendall.h"
#include "NumberFormat.h"
#include "ResultLog.h"
#include "Seasons.h"

namespace {
std::string Num(double value) { return FormatNumber(value, Decimals); }

// The group part appears only when there is a group: "Mann-Kendall" with group A and variable X
// starts "Mann-Kendall test for Group A for X", without a group "Mann-Kendall test for X".
TReportLine Heading(const char* test, const std::string& group, const std::string& variable) {
  TReportLine line(TReportLine::Markup(test));
  if (!group.empty()) line << " test for Group " << group << " for " << variable << HeadingSuffix;
  else line << " test for " << variable << HeadingSuffix;
  return line;
}

// The blank line, the heading and the filter's lines that open a block.
void OpenBlock(TResultLog& log, TReportLine heading, const TTrendGroupReport& g) {
  log.Add("", rlText);
  log.Add(heading, rlText);
  if (g.FilterLines) g.FilterLines(log);
}

// Depends on Medians alone, not on the count: with medians and nothing removed, the line still
// appears and says 0.
void RemovedLine(TResultLog& log, const TTrendGroupReport& g) {
  if (g.Medians)
    log.Add(TReportLine(TReportLine::Markup(std::to_string(g.Removed)))
                << " values excluded because of multiple values in a season",
            rlText);
}

// Takes the first and last elements as the range, so g.Dates must be in ascending order and not
// empty.
TReportLine ObservationsLine(const TTrendGroupReport& g) {
  const int n = g.Dates.Length();
  return TReportLine(TReportLine::Markup(std::to_string(n))) << " observations from " << DateToStr(g.Dates[0])
         << " to " << DateToStr(g.Dates[n - 1]);
}

// The same for the values the seasonal test uses: those in a season of the
// definition (a season left out takes no part), first to last of them.
TReportLine UsedObservationsLine(const TTrendGroupReport& g, const TDynamicIntegerArray& seasons) {
  // ObservationsLine reads nothing of the group but Dates, so a copy with fewer dates is enough to
  // reuse its wording, and the caller's group stays as it was.
  TTrendGroupReport used = g;
  std::vector<double> dates;
  for (const double date : g.Dates)
    for (int s = 1; s <= seasons.Length(); ++s)
      if (InSeason(seasons, s, date)) {
        dates.push_back(date);
        // One matching season is enough; without the break, a date that matched two seasons would
        // be counted twice.
        break;
      }
  // With no date in any season there is no first or last one to show, so the line falls back to
  // all dates of the group.
  if (dates.empty()) return ObservationsLine(g);
  used.Dates = TDynamicDateArray::FromVector(dates);
  return ObservationsLine(used);
}

// varianceExplained is a fraction: 0.4567 is written as 45.67%.
TReportLine MethodLine(const TTrendGroupReport& g, double varianceExplained) {
  return TReportLine("Covariate adjustment method is ") << g.MethodName << " explaining "
         << FormatNumber(varianceExplained * 100, 2, 6) << "% of variance in " << g.VariableName;
}

TReportLine AdjustedLabel(const TTrendGroupReport& g) { return TReportLine(TDataText(g.CovariateName)) << " adjusted"; }

// One trend table: rows whose numbers that are not finite are never
// written as numbers, and the note on them after the table.
class TTrendTable {
public:
  // A row: the label cell, then the numbers.
  TReportLine Row(TReportLine label, std::initializer_list<double> numbers) {
    for (double x : numbers) {
      // Infinities and NaN both fail this check. The cell then gets words instead of being
      // dropped, so the later numbers stay under their own column titles.
      if (std::isfinite(x)) {
        label << "~" << Num(x);
        continue;
      }
      label << "~beyond range";
      // Never reset, so one such number in any row is enough to bring the note in End.
      BeyondRange = true;
    }
    return label;
  }
  // Ends the table, saying why a cell holds no number.
  void End(TResultLog& log) const {
    // Call after the last Row: the note depends on what the rows held, and it has to stand below
    // the closed table.
    log.Add("Endtable", rlTableEnd);
    if (BeyondRange)
      log.Add("Values this far apart give slopes beyond the range of numbers (about 1.8e308): such a slope or limit "
              "is shown as \"beyond range\"",
              rlText);
  }

private:
  // Set when a row held a number beyond the range of numbers (a slope
  // between values such as 1e308 and -1e308).
  bool BeyondRange = false;
};
}  // namespace

void WriteMannKendallHeading(TResultLog& log, const TTrendGroupReport& g) {
  OpenBlock(log, Heading("Mann-Kendall", g.Group, g.VariableName), g);
  RemovedLine(log, g);
}

void WriteMannKendallReport(TResultLog& log, const TMannKendall& mk, const TTrendGroupReport& g) {
  const int n = g.Dates.Length();
  log.Add(TReportLine(TDataText(g.Period)), rlText);
  log.Add(ObservationsLine(g) << " with " << mk.Ties << " ties", rlText);
  if (mk.Adjust) log.Add(MethodLine(g, mk.VarianceExplained), rlText);
  // Decided by the number of dates, the same count the observations line shows: 10 gives the
  // small-sample note, 11 the normal approximation.
  if (n <= 10)
    log.Add("Sample size less than 11 and small sample size probablities were used", rlText);
  else
    log.Add("Sample size greater than 10 and normal approximation used to determine P value", rlText);
  log.Add("BeginTable|1", rlTableStart);
  // Nine cells, the label and eight numbers. Both rows below list their numbers in this order, so
  // a new column has to be added in all three places.
  log.Add(TReportLine(TDataText(g.Group)) << "~Median value~Kendall statistic~Variance~Z~P"
                                          << "~Median annual Sen slope~5% confidence limit~95% confidence limit",
          rlTableRow);
  // One object serves both rows, so a number out of range in either of them brings the note, and
  // only once.
  TTrendTable table;
  log.Add(table.Row("Unadjusted", {mk.Median, mk.S, mk.Variance, mk.Z, mk.P, mk.SenSlope, mk.LowerLimit, mk.UpperLimit}),
          rlTableRow);
  if (mk.Adjust)
    log.Add(table.Row(AdjustedLabel(g), {mk.AdjMedian, mk.AdjS, mk.AdjVariance, mk.AdjZ, mk.AdjP, mk.AdjSenSlope,
                                         mk.AdjLowerLimit, mk.AdjUpperLimit}),
            rlTableRow);
  table.End(log);
}

void WriteSeasonalKendallHeading(TResultLog& log, const TTrendGroupReport& g, const char* test,
                                 const TReportLine& seasons) {
  OpenBlock(log, Heading(test, g.Group, g.VariableName), g);
  log.Add(seasons, rlText);
  RemovedLine(log, g);
}

void WriteSeasonalKendallReport(TResultLog& log, const TKendall& sk, const TTrendGroupReport& g, bool multiple) {
  if (sk.Adjust) log.Add(MethodLine(g, sk.VarianceExplained), rlText);
  log.Add(TReportLine(TDataText(g.Period)), rlText);
  log.Add(UsedObservationsLine(g, sk.Seasons) << " with " << sk.Ties << " ties", rlText);
  log.Add("BeginTable|1|1", rlTableStart);
  // Chooses between ten columns and nine, for the header and both rows alike. Ten season years
  // with single values show P(adjusted); nine years, or ten with several values in a season, do
  // not.
  const bool corrected = sk.NYears >= 10 && !multiple;
  log.Add(TReportLine(TDataText(g.VariableName))
              << (corrected ? TReportLine("~Median value~Kendall statistic~Variance~Z~P~P(adjusted)")
                            : TReportLine("~Median value~Kendall statistic~Variance~Z~P"))
              << "~Median annual Sen slope~5% confidence limit~95% confidence limit",
          rlTableRow);
  TTrendTable table;
  if (corrected)
    log.Add(table.Row("Unadjusted", {sk.Median, sk.S, sk.Variance, sk.Z, sk.P, sk.CorrectedP, sk.SenSlope,
                                     sk.LowerLimit, sk.UpperLimit}),
            rlTableRow);
  else
    log.Add(table.Row("Unadjusted", {sk.Median, sk.S, sk.Variance, sk.Z, sk.P, sk.SenSlope, sk.LowerLimit, sk.UpperLimit}),
            rlTableRow);
  // The adjusted row has to follow the same choice as the header, or its slope and limits would
  // shift by one column.
  if (sk.Adjust) {
    if (corrected)
      log.Add(table.Row(AdjustedLabel(g), {sk.AdjMedian, sk.AdjS, sk.AdjVariance, sk.AdjZ, sk.AdjP, sk.AdjCorrectedP,
                                           sk.AdjSenSlope, sk.AdjLowerLimit, sk.AdjUpperLimit}),
              rlTableRow);
    else
      log.Add(table.Row(AdjustedLabel(g), {sk.AdjMedian, sk.AdjS, sk.AdjVariance, sk.AdjZ, sk.AdjP, sk.AdjSenSlope,
                                           sk.AdjLowerLimit, sk.AdjUpperLimit}),
              rlTableRow);
  }
  table.End(log);
  // The seasons stand once, under the heading: written here again, a
  // group's block said them twice.
  if (corrected) {
    // Advice on the P(adjusted) column, so it is written only when the table has that column.
    log.Add("We recommend that P (adjusted) values should not be used when considering whether there is a "
            "trend in the recorded data, but should be used if extrapolating beyond the measured data to "
            "determine a long-term trend.",
            rlText);
    log.Add("See Hirsch, R.M. and Slack, J.R. (1984). A nonparametric trend test for seasonal data with "
            "serial dependence. Water Resources Research 20(6): 727-732.",
            rlText);
  }
}

// Builds its own heading because Heading would put "test" after the name. The starting month
// matters only with medians, where lags are counted in months.
void WriteAutoCorrelationHeading(TResultLog& log, const TTrendGroupReport& g, const std::string& startMonth) {
  TReportLine heading("Autocorrelation");
  if (!g.Group.empty()) heading << " for Group " << g.Group;
  log.Add("", rlText);
  log.Add(heading << " for " << g.VariableName << HeadingSuffix, rlText);
  if (g.Medians) log.Add(TReportLine("Starting month = ") << startMonth, rlText);
}

void WriteAutoCorrelationReport(TResultLog& log, const TAutoCorrelation& ac, const TTrendGroupReport& g,
                                int lagMonths) {
  if (g.Medians)
    log.Add(TReportLine("Lag is in units of ") << lagMonths
                                               << (lagMonths == 1 ? TReportLine(" month") : TReportLine(" months")),
            rlText);
  else
    log.Add("Lag is the interval between samples", rlText);
  log.Add(TReportLine(TDataText(g.Period)), rlText);
  // By periods, a value of a season left out has no place in the series and
  // is not correlated: the line counts the values that are.
  log.Add(ac.MedianPerPeriod && !ac.Seasons.Empty() ? UsedObservationsLine(g, ac.Seasons) : ObservationsLine(g),
          rlText);
  if (ac.Adjust) log.Add(TReportLine("Covariate adjustment method is ") << g.MethodName, rlText);
  log.Add("BeginTable|1", rlTableStart);
  log.Add(TReportLine(TDataText(g.Group)) << "~Lag~Correlation", rlTableRow);
  // A lag at which no two present values lie is not defined.
  const auto value = [](double r) { return r == MissingValue ? std::string("-") : Num(r); };
  // Lags count from 1 and the arrays from 0, so lag 1 is Correlations[0]. When adjusting,
  // AdjustedCorrelations must be at least as long as Correlations, since the same index reads
  // both.
  for (int k = 1; k <= ac.Correlations.Length(); ++k) {
    log.Add(TReportLine("Unadjusted~") << k << "~" << value(ac.Correlations[k - 1]), rlTableRow);
    if (ac.Adjust)
      log.Add(TReportLine(TDataText(g.CovariateName)) << " adjusted~" << k << "~"
                                                      << value(ac.AdjustedCorrelations[k - 1]),
              rlTableRow);
  }
  // The rows above were not built with Row, so a fresh object has no flag set and End writes just
  // the table's end.
  TTrendTable().End(log);
}
