/*
 * Gathers statistic, sample-size and descriptor columns by moving entries between VarList and
 * three target lists. The type buttons steer it: GrpTypeClick reveals the description tab, and
 * HoldsR decides whether sample sizes apply. ChosenForR remembers the kind for which columns were
 * picked, as 0 or 1, or -1 for none yet, so that a change of kind can send them back.
 * FormCloseQuery refuses a choice whose statistic or sample sizes are incomplete.
 */
#include "FDRDlg.h"

#include <QListWidget>
#include <QRadioButton>

#include "FormRegistry.h"
#include "HelpLibrary.h"
#include "StringList.h"

tFDRDlg* FDRDlg = nullptr;
QUILL_REGISTER_FORM(tFDRDlg, new tFDRDlg());

tFDRDlg::tFDRDlg(QWidget* parent) : TDialogForm(parent) {
  setupUi(this);
  PageControl1->setTabVisible(PageControl1->indexOf(tabDescription), false);
  KeepColumnOrder(VarList);
  AddButton(IncludeYBtn, VarList, YList, TButtonRule::Move);
  AddButton(ExcludeYbtn, YList, VarList, TButtonRule::Move);
  AddButton(DEXBtn, Dlist, VarList, TButtonRule::Move);
  AddButton(DincBtn, VarList, Dlist, TButtonRule::MoveOne);
}

int tFDRDlg::TypeIndex() const {
  const QRadioButton* items[] = {GrpType0, GrpType1, GrpType2, GrpType3};
  for (int i = 0; i < 4; ++i)
    if (items[i]->isChecked()) return i;
  return -1;
}

void tFDRDlg::SetTypeIndex(int index) {
  QRadioButton* items[] = {GrpType0, GrpType1, GrpType2, GrpType3};
  // Exclusive buttons cannot all be cleared while they are exclusive.
  for (QRadioButton* item : items) item->setAutoExclusive(false);
  // An index of -1 matches no button and so clears all four.
  for (int i = 0; i < 4; ++i) items[i]->setChecked(i == index);
  for (QRadioButton* item : items) item->setAutoExclusive(true);
}

void tFDRDlg::FillLists(const TStringList& columnList) {
  for (QListWidget* list : {Dlist, Xlist, YList, VarList}) list->clear();
  // With the lists empty no kind is remembered, so the next type click has nothing to move back.
  ChosenForR = -1;
  for (int c = 1; c < columnList.Count(); ++c)
    AddEntry(VarList, columnList[c], dynamic_cast<const TInteger*>(columnList.Objects(c)));
}

void tFDRDlg::SetButtons() {
  TVariableLists::SetButtons();
  // The sample-size buttons are not among those registered by AddButton in the constructor, so
  // they get their state here, and only while that list is in use.
  if (chkUnequalSampleSize->isChecked() && HoldsR()) {
    IncludeXbtn->setEnabled(VarList->count() > 0);
    ExcludeXBtn->setEnabled(Xlist->count() > 0);
  }
}

void tFDRDlg::FormShow() {
  SetTypeIndex(-1);
  // Signals are blocked so that resetting the page is not handled as a page change by the user.
  PageControl1->blockSignals(true);
  PageControl1->setCurrentWidget(TabSheet1);
  PageControl1->setTabVisible(PageControl1->indexOf(tabDescription), false);
  PageControl1->blockSignals(false);
  // The choices of the last use stay: the statistic and sample-size
  // columns until a type of the other kind of values is chosen, the
  // descriptor for either kind.
  SetItem(VarList, 0);
  // The box only mirrors the list's present sorting; its signal would start a sort.
  SortListChk->blockSignals(true);
  SortListChk->setChecked(VarList->isSortingEnabled());
  SortListChk->blockSignals(false);
  Cancelled = false;
}

void tFDRDlg::MoveAllBack(QListWidget* list) {
  // MoveSelected works on the selection, so the rows are selected first.
  for (int i = 0; i < list->count(); ++i) list->item(i)->setSelected(true);
  MoveSelected(list, VarList);
  SortList(VarList, SortListChk->isChecked());
}

void tFDRDlg::GrpTypeClick() {
  // Columns chosen as p-values are not r values, nor the other way round:
  // a type of the other kind starts the statistic and sample-size lists
  // anew (they were read as the new kind).
  if (TypeIndex() >= 0 && ChosenForR >= 0 && ChosenForR != int(HoldsR())) {
    MoveAllBack(YList);
    MoveAllBack(Xlist);
    SetItem(VarList, 0);
    ChosenForR = -1;
  }
  PageControl1->setTabVisible(PageControl1->indexOf(tabDescription), true);
  // Must precede the next call, which reads this enabled state.
  chkUnequalSampleSize->setEnabled(HoldsR());
  chkUnequalSampleSizeClick();
  // The call above enables both sample-size buttons whatever the lists hold; SetButtons then
  // narrows them to lists that have entries.
  if (Xlist->isEnabled()) SetButtons();
}

void tFDRDlg::chkUnequalSampleSizeClick() {
  const bool enabled = chkUnequalSampleSize->isEnabled();
  // At most one of the two groups is enabled: the column list when the box is ticked, the single
  // size when it is not, and neither when the box is disabled.
  const bool variable = enabled && chkUnequalSampleSize->isChecked();
  const bool same = enabled && !chkUnequalSampleSize->isChecked();
  for (QWidget* w : std::initializer_list<QWidget*>{Label3, Label4, Xlist, IncludeXbtn, ExcludeXBtn})
    w->setEnabled(variable);
  for (QWidget* w : std::initializer_list<QWidget*>{Label6, Label7, SampleSizeEdit}) w->setEnabled(same);
}

void tFDRDlg::Include(QListWidget* target) {
  if (GetFirstSelection(VarList) < 0) return;
  MoveSelected(VarList, target);
  // Without a type the kind is unknown, so the mark is left as it was.
  if (TypeIndex() >= 0) ChosenForR = HoldsR();
  // Choosing a size column discards the single size; 0 counts as not entered at close.
  if (target == Xlist) SampleSizeEdit->SetValue(0);
  SetItem(VarList, 0);
}

void tFDRDlg::Exclude(QListWidget* source) {
  // Taken before the move changes the rows, so the selection can return to the same position.
  const int first = GetFirstSelection(source);
  MoveSelected(source, VarList);
  SetItem(source, first);
  SetItem(VarList, 0);
}

void tFDRDlg::DincBtnClick() {
  MoveSelected(VarList, Dlist);
  SetItem(VarList, 0);
}

void tFDRDlg::DEXBtnClick() {
  MoveSelected(Dlist, VarList);
  SetItem(VarList, 0);
}

void tFDRDlg::SortListChkClick() { SortList(VarList, SortListChk->isChecked()); }

void tFDRDlg::CancelBtnClick() { CancelClick(); }

void tFDRDlg::BitBtn1Click() { help::ShowHelpContext(180); }

bool tFDRDlg::CloseQuery(int modalResult) { return modalResult != mrOk || FormCloseQuery(); }

bool tFDRDlg::FormCloseQuery() {
  if (Cancelled) return true;
  SampleSizeEdit->ReadValue();
  FDRLevelEdit->ReadValue();
  if (YList->count() == 0) {
    MessageDlg(NoStatisticColumnMessage, TMsgDlgType::mtError, mbOK);
    return false;
  }
  bool ok = true;
  // Sample sizes matter for r values only; other types skip both branches.
  if (HoldsR() && chkUnequalSampleSize->isChecked()) {
    if (Xlist->count() == 0) {
      MessageDlg(NoSampleSizeColumnsMessage, TMsgDlgType::mtError, mbOK);
      ok = false;
    }
    // Each statistic column needs its own size column: 3 against 2 is refused. With no size column
    // at all, both messages appear.
    if (YList->count() != Xlist->count()) {
      MessageDlg(SampleSizeColumnsMismatchMessage, TMsgDlgType::mtError, mbOK);
      ok = false;
    }
  } else if (HoldsR() && SampleSizeEdit->Value() == 0) {
    MessageDlg(NoSampleSizeMessage, TMsgDlgType::mtError, mbOK);
    ok = false;
  }
  return ok;
}
