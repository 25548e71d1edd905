#pragma once
// One Qt application object for a whole test program, made on first need.
#include <QGuiApplication>

inline void EnsureGuiApp() {
  static int argc = 1;
  static char name[] = "test";
  static char* argv[] = {name, nullptr};
  static QGuiApplication app(argc, argv);
}
