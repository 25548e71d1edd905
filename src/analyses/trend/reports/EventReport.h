#pragma once
// The report of the event analysis command for one by-group: the heading
// and criteria, the comparison of the seasons' counts by the Kruskal-Wallis
// test, the table of counts and the table of average magnitudes; and the
// per-season means and spreads that the event plot shows.
#include <functional>
#include <string>
#include <vector>

#include "AllDefs.h"

class TEvent;
class TKruskal;
class TResultLog;

struct TEventReportInput {
  std::string Variable1Name;
  std::string Variable2Name;  // empty without a second condition
  std::string GroupName;      // empty without a by-group variable
  std::vector<std::string> CriteriaText;  // "Event criteria used:" and the conditions
  TDynamicStringArray SeasonNames;
  bool SeparateEvents = false;
  bool Joined = false;  // the criterion has a second condition ("and"/"or")
};

// What the counts and the comparison measure.
std::string EventMeasureName(bool separateEvents);

// The empty line, the heading and the filter lines (addFilterLines).
void WriteEventHeading(const TEventReportInput& input, TResultLog& log, const std::function<void()>& addFilterLines);
void WriteEventCriteria(const TEventReportInput& input, TResultLog& log);
// Fills the test with every count of a season year that has data, season
// by season within each year, each with its season (0-based) as category.
void FillSeasonComparison(const TEvent& event, const TEventReportInput& input, TKruskal& test);
// The comparison's title and, when computed is true, its two tables.
void WriteSeasonComparison(const TKruskal& test, bool computed, const TEventReportInput& input, TResultLog& log);
// The table of counts, and, without a joined criterion, of magnitudes.
void WriteEventTables(const TEvent& event, const TEventReportInput& input, TResultLog& log);

// Per season, over the season years with data: the mean count and the mean
// less and plus the standard deviation (divisor n - 1; 0 for one value or
// none). A season without data has mean 0.
void SeasonCountSummary(const TEvent& event, int seasons, TDynamicDoubleArray& means, TDynamicDoubleArray& lower,
                        TDynamicDoubleArray& upper);
