#include "FilterDlg.h"

#include <QDate>
#include <algorithm>

#include "CellValues.h"
#include "Checks.h"
#include "DateTime.h"
#include "FormRegistry.h"
#include "HelpLibrary.h"
#include "QuilloraneMain.h"
#include "StringList.h"

QUILL_REGISTER_FORM(TFilterDlg, new TFilterDlg());

TFilterDlg* FilterDlg = nullptr;

namespace {
const char* const kComparisons[] = {" =", " >", " <", " >=", " <=", " <>"};

std::string Text(const QComboBox* box) { return box->currentText().toStdString(); }
std::string Text(const QLineEdit* edit) { return edit->text().toStdString(); }

double PickerDate(const QDateEdit* picker) {
  const QDate d = picker->date();
  TDateTime date = 0;
  return TryEncodeDate(d.year(), d.month(), d.day(), date) ? date : 0;
}

QDate PickerDateOf(TDateTime date) {
  int year = 0, month = 0, day = 0;
  DecodeDate(date, year, month, day);
  return QDate(year, month, day);
}

bool IsNumericColumn(int column) {
  return Main && FilterColumnIsNumeric(Main->Kinds(), column);
}
}  // namespace

TFilterDlg::TFilterDlg(QWidget* parent) : TDialogForm(parent) {
  setupUi(this);
  setObjectName("FilterDlg");
  setWindowFlag(Qt::MSWindowsFixedSizeDialogHint);
  // Every comparison from the start, "=" shown until one is chosen.
  for (QComboBox* condition : {Condition1, Condition2}) {
    condition->clear();
    for (const char* c : kComparisons) condition->addItem(c);
  }
  Condition1->setCurrentIndex(0);
  Condition2->setCurrentIndex(-1);
  FirstDate = Date1->date();
}

int TFilterDlg::ItemColumn(const QComboBox* list) {
  if (list->currentIndex() < 0) return -1;
  const QVariant column = list->currentData();
  return column.isValid() ? column.toInt() : -1;
}

void TFilterDlg::FillVariables(const TStringList& columnList) {
  for (QComboBox* list : {Variable1, Variable2}) {
    list->clear();
    // Each item carries its grid column by value, never a pointer into the
    // column list, which a load frees.
    for (int i = 0; i < columnList.Count(); ++i) {
      const auto* column = dynamic_cast<const TInteger*>(columnList.Objects(i));
      list->addItem(QString::fromStdString(columnList[i]), column ? column->Value : -1);
    }
    list->setCurrentIndex(-1);
  }
}

std::pair<int, int> TFilterDlg::TakeVariables() {
  const std::pair<int, int> chosen{ItemColumn(Variable1), ItemColumn(Variable2)};
  Variable1->clear();
  Variable2->clear();
  return chosen;
}

void TFilterDlg::GiveVariables(const TStringList& columnList, std::pair<int, int> chosen) {
  FillVariables(columnList);
  for (const auto& [list, column] : {std::pair{Variable1, chosen.first}, std::pair{Variable2, chosen.second}})
    for (int i = 0; i < list->count(); ++i)
      if (column >= 0 && list->itemData(i).toInt() == column)
        list->setCurrentIndex(i);
}

void TFilterDlg::Reset() {
  Variable1->clear();
  Variable2->clear();
  RemoveFilterChk->setChecked(false);
  REtainPreviousFilter->setChecked(false);
  // Every condition as the dialog first showed it: a comparison or a date
  // kept beside a blank variable looked like a filter that OK would apply.
  Condition1->setCurrentIndex(0);
  Condition2->setCurrentIndex(-1);
  Condition3->setCurrentIndex(0);
  for (QLineEdit* value : {Text1, Text2}) {
    value->clear();
    value->setVisible(true);
  }
  for (TFilterDatePicker* date : {Date1, Date2}) {
    // No bounds of the last data's dates until a date column is chosen.
    date->clearMinimumDate();
    date->clearMaximumDate();
    date->setDate(FirstDate);
    date->setVisible(false);
  }
}

void TFilterDlg::FormShow() {
  Cancelled = true;  // keeps the check-box coupling quiet
  RemoveFilterChk->setChecked(false);
  REtainPreviousFilter->setChecked(false);
  Cancelled = false;
  EnableFirstCondition(true);
  Date1->FollowYear();
  Date2->FollowYear();
  // The keys go to the first choice, not to the OK of the last showing.
  Variable1->setFocus();
}

void TFilterDlg::EnableFirstCondition(bool enabled) {
  for (QWidget* w : std::initializer_list<QWidget*>{Variable1, VariableLabel1, ConditionLabel1, HintLabel, Text1,
                                                    Date1, Condition1})
    w->setEnabled(enabled);
}

void TFilterDlg::Variable1Change() {
  if (auto* list = qobject_cast<QComboBox*>(sender())) VariableChosen(list);
}

void TFilterDlg::VariableChosen(QComboBox* variable) {
  const bool first = variable == Variable1;
  QComboBox* condition = first ? Condition1 : Condition2;
  QLineEdit* value = first ? Text1 : Text2;
  TFilterDatePicker* date = first ? Date1 : Date2;
  // A comparison chosen before the variable stays: ">" then Ozone then 50
  // is "Ozone > 50" (it went back to "=" without a word). "=" where none
  // was chosen.
  if (condition->currentIndex() < 0) condition->setCurrentIndex(0);
  const int column = ItemColumn(variable);
  // The record column holds record numbers, compared as numbers.
  const bool isDate = Main && column > 0 && ColumnIs(Main->DateColumns, column);
  value->setVisible(!isDate);
  date->setVisible(isDate);
  if (isDate) {
    // A date outside the column's dates is refused as typed, as in the
    // analyses' split boxes: it took 15/06/80 for a column of 1973.
    date->setDateRange(PickerDateOf(Main->DateMin[column]), PickerDateOf(Main->DateMax[column]));
    date->FollowYear();
  }
}

void TFilterDlg::Condition3Change() {
  if (REtainPreviousFilter->isChecked()) {
    MessageDlg("You can only use previous filter \"and\" a new filter condition", TMsgDlgType::mtInformation, mbOK);
    Condition3->setCurrentIndex(1);
    return;
  }
  const bool joined = Condition3->currentIndex() > 0;
  for (QWidget* w : std::initializer_list<QWidget*>{Condition2, Variable2, Text2, Date2}) w->setEnabled(joined);
}

void TFilterDlg::Text1Exit() {
  if (auto* field = qobject_cast<QLineEdit*>(sender())) ValueFieldLeft(field);
}

void TFilterDlg::ValueFieldLeft(QLineEdit* field) {
  QComboBox* condition = field == Text1 ? Condition1 : Condition2;
  const std::string op = Text(condition);
  if (HasWildcard(Text(field)) && std::string(TrimCell(op)) != "=") {
    MessageDlg("Wildcard only valid for =, not " + op, TMsgDlgType::mtError, mbOK);
    condition->setCurrentIndex(condition->findText(" ="));
  }
}

void TFilterDlg::RemoveFilterChkClick() {
  if (Cancelled || RemoveFilterChk->isHidden()) return;
  REtainPreviousFilter->setChecked(!RemoveFilterChk->isChecked());
}

void TFilterDlg::REtainPreviousFilterClick() {
  if (Cancelled) return;
  RemoveFilterChk->setChecked(!REtainPreviousFilter->isChecked());
  const bool retained = REtainPreviousFilter->isChecked() && !RemoveFilterChk->isHidden();
  EnableFirstCondition(!retained);
  if (REtainPreviousFilter->isChecked()) {
    Condition3->setCurrentIndex(1);
    for (QWidget* w : std::initializer_list<QWidget*>{Condition2, Variable2, Text2, Date2}) w->setEnabled(true);
  }
}

void TFilterDlg::CancelBtnClick() { CancelClick(); }

void TFilterDlg::HelpBtnClick() { help::ShowHelpContext(178); }

bool TFilterDlg::OKBtnClick() {
  // The date without its time of day, written as the date format shows it;
  // a date still being typed counts as typed, and one refused keeps the
  // dialog open.
  for (TFilterDatePicker* picker : {Date1, Date2})
    if (!picker->TakeTypedDate()) return false;
  if (Date1->isVisibleTo(this)) Text1->setText(QString::fromStdString(DateToStr(PickerDate(Date1))));
  if (Date2->isVisibleTo(this)) Text2->setText(QString::fromStdString(DateToStr(PickerDate(Date2))));
  return true;
}

bool TFilterDlg::CloseQuery(int modalResult) {
  if (Cancelled || modalResult != mrOk) return true;
  if (!OKBtnClick()) return false;
  if (Variable2->isEnabled() && !RemoveFilterChk->isChecked()) {
    const bool second = !TrimCell(Text(Variable2)).empty();
    const bool joiner = !TrimCell(Text(Condition3)).empty();
    if (second && !joiner) {
      MessageDlg("Select secondary conditional comparison", TMsgDlgType::mtError, mbOK);
      return false;
    }
    if (joiner && !second) {
      MessageDlg("Select secondary variable", TMsgDlgType::mtError, mbOK);
      return false;
    }
  }
  // OK without a first variable applied no condition and took the data
  // as unfiltered, whatever the dialog showed beside it.
  if (!RemoveFilterChk->isChecked() && Variable1->isEnabled() && ItemColumn(Variable1) < 0) {
    MessageDlg("Select a variable to filter on", TMsgDlgType::mtError, mbOK);
    Variable1->setFocus();
    return false;
  }
  // A numeric condition needs a number (or a pattern) to compare with.
  if (!RemoveFilterChk->isChecked()) {
    const bool joined = !TrimCell(Text(Condition3)).empty();
    const struct {
      QComboBox* Variable;
      QLineEdit* Value;
      bool Used;
    } conditions[] = {{Variable1, Text1, Variable1->isEnabled()}, {Variable2, Text2, joined}};
    for (const auto& c : conditions) {
      if (!c.Used || !IsNumericColumn(ItemColumn(c.Variable)) || NumericFilterValueValid(Text(c.Value))) continue;
      MessageDlg("Enter a number to compare " + Text(c.Variable) + " with", TMsgDlgType::mtError, mbOK);
      c.Value->setFocus();
      return false;
    }
  }
  return true;
}

void TFilterDlg::ShowSettings(const TFilterSettings& s) {
  const auto choose = [](QComboBox* list, int column) {
    list->setCurrentIndex(column >= 0 ? list->findData(column) : -1);
  };
  const auto comparison = [](QComboBox* list, const std::string& text) {
    list->setCurrentIndex(text.empty() ? -1 : list->findText(QString::fromStdString(text)));
  };
  Cancelled = true;  // keeps the check-box coupling quiet
  Condition3->setCurrentIndex(std::max(0, Condition3->findText(QString::fromStdString(s.Joiner))));
  REtainPreviousFilter->setChecked(s.RetainPrevious);
  Cancelled = false;
  const struct {
    QComboBox *Variable, *Condition;
    QLineEdit* Value;
    TFilterDatePicker* Date;
    const TFilterCondition& Shown;
  } conditions[] = {{Variable1, Condition1, Text1, Date1, s.First}, {Variable2, Condition2, Text2, Date2, s.Second}};
  for (const auto& c : conditions) {
    choose(c.Variable, c.Shown.Column);
    VariableChosen(c.Variable);
    comparison(c.Condition, c.Shown.Comparison);
    c.Value->setText(QString::fromStdString(c.Shown.Value));
    if (c.Date->isVisibleTo(this)) c.Date->setDate(PickerDateOf(c.Shown.Date));
  }
  const bool joined = Condition3->currentIndex() > 0;
  for (QWidget* w : std::initializer_list<QWidget*>{Condition2, Variable2, Text2, Date2}) w->setEnabled(joined);
}

TFilterSettings TFilterDlg::Settings() const {
  TFilterSettings s;
  s.First.Column = ItemColumn(Variable1);
  s.First.Enabled = Variable1->isEnabled();
  s.First.Comparison = Text(Condition1);
  s.First.Value = Text(Text1);
  s.First.Date = PickerDate(Date1);
  s.Second.Column = ItemColumn(Variable2);
  s.Second.Comparison = Text(Condition2);
  s.Second.Value = Text(Text2);
  s.Second.Date = PickerDate(Date2);
  s.Joiner = Text(Condition3);
  s.RetainPrevious = REtainPreviousFilter->isChecked();
  return s;
}
