#include "CrashWatch.h"

#include <QApplication>
#include <QCoreApplication>
#include <QEvent>
#include <QMainWindow>
#include <QObject>
#include <QPointer>
#include <QTimer>
#include <QWidget>
#include <atomic>

#include "ExceptionLog.h"
#include "FreezeWatchdog.h"
#include "ProgressHook.h"
#include "Splashscreen.h"

namespace {

const QEvent::Type HeartbeatEvent = QEvent::Type(QEvent::registerEventType());

class THeartbeat : public QEvent {
public:
  explicit THeartbeat(uint64_t sequence) : QEvent(HeartbeatEvent), Sequence(sequence) {}
  uint64_t Sequence;
};

// Lives in the GUI thread; answers every heartbeat that reaches it.
class THeartbeatReceiver : public QObject {
public:
  bool event(QEvent* e) override {
    if (e->type() == HeartbeatEvent) {
      crashreport::AcknowledgeHeartbeat(static_cast<THeartbeat*>(e)->Sequence);
      return true;
    }
    return QObject::event(e);
  }
};

std::atomic<THeartbeatReceiver*> Receiver{nullptr};
// How often a start still under way is looked at again.
constexpr int StartCheckMs = 100;

bool PostHeartbeat(uint64_t sequence) {
  THeartbeatReceiver* receiver = Receiver.load();
  if (!receiver || !QCoreApplication::instance()) return false;
  // postEvent is safe from any thread; the event runs in the receiver's.
  QCoreApplication::postEvent(receiver, new THeartbeat(sequence));
  return true;
}

// Drops keyboard and mouse button input while the messages are pumped for
// the reporter; a press beeps.
class TInputDropper : public QObject {
public:
  bool eventFilter(QObject*, QEvent* e) override {
    switch (e->type()) {
      case QEvent::MouseButtonPress:
      case QEvent::MouseButtonDblClick:
      case QEvent::NonClientAreaMouseButtonPress:
      case QEvent::NonClientAreaMouseButtonDblClick:
      case QEvent::KeyPress:
        QApplication::beep();
        return true;
      case QEvent::MouseButtonRelease:
      case QEvent::NonClientAreaMouseButtonRelease:
      case QEvent::KeyRelease:
      case QEvent::ShortcutOverride:
      case QEvent::Shortcut:
        return true;
      default:
        return false;
    }
  }
};

// An open menu, drop-down list or context menu holds the display's
// pointer and keyboard: the reporter's dialog (another process) would get
// no input while this thread waits for it. It is closed, as any other grab.
void ReleaseGrabs() {
  for (int i = 0; i < 16; ++i) {
    QWidget* popup = QApplication::activePopupWidget();
    if (!popup || !popup->close()) break;
  }
  if (QWidget* grabber = QWidget::mouseGrabber()) grabber->releaseMouse();
  if (QWidget* grabber = QWidget::keyboardGrabber()) grabber->releaseKeyboard();
}

void PumpMessages() {
  QCoreApplication* app = QCoreApplication::instance();
  if (!app) return;
  if (qobject_cast<QApplication*>(app)) ReleaseGrabs();
  TInputDropper dropper;
  app->installEventFilter(&dropper);
  QCoreApplication::processEvents(QEventLoop::AllEvents, 10);
  app->removeEventFilter(&dropper);
}

void RestoreMainWindow() {
  QWidget* window = nullptr;
  for (QWidget* w : QApplication::topLevelWidgets())
    if (qobject_cast<QMainWindow*>(w) && w->isVisible()) {
      window = w;
      break;
    }
  if (!window || !window->isMinimized()) return;
  window->showNormal();
  window->raise();
  window->activateWindow();
}

// The start shows its splash screen and pumps the events once while it
// makes the forms: heartbeats wait until the splash screen is gone and the
// event loop runs.
void StartHeartbeatsWhenStarted() {
  THeartbeatReceiver* receiver = Receiver.load();
  if (!receiver) return;
  QTimer::singleShot(Splashscreen ? StartCheckMs : 0, receiver, [] {
    if (Splashscreen) StartHeartbeatsWhenStarted();
    else crashreport::SetHeartbeatPoster(&PostHeartbeat);
  });
}

}  // namespace

void InstallCrashWindowHooks() {
  crashreport::SetMessagePump(&PumpMessages);
  crashreport::SetMainWindowRestorer(&RestoreMainWindow);
}

void RemoveCrashWindowHooks() {
  crashreport::SetMainWindowRestorer(nullptr);
  crashreport::SetMessagePump(nullptr);
}

void InstallFreezeHeartbeat() {
  if (!Receiver.load()) Receiver.store(new THeartbeatReceiver());
  // Heartbeats begin once the event loop runs with the main window up and
  // the start's work done: a start that takes longer than the time-out is
  // no freeze (and a dialog about it would come up behind the window).
  // Until then the watchdog only waits.
  crashreport::SetHeartbeatPoster(nullptr);
  StartHeartbeatsWhenStarted();
  // A data job with its progress window up is busy, not frozen.
  crashreport::SetBusyQuery(&ProgressJobRunning);
  crashreport::StartFreezeWatchdog();
}

void RemoveFreezeHeartbeat() {
  crashreport::StopFreezeWatchdog();
  crashreport::SetBusyQuery(nullptr);
  crashreport::SetHeartbeatPoster(nullptr);
  delete Receiver.exchange(nullptr);
}
