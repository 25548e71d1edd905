/*
 * Two colour pickers built on one shared palette of buttons: a combo box that drops the palette
 * down as a popup, and a modal form that shows it by itself. The palette owns no window; it places
 * its buttons on the form it is given and reports a choice through OnChoose, which each form sets
 * to its own way of closing. All combos share one popup form, so showPopup must set Combo, the
 * marked colour and the height before the form appears, and a choice goes back to whichever combo
 * opened it last. OtherColors runs the colour dialog and holds Busy meanwhile.
 */
#include "ColorPickers.h"

#include <QApplication>
#include <QKeyEvent>
#include <QMouseEvent>
#include <QPainter>
#include <QScreen>
#include <QStyleOptionComboBox>
#include <algorithm>

#include "FormRegistry.h"
#include "QtCanvas.h"

QUILL_REGISTER_FORM(TColorEditor, new TColorEditor());

TColorEditor* ColorEditor = nullptr;

// Read row by row, eight to a row: entry i - 1 colours button i. Entry 8 (0x202020) is therefore
// ColBtn9, the first button of the second row.
const std::array<TColor, 56> PaletteColors = {
    0x000000, 0x808080, 0x000040, 0x004040, 0x004000, 0x404000, 0x400000, 0x400040,  //
    0x202020, 0x909090, 0x000080, 0x008080, 0x008000, 0x808000, 0x800000, 0x800080,  //
    0x303030, 0xA0A0A0, 0x0000C0, 0x00C0C0, 0x00C000, 0xC0C000, 0xC00000, 0xC000C0,  //
    0x404040, 0xB0B0B0, 0x0000FF, 0x00FFFF, 0x00FF00, 0xFFFF00, 0xFF0000, 0xFF00FF,  //
    0x505050, 0xC0C0C0, 0x4040FF, 0x40FFFF, 0x40FF40, 0xFFFF40, 0xFF4040, 0xFF40FF,  //
    0x606060, 0xD0D0D0, 0x8080FF, 0x80FFFF, 0x80FF80, 0xFFFF80, 0xFF8080, 0xFF80FF,  //
    0x707070, 0xFFFFFF, 0xC0C0FF, 0xC0FFFF, 0xC0FFC0, 0xFFFFC0, 0xFFC0C0, 0xFFC0FF,  //
};

namespace {
// The palette form's design sizes.
constexpr int PaletteFormWidth = 192;
// The "No fill" button spans y 170 to 190, so the shorter height cuts into its row; SetShowNoFill
// hides the button together with the height change.
constexpr int HeightWithNoFill = 200;
constexpr int HeightWithoutNoFill = 180;
constexpr int GlyphSize = 14;
constexpr TColor FrameGray = 0x808080;
}  // namespace

// --- Buttons ------------------------------------------------------------------------------

TColBtn::TColBtn(QWidget* parent) : QToolButton(parent) {
  setAutoRaise(true);
  setCheckable(true);
  setAutoExclusive(true);  // one button of the form is down
  setIconSize(QSize(GlyphSize, GlyphSize));
  SetSqareColor(clBlack);
}

// Rebuilds the icon from the colour. clNone fills nothing, so only the grey frame shows on a
// transparent ground.
void TColBtn::SetSqareColor(TColor color) {
  Square = color;
  QPixmap glyph(GlyphSize, GlyphSize);
  glyph.fill(Qt::transparent);
  QPainter p(&glyph);
  if (color != clNone) p.fillRect(0, 0, GlyphSize, GlyphSize, ToQColor(color));
  p.setPen(ToQColor(FrameGray));
  // A one-pixel pen draws one pixel beyond the given width and height, so 13 covers exactly the 14
  // pixels of the glyph.
  p.drawRect(0, 0, GlyphSize - 1, GlyphSize - 1);
  // The painter must be finished before the pixmap it paints on is handed to the icon.
  p.end();
  setIcon(QIcon(glyph));
}

void TColBtn::paintEvent(QPaintEvent* event) {
  QToolButton::paintEvent(event);
  if (!hasFocus()) return;
  QPainter p(this);
  p.setPen(QPen(Qt::black, 1, Qt::DotLine));
  // On a 20 by 20 button this outlines pixels 1 to 18, leaving one pixel free on each side.
  p.drawRect(rect().adjusted(1, 1, -2, -2));
}

// The buttons are children of the form and are freed by it, but their click handlers capture this,
// so the palette must stay at its address for as long as they can be clicked.
TPalette::TPalette(QWidget* form, int formWidth) {
  for (int i = 1; i <= 56; ++i) {
    auto* b = new TColBtn(form);
    b->setObjectName(QString("ColBtn%1").arg(i));
    // Integer division picks the row and the remainder the column: i = 10 gives column 1, row 1,
    // so the button sits at (25, 25).
    b->setGeometry((i - 1) % 8 * 20 + 5, (i - 1) / 8 * 20 + 5, 20, 20);
    b->SetSqareColor(PaletteColors[i - 1]);
    // OnChoose is looked up at click time, so the owner may set it after the palette is built.
    QObject::connect(b, &QToolButton::clicked, [this, b] {
      if (OnChoose) OnChoose(b->SqareColor());
    });
    Buttons.push_back(b);
  }
  // Sharing the form as parent makes this button exclusive with the 56 others. It is kept out of
  // Buttons, so the searches there treat it separately.
  CustomBtn = new TColBtn(form);
  CustomBtn->setObjectName("CustomBtn");
  CustomBtn->setGeometry(5, 150, 25, 20);
  CustomBtn->SetSqareColor(CustomColor);
  CustomBtn->setToolTip("Custom Color, from standard Windows Color Dialogue");
  QObject::connect(CustomBtn, &QToolButton::clicked, [this] {
    if (OnChoose) OnChoose(CustomBtn->SqareColor());
  });
  OtherBtn = new QToolButton(form);
  OtherBtn->setObjectName("OtherBtn");
  OtherBtn->setAutoRaise(true);
  OtherBtn->setGeometry(28, 150, formWidth - 33, 20);
  OtherBtn->setToolTip("Open standard Windows Color Dialogue");
  QObject::connect(OtherBtn, &QToolButton::clicked, [this] { OtherColors(); });
  NoFillBtn = new QToolButton(form);
  NoFillBtn->setObjectName("NoFillBtn");
  NoFillBtn->setAutoRaise(true);
  NoFillBtn->setGeometry(8, 170, formWidth - 13, 20);
  NoFillBtn->setText("No fill");
  NoFillBtn->setToolTip("Set no fill");
  QObject::connect(NoFillBtn, &QToolButton::clicked, [this] {
    if (OnChoose) OnChoose(clNone);
  });
}

// Marks the button of this colour without reporting a choice, because setChecked does not emit
// clicked. A colour outside the palette, such as 0x123456, is put on the custom button instead;
// CustomColor itself stays unchanged.
void TPalette::SetCurrentColor(TColor color) {
  for (TColBtn* b : Buttons)
    if (b->SqareColor() == color) {
      b->setChecked(true);
      return;
    }
  CustomBtn->SetSqareColor(color);
  CustomBtn->setChecked(true);
}

void TPalette::SetShowNoFill(QWidget* form, bool show) {
  NoFillBtn->setVisible(show);
  form->resize(form->width(), show ? HeightWithNoFill : HeightWithoutNoFill);
}

void TPalette::OtherColors() {
  // Set before the dialog takes the activation away: TColorEditor::event would otherwise take that
  // loss for a click outside and close the form.
  Busy = true;
  if (OnDialogOpens) OnDialogOpens();
  // The dialog starts at the colour now chosen (the button that is down),
  // else at its own last colour.
  TColorDialogRequest request;
  // Only a starting value: a checked palette button replaces it, and so does a checked custom
  // button.
  request.Color = CustomColor;
  for (TColBtn* b : Buttons)
    if (b->isChecked()) request.Color = b->SqareColor();
  if (CustomBtn->isChecked()) request.Color = CustomBtn->SqareColor();
  request.FullOpen = true;
  bool ok = false;
  // Busy must be cleared on failure too, or the modal form would go on ignoring clicks outside it.
  try {
    ok = ModalUI().ColorDialog(request);
  } catch (...) {
    Busy = false;
    throw;
  }
  Busy = false;
  if (!ok) {
    if (OnDialogCancelled) OnDialogCancelled();
    return;
  }
  CustomColor = request.Color;
  CustomBtn->SetSqareColor(CustomColor);
  CustomBtn->setChecked(true);
  // Comes last because the handlers set in this file close or hide the form; the custom button
  // already shows the new colour by then.
  if (OnChoose) OnChoose(CustomColor);
}

// --- The shared palette window -----------------------------------------------------------

namespace {
constexpr Qt::WindowFlags PopupFlags = Qt::Popup | Qt::FramelessWindowHint;
// Buttons per row of the palette.
constexpr int PaletteColumns = 8;

// The form is owned by the window it drops down in: a guarded pointer, so
// that a window that goes takes the form with it and the next combo makes
// a new one.
QPointer<TColorPickerForm>& SharedPickerForm() {
  static QPointer<TColorPickerForm> form;
  return form;
}

void FreeSharedPickerForm() { delete SharedPickerForm().data(); }
}  // namespace

TColorPickerForm::TColorPickerForm() : QWidget(nullptr, PopupFlags), Palette(this, PaletteFormWidth) {
  setObjectName("ColorPickerForm");
  setFixedWidth(PaletteFormWidth);
  resize(PaletteFormWidth, HeightWithoutNoFill);
  Palette.OnChoose = [this](TColor color) {
    // The popup is hidden first, so the combo's OnChanged handler runs with it closed. The guarded
    // copy turns null if the combo is destroyed in the meantime.
    QPointer<TColorPickCombo> combo = Combo;
    hide();
    if (combo) combo->SetActiveColor(color);
  };
  // A popup grabs the mouse and the keys: it makes way for the dialog.
  Palette.OnDialogOpens = [this] { hide(); };
  // Reopening through showPopup marks the combo's own colour again.
  Palette.OnDialogCancelled = [this] {
    if (Combo) Combo->showPopup();
  };
  // Keys go to the focused button first, so the form has to filter each button to handle arrows
  // and Enter itself.
  for (QAbstractButton* b : KeyOrder()) b->installEventFilter(this);
}

TColorPickerForm* TColorPickerForm::Instance() {
  static bool routineAdded = false;
  if (!SharedPickerForm()) SharedPickerForm() = new TColorPickerForm();
  // The form may be created several times, but the routine is added once: it deletes whichever
  // form exists when the application ends.
  if (!routineAdded) {
    routineAdded = true;
    qAddPostRoutine(FreeSharedPickerForm);  // the application ends: the form goes
  }
  return SharedPickerForm();
}

void TColorPickerForm::Popup(QWidget* owner, QPoint at) {
  QWidget* window = owner ? owner->window() : nullptr;
  // The flags are passed again because changing the parent would otherwise reset them and the form
  // would stop being a popup. setParent also hides the widget, so show must follow.
  if (parentWidget() != window) setParent(window, PopupFlags);
  move(at);
  show();
  raise();
  for (QAbstractButton* b : KeyOrder())
    if (b->isChecked() && b->isVisible()) {
      b->setFocus(Qt::PopupFocusReason);
      return;
    }
  Palette.Buttons.front()->setFocus(Qt::PopupFocusReason);
}

// eventFilter counts on this order: colours at 0 to 55, then custom at 56, other at 57 and "No
// fill" at 58, last so that it can be left out when hidden.
std::vector<QAbstractButton*> TColorPickerForm::KeyOrder() const {
  std::vector<QAbstractButton*> order(Palette.Buttons.begin(), Palette.Buttons.end());
  order.push_back(Palette.CustomBtn);
  order.push_back(Palette.OtherBtn);
  order.push_back(Palette.NoFillBtn);
  return order;
}

bool TColorPickerForm::eventFilter(QObject* watched, QEvent* event) {
  if (event->type() != QEvent::KeyPress) return QWidget::eventFilter(watched, event);
  auto* key = static_cast<QKeyEvent*>(event);
  const std::vector<QAbstractButton*> order = KeyOrder();
  const auto at = std::find(order.begin(), order.end(), watched);
  if (at == order.end()) return QWidget::eventFilter(watched, event);
  const int i = static_cast<int>(at - order.begin());
  const int colours = static_cast<int>(Palette.Buttons.size());
  // The last reachable index is 58 with "No fill" shown and 57 without it.
  const int last = static_cast<int>(order.size()) - (Palette.NoFillBtn->isVisibleTo(this) ? 1 : 2);
  int next = -1;
  switch (key->key()) {
    case Qt::Key_Return:
    case Qt::Key_Enter:
      (*at)->click();
      return true;
    // The palette's own arrows: a checked button of a group would take the
    // colour it moves to at once, closing the popup.
    case Qt::Key_Left: next = i - 1; break;
    case Qt::Key_Right: next = i + 1; break;
    // From 10 this goes to 2, from the custom button (56) to 48, the start of the last colour row,
    // and from 57 to 56. The top row gives a negative index, which is refused below.
    case Qt::Key_Up: next = i < colours ? i - PaletteColumns : i == colours ? colours - PaletteColumns : i - 1; break;
    // From 47 this goes to 55; any button of the last colour row goes to the custom button at 56,
    // and from there it steps by one.
    case Qt::Key_Down: next = i < colours - PaletteColumns ? i + PaletteColumns : i < colours ? colours : i + 1; break;
    default: return QWidget::eventFilter(watched, event);
  }
  // A move past either end leaves the focus where it is, yet the key still counts as handled, so
  // the button never sees it.
  if (next >= 0 && next <= last) order[next]->setFocus(Qt::TabFocusReason);
  return true;
}

void TColorPickerForm::keyPressEvent(QKeyEvent* event) {
  if (event->key() == Qt::Key_Escape) {
    hide();
    return;
  }
  QWidget::keyPressEvent(event);
}

void TColorPickerForm::paintEvent(QPaintEvent* event) {
  QWidget::paintEvent(event);
  QPainter p(this);
  p.setPen(ToQColor(FrameGray));
  p.drawRect(rect().adjusted(0, 0, -1, -1));
}

void TColorPickerForm::mousePressEvent(QMouseEvent* event) {
  // A click on the combo that opened the popup only closes it: replayed to
  // the combo, it would open the popup again at once.
  const QPoint global = event->globalPosition().toPoint();
  const bool onCombo = Combo && Combo->rect().contains(Combo->mapFromGlobal(global));
  // Set anew on every press, so a click elsewhere outside the popup switches the replay on again.
  setAttribute(Qt::WA_NoMouseReplay, onCombo && !rect().contains(event->position().toPoint()));
  QWidget::mousePressEvent(event);
}

// --- The combo --------------------------------------------------------------------------

void TBoundLabel::resizeEvent(QResizeEvent* event) {
  QLabel::resizeEvent(event);
  if (OnResize) OnResize();
}

TColorPickCombo::TColorPickCombo(QWidget* parent) : QComboBox(parent) {
  addItem("1");
  TColorPickerForm::Instance();
  SetupInternalLabel();
  resize(WidthFor(22), 22);
}

// The label is a child of the combo's parent, so Qt does not free it along with the combo.
TColorPickCombo::~TColorPickCombo() { delete Label; }

// Setting the same colour again does not call OnChanged. Otherwise Active is stored first, so the
// handler already reads the new colour.
void TColorPickCombo::SetActiveColor(TColor value) {
  if (value == Active) return;
  Active = value;
  if (OnChanged) OnChanged(*this);
  update();
}

QString TColorPickCombo::GetCaption() const { return Label ? Label->text() : QString(); }

void TColorPickCombo::SetCaption(const QString& text) {
  if (!Label) return;
  Label->setText(text);
  Label->adjustSize();
  PlaceLabel();
}

void TColorPickCombo::SetLabelPosition(int position) {
  Position = position;
  PlaceLabel();
}

void TColorPickCombo::SetLabelSpacing(int spacing) {
  Spacing = spacing;
  PlaceLabel();
}

void TColorPickCombo::SetupInternalLabel() {
  if (Label) return;
  Label = new TBoundLabel(parentWidget());
  Label->setObjectName("SubLabel");
  Label->setText(objectName());
  Label->setBuddy(this);
  Label->setFont(font());
  Label->OnResize = [this] { PlaceLabel(); };
  Label->adjustSize();
}

// Label and combo share a parent, so geometry() is in the label's coordinates. For lpLeft, a combo
// at (100, 50) of height 22 with a 40 by 16 label and spacing 3 puts the label at (57, 53).
void TColorPickCombo::PlaceLabel() {
  if (!Label) return;
  const QRect g = geometry();
  const QSize l = Label->size();
  QPoint at;
  switch (Position) {
    case lpAbove: at = QPoint(g.x(), g.y() - l.height() - Spacing); break;
    case lpBelow: at = QPoint(g.x(), g.y() + g.height() + Spacing); break;
    case lpLeft: at = QPoint(g.x() - l.width() - Spacing, g.y() + (g.height() - l.height()) / 2); break;
    default: at = QPoint(g.x() + g.width() + Spacing, g.y() + (g.height() - l.height()) / 2); break;
  }
  Label->move(at);
}

// Shifts the form left if it would pass the right edge, and puts it above the combo if it would
// pass the bottom. With below.y 1000, a form 180 high, a combo 22 high and a screen of 1080, y
// becomes 798, so the form ends at 978, the combo's top.
QPoint TColorPickCombo::PalettePosition(QPoint below, int comboHeight, QSize form, QSize screen) {
  QPoint p = below;
  if (p.x() + form.width() > screen.width()) p.setX(screen.width() - form.width());
  if (p.y() + form.height() > screen.height()) p.setY(p.y() - form.height() - comboHeight);
  return p;
}

void TColorPickCombo::showPopup() {
  TColorPickerForm& form = *TColorPickerForm::Instance();
  form.Combo = this;
  form.setPalette(QPalette(ToQColor(DropDnColor)));
  form.setAutoFillBackground(true);
  form.Palette.SetCurrentColor(Active);
  form.Palette.OtherBtn->setText(OtherCaption);
  // Must precede the call to Popup, because the position is worked out from the height set here.
  form.Palette.SetShowNoFill(&form, NoFill);
  // Without a screen this size is large enough that the position is in practice left as it is.
  QSize screen(1 << 16, 1 << 16);
  if (QScreen* s = this->screen()) screen = s->geometry().size();
  form.Popup(this, PalettePosition(mapToGlobal(QPoint(0, height())), height(), form.size(), screen));
}

void TColorPickCombo::hidePopup() {
  TColorPickerForm& form = *TColorPickerForm::Instance();
  // The form is shared, so a combo may close it only while it is the one being served.
  if (form.Combo == this) form.hide();
}

void TColorPickCombo::paintEvent(QPaintEvent*) {
  QPainter p(this);
  QStyleOptionComboBox option;
  initStyleOption(&option);
  option.currentText.clear();
  style()->drawComplexControl(QStyle::CC_ComboBox, &option, &p, this);
  const QRect item = style()->subControlRect(QStyle::CC_ComboBox, &option, QStyle::SC_ComboBoxEditField, this);
  const int h = height();
  const QRect swatch = SwatchRect(h);
  if (Active == clNone) {
    p.fillRect(item, ToQColor(clBtnFace));
    p.setPen(Qt::black);
    p.setBrush(ToQColor(clBtnFace));
  } else {
    p.fillRect(item, Qt::white);
    p.setPen(ToQColor(Active));
    p.setBrush(ToQColor(Active));
  }
  p.drawRect(swatch);
}

void TColorPickCombo::resizeEvent(QResizeEvent* event) {
  QComboBox::resizeEvent(event);
  // Whatever width is given, the combo keeps the one its height fixes.
  if (width() != WidthFor(height())) resize(WidthFor(height()), height());
  PlaceLabel();
}

void TColorPickCombo::moveEvent(QMoveEvent* event) {
  QComboBox::moveEvent(event);
  // As a sibling, the label does not move with the combo; for the same reason showing, hiding and
  // state changes are passed on to it by hand below.
  PlaceLabel();
}

void TColorPickCombo::showEvent(QShowEvent* event) {
  QComboBox::showEvent(event);
  if (Label) Label->show();
}

void TColorPickCombo::hideEvent(QHideEvent* event) {
  QComboBox::hideEvent(event);
  if (Label) Label->hide();
}

void TColorPickCombo::changeEvent(QEvent* event) {
  QComboBox::changeEvent(event);
  if (!Label) return;
  switch (event->type()) {
    case QEvent::EnabledChange: Label->setEnabled(isEnabled()); break;
    case QEvent::FontChange: Label->setFont(font()); break;
    case QEvent::LayoutDirectionChange: Label->setLayoutDirection(layoutDirection()); break;
    case QEvent::ParentChange:
      Label->setParent(parentWidget());
      PlaceLabel();
      // Changing its parent hid the label, so it has to be shown again if the combo is visible.
      if (isVisible()) Label->show();
      break;
    default: break;
  }
}

// --- The modal palette ----------------------------------------------------------------------

TColorEditor::TColorEditor(QWidget* parent) : TDialogForm(parent), Palette(this, PaletteFormWidth) {
  setObjectName("ColorEditor");
  setWindowFlags(Qt::Dialog | Qt::FramelessWindowHint);
  setPalette(QPalette(ToQColor(clBtnFace)));
  setFixedWidth(PaletteFormWidth);
  resize(PaletteFormWidth, HeightWithoutNoFill);
  Palette.OtherBtn->setText("&Other colors...");
  Palette.OnChoose = [this](TColor color) {
    Color = color;
    done(mrOk);
  };
}

void TColorEditor::SetColor(TColor color) {
  Color = color;
  Palette.SetCurrentColor(color);
}

void TColorEditor::BeforeShow() {
  Escape = false;
  // Marks the colour afresh, since an earlier showing may have left another button down.
  Palette.SetCurrentColor(Color);
  Palette.SetShowNoFill(this, ShowNoFill);
}

// The isVisible test skips a deactivation that arrives once the form is already hidden, so done is
// not called a second time. Busy keeps the form open while the colour dialog is in front.
bool TColorEditor::event(QEvent* event) {
  // Clicking outside ends the form with OK and the colour it was given.
  if (event->type() == QEvent::WindowDeactivate && isVisible() && !Palette.Busy) done(mrOk);
  return TDialogForm::event(event);
}

void TColorEditor::keyPressEvent(QKeyEvent* event) {
  if (event->key() == Qt::Key_Escape) {
    // Lets the caller tell this key from other endings; Color is left as it was.
    Escape = true;
    done(mrCancel);
    return;
  }
  TDialogForm::keyPressEvent(event);
}
