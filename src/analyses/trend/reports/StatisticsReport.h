#pragma once
// The report of the descriptive statistics commands: one table per variable
// and group, either the overall statistics (one value each) or a table of
// season years by seasons for every chosen statistic.
#include <functional>
#include <string>
#include <vector>

#include "AllDefs.h"

class TResultLog;
class TStatistics;

// The names of the statistics, in report order; the dialog's check boxes
// choose among them.
extern const std::vector<std::string> StatisticNames;

struct TStatisticsReportInput {
  std::string VariableName;
  std::string GroupName;                // empty without a grouping variable
  std::vector<std::string> Statistics;  // chosen names, in report order
  TDynamicStringArray SeasonNames;      // one per season (the dated report)
  bool Dated = false;                   // the engine ran with dates, not Overall
};

// The report of one variable of one group after TStatistics::Compute
// returned 1: an empty line, the heading, the filter lines (addFilterLines)
// and the table. Numbers have Decimals decimals and Decimals + 10
// significant digits; an empty cell of the dated table is "-", and so is
// the standard deviation of a single value, which is not defined.
void WriteStatisticsReport(const TStatistics& s, const TStatisticsReportInput& input, TResultLog& log,
                           const std::function<void()>& addFilterLines);
// The line of a variable without values in a group.
void WriteNoStatisticsData(const TStatisticsReportInput& input, TResultLog& log);
