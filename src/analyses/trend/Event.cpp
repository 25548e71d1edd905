/*
 * Tabulates, per season year and season, the records that meet a criterion, the runs they form and
 * the sum of their magnitudes. Compute lays out one row per season year, sets the cells that have
 * a record to 0, then goes through the records in date order and asks the criterion about each. A
 * criteria object keeps the last threshold it read, so testing a record can change its state.
 */
#include "Event.h"

#include <vector>

#include "CellValues.h"
#include "Checks.h"
#include "Exceptions.h"
#include "Seasons.h"

namespace {
std::string Trimmed(const std::string& text) {
  const auto first = text.find_first_not_of(" \t");
  if (first == std::string::npos) return "";
  return text.substr(first, text.find_last_not_of(" \t") - first + 1);
}
}  // namespace

bool TEventCriteria::ConditionHolds(const TEventCondition& condition, double value) {
  if (!condition.VariableChosen || !condition.VariableNumeric) return true;
  if (!HaveParsed || condition.Threshold != ParsedText) {
    HaveParsed = true;
    ParsedText = condition.Threshold;
    ParsedValid = IsCensoredNumber(ParsedText);
    ParsedValue = ParsedValid ? CensoredValue(ParsedText) : 0;
  }
  if (!ParsedValid) return false;
  return CompareValues(condition.Comparison, value, ParsedValue);
}

bool TEventCriteria::MeetsCriteria(double value1, double value2, double& magnitude) {
  magnitude = 0;
  const std::string join = Trimmed(Join);
  if (join.empty() || join == "and" || join == "or") {
    if (ConditionHolds(Condition1, value1)) {
      magnitude = value1;
      return join != "and" || ConditionHolds(Condition2, value2);
    }
    // Reached only when the first condition failed, so magnitude is still 0: a record qualifying
    // by the second alone raises the counts but adds nothing to the sum.
    return join == "or" && ConditionHolds(Condition2, value2);
  }
  return true;
}

int TEvent::Compute() {
  const int n = Dates.Length();
  Counts.Clear();
  InstanceCounts.Clear();
  Sums.Clear();
  if (!Criteria) throw EQuillError("Event analysis without event criteria");
  if (Values1.Length() != n || Values2.Length() != n)
    throw EQuillError("Event analysis with values and dates of different lengths");
  if (n > 0 && Seasons.Empty()) throw EQuillError("Event analysis without seasons");
  if (n == 0) return 1;
  const int seasons = Seasons.Length();
  std::vector<int> seasonYear(n);
  for (int i = 0; i < n; ++i) seasonYear[i] = SeasonYear(Seasons, Dates[i]);
  // Ascending dates let the first and last records bound the rows; an earlier season year further
  // on would index below 0. Season years 2001 and 2003 give three rows, the middle one left at
  // MissingValue.
  const int first = seasonYear[0];
  const int years = seasonYear[n - 1] - first + 1;

  TDynamicDoubleIntegerArray events(years);
  Counts.SetLength(years);
  InstanceCounts.SetLength(years);
  Sums.SetLength(years);
  for (int y = 0; y < years; ++y) {
    Counts[y] = TDynamicIntegerArray(seasons + 1);
    InstanceCounts[y] = TDynamicIntegerArray(seasons + 1);
    events[y] = TDynamicIntegerArray(seasons + 1);
    Sums[y] = TDynamicDoubleArray(seasons + 1);
    Counts[y][0] = InstanceCounts[y][0] = events[y][0] = first + y;
    Sums[y][0] = first + y;
    for (int s = 1; s <= seasons; ++s) {
      Counts[y][s] = InstanceCounts[y][s] = events[y][s] = static_cast<int>(MissingValue);
      Sums[y][s] = MissingValue;
    }
  }
  // Zeroed before counting, so a season whose records all fail shows 0 while one without records
  // keeps MissingValue.
  for (int i = 0; i < n; ++i) {
    const int y = seasonYear[i] - first;
    for (int s = 1; s <= seasons; ++s) {
      if (!InSeason(Seasons, s, Dates[i])) continue;
      Counts[y][s] = InstanceCounts[y][s] = events[y][s] = 0;
      Sums[y][s] = 0;
    }
  }
  // One run flag over the whole record sequence: an event is counted once,
  // where its first record lies, even when it runs on into the next season.
  bool inRun = false;
  for (int i = 0; i < n; ++i) {
    const int y = seasonYear[i] - first;
    for (int s = 1; s <= seasons; ++s) {
      if (!InSeason(Seasons, s, Dates[i])) continue;
      double magnitude = 0;
      if (Criteria->MeetsCriteria(Values1[i], Values2[i], magnitude)) {
        ++Counts[y][s];
        ++InstanceCounts[y][s];
        Sums[y][s] += magnitude;
        if (!inRun) {
          ++events[y][s];
          inRun = true;
        }
      } else {
        inRun = false;
      }
      // Replaces the instance count at each record, so the increment above does not accumulate.
      // Records qualifying yes, yes, no, yes in one season end at 2 events against 3 instances.
      if (SeparateEvents) Counts[y][s] = events[y][s];
    }
  }
  return 1;
}
