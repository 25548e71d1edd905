/*
 * Runs the options dialog for loess: variables move between a source list and the predictor,
 * response and weight lists, and the buttons follow what the lists hold. Variables moved back are
 * put in column order again unless the list is sorted. Closing with OK needs a response and a
 * predictor.
 */
#include "LoessDlg.h"

#include <QGroupBox>
#include <QListWidget>
#include <QRadioButton>

#include "FormRegistry.h"
#include "HelpLibrary.h"
#include "ModalUI.h"
#include "ui_LoessDlg.h"

QUILL_REGISTER_FORM(TLoessDlg, new TLoessDlg());

TLoessDlg* LoessDlg = nullptr;

TLoessDlg::TLoessDlg(QWidget* parent) : TDialogForm(parent), ui(new Ui::TLoessDlg) {
  ui->setupUi(this);
  DataChanged = true;
  KeepColumnOrder(ui->VarList);
  AddButton(ui->IncludeXbtn, ui->VarList, ui->Xlist, TButtonRule::Move);
  AddButton(ui->ExcludeXBtn, ui->Xlist, ui->VarList, TButtonRule::Move);
  AddButton(ui->IncludeYBtn, ui->VarList, ui->YList, TButtonRule::MoveOne);
  AddButton(ui->ExcludeYbtn, ui->YList, ui->VarList, TButtonRule::Move);
  AddButton(ui->IncWBtn, ui->VarList, ui->WeightList, TButtonRule::MoveOne);
  AddButton(ui->ExcWBtn, ui->WeightList, ui->VarList, TButtonRule::Move);
}

TLoessDlg::~TLoessDlg() { delete ui; }

// Gives the position of the checked button among the group's radio buttons, or -1 if none is
// checked. The number follows the order of the child objects, so rearranging them in the form
// changes its meaning.
int TLoessDlg::ItemIndex(const QGroupBox* group) {
  const QList<QRadioButton*> buttons = group->findChildren<QRadioButton*>();
  for (int i = 0; i < buttons.size(); ++i)
    if (buttons[i]->isChecked()) return i;
  return -1;
}

void TLoessDlg::BeforeShow() {
  if (ui->VarList->count() > 0) ui->VarList->setCurrentRow(0);
  Cancelled = false;
  SetButtons();
  ui->SortListChk->setChecked(ui->VarList->isSortingEnabled());
  // The next move of a variable enables it again when it applies.
  ui->NormaliseChk->setEnabled(false);
  // No click has happened yet on showing, so the handler is called to match the group to the link.
  LinkfunctionClick();
}

bool TLoessDlg::CloseQuery(int modalResult) {
  (void)modalResult;
  if (!Cancelled && (ui->YList->count() == 0 || ui->Xlist->count() == 0)) {
    MessageDlg("No variables selected for analysis", TMsgDlgType::mtError, mbOK);
    return false;
  }
  return true;
}

void TLoessDlg::CancelBtnClick() { CancelClick(); }

void TLoessDlg::BitBtn1Click() { help::ShowHelpContext(171); }

void TLoessDlg::SetButtons() {
  TVariableLists::SetButtons();
  // Normalising is offered from two predictors up; with one it is disabled.
  ui->NormaliseChk->setEnabled(ui->Xlist->count() > 1);
}

void TLoessDlg::IncludeXBtnClick() {
  if (GetFirstSelection(ui->VarList) < 0) return;
  MoveAndReselect(ui->VarList, ui->Xlist);
}

void TLoessDlg::ExcludeXBtnClick() {
  const int i = GetFirstSelection(ui->Xlist);
  MoveSelected(ui->Xlist, ui->VarList);
  RestoreColumnOrder();
  SetItem(ui->Xlist, i);
}

// Serves the response and weight buttons; a sender other than the weight button means the
// response.
void TLoessDlg::IncludeYBtnClick() {
  QListWidget* target = sender() == ui->IncWBtn ? ui->WeightList : ui->YList;
  const int i = GetFirstSelection(ui->VarList);
  if (i == -1) return;
  // One entry: the first selected one.
  SelectEntry(ui->VarList, i);
  MoveAndReselect(ui->VarList, target);
}

void TLoessDlg::ExcludeYBtnClick() {
  QListWidget* source = sender() == ui->ExcWBtn ? ui->WeightList : ui->YList;
  const int i = GetFirstSelection(source);
  if (i == -1) return;
  MoveSelected(source, ui->VarList);
  // Must follow the move, since it is the returned entries that need placing, and come before an
  // entry is selected by its row.
  RestoreColumnOrder();
  SetItem(ui->VarList, i);
  if (source->count() > 0) source->item(0)->setSelected(true);
}

void TLoessDlg::SortListChkClick() { SortList(ui->VarList, ui->SortListChk->isChecked()); }

// Does nothing while sorting is on, so the sorted order is left as it is.
void TLoessDlg::RestoreColumnOrder() {
  if (!ui->SortListChk->isChecked()) SortList(ui->VarList, false);
}

// RadioGroup3 applies to the identity link alone and is disabled for any other.
void TLoessDlg::LinkfunctionClick() { ui->RadioGroup3->setEnabled(ui->IdentityBtn->isChecked()); }
