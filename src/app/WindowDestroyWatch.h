#pragma once
// Notices a window destroyed by another program (a window manager's or a
// tool's destroy request): the window system takes the window away while
// the program goes on without one, and its owner is told so that it can
// show itself again or end. Only the X11 window system reports it; on
// other platforms nothing ever arrives.
#include <QAbstractNativeEventFilter>
#include <QObject>
#include <QPointer>
#include <QWidget>

class TWindowDestroyWatch : public QObject, public QAbstractNativeEventFilter {
  Q_OBJECT
public:
  // Watches window's native window, whichever it is at the time; installed
  // on the application for the watch's lifetime.
  explicit TWindowDestroyWatch(QWidget* window);
  ~TWindowDestroyWatch() override;

  bool nativeEventFilter(const QByteArray& eventType, void* message, qintptr* result) override;

signals:
  // Emitted from the event loop after the window system reported the
  // window destroyed; never from inside the report.
  void Destroyed();

private:
  QPointer<QWidget> Window;
};
