/*
 * Puts the form controls and panels of a document on the screen as Qt widgets, behind the
 * toolkit-neutral window interfaces. The host makes a widget as a child of its panel, tags it with
 * a pointer to its control owner, and hands back a window object that owns the widget. Calls from
 * the document go through that object to the widget; user actions come back to the owner through
 * signal connections and the host's event filter, which finds the owner by the tag. Widgets are
 * held by QPointer, since Qt may delete them with their parent before the window object goes.
 */
#include "FormWidgets.h"

#include <QAbstractTextDocumentLayout>
#include <QCheckBox>
#include <QComboBox>
#include <QEvent>
#include <QFocusEvent>
#include <QKeyEvent>
#include <QLineEdit>
#include <QListWidget>
#include <QMouseEvent>
#include <QPlainTextEdit>
#include <QPushButton>
#include <QRadioButton>
#include <QScrollBar>
#include <QStyle>
#include <QTextBlock>
#include <QTextLayout>

#include "Pictures.h"
#include "QtCanvas.h"

namespace {
// The dynamic property holding a widget's TControlOwner as a void pointer. Scroll areas carry it
// on their viewport too, so both places must be set and cleared together.
constexpr char OwnerProperty[] = "quillFormControl";

QString ToQ(const std::u16string& s) {
  return QString::fromUtf16(s.data(), static_cast<qsizetype>(s.size()));
}
std::u16string FromQ(const QString& s) { return std::u16string(reinterpret_cast<const char16_t*>(s.utf16()), s.size()); }

// One class serves the different kinds: each method asks qobject_cast what the widget is and does
// nothing, or answers a neutral value, when the kind does not fit or the widget is gone.
class TQtWindow : public TControlWindow {
public:
  TQtWindow(QWidget* widget, TControlKind kind) : Widget(widget), Kind(kind) {}
  ~TQtWindow() override {
    // Null when Qt has already deleted the widget along with its parent; deleting it again would
    // be a double free.
    if (!Widget) return;
    // The control object is going: its widget must not report leaving the
    // focus to it on the way out.
    Widget->setProperty(OwnerProperty, QVariant());
    if (auto* area = qobject_cast<QAbstractScrollArea*>(Widget)) area->viewport()->setProperty(OwnerProperty, QVariant());
    delete Widget.data();
  }
  QPointer<QWidget> Widget;
  TControlKind Kind;

  void SetBounds(int left, int top, int width, int height) override {
    // A width or height of zero or less is raised to one pixel.
    if (Widget) Widget->setGeometry(left, top, std::max(width, 1), std::max(height, 1));
  }
  int Left() const override { return Widget ? Widget->x() : 0; }
  int Top() const override { return Widget ? Widget->y() : 0; }
  int Width() const override { return Widget ? Widget->width() : 0; }
  int Height() const override { return Widget ? Widget->height() : 0; }
  void SetVisible(bool visible) override {
    if (Widget) Widget->setVisible(visible);
  }
  bool Visible() const override { return Widget && Widget->isVisible(); }
  bool CanFocus() const override { return Widget && Widget->isEnabled() && Widget->focusPolicy() != Qt::NoFocus; }
  void SetFocus() override {
    if (Widget) Widget->setFocus(Qt::OtherFocusReason);
  }
  void SetTabStop(bool stop) override {
    // Without a tab stop the control still takes the focus by a click.
    if (Widget) Widget->setFocusPolicy(stop ? Qt::StrongFocus : Qt::ClickFocus);
  }
  bool TabStop() const override { return Widget && (Widget->focusPolicy() & Qt::TabFocus); }
  void SetColor(TColor color) override {
    if (!Widget) return;
    QPalette p = Widget->palette();
    p.setColor(QPalette::Base, ToQColor(color));
    Widget->setPalette(p);
  }
  void SetFont(const TFont& font) override {
    if (!Widget) return;
    QFont f(QString::fromStdString(font.Name));
    // A height of zero or less keeps Qt's default size, as setPixelSize needs a positive number.
    if (font.Height > 0) f.setPixelSize(font.Height);
    f.setBold(font.Style & fsBold);
    f.setItalic(font.Style & fsItalic);
    f.setUnderline(font.Style & fsUnderline);
    f.setStrikeOut(font.Style & fsStrikeOut);
    Widget->setFont(f);
  }
  bool HasBorder() const override {
    // A line edit is the one kind made with an optional frame; the others report a border.
    if (auto* e = qobject_cast<QLineEdit*>(Widget)) return e->hasFrame();
    return true;
  }
  int FrameWidth() const override {
    // Both sides together: a frame 1 pixel wide gives 2. Line edits, buttons and combo boxes are
    // not QFrames and give 0.
    if (auto* f = qobject_cast<QFrame*>(Widget)) return 2 * f->frameWidth();
    return 0;
  }
  int FrameHeight() const override { return FrameWidth(); }
  int ScrollBarWidth() const override {
    return Widget ? Widget->style()->pixelMetric(QStyle::PM_ScrollBarExtent, nullptr, Widget) : 16;
  }
  std::u16string Text() const override {
    if (auto* e = qobject_cast<QLineEdit*>(Widget)) return FromQ(e->text());
    if (auto* m = qobject_cast<QPlainTextEdit*>(Widget)) {
      // Lines end with CR LF, as the text came and as forms send it.
      QString t = m->toPlainText();
      t.replace(QStringLiteral("\n"), QStringLiteral("\r\n"));
      return FromQ(t);
    }
    return {};
  }
  void SetText(const std::u16string& text) override {
    if (auto* e = qobject_cast<QLineEdit*>(Widget)) e->setText(ToQ(text));
    if (auto* m = qobject_cast<QPlainTextEdit*>(Widget)) {
      QString t = ToQ(text);
      // The reverse of what Text does, so a text with CR LF line ends survives being set and read
      // back.
      t.replace(QStringLiteral("\r\n"), QStringLiteral("\n"));
      m->setPlainText(t);
    }
  }
  // Gives the lines as the memo wraps them, not as they were typed: "the quick fox" wrapped before
  // "fox" answers "the quick " and "fox". Other kinds give an empty list.
  std::vector<std::u16string> DisplayedLines() const override {
    std::vector<std::u16string> lines;
    auto* m = qobject_cast<QPlainTextEdit*>(Widget);
    if (!m) return lines;
    for (QTextBlock b = m->document()->begin(); b.isValid(); b = b.next()) {
      QTextLayout* layout = b.layout();
      const QString text = b.text();
      // A block not laid out yet has no lines to ask for, so its whole text counts as one line.
      if (!layout || layout->lineCount() == 0) {
        lines.push_back(FromQ(text));
        continue;
      }
      for (int i = 0; i < layout->lineCount(); ++i) {
        const QTextLine line = layout->lineAt(i);
        QString piece = text.mid(line.textStart(), line.textLength());
        // The blank a wrapped line ended at stays with its line.
        lines.push_back(FromQ(piece));
      }
    }
    return lines;
  }
  void CaretToStart() override {
    if (auto* m = qobject_cast<QPlainTextEdit*>(Widget)) m->moveCursor(QTextCursor::Start);
  }
  bool Checked() const override {
    if (auto* b = qobject_cast<QAbstractButton*>(Widget)) return b->isChecked();
    return false;
  }
  void SetChecked(bool checked) override {
    if (auto* b = qobject_cast<QAbstractButton*>(Widget)) b->setChecked(checked);
  }
  void SetItems(const std::vector<std::u16string>& items) override {
    QStringList list;
    for (const auto& i : items) list << ToQ(i);
    if (auto* l = qobject_cast<QListWidget*>(Widget)) {
      l->clear();
      l->addItems(list);
    }
    if (auto* c = qobject_cast<QComboBox*>(Widget)) {
      c->clear();
      c->addItems(list);
    }
  }
  int ItemCount() const override {
    if (auto* l = qobject_cast<QListWidget*>(Widget)) return l->count();
    if (auto* c = qobject_cast<QComboBox*>(Widget)) return c->count();
    return 0;
  }
  std::u16string Item(int i) const override {
    if (auto* l = qobject_cast<QListWidget*>(Widget); l && l->item(i)) return FromQ(l->item(i)->text());
    if (auto* c = qobject_cast<QComboBox*>(Widget)) return FromQ(c->itemText(i));
    return {};
  }
  bool Selected(int i) const override {
    if (auto* l = qobject_cast<QListWidget*>(Widget); l && l->item(i)) return l->item(i)->isSelected();
    return false;
  }
  void SetSelected(int i, bool selected) override {
    if (auto* l = qobject_cast<QListWidget*>(Widget); l && l->item(i)) l->item(i)->setSelected(selected);
  }
  int ItemIndex() const override {
    if (auto* l = qobject_cast<QListWidget*>(Widget)) return l->currentRow();
    if (auto* c = qobject_cast<QComboBox*>(Widget)) return c->currentIndex();
    return -1;
  }
  void SetItemIndex(int i) override {
    if (auto* l = qobject_cast<QListWidget*>(Widget)) l->setCurrentRow(i);
    if (auto* c = qobject_cast<QComboBox*>(Widget)) c->setCurrentIndex(i);
  }
  int TopIndex() const override {
    auto* l = qobject_cast<QListWidget*>(Widget);
    // Looks up the item just inside the viewport's corner. In an empty list there is none, row
    // answers -1, and the result is raised to 0.
    return l ? std::max(0, l->row(l->itemAt(2, 2))) : 0;
  }
  void SetTopIndex(int i) override {
    if (auto* l = qobject_cast<QListWidget*>(Widget); l && l->item(i))
      l->scrollToItem(l->item(i), QAbstractItemView::PositionAtTop);
  }
  std::unique_ptr<TBitmap> Render() const override {
    if (!Widget) return nullptr;
    const QImage image = Widget->grab().toImage().convertToFormat(QImage::Format_ARGB32);
    // Sized from the grabbed image, not from the widget: on a scaled screen the grab has more
    // pixels than the widget has units.
    auto bitmap = std::make_unique<TBitmap>(image.width(), image.height());
    for (int y = 0; y < image.height(); ++y) {
      // Copied row by row through constScanLine, so that the image's own row stride does not
      // matter; the bitmap's rows follow each other without gaps.
      const auto* row = reinterpret_cast<const uint32_t*>(image.constScanLine(y));
      std::copy(row, row + image.width(), bitmap->Pixels.begin() + static_cast<size_t>(y) * image.width());
    }
    bitmap->PixelBits = 24;
    return bitmap;
  }
};

// Null for a widget without the property, which includes one whose window is being destroyed.
TControlOwner* Owner(const QObject* o) {
  return o ? static_cast<TControlOwner*>(o->property(OwnerProperty).value<void*>()) : nullptr;
}
}  // namespace

// Owns a ThvPanel as TQtWindow owns a control. Deleting the panel also deletes its child widgets,
// and the QPointers held to those turn null.
class TQtPanelWindow : public TPanelWindow {
public:
  explicit TQtPanelWindow(ThvPanel* panel) : Panel(panel) {}
  ~TQtPanelWindow() override { delete Panel.data(); }
  QPointer<ThvPanel> Panel;

  void SetBounds(int left, int top, int width, int height) override {
    if (Panel) Panel->setGeometry(left, top, std::max(width, 0), std::max(height, 0));
  }
  int Left() const override { return Panel ? Panel->x() : 0; }
  int Top() const override { return Panel ? Panel->y() : 0; }
  int Width() const override { return Panel ? Panel->width() : 0; }
  int Height() const override { return Panel ? Panel->height() : 0; }
  void SetVisible(bool visible) override {
    if (Panel) Panel->setVisible(visible);
  }
  bool Visible() const override { return Panel && Panel->isVisible(); }
  TColor Color() const override {
    return Panel ? FromQColor(Panel->palette().color(QPalette::Window)) : clWhite;
  }
  void SetColor(TColor color) override {
    if (!Panel) return;
    QPalette p = Panel->palette();
    p.setColor(QPalette::Window, ToQColor(color));
    Panel->setPalette(p);
  }
  bool PanelShown() const override { return Panel && Panel->PanelShown; }
  void SetPanelShown(bool shown) override {
    // Just stores the flag on the widget; showing or hiding it is SetVisible's work.
    if (Panel) Panel->PanelShown = shown;
  }
  bool SetName(const std::string& name) override {
    // The base class decides whether the name is accepted; a refused name leaves the widget's
    // object name as it was.
    if (!TPanelWindow::SetName(name)) return false;
    if (Panel) Panel->setObjectName(QString::fromStdString(name));
    return true;
  }
};

// Null also for a TControlWindow that is not one of this toolkit's, so callers must test the
// result.
QWidget* WidgetOf(const TControlWindow& window) {
  const auto* w = dynamic_cast<const TQtWindow*>(&window);
  return w ? w->Widget.data() : nullptr;
}

ThvPanel::ThvPanel(QWidget* parent) : QFrame(parent) {
  setFrameShape(QFrame::Box);
  setFrameShadow(QFrame::Plain);
  setLineWidth(1);
  // Without this a child widget does not paint its Window colour, and SetColor on the panel would
  // show nothing.
  setAutoFillBackground(true);
  QPalette p = palette();
  p.setColor(QPalette::Window, Qt::white);
  setPalette(p);
}

ThvPanel* PanelWidgetOf(const TPanelWindow& window) {
  const auto* w = dynamic_cast<const TQtPanelWindow*>(&window);
  return w ? w->Panel.data() : nullptr;
}

// Being a child of the panel, the host is deleted with it at the latest.
TQtControlHost::TQtControlHost(QWidget* panel) : QObject(panel), Panel(panel) {}

std::unique_ptr<TPanelWindow> TQtControlHost::MakePanel() {
  if (!Panel) return nullptr;
  auto* panel = new ThvPanel(Panel);
  // A provisional place and size, until SetBounds is called.
  panel->setGeometry(ParkedControlLeft, ParkedControlLeft, 30, 20);
  panel->show();
  return std::make_unique<TQtPanelWindow>(panel);
}

TControlOwner* TQtControlHost::OwnerOf(const QWidget* widget) { return Owner(widget); }

// The connections and the property keep a bare pointer to owner, so owner must stay valid until
// the returned window has deleted the widget. Answers null when the panel is gone.
std::unique_ptr<TControlWindow> TQtControlHost::MakeControl(TControlOwner& owner, const TControlParams& params) {
  if (!Panel) return nullptr;
  QWidget* widget = nullptr;
  TControlOwner* obj = &owner;
  switch (params.Kind) {
    case TControlKind::FocusButton: {
      auto* b = new QPushButton(Panel);
      b->setFlat(true);
      connect(b, &QPushButton::clicked, this, [obj] { obj->Clicked(); });
      widget = b;
      break;
    }
    case TControlKind::Edit: {
      auto* e = new QLineEdit(Panel);
      if (params.Password) {
        e->setEchoMode(QLineEdit::Password);
        // The password character is "*".
        e->setStyleSheet(QStringLiteral("lineedit-password-character: 42"));
      }
      // Zero or less means no limit was given, and Qt's own default stays.
      if (params.MaxLength > 0) e->setMaxLength(params.MaxLength);
      e->setReadOnly(params.ReadOnly);
      e->setFrame(!params.Borderless);
      widget = e;
      break;
    }
    case TControlKind::Button: {
      auto* b = new QPushButton(QString::fromUtf16(params.Caption.data(), params.Caption.size()), Panel);
      // In a dialog a push button is auto-default, and Enter could press it without going through
      // the owner.
      b->setAutoDefault(false);
      connect(b, &QPushButton::clicked, this, [obj] { obj->Clicked(); });
      widget = b;
      break;
    }
    case TControlKind::CheckBox: {
      auto* c = new QCheckBox(Panel);
      // clicked, unlike toggled, is not emitted by setChecked, so SetChecked does not call back
      // into the owner.
      connect(c, &QCheckBox::clicked, this, [obj] { obj->Clicked(); });
      widget = c;
      break;
    }
    case TControlKind::RadioButton: {
      auto* r = new QRadioButton(Panel);
      // Qt would otherwise treat all radio buttons on the same parent as one group, and choosing
      // one would clear those of other groups. The owner therefore has to clear the others itself.
      r->setAutoExclusive(false);
      connect(r, &QRadioButton::clicked, this, [obj] { obj->Clicked(); });
      widget = r;
      break;
    }
    case TControlKind::ListBox: {
      auto* l = new QListWidget(Panel);
      l->setSelectionMode(params.Multiple ? QAbstractItemView::ExtendedSelection : QAbstractItemView::SingleSelection);
      l->setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
      widget = l;
      break;
    }
    case TControlKind::ComboBox: {
      auto* c = new QComboBox(Panel);
      // activated comes from a choice by the user, not from SetItems or SetItemIndex, so filling
      // the box does not report a click.
      connect(c, &QComboBox::activated, this, [obj] { obj->Clicked(); });
      widget = c;
      break;
    }
    case TControlKind::Memo: {
      auto* m = new QPlainTextEdit(Panel);
      m->document()->setDocumentMargin(2);  // within the 5 pixels a memo adds to its columns
      m->setReadOnly(params.ReadOnly);
      m->setVerticalScrollBarPolicy(Qt::ScrollBarAlwaysOn);
      // Any wrap kind but Off breaks lines at the widget's width; DisplayedLines then tells where.
      if (params.Wrap == TWrapKind::Off) {
        m->setLineWrapMode(QPlainTextEdit::NoWrap);
        m->setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOn);
      } else {
        m->setLineWrapMode(QPlainTextEdit::WidgetWidth);
      }
      widget = m;
      break;
    }
  }
  // Stored from a TControlOwner pointer because Owner casts the void pointer back to exactly that
  // type; storing a derived pointer could give a wrong address.
  widget->setProperty(OwnerProperty, QVariant::fromValue(static_cast<void*>(obj)));
  widget->setEnabled(!params.Disabled);
  // Otherwise move events arrive only while a button is held down, and PointerMoved would miss
  // plain hovering.
  widget->setMouseTracking(true);
  widget->installEventFilter(this);
  // In a scroll area the mouse events go to the viewport, while focus and key events go to the
  // area itself, so both are tagged and watched.
  if (auto* area = qobject_cast<QAbstractScrollArea*>(widget)) {
    area->viewport()->setProperty(OwnerProperty, QVariant::fromValue(static_cast<void*>(obj)));
    area->viewport()->setMouseTracking(true);
    area->viewport()->installEventFilter(this);
  }
  const QSize hint = widget->sizeHint();
  widget->setGeometry(ParkedControlLeft, 0, hint.width(), hint.height());
  widget->show();
  // Kept for SetTabOrder. Entries are not removed when a widget is deleted; their QPointer turns
  // null and is skipped.
  Made.emplace_back(widget);
  return std::make_unique<TQtWindow>(widget, params.Kind);
}

// Puts the given controls first, then the remaining live ones in the order they were made: with A,
// B, C, D made and C, A given, the chain is C, A, B, D. The vector must hold no null pointers.
void TQtControlHost::SetTabOrder(const std::vector<TControlWindow*>& ordered) {
  std::vector<QWidget*> chain;
  for (TControlWindow* w : ordered)
    if (QWidget* q = WidgetOf(*w)) chain.push_back(q);
  for (const QPointer<QWidget>& q : Made)
    if (q && std::find(chain.begin(), chain.end(), q.data()) == chain.end()) chain.push_back(q);
  // Goes from front to back, as each call places the second widget right after the first and so
  // builds on the pair before.
  for (size_t i = 1; i < chain.size(); ++i) QWidget::setTabOrder(chain[i - 1], chain[i]);
}

bool TQtControlHost::PanelVisible() const { return Panel && Panel->isVisible(); }

int TQtControlHost::ScreenPpi() const { return Panel ? Panel->logicalDpiX() : 96; }

// Reports focus, pointer and some key events to the owner. Focus and mouse events are passed on to
// the widget in any case; a key is swallowed when the owner answers true.
bool TQtControlHost::eventFilter(QObject* watched, QEvent* event) {
  TControlOwner* obj = Owner(watched);
  // TQtWindow's destructor clears the property first, so the focus loss caused by deleting the
  // widget ends here and does not reach the owner.
  if (!obj) return false;
  switch (event->type()) {
    case QEvent::FocusIn:
      obj->FocusEntered();
      break;
    case QEvent::FocusOut:
      obj->FocusLeft();
      break;
    case QEvent::MouseMove: {
      auto* m = static_cast<QMouseEvent*>(event);
      // The position is relative to the watched widget, which for lists and memos is usually the
      // viewport. The modifiers are Qt's own bit values, not translated.
      obj->PointerMoved(static_cast<unsigned>(m->modifiers()), m->position().toPoint().x(),
                        m->position().toPoint().y());
      break;
    }
    case QEvent::KeyPress: {
      auto* k = static_cast<QKeyEvent*>(event);
      int key = 0;
      switch (k->key()) {
        case Qt::Key_Left: key = ckLeft; break;
        case Qt::Key_Right: key = ckRight; break;
        case Qt::Key_Up: key = ckUp; break;
        case Qt::Key_Down: key = ckDown; break;
        // Return and the keypad's Enter count as the same key and go to KeyPress; the arrow keys
        // go to KeyDown below.
        case Qt::Key_Return: case Qt::Key_Enter:
          if (obj->KeyPress(ckReturn)) return true;
          return false;
        // Other keys, typed characters among them, go straight to the widget without the owner
        // hearing of them.
        default: return false;
      }
      return obj->KeyDown(key, static_cast<unsigned>(k->modifiers()));
    }
    default: break;
  }
  return false;
}
