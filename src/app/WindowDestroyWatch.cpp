#include "WindowDestroyWatch.h"

#include <QCoreApplication>
#include <xcb/xcb.h>

TWindowDestroyWatch::TWindowDestroyWatch(QWidget* window) : QObject(window), Window(window) {
  QCoreApplication::instance()->installNativeEventFilter(this);
}

TWindowDestroyWatch::~TWindowDestroyWatch() {
  if (QCoreApplication::instance()) QCoreApplication::instance()->removeNativeEventFilter(this);
}

bool TWindowDestroyWatch::nativeEventFilter(const QByteArray& eventType, void* message, qintptr*) {
  if (eventType != "xcb_generic_event_t" || !message || !Window) return false;
  const auto* event = static_cast<const xcb_generic_event_t*>(message);
  // The high bit marks an event sent by another client.
  if ((event->response_type & 0x7f) != XCB_DESTROY_NOTIFY) return false;
  const auto* destroyed = static_cast<const xcb_destroy_notify_event_t*>(message);
  // The window the program holds now: one the program destroyed itself
  // (a window recreated, the program ending) no longer is.
  const WId current = Window->internalWinId();
  if (current == 0 || destroyed->window != static_cast<xcb_window_t>(current)) return false;
  QMetaObject::invokeMethod(this, [this] { emit Destroyed(); }, Qt::QueuedConnection);
  return false;
}
