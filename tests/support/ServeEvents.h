#pragma once
// Lets the GUI thread serve its events (paints, posted events, the freeze
// watchdog's heartbeats) for a while.
#include <QCoreApplication>
#include <chrono>
#include <thread>

inline void ServeEvents(int milliseconds) {
  const auto end = std::chrono::steady_clock::now() + std::chrono::milliseconds(milliseconds);
  while (std::chrono::steady_clock::now() < end) {
    QCoreApplication::processEvents(QEventLoop::AllEvents, 20);
    std::this_thread::sleep_for(std::chrono::milliseconds(5));
  }
}
