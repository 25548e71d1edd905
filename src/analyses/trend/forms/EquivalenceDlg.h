#pragma once
// The equivalence dialog of independent and paired samples: the variables,
// the variable (or split date) defining the two sets, the by-group
// variable, the optional equivalence limits as amounts or percentages of
// the reference set's mean, the significance level and the
// false-discovery-rate adjustment.
#include "SampleListsDlg.h"
#include "ui_EquivalenceDlg.h"

class TEquivalenceDlg : public TSampleListsDlg, public Ui::TEquivalenceDlg {
  Q_OBJECT
public:
  explicit TEquivalenceDlg(QWidget* parent = nullptr);

  // The limits read at close: 0 when both edits are blank.
  double UpperBound = 0;
  double LowerBound = 0;
  bool BoundsArePercent = false;

  void FormShow() override;
  bool FormCloseQuery() override;

public slots:
  void GrpBtnClick() override;

protected:
  void GroupingChanged(bool entered, bool date) override;

private:
  void FollowGroupList();
};

extern TEquivalenceDlg* EquivalenceDlg;

inline constexpr char NoEquivalenceVariableMessage[] = "No variable selected for analysis";
inline constexpr char NoSetVariableMessage[] = "No grouping variable selected for analysis";
inline constexpr char UpperBoundMessage[] = "Upper bound must be a valid number";
inline constexpr char LowerBoundMessage[] = "Lower bound must be a valid number";
inline constexpr char EqualBoundsMessage[] =
    "Upper and lower bounds are the same - lower bound should be specified as a negative number";
inline constexpr char UpperBelowLowerMessage[] = "Upper bound is less than the lower bound";
inline constexpr char PositiveLowerBoundWarning[] = "Warning - lower bound is greater than zero.";
inline constexpr char MixedBoundsMessage[] = "Upper and lower bounds must both be specified as % or valid numbers";
