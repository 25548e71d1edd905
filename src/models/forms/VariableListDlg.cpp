/*
 * Moves variables between a candidate list and the target lists of a derived dialog, and rebuilds
 * them from the data's columns. The derived constructor must call BindLists before anything else
 * is used, since the other methods work through L. FillLists then stores the column kinds that
 * FirstSelectedIs checks, and FormShow prepares the selection and the sort box. A null YList
 * switches off the dependent's handling, except in ListsChosen.
 */
#include "VariableListDlg.h"

#include <QCheckBox>
#include <QListWidget>
#include <QPushButton>

#include "HelpLibrary.h"
#include "RowSelection.h"
#include "StringList.h"

TVariableListDlg::TVariableListDlg(QWidget* parent) : TDialogForm(parent) {}

void TVariableListDlg::BindLists(const TListControls& controls) {
  L = controls;
  KeepColumnOrder(L.VarList);
  AddButton(L.IncludeXbtn, L.VarList, L.Xlist, TButtonRule::Move);
  AddButton(L.ExcludeXBtn, L.Xlist, L.VarList, TButtonRule::Move);
  // IncludeYBtn gets no rule here; SetButtons works out its state.
  if (L.YList) AddButton(L.ExcludeYbtn, L.YList, L.VarList, TButtonRule::Move);
  AddButton(L.IncGrpBtn, L.VarList, L.GrpList, TButtonRule::MoveOne);
  AddButton(L.ExGrpBtn, L.GrpList, L.VarList, TButtonRule::Move);
}

void TVariableListDlg::SetButtons() {
  TVariableLists::SetButtons();
  if (L.YList) L.IncludeYBtn->setEnabled(L.YList->count() != 1);
}

bool TVariableListDlg::FirstSelectedIs(bool dateAllowed) {
  const int first = GetFirstSelection(L.VarList);
  // With nothing selected the check passes without a message. Only the first selected entry is
  // tested, even when several are about to move.
  if (first < 0) return true;
  const int column = ItemColumn(L.VarList->item(first));
  const bool numeric = ColumnIs(Kinds.NumericColumns, column);
  const bool date = ColumnIs(Kinds.DateColumns, column);
  if (numeric || (dateAllowed && date)) return true;
  MessageDlg(dateAllowed ? "Selected variable is not a date or numeric" : "Selected variable is not numeric",
             TMsgDlgType::mtInformation, mbOK);
  return false;
}

void TVariableListDlg::IncludeXBtnClick() {
  if (!FirstSelectedIs(true)) return;
  // The hook runs before the move, while Xlist still holds its old entries.
  IndependentsAdding();
  MoveAndReselect(L.VarList, L.Xlist);
}

void TVariableListDlg::ExcludeXBtnClick() {
  IndependentsRemoving();
  MoveAndReselect(L.Xlist, L.VarList);
}

void TVariableListDlg::IncludeYBtnClick() {
  if (!L.YList || !FirstSelectedIs(false)) return;
  MoveAndReselect(L.VarList, L.YList);
}

void TVariableListDlg::ExcludeYBtnClick() {
  if (L.YList) MoveAndReselect(L.YList, L.VarList);
}

void TVariableListDlg::IncGrpBtnClick() { MoveAndReselect(L.VarList, L.GrpList); }

void TVariableListDlg::ExGrpBtnClick() { MoveAndReselect(L.GrpList, L.VarList); }

void TVariableListDlg::SortListChkClick() { SortList(L.VarList, L.SortListChk->isChecked()); }

void TVariableListDlg::CancelBtnClick() { CancelClick(); }

void TVariableListDlg::FormShow() {
  Cancelled = false;
  SetItem(L.VarList, 0);
  // Signals are blocked so that showing the current sort state does not set off the check box's
  // own handler.
  L.SortListChk->blockSignals(true);
  L.SortListChk->setChecked(L.VarList->isSortingEnabled());
  L.SortListChk->blockSignals(false);
}

void TVariableListDlg::HelpBtnClick() { help::ShowHelpContext(HelpContext); }

// The targets are settled before the candidates, because a column still listed in a target is left
// out of VarList. Without a data change each target is judged by itself, so one may be emptied
// while another is kept.
void TVariableListDlg::FillLists(const TStringList& columnList, const TColumnKinds& kinds) {
  Kinds = kinds;
  std::vector<QListWidget*> targets = {L.Xlist, L.GrpList};
  if (L.YList) targets.push_back(L.YList);
  if (DataChanged) {
    DataChanged = false;
    for (QListWidget* list : targets) list->clear();
    IndependentsCleared();
  } else {
    for (QListWidget* list : targets)
      if (!StillNamesAColumn(list, columnList)) {
        list->clear();
        if (list == L.Xlist) IndependentsCleared();
      }
  }
  L.VarList->clear();
  // Column 0 is the record column, so the candidates start at 1.
  for (int c = 1; c < columnList.Count(); ++c) {
    const auto* column = dynamic_cast<const TInteger*>(columnList.Objects(c));
    const QString text = QString::fromStdString(columnList[c]);
    // An entry without a column number is compared as -1.
    const int value = column ? column->Value : -1;
    // The By-group column kept from the last use is not offered again
    // among the variables.
    if (!NotListed(L.Xlist, text, value) || (L.YList && !NotListed(L.YList, text, value)) ||
        !NotListed(L.GrpList, text, value))
      continue;
    AddEntry(L.VarList, columnList[c], column);
  }
}

// An empty group list leaves GroupColumn at its last value.
void TVariableListDlg::TakeGroupColumn() {
  if (L.GrpList->count() > 0) GroupColumn = ItemColumn(L.GrpList->item(0));
}

// Passing true requires a bound YList, which is read without a null test.
bool TVariableListDlg::ListsChosen(bool needDependent) {
  if ((needDependent && L.YList->count() == 0) || L.Xlist->count() == 0) {
    MessageDlg(NoVariablesMessage, TMsgDlgType::mtError, mbOK);
    return false;
  }
  return true;
}
