/*
 * Turns the results of one computed event analysis into report lines: the heading and criteria, a
 * rank test between seasons, and tables with one row per season year and one column per season.
 * The yearly rows of the analysis hold the year in element 0 and the seasons from element 1 on, so
 * season s there matches index s - 1 in the names, categories and summary arrays. MissingValue
 * marks a season without data, which is kept apart from a count of 0 throughout. The rank test
 * takes two steps: FillSeasonComparison loads it, the caller computes it, and
 * WriteSeasonComparison prints it.
 */
#include "EventReport.h"

#include <cmath>

#include "Event.h"
#include "Kruskal.h"
#include "KruskalReport.h"
#include "ReportFormat.h"
#include "ResultLog.h"

std::string EventMeasureName(bool separateEvents) {
  return separateEvents ? "Number of contiguous events" : "Number of instances";
}

void WriteEventHeading(const TEventReportInput& in, TResultLog& log, const std::function<void()>& addFilterLines) {
  log.Add("", rlText);
  TReportLine heading = TReportLine("Event Analysis for ") << in.Variable1Name;
  if (!in.Variable2Name.empty()) heading << " and " << in.Variable2Name;
  if (!in.GroupName.empty()) heading << " for Group " << in.GroupName;
  log.Add(heading << HeadingSuffix, rlText);
  if (addFilterLines) addFilterLines();
}

void WriteEventCriteria(const TEventReportInput& in, TResultLog& log) {
  for (const std::string& line : in.CriteriaText) log.Add(TReportLine(TDataText(line)), rlText);
}

void FillSeasonComparison(const TEvent& e, const TEventReportInput& in, TKruskal& test) {
  test.CategoryNames = in.SeasonNames.Copy();
  test.VariableName = EventMeasureName(in.SeparateEvents);
  test.CategoryName = "season";
  std::vector<double> values;
  std::vector<int32_t> categories;
  // A row of 2001, 4, MissingValue, 7 adds the values 4 and 7 with the categories 0 and 2. The two
  // vectors grow together, which keeps each value beside its season.
  for (int y = 0; y < e.Counts.Length(); ++y)
    for (int s = 1; s < e.Counts[y].Length(); ++s)
      if (e.Counts[y][s] != MissingValue) {
        values.push_back(e.Counts[y][s]);
        categories.push_back(s - 1);
      }
  test.Values = TDynamicDoubleArray::FromVector(values);
  test.CategoryIndex = TDynamicIntegerArray::FromVector(categories);
}

void WriteSeasonComparison(const TKruskal& t, bool computed, const TEventReportInput& in, TResultLog& log) {
  const int seasons = t.CategoryNames.Length();
  log.Add("", rlText);
  TReportLine title = TReportLine::Markup(RankTestTitle(seasons));
  if (!in.GroupName.empty()) title << " for Group " << in.GroupName;
  log.Add(title << " for " << t.VariableName << " by " << t.CategoryName << HeadingSuffix, rlText);
  // A test that was not computed has no results to print, so the report stops after the title.
  if (!computed) return;
  log.Add(TReportLine::Markup(std::to_string(t.CategoryIndex.Length()))
              << " observations from " << seasons << " seasons",
          rlText);
  log.Add("BeginTable|1", rlTableStart);
  log.Add("Season~Count~Mean rank", rlTableRow);
  for (int c = 0; c < seasons; ++c) {
    TReportLine row = TReportLine(TDataText(t.CategoryNames[c])) << "~" << t.Counts[c] << "~";
    // A season without observations keeps an empty cell, which also avoids a division by 0. A rank
    // sum of 18 over 4 counts gives 4.5.
    if (t.Counts[c] > 0) row << ReportNumber(t.RankSums[c] / t.Counts[c]);
    log.Add(row, rlTableRow);
  }
  log.Add("Endtable", rlTableEnd);
  log.Add("", rlText);
  log.Add("BeginTable|1", rlTableStart);
  log.Add("Statistic~df~P (Chi2)", rlTableRow);
  log.Add(TReportLine::Markup(ReportNumber(t.H)) << "~" << t.DF << "~" << ReportNumber(t.P), rlTableRow);
  log.Add("Endtable", rlTableEnd);
}

namespace {
// The heading rows of a table whose title spans every season's column.
void TableHeading(const TEventReportInput& in, int seasons, TReportLine title, TResultLog& log) {
  log.Add("BeginTable|2|1", rlTableStart);
  // Each "+" widens the title's last cell by one column. With 4 seasons three are added, so the
  // title covers all four season columns beside the year.
  for (int s = 1; s < seasons; ++s) title << "+";
  log.Add(title, rlTableRow);
  TReportLine names;
  // The "~" before the first name leaves the cell above the years empty. When there are fewer
  // names than seasons the remaining headings are blank, and the array is not read past its end.
  for (int s = 0; s < seasons; ++s) names << "~" << (s < in.SeasonNames.Length() ? in.SeasonNames[s] : "");
  log.Add(names, rlTableRow);
}
}  // namespace

void WriteEventTables(const TEvent& e, const TEventReportInput& in, TResultLog& log) {
  const int seasons = e.Seasons.Length();
  TableHeading(in, seasons,
               in.SeparateEvents ? TReportLine("Year season begins~ Number of contiguous events")
                                 : TReportLine("Year season begins~Number of separate instances recorded"),
               log);
  for (int y = 0; y < e.Counts.Length(); ++y) {
    TReportLine row;
    row << e.Counts[y][0];
    for (int s = 1; s <= seasons; ++s) {
      if (e.Counts[y][s] == MissingValue) row << "~-";
      else row << "~" << e.Counts[y][s];
    }
    log.Add(row, rlTableRow);
  }
  log.Add("Endtable", rlTableEnd);
  if (in.Joined) return;
  log.Add("", rlText);
  TableHeading(in, seasons, TReportLine("Year season begins~Average magnitude of instances recorded"), log);
  for (int y = 0; y < e.Sums.Length(); ++y) {
    TReportLine row;
    row << e.InstanceCounts[y][0];
    for (int s = 1; s <= seasons; ++s) {
      const int instances = e.InstanceCounts[y][s];
      // Both a missing count and a count of 0 give a dash here, so the division below has at least
      // one instance. A sum of 12.6 over 3 instances gives 4.2.
      if (instances == MissingValue || instances <= 0) row << "~-";
      else row << "~" << ReportNumber(e.Sums[y][s] / instances);
    }
    log.Add(row, rlTableRow);
  }
  log.Add("Endtable", rlTableEnd);
}

void SeasonCountSummary(const TEvent& e, int seasons, TDynamicDoubleArray& means, TDynamicDoubleArray& lower,
                        TDynamicDoubleArray& upper) {
  means = TDynamicDoubleArray(seasons);
  lower = TDynamicDoubleArray(seasons);
  upper = TDynamicDoubleArray(seasons);
  for (int s = 1; s <= seasons; ++s) {
    double sum = 0;
    int n = 0;
    for (int y = 0; y < e.Counts.Length(); ++y)
      if (e.Counts[y][s] != MissingValue) {
        sum += e.Counts[y][s];
        ++n;
      }
    const double mean = n > 0 ? sum / n : 0;
    double squares = 0;
    for (int y = 0; y < e.Counts.Length(); ++y)
      if (e.Counts[y][s] != MissingValue) squares += (e.Counts[y][s] - mean) * (e.Counts[y][s] - mean);
    // Counts of 2, 4 and 6 have mean 4 and squared deviations of 8 in total, so sd is the root of
    // 8 / 2, which is 2, and the limits are 2 and 6. With a single value both limits equal the
    // mean.
    const double sd = n > 1 ? std::sqrt(squares / (n - 1)) : 0;
    means[s - 1] = mean;
    lower[s - 1] = mean - sd;
    upper[s - 1] = mean + sd;
  }
}
