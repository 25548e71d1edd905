/*
 * Lets the user pick a date column and build an event criterion of one or two conditions.
 * FillLists sorts the columns by kind, so Kinds must be set before it runs; FormShow then prepares
 * the controls, and FormCloseQuery validates them before it writes GroupColumn and CriteriaText.
 * Criteria and the column getters read the controls anew on each call instead of a stored copy.
 * Combo items carry their grid column as data, with -1 standing for none throughout.
 */
#include "EventDlg.h"

#include <QComboBox>
#include <QLineEdit>
#include <QListWidget>
#include <QRadioButton>

#include "CellValues.h"
#include "FormRegistry.h"
#include "HelpLibrary.h"
#include "RowSelection.h"
#include "SeasonDlg.h"
#include "StringList.h"
#include "TextUtils.h"
#include "TrendOptionsDlg.h"

TEventDlg* EventDlg = nullptr;
QUILL_REGISTER_FORM(TEventDlg, new TEventDlg());

namespace {
// An item carries its grid column by value, as the variable lists do: the
// column list a load frees is never pointed into.
int ItemColumnAt(const QComboBox* box, int index) {
  // An index of -1 and the blank first item of GrpList, which has no data, both come out as -1.
  const QVariant column = index < 0 ? QVariant() : box->itemData(index);
  return column.isValid() ? column.toInt() : -1;
}

void AddColumn(QComboBox* box, const std::string& text, const TInteger* column) {
  box->addItem(QString::fromStdString(text), column ? column->Value : -1);
}
}  // namespace

TEventDlg::TEventDlg(QWidget* parent) : TDialogForm(parent) {
  setupUi(this);
  // The control pointers exist only after setupUi, so this cannot move above it.
  Seasons = {{NumberofSeasons0, NumberofSeasons1, NumberofSeasons2, NumberofSeasons3, NumberofSeasons4,
              NumberofSeasons5},
             StartMonth};
  StartMonth->setMaxVisibleItems(12);
  KeepColumnOrder(DateList);
  AddButton(XBtn, DateList, XList, TButtonRule::Toggle);
}

void TEventDlg::HelpBtnClick() { help::ShowHelpContext(172); }

void TEventDlg::FillLists(const TStringList& columnList) {
  DateList->clear();
  XList->clear();
  GrpList->clear();
  Variable1->clear();
  Variable2->clear();
  GrpList->addItem("");
  for (int c = 1; c < columnList.Count(); ++c) {
    const auto* column = dynamic_cast<const TInteger*>(columnList.Objects(c));
    const int col = column ? column->Value : -1;
    if (ColumnIs(Kinds.DateColumns, col)) {
      AddEntry(DateList, columnList[c], column);
      // A date column goes into DateList alone, so it can be neither a by-group variable nor part
      // of a condition.
      continue;
    }
    AddColumn(GrpList, columnList[c], column);
    if (ColumnIs(Kinds.NumericColumns, col)) {
      AddColumn(Variable1, columnList[c], column);
      AddColumn(Variable2, columnList[c], column);
    }
  }
  GrpList->setCurrentIndex(0);
  // Qt selects the first item added to an empty combo box, so both boxes are cleared explicitly.
  // Otherwise the first numeric column would pass as the user's choice at close.
  Variable1->setCurrentIndex(-1);
  Variable2->setCurrentIndex(-1);
}

void TEventDlg::GetSeasons(TDynamicIntegerArray& seasons) const {
  // Without a season dialog the caller gets an empty array, not its previous contents.
  if (SeasonDlg) SeasonDlg->GetSeasons(seasons);
  else seasons = TDynamicIntegerArray();
}

int TEventDlg::Variable1Column() const {
  return ItemColumnAt(Variable1, Variable1->currentIndex());
}

int TEventDlg::Variable2Column() const {
  return ItemColumnAt(Variable2, Variable2->currentIndex());
}

std::string TEventDlg::Join() const { return Trim(Condition3->currentText().toStdString()); }

TEventCondition TEventDlg::Condition(const QComboBox* variable, const QComboBox* condition,
                                     const QLineEdit* text) const {
  TEventCondition c;
  const int column = ItemColumnAt(variable, variable->currentIndex());
  c.VariableChosen = column >= 0;
  // Tested against Kinds again, so the condition itself records whether its column is numeric.
  c.VariableNumeric = column >= 0 && ColumnIs(Kinds.NumericColumns, column);
  c.Comparison = condition->currentText().toStdString();
  c.Threshold = text->text().toStdString();
  return c;
}

TEventCriteria TEventDlg::Criteria() const {
  TEventCriteria criteria;
  criteria.Condition1 = Condition(Variable1, Condition1, Text1);
  criteria.Condition2 = Condition(Variable2, Condition2, Text2);
  criteria.Join = Condition3->currentText().toStdString();
  return criteria;
}

void TEventDlg::XBtnClick() {
  const TColumnKinds& kinds = Kinds;
  ToggleMove(DateList, XList, [&kinds](int column) { return ColumnIs(kinds.DateColumns, column); }, NotADateMessage);
}

void TEventDlg::ConditionsFor(QComboBox* condition) {
  // Refilling would lose the chosen comparison, so its position is kept: 3 selects " <=" again.
  // With nothing chosen, -1 becomes 0 and the comparison starts as " >".
  const int index = std::max(condition->currentIndex(), 0);
  condition->clear();
  condition->addItems({" >", " <", " >=", " <=", " =", " <>"});
  condition->setCurrentIndex(index);
}

void TEventDlg::Condition3Change() {
  // A join that is blank after trimming disables the whole second condition, and FormCloseQuery
  // then skips its checks because Variable2 is disabled.
  const bool joined = !Join().empty();
  for (QWidget* w : std::initializer_list<QWidget*>{Variable2, Condition2, Text2}) w->setEnabled(joined);
}

void TEventDlg::FormShow() {
  // AfterClose saves this index on every close, cancelled ones included, and it is restored before
  // the seasons are applied below.
  StartMonth->setCurrentIndex(StartMonthIndex);
  ShowDateChoice(DateList, XList, {XBtn, DateVarLabel});
  // A single date column is chosen at once, but the dialog looks as at every
  // later opening: the date lists shown and the chosen date's list enabled.
  for (QWidget* w : std::initializer_list<QWidget*>{DateList, XBtn, DateVarLabel}) w->setVisible(true);
  XList->setEnabled(true);
  NumberofSeasonsClick();
  SetButtons();
  // While this is true FormCloseQuery accepts without checking anything, so it must be false at
  // each opening.
  Cancelled = false;
}

bool TEventDlg::FormCloseQuery() {
  if (Cancelled) return true;
  if (XList->count() == 0 || Variable1->currentIndex() < 0) {
    MessageDlg(NoTrendVariablesMessage, TMsgDlgType::mtError, mbOK);
    return false;
  }
  // True only for a second variable that is both usable and chosen; it also decides whether the
  // second threshold is checked below.
  const bool second = Variable2->isEnabled() && Variable2->currentIndex() >= 0;
  if (Variable2->isEnabled()) {
    if (second && Join().empty()) {
      MessageDlg(SelectSecondaryComparisonMessage, TMsgDlgType::mtError, mbOK);
      return false;
    }
    // Join and second variable must come together: either one alone is refused, while leaving both
    // out is a valid single condition.
    if (!second && !Join().empty()) {
      MessageDlg(SelectSecondaryVariableMessage, TMsgDlgType::mtError, mbOK);
      return false;
    }
  }
  // A threshold that is no number made no record qualify without a word.
  for (auto [variable, text, used] : {std::tuple{Variable1, Text1, true}, std::tuple{Variable2, Text2, second}}) {
    if (used && !IsCensoredNumber(Trim(text->text().toStdString()))) {
      MessageDlg("Enter a number to compare " + variable->currentText().toStdString() + " with",
                 TMsgDlgType::mtError, mbOK);
      return false;
    }
  }
  const int group = GrpList->currentIndex();
  GroupColumn = group > 0 ? ItemColumnAt(GrpList, group) : -1;
  // Reached only after every check has passed, so a refused close keeps the text and group of the
  // last accepted one.
  CriteriaText = {"Event criteria used:"};
  auto line = [](const QComboBox* v, const QComboBox* c, const QLineEdit* t) {
    // The comparison items begin with a space, so "Flow", " >" and "10" give "Flow  > 10" with two
    // spaces before the sign.
    return v->currentText().toStdString() + " " + c->currentText().toStdString() + " " + t->text().toStdString();
  };
  CriteriaText.push_back(line(Variable1, Condition1, Text1));
  if (!Join().empty()) CriteriaText.push_back(Condition3->currentText().toStdString());
  if (Variable2->currentIndex() >= 0) CriteriaText.push_back(line(Variable2, Condition2, Text2));
  return true;
}
