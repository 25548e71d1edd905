#pragma once
// The report of the equivalence command: the heading with the limits and
// the false-discovery-rate levels, and per comparison the verdict and the
// table of counts, means, standard deviations and the three hypotheses.
#include <functional>
#include <string>

#include "AllDefs.h"

class TEquivalence;
class TResultLog;

// A significance level derived from the p-values of every comparison by
// the false discovery rate.
struct TFdrLevel {
  int Significant = 0;   // CountSignificant of the p-values
  // The cut-off the report states: the largest significant p-value
  // ("P of ... or less"), else the rule's first critical value alpha / m
  // ("P of less than ...").
  double Threshold = 0;
  bool OrLess = false;   // the cut-off itself counts as significant
  double Percent = 0;    // the level (%) that the comparisons are judged at
};
// The Benjamini-Hochberg step-up rule on one hypothesis's P values (H0, He
// and Hi each have their own list). p is sorted in place; it must not be
// empty. With k significant values the level lies just above the k-th
// smallest and below the next one, with none just below the smallest, so
// that every comparison is judged as the rule decided.
TFdrLevel FdrLevel(TDynamicDoubleArray& p, double alpha);

struct TEquivalenceHeading {
  bool Paired = false;
  bool BoundsSet = false;  // a bound is not 0
  bool BoundsArePercent = false;
  double LowerBound = 0, UpperBound = 0;
  std::string ReferenceName;
  // The false-discovery-rate levels, when the comparisons are judged by them.
  bool FdrLevels = false;
  std::string AlphaText;  // the significance level as the user typed it
  int Comparisons = 0;
  TFdrLevel H0, He, Hi;
};
void WriteEquivalenceHeading(const TEquivalenceHeading& h, TResultLog& log,
                             const std::function<void()>& addFilterLines);

void WriteEquivalenceGroup(const std::string& groupName, TResultLog& log);

struct TEquivalenceComparison {
  bool Paired = false;
  bool BoundsSet = false;
  bool SetVariable = false;  // the sets come from a variable (its name below)
  std::string VariableName;  // the variable compared
};
// One comparison after Compute returned 1: the verdict (with limits), the
// table and an empty line.
void WriteEquivalenceComparison(const TEquivalence& e, const TEquivalenceComparison& c, TResultLog& log);
// The verdict's text from H0 rejected, He accepted and Hi accepted; empty
// prefix when the line stands alone.
std::string EquivalenceVerdict(bool rejectH0, bool equivalent, bool inequivalent, std::string& prefix,
                               const TEquivalence& e);
void WriteNoEquivalenceData(const std::string& variableName, TResultLog& log);
