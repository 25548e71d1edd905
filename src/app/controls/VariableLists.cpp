/*
 * Keeps the entries of variable list boxes tied to their grid columns, moves them between lists
 * and sets the move buttons to match. An entry's column lives in the item's user data and is read
 * back through ItemColumn, which the comparing, placing and moving code relies on. A move runs
 * from the selection through MoveSelected to SetItem, which reselects and then refreshes the
 * buttons from the declared rules. The static functions keep no state of their own; the order mark
 * is a property on the list itself, and only the button declarations belong to the object.
 */
#include "VariableLists.h"

#include <QListWidget>
#include <QPushButton>
#include <algorithm>

#include "ModalUI.h"
#include "StringList.h"

int TVariableLists::ItemColumn(const QListWidgetItem* item) {
  if (!item) return -1;
  const QVariant column = item->data(Qt::UserRole);
  return column.isValid() ? column.toInt() : -1;
}

namespace {
// The item is made without a parent, so the caller must put it in a list, which then owns it.
QListWidgetItem* NewEntry(const QString& text, int column) {
  auto* item = new QListWidgetItem(text);
  item->setData(Qt::UserRole, column);
  return item;
}
}  // namespace

void TVariableLists::AddEntry(QListWidget* list, const std::string& text, int column) {
  list->addItem(NewEntry(QString::fromStdString(text), column));
}

void TVariableLists::AddEntry(QListWidget* list, const std::string& text, const TInteger* column) {
  AddEntry(list, text, column ? column->Value : -1);
}

TDynamicIntegerArray TVariableLists::ListColumns(const QListWidget* list) {
  TDynamicIntegerArray columns(list->count());
  for (int i = 0; i < list->count(); ++i) columns[i] = ItemColumn(list->item(i));
  return columns;
}

std::vector<std::string> TVariableLists::ListNames(const QListWidget* list) {
  std::vector<std::string> names;
  for (int i = 0; i < list->count(); ++i) names.push_back(list->item(i)->text().toStdString());
  return names;
}

int TVariableLists::FirstColumn(const QListWidget* list) {
  return list && list->count() > 0 ? ItemColumn(list->item(0)) : -1;
}

std::string TVariableLists::FirstText(const QListWidget* list) {
  return list && list->count() > 0 ? list->item(0)->text().toStdString() : std::string();
}

bool TVariableLists::NotListed(const QListWidget* list, const QString& text, int column) {
  for (int i = 0; i < list->count(); ++i)
    if (list->item(i)->text() == text && ItemColumn(list->item(i)) == column) return false;
  return true;
}

namespace {
// The cast gives null for a column list entry whose object is missing or of another type, and such
// an entry matches nothing. Text alone is not enough: a header "Age" that moved from column 3 to
// column 5 no longer matches an entry holding 3.
bool NamesAColumn(const QListWidgetItem* item, const TStringList& columnList) {
  const std::string text = item->text().toStdString();
  const int value = TVariableLists::ItemColumn(item);
  for (int c = 0; c < columnList.Count(); ++c) {
    const auto* column = dynamic_cast<const TInteger*>(columnList.Objects(c));
    if (column && column->Value == value && columnList[c] == text) return true;
  }
  return false;
}
}  // namespace

bool TVariableLists::StillNamesAColumn(const QListWidget* list, const TStringList& columnList) {
  for (int i = 0; i < list->count(); ++i)
    if (NamesAColumn(list->item(i), columnList)) return true;
  return false;
}

bool TVariableLists::KeepNamedColumns(QListWidget* list, const TStringList& columnList,
                                      const std::function<bool(int column)>& usable) {
  bool removed = false;
  // Runs from the end because taking an entry out shifts those after it. The list gives up
  // ownership in takeItem, so the entry is deleted here.
  for (int i = list->count() - 1; i >= 0; --i) {
    const QListWidgetItem* item = list->item(i);
    if (NamesAColumn(item, columnList) && (!usable || usable(ItemColumn(item)))) continue;
    delete list->takeItem(i);
    removed = true;
  }
  return removed;
}

int TVariableLists::GetFirstSelection(const QListWidget* list) {
  for (int i = 0; i < list->count(); ++i)
    if (list->item(i)->isSelected()) return i;
  return -1;
}

namespace {
const char* const ColumnOrderProperty = "quillKeepsColumnOrder";

// The place of a column in a list in grid order: before the first entry of
// a larger column.
int ColumnPlace(const QListWidget* list, int column) {
  for (int i = 0; i < list->count(); ++i)
    if (TVariableLists::ItemColumn(list->item(i)) > column) return i;
  return list->count();
}
}  // namespace

void TVariableLists::KeepColumnOrder(QListWidget* list) {
  if (list) list->setProperty(ColumnOrderProperty, true);
}

bool TVariableLists::KeepsColumnOrder(const QListWidget* list) {
  return list && list->property(ColumnOrderProperty).toBool();
}

void TVariableLists::MoveSelected(QListWidget* source, QListWidget* destination) {
  // The selection is taken first: a single-selection list selects the new
  // current entry when the selected one is removed, which would move it too.
  std::vector<int> selected;
  for (int i = 0; i < source->count(); ++i)
    if (source->item(i)->isSelected()) selected.push_back(i);
  const bool columnOrder = KeepsColumnOrder(destination);
  // Going from the last index down keeps the remaining indices valid: with 1 and 3 selected,
  // taking out 3 leaves 1 where it was. The destination gets a new entry holding text and column
  // only, so other item data is not carried over, and pointers to the old item end with the
  // delete.
  for (auto i = selected.rbegin(); i != selected.rend(); ++i) {
    QListWidgetItem* item = source->item(*i);
    const int column = ItemColumn(item);
    // A sorted list puts the entry in its place by text wherever it is inserted.
    if (NotListed(destination, item->text(), column))
      destination->insertItem(columnOrder ? ColumnPlace(destination, column) : destination->count(),
                              NewEntry(item->text(), column));
    delete source->takeItem(*i);
  }
}

void TVariableLists::SortList(QListWidget* list, bool sorted) {
  if (sorted) {
    list->setSortingEnabled(true);
    list->sortItems();
    return;
  }
  // Sorting must be off before the entries go back, or the list would place them by text again.
  list->setSortingEnabled(false);
  // Back to grid order: each entry before the first one of a larger column.
  std::vector<QListWidgetItem*> items;
  while (list->count() > 0) items.push_back(list->takeItem(0));
  for (QListWidgetItem* item : items) list->insertItem(ColumnPlace(list, ItemColumn(item)), item);
}

void TVariableLists::SelectEntry(QListWidget* list, int index) {
  list->clearSelection();
  // An empty list must return here: the clamp below would get an upper bound of -1, under its
  // lower one. Otherwise -1 becomes 0, and index 2 in a list cut down to two entries becomes 1.
  if (list->count() == 0) return;
  index = std::clamp(index, 0, list->count() - 1);
  list->item(index)->setSelected(true);
  // NoUpdate moves the current row without touching the selection just made.
  list->setCurrentRow(index, QItemSelectionModel::NoUpdate);
}

void TVariableLists::ShowDateChoice(QListWidget* dateList, QListWidget* xList,
                                    std::initializer_list<QWidget*> pickers) {
  if (xList->count() > 0) {
    for (QWidget* w : pickers) w->setVisible(true);
    dateList->setVisible(true);
    xList->setEnabled(true);
    return;
  }
  // With no date at all everything is hidden, the x list is disabled and nothing is chosen.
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

void TVariableLists::AddButton(QPushButton* button, QListWidget* source, QListWidget* target, TButtonRule rule) {
  if (button) Buttons.push_back({button, source, target, rule});
}

// Null buttons were dropped in AddButton, so Button is used unchecked; the source and target must
// be real lists.
void TVariableLists::SetButtons() {
  for (const TButton& b : Buttons) {
    const bool sourceHolds = b.Source->count() > 0;
    switch (b.Rule) {
      case TButtonRule::Move: b.Button->setEnabled(sourceHolds); break;
      case TButtonRule::MoveOne: b.Button->setEnabled(sourceHolds && b.Target->count() == 0); break;
      case TButtonRule::Toggle:
      case TButtonRule::ToggleKeepState:
        if (b.Target->count() > 0) {
          b.Button->setText("<");
          if (b.Rule == TButtonRule::Toggle) b.Button->setEnabled(true);
        } else {
          b.Button->setText(">");
          b.Button->setEnabled(sourceHolds);
        }
        break;
    }
  }
}

void TVariableLists::SetItem(QListWidget* list, int index) {
  SelectEntry(list, index);
  SetButtons();
}

void TVariableLists::MoveAndReselect(QListWidget* source, QListWidget* destination) {
  // Read before the move, which empties the selection. With nothing selected it is -1, and SetItem
  // then selects the first entry.
  const int first = GetFirstSelection(source);
  MoveSelected(source, destination);
  SetItem(source, first);
}

// Unlike in ToggleMove, accept must hold a function here, as it is called without a test.
void TVariableLists::IncludeIf(QListWidget* source, QListWidget* destination,
                               const std::function<bool(int column)>& accept, const char* refusal) {
  const int first = GetFirstSelection(source);
  if (first < 0) return;
  if (!accept(ItemColumn(source->item(first)))) {
    MessageDlg(refusal, TMsgDlgType::mtInformation, mbOK);
    return;
  }
  MoveSelected(source, destination);
  SetItem(source, first);
}

void TVariableLists::ToggleMove(QListWidget* source, QListWidget* target,
                                const std::function<bool(int column)>& accept, const char* refusal) {
  if (target->count() > 0) {
    const int first = GetFirstSelection(target);
    // MoveSelected moves only selected entries, so one is selected when the user chose none.
    if (first < 0) target->item(0)->setSelected(true);
    MoveSelected(target, source);
    // Even when the target is now empty and nothing can be selected, this call is needed to
    // refresh the buttons.
    SetItem(target, first);
    return;
  }
  const int first = GetFirstSelection(source);
  if (first < 0) return;
  if (accept && !accept(ItemColumn(source->item(first)))) {
    MessageDlg(refusal, TMsgDlgType::mtInformation, mbOK);
    return;
  }
  // One entry only: the first selected one.
  for (int i = 0; i < source->count(); ++i) source->item(i)->setSelected(i == first);
  MoveSelected(source, target);
  SetItem(source, first);
}
