/*
 * Draws a table with per-column colours, fonts and alignment, and edits its cells through editor
 * objects attached to the columns. Callers count the header as row 0, so row r of the grid is
 * table row r - 1. ShowEditor makes the current column's editor active, lets it load the cell in
 * StartEdit and places it; ExitEdit later writes the text back through SetEditText and hides the
 * control. The in-place controls pass keys that end editing back to the grid, which then moves its
 * current cell. ActiveEditor, EditorCol, EditorRow and PendingChar are the state the grid and its
 * editors share.
 */
#include "XStringGrid.h"

#include <QApplication>
#include <QFocusEvent>
#include <QHeaderView>
#include <QKeyEvent>
#include <QPainter>
#include <QStyledItemDelegate>
#include <algorithm>
#include <cstdio>

#include "QtCanvas.h"

namespace {
// The integer that Objects and SetObjects keep with a cell is stored under this role, apart from
// its text.
constexpr int ObjectRole = Qt::UserRole;
// The text of a cell keeps this margin from every side of the cell.
constexpr int TextMargin = 2;

// Paints the cells by the rules of their column.
class TXStringDelegate : public QStyledItemDelegate {
public:
  explicit TXStringDelegate(TXStringGrid* grid) : QStyledItemDelegate(grid), Grid(grid) {}

  // Paints in layers: background and text, then OnDrawCell on top, then the grid line, which
  // therefore stays visible over custom drawing. Save and restore around each layer keep one
  // layer's pen, font or brush out of the next.
  void paint(QPainter* painter, const QStyleOptionViewItem& option, const QModelIndex& index) const override {
    const int col = index.column(), row = index.row() + 1;
    if (col < 0 || col >= Grid->ColCount()) return;
    TXStringColumnItem& item = Grid->Column(col);
    const bool selected = option.state & QStyle::State_Selected;
    TColor brush = item.Color;
    TColor text = clWindowText;
    if (selected) {
      brush = Grid->SelectedColor;
      text = Grid->SelectedTextColor;
    }
    Qt::Alignment alignment = item.Alignment;
    QString cellText = index.data(Qt::DisplayRole).toString();
    // Runs before anything is painted, with the alignment and text about to be used. It takes row
    // before col, while OnDrawCell takes col before row.
    if (Grid->OnCellProps) Grid->OnCellProps(*Grid, alignment, cellText, selected, row, col);
    painter->save();
    painter->fillRect(option.rect, ToQColor(brush));
    painter->setFont(item.Font);
    painter->setPen(ToQColor(text));
    const QRect inner = option.rect.adjusted(TextMargin, TextMargin, -TextMargin, -TextMargin);
    const int flags = static_cast<int>(alignment | Qt::AlignTop) | (Grid->MultiLine ? Qt::TextWordWrap : Qt::TextSingleLine);
    painter->drawText(inner, flags, cellText);
    painter->restore();
    if (Grid->OnDrawCell) {
      painter->save();
      Grid->OnDrawCell(*painter, col, row, option.rect, selected);
      painter->restore();
    }
    painter->save();
    painter->setPen(ToQColor(Grid->GridLineColor));
    painter->setBrush(Qt::NoBrush);
    // A one-pixel outline reaches one pixel beyond the width given to drawRect. For a cell 50 wide
    // starting at 0, the width 49 puts the right line on pixel 49, still inside the cell.
    painter->drawRect(option.rect.adjusted(0, 0, -1, -1));
    painter->restore();
  }

private:
  TXStringGrid* Grid;
};

// Qt reports Shift+Tab as a key of its own, Key_Backtab, so both have to be tested.
bool IsEndKey(int key) { return key == Qt::Key_Tab || key == Qt::Key_Backtab; }
}  // namespace

// --- Editors --------------------------------------------------------------------

TCellEditor::TCellEditor(QObject* owner) : QObject(owner) {}

TCellEditor::~TCellEditor() {
  // Destroying an editor removes it from every column of its grid.
  if (Grid) {
    TXStringGrid* grid = Grid;
    if (grid->ActiveEditor == this) grid->ActiveEditor = nullptr;
    // The pointers are cleared directly, because SetEditor would call Detach on the object that is
    // being destroyed.
    for (int c = 0; c < grid->ColCount(); ++c)
      if (grid->Column(c).Editor() == this) grid->Column(c).CellEditor = nullptr;
  }
}

// One editor may serve several columns of one grid, and each attachment is counted: used by
// columns 2 and 5, it has a count of 2. A second grid is refused until the count is back at 0,
// where Detach forgets the grid.
void TCellEditor::Attach(TXStringGrid* grid) {
  if (Grid && Grid != grid) {
    char text[512];
    std::snprintf(text, sizeof text, "%s is allready assigned to %s", objectName().toUtf8().constData(),
                  Grid->objectName().toUtf8().constData());
    throw ECellEditorError(text);
  }
  Grid = grid;
  ++ReferenceCount;
}

void TCellEditor::Detach() {
  if (ReferenceCount > 0) --ReferenceCount;
  if (ReferenceCount == 0) Grid = nullptr;
}

void TCellEditor::SetCellText(const QString& value) {
  // Writes to the cell where editing began, not to the current cell, which may have changed by the
  // time editing ends.
  if (Grid) Grid->SetEditText(Grid->EditorCol, Grid->EditorRow, value);
}

void TCellEditor::ExitEdit() {
  // Ending an edit can be asked for twice, by a key and by the loss of focus that follows. Clear
  // resets ActiveEditor, so the second request stops here and the text is stored once.
  if (!Grid || Grid->ActiveEditor != this) return;
  EndEdit();
  Clear();
}

TMetaCellEditor::~TMetaCellEditor() { delete Control.data(); }

// Makes the control on first need and does nothing if it exists. It lives on the viewport of the
// attached grid, or on the editor's parent widget before there is a grid. With neither, or when
// InitEditor throws or returns null, the caller gets an ECellEditorError.
void TMetaCellEditor::CreateControl() {
  if (Control) return;
  QWidget* owner = Grid ? Grid->viewport() : qobject_cast<QWidget*>(parent());
  if (!owner) throw ECellEditorError("Cell Editor not of type TCellEditor");
  QWidget* control = nullptr;
  try {
    control = InitEditor(owner);
  } catch (...) {
    throw ECellEditorError("Cell Editor not of type TCellEditor");
  }
  if (!control) throw ECellEditorError("Cell Editor not of type TCellEditor");
  Control = control;
}

void TMetaCellEditor::Attach(TXStringGrid* grid) {
  // The base goes first: it may throw, and it sets Grid, from which CreateControl takes the
  // viewport.
  TCellEditor::Attach(grid);
  if (!Control) CreateControl();
  else if (Control->parentWidget() != grid->viewport()) Control->setParent(grid->viewport());
}

void TMetaCellEditor::ReleaseControl() { delete Control.data(); }

void TMetaCellEditor::Draw(const QRect& rect) {
  if (!Control) return;
  Control->setGeometry(rect);
  Control->show();
  Control->setFocus();
}

void TMetaCellEditor::Clear() {
  // Must come before the focus moves: setFocus below makes the control lose focus, and its handler
  // calls ExitEdit, which then finds no active editor and returns.
  if (Grid && Grid->ActiveEditor == this) Grid->ActiveEditor = nullptr;
  if (!Control) return;
  // The grid takes the focus back itself: hiding a focused control would
  // hand it on along the tab order, which moves the grid's current cell.
  if (Grid && Control->hasFocus()) Grid->setFocus();
  Control->hide();
}

// The in-place controls: the keys that end editing, and focus.
namespace {
// A Tab key press, which the controls take to their key handler rather than
// let it move the focus; null for any other event.
QKeyEvent* TabKeyPress(QEvent* event) {
  if (event->type() != QEvent::KeyPress) return nullptr;
  auto* key = static_cast<QKeyEvent*>(event);
  return IsEndKey(key->key()) ? key : nullptr;
}

// Whether Left or Right leaves a line edit: only with nothing selected and
// the caret at that end of the text.
bool CaretAtEnd(const QLineEdit& line, int key) {
  // StartEdit selects the whole cell text, so the first Left or Right drops that selection and a
  // later one can leave the cell. In "abc", Right leaves at caret position 3 and Left at 0.
  if (line.hasSelectedText()) return false;
  return key == Qt::Key_Left ? line.cursorPosition() == 0 : line.cursorPosition() == line.text().length();
}

// The key-down rules both in-place controls share. arrowEnds says whether
// the control lets this arrow key end editing. Returns true when the key was
// consumed; otherwise the control's own handling runs.
bool InplaceKeyDown(TCellEditor& editor, QKeyEvent* event, bool arrowEnds) {
  TXStringGrid* grid = editor.Grid;
  int key = event->key();
  // Enter stores the text and stays on the cell, without asking AllowEndEditEvent. It is not
  // forwarded, since the grid opens an editor on Enter and would start editing again.
  if (key == Qt::Key_Return || key == Qt::Key_Enter) {
    editor.ExitEdit();
    if (grid) grid->setFocus();
    event->accept();
    return true;
  }
  if (IsEndKey(key) && !(grid && grid->Tabbing)) {
    event->accept();  // a Tab character is never typed into the cell
    return true;
  }
  const bool tab = IsEndKey(key);
  bool endEdit = tab || arrowEnds;
  // Without a handler, a key that does not end editing goes straight to the control. With one,
  // even ordinary typing is put to it, with endEdit holding the default answer.
  if (!endEdit && !editor.AllowEndEditEvent) return false;
  if (editor.AllowEndEditEvent) editor.AllowEndEditEvent(editor, key, event->modifiers(), endEdit);
  if (!endEdit) {
    // A Tab kept in the control is still never typed, nor passed on to
    // move the focus away (which would end editing after all).
    if (tab) event->accept();
    return tab;
  }
  // Editing has to end before the key is forwarded, so that the text is stored and the editor
  // hidden before the grid moves its current cell.
  editor.ExitEdit();
  if (grid) {
    // The grid moves its current cell by the key, as if it had it first.
    QKeyEvent forwarded(QEvent::KeyPress, key, event->modifiers());
    // The forwarded event carries no text, so the immediate editing branch of the grid's
    // keyPressEvent does not take it for a typed character.
    QApplication::sendEvent(grid, &forwarded);
    grid->setFocus();
  }
  event->accept();
  return true;
}

bool ExitsEditing(const QFocusEvent* event) {
  // Another window (a dialog the ellipsis opened, a drop-down list) takes
  // the focus only for a while.
  return event->reason() != Qt::ActiveWindowFocusReason && event->reason() != Qt::PopupFocusReason;
}
}  // namespace

TEditInplace::TEditInplace(TEditCellEditor* editor, QWidget* parent) : QLineEdit(parent), Editor(editor) {
  setFrame(false);
  setVisible(false);
  // Click focus keeps the control out of the tab order. It stays hidden until Draw places it.
  setFocusPolicy(Qt::ClickFocus);
}

bool TEditInplace::event(QEvent* event) {
  // Tab is caught here because the base event handling would use it to move the focus before
  // keyPressEvent saw it.
  if (QKeyEvent* tab = TabKeyPress(event)) {
    keyPressEvent(tab);
    return true;
  }
  return QLineEdit::event(event);
}

void TEditInplace::keyPressEvent(QKeyEvent* event) {
  const int key = event->key();
  bool arrowEnds = false;
  // A single line has no use for Up and Down, so they leave the cell from any caret position.
  if (key == Qt::Key_Up || key == Qt::Key_Down) arrowEnds = true;
  else if (key == Qt::Key_Left || key == Qt::Key_Right) arrowEnds = CaretAtEnd(*this, key);
  if (!InplaceKeyDown(*Editor, event, arrowEnds)) QLineEdit::keyPressEvent(event);
}

void TEditInplace::focusOutEvent(QFocusEvent* event) {
  QLineEdit::focusOutEvent(event);
  // Losing the focus to another widget stores the text, just as an ending key does.
  if (ExitsEditing(event)) Editor->ExitEdit();
}

TComboInplace::TComboInplace(TComboCellEditor* editor, QWidget* parent) : QComboBox(parent), Editor(editor) {
  setFrame(false);
  setVisible(false);
  setFocusPolicy(Qt::ClickFocus);
}

bool TComboInplace::event(QEvent* event) {
  if (QKeyEvent* tab = TabKeyPress(event)) {
    keyPressEvent(tab);
    return true;
  }
  return QComboBox::event(event);
}

void TComboInplace::keyPressEvent(QKeyEvent* event) {
  // Up and Down choose in the list; Left and Right leave a list that takes
  // no typing, and a typed text at its ends.
  const int key = event->key();
  bool arrowEnds = false;
  if (key == Qt::Key_Left || key == Qt::Key_Right) {
    // csDropDown is the style with a typed text, where the arrows must first move the caret; in
    // the other styles they leave at once.
    if (Editor->GetStyle() != TComboStyle::csDropDown) arrowEnds = true;
    else if (const QLineEdit* line = lineEdit()) arrowEnds = CaretAtEnd(*line, key);
  }
  if (!InplaceKeyDown(*Editor, event, arrowEnds)) QComboBox::keyPressEvent(event);
}

void TComboInplace::focusOutEvent(QFocusEvent* event) {
  QComboBox::focusOutEvent(event);
  if (ExitsEditing(event)) Editor->ExitEdit();
}

TEditInplace* TEditCellEditor::Edit() const { return static_cast<TEditInplace*>(Control.data()); }

QWidget* TEditCellEditor::InitEditor(QWidget* owner) {
  auto* edit = new TEditInplace(this, owner);
  if (hasElipsis) {
    // The button is a sibling of the edit on the same owner, not its child, so it has to be
    // placed, shown and hidden separately in Draw and Clear.
    edit->Button = new TInplaceSpeedButton(owner);
    edit->Button->setVisible(false);
    // If the button took the focus, a click on it would end editing through the edit's
    // focusOutEvent.
    edit->Button->setFocusPolicy(Qt::NoFocus);
    edit->Button->setText(ElipsisCaption);
    QObject::connect(edit->Button, &QToolButton::clicked, this, [this]() {
      if (OnElipsisClick) OnElipsisClick();
    });
    // The button goes with its edit.
    QObject::connect(edit, &QObject::destroyed, edit->Button, &QObject::deleteLater);
  }
  return edit;
}

void TEditCellEditor::StartEdit() {
  if (!Control) CreateControl();
  TEditInplace* edit = Edit();
  if (!edit || !Grid) return;
  // A character typed on the grid replaces the cell's text and leaves the caret behind it. It is
  // used up here, so that the next edit starts from the cell again.
  if (!Grid->PendingChar.isNull()) {
    edit->setText(QString(Grid->PendingChar));
    edit->setCursorPosition(1);
    Grid->PendingChar = QChar();
    return;
  }
  // The current cell is read because ShowEditor sets EditorCol and EditorRow after StartEdit
  // returns.
  QString text = Grid->GetEditText(Grid->Col(), Grid->Row());
  if (text.isEmpty()) text = DefaultText;
  edit->setText(text);
  edit->selectAll();
}

void TEditCellEditor::EndEdit() {
  if (TEditInplace* edit = Edit()) SetCellText(edit->text());
}

void TEditCellEditor::Draw(const QRect& rect) {
  TEditInplace* edit = Edit();
  if (!edit) return;
  QRect r = rect;
  // Takes a square the height of the cell off the right side. For left 100, top 40, width 80 and
  // height 20, right is 179 and bottom 59, so the new right is 179 + 40 - 59 - 1 = 159. The button
  // then covers 160 to 179.
  if (hasElipsis) r.setRight(r.right() + r.top() - r.bottom() - 1);
  TMetaCellEditor::Draw(r);
  edit->setTextMargins(2, 2, 2, 0);
  if (hasElipsis && edit->Button) {
    const int side = rect.height();
    edit->Button->setGeometry(r.right() + 1, rect.top(), side, side);
    edit->Button->show();
    edit->Button->raise();
  }
}

void TEditCellEditor::Clear() {
  TMetaCellEditor::Clear();
  if (TEditInplace* edit = Edit(); edit && edit->Button) edit->Button->hide();
}

TComboInplace* TComboCellEditor::Combo() const { return static_cast<TComboInplace*>(Control.data()); }

// Can be called before the control exists: the style is kept and InitEditor applies it. SetItems
// works the same way with its list.
void TComboCellEditor::SetStyle(TComboStyle style) {
  Style = style;
  if (TComboInplace* combo = Combo()) combo->setEditable(style == TComboStyle::csDropDown);
}

void TComboCellEditor::SetItems(const QStringList& items) {
  ItemList = items;
  if (TComboInplace* combo = Combo()) {
    combo->clear();
    combo->addItems(items);
  }
}

QWidget* TComboCellEditor::InitEditor(QWidget* owner) {
  auto* combo = new TComboInplace(this, owner);
  combo->setEditable(Style == TComboStyle::csDropDown);
  combo->addItems(ItemList);
  return combo;
}

void TComboCellEditor::StartEdit() {
  if (!Control) CreateControl();
  TComboInplace* combo = Combo();
  if (!combo || !Grid) return;
  // The list is filled afresh for each edit, so no choice is left over from the cell edited
  // before.
  combo->clear();
  combo->addItems(ItemList);
  if (!Grid->PendingChar.isNull()) {
    // The typed character chooses as it would in the open control.
    const QString key = QString(Grid->PendingChar).toUpper();
    Grid->PendingChar = QChar();
    if (Style == TComboStyle::csDropDown) {
      combo->setEditText(key);
    } else {
      // The first item that starts with the character wins: with "Rain" and "River", typing r
      // chooses "Rain". No match gives -1, which shows nothing and lets the default below apply.
      int found = -1;
      for (int i = 0; i < combo->count() && found < 0; ++i)
        if (combo->itemText(i).startsWith(key, Qt::CaseInsensitive)) found = i;
      combo->setCurrentIndex(found);
    }
  } else {
    const QString text = Grid->GetEditText(Grid->Col(), Grid->Row());
    if (Style == TComboStyle::csDropDown) combo->setEditText(text);
    else combo->setCurrentIndex(combo->findText(text, Qt::MatchExactly | Qt::MatchCaseSensitive));
  }
  // Covers an empty cell as well as a text or character that matched no item. In a fixed list, a
  // DefaultText that is not among the items leaves nothing chosen.
  if (combo->currentText().isEmpty()) {
    if (Style == TComboStyle::csDropDown) combo->setEditText(DefaultText);
    else combo->setCurrentIndex(combo->findText(DefaultText, Qt::MatchExactly | Qt::MatchCaseSensitive));
  }
}

void TComboCellEditor::EndEdit() {
  if (TComboInplace* combo = Combo()) SetCellText(combo->currentText());
}

// --- Columns --------------------------------------------------------------------

TXStringColumnItem::TXStringColumnItem(TXStringGrid* grid, int index) : Grid(grid), ColumnIndex(index) {
  // The fonts are copies taken now; a later change of the grid's font does not reach existing
  // columns.
  HeaderFont = grid->font();
  Font = grid->font();
}

TXStringColumnItem::~TXStringColumnItem() {
  // The column gives up its claim on the editor but does not delete it, since other columns may
  // use it.
  if (CellEditor) CellEditor->Detach();
}

// The caption has no storage of its own: it is the header cell, row 0, of this column.
QString TXStringColumnItem::Caption() const { return Grid->Cells(ColumnIndex, 0); }
void TXStringColumnItem::SetCaption(const QString& caption) { Grid->SetCells(ColumnIndex, 0, caption); }
int TXStringColumnItem::Width() const { return Grid->columnWidth(ColumnIndex); }
void TXStringColumnItem::SetWidth(int width) { Grid->setColumnWidth(ColumnIndex, width); }

void TXStringColumnItem::SetEditor(TCellEditor* editor) {
  if (editor == CellEditor) return;
  // The new editor is attached first because Attach may throw; the column then keeps its old
  // editor, still counted.
  if (editor) editor->Attach(Grid);
  if (CellEditor) CellEditor->Detach();
  CellEditor = editor;
}

// Copies the look and the caption. The width and the editor stay those of this column.
void TXStringColumnItem::Assign(const TXStringColumnItem& other) {
  HeaderColor = other.HeaderColor;
  HeaderFont = other.HeaderFont;
  HeaderAlignment = other.HeaderAlignment;
  Color = other.Color;
  Font = other.Font;
  Alignment = other.Alignment;
  SetCaption(other.Caption());
  Grid->viewport()->update();
}

void TXStringColumnItem::PlaceEditor(int row) {
  const QRect rect = Grid->CellRect(ColumnIndex, row);
  auto* meta = dynamic_cast<TMetaCellEditor*>(CellEditor);
  // The control takes the cell's colour and font, so the cell does not change its look when
  // editing starts. Editors not built on TMetaCellEditor have no control to adjust and go straight
  // to Draw.
  if (EditorInheritsCellProps && meta && meta->GetControl()) {
    QWidget* control = meta->GetControl();
    QPalette palette = control->palette();
    palette.setColor(QPalette::Base, ToQColor(Color));
    palette.setColor(QPalette::Button, ToQColor(Color));
    control->setPalette(palette);
    control->setAutoFillBackground(true);
    control->setFont(Font);
  }
  // An empty rectangle, such as CellRect gives for the header row, leaves the editor where it was.
  if (!rect.isEmpty() && CellEditor) CellEditor->Draw(rect);
}

// --- The grid ---------------------------------------------------------------------

TXStringGrid::TXStringGrid(QWidget* parent) : QTableWidget(parent) {
  // The delegate draws the cells and their lines, so the table's own grid is off. Edit triggers
  // are off too, because editing runs through ShowEditor.
  setItemDelegate(new TXStringDelegate(this));
  setShowGrid(false);
  setEditTriggers(QAbstractItemView::NoEditTriggers);
  setTabKeyNavigation(false);
  setSelectionMode(QAbstractItemView::SingleSelection);
  setSelectionBehavior(QAbstractItemView::SelectItems);
  verticalHeader()->hide();
  horizontalHeader()->setSectionsMovable(false);
  // Columns made by any path (a stored form too) get their items.
  connect(model(), &QAbstractItemModel::columnsInserted, this, [this]() {
    if (!Moving) SyncColumns();
  });
  connect(model(), &QAbstractItemModel::columnsRemoved, this, [this]() {
    if (!Moving) SyncColumns();
  });
  SyncColumns();
}

TXStringGrid::~TXStringGrid() {
  // The editors' controls live on the grid's viewport.
  for (auto& c : Columns)
    if (c->CellEditor) c->CellEditor->ReleaseControl();
  // Each item detaches its editor here, so an editor that outlives the grid no longer points to
  // it.
  Columns.clear();
}

// Items are added and dropped at the end, whichever column changed. That is why MoveColumn holds
// this off while it takes a column out and puts it back.
void TXStringGrid::SyncColumns() {
  const int n = columnCount();
  while (static_cast<int>(Columns.size()) < n)
    Columns.push_back(std::make_unique<TXStringColumnItem>(this, static_cast<int>(Columns.size())));
  while (static_cast<int>(Columns.size()) > n) Columns.pop_back();
}

void TXStringGrid::SetColCount(int count) {
  count = std::max(count, 0);
  // Items follow the column count before the grid's own handling.
  const int old = columnCount();
  if (count < old) {
    while (static_cast<int>(Columns.size()) > count) Columns.pop_back();
  }
  setColumnCount(count);
  SyncColumns();
}

// The target index is the column's final place: in A B C D, moving 1 to 3 gives A C D B, and
// moving 3 to 1 gives A D B C. An index out of range or an unchanged place does nothing.
void TXStringGrid::MoveColumn(int from, int to) {
  const int n = ColCount();
  if (from < 0 || to < 0 || from >= n || to >= n || from == to) return;
  auto item = std::move(Columns[static_cast<size_t>(from)]);
  Columns.erase(Columns.begin() + from);
  Columns.insert(Columns.begin() + to, std::move(item));
  // Items find their caption, width and cells by ColumnIndex, so each must be renumbered after the
  // shift.
  for (int c = 0; c < n; ++c) Columns[static_cast<size_t>(c)]->ColumnIndex = c;
  // Then the cells, the header's included.
  Moving = true;
  const int width = columnWidth(from);
  std::vector<QTableWidgetItem*> cells;
  // Taking the items out hands them to this function; left in place, they would be deleted with
  // the column. Cells without an item give null and are skipped when put back.
  for (int r = 0; r < rowCount(); ++r) cells.push_back(takeItem(r, from));
  QTableWidgetItem* header = takeHorizontalHeaderItem(from);
  removeColumn(from);
  insertColumn(to);
  for (int r = 0; r < rowCount(); ++r)
    if (cells[static_cast<size_t>(r)]) setItem(r, to, cells[static_cast<size_t>(r)]);
  if (header) setHorizontalHeaderItem(to, header);
  // The inserted column starts at the default width, so the old one is restored.
  setColumnWidth(to, width);
  Moving = false;
}

// The count includes the header row: 5 gives 4 table rows, and 0 or 1 gives none.
void TXStringGrid::SetRowCount(int count) { setRowCount(std::max(count - 1, 0)); }

void TXStringGrid::SetCurrent(int col, int row) { setCurrentCell(row - 1, col); }

QString TXStringGrid::Cells(int col, int row) const {
  if (row == 0) {
    const QTableWidgetItem* h = horizontalHeaderItem(col);
    return h ? h->text() : QString();
  }
  const QTableWidgetItem* it = item(row - 1, col);
  return it ? it->text() : QString();
}

void TXStringGrid::SetCells(int col, int row, const QString& text) {
  // Row may equal rowCount() because rows are counted from 1 below the header: with 4 table rows,
  // 0 to 4 are valid. Writes outside the grid are ignored.
  if (col < 0 || col >= columnCount() || row < 0 || row > rowCount()) return;
  if (row == 0) {
    QTableWidgetItem* h = horizontalHeaderItem(col);
    if (!h) {
      h = new QTableWidgetItem();
      setHorizontalHeaderItem(col, h);
    }
    h->setText(text);
    return;
  }
  QTableWidgetItem* it = item(row - 1, col);
  if (!it) {
    // Cells get an item when first written; until then they read as empty text and object 0.
    it = new QTableWidgetItem();
    setItem(row - 1, col, it);
  }
  it->setText(text);
}

int TXStringGrid::Objects(int col, int row) const {
  const QTableWidgetItem* it = row > 0 ? item(row - 1, col) : nullptr;
  return it ? it->data(ObjectRole).toInt() : 0;
}

void TXStringGrid::SetObjects(int col, int row, int object) {
  // Row 0 is refused here, as the header holds no objects; Objects returns 0 for it.
  if (col < 0 || col >= columnCount() || row < 1 || row > rowCount()) return;
  QTableWidgetItem* it = item(row - 1, col);
  if (!it) {
    it = new QTableWidgetItem();
    setItem(row - 1, col, it);
  }
  it->setData(ObjectRole, object);
}

double TXStringGrid::CellAsReal(int col, int row) const {
  bool ok = false;
  // Read with a decimal point whatever the locale, so "1,5" fails. Empty or unreadable text gives
  // 0.0, which the caller cannot tell from a real zero.
  const double v = Cells(col, row).trimmed().toDouble(&ok);
  return ok ? v : 0.0;
}

void TXStringGrid::SetCellAsReal(int col, int row, double value) {
  // Keeps 8 significant digits: 1234.56789 is stored as 1234.5679 and 123456789 as 1.2345679e+08,
  // so reading the cell back may not give the exact value.
  SetCells(col, row, QString::number(value, 'g', 8));
}

// The way in for text from an editor. The cell is written before OnSetEditText runs, so the
// handler sees the new text; a plain SetCells does not notify.
void TXStringGrid::SetEditText(int col, int row, const QString& value) {
  SetCells(col, row, value);
  if (OnSetEditText) OnSetEditText(col, row, value);
}

QRect TXStringGrid::CellRect(int col, int row) const {
  if (row < 1) return {};
  return visualRect(model()->index(row - 1, col));
}

void TXStringGrid::DrawEditor(int col, int row) {
  if (col < 0 || col >= ColCount()) return;
  TCellEditor* editor = Column(col).Editor();
  if (!editor) return;
  // A handler replaces the default placement altogether and so has to draw the editor itself, for
  // example through PlaceEditor.
  if (OnDrawEditor) OnDrawEditor(*this, col, row, *editor);
  else Column(col).PlaceEditor(row);
}

// Returns true only if an editor is open at the end, which keyPressEvent uses to decide whether
// the key is used up. The header row, a disabled grid and a column without an editor give false.
bool TXStringGrid::ShowEditor() {
  const int col = Col(), row = Row();
  if (!EditingAllowed || !isEnabled() || row < 1 || col < 0 || col >= ColCount()) return false;
  TCellEditor* editor = Column(col).Editor();
  if (!editor) return false;
  ActiveEditor = editor;
  editor->StartEdit();
  EditorCol = col;
  EditorRow = row;
  DrawEditor(col, row);
  // A form's editor placement may keep the control hidden (a disabled
  // control): the grid then goes on without an editor.
  if (auto* meta = dynamic_cast<TMetaCellEditor*>(editor); meta && ActiveEditor == editor)
    if (QWidget* control = meta->GetControl(); control && !control->isVisibleTo(this)) ActiveEditor = nullptr;
  return ActiveEditor == editor;
}

void TXStringGrid::keyPressEvent(QKeyEvent* event) {
  const QString text = event->text();
  // Accepts printable characters without Ctrl or Alt. Enter, whose text is a control character
  // below 32, falls through to the test further down.
  if (ImmediateEditMode && !text.isEmpty() && text[0].unicode() >= 32 && text[0].unicode() != 127 &&
      !(event->modifiers() & (Qt::ControlModifier | Qt::AltModifier))) {
    if (EditingAllowed) {
      // Set before ShowEditor, because StartEdit picks it up there. If no editor opens it is
      // cleared below, or a later edit would begin with an old character.
      PendingChar = text[0];
      if (ShowEditor()) {
        event->accept();
        return;
      }
    }
    PendingChar = QChar();
  }
  if (event->key() == Qt::Key_F2 || event->key() == Qt::Key_Return || event->key() == Qt::Key_Enter) {
    if (ShowEditor()) {
      event->accept();
      return;
    }
  }
  QTableWidget::keyPressEvent(event);
}

bool TXStringGrid::focusNextPrevChild(bool next) {
  // With tabbing, Tab and Shift+Tab move the current cell rather than the
  // focus (Tabbing is a plain switch, read at each key).
  setTabKeyNavigation(Tabbing);
  // With tab key navigation on, the base turns Tab into a move between cells; with it off, the
  // focus goes to the next widget.
  return QTableWidget::focusNextPrevChild(next);
}

void TXStringGrid::mousePressEvent(QMouseEvent* event) {
  const QModelIndex index = indexAt(event->position().toPoint());
  if (index.isValid()) {
    // The text must be stored while the editor is still active, since Clear resets ActiveEditor.
    if (AlwaysShowEditor && ActiveEditor) ActiveEditor->EndEdit();
    if (ActiveEditor) ActiveEditor->Clear();
  }
  QTableWidget::mousePressEvent(event);
  // Waits until the base has moved the current cell, because ShowEditor opens on Col() and Row().
  if (AlwaysShowEditor && !ActiveEditor) ShowEditor();
  if (OnClick && index.isValid()) OnClick();
}

void TXStringGrid::mouseDoubleClickEvent(QMouseEvent* event) {
  QTableWidget::mouseDoubleClickEvent(event);
  // An editor that is already open is left alone; starting it again would reload the cell and drop
  // what was typed.
  if (!ActiveEditor) ShowEditor();
}

void TXStringGrid::paintEvent(QPaintEvent* event) {
  // The header fields of the column items are plain values that announce no change, so they are
  // carried over at each paint.
  ApplyHeaders();
  QTableWidget::paintEvent(event);
}

void TXStringGrid::ApplyHeaders() {
  // The header row is the table's header: each column item's header
  // colour, font and alignment go to its section.
  for (int c = 0; c < ColCount(); ++c) {
    QTableWidgetItem* h = horizontalHeaderItem(c);
    if (!h) {
      h = new QTableWidgetItem();
      setHorizontalHeaderItem(c, h);
    }
    const TXStringColumnItem& item = Column(c);
    const QColor colour = ToQColor(item.HeaderColor);
    const Qt::Alignment alignment = item.HeaderAlignment | Qt::AlignVCenter;
    // Writes only what differs: this runs within painting, and a changed header item can ask for
    // another repaint.
    if (h->font() != item.HeaderFont) h->setFont(item.HeaderFont);
    if (h->background().color() != colour) h->setBackground(colour);
    if (h->textAlignment() != static_cast<int>(alignment)) h->setTextAlignment(alignment);
  }
}

void TXStringGrid::scrollContentsBy(int dx, int dy) {
  QTableWidget::scrollContentsBy(dx, dy);
  // The open editor follows the cell it was opened on, which need not be the current one.
  if (ActiveEditor) DrawEditor(EditorCol, EditorRow);
}
