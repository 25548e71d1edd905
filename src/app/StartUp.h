#pragma once
// Program entry: the splash screen, the forms made at start-up in their
// fixed order, the splash hold, the message loop and the end.
//
// Adding a form to the start-up: give it a global form variable in its own
// header, then add one entry at its place in kStartupForms (StartUp.cpp);
// the order there is the order of creation, and the forms are freed in the
// reverse order after the main window has closed.
#include <QApplication>
#include <chrono>
#include <functional>
#include <memory>
#include <string>
#include <thread>
#include <vector>

class QWidget;

struct TStartOptions {
  // The splash screen stays until this long after the start. Tests pass 0
  // to start the window without waiting.
  std::chrono::milliseconds SplashHold{4550};
  bool ShowMainWindow = true;
  // The clock the hold is measured on and the wait for its end; tests
  // replace them to watch the hold without waiting.
  std::function<std::chrono::steady_clock::time_point()> Now = std::chrono::steady_clock::now;
  std::function<void(std::chrono::steady_clock::time_point)> SleepUntil = [](std::chrono::steady_clock::time_point t) {
    std::this_thread::sleep_until(t);
  };
};

// The forms the application object owns, in creation order.
class TApplicationForms {
public:
  ~TApplicationForms();
  void Add(const std::string& variable, QWidget* form);
  const std::vector<std::string>& Names() const { return Variables; }
  // Frees every form, last created first.
  void FreeAll();

private:
  std::vector<std::string> Variables;
  std::vector<QWidget*> Forms;
};

class TMain;

// Binds the commands whose handlers are built to their menu items and
// toolbar buttons and marks them built: runs the one function of every
// commands file that binds that file's commands (listed in StartUp.cpp).
// The main window calls it while it is created.
void MarkBuiltCommands(TMain& main);

// Creates the start-up forms in order, the main window first. When creating
// one fails, the exception propagates after the forms made so far are freed.
void CreateStartupForms(TApplicationForms& forms);

// The splash hold: the moment the splash screen may go. A steady clock keeps
// running across midnight and clock changes.
std::chrono::steady_clock::time_point SplashDeadline(std::chrono::steady_clock::time_point start,
                                                     std::chrono::milliseconds hold);

// Runs the program on an application object that exists; returns the exit
// code of the message loop.
int ProgramMain(QApplication& app, const TStartOptions& options = {});

// The application object: failures that escape an event handler end that
// handler, never the program, and are shown to the user.
class TQuilloraneApplication : public QApplication {
public:
  TQuilloraneApplication(int& argc, char** argv);
  bool notify(QObject* receiver, QEvent* event) override;
};
