#pragma once
// The result-log blocks of the trend commands: one block per group of the
// Mann-Kendall and seasonal Kendall trend tests and of autocorrelation.
// Qt-free: the commands compute and write through these, a test writes
// into a log of its own.
#include <functional>
#include <string>

#include "AllDefs.h"
#include "ReportLine.h"

class TAutoCorrelation;
class TKendall;
class TMannKendall;
class TResultLog;

// What one group's block says beside the engine's results.
struct TTrendGroupReport {
  std::string Group;          // empty without grouping
  std::string VariableName;   // the variable tested
  std::string CovariateName;  // the covariate, when the engine adjusted
  std::string MethodName;     // "log-log", "lowess", "gam" or "linear" while adjusting
  std::string Period;         // "Period analysed ..." (PeriodDescription)
  TDynamicDateArray Dates;    // of the series tested, in order
  bool Medians = false;       // values reduced to one median per season
  int Removed = 0;            // values the medians replaced
  // Writes the filter's lines after the heading (none when not set).
  std::function<void(TResultLog&)> FilterLines;
};

// Each block is written in two parts, as the command runs: the heading
// part before the engine computes (whose notices then follow it), the
// results after.

// Mann-Kendall: heading, filter and removed values; then period,
// observations and ties, the covariate method, the sample-size note and the
// table (unadjusted, and adjusted with a covariate).
void WriteMannKendallHeading(TResultLog& log, const TTrendGroupReport& g);
void WriteMannKendallReport(TResultLog& log, const TMannKendall& mk, const TTrendGroupReport& g);

// Seasonal Kendall; test is "Mann-Kendall" for one season, seasons lists
// the seasons used (in the heading, once a group). multiple tells that a
// season year held several values (then P is not corrected for serial
// dependence).
void WriteSeasonalKendallHeading(TResultLog& log, const TTrendGroupReport& g, const char* test,
                                 const TReportLine& seasons);
void WriteSeasonalKendallReport(TResultLog& log, const TKendall& sk, const TTrendGroupReport& g, bool multiple);

// Autocorrelation; with medians, the starting month's name and the months
// per lag. One row per lag of ac.Correlations, "-" for a lag without a pair
// of present values; g.Dates are the dates of the present values.
void WriteAutoCorrelationHeading(TResultLog& log, const TTrendGroupReport& g, const std::string& startMonth);
void WriteAutoCorrelationReport(TResultLog& log, const TAutoCorrelation& ac, const TTrendGroupReport& g,
                                int lagMonths);
