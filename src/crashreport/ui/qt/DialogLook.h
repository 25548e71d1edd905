#pragma once
// What every crash dialog shares: the seven fonts, the own look (a
// frameless window with a painted gradient caption, DialogFlags 0x40), the
// dialogs' pictures, the one-shot visibility check, auto-close and
// keep-in-front timers, user activity, text measuring and the saved
// placement of the detailed dialog in "DeroroLog.ini".
#include <QDialog>
#include <QElapsedTimer>
#include <QFont>
#include <QPixmap>
#include <QRect>

#include "ui/CrashDialogData.h"

class QPainter;
class QScrollArea;
#include <chrono>
#include <functional>
#include <memory>
#include <set>
#include <vector>

namespace crashreport {

// The faces the reporter names, as the fonts installed here stand for them.
QString DisplayFace(const char* face);

struct TDialogFonts {
  QFont CaptionFont, MessageFont, LinkBoldFont, LinkFont, BoldFont, FixedFont, TableFont;
};
TDialogFonts CreateDialogFonts();

// Pictures at their fixed sizes; the top-left colour is transparent.
// "DL_ERROR", "DL_SEND" 32 x 32; "DL_DLL", "DL_PACKAGE", "DL_PROGRAM",
// "DL_SOURCE" 16 x 16; "DL_PLUS", "DL_MINUS" 13 x 13.
QPixmap DialogBitmap(const QString& name);

// Frame and caption sizes of the dialogs' windows.
constexpr int FrameWidth = 3, FrameHeight = 3;
constexpr int SmallCaptionHeight = 16, CaptionHeight = 19;

// Paints the own-look title bar and frame over a window of size `size`.
void PaintOwnCaption(QPainter& painter, QSize size, const QString& title, bool active, int captionMetric,
                     bool expanded, const QFont& captionFont);

// Height of text wrapped to width - 6, the reporter's way (words split
// after blanks and "!%()-?[]{}", a blank line counting one line).
int MeasureWrappedHeight(const QFont& font, const QString& text, int width);

// A window the program raises on its own (a crash or freeze dialog) may
// come up while the user types into another: keys typed for that window
// must never answer it, whatever the timing. The guard drops every key
// meant for window (shortcuts included) until the user has acted in it: a
// mouse click in it, or a key pressed once neither a key nor the window's
// focus came within UnaskedKeyDelay (a pause in typing). The key that
// acts does its own work but presses no button (Enter, Return and Space
// are taken by the guard then). A key held down from before stays dropped
// until it is released. Losing the focus undoes the act: a dialog raised
// again over the window being typed into is as unasked. The window learns
// each change through the notice.
// A pause is no decision to send: a button whose press would send (Sends)
// never takes Enter, Return or Space, acted or not; only a click or its
// access key presses it.
class TUnaskedKeyGuard : public QObject {
public:
  explicit TUnaskedKeyGuard(QWidget* window);
  ~TUnaskedKeyGuard() override;
  // Whether keys reach the window now (the user acted, or no delay is set).
  bool KeysTaken() const;
  // Called with true when the user acts, with false when the act is undone.
  void SetActedNotice(std::function<void(bool)> notice) { ActedNotice = std::move(notice); }
  // Whether pressing this button now would send the report.
  void SetSendsQuery(std::function<bool(const QWidget*)> sends) { Sends = std::move(sends); }
  // A window whose every key answer sends nothing (the send window, whose
  // Escape cancels) takes keys at once.
  void TakeKeysAtOnce() { Off = true; }

protected:
  bool eventFilter(QObject* watched, QEvent* event) override;

private:
  void SetActed(bool acted);
  QWidget* Window;
  QElapsedTimer FocusedSince;  // invalid while the window has no focus
  QElapsedTimer LastKey;       // the last key the window got before the act
  bool Acted = false;
  bool Off = false;
  std::set<int> HeldKeys;      // pressed while dropped, not yet released
  std::function<void(bool)> ActedNotice;
  std::function<bool(const QWidget*)> Sends;
};
// The pause in typing after which a key counts as the user's own: longer
// than the gaps of anyone typing on (numbers into a grid come every half
// second or faster).
constexpr std::chrono::milliseconds DefaultUnaskedKeyDelay{1500};
std::chrono::milliseconds UnaskedKeyDelay();
// Tests that drive a dialog's keys at once set 0; returns the one before.
std::chrono::milliseconds SetUnaskedKeyDelay(std::chrono::milliseconds delay);

// The base of every crash dialog. The controls live in Client(): with the
// own look the window is frameless and Client() sits inside the painted
// frame and caption; otherwise it fills the window.
class TCrashDialogFrame : public QDialog {
  Q_OBJECT
public:
  TCrashDialogFrame(TCrashDialogData& data, bool toolWindow, QWidget* parent = nullptr);
  ~TCrashDialogFrame() override;
  QWidget* Client() const { return ClientWidget; }
  bool OwnLook() const { return Data.DialogFlags & 0x40; }
  // Window size for a client size, and the other way.
  QSize WindowSizeFor(QSize client) const;
  QSize ClientSizeOf(QSize window) const;
  void SetClientSize(QSize client);
  // Centres the window in area; a window larger than area keeps its
  // top-left corner inside it.
  void CentreIn(const QRect& area);
  // Where the dialog is shown and must stay: DialogWorkArea, else the
  // available area of its screen.
  QRect WorkArea() const;
  // The highest window (as size() counts it) that stays within WorkArea
  // with the window manager's frame and title added.
  int MaximumWindowHeight() const;
  // The highest a message is shown before it scrolls: half of WorkArea,
  // and less where the rest of the dialog leaves less.
  int MessageHeightLimit() const { return WorkArea().height() / 2; }
  int CaptionMetric() const { return Metric; }
  // Auto-close: counts seconds from the last user activity.
  void StartAutoClose();
  void RestartAutoClose() { AutoCloseCount = 0; }
  // One second of auto-close (its timer calls it): closes at the count.
  void AutoCloseTick();
  bool AutoCloseRunning() const { return AutoCloseTimer != 0; }
  int AutoCloseCount = 0;
  // The caption text.
  void SetCaption(const QString& caption);
  bool Expanded = false;  // the detailed dialog draws both outlines then
  // Whether typed keys reach the dialog yet (TUnaskedKeyGuard).
  bool KeysTaken() const { return KeyGuard->KeysTaken(); }
  // The user acted in the dialog (true) or the act was undone: the dialog
  // makes an answer that sends nothing the default button only while the
  // user has acted.
  virtual void UserActed(bool) {}
  // Whether pressing button now would send the report: such a button is
  // never the default and no key but its access key presses it.
  virtual bool Sends(const QWidget*) const { return false; }
  // Whether a button with the focus is pressed by Enter (autoDefault): only
  // once the user acted, and never one that sends; before the act no button
  // is the default either.
  void LetButtonsTakeEnter(bool acted);

signals:
  void UserActivity();

protected:
  TCrashDialogData& Data;
  TDialogFonts Fonts;
  void paintEvent(QPaintEvent* event) override;
  void showEvent(QShowEvent* event) override;
  void changeEvent(QEvent* event) override;
  void timerEvent(QTimerEvent* event) override;
  bool eventFilter(QObject* watched, QEvent* event) override;
  void mousePressEvent(QMouseEvent* event) override;
  void mouseMoveEvent(QMouseEvent* event) override;
  void mouseReleaseEvent(QMouseEvent* event) override;
  void resizeEvent(QResizeEvent* event) override;
  // The visibility check fired and the dialog never showed: it ends.
  virtual void NeverShown() { reject(); }
  // Auto-close reached its count.
  virtual void AutoClose() { close(); }
  void WatchActivity(QWidget* widget);
  // Keys reach the dialog at once (TUnaskedKeyGuard::TakeKeysAtOnce).
  void TakeKeysAtOnce();

private:
  // Keep-in-front: while one of the crashed program's windows that existed
  // when the dialog opened becomes active, the dialog is raised again.
  void StartKeepInFront();
  std::unique_ptr<class TX11Windows> X11;
  TUnaskedKeyGuard* KeyGuard;
  std::vector<uint32_t> ProcessWindows;
  QWidget* ClientWidget;
  int Metric;
  int VisibilityTimer = 0, AutoCloseTimer = 0, KeepInFrontTimer = 0;
  QPoint DragOffset;
  bool Dragging = false;
  bool CaptionActive = true;
};

// The fewest lines a message shown in a scrolling area keeps.
constexpr int MinimumMessageLines = 3;

// A text control placed in a scrolling area of its own, which takes the
// control's place: frameless, see-through and without a horizontal bar.
// The control is then placed with PlaceScrollingText: the area gets
// geometry, the control the whole height of its text, and a vertical bar
// shows when that is higher than the area.
QScrollArea* ScrollingText(QWidget* text);
void PlaceScrollingText(QScrollArea* area, const QRect& geometry, int textHeight);

// The saved placement of the detailed dialog, section "Coordinates".
struct TPlacement {
  int Left = 0, Top = 0, Width = 745, Height = 468;
  int ShowState = 1;  // 1 normal, 3 maximised, 6 minimised
};
// The largest width or height read back; beyond it the file is broken.
constexpr int MaxPlacementSize = 32767;
// The saved placement, kept inside workArea with the lower band below it;
// sizes that cannot be a window fall back to the defaults.
TPlacement LoadPlacement(const QRect& workArea, int lowerBand);
void SavePlacement(const TPlacement& placement);

// Called when a crash dialog becomes visible (the helper tells its parent).
void SetDialogShownNotice(void (*notice)());

QRect ToQRect(const TDialogRect& r);
TDialogRect FromQRect(const QRect& r);

}  // namespace crashreport
