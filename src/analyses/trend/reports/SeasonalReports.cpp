/*
 * Subtracts a fitted seasonal curve from measured values and reports on what remains, either as a
 * trend over time or as an equivalence comparison between sets. Both reports get the curve from
 * SeasonalFit, which reads the Show flags of the axes to choose a method and returns the curve's
 * values at the requested positions. Adding the mean back to the residuals keeps the adjusted
 * values at the level of the data. The trend report takes the curve from the seasonal axes s and
 * stores the adjusted values in the trend axes t before fitting them; the comparison uses one set
 * of axes and keeps its adjusted values in a local array.
 */
#include "SeasonalReports.h"

#include <algorithm>
#include <cmath>
#include <numeric>
#include <vector>

#include "Axes.h"
#include "Equivalence.h"
#include "EquivalenceReport.h"
#include "GamSmooth.h"
#include "NumberFormat.h"
#include "ReportFormat.h"
#include "ResultLog.h"
#include "SeasonalAdjustment.h"
#include "Smoothing.h"

namespace {
// Dates count in days, so fitted slopes are per day and this factor makes them yearly: 0.002 per
// day is 0.7305 per year.
constexpr double DaysPerYear = 365.25;

// Averages the first n elements, so n must not exceed the array's length; n = 0 gives 0.
double MeanOf(const TDynamicDoubleArray& a, int n) {
  double sum = 0;
  for (int i = 0; i < n; ++i) sum += a[i];
  return n > 0 ? sum / n : 0;
}

// Linear interpolation at x along the curve (xs ascending, ys), end values
// held beyond its ends.
double Interpolate(const std::vector<double>& xs, const std::vector<double>& ys, double x) {
  // The curve needs at least one point, since its first and last elements are read without a
  // check.
  if (x <= xs.front()) return ys.front();
  if (x >= xs.back()) return ys.back();
  // The end tests above leave x strictly inside the curve, so hi has a neighbour on its left. For
  // xs of 10 and 20 with ys of 1 and 3, x = 15 gives hi = 1, lo = 0 and the result 2.
  const auto hi = static_cast<size_t>(std::upper_bound(xs.begin(), xs.end(), x) - xs.begin());
  const size_t lo = hi - 1;
  if (xs[hi] == xs[lo]) return ys[hi];
  return ys[lo] + (ys[hi] - ys[lo]) * (x - xs[lo]) / (xs[hi] - xs[lo]);
}

// A smoother fitted to s's points sorted by X (stably), read at `at`.
bool SmoothAt(TAxes& s, bool loess, const TDynamicDoubleArray& at, TDynamicDoubleArray& fitted) {
  // The shorter length counts, so an x without a y, or the reverse, is left out.
  const int n = std::min(s.XValues.Length(), s.YSeries[0].Length());
  if (n == 0) return false;
  std::vector<int> order(static_cast<size_t>(n));
  std::iota(order.begin(), order.end(), 0);
  // Interpolate needs ascending x values. Sorting an index instead of the points leaves the order
  // of the axes' own series unchanged.
  std::stable_sort(order.begin(), order.end(), [&](int a, int b) { return s.XValues[a] < s.XValues[b]; });
  TDynamicDoubleArray x(n), y(n), ys, rw, xOut;
  for (int i = 0; i < n; ++i) {
    x[i] = s.XValues[order[static_cast<size_t>(i)]];
    y[i] = s.YSeries[0][order[static_cast<size_t>(i)]];
  }
  if (loess) {
    s.LoessCurve(x, y, s.Span, s.LowessIterations, ys, xOut);
    // ShowLoess is read again after the fit, so a fit that leaves it off counts as failed. The
    // length must match because Interpolate pairs each fitted value with the x at the same index.
    if (!s.ShowLoess || ys.Length() != n) return false;
  } else {
    Lowess(x, y, s.LowessIterations, s.Span, ys, rw);
    if (ys.Length() != n) return false;
  }
  const std::vector<double> xv(x.begin(), x.end()), yv(ys.begin(), ys.end());
  fitted.SetLength(at.Length());
  for (int i = 0; i < at.Length(); ++i) fitted[i] = Interpolate(xv, yv, at[i]);
  return true;
}

void MethodSentence(TSeasonalCurve curve, const TAxes& s, TResultLog& log) {
  const std::string& name = s.YTitle;
  // Span is a fraction of the points: 0.4 is written as 40 %.
  const std::string percent = FormatNumber(s.Span * 100, 0, 15);
  TReportLine line("Trend removed by subtracting seasonal variation derived by ");
  switch (curve) {
    case scGam:
      line << "fitting a generalised additive model with " << s.GamDf << " degrees of freedom";
      break;
    case scLowess:
      line << "fitting a lowess smoother (" << percent << " % of points)";
      break;
    case scLoess:
      line << "fitting a 2D loess smoother (" << percent << " % of points)";
      break;
    case scLinear:
      line << "linear regression";
      break;
    // Both callers have ruled out scNone by now, which leaves the log-log curve for this branch.
    default:
      line << "log-log linear regression";
      break;
  }
  log.Add(line << " to seasonal data for " << name, rlText);
}

void AdjustmentHeading(TSeasonalCurve curve, const TAxes& s, TResultLog& log) {
  log.Add("", rlText);
  log.Add(TReportLine("DeSeasonalised trend analysis ") << s.Title << HeadingSuffix, rlText);
  MethodSentence(curve, s, log);
  log.Add("", rlText);
}

// A bound or level as the user gave it.
std::string Typed(double value) { return FormatNumber(value); }
}  // namespace

// The first flag set decides, in the order GAM, lowess, loess, linear, log-log. A method that
// fails returns scNone without trying the next one, and fitted is then empty, so callers can test
// either the result or the length.
TSeasonalCurve SeasonalFit(TAxes& s, const TDynamicDoubleArray& at, TDynamicDoubleArray& fitted) {
  fitted = TDynamicDoubleArray();
  if (s.YSeries.Length() == 0) return scNone;
  double slope = 0, intercept = 0, se = 0, df = 0, p = 0;
  if (s.ShowGam) {
    TDynamicDoubleArray own, predicted;
    if (!GamSmooth(s.XValues, s.YSeries[0], own, s.GamDf, at, predicted, true) ||
        predicted.Length() != at.Length())
      return scNone;
    fitted = predicted;
    return scGam;
  }
  if (s.ShowLowess) return SmoothAt(s, false, at, fitted) ? scLowess : scNone;
  if (s.ShowLoess) return SmoothAt(s, true, at, fitted) ? scLoess : scNone;
  if (s.ShowLinear) {
    s.LinearFit(0, slope, intercept, se, df, p);
    // The P value is kept in the axes, because the caller gets back just the curve type and the
    // fitted values.
    s.LinearP = p;
    fitted.SetLength(at.Length());
    for (int i = 0; i < at.Length(); ++i) fitted[i] = slope * at[i] + intercept;
    return scLinear;
  }
  if (s.ShowLogLog) {
    s.LogLogFit(0, slope, intercept, se, df, p);
    // A slope of MissingValue means that no log-log line could be fitted. The flag is cleared as
    // well, so the axes no longer ask for that line.
    if (slope == MissingValue) {
      s.ShowLogLog = false;
      return scNone;
    }
    fitted.SetLength(at.Length());
    // The line was fitted to logarithms, so its value is turned back with exp. A slope of 2 and an
    // intercept of 0 give 9 at position 3.
    for (int i = 0; i < at.Length(); ++i) fitted[i] = std::exp(slope * std::log(at[i]) + intercept);
    return scLogLog;
  }
  return scNone;
}

// Changes both axes: s is sorted and may have flags or P values updated by the fit, and t receives
// the adjusted series and the P values of its trend. If both trends are shown, the linear one is
// reported and the GAM is not fitted.
void WriteDeseasonalisedTrendReport(TAxes& s, TAxes& t, const TSeasonalReportOptions& o, TResultLog& log) {
  const int n = t.XValues.Length();
  if (t.YSeries.Length() == 0) t.YSeries.SetLength(1);
  if (t.ZSeries.Length() == 0) t.ZSeries.SetLength(1);
  TDynamicDoubleArray at(n);
  double earliest = 0, latest = 0;
  for (int i = 0; i < n; ++i) {
    // The seasonal curve is read at these converted dates, while the trend is fitted against the
    // unconverted dates in t.XValues.
    at[i] = SeasonalDate(t.XValues[i], o.FirstMonth);
    earliest = i == 0 ? t.XValues[i] : std::min(earliest, t.XValues[i]);
    latest = i == 0 ? t.XValues[i] : std::max(latest, t.XValues[i]);
  }
  const double years = RecordYears(earliest, latest);
  const TDynamicDoubleArray& z = t.ZSeries[0];
  const double meanZ = MeanOf(z, n);
  // Sorting s does not disturb the pairing below, because at and z both follow the order of t.
  s.SortByX();

  if (n < MinimumTrendPoints) {
    // A slope and its standard error need a residual degree of freedom: the
    // group gets its heading and, once, why it was not tested, and no
    // numbers; its seasonal curve is not fitted (a GAM of one or two
    // points has no degrees of freedom left).
    t.YSeries[0] = z.Copy();
    // The unadjusted values are already stored in t, so with no trend asked for there is nothing
    // to explain in the report.
    if (!t.ShowLinear && !t.ShowGam) return;
    log.Add("", rlText);
    if (t.ShowLinear) {
      log.Add(TReportLine("Equivalence test of deseasonalised slope ") << s.Title << HeadingSuffix, rlText);
      if (o.AddFilterLines) o.AddFilterLines();
    } else {
      log.Add(TReportLine("DeSeasonalised trend analysis ") << s.Title << HeadingSuffix, rlText);
    }
    log.Add(TReportLine("Not tested: ") << n << std::string(n == 1 ? " value" : " values") << ", at least "
                                        << MinimumTrendPoints << " are needed, so no seasonal curve is fitted",
            rlText);
    return;
  }

  TDynamicDoubleArray fitted;
  const TSeasonalCurve curve = SeasonalFit(s, at, fitted);
  const bool adjusted = curve != scNone && fitted.Length() == n;
  if (adjusted) {
    TDynamicDoubleArray y(n);
    // With a mean of 10, a value of 12 and a seasonal value of 11.5, the adjusted value is 10.5.
    for (int i = 0; i < n; ++i) y[i] = meanZ + z[i] - fitted[i];
    t.YSeries[0] = y;
    AdjustmentHeading(curve, s, log);
  } else {
    // Without a usable curve the trend below is fitted to the unadjusted values, and the heading
    // that names the method is left out.
    t.YSeries[0] = z.Copy();
  }
  const std::string& name = s.YTitle;

  if (t.ShowLinear) {
    TSlopeEquivalence e;
    double intercept = 0;
    // This has to follow the assignment of t.YSeries[0] above, so that the slope describes the
    // adjusted values.
    t.LinearFit(0, e.Slope, intercept, e.SE, e.DF, e.P);
    t.LinearP = e.P;
    e.Mean = MeanOf(t.YSeries[0], n);
    e.UpperBound = o.UpperBound;
    e.LowerBound = o.LowerBound;
    e.BoundsArePercent = o.BoundsArePercent;
    e.Alpha = o.Alpha;
    // Slope, error, mean, limits and level must all be set by now; the verdict flags and P values
    // used below are read after this call.
    e.Compute();
    if (e.SE > 0) {
      log.Add(TReportLine("Equivalence test of deseasonalised slope ") << s.Title << HeadingSuffix, rlText);
      if (o.AddFilterLines) o.AddFilterLines();
      if (e.BoundsSet()) {
        if (e.BoundsArePercent)
          log.Add(TReportLine("Equivalence limits are ") << Typed(e.LowerBound) << "% to " << Typed(e.UpperBound)
                                                         << "% per year of mean value of " << name,
                  rlText);
        else
          log.Add(TReportLine("Equivalence limits are  ") << Typed(e.LowerBound) << " to " << Typed(e.UpperBound)
                                                          << " per year for " << name,
                  rlText);
      }
      log.Add(TReportLine("Significance level is ") << Typed(e.Alpha), rlText);
    } else {
      log.Add("Insufficient data to calculate trend", rlText);
    }
    // A mean of 0 has no percentage.
    // The figures as computed, at the decimals asked, as the table has them.
    const std::string percent =
        e.Mean != 0 ? ReportNumber(e.Slope / e.Mean * 100 * DaysPerYear) : std::string("-");
    // The percentage relates the yearly change to the mean of the adjusted values: a slope of
    // 0.002 per day with a mean of 20 is 3.6525 % per year.
    log.Add(TReportLine("The slope of the trend line fitted to deseasonalised data is ")
                << ReportNumber(e.Slope) << " (" << ReportNumber(e.Slope * DaysPerYear)
                << " per year or " << percent << "% per year)",
            rlText);
    if (e.BoundsSet())
      log.Add(TReportLine(TDataText(SlopeVerdict(e.RejectH0, e.Inequivalent, e.Equivalent))) << HeadingSuffix,
              rlTableRow);
    log.Add("Begintable|1", rlTableStart);
    log.Add("Variable~ Number of years~Slope per year~Std Error~df", rlTableRow);
    // Slope and standard error are scaled by the same factor, so their ratio, and with it the
    // test, is unaffected.
    log.Add(TReportLine(TDataText(name)) << "~" << FormatNumber(years, 1, 6) << "~" << ReportNumber(e.Slope * DaysPerYear)
                              << "~" << ReportNumber(e.SE * DaysPerYear) << "~" << FormatNumber(e.DF, 2, 6),
            rlTableRow);
    // The table has five columns and this row two cells, so "+++" stretches the second over the
    // remaining three. The hypothesis rows below do the same.
    if (e.RejectH0)
      log.Add(TReportLine("H{\\sub 0}: no slope~Reject, P = ") << ReportNumber(e.P) << "+++" << WarningSuffix,
              rlTableRow);
    else
      log.Add(TReportLine("H{\\sub 0}: no slope~Fail to reject, P = ") << ReportNumber(e.P) << "+++"
                                                                     << PlainTextSuffix,
              rlTableRow);
    // Without limits there is nothing to lie within or beyond, so the table ends after the row for
    // no slope.
    if (e.BoundsSet()) {
      if (e.Inequivalent)
        log.Add(TReportLine("H{\\sub i}: slope lies beyond limits~Accept, P = ") << ReportNumber(e.PHi) << "+++"
                                                                              << WarningSuffix,
                rlTableRow);
      else
        log.Add(TReportLine("H{\\sub i}: slope lies beyond limits~Reject, P = ") << ReportNumber(e.PHi) << "+++"
                                                                              << PlainTextSuffix,
                rlTableRow);
      if (e.Equivalent)
        log.Add(TReportLine("H{\\sub e}: slope lies within limits~Accept, P = ") << ReportNumber(e.PHe) << "+++"
                                                                              << WarningSuffix,
                rlTableRow);
      else
        log.Add(TReportLine("H{\\sub e}: slope lies within limits~Reject, P = ") << ReportNumber(e.PHe) << "+++"
                                                                              << PlainTextSuffix,
                rlTableRow);
      log.Add(TReportLine("Bayesian posterior probability (%) that slope is within limits~")
                  << ReportNumber(e.CL - e.CU) << "+++",
              rlTableRow);
    }
    log.Add("Endtable", rlTableEnd);
    return;
  }
  double slope = 0, intercept = 0, linearP = 0, nonlinearP = 0;
  // A failed GAM fit writes no further lines and leaves the P values stored in t as they were.
  if (t.ShowGam && t.GamFit(0, slope, intercept, linearP, nonlinearP)) {
    t.GamLinearP = linearP;
    t.GamNonlinearP = nonlinearP;
    log.Add(TReportLine("The linear component of the GAM fitted to deseasonalised data has a slope of ")
                << ReportNumber(slope) << " (" << ReportNumber(slope * DaysPerYear)
                << " per year), P = " << ReportNumber(t.GamLinearP),
            rlText);
    // A GAM with 1 degree of freedom is a straight line, so it has no non-linear component to
    // report.
    if (t.GamDf > 1) {
      // A P value of exactly 0.05 is reported as not significant.
      TReportLine line = t.GamNonlinearP < 0.05
                             ? TReportLine("The non-linear component of the GAM  fitted to deseasonalised data is significant, P = ")
                             : TReportLine("The non-linear component of the GAM  fitted to deseasonalised data is not significant, P = ");
      log.Add(line << ReportNumber(t.GamNonlinearP), rlText);
    }
  }
}

// Returns false before anything is logged when there is no series or no usable curve. True means
// that the report was written, even if it ends with the line on missing data.
bool WriteSeasonallyAdjustedEquivalenceReport(TAxes& g, const TSeasonalReportOptions& o, TResultLog& log) {
  if (g.YSeries.Length() == 0) return false;
  const int n = g.XValues.Length();
  const TDynamicDoubleArray& y = g.YSeries[0];
  const double mean = MeanOf(y, n);
  TDynamicDoubleArray fitted;
  // The curve is read at the points it was fitted to, so fitted[i] belongs to y[i].
  const TSeasonalCurve curve = SeasonalFit(g, g.XValues, fitted);
  if (curve == scNone || fitted.Length() != n) return false;
  TDynamicDoubleArray adjusted(n);
  for (int i = 0; i < n; ++i) adjusted[i] = mean + y[i] - fitted[i];
  AdjustmentHeading(curve, g, log);

  TEquivalence e;
  e.Paired = false;
  e.UpperBound = o.UpperBound;
  e.LowerBound = o.LowerBound;
  e.BoundsArePercent = o.BoundsArePercent;
  // o.Alpha is a fraction and this field a percentage: 0.05 becomes 5.
  e.AlphaPercent = o.Alpha * 100;
  e.ReferenceIndex = o.ReferenceIndex;
  // The adjusted values keep the order of the points, so the group index of each point still
  // applies to them.
  e.RowSet = g.PointGroups;
  e.SetIndex = g.PointGroups;
  e.SetNames = g.GroupNames;
  e.Values = adjusted;
  e.VariableName = o.SetColumnName;
  // All three hypotheses are judged at the plain significance level, which agrees with the heading
  // below, where FdrLevels stays false.
  e.LevelH0 = e.LevelHe = e.LevelHi = e.AlphaPercent;
  // Limits that are both 0 count as not set; one non-zero limit is enough.
  const bool boundsSet = o.UpperBound != 0 || o.LowerBound != 0;

  TEquivalenceHeading h;
  h.BoundsSet = boundsSet;
  h.BoundsArePercent = o.BoundsArePercent;
  h.LowerBound = o.LowerBound;
  h.UpperBound = o.UpperBound;
  // Index 0 takes the first group as reference and any other index the last: with three groups,
  // index 2. An empty list gives -1, which the range test below catches, leaving the name empty.
  const int reference = o.ReferenceIndex == 0 ? 0 : g.GroupNames.Length() - 1;
  if (reference >= 0 && reference < g.GroupNames.Length()) h.ReferenceName = g.GroupNames[reference];
  WriteEquivalenceHeading(h, log, o.AddFilterLines);
  if (!g.Title.empty()) log.Add(TReportLine("By ") << g.Title << HeadingSuffix, rlTableRow);
  // Results may be written after a return value of 1; any other value gives the line on missing
  // data under the heading already logged.
  if (e.Compute() == 1) {
    TEquivalenceComparison c;
    c.BoundsSet = boundsSet;
    c.SetVariable = true;
    c.VariableName = g.YTitle;
    WriteEquivalenceComparison(e, c, log);
  } else {
    WriteNoEquivalenceData(g.YTitle, log);
  }
  return true;
}
