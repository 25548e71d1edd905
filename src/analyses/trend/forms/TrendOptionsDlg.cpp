/*
 * Implements one option dialog for three forms, working on the widgets through the pointer table C
 * instead of through each form's own members. A derived constructor builds its widgets and calls
 * Bind, which fills C and ends in Bound; nothing that touches C may run earlier. FillLists then
 * supplies the columns, FormShow prepares each showing, and the slots move entries and enable
 * controls. Season choices are pushed into the shared SeasonDlg and read back from there, while
 * FormCloseQuery checks the lists and records the group and covariate columns.
 */
#include "TrendOptionsDlg.h"

#include <QCheckBox>
#include <QComboBox>
#include <QGroupBox>
#include <QLabel>
#include <QListWidget>
#include <QPushButton>
#include <QRadioButton>
#include <QSignalBlocker>
#include <QSpinBox>
#include <algorithm>
#include <vector>

#include "FormRegistry.h"
#include "HelpLibrary.h"
#include "RowSelection.h"
#include "SeasonDlg.h"
#include "StringList.h"
#include "TrendDialogs.h"

QUILL_REGISTER_FORM(TMannKendallDlg, new TMannKendallDlg());
QUILL_REGISTER_FORM(TKendallDlg, new TKendallDlg());
QUILL_REGISTER_FORM(TAutoCorrelationDlg, new TAutoCorrelationDlg());

TMannKendallDlg* MannKendallDlg = nullptr;
TKendallDlg* KendallDlg = nullptr;
TAutoCorrelationDlg* AutoCorrelationDlg = nullptr;

TTrendOptionsDlg::TTrendOptionsDlg(TVariant variant, QWidget* parent) : TDialogForm(parent), Variant(variant) {}

void TTrendOptionsDlg::Bound() {
  C.StartMonth->setMaxVisibleItems(12);
  KeepColumnOrder(C.DateList);
  KeepColumnOrder(C.VarList);
  AddButton(C.XBtn, C.DateList, C.XList, TButtonRule::ToggleKeepState);
  for (auto [button, target] : {std::pair{C.Ybtn, C.Ylist}, {C.GrpBtn, C.GrpList}, {C.FlowBtn, C.FlowList}})
    AddButton(button, C.VarList, target, TButtonRule::ToggleKeepState);
}

QList<QRadioButton*> TTrendOptionsDlg::Items(QGroupBox* group) const {
  QList<QRadioButton*> items = group->findChildren<QRadioButton*>();
  // The position in name order is the index the callers see, so renaming a button can change its
  // meaning. The comparison is by text: a name ending in 10 would sort before one ending in 2.
  std::sort(items.begin(), items.end(),
            [](QRadioButton* a, QRadioButton* b) { return a->objectName() < b->objectName(); });
  return items;
}

int TTrendOptionsDlg::CheckedIndex(QGroupBox* group) const {
  const QList<QRadioButton*> items = Items(group);
  for (int i = 0; i < items.size(); ++i)
    if (items[i]->isChecked()) return i;
  return -1;
}

int TTrendOptionsDlg::DuplicatesIndex() const { return CheckedIndex(C.Duplicates); }

int TTrendOptionsDlg::NumberofSeasonsIndex() const { return CheckedIndex(C.NumberofSeasons); }

void TTrendOptionsDlg::SetNumberofSeasonsIndex(int index) {
  const QList<QRadioButton*> items = Items(C.NumberofSeasons);
  // An index outside the group, such as the -1 of CheckedIndex, leaves the present choice as it
  // is.
  if (index >= 0 && index < items.size()) items[index]->setChecked(true);
}

int TTrendOptionsDlg::GetMethod() const {
  if (C.LinearBtn->isChecked()) return 4;
  if (C.GamBtn->isChecked()) return 3;
  if (C.LowessBtn->isChecked()) return 2;
  if (C.LogBtn->isChecked()) return 1;
  return 0;
}

void TTrendOptionsDlg::GetMethodName(std::string& name) const {
  if (C.NoneBtn->isChecked()) name = "none";
  if (C.LogBtn->isChecked()) name = "log-log";
  if (C.LowessBtn->isChecked()) name = "lowess";
  if (C.GamBtn->isChecked()) name = "gam";
  if (C.LinearBtn->isChecked()) name = "linear";
}

void TTrendOptionsDlg::GetSeasons(TDynamicIntegerArray& seasons) const {
  if (SeasonDlg) SeasonDlg->GetSeasons(seasons);
  else seasons = TDynamicIntegerArray();
}

bool TTrendOptionsDlg::Accepts(TAccept accept, int column) const {
  switch (accept) {
    case TAccept::Date: return ColumnIs(Kinds.DateColumns, column);
    // Looser than Numeric: a column listed in none of the kinds passes here but is refused as a
    // covariate.
    case TAccept::NotText: return !ColumnIs(Kinds.TextColumns, column);
    case TAccept::Numeric: return ColumnIs(Kinds.NumericColumns, column);
    case TAccept::Any: break;
  }
  return true;
}

void TTrendOptionsDlg::MoveButton(QListWidget* source, QListWidget* target, TAccept accept) {
  ToggleMove(source, target, [this, accept](int column) { return Accepts(accept, column); },
             accept == TAccept::Date ? NotADateMessage : NotNumericMessage);
}

void TTrendOptionsDlg::XbtnClick() { MoveButton(C.DateList, C.XList, TAccept::Date); }
void TTrendOptionsDlg::YBtnClick() { MoveButton(C.VarList, C.Ylist, TAccept::NotText); }
void TTrendOptionsDlg::GrpBtnClick() { MoveButton(C.VarList, C.GrpList, TAccept::Any); }

void TTrendOptionsDlg::FlowBtnClick() {
  MoveButton(C.VarList, C.FlowList, TAccept::Numeric);
  if (C.FlowList->count() == 0) {
    // Without a covariate no adjustment method applies. setChecked does not emit clicked, so
    // FlowGroupClick is called to disable the parameter boxes as well.
    C.NoneBtn->setChecked(true);
    FlowGroupClick();
  }
}

void TTrendOptionsDlg::FlowGroupClick() {
  const bool lowess = C.LowessBtn->isChecked();
  const bool gam = C.GamBtn->isChecked();
  for (QWidget* w : std::initializer_list<QWidget*>{C.AlphaEdit, C.AlphaLabel, C.NiterationsEdit, C.niterationslabel})
    w->setEnabled(lowess);
  C.GamEdit->setEnabled(gam);
  C.GamLabel->setEnabled(gam);
}

void TTrendOptionsDlg::DuplicatesClick() {
  if (Variant == vkSeasonal) return;  // its season controls are always enabled
  // Index 1 is the second button in name order; any other choice, or none (-1), disables the
  // season controls.
  const bool median = DuplicatesIndex() == 1;
  for (QWidget* w : std::initializer_list<QWidget*>{C.NumberofSeasons, C.StartMonth, C.Label3}) w->setEnabled(median);
  if (Variant == vkMannKendall) C.Button3->setEnabled(median);
}

void TTrendOptionsDlg::SortListChkClick() {
  SortList(C.VarList, C.SortListChk->isChecked());
}

void TTrendOptionsDlg::NumberofSeasonsClick() {
  // Sends season count and start month together, which is why StartMonthChange can simply call
  // this method.
  if (SeasonDlg) SeasonDlg->SetSeasons(NumberofSeasonsIndex(), C.StartMonth->currentIndex());
}

void TTrendOptionsDlg::StartMonthChange() { NumberofSeasonsClick(); }

void TTrendOptionsDlg::Button3Click() {
  if (!SeasonDlg) return;
  if (ModalUI().ShowModal(*SeasonDlg) == mrOk) {
    const int index = SeasonDlg->GetSeasonsIndex();
    if (index != NumberofSeasonsIndex()) {
      SetNumberofSeasonsIndex(index);
      NumberofSeasonsClick();
    }
    // Keeps the box from signalling its change: a StartMonthChange run from it would call
    // SetSeasons again over the definition just accepted.
    const QSignalBlocker quiet(C.StartMonth);
    C.StartMonth->setCurrentIndex(SeasonDlg->GetFirstMonth());
  } else {
    // When the season dialog is not accepted, the definition is set again from this dialog's own
    // controls.
    NumberofSeasonsClick();
    StartMonthChange();
  }
}

void TTrendOptionsDlg::CancelBtnClick() { CancelClick(); }

void TTrendOptionsDlg::HelpBtnClick() { help::ShowHelpContext(Variant == vkSeasonal ? 167 : 181); }

void TTrendOptionsDlg::FillLists(const TStringList& columnList, const TColumnKinds& kinds) {
  // Stored before the loop because Accepts reads Kinds to tell the date columns.
  Kinds = kinds;
  for (QListWidget* list : {C.VarList, C.XList, C.Ylist, C.FlowList, C.GrpList, C.DateList}) list->clear();
  for (int c = 1; c < columnList.Count(); ++c) {
    const auto* column = dynamic_cast<const TInteger*>(columnList.Objects(c));
    const bool date = column && Accepts(TAccept::Date, column->Value);
    AddEntry(date ? C.DateList : C.VarList, columnList[c], column);
  }
}

void TTrendOptionsDlg::FormShow() {
  ShowDateChoice(C.DateList, C.XList, {C.XBtn, C.DateVarLabel});
  // SeasonDlg is shared with other dialogs, so this form's own season choice is set again at each
  // showing.
  NumberofSeasonsClick();
  StartMonthChange();
  SetItem(C.VarList, 0);
  {
    const QSignalBlocker quiet(C.SortListChk);
    C.SortListChk->setChecked(C.VarList->isSortingEnabled());
  }
  if (C.FlowList->count() == 0) {
    C.NoneBtn->setChecked(true);
    FlowGroupClick();
  }
  Cancelled = false;
}

bool TTrendOptionsDlg::FormCloseQuery() {
  bool canClose;
  if (C.XList->count() > 0 && C.Ylist->count() > 0) {
    // With date and variable present, only a covariate without a method blocks closing. CloseQuery
    // comes here whatever the modal result, so Cancelled must be set for an incomplete dialog to
    // close.
    canClose = C.FlowList->count() == 0 || !C.NoneBtn->isChecked() || Cancelled;
    if (!canClose) MessageDlg(NoMethodMessage, TMsgDlgType::mtError, mbOK);
  } else {
    canClose = Cancelled;
    if (!canClose) MessageDlg(NoTrendVariablesMessage, TMsgDlgType::mtError, mbOK);
  }
  // Both columns are written only while their list holds an entry, and the covariate also needs a
  // method; otherwise the earlier number stays. To learn whether a group is in use, test the list,
  // not the number.
  if (C.GrpList->count() > 0) GroupColumn = FirstColumn(C.GrpList);
  if (C.FlowList->count() > 0 && !C.NoneBtn->isChecked()) CovariateColumn = FirstColumn(C.FlowList);
  return canClose;
}

TMannKendallDlg::TMannKendallDlg(QWidget* parent) : TTrendOptionsDlg(vkMannKendall, parent) {
  setupUi(this);
  // Needs the widgets made by setupUi, since Bind copies their pointers into C and Bound uses them
  // at once.
  Bind(*static_cast<Ui::TMannKendallDlg*>(this));
}

TKendallDlg::TKendallDlg(QWidget* parent) : TTrendOptionsDlg(vkSeasonal, parent) {
  setupUi(this);
  // The vkSeasonal variant makes DuplicatesClick return at once and selects help page 167.
  Bind(*static_cast<Ui::TKendallDlg*>(this));
}

TAutoCorrelationDlg::TAutoCorrelationDlg(QWidget* parent) : TTrendOptionsDlg(vkAutoCorrelation, parent) {
  setupUi(this);
  // For this variant DuplicatesClick switches the season group and start month but leaves Button3
  // alone.
  Bind(*static_cast<Ui::TAutoCorrelationDlg*>(this));
}
