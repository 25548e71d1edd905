#pragma once
// The reports of the seasonally adjusted trend and equivalence tests,
// written from their graphs: the seasonal curve of a "Seasonal variation
// and residuals" graph is removed from the values and what remains is
// tested. Called by the commands and again after the graph options changed
// the seasonal curve.
#include <functional>
#include <string>

#include "AllDefs.h"

class TAxes;
class TResultLog;

// The name of the graphs whose curve the reports remove.
inline constexpr char SeasonalGraphName[] = "Seasonal variation and residuals";

// Values a group needs for its deseasonalised trend to be tested (a slope
// with a standard error). A smaller group is not tested, and its seasonal
// curve is not fitted either.
inline constexpr int MinimumTrendPoints = 3;

// The options the reports read from their dialogs whenever they run.
struct TSeasonalReportOptions {
  int FirstMonth = 1;  // first month of the season year (1 = January)
  double UpperBound = 0, LowerBound = 0;  // 0 when not given
  bool BoundsArePercent = false;
  double Alpha = 0.05;
  int ReferenceIndex = 0;     // equivalence: 0 the first set, 1 the last
  std::string SetColumnName;  // equivalence: the column defining the sets
  std::function<void()> AddFilterLines;
};

enum TSeasonalCurve { scNone, scGam, scLowess, scLoess, scLinear, scLogLog };

// The seasonal curve of s (the first of GAM, lowess, loess, linear and
// log-log that is on) at the seasonal dates at. Lowess and loess are
// fitted at s's points and read at `at` by linear interpolation along the
// curve sorted by date, its end values held beyond its ends. scNone, fitted
// emptied, when no curve is on or the fit failed (a failed loess clears
// ShowLoess, a log-log without slope ShowLogLog).
TSeasonalCurve SeasonalFit(TAxes& s, const TDynamicDoubleArray& at, TDynamicDoubleArray& fitted);

// Deseasonalises t (its ZSeries[0] into YSeries[0], about the mean) with the
// curve of s and appends the trend report. Without a curve t's values stay
// as read and only the trend part is written. With fewer than
// MinimumTrendPoints values t's values stay as read, no curve is fitted,
// and the report says why the group is not tested.
void WriteDeseasonalisedTrendReport(TAxes& s, TAxes& t, const TSeasonalReportOptions& options, TResultLog& log);

// Deseasonalises g's values with its own curve and tests the two sets of
// g's points (PointGroups, GroupNames) for equivalence. False, nothing
// written, when no curve gives one value per point.
bool WriteSeasonallyAdjustedEquivalenceReport(TAxes& g, const TSeasonalReportOptions& options, TResultLog& log);
