/*
 * Turns the equivalence dialog's choices into plain fields for its caller. Showing the form and
 * clicking the group button both end in FollowGroupList, so the false-discovery-rate choice stays
 * tied to a by-group column being present. On a close that is not cancelled, FormCloseQuery checks
 * the variables, has ReadTypedBounds parse both limits, and then writes the public fields, even
 * when it refuses the close. OfferReferenceSets and ReadTypedBounds take their controls or text as
 * arguments, so they do not depend on this form.
 */
#include "EquivalenceDlg.h"

#include <QComboBox>

#include "NumberFormat.h"
#include "FormRegistry.h"
#include "TextUtils.h"

TEquivalenceDlg* EquivalenceDlg = nullptr;
QUILL_REGISTER_FORM(TEquivalenceDlg, new TEquivalenceDlg());

namespace {
// A bound's text: a number, or a number followed by "%" (what follows the
// first "%" is not read). False when it is neither.
bool ReadBound(const std::string& text, double& bound, bool& percent) {
  percent = false;
  if (TryTextToFloat(text, bound)) return true;
  const size_t sign = text.find('%');
  // The number stays as typed and is not divided by 100: "20%" gives bound 20 with percent true.
  if (sign == std::string::npos || !TryTextToFloat(text.substr(0, sign), bound)) return false;
  percent = true;
  return true;
}
}  // namespace

TEquivalenceDlg::TEquivalenceDlg(QWidget* parent) : TSampleListsDlg(parent) {
  setupUi(this);
  Bind(*this);
  HelpContext = 186;
}

void TEquivalenceDlg::FollowGroupList() {
  const bool grouped = GrpList->count() > 0;
  chkFdR->setEnabled(grouped);
  CaptionFDR->setEnabled(grouped);
  // A tick left on the disabled box would still read as chosen.
  if (!grouped) chkFdR->setChecked(false);
}

void TEquivalenceDlg::FormShow() {
  FollowGroupList();
  TSampleListsDlg::FormShow();
}

void TEquivalenceDlg::GrpBtnClick() {
  TSampleListsDlg::GrpBtnClick();
  FollowGroupList();
}

void OfferReferenceSets(QComboBox* referenceSite, bool dateSplit) {
  referenceSite->clear();
  if (dateSplit)
    referenceSite->addItems({"Data on or before the date split", "Data after the date split"});
  else
    referenceSite->addItems({"Grouping variable of first data item", "Grouping variable of last data item"});
  referenceSite->setCurrentIndex(0);
}

// The sides of a split date were still offered once the date column went
// back, where no split applies.
void TEquivalenceDlg::GroupingChanged(bool entered, bool date) { OfferReferenceSets(ReferenceSite, entered && date); }

void ReadTypedBounds(const std::string& upperText, const std::string& lowerText, bool checkOrder,
                     TTypedBounds& bounds, bool& ok) {
  bounds = TTypedBounds();
  const std::string upper = Trim(upperText), lower = Trim(lowerText);
  if (upper.empty() && lower.empty()) return;
  // A refusal does not return, so one close can show several boxes; ok is only ever cleared, never
  // set.
  auto refuse = [&ok](const char* message) {
    MessageDlg(message, TMsgDlgType::mtError, mbOK);
    ok = false;
  };
  bool upperPercent = false, lowerPercent = false;
  if (!ReadBound(upper, bounds.Upper, upperPercent)) refuse(UpperBoundMessage);
  if (!ReadBound(lower, bounds.Lower, lowerPercent)) refuse(LowerBoundMessage);
  if (checkOrder) {
    if (bounds.Upper == bounds.Lower) refuse(EqualBoundsMessage);
    else if (bounds.Upper < bounds.Lower) refuse(UpperBelowLowerMessage);
    if (bounds.Lower > 0) MessageDlg(PositiveLowerBoundWarning, TMsgDlgType::mtInformation, mbOK);
  }
  // ok may arrive false from the caller, and with checkOrder that alone suppresses this message.
  // "20%" with "-20" passes the order test as 20 against -20 and is refused here.
  if ((ok || !checkOrder) && upperPercent != lowerPercent) refuse(MixedBoundsMessage);
  bounds.Percent = lowerPercent;
}

bool TEquivalenceDlg::FormCloseQuery() {
  if (Cancelled) return true;
  bool ok = true;
  if (!VariablesChosen()) {
    MessageDlg(Ylist->count() > 0 ? NoEquivalenceVariableMessage : NoSetVariableMessage, TMsgDlgType::mtError, mbOK);
    ok = false;
  }
  TTypedBounds bounds;
  ReadTypedBounds(edtUpper->text().toStdString(), edtLower->text().toStdString(), true, bounds, ok);
  UpperBound = bounds.Upper;
  LowerBound = bounds.Lower;
  BoundsArePercent = bounds.Percent;
  edtAlpha->ReadValue();
  GroupColumn = FirstColumn(GrpList);
  return ok;
}
