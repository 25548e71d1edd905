/*
 * Runs four variable-choice dialogs on one shared base, which moves entries between source and
 * target lists. A derived constructor builds its widgets, records them in P, sets its option
 * fields and then calls BindButtons, in that order, because the base reaches the controls through
 * P. FillLists loads the sources, FormShow prepares a showing, the click slots move entries, and
 * CloseQuery judges the choice and reads the chosen columns. The seasonal dialog also keeps its
 * season count and start month in step with the shared SeasonDlg.
 */
#include "PlotDialogs.h"

#include <QCheckBox>
#include <QLabel>
#include <QListWidget>
#include <QPushButton>
#include <QSignalBlocker>

#include "FormRegistry.h"
#include "HelpLibrary.h"
#include "SeasonDlg.h"
#include "StringList.h"
#include "RowSelection.h"

TScatterplotDlg* ScatterplotDlg = nullptr;
TSeasonPlotDlg* SeasonPlotDlg = nullptr;
TCuSumPlotDlg* CuSumPlotDlg = nullptr;
TBoxPlotDlg* BoxPlotDlg = nullptr;
QUILL_REGISTER_FORM(TScatterplotDlg, new TScatterplotDlg());
QUILL_REGISTER_FORM(TSeasonPlotDlg, new TSeasonPlotDlg());
QUILL_REGISTER_FORM(TCuSumPlotDlg, new TCuSumPlotDlg());
QUILL_REGISTER_FORM(TBoxPlotDlg, new TBoxPlotDlg());

void TPlotVariablesDlg::FillLists(const TStringList& columnList, bool datesApart, bool skipDates) {
  for (QListWidget* list : {P.VarList, P.DateList, P.XList, P.Ylist, P.Zlist, P.GrpList, P.LabelList})
    if (list) list->clear();
  // Entry 0 is left out. An entry whose object is not a TInteger has no column number to look up,
  // so it does not count as a date and goes to VarList.
  for (int c = 1; c < columnList.Count(); ++c) {
    const auto* column = dynamic_cast<const TInteger*>(columnList.Objects(c));
    const bool date = column && ColumnIs(Kinds.DateColumns, column->Value);
    if (date && skipDates) continue;
    AddEntry(date && datesApart ? P.DateList : P.VarList, columnList[c], column);
  }
}

void TPlotVariablesDlg::BindButtons() {
  // A toggle shows "<" while its target holds an entry (its enabled state
  // stays); otherwise ">" enabled exactly when its source has entries.
  KeepColumnOrder(P.DateList);
  KeepColumnOrder(P.VarList);
  // The source chosen here has to match the one XbtnClick passes to Toggle, or the button's state
  // would follow the wrong list.
  AddButton(P.XBtn, P.DateList ? P.DateList : P.VarList, P.XList, TButtonRule::ToggleKeepState);
  AddButton(P.GrpBtn, P.VarList, P.GrpList, TButtonRule::ToggleKeepState);
  if (P.LabelList) AddButton(P.LabelBtn, P.VarList, P.LabelList, TButtonRule::ToggleKeepState);
  AddButton(P.Ybtn, P.VarList, P.Ylist, YToggle ? TButtonRule::ToggleKeepState : TButtonRule::Move);
  AddButton(P.ZBtn, P.VarList, P.Zlist, TButtonRule::Move);
  AddButton(P.ExcludeYbtn, P.Ylist, P.VarList, TButtonRule::Move);
  AddButton(P.EXcludeZBtn, P.Zlist, P.VarList, TButtonRule::Move);
}

// The entry at index must exist in source. A refusal is explained to the user here, so callers
// just stop; ckNone lets any column through.
bool TPlotVariablesDlg::Passes(TCheck check, const QListWidget* source, int index) const {
  const int column = ItemColumn(source->item(index));
  if (check == ckNumeric && ColumnIs(Kinds.TextColumns, column)) {
    MessageDlg("Selected variable is not numeric", TMsgDlgType::mtInformation, mbOK);
    return false;
  }
  if (check == ckDate && !ColumnIs(Kinds.DateColumns, column)) {
    MessageDlg("Date variable is not recognised as a date/time variable\rCheck format of variable in input data",
               TMsgDlgType::mtInformation, mbOK);
    return false;
  }
  return true;
}

void TPlotVariablesDlg::Toggle(QListWidget* source, QListWidget* target, TCheck check) {
  if (target->count() > 0) {
    // An entry not selected is only selected: the next click moves it.
    const int i = GetFirstSelection(target);
    MoveSelected(target, source);
    SetItem(target, i);
    return;
  }
  const int i = GetFirstSelection(source);
  if (i < 0 || !Passes(check, source, i)) return;
  // Narrows a multiple selection to its first entry, since the target holds one: with rows 2 and 4
  // selected, only row 2 moves.
  for (int k = 0; k < source->count(); ++k) source->item(k)->setSelected(k == i);
  MoveSelected(source, target);
  SetItem(source, i);
}

// Unlike Toggle, this adds to whatever target already holds, but still one entry per click and
// none from a text column.
void TPlotVariablesDlg::Add(QListWidget* target) {
  const int i = GetFirstSelection(P.VarList);
  if (i < 0 || !Passes(ckNumeric, P.VarList, i)) return;
  for (int k = 0; k < P.VarList->count(); ++k) P.VarList->item(k)->setSelected(k == i);
  MoveSelected(P.VarList, target);
  SetItem(P.VarList, i);
}

void TPlotVariablesDlg::Remove(QListWidget* target) {
  const int i = GetFirstSelection(target);
  if (i >= 0) {
    MoveSelected(target, P.VarList);
    SetItem(target, i);
  }
  if (SelectAfterRemove && target->count() > 0) SetItem(target, 0);
}

void TPlotVariablesDlg::XbtnClick() { Toggle(P.DateList ? P.DateList : P.VarList, P.XList, XCheck); }
void TPlotVariablesDlg::GrpBtnClick() { Toggle(P.VarList, P.GrpList, ckNone); }
void TPlotVariablesDlg::YbtnClick() { Add(P.Ylist); }
void TPlotVariablesDlg::ExcludeYbtnClick() { Remove(P.Ylist); }

void TPlotVariablesDlg::SortListChkClick() {
  // Sorting has to be off before the column order is restored, as a sorting list would put the
  // entries back in text order. With the box checked, RestoreColumnOrder returns at once.
  P.VarList->setSortingEnabled(P.SortListChk->isChecked());
  if (P.VarList->isSortingEnabled()) P.VarList->sortItems();
  RestoreColumnOrder();
  P.VarList->update();
}

void TPlotVariablesDlg::RestoreColumnOrder() {
  if (P.SortListChk->isChecked() || P.VarList->count() == 0) return;
  SortList(P.VarList, false);
}

void TPlotVariablesDlg::FormShow() {
  if (DateChoice) {
    QWidget* label = P.DateVarLabel;
    ShowDateChoice(P.DateList, P.XList, {label, P.XBtn});
    SetItem(P.DateList, 0);
  }
  // The dialog is reused, so a Cancel from the last showing must be forgotten, or CloseQuery would
  // accept an incomplete choice.
  Cancelled = false;
  if (P.VarList->count() > 0) P.VarList->setCurrentRow(0);
  SetItem(P.VarList, 0);
  // The box is set from the list's real sorting state, with its signals held back so that this
  // does not pass for a change by the user.
  const QSignalBlocker quiet(P.SortListChk);
  P.SortListChk->setChecked(P.VarList->isSortingEnabled());
}

void TPlotVariablesDlg::TakeColumns() {
  if (P.GrpList->count() > 0) GroupColumn = FirstColumn(P.GrpList);
}

bool TPlotVariablesDlg::CloseQuery(int) {
  BeforeCloseCheck();
  // With NeedX false, as in the box plot, one Y entry is enough; otherwise one Y entry without an
  // X entry is incomplete.
  const bool complete = (!NeedX || P.XList->count() > 0) && P.Ylist->count() > 0;
  const bool canClose = complete || Cancelled;
  if (!canClose) MessageDlg(IncompleteMessage, TMsgDlgType::mtError, mbOK);
  // By default the columns are read even when the close is refused. GroupOnlyOnClose limits that
  // to a close that goes ahead, a cancelled one included.
  if (canClose || !GroupOnlyOnClose) TakeColumns();
  return canClose;
}

void TPlotVariablesDlg::HelpBtnClick() { help::ShowHelpContext(HelpContext()); }

TScatterplotDlg::TScatterplotDlg(QWidget* parent) : TPlotVariablesDlg(parent) {
  setupUi(this);
  // The values are positional and must follow the field order of TParts. The null DateList makes X
  // draw on VarList.
  P = {VarList, nullptr, XList, Ylist, Zlist, GrpList, LabelList, XBtn, Ybtn, ExcludeYbtn, ZBtn, EXcludeZBtn,
       GrpBtn, LabelBtn, HelpBtn, SortListChk, nullptr};
  BindButtons();
  setFixedSize(sizeHint());
}

void TScatterplotDlg::TakeColumns() {
  TPlotVariablesDlg::TakeColumns();
  if (LabelList->count() > 0) LabelColumn = FirstColumn(LabelList);
}

TCuSumPlotDlg::TCuSumPlotDlg(QWidget* parent) : TPlotVariablesDlg(parent) {
  setupUi(this);
  P = {VarList, DateList, XList, Ylist, nullptr, GrpList, nullptr, XBtn, Ybtn, ExcludeYbtn, nullptr, nullptr,
       GrpBtn, nullptr, HelpBtn, SortListChk, DateVarLabel};
  DateChoice = true;
  BindButtons();
  setFixedSize(sizeHint());
}

TBoxPlotDlg::TBoxPlotDlg(QWidget* parent) : TPlotVariablesDlg(parent) {
  setupUi(this);
  P = {VarList, DateList, XList, Ylist, nullptr, GrpList, nullptr, XBtn, Ybtn, ExcludeYbtn, nullptr, nullptr,
       GrpBtn, nullptr, HelpBtn, SortListChk, DateVarLabel};
  XCheck = ckDate;
  // X may stay empty here, but an entry that is put there must be a date column.
  NeedX = false;
  SelectAfterRemove = false;
  GroupOnlyOnClose = true;
  IncompleteMessage = "No variables selected for analysis";
  BindButtons();
  setFixedSize(sizeHint());
}

TSeasonPlotDlg::TSeasonPlotDlg(QWidget* parent) : TPlotVariablesDlg(parent) {
  setupUi(this);
  // There is no remove button for Y: with YToggle set, Ybtn both fills and empties Ylist.
  P = {VarList, DateList, XList, Ylist, nullptr, GrpList, nullptr, XBtn, Ybtn, nullptr, nullptr, nullptr,
       GrpBtn, nullptr, HelpBtn, SortListChk, DatevarLabel};
  XCheck = ckDate;
  DateChoice = true;
  YToggle = true;
  IncompleteMessage = "No variables selected for analysis";
  BindButtons();
  setFixedSize(sizeHint());
}

int TSeasonPlotDlg::NumberofSeasonsIndex() const {
  // The place in this array is the index, so SetNumberofSeasonsIndex must list the buttons in the
  // same order. With none checked the result is 0.
  const QRadioButton* buttons[] = {Seasons0, Seasons1, Seasons2, Seasons3, Seasons4, Seasons5};
  for (int i = 0; i < 6; ++i)
    if (buttons[i]->isChecked()) return i;
  return 0;
}

void TSeasonPlotDlg::SetNumberofSeasonsIndex(int index) {
  QRadioButton* buttons[] = {Seasons0, Seasons1, Seasons2, Seasons3, Seasons4, Seasons5};
  if (index >= 0 && index < 6) buttons[index]->setChecked(true);
}

void TSeasonPlotDlg::GetSeasons(TDynamicIntegerArray& seasons) const {
  if (SeasonDlg) SeasonDlg->GetSeasons(seasons);
}

void TSeasonPlotDlg::NumberofSeasonsClick() {
  if (SeasonDlg) SeasonDlg->SetSeasons(NumberofSeasonsIndex(), StartMonth->currentIndex());
}

void TSeasonPlotDlg::Button3Click() {
  if (!SeasonDlg) return;
  if (ModalUI().ShowModal(*SeasonDlg) == mrOk) {
    // The season dialog's own starts and exclusions stay as they are.
    SetNumberofSeasonsIndex(SeasonDlg->GetSeasonsIndex());
    // A month change would run StartMonthChange, whose SetSeasons call would overwrite what the
    // season dialog has just accepted.
    const QSignalBlocker quiet(StartMonth);
    StartMonth->setCurrentIndex(SeasonDlg->GetFirstMonth());
  } else {
    // After any other result, this dialog's count and month are sent to SeasonDlg again.
    NumberofSeasonsClick();
  }
}

void TSeasonPlotDlg::FormShow() {
  TPlotVariablesDlg::FormShow();
  NumberofSeasonsClick();
}

void TSeasonPlotDlg::BeforeCloseCheck() {
  // Index 5 is the annual choice. The test is switched off rather than the close refused, so the
  // base check alone decides whether the dialog closes.
  if (KruskalChk->isChecked() && NumberofSeasonsIndex() == 5) {
    MessageDlg("You cannot do a Kruskal-Wallis test for seasonal differences on annual data",
               TMsgDlgType::mtInformation, mbOK);
    KruskalChk->setChecked(false);
  }
}
