#pragma once
// The equivalence dialog of independent and paired samples: the variables,
// the variable (or split date) defining the two sets, the by-group
// variable, the optional equivalence limits as amounts or percentages of
// the reference set's mean, the significance level and the
// false-discovery-rate adjustment.
#include <string>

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

class QComboBox;
// Fills the reference-set choice anew, item 0 chosen: the two sides of a
// split date (the first holds the split date itself), or the grouping
// variable's first and last value, also where no split applies any more.
void OfferReferenceSets(QComboBox* referenceSite, bool dateSplit);

inline constexpr char NoEquivalenceVariableMessage[] = "No variable selected for analysis";
inline constexpr char NoSetVariableMessage[] = "No grouping variable selected for analysis";
inline constexpr char UpperBoundMessage[] = "Upper bound must be a valid number";
inline constexpr char LowerBoundMessage[] = "Lower bound must be a valid number";
inline constexpr char EqualBoundsMessage[] =
    "Upper and lower bounds are the same - lower bound should be specified as a negative number";
inline constexpr char UpperBelowLowerMessage[] = "Upper bound is less than the lower bound";
inline constexpr char PositiveLowerBoundWarning[] = "Warning - lower bound is greater than zero.";
inline constexpr char MixedBoundsMessage[] = "Upper and lower bounds must both be specified as % or valid numbers";

// The equivalence limits typed in the upper and lower bound edits of the
// equivalence dialogs: each a number, or a number followed by "%" (a
// percentage). Both blank (after trimming) give 0 and 0 with no check.
// Otherwise each refusal is shown as its error box, in order: a bound that
// is not a number; with checkOrder, equal bounds or an upper bound below the
// lower one, then the warning (not a refusal) about a lower bound above 0;
// and one bound a percentage while the other is not (with checkOrder only
// while closing is still allowed). A refusal clears canClose.
struct TTypedBounds {
  double Upper = 0, Lower = 0;
  bool Percent = false;  // the lower bound was typed as a percentage
};
void ReadTypedBounds(const std::string& upperText, const std::string& lowerText, bool checkOrder,
                     TTypedBounds& bounds, bool& canClose);
