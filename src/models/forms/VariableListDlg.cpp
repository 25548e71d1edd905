#include "VariableListDlg.h"

#include <QCheckBox>
#include <QListWidget>
#include <QPushButton>

#include "RowSelection.h"
#include "StringList.h"

TVariableListDlg::TVariableListDlg(QWidget* parent) : TDialogForm(parent) {}

TInteger* TVariableListDlg::ItemObject(const QListWidgetItem* item) {
  return item ? static_cast<TInteger*>(item->data(Qt::UserRole).value<void*>()) : nullptr;
}

int TVariableListDlg::ItemColumn(const QListWidgetItem* item) {
  const TInteger* column = ItemObject(item);
  return column ? column->Value : -1;
}

void TVariableListDlg::AddEntry(QListWidget* list, const std::string& text, TInteger* column) {
  auto* item = new QListWidgetItem(QString::fromStdString(text));
  item->setData(Qt::UserRole, QVariant::fromValue<void*>(column));
  list->addItem(item);
}

TDynamicIntegerArray TVariableListDlg::ListColumns(const QListWidget* list) {
  TDynamicIntegerArray columns(list->count());
  for (int i = 0; i < list->count(); ++i) columns[i] = ItemColumn(list->item(i));
  return columns;
}

std::vector<std::string> TVariableListDlg::ListNames(const QListWidget* list) {
  std::vector<std::string> names;
  for (int i = 0; i < list->count(); ++i) names.push_back(list->item(i)->text().toStdString());
  return names;
}

bool TVariableListDlg::NotListed(const QListWidget* list, const QString& text, int column) {
  for (int i = 0; i < list->count(); ++i)
    if (list->item(i)->text() == text && ItemColumn(list->item(i)) == column) return false;
  return true;
}

namespace {
// Whether any entry of the list still names an entry of the column list.
bool StillNamesAColumn(const QListWidget* list, const TStringList& columnList) {
  for (int i = 0; i < list->count(); ++i)
    for (int c = 0; c < columnList.Count(); ++c) {
      const auto* column = dynamic_cast<const TInteger*>(columnList.Objects(c));
      if (column && columnList[c] == list->item(i)->text().toStdString() &&
          column->Value == TVariableListDlg::ItemColumn(list->item(i)))
        return true;
    }
  return false;
}
}  // namespace

void TVariableListDlg::MoveSelected(QListWidget* source, QListWidget* destination) {
  // The selection is taken first: a single-selection list selects the new
  // current entry when the selected one is removed, which would move it too.
  std::vector<int> selected;
  for (int i = 0; i < source->count(); ++i)
    if (source->item(i)->isSelected()) selected.push_back(i);
  for (auto i = selected.rbegin(); i != selected.rend(); ++i) {
    QListWidgetItem* item = source->item(*i);
    if (NotListed(destination, item->text(), ItemColumn(item)))
      AddEntry(destination, item->text().toStdString(), ItemObject(item));
    delete source->takeItem(*i);
  }
}

void TVariableListDlg::ShowDateChoice(QListWidget* dateList, QListWidget* xList,
                                      std::initializer_list<QWidget*> pickers) {
  if (xList->count() > 0) {
    for (QWidget* w : pickers) w->setVisible(true);
    dateList->setVisible(true);
    xList->setEnabled(true);
    return;
  }
  const bool several = dateList->count() > 1;
  for (QWidget* w : pickers) w->setVisible(several);
  dateList->setVisible(several);
  xList->setEnabled(several);
  if (dateList->count() == 1) {
    // The only date column is chosen without asking.
    dateList->item(0)->setSelected(true);
    MoveSelected(dateList, xList);
  }
}

void TVariableListDlg::ToggleMove(QListWidget* source, QListWidget* target,
                                  const std::function<bool(int column)>& accept, const char* refusal,
                                  const std::function<void(QListWidget*, int)>& setItem) {
  if (target->count() > 0) {
    const int first = GetFirstSelection(target);
    if (first < 0) target->item(0)->setSelected(true);
    MoveSelected(target, source);
    setItem(target, first < 0 ? 0 : first);
    return;
  }
  const int first = GetFirstSelection(source);
  if (first < 0) return;
  if (!accept(ItemColumn(source->item(first)))) {
    MessageDlg(refusal, TMsgDlgType::mtInformation, mbOK);
    return;
  }
  // One entry only: the first selected one.
  for (int i = 0; i < source->count(); ++i) source->item(i)->setSelected(i == first);
  MoveSelected(source, target);
  setItem(source, first);
}

int TVariableListDlg::GetFirstSelection(const QListWidget* list) {
  for (int i = 0; i < list->count(); ++i)
    if (list->item(i)->isSelected()) return i;
  return -1;
}

void TVariableListDlg::SetItem(QListWidget* list, int index) {
  list->clearSelection();
  if (list->count() > 0) {
    index = std::clamp(index, 0, list->count() - 1);
    list->item(index)->setSelected(true);
    list->setCurrentRow(index, QItemSelectionModel::NoUpdate);
  }
  SetButtons();
}

void TVariableListDlg::SetButtons() {
  L.IncludeXbtn->setEnabled(L.VarList->count() > 0);
  L.ExcludeXBtn->setEnabled(L.Xlist->count() > 0);
  if (L.YList) {
    L.IncludeYBtn->setEnabled(L.YList->count() != 1);
    L.ExcludeYbtn->setEnabled(L.YList->count() > 0);
  }
  L.IncGrpBtn->setEnabled(L.GrpList->count() == 0 && L.VarList->count() > 0);
  L.ExGrpBtn->setEnabled(L.GrpList->count() > 0);
}

void TVariableListDlg::MoveAndReselect(QListWidget* source, QListWidget* destination) {
  const int first = GetFirstSelection(source);
  MoveSelected(source, destination);
  SetItem(source, first < 0 ? 0 : first);
}

bool TVariableListDlg::FirstSelectedIs(bool dateAllowed) {
  const int first = GetFirstSelection(L.VarList);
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

void TVariableListDlg::SortList(QListWidget* list, bool sorted) {
  if (sorted) {
    list->setSortingEnabled(true);
    list->sortItems();
    return;
  }
  list->setSortingEnabled(false);
  // Back to grid order: each entry before the first one of a larger column.
  std::vector<QListWidgetItem*> items;
  while (list->count() > 0) items.push_back(list->takeItem(0));
  for (QListWidgetItem* item : items) {
    int at = list->count();
    for (int i = 0; i < list->count(); ++i)
      if (ItemColumn(list->item(i)) > ItemColumn(item)) {
        at = i;
        break;
      }
    list->insertItem(at, item);
  }
}

void TVariableListDlg::CancelBtnClick() { CancelClick(); }

void TVariableListDlg::FormShow() {
  Cancelled = false;
  SetItem(L.VarList, 0);
  L.SortListChk->blockSignals(true);
  L.SortListChk->setChecked(L.VarList->isSortingEnabled());
  L.SortListChk->blockSignals(false);
}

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
  for (int c = 1; c < columnList.Count(); ++c) {
    auto* column = dynamic_cast<TInteger*>(columnList.Objects(c));
    const QString text = QString::fromStdString(columnList[c]);
    const int value = column ? column->Value : -1;
    if (!NotListed(L.Xlist, text, value) || (L.YList && !NotListed(L.YList, text, value))) continue;
    AddEntry(L.VarList, columnList[c], column);
  }
}

void TVariableListDlg::TakeGroupColumn() {
  if (L.GrpList->count() > 0) GroupColumn = ItemObject(L.GrpList->item(0));
}

bool TVariableListDlg::ListsChosen(bool needDependent) {
  if ((needDependent && L.YList->count() == 0) || L.Xlist->count() == 0) {
    MessageDlg(NoVariablesMessage, TMsgDlgType::mtError, mbOK);
    return false;
  }
  return true;
}
