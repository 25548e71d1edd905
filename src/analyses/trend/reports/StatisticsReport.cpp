#include "StatisticsReport.h"

#include <cmath>

#include "NumberFormat.h"
#include "ReportFormat.h"
#include "ResultLog.h"
#include "Statistics.h"

const std::vector<std::string> StatisticNames = {
    "Sample size", "Sampling period", "Minimum", "Maximum", "Mean", "Median", "Standard deviation (denom. = n-1)",
    "Lag 1 autocorrelation"};

namespace {
enum TStatistic { stN, stPeriod, stMin, stMax, stMean, stMedian, stSD, stLag1 };

int StatisticIndex(const std::string& name) {
  for (size_t i = 0; i < StatisticNames.size(); ++i)
    if (StatisticNames[i] == name) return static_cast<int>(i);
  return -1;
}

// The text of one statistic of cell (y, s).
std::string CellValue(const TStatistics& t, int statistic, int y, int s) {
  const int precision = Decimals + 10;  // the tables allow more digits than other reports
  auto num = [&](const TDynamicDoubleDoublearray& table) { return FormatNumber(table[y][s], Decimals, precision); };
  switch (statistic) {
    case stN: return std::to_string(t.N[y][s]);
    case stPeriod: return DateAndClock(t.FirstDates[y][s]) + "-" + DateAndClock(t.LastDates[y][s]);
    case stMin: return num(t.Minimum);
    case stMax: return num(t.Maximum);
    case stMean: return num(t.Mean);
    case stMedian: return num(t.Median);
    // The spread of one value is not defined (R's sd gives NA), and 0 would
    // read as a measured spread of none.
    case stSD: return t.N[y][s] < 2 ? "-" : num(t.SD);
    // No two neighbouring values: no correlation to show (R's acf gives NA).
    default: return t.Lag1[y][s] == MissingValue ? "-" : num(t.Lag1);
  }
}
}  // namespace

void WriteStatisticsReport(const TStatistics& t, const TStatisticsReportInput& in, TResultLog& log,
                           const std::function<void()>& addFilterLines) {
  log.Add("", rlText);
  TReportLine heading = TReportLine("Sample statistics for ") << in.VariableName;
  if (!in.GroupName.empty()) heading << " for Group " << in.GroupName;
  log.Add(heading << HeadingSuffix, rlText);
  if (addFilterLines) addFilterLines();
  if (!in.Dated) {
    log.Add("BeginTable|0", rlTableStart);
    for (const std::string& name : in.Statistics) {
      const int statistic = StatisticIndex(name);
      if (statistic < 0 || statistic == stPeriod) continue;
      log.Add(TReportLine(TDataText(name)) << "~" << CellValue(t, statistic, 0, 0), rlTableRow);
    }
    log.Add("Endtable", rlTableEnd);
    return;
  }
  log.Add("BeginTable|1", rlTableStart);
  TReportLine header("Year/Season");
  for (int s = 0; s < t.NSeasons; ++s) header << "~" << (s < in.SeasonNames.Length() ? in.SeasonNames[s] : "");
  log.Add(header, rlTableRow);
  for (const std::string& name : in.Statistics) {
    const int statistic = StatisticIndex(name);
    if (statistic < 0) continue;
    // Each "+" widens the name's cell by a column: it spans the table.
    TReportLine title = TReportLine(TDataText(name));
    for (int s = 0; s < t.NSeasons; ++s) title << " +";
    log.Add(title, rlTableRow);
    for (int y = 0; y < t.NYears; ++y) {
      TReportLine row = TReportLine::Markup(std::to_string(std::lround(t.YearTable[y][0])));
      for (int s = 0; s < t.NSeasons; ++s) {
        if (t.YearTable[y][s + 1] == MissingValue) row << "~-";
        else row << "~" << CellValue(t, statistic, y, s);
      }
      log.Add(row, rlTableRow);
    }
  }
  log.Add("Endtable", rlTableEnd);
}

void WriteNoStatisticsData(const TStatisticsReportInput& in, TResultLog& log) {
  log.Add(TReportLine("No data for group ") << in.GroupName << " for " << in.VariableName, rlText);
}
