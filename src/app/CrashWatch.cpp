#include "CrashWatch.h"

#include <QCoreApplication>
#include <QEvent>
#include <QObject>
#include <QPointer>
#include <atomic>

#include "FreezeWatchdog.h"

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

bool PostHeartbeat(uint64_t sequence) {
  THeartbeatReceiver* receiver = Receiver.load();
  if (!receiver || !QCoreApplication::instance()) return false;
  // postEvent is safe from any thread; the event runs in the receiver's.
  QCoreApplication::postEvent(receiver, new THeartbeat(sequence));
  return true;
}

}  // namespace

void InstallFreezeHeartbeat() {
  if (!Receiver.load()) Receiver.store(new THeartbeatReceiver());
  crashreport::SetHeartbeatPoster(&PostHeartbeat);
  crashreport::StartFreezeWatchdog();
}

void RemoveFreezeHeartbeat() {
  crashreport::StopFreezeWatchdog();
  crashreport::SetHeartbeatPoster(nullptr);
  delete Receiver.exchange(nullptr);
}
