// The viewer's answers to the user: the mouse (selection, links, hover,
// wheel mode and the drag auto-scroll), the scroll keys and the wheel, the
// visited links and the history of loaded files.
#include <QApplication>
#include <QCursor>
#include <QDropEvent>
#include <QElapsedTimer>
#include <QPainter>
#include <QPixmap>
#include <algorithm>
#include <cstdlib>

#include "FontRuns.h"
#include "FormControls.h"
#include "GifImage.h"
#include "HtmlPane.h"
#include "Sections.h"
#include "StyleList.h"
#include "TextUtils.h"

namespace {
// Cursor numbers: the arrow over pictures and outside text, the viewer's
// own over text, and the link and wheel-mode cursors.
constexpr int crArrow = -2;
// Numbers without a case in CursorOf, the pane's CursorShape among them, end as the text cursor.
constexpr int crLinkHand = 10101;
constexpr int crWheelMode = 10103;
constexpr int crWheelUp = 10104;
constexpr int crWheelDown = 10105;

// Wheel mode scrolls once the pointer is more than this from where it began.
constexpr int WheelModeDeadZone = 20;
// Past this distance a step is 32 pixels instead of 8.
constexpr int WheelModeFastZone = 60;
constexpr int WheelModeSlowStep = 8;
constexpr int WheelModeFastStep = 32;
// A drag this far past the top or bottom scrolls eight lines a step.
constexpr int DragFastZone = 15;
constexpr int DragFastLines = 8;
constexpr int WheelNotch = 120;  // angleDelta units of one notch
// Pixels for one line of the system's wheel setting: three lines make a notch of 48 pixels.
constexpr int WheelLinePixels = 16;
constexpr int HoverIntervalMs = 200;
// The timer looks more often than it steps, so a step comes soon after
// its 100 ms are up.
constexpr int AutoScrollPollMs = 25;
constexpr int HScrollSmallChange = 15;

// Qt has an up arrow but no down arrow among its standard cursors, so this one is drawn. The hot
// spot is the arrow's tip, the first point of the polygon.
QCursor WheelDownCursor() {
  QPixmap pixmap(16, 16);
  pixmap.fill(Qt::transparent);
  QPainter p(&pixmap);
  p.setPen(Qt::black);
  p.setBrush(Qt::white);
  const QPoint arrow[] = {{8, 15}, {2, 8}, {6, 8}, {6, 0}, {10, 0}, {10, 8}, {14, 8}};
  p.drawPolygon(arrow, 7);
  return QCursor(pixmap, 8, 15);
}

QCursor CursorOf(int cursor) {
  switch (cursor) {
    case crArrow: return Qt::ArrowCursor;
    case crLinkHand: return Qt::PointingHandCursor;
    case crWheelMode: return Qt::SizeVerCursor;
    case crWheelUp: return Qt::UpArrowCursor;
    case crWheelDown: return WheelDownCursor();
    default: return Qt::IBeamCursor;
  }
}

// Works on single UTF-16 units. Everything from 192 up counts as a letter, so accented, Greek and
// Asian text makes words, and so do both halves of a surrogate pair. The underscore and the hyphen
// end a word.
bool IsWordChar(char16_t c) {
  return (c >= u'0' && c <= u'9') || (c >= u'A' && c <= u'Z') || (c >= u'a' && c <= u'z') || c >= 192;
}

bool SameNoCase(const std::string& a, const std::string& b) { return UpperCase(a) == UpperCase(b); }
}  // namespace

// Makes the three timers, owned by the pane through Qt's parent link, and starts none of them.
// SectionList must exist before this is called.
void THtmlPane::InitInteraction() {
  HoverTimer = new QTimer(this);
  HoverTimer->setInterval(HoverIntervalMs);
  connect(HoverTimer, &QTimer::timeout, this, [this] { Guarded([this] { HoverTimerTick(); }); });
  AutoScrollTimer = new QTimer(this);
  AutoScrollTimer->setInterval(AutoScrollPollMs);
  connect(AutoScrollTimer, &QTimer::timeout, this, [this] { Guarded([this] { AutoScrollStep(); }); });
  // Milliseconds since the first call, from one timer shared by the panes. AutoScrollStep uses
  // nothing but differences, so the starting point does not matter. Being a member, the clock can
  // be replaced.
  Clock = [] {
    static QElapsedTimer started = [] {
      QElapsedTimer t;
      t.start();
      return t;
    }();
    return static_cast<long long>(started.elapsed());
  };
  SectionList->Invalidate = [this] { PaintPanel->update(); };
  AnimationTimer = new QTimer(this);
  connect(AnimationTimer, &QTimer::timeout, this, [this] {
    Guarded([this] {
      SectionList->AnimationStep();
      // Read again after each step, so a changed AnimationMs takes effect from the next tick on.
      AnimationTimer->setInterval(AnimationMs);
    });
  });
}

// The number last set is kept as a property of the panel, which saves a setCursor call on each
// mouse move. The isValid test matters for cursor 0: a property not yet set also converts to 0 and
// would pass for it.
void THtmlPane::SetPanelCursor(int cursor) {
  if (PaintPanel->property("quillCursor").toInt() == cursor && PaintPanel->property("quillCursor").isValid()) return;
  PaintPanel->setProperty("quillCursor", cursor);
  PaintPanel->setCursor(CursorOf(cursor));
}

// Turns a panel point into a character index by adding the scroll offsets. A negative result means
// no position was found; inText tells whether the point lies on text, which an index alone does
// not.
int THtmlPane::PanelCursorAt(int x, int y, bool& inText) {
  int result = -1;
  inText = false;
  WithScreenCanvas([&](TCanvas& canvas) {
    int caretX = 0, caretY = 0, caretHeight = 0;
    result = SectionList->CursorAt(canvas, x + HScrollBar->value(), y + SectionList->YOff, caretX, caretY,
                                   caretHeight, inText);
  });
  return result;
}

// --- Mouse --------------------------------------------------------------------------------

void THtmlPane::PanelMouseDown(Qt::MouseButton button, Qt::KeyboardModifiers shift, int x, int y) {
  if (OnMouseDown) OnMouseDown(*this, button, shift, x, y);
  setFocus(Qt::MouseFocusReason);
  // A release on a link sets this flag again, and the double click that may follow then sees it
  // and does nothing.
  LinkActivated = false;
  LastPointer = QPoint(x, y);
  // A press of any button ends wheel mode and is used up by that: it starts neither a selection
  // nor a click.
  if (WheelModeOn) {
    WheelModeOn = false;
    AutoScrolling = false;
    AutoScrollTimer->stop();
    SetPanelCursor(CursorShape);
    return;
  }
  if (button == Qt::MiddleButton && !(htOptions & htNoWheelMouse)) {
    WheelModeOn = true;
    // The origin of wheel mode: direction and speed come from the pointer's distance to this y.
    WheelModeY = y;
    SetPanelCursor(crWheelMode);
    return;
  }
  if (button != Qt::LeftButton) return;
  LeftPressed = true;
  CanSelect = true;
  // With this option a press on a link cannot start a selection, so a slightly shaky click still
  // opens the link.
  if (htOptions & htNoLinkHilite) {
    std::unique_ptr<TUrlTarget> target;
    TFormControlObj* control = nullptr;
    std::string title;
    WithScreenCanvas([&](TCanvas& canvas) {
      if (SectionList->HitLink(canvas, x + HScrollBar->value(), y + SectionList->YOff, target, control, title) &
          hitLink)
        CanSelect = false;
    });
  }
  bool inText = false;
  // The fixed end of the coming drag. When it is negative, ExtendSelection does nothing until the
  // next press.
  PressIndex = PanelCursorAt(x, y, inText);
  if (PressIndex < 0) return;
  TSectionList& root = *SectionList;
  if (root.SelFirst != root.SelEnd || (shift & Qt::ShiftModifier)) PaintPanel->update();
  // Shift selects between the anchor and the press: anchor 40 and a press at 25 give 25 to 40. The
  // anchor itself is not moved here.
  if (shift & Qt::ShiftModifier) {
    root.SelFirst = std::min(SelectionAnchor, PressIndex);
    root.SelEnd = std::max(SelectionAnchor, PressIndex);
  } else {
    root.SelFirst = root.SelEnd = PressIndex;
    SelectionAnchor = PressIndex;
  }
  // An image button under the pointer shows pressed.
  root.SetButtonPressed(true);
}

// Finds what lies under the pointer, then settles cursor, hover timer, host events and selection
// in that order. The host's handlers for links and images run after the canvas work is done. In
// wheel mode all of this is skipped.
void THtmlPane::PanelMouseMove(Qt::MouseButtons buttons, Qt::KeyboardModifiers shift, int x, int y) {
  LastPointer = QPoint(x, y);
  if (OnMouseMove) OnMouseMove(*this, shift, x, y);
  if (WheelModeOn) {
    // The distance test matches the one in AutoScrollStep, so the scrolling is not started just to
    // be stopped by its first step.
    if (!AutoScrolling && std::abs(y - WheelModeY) > WheelModeDeadZone) PostMessage(pmAutoScroll);
    return;
  }
  int cursor = crArrow;
  std::string url, target;
  PointerTitle.clear();
  std::unique_ptr<TUrlTarget> link;
  TFormControlObj* control = nullptr;
  const int docX = x + HScrollBar->value(), docY = y + SectionList->YOff;
  unsigned hit = 0;
  bool inText = false;
  TImageObj* overImage = nullptr;
  int overX = 0, overY = 0;
  WithScreenCanvas([&](TCanvas& canvas) {
    hit = SectionList->HitLink(canvas, docX, docY, link, control, PointerTitle);
    if (hit & hitLink && link) {
      cursor = crLinkHand;
      url = link->Url;
      target = link->Target;
      PointerLinkAttributes = link->Attributes;
      // The link's text, read through the selection and put back.
      // (The link keeps source positions: its text lies from its start to
      // the character before its end tag.)
      TSectionList& root = *SectionList;
      // The real selection is lent out for a moment. Nothing may paint or report it before the two
      // values are put back below.
      const int first = root.SelFirst, end = root.SelEnd;
      const int linkFirst = root.SourceToIndex(link->Start, false);
      root.SelFirst = linkFirst;
      // SelEnd lies one past the last character: a link whose text maps to indexes 12 to 16 gives
      // 12 and 17. The maximum keeps a link without text from giving a reversed range.
      root.SelEnd = std::max(linkFirst, root.SourceToIndex(link->Last - 1, true) + 1);
      PointerLinkText = SelectionText();
      root.SelFirst = first;
      root.SelEnd = end;
      int px = 0, py = 0;
      // When the caret place cannot be found, PointerLinkX and PointerLinkY keep their former
      // values.
      if (root.CaretPoint(&canvas, linkFirst, px, py)) {
        PointerLinkX = px - HScrollBar->value();
        PointerLinkY = py - root.YOff;
      }
    }
    if (hit & hitControl) cursor = crLinkHand;
    TImageObj* image = nullptr;
    int imageX = 0, imageY = 0;
    // Tested after links and controls, so a picture inside a link keeps the hand. The text cursor
    // is looked for where there is no picture.
    if (SectionList->HitImage(docX, docY, image, imageX, imageY)) {
      if (cursor != crLinkHand) cursor = crArrow;
      overImage = image;
      overX = imageX;
      overY = imageY;
    } else {
      int caretX = 0, caretY = 0, caretHeight = 0;
      if (SectionList->CursorAt(canvas, docX, docY, caretX, caretY, caretHeight, inText) >= 0 && inText &&
          cursor != crLinkHand)
        cursor = CursorShape;
    }
  });
  SetPanelCursor(cursor);
  PointerCursor = cursor;
  if (overImage && OnImageOver) OnImageOver(*this, overImage, shift, overX, overY);
  // Once the pointer leaves the panel no move arrives here to clear the hover state, so a timer
  // watches for that as long as there is something to clear.
  if (cursor == crLinkHand || SectionList->HoverButton) {
    if (!HoverTimer->isActive()) HoverTimer->start();
  } else {
    HoverTimer->stop();
  }
  // The host hears of changes alone, not of each move. Going from a link to plain text reports an
  // empty URL.
  if (url != PointerURL || target != PointerTarget) {
    PointerURL = url;
    PointerTarget = target;
    if (OnHotSpotCovered) OnHotSpotCovered(*this, url);
  }
  if (buttons & Qt::LeftButton) {
    if (!AutoScrolling && (y <= 0 || y >= PaintPanel->height())) PostMessage(pmAutoScroll);
    if (!NoSelect) ExtendSelection(x, y);
  }
}

// Moves the free end of the selection to the pointer while PressIndex stays fixed: a press at 30
// and the pointer at 18 give 18 to 30. The y is held inside the panel, so a pointer above or below
// it selects up to the visible edge.
void THtmlPane::ExtendSelection(int x, int y) {
  if (!CanSelect || PressIndex < 0) return;
  bool inText = false;
  const int p = PanelCursorAt(x, std::clamp(y, 0, PaintPanel->height()), inText);
  if (p < 0) return;
  if (!NoSelect) {
    SectionList->SelFirst = std::min(PressIndex, p);
    SectionList->SelEnd = std::max(PressIndex, p);
    PaintPanel->update();
  }
  // The end just moved becomes the anchor for a later Shift press: after a drag from 30 to 18,
  // Shift with a press at 50 selects 18 to 50.
  SelectionAnchor = p;
}

void THtmlPane::PanelMouseUp(Qt::MouseButton button, Qt::KeyboardModifiers shift, int x, int y) {
  LastPointer = QPoint(x, y);
  if (WheelModeOn) {
    // A middle click that did not move keeps wheel mode on.
    if (button != Qt::MiddleButton || y != WheelModeY) {
      // A middle press that is dragged ends the mode on release. After a still click it lasts
      // until the next press or key.
      WheelModeOn = false;
      AutoScrolling = false;
      AutoScrollTimer->stop();
      SetPanelCursor(CursorShape);
    }
    return;
  }
  if (OnMouseUp) OnMouseUp(*this, button, shift, x, y);
  if (OnImageClick || OnRightClick) ImageAndRightClick(button, shift, x, y);
  // A release with Shift held ends here, so it opens no link and leaves the range that the press
  // has set.
  if (button != Qt::LeftButton || (shift & Qt::ShiftModifier)) return;
  AutoScrolling = false;
  AutoScrollTimer->stop();
  // Must come before CanSelect is cleared, or the last stretch of the drag would be lost.
  ExtendSelection(x, y);
  CanSelect = false;
  SectionList->SetButtonPressed(false);
  // False when the press did not count as one, for instance because it ended wheel mode.
  if (!LeftPressed) return;
  LeftPressed = false;
  // Selected text means this was a drag and not a click, so a link under the pointer is not
  // followed.
  if (SectionList->SelFirst < SectionList->SelEnd) return;
  std::unique_ptr<TUrlTarget> link;
  TFormControlObj* control = nullptr;
  std::string title;
  unsigned hit = 0;
  WithScreenCanvas([&](TCanvas& canvas) {
    hit = SectionList->HitLink(canvas, x + HScrollBar->value(), y + SectionList->YOff, link, control, title);
  });
  if (control && control->Kind() == TControlKind::FocusButton) {
    control->Clicked();  // an image button submits its form
    return;
  }
  if (!(hit & hitLink) || !link) return;
  PointerURL = link->Url;
  PointerTarget = link->Target;
  PointerLinkAttributes = link->Attributes;
  // A clicked link also takes the keyboard focus, so tabbing goes on from it. The flag around
  // SetFocus keeps ControlEnter from scrolling the page.
  if (TLinkFocus* focus = SectionList->LinkFocusOf(link->ID); focus && focus->Window && focus->Window->CanFocus()) {
    FocusingLink = true;
    focus->Window->SetFocus();
    FocusingLink = false;
  }
  // Set before LinkClick, which may load another document, so that a double click ending on the
  // new page is ignored.
  LinkActivated = true;
  LinkClick();
}

// Reports a click on a picture for any button, and for the right button gathers picture, link and
// word under the pointer into one record. What was not found stays at its default.
void THtmlPane::ImageAndRightClick(Qt::MouseButton button, Qt::KeyboardModifiers shift, int x, int y) {
  const int docX = x + HScrollBar->value(), docY = y + SectionList->YOff;
  TImageObj* image = nullptr;
  int imageX = 0, imageY = 0;
  const bool onImage = SectionList->HitImage(docX, docY, image, imageX, imageY);
  if (onImage && OnImageClick) OnImageClick(*this, image, button, shift, imageX, imageY);
  if (button != Qt::RightButton || !OnRightClick) return;
  TRightClickParameters parameters;
  if (onImage) {
    parameters.Picture = image;
    parameters.PictureX = imageX;
    parameters.PictureY = imageY;
  }
  std::unique_ptr<TUrlTarget> link;
  TFormControlObj* control = nullptr;
  std::string title;
  WithScreenCanvas([&](TCanvas& canvas) {
    if ((SectionList->HitLink(canvas, docX, docY, link, control, title) & hitLink) && link) {
      parameters.LinkURL = link->Url;
      parameters.LinkTarget = link->Target;
    }
  });
  int start = 0, end = 0;
  // The result can be ignored, as the word is emptied first. The call also moves SelectionAnchor
  // when the point has a position.
  WordAtPoint(x, y, parameters.Word, start, end);
  // A handler that opens a menu runs its own event loop with the pointer off the panel. A tick in
  // that time would clear the link the menu is about.
  HoverTimer->stop();
  // The timer runs again afterwards even when the handler throws.
  struct TRestart {
    QTimer* Timer;
    ~TRestart() { Timer->start(); }
  } restart{HoverTimer};
  OnRightClick(*this, parameters);
}

// After a click that followed a link, or while a document is being processed, nothing happens, and
// OnMouseDouble is not called either.
void THtmlPane::DoubleClick(Qt::KeyboardModifiers shift, int x, int y) {
  if (Processing || LinkActivated) return;
  if (!NoSelect) {
    std::u16string word;
    int start = 0, end = 0;
    if (WordAtPoint(x, y, word, start, end)) {
      // WordAtPoint gives the index before the word and the one after it: a word at 10 to 14 comes
      // back as 9 and 15, and the selection becomes 10 to 15.
      SectionList->SelFirst = start + 1;
      SectionList->SelEnd = end;
      SelectionAnchor = start + 1;
      PaintPanel->update();
    }
  }
  if (OnMouseDouble) OnMouseDouble(*this, Qt::LeftButton, shift, x, y);
}

// Finds the word around a point by walking outward from the character there. On success start is
// one before the word and end one past it. SelectionAnchor moves to the point's position even when
// there is no word.
bool THtmlPane::WordAtPoint(int x, int y, std::u16string& word, int& start, int& end) {
  word.clear();
  bool inText = false;
  const int p = PanelCursorAt(x, y, inText);
  if (p >= 0) SelectionAnchor = p;
  if (p < 0 || !inText) return false;
  end = SelectionAnchor;
  start = end - 1;
  TSectionBase* firstOwner = nullptr;
  bool haveOwner = false;
  // A character of another section than the first one counts as a blank.
  auto wordChar = [&](int index, char16_t& c) {
    TSectionBase* owner = nullptr;
    // The index test stops the walk to the left at the document's start, and CharAt's refusal
    // stops the one to the right at its end.
    if (index < 0 || !SectionList->CharAt(index, c, owner)) return false;
    if (!haveOwner) {
      firstOwner = owner;
      haveOwner = true;
    }
    return owner == firstOwner && IsWordChar(c);
  };
  char16_t c = 0;
  // This first call also fixes the section the word must stay in, so it has to come before both
  // walks.
  if (!wordChar(end, c)) return false;
  word = c;
  for (++end; wordChar(end, c); ++end) word += c;
  // May leave start at -1 when the word opens the document; start + 1 is then 0, which is still
  // right.
  for (; start >= 0 && wordChar(start, c); --start) word.insert(word.begin(), c);
  return true;
}

// The buffer has one unit more than the selection, room for a closing null, and is then cut to the
// number copied. PanelMouseMove also reads a link's text through this by setting the selection for
// a moment.
std::u16string THtmlPane::SelectionText() {
  const int n = SectionList->SelectionLength();
  if (n <= 0) return {};
  std::u16string buffer(static_cast<size_t>(n) + 1, u'\0');
  const int copied = SectionList->CopySelection(buffer.data(), n + 1);
  buffer.resize(static_cast<size_t>(std::clamp(copied, 0, n)));
  return buffer;
}

// Runs while a link, control or hover button was last under the pointer. When the pointer has left
// the panel it clears the hover state and stops itself. Emptying PointerURL lets a return to the
// same link be reported again.
void THtmlPane::HoverTimerTick() {
  if (PaintPanel->underMouse()) return;
  SectionList->ClearHover();
  HoverTimer->stop();
  if (!PointerURL.empty()) {
    PointerURL.clear();
    PointerTarget.clear();
    if (OnHotSpotCovered) OnHotSpotCovered(*this, "");
  }
}

// --- Auto-scroll ---------------------------------------------------------------------------

void THtmlPane::AutoScrollStep() {
  const int y = LastPointer.y(), height = PaintPanel->height();
  const bool dragging = AutoScrolling && LeftPressed && (y <= 0 || y > height);
  const bool wheeling = WheelModeOn && std::abs(y - WheelModeY) > WheelModeDeadZone;
  // The pointer is back inside, the button is up or wheel mode is in its dead zone. The timer
  // stops and PanelMouseMove posts a new start when it is needed. Wheel mode itself stays on with
  // its neutral cursor.
  if (!dragging && !wheeling) {
    AutoScrolling = false;
    AutoScrollTimer->stop();
    if (WheelModeOn) SetPanelCursor(crWheelMode);
    return;
  }
  const long long now = Clock();
  // With 100 ms a step and the last one at 1000, a poll at 1100 still returns and the one at 1125
  // scrolls.
  if (now - LastStepTime <= AutoScrollStepMs) return;
  LastStepTime = now;
  int p = VScrollBar->Position32;
  if (wheeling) {
    // Signed distance from the origin: begun at 200, a pointer at 230 gives 30 and scrolls down 8,
    // one at 130 gives -70 and scrolls up 32.
    const int d = y - WheelModeY;
    if (d < -WheelModeFastZone) p -= WheelModeFastStep;
    else if (d < -WheelModeDeadZone) p -= WheelModeSlowStep;
    else if (d > WheelModeFastZone) p += WheelModeFastStep;
    else if (d > WheelModeDeadZone) p += WheelModeSlowStep;
    SetPanelCursor(d < 0 ? crWheelUp : crWheelDown);
  } else {
    // With a panel 400 high, y -20 goes up eight small steps, y 0 goes up one, 410 goes down one
    // and 420 down eight.
    const int small = VScrollBar->SmallChange();
    if (y < -DragFastZone) p -= DragFastLines * small;
    else if (y <= 0) p -= small;
    else if (y > height + DragFastZone) p += DragFastLines * small;
    else p += small;
  }
  // The inner maximum covers a document shorter than the panel: its limit would be negative, and
  // std::clamp needs an upper bound not below the lower one.
  p = std::clamp(p, 0, std::max(0, DocumentHeight - height));
  SectionList->SetTopOffset(p);
  VScrollBar->SetPos32(p);
  // A pointer held still sends no moves, so the selection has to follow the scrolled text from
  // here, after the new offset is set.
  ExtendSelection(LastPointer.x(), y);
  PaintPanel->update();
}

// Returns true when the pane has used the key. The host's handler sees each key first, those the
// pane then leaves alone included.
bool THtmlPane::KeyDown(int key, Qt::KeyboardModifiers shift) {
  if (OnKeyDown) OnKeyDown(*this, key, shift);
  // A key held with Shift, Ctrl or Alt is left to the host.
  if (shift & (Qt::ShiftModifier | Qt::ControlModifier | Qt::AltModifier)) return false;
  // Any key without a modifier ends wheel mode and does nothing else.
  if (WheelModeOn) {
    WheelModeOn = false;
    AutoScrolling = false;
    AutoScrollTimer->stop();
    SetPanelCursor(CursorShape);
    return true;
  }
  const int pos = VScrollBar->Position32;
  int p;
  switch (key) {
    case Qt::Key_PageUp: p = pos - VScrollBar->LargeChange(); break;
    case Qt::Key_PageDown: p = pos + VScrollBar->LargeChange(); break;
    // Deliberately past the end, since the clamp below brings it back: a document of 3000 in a
    // panel of 400 ends at 2600.
    case Qt::Key_End: p = DocumentHeight; break;
    case Qt::Key_Home: p = 0; break;
    case Qt::Key_Up: p = pos - VScrollBar->SmallChange(); break;
    case Qt::Key_Down: p = pos + VScrollBar->SmallChange(); break;
    case Qt::Key_Left:
    case Qt::Key_Right: {
      const int step = key == Qt::Key_Left ? -HScrollSmallChange : HScrollSmallChange;
      const int h = std::clamp(HScrollBar->value() + step, 0, std::max(0, HScrollBar->maximum()));
      HScrollBar->setValue(h);
      PaintPanel->update();
      return true;
    }
    default: return false;
  }
  p = std::clamp(std::max(p, 0), 0, std::max(0, DocumentHeight - PaintPanel->height()));
  VScrollBar->SetPos32(p);
  SectionList->SetTopOffset(p);
  // A single small step can shift the pixels already painted and leave Qt to repaint the uncovered
  // strip. A fixed background must not move with them, and pages with form controls are painted in
  // full. A step cut short at either end is repainted too.
  if (BackgroundFixed || std::abs(p - pos) != VScrollBar->SmallChange() || !SectionList->FormControls.empty())
    PaintPanel->update();
  else
    PaintPanel->scroll(0, pos - p);
  return true;
}

bool THtmlPane::DoMouseWheel(Qt::KeyboardModifiers shift, int delta) {
  bool handled = false;
  if (OnMouseWheel) OnMouseWheel(*this, shift, delta, handled);
  if (handled) return true;
  if (htOptions & htNoWheelMouse) return false;
  // Deltas below a notch (fine-grained wheels and touch pads) add up.
  WheelRemainder += delta;
  // Division toward zero keeps the sign of the rest. Three deltas of 50 make one notch and leave
  // 30; three of -50 make one the other way and leave -30.
  const int notches = WheelRemainder / WheelNotch;
  WheelRemainder -= notches * WheelNotch;
  const int lines = QApplication::wheelScrollLines();
  for (int i = 0; i < std::abs(notches); ++i) {
    // Read afresh for each notch, so each starts from where the last one really ended.
    const int pos = GetVerticalPosition();
    // A positive delta moves toward the top. Without a line count a notch is half of 120, that is
    // 60 pixels.
    if (lines > 0)
      SetVerticalPosition(notches > 0 ? pos - WheelLinePixels * lines : pos + WheelLinePixels * lines);
    else
      SetVerticalPosition(pos - (notches > 0 ? WheelNotch : -WheelNotch) / 2);
  }
  return true;
}

// --- Links, visited links and history ----------------------------------------------------------

bool THtmlPane::AskHotSpotClick() {
  // The host is asked about PointerURL, so the callers must have set it. An answer of true means
  // it has dealt with the link itself.
  bool handled = false;
  if (OnHotSpotClick) OnHotSpotClick(*this, PointerURL, handled);
  return handled;
}

// Follows PointerURL: an anchor in this document, another HTML file or a picture. For other kinds
// of file nothing happens beyond asking the host.
void THtmlPane::LinkClick() {
  if (AskHotSpotClick()) return;
  // Taken before anything scrolls or loads, because history needs the place being left. The URL is
  // copied for the same reason: loading may change PointerURL.
  const long long p = GetSectionPosition();
  const std::string u = PointerURL;
  if (u.starts_with('#')) {
    if (ScrollToAnchor(u)) {
      // Comes after the scroll, as RecordHistory compares the old position with the present one
      // and drops the entry if they are equal.
      RecordHistory(LoadedFile, DocumentTitle, LoadedFileType, p);
      RememberVisit(LoadedFile + u);
    }
    return;
  }
  const size_t hash = u.find('#');
  const std::string anchor = hash == std::string::npos ? std::string() : u.substr(hash);
  const std::string file = ExpandSourceName(u.substr(0, hash));
  const size_t dot = file.find_last_of('.');
  const size_t slash = file.find_last_of("/\\");
  // A dot before the last slash belongs to a folder: "docs.v2/readme" has no extension.
  std::string ext = dot == std::string::npos || (slash != std::string::npos && dot < slash) ? "" : file.substr(dot);
  // Five characters are enough for the longest one known here, so ".html?x=1" still reads as
  // ".HTML".
  ext = UpperCase(ext.substr(0, 5));
  if (ext == ".HTM" || ext == ".HTML") {
    if (file != LoadedFile) {
      const std::string oldFile = LoadedFile, oldTitle = DocumentTitle;
      const int oldType = LoadedFileType;
      OpenFile(file + anchor);
      // If the load left the same file in place there was no move, and no history entry is made.
      if (LoadedFile != oldFile || LoadedFileType != oldType) RecordHistory(oldFile, oldTitle, oldType, p);
      RememberVisit(file + anchor);
    } else if (ScrollToAnchor(anchor)) {
      RecordHistory(LoadedFile, DocumentTitle, 0, p);
      RememberVisit(file + anchor);
    }
  } else if (ext == ".BMP" || ext == ".GIF" || ext == ".JPG" || ext == ".JPEG" || ext == ".PNG") {
    OpenPictureFile(file);
  }
}

void THtmlPane::OpenPictureFile(const std::string& name) {
  if (Processing || name.empty()) return;
  const std::string oldFile = LoadedFile, oldTitle = DocumentTitle;
  const int oldType = LoadedFileType;
  const long long oldPos = GetSectionPosition();
  LoadFileAs(name, 2);
  if (LoadedFile != oldFile || LoadedFileType != oldType) RecordHistory(oldFile, oldTitle, oldType, oldPos);
}

// Call this after the move: the arguments describe the place left, the pane's own fields the place
// reached. The three lists run in parallel with the newest entry first, and HistoryPos is the
// entry being shown.
void THtmlPane::RecordHistory(const std::string& oldFile, const std::string& oldTitle, int oldFileType,
                              long long oldPos) {
  if (HistoryMaxCount < 1 || LoadedFile.empty() ||
      (oldFile == LoadedFile && oldFileType == LoadedFileType && oldPos == GetSectionPosition()))
    return;
  if (!HistoryFiles.empty() && !oldFile.empty()) {
    // The entry being left gets its final position, then the entries newer than it are dropped.
    // With D, C, B, A and B shown, opening E leaves E, B, A.
    HistoryFiles[HistoryPos] = oldFile;
    HistoryTitles[HistoryPos] = oldTitle;
    HistoryPositions[HistoryPos] = {oldPos, oldFileType};
    HistoryFiles.erase(HistoryFiles.begin(), HistoryFiles.begin() + HistoryPos);
    HistoryTitles.erase(HistoryTitles.begin(), HistoryTitles.begin() + HistoryPos);
    HistoryPositions.erase(HistoryPositions.begin(), HistoryPositions.begin() + HistoryPos);
  }
  HistoryPos = 0;
  HistoryFiles.insert(HistoryFiles.begin(), LoadedFile);
  HistoryTitles.insert(HistoryTitles.begin(), DocumentTitle);
  HistoryPositions.insert(HistoryPositions.begin(), {GetSectionPosition(), LoadedFileType});
  // One entry is added at a time and a lower limit empties the lists, so there is never more than
  // one too many.
  if (static_cast<int>(HistoryFiles.size()) > HistoryMaxCount) {
    HistoryFiles.erase(HistoryFiles.begin() + HistoryMaxCount);
    HistoryTitles.erase(HistoryTitles.begin() + HistoryMaxCount);
    HistoryPositions.erase(HistoryPositions.begin() + HistoryMaxCount);
  }
  if (OnHistoryChange) OnHistoryChange(*this);
}

// Forgets the loaded file's name too, so RecordHistory does nothing until a file is loaded again.
// The host is told if there was anything to remove.
void THtmlPane::EmptyHistory() {
  const bool had = !HistoryFiles.empty();
  HistoryFiles.clear();
  HistoryTitles.clear();
  HistoryPositions.clear();
  HistoryPos = 0;
  LoadedFile.clear();
  if (had && OnHistoryChange) OnHistoryChange(*this);
}

// Negative counts are taken as 0, which turns history off. Lowering the limit empties the whole
// history instead of trimming it; raising it keeps the entries.
void THtmlPane::SetHistoryMaxCount(int count) {
  count = std::max(count, 0);
  if (count < HistoryMaxCount) EmptyHistory();
  HistoryMaxCount = count;
}

namespace {
// A link's URL made absolute the way visits are recorded.
std::string AbsoluteLink(THtmlPane& viewer, const std::string& url) {
  // Gives the same form as LinkClick records, file name plus anchor, so that the two can be
  // compared.
  return url.starts_with('#') ? viewer.LoadedFile + url : viewer.ExpandSourceName(url);
}
}  // namespace

// Keeps the visited addresses newest first and without duplicates. A limit of 0 turns the record
// off.
void THtmlPane::RememberVisit(const std::string& url) {
  if (VisitedMaxCount == 0) return;
  const auto at = std::find(VisitedLinks.begin(), VisitedLinks.end(), url);
  if (at != VisitedLinks.end() && at == VisitedLinks.begin()) return;
  if (at != VisitedLinks.end()) {
    // A known address just moves to the front. A new one also restyles the links in the present
    // document that lead to it, compared without regard to case.
    VisitedLinks.erase(at);
  } else {
    for (TFontObj* font : SectionList->LinkFonts)
      if (SameNoCase(AbsoluteLink(*this, font->Target().Url), url)) font->ShowVisitedStyle(true);
    PaintPanel->update();
  }
  VisitedLinks.insert(VisitedLinks.begin(), url);
  if (static_cast<int>(VisitedLinks.size()) > VisitedMaxCount) VisitedLinks.resize(VisitedMaxCount);
}

// Marks the links of a document that lead to visited addresses. It needs LinkFonts filled, takes
// no mark away and asks for no repaint.
void THtmlPane::FlagVisitedLinks() {
  if (VisitedLinks.empty()) return;
  for (TFontObj* font : SectionList->LinkFonts) {
    const std::string link = AbsoluteLink(*this, font->Target().Url);
    for (const std::string& visited : VisitedLinks)
      if (SameNoCase(link, visited)) {
        font->ShowVisitedStyle(true);
        break;
      }
  }
}

// A lower limit drops the oldest addresses but leaves the links on the page as they look. At 0 the
// list is emptied, and the links return to the unvisited style.
void THtmlPane::SetVisitedMaxCount(int count) {
  count = std::max(count, 0);
  if (count == VisitedMaxCount) return;
  VisitedMaxCount = count;
  if (count > 0) {
    if (static_cast<int>(VisitedLinks.size()) > count) VisitedLinks.resize(count);
    return;
  }
  VisitedLinks.clear();
  for (TFontObj* font : SectionList->LinkFonts) font->ShowVisitedStyle(false);
  PaintPanel->update();
}

// --- Drag and drop -----------------------------------------------------------------------------

bool THtmlPane::AskDragOver(const QDropEvent& event, TDragState state, int x, int y) {
  if (!OnDragOver) return false;
  // A handler that leaves this alone accepts the drag; without a handler it is refused.
  bool accept = true;
  OnDragOver(*this, event.source(), event.mimeData(), x, y, state, accept);
  return accept;
}

void THtmlPane::PanelDragEnter(QDragEnterEvent& event) {
  if (!OnDragOver) {
    event.ignore();
    return;
  }
  const QPoint p = event.position().toPoint();
  LastDragPoint = p;
  // Kept for PanelDragLeave, whose event brings neither source nor data.
  DragSource = event.source();
  DragData = const_cast<QMimeData*>(event.mimeData());
  // Taken whatever the host answers, so the moves that follow reach it
  // (Qt sends one at once); each move's answer decides where a drop may fall.
  AskDragOver(event, TDragState::dsDragEnter, p.x(), p.y());
  event.acceptProposedAction();
}

// The answer holds for this position alone, so the host can allow a drop in one place and refuse
// it in another.
void THtmlPane::PanelDragMove(QDragMoveEvent& event) {
  const QPoint p = event.position().toPoint();
  LastDragPoint = p;
  if (AskDragOver(event, TDragState::dsDragMove, p.x(), p.y()))
    event.acceptProposedAction();
  else
    event.ignore();
}

void THtmlPane::PanelDragLeave() {
  if (!OnDragOver) return;
  // Qt's leave carries no drag: the host gets the last point and data.
  bool accept = true;
  // The answer is not used, as there is no event left to accept.
  OnDragOver(*this, DragSource.data(), DragData.data(), LastDragPoint.x(), LastDragPoint.y(),
             TDragState::dsDragLeave, accept);
  DragSource.clear();
  DragData.clear();
}

void THtmlPane::PanelDrop(QDropEvent& event) {
  // The drag leaves the host's view first, as at any other end of a drag;
  // that answer decides whether the drop is taken.
  const QPoint p = event.position().toPoint();
  const bool accepted = AskDragOver(event, TDragState::dsDragLeave, p.x(), p.y());
  // Cleared before the host's drop handler runs; that handler gets source and data from the event
  // itself.
  DragSource.clear();
  DragData.clear();
  if (!accepted) {
    event.ignore();
    return;
  }
  if (OnDragDrop) OnDragDrop(*this, event.source(), event.mimeData(), p.x(), p.y());
  event.acceptProposedAction();
}
