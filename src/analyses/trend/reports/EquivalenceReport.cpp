#include "EquivalenceReport.h"

#include <algorithm>
#include <cmath>

#include "Equivalence.h"
#include "FalseDiscoveryRate.h"
#include "NumberFormat.h"
#include "ReportFormat.h"
#include "ResultLog.h"

namespace {
// Moves a derived level just off the p-value that decided it (in P). Above
// the k-th smallest P the next one lies more than alpha / m away (it failed
// (k + 1) alpha / m where the k-th passed k alpha / m), so the step is at
// most half of that: a tiny alpha must not let the next P in.
constexpr double LevelOffset = 1e-5;

// Significant digits a cut-off keeps however few decimals the report has:
// at 2 decimals 0.0045 read "P of 0.00 or less" and 0.025 "less than 0.03".
constexpr int CutoffDigits = 4;
// Most decimals a cut-off takes for those digits.
constexpr int CutoffMaxDecimals = 15;

std::string CutoffText(double cutoff) {
  int decimals = Decimals;
  if (cutoff > 0 && std::isfinite(cutoff))
    decimals = std::max(decimals, std::min(CutoffMaxDecimals,
                                           CutoffDigits - 1 - static_cast<int>(std::floor(std::log10(cutoff)))));
  return FormatNumber(cutoff, decimals, ReportPrecision);
}

void FdrSentence(const char* hypothesis, const TFdrLevel& level, TResultLog& log) {
  TReportLine line = TReportLine("When adjusted, ") << TReportLine::Markup(hypothesis);
  if (!level.OrLess)
    line << " hypothesis results with P of less than " << CutoffText(level.Threshold);
  else
    line << " hypothesis results with P of " << CutoffText(level.Threshold) << " or less";
  log.Add(line << " were considered significant", rlText);
}
}  // namespace

TFdrLevel FdrLevel(TDynamicDoubleArray& p, double alpha) {
  TFdrLevel level;
  level.Significant = CountSignificant(p, alpha);
  if (level.Significant >= 1) {
    level.Threshold = p[level.Significant - 1];
    level.OrLess = true;
    level.Percent = (level.Threshold + std::min(LevelOffset, alpha / p.Length() / 2)) * 100;
  } else {
    // Nothing is significant: every p-value lies above the first critical
    // value, which is the cut-off to state (the smallest p-value is not).
    level.Threshold = alpha / p.Length();
    level.Percent = p[0] * 100 - LevelOffset;
  }
  return level;
}

void WriteEquivalenceHeading(const TEquivalenceHeading& h, TResultLog& log,
                             const std::function<void()>& addFilterLines) {
  log.Add("", rlText);
  log.Add(h.Paired ? TReportLine("Equivalence test of paired samples") << HeadingSuffix
                   : TReportLine("Equivalence test of independent samples") << HeadingSuffix,
          rlText);
  if (addFilterLines) addFilterLines();
  if (h.BoundsSet) {
    if (h.BoundsArePercent) {
      log.Add(TReportLine("Reference site is ") << h.ReferenceName, rlText);
      log.Add(TReportLine("Equivalence limits are ")
                  << ReportNumber(h.LowerBound) << "% to " << ReportNumber(h.UpperBound)
                  << "% of mean value of data for reference site",
              rlText);
    } else {
      log.Add(TReportLine("Equivalence limits are  ")
                  << ReportNumber(h.LowerBound) << " to " << ReportNumber(h.UpperBound) << " of data",
              rlText);
    }
  }
  if (!h.FdrLevels) return;
  log.Add(TReportLine("Significance level is ") << h.AlphaText, rlText);
  log.Add(TReportLine("The significance level for each hypothesis in the following table have been adjusted for ")
              << h.Comparisons << " multiple comparisons using the false discovery rate method",
          rlText);
  FdrSentence("null", h.H0, log);
  if (h.BoundsSet) {
    FdrSentence("equivalence", h.He, log);
    FdrSentence("inequivalence", h.Hi, log);
  }
}

void WriteEquivalenceGroup(const std::string& groupName, TResultLog& log) {
  if (!groupName.empty()) log.Add(TReportLine("By group: ") << groupName << HeadingSuffix, rlTableRow);
}

std::string EquivalenceVerdict(bool r0, bool e, bool i, std::string& prefix, const TEquivalence& t) {
  prefix.clear();
  if (r0 && t.SetNames.Length() >= 2)
    prefix = t.SetNames[0] + (t.Means[0] > t.Means[1] ? " is greater than " : " is less than ") + t.SetNames[1] + ". ";
  if (r0 && !e && i) return "Strong evidence of a practically important difference";
  if (r0 && e && i) return "Moderate evidence of a practically important difference";
  if (r0 && e && !i) return "No practically important difference (difference may be trivial compared to the limits)";
  prefix.clear();
  if (!r0 && e && !i) return "No practically important difference";
  if (!r0 && e && i) return "Inconclusive";
  // Equivalence rejected while the two-sided test finds no difference: a
  // one-sided result the two-sided test does not reach, or levels the false
  // discovery rate set apart for the two lists.
  if (!r0 && !e && i) return "Difference may lie beyond the limits, though it is not significantly different from 0";
  // Both rejected: possible only at a significance level above one half.
  return "Equivalence and inequivalence both rejected: the significance level is too large for a reading";
}

void WriteEquivalenceComparison(const TEquivalence& t, const TEquivalenceComparison& c, TResultLog& log) {
  const bool r0 = t.LevelH0 / 100 >= t.P0;
  const int sets = t.SetNames.Length();
  // The spans that carry a hypothesis row's last cell to the table's edge.
  const TReportLine span = c.Paired ? TReportLine("+++") : TReportLine("++");
  if (c.BoundsSet) {
    std::string prefix;
    const std::string verdict = EquivalenceVerdict(r0, t.Equivalent, t.Inequivalent, prefix, t);
    log.Add(TReportLine(TDataText(prefix)) << verdict << HeadingSuffix, rlTableRow);
  }
  log.Add("BeginTable|0|0", rlTableStart);
  if (c.SetVariable) log.Add(TReportLine("Variable: ") << c.VariableName << " + +" << HeadingSuffix, rlTableRow);
  TReportLine header = c.SetVariable ? TReportLine("Grouping variable") : TReportLine("Variables");
  for (int s = 0; s < sets; ++s) header << "~" << t.SetNames[s];
  // The column holds the mean and the SD of the paired differences.
  if (c.Paired) header << "~Paired differences";
  log.Add(header << HeadingSuffix, rlTableRow);
  TReportLine n("N"), means("Means"), sds("SD");
  // A single value has no standard deviation: the engine's stand-in for it
  // (the mean) only feeds the standard error and is not shown.
  auto sd = [](int count, double value) { return count >= 2 ? ReportNumber(value) : std::string("-"); };
  for (int s = 0; s < sets; ++s) {
    n << "~" << t.Counts[s];
    means << "~" << ReportNumber(t.Means[s]);
    sds << "~" << sd(t.Counts[s], t.SDs[s]);
  }
  if (c.Paired) {
    n << "~";
    means << "~" << ReportNumber(t.MeanDiff);
    sds << "~" << sd(sets > 0 ? t.Counts[0] : 0, t.SDDiff);
  }
  log.Add(n, rlTableRow);
  log.Add(means, rlTableRow);
  log.Add(sds, rlTableRow);
  TReportLine tdf = TReportLine("t,df~") << ReportNumber(t.T) << "," << t.DF;
  for (int s = 0; s < sets; ++s) tdf << "+";
  if (c.Paired) tdf << "+";
  log.Add(tdf, rlTableRow);
  if (r0)
    log.Add(TReportLine("H{\\sub 0}: no difference~Reject, P = ") << ReportNumber(t.P0) << span << WarningSuffix,
            rlTableRow);
  else
    log.Add(TReportLine("H{\\sub 0}: no difference~Fail to reject, P = ") << ReportNumber(t.P0) << span
                                                                          << PlainTextSuffix,
            rlTableRow);
  if (c.BoundsSet) {
    if (t.Inequivalent)
      log.Add(TReportLine("H{\\sub i}: difference lies beyond limits (inequivalence)~Accept, P = ")
                  << ReportNumber(t.PHi) << span << WarningSuffix,
              rlTableRow);
    else
      log.Add(TReportLine("H{\\sub i}: difference lies beyond limits (inequivalence)~Reject, P = ")
                  << ReportNumber(t.PHi) << span << PlainTextSuffix,
              rlTableRow);
    if (t.Equivalent)
      log.Add(TReportLine("H{\\sub e}: difference lies within limits (equivalence)~Accept, P = ")
                  << ReportNumber(t.PHe) << span << WarningSuffix,
              rlTableRow);
    else
      log.Add(TReportLine("H{\\sub e}: difference lies within limits (equivalence)~Reject, P = ")
                  << ReportNumber(t.PHe) << span << PlainTextSuffix,
              rlTableRow);
    log.Add(TReportLine("Bayesian posterior probability (%) that difference is within limits~")
                << ReportNumber(t.ConfidenceLower - t.ConfidenceUpper) << span,
            rlTableRow);
  }
  log.Add("Endtable", rlTableEnd);
  log.Add("", rlText);
}

void WriteNoEquivalenceData(const std::string& variableName, TResultLog& log) {
  log.Add(TReportLine("No data for ") << variableName, rlText);
}
