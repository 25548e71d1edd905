/*
 * Moves columns between the variable lists of a dialog and keeps the split date in step with the
 * grouping list. A derived form calls Bind once its widgets exist; after that the lists can be
 * filled, and an accepted close settles the date before the form's own FormCloseQuery runs. The
 * enabled state of DatePick doubles as the record that the grouping column holds dates, so
 * DateSplit and CloseQuery both read it.
 */
#include "SampleListsDlg.h"

#include <QCheckBox>
#include <QDateEdit>
#include <QLabel>
#include <QListWidget>
#include <QPushButton>
#include <QSignalBlocker>
#include <cmath>

#include "HelpLibrary.h"
#include "NumEdits.h"
#include "RowSelection.h"
#include "StringList.h"
#include "TrendOptionsDlg.h"
#include "TypedDateEdit.h"

namespace {
// The Julian day of day 0 of the program's dates (30 December 1899).
constexpr qint64 DateZeroJulianDay = 2415019;
}  // namespace

TSampleListsDlg::TSampleListsDlg(QWidget* parent) : TDialogForm(parent) {}

void TSampleListsDlg::Bound() {
  KeepColumnOrder(C.VarList);
  AddButton(C.IncludeXBtn, C.VarList, C.XList, TButtonRule::Move);
  AddButton(C.ExcludeXbtn, C.XList, C.VarList, TButtonRule::Move);
  AddButton(C.Ybtn, C.VarList, C.Ylist, TButtonRule::Toggle);
  AddButton(C.GrpBtn, C.VarList, C.GrpList, TButtonRule::Toggle);
}

void TSampleListsDlg::HelpBtnClick() { help::ShowHelpContext(HelpContext); }

void TSampleListsDlg::FillLists(const TStringList& columnList) {
  for (QListWidget* list : {C.VarList, C.XList, C.Ylist, C.GrpList}) list->clear();
  for (int c = 1; c < columnList.Count(); ++c)
    AddEntry(C.VarList, columnList[c], dynamic_cast<const TInteger*>(columnList.Objects(c)));
  C.DatePick->setEnabled(false);
  C.DateLabel->setEnabled(false);
  // No grouping variable is chosen in the new lists: the sides of a split
  // date of other data went on being offered as the reference sets.
  GroupingChanged(false, false);
}

bool TSampleListsDlg::CloseQuery(int modalResult) {
  if (modalResult != mrOk) return true;
  if (C.DatePick->isEnabled() && !C.DatePick->TakeTypedDate()) return false;
  return FormCloseQuery();
}

bool TSampleListsDlg::DateSplit() const { return C.Ylist->count() > 0 && C.DatePick->isEnabled(); }

// Gives whole days: 31 December 1899, Julian day 2415020, comes out as 1.0.
TDateTime TSampleListsDlg::SplitDate() const {
  return static_cast<double>(C.DatePick->date().toJulianDay() - DateZeroJulianDay);
}

// The time of day is dropped by floor, not by the cast, so that a date before day 0 also goes to
// its own day: -0.25 becomes -1, where a cast would give 0.
void TSampleListsDlg::SetSplitDate(TDateTime date) {
  C.DatePick->setDate(QDate::fromJulianDay(static_cast<qint64>(std::floor(date)) + DateZeroJulianDay));
}

void TSampleListsDlg::FormShow() {
  SetItem(C.VarList, 0);
  {
    // Only mirrors the list's sorting here; blocked so that showing the dialog sends no change
    // signal.
    const QSignalBlocker quiet(C.SortListChk);
    C.SortListChk->setChecked(C.VarList->isSortingEnabled());
  }
  Cancelled = false;
}

void TSampleListsDlg::IncludeXBtnClick() {
  const TColumnKinds& kinds = Kinds;
  IncludeIf(C.VarList, C.XList, [&kinds](int column) { return !ColumnIs(kinds.TextColumns, column); },
            NotNumericMessage);
}

void TSampleListsDlg::ExcludeXbtnClick() { MoveAndReselect(C.XList, C.VarList); }

void TSampleListsDlg::YbtnClick() {
  // Read before the move, which changes the count: an empty list means a column is coming in, not
  // going back.
  const bool entering = C.Ylist->count() == 0;
  ToggleMove(C.VarList, C.Ylist);
  bool date = false;
  if (entering && C.Ylist->count() > 0) {
    const int column = ItemColumn(C.Ylist->item(0));
    date = ColumnIs(Kinds.DateColumns, column);
    if (date) {
      const double earliest = Kinds.DateMin[column], latest = Kinds.DateMax[column];
      // The range is set before the date, because the picker holds its date within the range in
      // force, which may still be that of another column.
      C.DatePick->setDateRange(QDate::fromJulianDay(static_cast<qint64>(std::floor(earliest)) + DateZeroJulianDay),
                               QDate::fromJulianDay(static_cast<qint64>(std::floor(latest)) + DateZeroJulianDay));
      // Proposes the middle of the data: days 100 to 201 give 150.5, shown as day 150.
      SetSplitDate((earliest + latest) / 2);
    }
  }
  C.DatePick->setEnabled(date);
  C.DateLabel->setEnabled(date);
  GroupingChanged(C.Ylist->count() > 0, date);
}

void TSampleListsDlg::GrpBtnClick() { ToggleMove(C.VarList, C.GrpList); }

void TSampleListsDlg::SortListChkClick() { SortList(C.VarList, C.SortListChk->isChecked()); }

// One variable alone fails, and so do three without a grouping variable or a grouping variable
// with nothing to analyse.
bool TSampleListsDlg::VariablesChosen() const {
  const int x = C.XList->count(), y = C.Ylist->count();
  return (x == 2 && y == 0) || (x >= 1 && y == 1);
}
