#pragma once
// Event analysis: for every season of every season year, how many records
// meet an event criterion (instances), how many separate runs of
// consecutive qualifying records start there (events), and the sum of the
// first criterion variable over the qualifying records (magnitude).
#include <string>

#include "AllDefs.h"

// The event criterion. The event dialog implements it from its controls;
// TEventCriteria below is the rule itself.
class IEventCriteria {
public:
  virtual ~IEventCriteria() = default;
  // True when a record with these values of the first and second criterion
  // variables qualifies; magnitude := value1 when the first condition was
  // tested and held (also when an "and" then failed on the second), else 0.
  virtual bool MeetsCriteria(double value1, double value2, double& magnitude) = 0;
};

// One condition as the event dialog holds it.
struct TEventCondition {
  bool VariableChosen = false;   // its variable box has a selected item
  bool VariableNumeric = false;  // and the chosen column is numeric
  std::string Comparison;        // " >", " <", " >=", " <=", " =", " <>"
  std::string Threshold;         // the value edit's text; "<x" and ">x" read as detection limits
};

class TEventCriteria : public IEventCriteria {
public:
  TEventCondition Condition1;
  TEventCondition Condition2;
  std::string Join;  // "", " and" or " or" (compared trimmed)

  // Empty join: the first condition. "and": both (the second tested only
  // when the first held). "or": the first, else the second (magnitude 0).
  // Any other join: every record qualifies.
  bool MeetsCriteria(double value1, double value2, double& magnitude) override;
  // A condition without a chosen numeric variable always holds. A threshold
  // that is not a number never holds: the record does not meet it.
  bool ConditionHolds(const TEventCondition& condition, double value);

private:
  // The last threshold text read and its value, so that a detection-limit
  // warning of the text is shown once, not for every record.
  std::string ParsedText;
  bool ParsedValid = false;
  double ParsedValue = 0;
  bool HaveParsed = false;
};

class TEvent : public TObject {
public:
  std::string Variable1Name;  // carried for the headings
  std::string Variable2Name;
  TDynamicDoubleArray Values1;  // in: first criterion variable per record
  TDynamicDoubleArray Values2;  // in: second criterion variable (the first again without one)
  TDynamicDateArray Dates;      // in: record dates, ascending
  bool SeparateEvents = false;  // in: Counts shows events instead of instances
  // Out: one row per season year from the first date's to the last date's;
  // element 0 the season year, elements 1..S per season: MissingValue when
  // no record of that season year falls in the season, else the count (or
  // sum) from 0 up.
  TDynamicDoubleIntegerArray Counts;
  TDynamicDoubleIntegerArray InstanceCounts;
  TDynamicDoubleDoublearray Sums;
  TDynamicIntegerArray Seasons;  // in: season definition
  IEventCriteria* Criteria = nullptr;  // in: not owned

  // Always 1. Needs Criteria, Seasons not empty and the three arrays of equal
  // length, and throws EQuillError when they are not given so; without
  // records the tables are left empty.
  int Compute();
};
