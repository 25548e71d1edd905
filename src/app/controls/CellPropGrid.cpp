#include "CellPropGrid.h"

#include <QApplication>
#include <QHelpEvent>
#include <QKeyEvent>
#include <QMenu>
#include <QContextMenuEvent>
#include <QPainter>
#include <QScrollBar>
#include <QToolTip>
#include <algorithm>
#include <cstdint>
#include <exception>
#include <limits>
#include <memory>

#include "Clipboard.h"

namespace {
QString ToQ(const std::string& s) { return QString::fromUtf8(s.data(), static_cast<int>(s.size())); }

std::string ToStd(const QString& s) { return s.toUtf8().toStdString(); }

QStringList ToQLines(const TStringList& list) {
  QStringList lines;
  for (int i = 0; i < list.Count(); ++i) lines << ToQ(list[i]);
  return lines;
}

std::unique_ptr<TStringList> FromQLines(const QStringList& lines) {
  auto list = std::make_unique<TStringList>();
  for (const QString& s : lines) list->Add(ToStd(s));
  return list;
}

// UTF-8 byte offsets (the model's) from and to QString positions.
int BytesBefore(const QString& text, int position) { return static_cast<int>(text.left(position).toUtf8().size()); }

int PositionOfBytes(const QString& text, int bytes) {
  const QByteArray utf8 = text.toUtf8();
  return QString::fromUtf8(utf8.left(std::clamp(bytes, 0, static_cast<int>(utf8.size())))).size();
}

// A scroll bar over the rows (columns) first .. last at the top (left),
// visible of them in view. A thumb as long as the share in view filled most
// of the bar when only a few were hidden, and the short bare stretch beside
// it read as the thumb: at the first row it seemed to sit at the far end and
// to run against the mouse. So the thumb takes a third of the bar at most;
// the bar then counts quarter rows, which leaves even one hidden row room
// for it.
struct TScrollUnits {
  int Scale = 1;  // bar units per row
  int Minimum = 0;
  int Maximum = 0;
  int PageStep = 1;
  int ValueOf(int row) const { return row * Scale; }
};

// The row (column) a bar's value stands for: the nearest.
int RowsAtValue(int value, int scale) { return (value + scale / 2) / scale; }

TScrollUnits ScrollUnits(int first, int last, int visible) {
  constexpr int QuarterRows = 4;
  TScrollUnits u;
  const int64_t span = std::max(0, last - first);
  visible = std::max(1, visible);
  if (span > 0 && 2 * int64_t(visible) > span && int64_t(last) * QuarterRows <= std::numeric_limits<int>::max()) {
    // A page of half the hidden rows: the thumb is then a third of the bar.
    u.Scale = QuarterRows;
    u.PageStep = static_cast<int>(span * QuarterRows / 2);
  } else {
    u.PageStep = visible;
  }
  u.Minimum = u.ValueOf(first);
  u.Maximum = u.ValueOf(std::max(first, last));
  return u;
}

TMouseButton ButtonOf(Qt::MouseButton b) {
  switch (b) {
    case Qt::RightButton: return TMouseButton::mbRight;
    case Qt::MiddleButton: return TMouseButton::mbMiddle;
    default: return TMouseButton::mbLeft;
  }
}

bool IsCommandChord(const QKeyEvent* e) {
  return (e->modifiers() & (Qt::AltModifier | Qt::ControlModifier | Qt::MetaModifier)) != 0;
}

// Alt held without Ctrl, or Alt itself: the menu bar's keys.
bool IsMenuChord(const QKeyEvent* e) {
  if (e->key() == Qt::Key_Alt) return true;
  return (e->modifiers() & Qt::AltModifier) && !(e->modifiers() & Qt::ControlModifier);
}

// A modifier pressed alone: Ctrl or Shift goes down before the key of its
// chord, and is no key of the grid's.
bool IsModifierAlone(const QKeyEvent* e) {
  switch (e->key()) {
    case Qt::Key_Shift:
    case Qt::Key_Control:
    case Qt::Key_Meta:
    case Qt::Key_AltGr:
    case Qt::Key_Super_L:
    case Qt::Key_Super_R:
    case Qt::Key_Hyper_L:
    case Qt::Key_Hyper_R:
    case Qt::Key_CapsLock:
    case Qt::Key_NumLock:
    case Qt::Key_ScrollLock:
    case Qt::Key_Mode_switch: return true;
    default: return false;
  }
}

// The grid's notion of a typed character: Enter, Escape, Tab, Backspace
// and printable text.
char32_t TypedChar(const QKeyEvent* e) {
  switch (e->key()) {
    case Qt::Key_Return:
    case Qt::Key_Enter: return 13;
    case Qt::Key_Escape: return 27;
    case Qt::Key_Tab:
    case Qt::Key_Backtab: return 9;
    case Qt::Key_Backspace: return 8;
    default: break;
  }
  // A key held with Alt, Ctrl or the system key is a command (a menu
  // accelerator, a shortcut), never text for a cell. AltGr characters come
  // without these modifiers and still type.
  if (IsCommandChord(e)) return 0;
  const QString text = e->text();
  if (text.isEmpty() || !text.at(0).isPrint()) return 0;
  return text.toUcs4().value(0);
}
}  // namespace

// --- In-place editor ------------------------------------------------------------

template <class F>
void TCellPropGrid::Guarded(const char* where, F&& f) {
  try {
    f();
  } catch (const std::exception& e) {
    qWarning("TCellPropGrid %s: %s", where, e.what());
  } catch (...) {
    qWarning("TCellPropGrid %s: unknown failure", where);
  }
}


TNewInplaceEdit::TNewInplaceEdit(TCellPropGrid& grid) : QLineEdit(grid.viewport()), Grid(grid) {
  setFrame(false);
  // A line edit keeps 32767 characters unless told otherwise; a longer cell
  // text would lose its end at the first key typed into it.
  setMaxLength(std::numeric_limits<int>::max());
  hide();
  connect(this, &QLineEdit::textEdited, this, [this](const QString& edited) {
    QString text = edited;
    // A cell never holds a TAB or a line end (a dropped text could bring
    // them): the data are saved TAB-separated, one row per line.
    bool separators = false;
    for (QChar& c : text)
      if (c == '\t' || c == '\r' || c == '\n') {
        c = ' ';
        separators = true;
      }
    if (separators && !Grid.EditMultiline()) {
      const int cursor = cursorPosition();
      setText(text);
      setCursorPosition(cursor);
    } else {
      text = edited;
    }
    Grid.Guarded("edit", [&] { Grid.EditorTextEdited(ToStd(text)); });
  });
}

void TNewInplaceEdit::Paste() {
  bool done = false;
  Grid.Guarded("paste", [&] { done = Grid.EditorPaste(); });
  if (!done) Grid.EditorClipboard(TCellPropGrid::TEditorAction::Paste);
}

void TNewInplaceEdit::contextMenuEvent(QContextMenuEvent* event) {
  std::unique_ptr<QMenu> menu(createStandardContextMenu());
  if (QAction* pasteAction = menu->findChild<QAction*>("edit-paste")) {
    disconnect(pasteAction, &QAction::triggered, nullptr, nullptr);
    connect(pasteAction, &QAction::triggered, this, [this] { Paste(); });
  }
  menu->exec(event->globalPos());
}

void TNewInplaceEdit::keyPressEvent(QKeyEvent* event) {
  // Alt+letter is left to the window (its menus), not typed into the
  // edited cell; the line edit would otherwise insert the letter.
  if (IsCommandChord(event) && !(event->modifiers() & Qt::ControlModifier) && !event->text().isEmpty() &&
      event->text().at(0).isPrint()) {
    event->ignore();
    return;
  }
  if (event->matches(QKeySequence::Paste)) {
    Paste();
    event->accept();
    return;
  }
  // The platform's copy and cut keys go to the clipboard layer as the
  // grid's commands do; with no text selected they copy nothing, and say
  // so, rather than leave the clipboard as it was without a sign.
  if (event->matches(QKeySequence::Copy) || event->matches(QKeySequence::Cut)) {
    const bool cut = event->matches(QKeySequence::Cut);
    bool done = false;
    Grid.Guarded("editor copy", [&] { done = cut ? Grid.ClipboardCut() : Grid.ClipboardCopy(); });
    if (!done) QApplication::beep();
    event->accept();
    return;
  }
  bool handled = false;
  Grid.Guarded("editor key", [&] {
    int key = TCellPropGrid::KeyCode(event->key());
    const unsigned shift = TCellPropGrid::ShiftState(event->modifiers());
    if (event->key() == Qt::Key_Backtab) key = vkTab;
    if (key != 0 && Grid.EditorKeyDown(key, shift)) {
      handled = true;
      return;
    }
    char32_t ch = TypedChar(event);
    if (ch != 0 && !Grid.EditorKeyPress(ch)) handled = true;
  });
  if (handled) {
    event->accept();
    return;
  }
  const int cursor = cursorPosition();
  const int selStart = selectionStart();
  const QString text = this->text();
  QLineEdit::keyPressEvent(event);
  // A key that moved the caret or the selection without typing starts the
  // edit: a click then places the caret.
  if (this->text() == text && (cursorPosition() != cursor || selectionStart() != selStart))
    Grid.Guarded("editor caret", [&] { Grid.EditorCaretMoved(); });
}

void TNewInplaceEdit::keyReleaseEvent(QKeyEvent* event) {
  QLineEdit::keyReleaseEvent(event);
  // The grid hears every key release in its editor as key code 0.
  Grid.Guarded("editor key up", [&] {
    int key = 0;
    Grid.KeyUp(key, TCellPropGrid::ShiftState(event->modifiers()));
  });
}

void TNewInplaceEdit::mousePressEvent(QMouseEvent* event) {
  PressTaken = false;
  if (event->button() == Qt::LeftButton) Grid.Guarded("editor click", [&] { PressTaken = Grid.EditorMousePress(); });
  if (PressTaken) {
    event->accept();
    return;
  }
  QLineEdit::mousePressEvent(event);
}

void TNewInplaceEdit::mouseMoveEvent(QMouseEvent* event) {
  if (PressTaken) {
    event->accept();
    return;
  }
  QLineEdit::mouseMoveEvent(event);
}

void TNewInplaceEdit::mouseDoubleClickEvent(QMouseEvent* event) {
  // A double-click starts working in the text: the caret goes where it
  // was clicked, with nothing selected (the line edit's selected the word
  // under the pointer, "5" of "2.5", and the value typed next went beside
  // the rest), and later clicks place the caret.
  if (event->button() != Qt::LeftButton) {
    QLineEdit::mouseDoubleClickEvent(event);
    return;
  }
  CaretAt(event->position().toPoint());
  PressTaken = true;
  event->accept();
}

void TNewInplaceEdit::CaretAt(const QPoint& point) {
  Grid.Guarded("editor double click", [&] { Grid.EditorDoubleClicked(); });
  deselect();
  setCursorPosition(cursorPositionAt(point));
}

void TNewInplaceEdit::mouseReleaseEvent(QMouseEvent* event) {
  if (PressTaken)
    PressTaken = false;
  else
    QLineEdit::mouseReleaseEvent(event);
  Grid.Guarded("editor mouse up", [&] {
    int key = 0;
    Grid.KeyUp(key, TCellPropGrid::ShiftState(event->modifiers()));
  });
}

bool TNewInplaceEdit::focusNextPrevChild(bool next) {
  // With goTabs the grid takes Tab itself.
  if (Grid.Options() & goTabs) return false;
  return QLineEdit::focusNextPrevChild(next);
}

// --- Grid ---------------------------------------------------------------------------

TCellPropGrid::TCellPropGrid(QWidget* parent) : QAbstractScrollArea(parent) {
  setFocusPolicy(Qt::StrongFocus);
  // Input methods type into the cells too (the editor opens on their text).
  setAttribute(Qt::WA_InputMethodEnabled);
  viewport()->setMouseTracking(true);
  viewport()->setAttribute(Qt::WA_OpaquePaintEvent);
  // Measured at the resolution the viewport's painter draws at, so that a
  // column sized to its text shows all of it.
  QtMetrics.PixelsPerInch = viewport()->logicalDpiY();
  SetMetrics(&QtMetrics);
  connect(verticalScrollBar(), &QScrollBar::valueChanged, this, [this](int value) {
    if (!SyncingScrollBars) Guarded("scroll", [&] { SetTopRow(RowsAtValue(value, RowBarScale)); });
  });
  connect(horizontalScrollBar(), &QScrollBar::valueChanged, this, [this](int value) {
    if (!SyncingScrollBars) Guarded("scroll", [&] { SetLeftCol(RowsAtValue(value, ColBarScale)); });
  });
  connect(qApp, &QApplication::focusChanged, this, &TCellPropGrid::FocusChanged);
  ScrollChanged();
}

TCellPropGrid::~TCellPropGrid() {
  if (qApp) disconnect(qApp, nullptr, this, nullptr);
  SetMetrics(nullptr);
}

void TCellPropGrid::SetOptionsValue(int value) { SetOptions(static_cast<TGridOptions>(value)); }

QStringList TCellPropGrid::HColLines() const { return ToQLines(HCol()); }

void TCellPropGrid::SetHColLines(const QStringList& lines) { SetHCol(*FromQLines(lines)); }

QStringList TCellPropGrid::HRowLines() const { return ToQLines(HRow()); }

void TCellPropGrid::SetHRowLines(const QStringList& lines) { SetHRow(*FromQLines(lines)); }

int TCellPropGrid::KeyCode(int qtKey) {
  switch (qtKey) {
    case Qt::Key_Backspace: return vkBack;
    case Qt::Key_Tab:
    case Qt::Key_Backtab: return vkTab;
    case Qt::Key_Return:
    case Qt::Key_Enter: return vkReturn;
    case Qt::Key_Escape: return vkEscape;
    case Qt::Key_PageUp: return vkPrior;
    case Qt::Key_PageDown: return vkNext;
    case Qt::Key_End: return vkEnd;
    case Qt::Key_Home: return vkHome;
    case Qt::Key_Left: return vkLeft;
    case Qt::Key_Up: return vkUp;
    case Qt::Key_Right: return vkRight;
    case Qt::Key_Down: return vkDown;
    case Qt::Key_Insert: return vkInsert;
    case Qt::Key_Delete: return vkDelete;
    case Qt::Key_F2: return vkF2;
    default: break;
  }
  // Letters and digits have their upper-case character codes.
  if ((qtKey >= Qt::Key_A && qtKey <= Qt::Key_Z) || (qtKey >= Qt::Key_0 && qtKey <= Qt::Key_9)) return qtKey;
  return 0;
}

unsigned TCellPropGrid::ShiftState(Qt::KeyboardModifiers modifiers) {
  unsigned s = 0;
  if (modifiers & Qt::ShiftModifier) s |= ssShift;
  if (modifiers & Qt::ControlModifier) s |= ssCtrl;
  if (modifiers & Qt::AltModifier) s |= ssAlt;
  return s;
}

// --- Qt events ----------------------------------------------------------------------

void TCellPropGrid::paintEvent(QPaintEvent* event) {
  QPainter painter(viewport());
  TQtCanvas canvas(painter);
  const QRect r = event->rect();
  Guarded("paint", [&] { Paint(canvas, TRect{r.left(), r.top(), r.right() + 1, r.bottom() + 1}); });
}

void TCellPropGrid::resizeEvent(QResizeEvent* event) {
  QAbstractScrollArea::resizeEvent(event);
  Guarded("resize", [&] {
    SetClientSize(viewport()->width(), viewport()->height());
    PlaceEditor();
  });
}

void TCellPropGrid::hideEvent(QHideEvent* event) {
  QAbstractScrollArea::hideEvent(event);
  // Hidden in a window that stays (another page chosen) with the editor
  // open: the editor is hidden only with the grid, and would show again
  // with it. A window closing or minimised is left alone.
  if (Edit && !Edit->isHidden() && !event->spontaneous() && window()->isVisible())
    Guarded("hide", [&] { HiddenWithEditorOpen(); });
}

void TCellPropGrid::keyPressEvent(QKeyEvent* event) {
  // Alt chords go to the menu bar, past the grid: heard as keys, they opened
  // the selected cell's editor, and the next letter went into the cell.
  if (IsMenuChord(event)) {
    event->ignore();
    return;
  }
  if (ClipboardKey(event)) {
    event->accept();
    return;
  }
  // Heard as a key, the Ctrl of Ctrl+X switched a cell clicked once to
  // editing with no editor shown, where the X then cut nothing.
  if (IsModifierAlone(event)) {
    event->ignore();
    return;
  }
  bool consumed = false;
  bool opened = false;
  Guarded("key", [&] {
    BeforeTypedChar(TypedChar(event));
    int key = KeyCode(event->key());
    const unsigned shift = ShiftState(event->modifiers());
    if (KeyDown(key, shift)) {
      consumed = true;
      return;
    }
    const char32_t ch = TypedChar(event);
    consumed = opened = ch != 0 && ch != 9 && KeyPress(ch);
  });
  if (opened && Edit) {
    // The editor opened: the key goes to it as it came and replaces its
    // selection.
    Edit->setFocus();
    QKeyEvent copy(event->type(), event->key(), event->modifiers(), event->nativeScanCode(),
                   event->nativeVirtualKey(), event->nativeModifiers(), event->text(), event->isAutoRepeat(),
                   event->count());
    QCoreApplication::sendEvent(Edit, &copy);
  }
  if (consumed)
    event->accept();
  else
    QAbstractScrollArea::keyPressEvent(event);
}

bool TCellPropGrid::ClipboardKey(QKeyEvent* event) {
  // The platform's keys: Ctrl+C, Ctrl+X and Ctrl+V, and Ctrl+Insert,
  // Shift+Delete and Shift+Insert beside them. They run the grid's
  // commands and nothing else: heard as other keys they opened the
  // selected cell's editor and copied nothing.
  enum class TKind { None, Copy, Cut, Paste };
  const TKind kind = event->matches(QKeySequence::Copy)    ? TKind::Copy
                     : event->matches(QKeySequence::Cut)   ? TKind::Cut
                     : event->matches(QKeySequence::Paste) ? TKind::Paste
                                                           : TKind::None;
  if (kind == TKind::None) return false;
  bool done = false;
  Guarded("clipboard key", [&] {
    switch (kind) {
      case TKind::Copy: done = ClipboardCopy(); break;
      case TKind::Cut: done = ClipboardCut(); break;
      default:
        done = GetClipboardText().has_value();
        ClipboardPaste();
        break;
    }
  });
  // A copy, cut or paste with nothing to take is told, not left silent.
  if (!done) QApplication::beep();
  return true;
}

void TCellPropGrid::inputMethodEvent(QInputMethodEvent* event) {
  // Text from an input method (a CJK character, a dead key's accented
  // letter) is typed as a key is: the grid's key handlers hear a key, its
  // first character opens the editor, and the editor takes the event whole,
  // composition and all.
  const QString text = event->commitString().isEmpty() ? event->preeditString() : event->commitString();
  bool opened = false;
  Guarded("input method", [&] {
    const char32_t ch = text.toUcs4().value(0);
    if (ch < 32) return;
    BeforeTypedChar(ch);
    int key = 0;
    if (!KeyDown(key, 0)) opened = KeyPress(ch);
  });
  if (!opened || !Edit) {
    event->ignore();
    return;
  }
  Edit->setFocus();
  QCoreApplication::sendEvent(Edit, event);
  event->accept();
}

QVariant TCellPropGrid::inputMethodQuery(Qt::InputMethodQuery query) const {
  // An input method's window opens at the current cell, where its text goes.
  if (query == Qt::ImCursorRectangle || query == Qt::ImAnchorRectangle) {
    const TRect r = CellRect(Col(), Row());
    if (!r.IsEmpty()) return QRect(r.Left, r.Top, 1, r.Height()).translated(viewport()->pos());
  }
  return QAbstractScrollArea::inputMethodQuery(query);
}

void TCellPropGrid::keyReleaseEvent(QKeyEvent* event) {
  Guarded("key up", [&] {
    int key = KeyCode(event->key());
    KeyUp(key, ShiftState(event->modifiers()));
  });
}

void TCellPropGrid::mousePressEvent(QMouseEvent* event) {
  setFocus(Qt::MouseFocusReason);
  const QPoint p = event->position().toPoint();
  Guarded("mouse", [&] { MouseDown(ButtonOf(event->button()), ShiftState(event->modifiers()), p.x(), p.y()); });
}

void TCellPropGrid::mouseMoveEvent(QMouseEvent* event) {
  const QPoint p = event->position().toPoint();
  Guarded("mouse", [&] { MouseMove(ShiftState(event->modifiers()), p.x(), p.y()); });
}

void TCellPropGrid::mouseReleaseEvent(QMouseEvent* event) {
  const QPoint p = event->position().toPoint();
  Guarded("mouse", [&] { MouseUp(ButtonOf(event->button()), ShiftState(event->modifiers()), p.x(), p.y()); });
}

void TCellPropGrid::mouseDoubleClickEvent(QMouseEvent* event) {
  // The second press of a double-click comes as the double-click alone: it
  // is a press on the cell as well (a second click on it edits it).
  const QPoint p = event->position().toPoint();
  if (event->button() == Qt::LeftButton) {
    setFocus(Qt::MouseFocusReason);
    Guarded("mouse", [&] { MouseDown(TMouseButton::mbLeft, ShiftState(event->modifiers()), p.x(), p.y()); });
  }
  Guarded("double click", [&] { DblClick(); });
  // The first click of a double-click on a cell other than the current
  // one only selected it, and the second opened the editor under the
  // pointer with its text selected: the double-click is the editor's as
  // on the current cell, with the caret where it was clicked.
  if (event->button() != Qt::LeftButton || !Edit || !Edit->isVisible()) return;
  if (!Edit->geometry().contains(p)) return;
  Edit->setFocus(Qt::MouseFocusReason);
  Edit->CaretAt(Edit->mapFrom(viewport(), p));
}

void TCellPropGrid::wheelEvent(QWheelEvent* event) {
  // Three rows per notch, as the window system scrolls lists.
  const int notches = event->angleDelta().y() / 120;
  Guarded("wheel", [&] { SetTopRow(TopRow() - 3 * notches); });
  event->accept();
}

void TCellPropGrid::FocusChanged(QWidget* old, QWidget* now) {
  // Focus passing between the grid and its own editor is neither leaving
  // nor entering; focus lost to another window is not leaving either.
  auto inside = [this](QWidget* w) { return w && (w == this || (Edit && w == Edit)); };
  if (inside(now) && !inside(old)) {
    Guarded("focus", [&] { FocusEntered(); });
  } else if (inside(old) && now && !inside(now)) {
    Guarded("focus", [&] { FocusLeaving(); });
  }
}

bool TCellPropGrid::viewportEvent(QEvent* event) {
  if (event->type() == QEvent::ToolTip) {
    auto* help = static_cast<QHelpEvent*>(event);
    std::string text;
    THintInfo info;
    bool show = false;
    Guarded("hint", [&] { show = CellHintAt(help->pos().x(), help->pos().y(), text, info); });
    if (show) {
      const QRect cell(info.CursorRect.Left, info.CursorRect.Top, info.CursorRect.Width(), info.CursorRect.Height());
      // A hint as long as a huge field would take the tooltip as long to lay out.
      QToolTip::showText(viewport()->mapToGlobal(QPoint(info.HintPos.X, info.HintPos.Y)),
                         ToQ(std::string(ShownCellText(text))), viewport(),
                         cell);
    } else {
      QToolTip::hideText();
    }
    return true;
  }
  if (event->type() == QEvent::Leave) Guarded("leave", [&] { MouseLeave(); });
  return QAbstractScrollArea::viewportEvent(event);
}

bool TCellPropGrid::focusNextPrevChild(bool next) {
  if (Options() & goTabs) return false;
  return QAbstractScrollArea::focusNextPrevChild(next);
}

// --- Window side of the model ---------------------------------------------------------

void TCellPropGrid::DoInvalidate() { viewport()->update(); }

void TCellPropGrid::ScrollChanged() {
  SyncingScrollBars = true;
  auto sync = [](QScrollBar* bar, const TScrollUnits& u, int first, int& scale) {
    scale = u.Scale;
    bar->setRange(u.Minimum, u.Maximum);
    bar->setPageStep(u.PageStep);
    bar->setSingleStep(u.Scale);
    bar->setValue(u.ValueOf(first));
  };
  sync(verticalScrollBar(), ScrollUnits(FixedRows(), MaxTopRow(), VisibleRowCount()), TopRow(), RowBarScale);
  sync(horizontalScrollBar(), ScrollUnits(FixedCols(), MaxLeftCol(), VisibleColCount()), LeftCol(), ColBarScale);
  QScrollBar* v = verticalScrollBar();
  QScrollBar* h = horizontalScrollBar();
  // Without redrawing while scrolling, the view follows the thumb when it is let go.
  const bool track = RedrawWhileScroll() || (Options() & goThumbTracking);
  v->setTracking(track);
  h->setTracking(track);
  SyncingScrollBars = false;
  PlaceEditor();
}

bool TCellPropGrid::GridFocused() const { return hasFocus() || (Edit && Edit->hasFocus()); }

void TCellPropGrid::SetFocusToGrid() { setFocus(Qt::OtherFocusReason); }

void TCellPropGrid::FocusNextControl() { QAbstractScrollArea::focusNextPrevChild(true); }

bool TCellPropGrid::EditorVisible() const { return Edit && Edit->isVisible(); }

void TCellPropGrid::PlaceEditor() {
  if (!Edit || !Edit->isVisible()) return;
  const TRect r = CellRect(Ed.Col, Ed.Row);
  if (r.IsEmpty()) {
    Edit->move(-Edit->width() - 10, 0);  // scrolled away: keep it, out of sight
    return;
  }
  Edit->setGeometry(r.Left, r.Top, r.Width(), r.Height());
}

void TCellPropGrid::EditorShow(bool loadText) {
  if (!Edit) Edit = new TNewInplaceEdit(*this);
  const bool hadFocus = hasFocus() || Edit->hasFocus();
  Edit->setAlignment(Ed.Alignment == alCenter  ? Qt::AlignHCenter
                     : Ed.Alignment == alLeft ? Qt::AlignLeft
                                              : Qt::AlignRight);
  Edit->setFont(ToQFont(CellFont(Ed.Col, Ed.Row).ToFont(), ScreenPixelsPerInch));
  QPalette palette = Edit->palette();
  palette.setColor(QPalette::Base, ToQColor(ColorCell(Ed.Col, Ed.Row)));
  palette.setColor(QPalette::Text, ToQColor(CellFont(Ed.Col, Ed.Row).Color()));
  Edit->setPalette(palette);
  if (loadText) {
    Edit->setText(ToQ(Cells(Ed.Col, Ed.Row)));
    Edit->selectAll();
  }
  Edit->show();
  PlaceEditor();
  if (hadFocus) Edit->setFocus(Qt::OtherFocusReason);
}

void TCellPropGrid::EditorHide() {
  if (!Edit) return;
  // An edit ended while another window has the keyboard (a question, a
  // dialog) leaves the editor as its own window's focused control: hidden,
  // it could not take the keys back, and the window would give them to the
  // first control in its tab order, the page tabs. The grid takes its place.
  const bool hadFocus = Edit->hasFocus() || window()->focusWidget() == Edit;
  Edit->hide();
  if (hadFocus) setFocus(Qt::OtherFocusReason);
}

bool TCellPropGrid::EditorFocused() const { return Edit && Edit->isVisible() && Edit->hasFocus(); }

std::string TCellPropGrid::EditorText() const { return Edit ? ToStd(Edit->text()) : std::string(); }

void TCellPropGrid::EditorSetText(const std::string& text) {
  if (Edit) Edit->setText(ToQ(text));
}

int TCellPropGrid::EditorSelStart() const {
  if (!Edit) return 0;
  const int start = Edit->hasSelectedText() ? Edit->selectionStart() : Edit->cursorPosition();
  return BytesBefore(Edit->text(), start);
}

int TCellPropGrid::EditorSelLength() const {
  if (!Edit || !Edit->hasSelectedText()) return 0;
  return static_cast<int>(Edit->selectedText().toUtf8().size());
}

void TCellPropGrid::EditorSetSelection(int start, int length) {
  if (!Edit) return;
  if (length < 0) {
    Edit->selectAll();
    return;
  }
  const QString text = Edit->text();
  const int from = PositionOfBytes(text, start);
  const int to = PositionOfBytes(text, start + length);
  Edit->setSelection(from, to - from);
  if (length == 0) Edit->setCursorPosition(from);
}

void TCellPropGrid::EditorClipboard(TEditorAction action) {
  if (!Edit) return;
  switch (action) {
    case TEditorAction::Copy:
    case TEditorAction::Cut:
      if (!Edit->hasSelectedText()) return;
      Clipboard().SetContent({{TClipboardFormat::Text, ToStd(Edit->selectedText())}});
      if (action == TEditorAction::Cut) Edit->del();
      break;
    case TEditorAction::Paste:
      if (Clipboard().HasFormat(TClipboardFormat::Text))
        Edit->insert(ToQ(Clipboard().GetFormat(TClipboardFormat::Text)));
      break;
  }
}

std::optional<std::string> TCellPropGrid::GetClipboardText() const {
  if (!Clipboard().HasFormat(TClipboardFormat::Text)) return std::nullopt;
  return Clipboard().GetFormat(TClipboardFormat::Text);
}

void TCellPropGrid::SetClipboardText(const std::string& text) {
  Clipboard().SetContent({{TClipboardFormat::Text, text}});
}

void TCellPropGrid::MessagesPosted() {
  if (DispatchQueued) return;
  DispatchQueued = true;
  QMetaObject::invokeMethod(
      this,
      [this] {
        DispatchQueued = false;
        Guarded("message", [&] { DispatchPostedMessages(); });
      },
      Qt::QueuedConnection);
}

void TCellPropGrid::CancelHint() { QToolTip::hideText(); }
