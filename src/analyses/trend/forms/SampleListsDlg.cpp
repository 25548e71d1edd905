#include "SampleListsDlg.h"

#include <QCheckBox>
#include <QDateEdit>
#include <QLabel>
#include <QListWidget>
#include <QPushButton>
#include <QSignalBlocker>
#include <algorithm>
#include <cmath>

#include "NumEdits.h"
#include "RowSelection.h"
#include "StringList.h"
#include "TrendOptionsDlg.h"
#include "VariableListDlg.h"

namespace {
using TLists = TVariableListDlg;  // the shared list-entry routines
// The Julian day of day 0 of the program's dates (30 December 1899).
constexpr qint64 DateZeroJulianDay = 2415019;
}  // namespace

TSampleListsDlg::TSampleListsDlg(QWidget* parent) : TDialogForm(parent) {}

void TSampleListsDlg::Bound() {
  // The help file is not part of this program yet.
  C.HelpBtn->setEnabled(false);
  C.DatePick->setDisplayFormat("d/MM/yyyy");
}

void TSampleListsDlg::FillLists(const TStringList& columnList) {
  for (QListWidget* list : {C.VarList, C.XList, C.Ylist, C.GrpList}) list->clear();
  for (int c = 1; c < columnList.Count(); ++c)
    TLists::AddEntry(C.VarList, columnList[c], dynamic_cast<TInteger*>(columnList.Objects(c)));
  C.DatePick->setEnabled(false);
  C.DateLabel->setEnabled(false);
}

bool TSampleListsDlg::DateSplit() const { return C.Ylist->count() > 0 && C.DatePick->isEnabled(); }

TDateTime TSampleListsDlg::SplitDate() const {
  return static_cast<double>(C.DatePick->date().toJulianDay() - DateZeroJulianDay);
}

void TSampleListsDlg::SetSplitDate(TDateTime date) {
  C.DatePick->setDate(QDate::fromJulianDay(static_cast<qint64>(std::floor(date)) + DateZeroJulianDay));
}

void TSampleListsDlg::SetItem(QListWidget* list, int index) {
  list->clearSelection();
  if (list->count() > 0) {
    index = std::clamp(index, 0, list->count() - 1);
    list->item(index)->setSelected(true);
    list->setCurrentRow(index, QItemSelectionModel::NoUpdate);
  }
  SetButtons();
}

void TSampleListsDlg::SetButtons() {
  C.IncludeXBtn->setEnabled(C.VarList->count() > 0);
  C.ExcludeXbtn->setEnabled(C.XList->count() > 0);
  for (auto [button, target] : {std::pair{C.Ybtn, C.Ylist}, std::pair{C.GrpBtn, C.GrpList}}) {
    if (target->count() > 0) {
      button->setText("<");
      button->setEnabled(true);
    } else {
      button->setText(">");
      button->setEnabled(C.VarList->count() > 0);
    }
  }
}

void TSampleListsDlg::FormShow() {
  SetItem(C.VarList, 0);
  {
    const QSignalBlocker quiet(C.SortListChk);
    C.SortListChk->setChecked(C.VarList->isSortingEnabled());
  }
  Cancelled = false;
}

void TSampleListsDlg::IncludeXBtnClick() {
  const int first = TLists::GetFirstSelection(C.VarList);
  if (first < 0) return;
  if (ColumnIs(Kinds.TextColumns, TLists::ItemColumn(C.VarList->item(first)))) {
    MessageDlg(NotNumericMessage, TMsgDlgType::mtInformation, mbOK);
    return;
  }
  TLists::MoveSelected(C.VarList, C.XList);
  SetItem(C.VarList, first);
}

void TSampleListsDlg::ExcludeXbtnClick() {
  const int first = TLists::GetFirstSelection(C.XList);
  TLists::MoveSelected(C.XList, C.VarList);
  SetItem(C.XList, first);
}

void TSampleListsDlg::YbtnClick() {
  const bool entering = C.Ylist->count() == 0;
  TLists::ToggleMove(
      C.VarList, C.Ylist, [](int) { return true; }, "", [this](QListWidget* list, int index) { SetItem(list, index); });
  bool date = false;
  if (entering && C.Ylist->count() > 0) {
    const int column = TLists::ItemColumn(C.Ylist->item(0));
    date = ColumnIs(Kinds.DateColumns, column);
    if (date) {
      const double earliest = Kinds.DateMin[column], latest = Kinds.DateMax[column];
      C.DatePick->setDateRange(QDate::fromJulianDay(static_cast<qint64>(std::floor(earliest)) + DateZeroJulianDay),
                               QDate::fromJulianDay(static_cast<qint64>(std::floor(latest)) + DateZeroJulianDay));
      SetSplitDate((earliest + latest) / 2);
    }
  }
  C.DatePick->setEnabled(date);
  C.DateLabel->setEnabled(date);
  GroupingChanged(C.Ylist->count() > 0, date);
}

void TSampleListsDlg::GrpBtnClick() {
  TLists::ToggleMove(
      C.VarList, C.GrpList, [](int) { return true; }, "",
      [this](QListWidget* list, int index) { SetItem(list, index); });
}

void TSampleListsDlg::SortListChkClick() { TLists::SortList(C.VarList, C.SortListChk->isChecked()); }

bool TSampleListsDlg::VariablesChosen() const {
  const int x = C.XList->count(), y = C.Ylist->count();
  return (x == 2 && y == 0) || (x >= 1 && y == 1);
}
