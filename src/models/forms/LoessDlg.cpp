#include "LoessDlg.h"

#include <QGroupBox>
#include <QListWidget>
#include <QRadioButton>

#include "FormRegistry.h"
#include "ModalUI.h"
#include "ui_LoessDlg.h"

QUILL_REGISTER_FORM(TLoessDlg, new TLoessDlg());

TLoessDlg* LoessDlg = nullptr;

TLoessDlg::TLoessDlg(QWidget* parent) : TDialogForm(parent), ui(new Ui::TLoessDlg) {
  ui->setupUi(this);
  DataChanged = true;
}

TLoessDlg::~TLoessDlg() { delete ui; }

int TLoessDlg::ItemIndex(const QGroupBox* group) {
  const QList<QRadioButton*> buttons = group->findChildren<QRadioButton*>();
  for (int i = 0; i < buttons.size(); ++i)
    if (buttons[i]->isChecked()) return i;
  return -1;
}

void TLoessDlg::AddItem(QListWidget* list, const std::string& name, int column) {
  auto* item = new QListWidgetItem(QString::fromStdString(name));
  item->setData(Qt::UserRole, column);
  list->addItem(item);
}

int TLoessDlg::ItemColumn(const QListWidget* list, int index) { return list->item(index)->data(Qt::UserRole).toInt(); }

void TLoessDlg::BeforeShow() {
  if (ui->VarList->count() > 0) ui->VarList->setCurrentRow(0);
  Cancelled = false;
  UpdateButtons();
  ui->SortListChk->setChecked(ui->VarList->isSortingEnabled());
  // The next move of a variable enables it again when it applies.
  ui->NormaliseChk->setEnabled(false);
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

// The help file is not part of this build; the button has nothing to open.
void TLoessDlg::BitBtn1Click() {}

void TLoessDlg::UpdateButtons() {
  const bool vars = ui->VarList->count() > 0;
  ui->IncludeXbtn->setEnabled(vars);
  ui->ExcludeXBtn->setEnabled(ui->Xlist->count() > 0);
  ui->IncludeYBtn->setEnabled(ui->YList->count() == 0 && vars);
  ui->ExcludeYbtn->setEnabled(ui->YList->count() > 0);
  ui->IncWBtn->setEnabled(vars && ui->WeightList->count() == 0);
  ui->ExcWBtn->setEnabled(ui->WeightList->count() > 0);
  ui->NormaliseChk->setEnabled(ui->Xlist->count() > 1);
}

int TLoessDlg::FirstSelected(const QListWidget* list) {
  for (int i = 0; i < list->count(); ++i)
    if (list->item(i)->isSelected()) return i;
  return -1;
}

void TLoessDlg::SelectNear(QListWidget* list, int index) {
  if (index < 0) index = 0;
  if (index >= list->count()) index = list->count() - 1;
  list->clearSelection();
  if (index >= 0) {
    list->item(index)->setSelected(true);
    list->setCurrentRow(index, QItemSelectionModel::Select);
  }
  UpdateButtons();
}

void TLoessDlg::MoveSelected(QListWidget* source, QListWidget* target) {
  for (int i = source->count() - 1; i >= 0; --i) {
    QListWidgetItem* item = source->item(i);
    if (!item->isSelected()) continue;
    bool listed = false;
    for (int t = 0; t < target->count() && !listed; ++t)
      listed = target->item(t)->text() == item->text() &&
               target->item(t)->data(Qt::UserRole) == item->data(Qt::UserRole);
    QListWidgetItem* taken = source->takeItem(i);
    if (listed) {
      delete taken;
    } else {
      taken->setSelected(false);
      target->addItem(taken);
    }
  }
}

void TLoessDlg::IncludeXBtnClick() {
  const int i = FirstSelected(ui->VarList);
  if (i == -1) return;
  MoveSelected(ui->VarList, ui->Xlist);
  SelectNear(ui->VarList, i);
}

void TLoessDlg::ExcludeXBtnClick() {
  const int i = FirstSelected(ui->Xlist);
  MoveSelected(ui->Xlist, ui->VarList);
  RestoreColumnOrder();
  SelectNear(ui->Xlist, i);
}

void TLoessDlg::IncludeYBtnClick() {
  QListWidget* target = sender() == ui->IncWBtn ? ui->WeightList : ui->YList;
  const int i = FirstSelected(ui->VarList);
  if (i == -1) return;
  target->addItem(ui->VarList->takeItem(i));
  target->item(target->count() - 1)->setSelected(false);
  SelectNear(ui->VarList, i);
}

void TLoessDlg::ExcludeYBtnClick() {
  QListWidget* source = sender() == ui->ExcWBtn ? ui->WeightList : ui->YList;
  const int i = FirstSelected(source);
  if (i == -1) return;
  MoveSelected(source, ui->VarList);
  RestoreColumnOrder();
  SelectNear(ui->VarList, i);
  if (source->count() > 0) source->item(0)->setSelected(true);
}

void TLoessDlg::SortListChkClick() {
  ui->VarList->setSortingEnabled(ui->SortListChk->isChecked());
  if (ui->SortListChk->isChecked()) ui->VarList->sortItems();
  RestoreColumnOrder();
  ui->VarList->update();
}

void TLoessDlg::RestoreColumnOrder() {
  if (ui->SortListChk->isChecked()) return;
  // Each item goes before the first with a larger column; equal columns keep
  // their order.
  std::vector<QListWidgetItem*> items;
  while (ui->VarList->count() > 0) items.push_back(ui->VarList->takeItem(0));
  for (QListWidgetItem* item : items) {
    const int column = item->data(Qt::UserRole).toInt();
    int at = ui->VarList->count();
    for (int i = 0; i < ui->VarList->count(); ++i)
      if (ItemColumn(ui->VarList, i) > column) {
        at = i;
        break;
      }
    ui->VarList->insertItem(at, item);
  }
}

void TLoessDlg::LinkfunctionClick() { ui->RadioGroup3->setEnabled(ui->IdentityBtn->isChecked()); }
