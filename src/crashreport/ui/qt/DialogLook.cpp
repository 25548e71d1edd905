/*
 * Holds what the crash dialogs share: fonts, drawn icons, a self-painted caption, text measuring,
 * the base window TCrashDialogFrame, and loading and saving of the window placement. The frame's
 * constructor creates a TUnaskedKeyGuard, which filters the application's events and holds back
 * keys until the user has clearly turned to the dialog, then reports through UserActed. One
 * timerEvent serves three timers: a single check that the window appeared, the auto-close count
 * and the keep-in-front poll. Show, paint and activation events set Data.DialogShown, which that
 * first check and the code running the dialog depend on.
 */
#include "ui/qt/DialogLook.h"

#include <QApplication>
#include <QBitmap>
#include <QKeyEvent>
#include <QFontMetrics>
#include <QMouseEvent>
#include <QPainter>
#include <QPainterPath>
#include <QPushButton>
#include <QScreen>
#include <QScrollArea>
#include <QScrollBar>
#include <QStringList>

#include <algorithm>
#include <cmath>

#include "report/GeneralRoutines.h"
#include "report/IniFile.h"
#include "ui/RichTextPages.h"
#include "ui/qt/X11Windows.h"

namespace crashreport {

namespace {

constexpr char IniName[] = "DeroroLog.ini";
// Timer periods: the visibility check, auto-close seconds, keep-in-front.
constexpr int VisibilityCheckMs = 1, AutoCloseTickMs = 1000, KeepInFrontMs = 10;

}  // namespace

// Only the two fixed-pitch names map to a fixed-pitch face; any other name, unknown ones included,
// gets the proportional one.
QString DisplayFace(const char* face) {
  const QString name = face;
  if (name == "Lucida Console" || name == "Courier New") return "Liberation Mono";
  return "Liberation Sans";
}

TDialogFonts CreateDialogFonts() {
  const TDialogFaces faces = DialogFaces(DialogCharset);
  TDialogFonts f;
  // The message-box font of the desktop the dialogs were designed on.
  f.MessageFont = QFont("Liberation Sans");
  // Set before the link and bold fonts are copied from MessageFont below, so that they inherit the
  // size. These fonts are sized in pixels, the fixed and table fonts in points, which follow the
  // screen's resolution.
  f.MessageFont.setPixelSize(12);
  f.CaptionFont = QFont(DisplayFace(faces.CaptionFace));
  f.CaptionFont.setPixelSize(11);
  f.CaptionFont.setWeight(QFont::Bold);
  f.LinkBoldFont = f.MessageFont;
  f.LinkBoldFont.setUnderline(true);
  f.LinkBoldFont.setWeight(QFont::Bold);
  f.LinkFont = f.MessageFont;
  f.LinkFont.setUnderline(true);
  f.BoldFont = f.MessageFont;
  f.BoldFont.setWeight(QFont::Bold);
  f.FixedFont = QFont(DisplayFace(faces.FixedFace));
  f.FixedFont.setPointSize(faces.BaseSize);
  f.FixedFont.setFixedPitch(true);
  f.FixedFont.setStyleHint(QFont::Monospace);
  f.TableFont = QFont(DisplayFace(faces.TableFace));
  f.TableFont.setPointSize(faces.BaseSize);
  return f;
}

// Draws the icon on a background of the key colour and then masks that colour out. An unknown name
// yields a 16 pixel picture of the box with the minus sign.
QPixmap DialogBitmap(const QString& name) {
  const QString id = name.toUpper();
  const int size = id == "DL_ERROR" || id == "DL_SEND" ? 32 : id == "DL_PLUS" || id == "DL_MINUS" ? 13 : 16;
  const QColor key(255, 0, 255);  // the transparent colour, at the top left
  QPixmap pixmap(size, size);
  pixmap.fill(key);
  QPainter p(&pixmap);
  // Smoothed edges would blend with the key colour into shades that the mask does not match,
  // leaving a pink fringe.
  p.setRenderHint(QPainter::Antialiasing, false);
  if (id == "DL_ERROR") {
    p.setPen(QColor(128, 0, 0));
    p.setBrush(QColor(220, 30, 30));
    p.drawEllipse(1, 1, 29, 29);
    p.setPen(QPen(Qt::white, 4));
    p.drawLine(10, 10, 21, 21);
    p.drawLine(21, 10, 10, 21);
  } else if (id == "DL_SEND") {
    p.setPen(QColor(64, 64, 64));
    p.setBrush(QColor(250, 240, 200));
    p.drawRect(2, 8, 27, 18);
    p.drawLine(2, 8, 15, 18);
    p.drawLine(29, 8, 16, 18);
    p.setPen(QPen(QColor(0, 120, 0), 2));
    p.drawLine(20, 4, 30, 4);
    p.drawLine(26, 1, 30, 4);
    p.drawLine(26, 7, 30, 4);
  } else if (id == "DL_DLL" || id == "DL_PACKAGE" || id == "DL_PROGRAM" || id == "DL_SOURCE") {
    p.setPen(QColor(64, 64, 64));
    if (id == "DL_DLL") {
      p.setBrush(QColor(200, 200, 230));
      p.drawRect(2, 3, 11, 10);
      p.drawLine(4, 6, 11, 6);
      p.drawLine(4, 9, 11, 9);
    } else if (id == "DL_PACKAGE") {
      p.setBrush(QColor(210, 170, 100));
      p.drawRect(2, 5, 11, 9);
      p.drawLine(2, 5, 5, 2);
      p.drawLine(13, 5, 10, 2);
      p.drawLine(5, 2, 10, 2);
    } else if (id == "DL_PROGRAM") {
      p.setBrush(Qt::white);
      p.drawRect(1, 2, 13, 11);
      p.fillRect(2, 3, 12, 3, QColor(10, 36, 106));
    } else {
      p.setBrush(Qt::white);
      p.drawRect(3, 1, 10, 13);
      p.setPen(QColor(0, 0, 160));
      for (int y = 4; y < 13; y += 2) p.drawLine(5, y, 11, y);
    }
  } else {
    p.setPen(QColor(128, 128, 128));
    p.setBrush(Qt::white);
    p.drawRect(2, 2, 8, 8);
    p.setPen(Qt::black);
    p.drawLine(4, 6, 8, 6);
    if (id == "DL_PLUS") p.drawLine(6, 4, 6, 8);
  }
  // The painter has to let go of the pixmap first, as Qt refuses to set a mask on a pixmap that is
  // being painted.
  p.end();
  // The mask colour is read from the corner, so a drawing must leave pixel (0, 0) untouched;
  // otherwise its own colour would turn transparent.
  const QColor topLeft = pixmap.toImage().pixelColor(0, 0);
  pixmap.setMask(pixmap.createMaskFromColor(topLeft, Qt::MaskInColor));
  return pixmap;
}

void PaintOwnCaption(QPainter& p, QSize size, const QString& title, bool active, int captionMetric, bool expanded,
                     const QFont& captionFont) {
  const int fx = FrameWidth - 1, fy = FrameHeight - 1;
  const QRect window(0, 0, size.width(), size.height());
  const QRect inner = window.adjusted(fx, fy, -fx, -fy);
  // Built from two corner points, both inside the rectangle, so the band is captionMetric - 1
  // pixels high.
  QRect band(QPoint(fx + 1, fy + 1), QPoint(size.width() - fx - 1 - 1, fy + captionMetric - 1));
  QRect outline = inner;
  outline.setBottom(band.bottom() + 1);
  QColor colour = active ? QColor(130, 155, 194) : QColor(151, 151, 151);
  const QColor frame = active ? QColor(64, 64, 64) : QColor(48, 48, 48);
  const QColor border = active ? QColor(128, 128, 128) : QColor(96, 96, 96);
  p.fillRect(band, colour);
  // The gradient is made of nested fills, each 4% darker and two pixels shorter at top and bottom.
  // A band 17 high gets 3 steps with heights 17, 13 and 9, and an active red of 130 goes to 125,
  // 120 and 115. Under 5 pixels there is no step and the plain fill stays.
  const int steps = band.height() / 5;
  QRect stepBand = band;
  for (int i = 0; i < steps; ++i) {
    colour = QColor(std::min(255, int(std::lround(colour.red() * 0.96))),
                    std::min(255, int(std::lround(colour.green() * 0.96))),
                    std::min(255, int(std::lround(colour.blue() * 0.96))));
    p.fillRect(stepBand, colour);
    stepBand.adjust(0, 2, 0, -2);
    if (stepBand.height() <= 0) break;
  }
  p.setPen(frame);
  p.setBrush(Qt::NoBrush);
  // drawRect's outline reaches one pixel beyond the given width and height, hence the -1 on the
  // right and bottom here and below.
  p.drawRect(window.adjusted(0, 0, -1, -1));
  if (expanded) {
    p.drawRect(outline.adjusted(0, 0, -1, -1));
    p.drawRect(inner.adjusted(0, 0, -1, -1));
  } else {
    p.drawRect(outline.adjusted(0, 0, -1, -2));
  }
  // The strips between the window's edge and the inner frame.
  const QRect in1 = window.adjusted(1, 1, -1, -1);
  p.fillRect(QRect(in1.left(), in1.top(), in1.width(), inner.top() - in1.top()), border);
  p.fillRect(QRect(in1.left(), inner.bottom() + 1, in1.width(), in1.bottom() - inner.bottom()), border);
  p.fillRect(QRect(in1.left(), inner.top(), inner.left() - in1.left(), inner.height()), border);
  p.fillRect(QRect(inner.right() + 1, inner.top(), in1.right() - inner.right(), inner.height()), border);
  p.setFont(captionFont);
  QRect textBand = band.adjusted(0, -1, 0, 0);
  if (active) {
    p.setPen(QColor(34, 34, 34));
    // A dark copy one pixel further right gives the white title of an active window its shadow; it
    // must be drawn first to lie beneath.
    p.drawText(textBand.adjusted(5, 0, 0, 0), Qt::AlignVCenter | Qt::AlignLeft | Qt::TextSingleLine, title);
    p.setPen(Qt::white);
  } else {
    p.setPen(QColor(224, 224, 224));
  }
  p.drawText(textBand.adjusted(4, 0, 0, 0), Qt::AlignVCenter | Qt::AlignLeft | Qt::TextSingleLine, title);
}

// Estimates the height by adding up the widths of pieces that end at a delimiter. With a limit of
// 100, pieces of 60, 50 and 30 take two lines: 60 + 50 passes the limit, so a line is added and
// the count goes on from 50. Empty text still measures one line.
int MeasureWrappedHeight(const QFont& font, const QString& text, int width) {
  const QFontMetrics m(font);
  const int lineHeight = m.height();
  // The lower bound of 1 keeps the division below from failing when the width is 6 or less.
  const int limit = std::max(1, width - 6);
  static const QString delimiters = QStringLiteral(" !%()-?[]{}") + QChar(0xA7) + QChar(0xB0);
  int total = 0;
  QString normalised = text;
  normalised.replace("\r\n", "\n");
  for (const QString& line : normalised.split('\n')) {
    if (line.isEmpty()) {
      total += lineHeight;
      continue;
    }
    int running = 0;
    bool first = true;
    int start = 0;
    // Runs one past the last character so that a final piece without a delimiter is counted too.
    for (int i = 0; i <= line.size(); ++i) {
      if (i < line.size() && !delimiters.contains(line[i])) continue;
      const int end = std::min<int>(i + 1, line.size());
      // Reached when the line ended with a delimiter: its last piece is already counted and
      // nothing is left.
      if (end <= start) break;
      const int w = m.horizontalAdvance(line.mid(start, end - start));
      start = end;
      if (first) {
        total += lineHeight;
        first = false;
      }
      running += w;
      const int n = running / limit;
      // A single piece wider than the limit adds several lines at once: 250 at a limit of 100
      // takes its first line and two more.
      if (n >= 1) {
        total += n * lineHeight;
        running = w;
      }
    }
  }
  return total;
}

// ---- the frame ----

TCrashDialogFrame::TCrashDialogFrame(TCrashDialogData& data, bool toolWindow, QWidget* parent)
    : QDialog(parent), Data(data), Fonts(CreateDialogFonts()) {
  // No owner window: the dialogs stand alone even when the program's
  // windows are unusable.
  ClientWidget = new QWidget(this);
  ClientWidget->setObjectName("Client");
  Metric = toolWindow || OwnLook() ? SmallCaptionHeight : CaptionHeight;
  Qt::WindowFlags flags = Qt::Dialog;
  if (OwnLook()) flags |= Qt::FramelessWindowHint;
  // A caption with the close box alone: window managers add minimise and
  // maximise boxes unless told which ones the window has.
  else flags |= Qt::CustomizeWindowHint | Qt::WindowTitleHint | Qt::WindowSystemMenuHint | Qt::WindowCloseButtonHint;
  if (Data.DialogFlags & 0x20) flags |= Qt::WindowStaysOnTopHint;
  setWindowFlags(flags);
  // The dialogs are local variables of the code that shows them, so Qt must not delete them on
  // closing.
  setAttribute(Qt::WA_DeleteOnClose, false);
  if (OwnLook()) {
    QPalette pal = palette();
    pal.setColor(QPalette::Window, QColor(212, 208, 200));
    setPalette(pal);
    setAutoFillBackground(true);
  }
  setFont(Fonts.MessageFont);
  KeyGuard = new TUnaskedKeyGuard(this);
  KeyGuard->SetActedNotice([this](bool acted) { UserActed(acted); });
  KeyGuard->SetSendsQuery([this](const QWidget* widget) { return Sends(widget); });
  // Fires once the event loop runs; timerEvent then calls NeverShown if no event has marked the
  // dialog as shown.
  VisibilityTimer = startTimer(VisibilityCheckMs);
  StartKeepInFront();
}

namespace {
std::chrono::milliseconds& KeyDelaySetting() {
  static std::chrono::milliseconds delay = DefaultUnaskedKeyDelay;
  return delay;
}
}  // namespace

std::chrono::milliseconds UnaskedKeyDelay() { return KeyDelaySetting(); }

// Returns the delay that was in force, because the swap leaves it in the parameter; a caller can
// hand it back later to restore it.
std::chrono::milliseconds SetUnaskedKeyDelay(std::chrono::milliseconds delay) {
  std::swap(KeyDelaySetting(), delay);
  return delay;
}

TUnaskedKeyGuard::TUnaskedKeyGuard(QWidget* window) : QObject(window), Window(window) {
  // On the application: keys and shortcut checks go to the focused
  // control, not to the window.
  qApp->installEventFilter(this);
}

TUnaskedKeyGuard::~TUnaskedKeyGuard() {
  if (qApp) qApp->removeEventFilter(this);
}

// Keys pass freely once the user has acted, or from the start when the delay is zero or negative.
bool TUnaskedKeyGuard::KeysTaken() const { return Off || UnaskedKeyDelay().count() <= 0 || Acted; }

// Notifies on a change only, so repeated clicks do not run the notice again.
void TUnaskedKeyGuard::SetActed(bool acted) {
  if (Acted == acted) return;
  Acted = acted;
  if (ActedNotice) ActedNotice(acted);
}

namespace {

// The keys that press a focused or default button.
bool PressesButton(int key) {
  return key == Qt::Key_Return || key == Qt::Key_Enter || key == Qt::Key_Space || key == Qt::Key_Select;
}

}  // namespace

// Returning true swallows an event. Until the user has acted, keys are swallowed, so that typing
// meant for another program does not answer a dialog that has just popped up. A mouse click, or a
// key pressed after a long enough pause, ends that state; losing activation or being hidden starts
// it again.
bool TUnaskedKeyGuard::eventFilter(QObject* watched, QEvent* event) {
  const QEvent::Type type = event->type();
  if (watched == Window && (type == QEvent::WindowActivate || type == QEvent::WindowDeactivate || type == QEvent::Hide)) {
    if (type == QEvent::WindowActivate) {
      FocusedSince.start();
    } else {
      FocusedSince.invalidate();
      SetActed(false);
    }
    return false;
  }
  auto* widget = qobject_cast<QWidget*>(watched);
  // The filter sees the events of the whole application; those of other windows pass untouched.
  if (!widget || widget->window() != Window) return false;
  if (type == QEvent::MouseButtonPress || type == QEvent::MouseButtonDblClick) {
    // A click is the user's own, wherever in the window.
    SetActed(true);
    return false;
  }
  if (type != QEvent::KeyPress && type != QEvent::KeyRelease && type != QEvent::ShortcutOverride &&
      type != QEvent::Shortcut)
    return false;
  // The window may have been active before the guard watched it.
  if (!FocusedSince.isValid() && Window->isActiveWindow()) FocusedSince.start();
  if (type == QEvent::Shortcut) return !KeysTaken();
  auto* key = static_cast<QKeyEvent*>(event);
  // A key never sends: Enter or Space on a button that would goes nowhere.
  if (PressesButton(key->key()) && Sends && Sends(widget)) {
    if (type == QEvent::ShortcutOverride) event->accept();
    return true;
  }
  // Read before the release below erases the key, so that the release of a swallowed press is
  // swallowed as well.
  const bool held = HeldKeys.count(key->key()) != 0;
  // Auto-repeat sends releases of its own while the key stays down; only the real one ends the
  // hold.
  if (type == QEvent::KeyRelease && !key->isAutoRepeat()) HeldKeys.erase(key->key());
  if (KeysTaken()) {
    // A key that was already down when the user acted, by a click for example, stays without
    // effect until it is let go.
    if (!held) return false;
    if (type == QEvent::ShortcutOverride) event->accept();
    return true;
  }
  if (type == QEvent::ShortcutOverride) {
    // Taken as overridden, the key tries no shortcut (a button's access
    // key) and comes here as a key press.
    event->accept();
    return true;
  }
  const qint64 pause = UnaskedKeyDelay().count();
  // Both the time since activation and the time since the last swallowed key must reach the delay.
  // With 500 ms, a key pressed at 300 and released at 380 is swallowed; one pressed at 800 comes
  // only 420 after that and is swallowed too; if released at 850, a press at 1400 is accepted.
  // Without a known activation no key is accepted.
  const bool paused = FocusedSince.isValid() && FocusedSince.elapsed() >= pause &&
                      (!LastKey.isValid() || LastKey.elapsed() >= pause);
  if (type == QEvent::KeyPress && !key->isAutoRepeat() && !held && paused) {
    SetActed(true);
    // The first accepted key goes through unless it would press a button: then it only counts as
    // the user's turning to the dialog, and a second press is needed.
    if (!PressesButton(key->key())) return false;
    HeldKeys.insert(key->key());  // its release goes nowhere either
    return true;
  }
  // Typing that goes on: every key, its release included, restarts the
  // pause.
  LastKey.start();
  if (type == QEvent::KeyPress) HeldKeys.insert(key->key());
  return true;
}

// Without a crashed process or an X connection the dialog works on with neither the timer nor the
// window list.
void TCrashDialogFrame::StartKeepInFront() {
  if (Data.CrashedPid <= 0) return;
  X11 = std::make_unique<TX11Windows>();
  if (!X11->Connected()) {
    X11.reset();
    return;
  }
  // A menu or list the program had open keeps its grabs: no window of the
  // display, this dialog included, would take a key or a click.
  X11->ClosePopups(Data.CrashedPid);
  // The list is taken once, here; timerEvent compares against it to tell the program's old windows
  // from later ones.
  ProcessWindows = X11->ProcessWindows(Data.CrashedPid, false);
  KeepInFrontTimer = startTimer(KeepInFrontMs);
}

TCrashDialogFrame::~TCrashDialogFrame() {
  // The window is hidden after this part of it is gone: the guard must not
  // tell it then.
  delete KeyGuard;
}

// The inverse of ClientSizeOf; both must count the same frame and caption, or a dialog would
// change size each time it is laid out. Without the own look the window manager adds the frame
// outside this size.
QSize TCrashDialogFrame::WindowSizeFor(QSize client) const {
  if (!OwnLook()) return client;
  return {client.width() + 2 * FrameWidth, client.height() + 2 * FrameHeight + Metric};
}

QSize TCrashDialogFrame::ClientSizeOf(QSize window) const {
  if (!OwnLook()) return window;
  return {window.width() - 2 * FrameWidth, window.height() - 2 * FrameHeight - Metric};
}

// Qt makes an auto-default button the default one when it has the focus, so both properties are
// cleared for a button that sends, and for all of them until the user has acted. No button is made
// the default here.
void TCrashDialogFrame::LetButtonsTakeEnter(bool acted) {
  for (QPushButton* button : Client()->findChildren<QPushButton*>()) {
    const bool sends = Sends(button);
    button->setAutoDefault(acted && !sends);
    if (!acted || sends) button->setDefault(false);
  }
}

void TCrashDialogFrame::TakeKeysAtOnce() { KeyGuard->TakeKeysAtOnce(); }

void TCrashDialogFrame::SetClientSize(QSize client) { resize(WindowSizeFor(client)); }

void TCrashDialogFrame::CentreIn(const QRect& area) {
  // The frame's size is known only once the window is visible; before that the plain size has to
  // do.
  const QSize s = frameGeometry().size().isValid() && isVisible() ? frameGeometry().size() : size();
  // A window larger than the area starts at its left or top edge instead of beyond it: 1200 wide
  // in an area of 1000 would be placed at -100 and is put at 0.
  move(std::max(area.left(), area.left() + (area.width() - s.width()) / 2),
       std::max(area.top(), area.top() + (area.height() - s.height()) / 2));
}

QRect TCrashDialogFrame::WorkArea() const {
  const QRect area = ToQRect(Data.DialogWorkArea);
  return area.isValid() ? area : screen()->availableGeometry();
}

int TCrashDialogFrame::MaximumWindowHeight() const {
  // The window manager's title and frame: as measured once it framed the
  // window, else room for them (a window with the own look has none).
  int frame = isVisible() ? frameGeometry().height() - geometry().height() : 0;
  // Twice the caption height is allowed for because the window manager's title bar cannot be
  // measured yet.
  if (frame <= 0 && !OwnLook()) frame = 2 * CaptionHeight + 2 * FrameHeight;
  return WorkArea().height() - std::max(0, frame);
}

QScrollArea* ScrollingText(QWidget* text) {
  auto* area = new QScrollArea(text->parentWidget());
  area->setObjectName(text->objectName() + "Area");
  area->setFrameShape(QFrame::NoFrame);
  area->setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
  area->setVerticalScrollBarPolicy(Qt::ScrollBarAsNeeded);
  area->setWidgetResizable(false);
  // Takes over the text's place before setWidget, which makes the text a child of the viewport and
  // moves it to the origin there.
  area->setGeometry(text->geometry());
  area->setWidget(text);
  // The dialog's own background shows through, as under a plain text.
  area->viewport()->setAutoFillBackground(false);
  // Has to follow setWidget, which switches the filling of the background on.
  text->setAutoFillBackground(false);
  return area;
}

// Gives the text the full width if it fits, else the width beside the scroll bar. In 300 by 100, a
// text 250 high with a bar of 16 becomes 284 wide and is measured again at that width.
void PlaceScrollingText(QScrollArea* area, const QRect& geometry, int textHeight) {
  area->setGeometry(geometry);
  const bool scrolls = textHeight > geometry.height();
  const int bar = scrolls ? area->verticalScrollBar()->sizeHint().width() : 0;
  QWidget* text = area->widget();
  const int width = std::max(0, geometry.width() - bar);
  // Beside the bar the text wraps into more lines.
  if (scrolls && text->hasHeightForWidth()) textHeight = std::max(textHeight, text->heightForWidth(width));
  // Never lower than the visible area, so a short text fills it.
  text->resize(width, std::max(textHeight, geometry.height()));
  area->show();
}

void TCrashDialogFrame::SetCaption(const QString& caption) {
  setWindowTitle(caption);
  update();
}

void TCrashDialogFrame::resizeEvent(QResizeEvent* event) {
  QDialog::resizeEvent(event);
  if (OwnLook()) ClientWidget->setGeometry(FrameWidth, FrameHeight + Metric, ClientSizeOf(size()).width(), ClientSizeOf(size()).height());
  else ClientWidget->setGeometry(rect());
}

void TCrashDialogFrame::paintEvent(QPaintEvent* event) {
  Data.DialogShown = true;
  QDialog::paintEvent(event);
  if (!OwnLook()) return;
  QPainter p(this);
  PaintOwnCaption(p, size(), windowTitle(), CaptionActive, Metric, Expanded, Fonts.CaptionFont);
}

namespace {
void (*ShownNotice)() = nullptr;
}

void SetDialogShownNotice(void (*notice)()) { ShownNotice = notice; }

void TCrashDialogFrame::showEvent(QShowEvent* event) {
  QDialog::showEvent(event);
  Data.DialogShown = true;
  if (ShownNotice) ShownNotice();
}

// The offscreen platform counts as active for painting, so the caption looks the same there
// whether or not the window has the focus.
void TCrashDialogFrame::changeEvent(QEvent* event) {
  if (event->type() == QEvent::ActivationChange) {
    if (isActiveWindow()) Data.DialogShown = true;
    CaptionActive = isActiveWindow() || QGuiApplication::platformName() == "offscreen";
    update();
  }
  QDialog::changeEvent(event);
}

void TCrashDialogFrame::StartAutoClose() {
  if (Data.AutoCloseSeconds > 0) {
    AutoCloseCount = 0;
    AutoCloseTimer = startTimer(AutoCloseTickMs);
  }
}

// Counts whole seconds: with AutoCloseSeconds at 10 the tenth tick closes. The timer is stopped
// before AutoClose is called, so ticks arriving while it runs cannot close a second time.
void TCrashDialogFrame::AutoCloseTick() {
  if (++AutoCloseCount >= Data.AutoCloseSeconds && Data.AutoCloseSeconds > 0) {
    if (AutoCloseTimer) killTimer(AutoCloseTimer);
    AutoCloseTimer = 0;
    AutoClose();
  }
}

void TCrashDialogFrame::timerEvent(QTimerEvent* event) {
  if (event->timerId() == VisibilityTimer) {
    // Qt timers repeat, so this one is stopped on its first tick to make the check a single one.
    killTimer(VisibilityTimer);
    VisibilityTimer = 0;
    if (!Data.DialogShown) NeverShown();
  } else if (event->timerId() == AutoCloseTimer) {
    AutoCloseTick();
  } else if (event->timerId() == KeepInFrontTimer && X11 && !(Data.DialogFlags & 0x20)) {
    // Raised again only over the crashed program's windows that were there
    // when the dialog opened; windows it opened later stay in front.
    const TXWindow active = X11->ActiveWindow();
    // No active window, or this dialog itself being active, needs no raising; without that test
    // the dialog would activate itself again on every tick.
    if (active && active != static_cast<TXWindow>(winId()) &&
        std::find(ProcessWindows.begin(), ProcessWindows.end(), active) != ProcessWindows.end()) {
      raise();
      activateWindow();
    }
  }
  QDialog::timerEvent(event);
}

// A filter sees only events sent to the object it is installed on, so each child needs its own.
// Children created after this call are not watched.
void TCrashDialogFrame::WatchActivity(QWidget* widget) {
  widget->installEventFilter(this);
  for (QWidget* child : widget->findChildren<QWidget*>()) child->installEventFilter(this);
}

// Watches only: the event goes on to its control after the auto-close count has been restarted.
bool TCrashDialogFrame::eventFilter(QObject* watched, QEvent* event) {
  switch (event->type()) {
    case QEvent::KeyPress:
    case QEvent::MouseButtonPress:
    case QEvent::MouseButtonDblClick:
    case QEvent::Wheel:
      RestartAutoClose();
      emit UserActivity();
      break;
    default:
      break;
  }
  return QDialog::eventFilter(watched, event);
}

void TCrashDialogFrame::mousePressEvent(QMouseEvent* event) {
  RestartAutoClose();
  if (OwnLook() && event->button() == Qt::LeftButton && event->position().y() < FrameHeight + Metric) {
    Dragging = true;
    // Keeps the grabbed point under the pointer. Pressed at (110, 205) with the window at (100,
    // 200), the offset is (10, 5); moving the pointer to (150, 250) puts the window at (140, 245).
    DragOffset = event->globalPosition().toPoint() - frameGeometry().topLeft();
  }
  QDialog::mousePressEvent(event);
}

void TCrashDialogFrame::mouseMoveEvent(QMouseEvent* event) {
  if (Dragging) move(event->globalPosition().toPoint() - DragOffset);
  QDialog::mouseMoveEvent(event);
}

void TCrashDialogFrame::mouseReleaseEvent(QMouseEvent* event) {
  Dragging = false;
  QDialog::mouseReleaseEvent(event);
}

// ---- placement ----

namespace {

// Falls back to the default for anything but a whole number within a million either way. "12px"
// fails because only 2 of its 4 characters are used, while empty or overflowing text makes stol
// throw.
int IniInt(const char* key, int defaultValue) {
  const std::string text = IniRead(IniName, "Coordinates", key, std::to_string(defaultValue));
  try {
    size_t used = 0;
    const long value = std::stol(text, &used);
    if (used != text.size() || value < -1000000 || value > 1000000) return defaultValue;
    return static_cast<int>(value);
  } catch (...) {
    return defaultValue;
  }
}

}  // namespace

// Size is settled first, as the centred position depends on it. In an area of 1000 by 700 at the
// origin with a lower band of 100, a saved 800 by 650 becomes 800 by 600 and its centred place is
// (100, 0). A saved left of 300 would end at 1100, so the window goes to that place.
TPlacement LoadPlacement(const QRect& area, int lowerBand) {
  TPlacement p;
  const TPlacement defaults;
  p.Width = IniInt("Width", defaults.Width);
  p.Height = IniInt("Height", defaults.Height);
  // A size no window can have (none, negative, or beyond any screen) is a
  // broken file: the defaults stand.
  if (p.Width <= 0 || p.Height <= 0 || p.Width > MaxPlacementSize || p.Height > MaxPlacementSize) {
    p.Width = defaults.Width;
    p.Height = defaults.Height;
  }
  // The window, its lower band included, fits the available area, so its
  // buttons stay on screen.
  if (area.width() > 0) p.Width = std::max(1, std::min(p.Width, area.width()));
  if (area.height() > lowerBand) p.Height = std::max(1, std::min(p.Height, area.height() - lowerBand));
  const int centredLeft = area.left() + (area.width() - p.Width) / 2;
  const int centredTop = area.top() + (area.height() - (p.Height + lowerBand)) / 2;
  p.Left = IniInt("Left", centredLeft);
  p.Top = IniInt("Top", centredTop);
  p.ShowState = IniInt("WindowsState", 1);
  if (p.ShowState != 1 && p.ShowState != 3 && p.ShowState != 6) p.ShowState = 1;
  const int right = p.Left + p.Width, bottom = p.Top + p.Height + lowerBand;
  // One edge outside the area is enough to replace both coordinates, also when the file was
  // written on a larger screen.
  if (p.Top < area.top() || bottom > area.top() + area.height() || p.Left < area.left() ||
      right > area.left() + area.width()) {
    p.Left = centredLeft;
    p.Top = centredTop;
  }
  return p;
}

void SavePlacement(const TPlacement& p) {
  // A placement without a width holds nothing worth keeping, and the file stays as it was.
  if (p.Width <= 0) return;
  // In the other states only the state is written, so the file keeps the size and place last saved
  // in state 1.
  if (p.ShowState == 1) {
    IniWrite(IniName, "Coordinates", "Width", std::to_string(p.Width));
    IniWrite(IniName, "Coordinates", "Height", std::to_string(p.Height));
    IniWrite(IniName, "Coordinates", "Left", std::to_string(p.Left));
    IniWrite(IniName, "Coordinates", "Top", std::to_string(p.Top));
  }
  IniWrite(IniName, "Coordinates", "WindowsState", std::to_string(p.ShowState));
}

// Converted by width and height because QRect's right() and bottom() lie one less than left plus
// width and top plus height: left 10 and width 100 give right() 109, but Right 110 in a
// TDialogRect.
QRect ToQRect(const TDialogRect& r) { return QRect(QPoint(r.Left, r.Top), QSize(r.Width(), r.Height())); }
TDialogRect FromQRect(const QRect& r) { return {r.left(), r.top(), r.left() + r.width(), r.top() + r.height()}; }

}  // namespace crashreport
