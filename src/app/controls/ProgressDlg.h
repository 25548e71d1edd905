#pragma once
// The progress window of long jobs: a dialog-style window centred on the
// screen with a caption, a description and a smooth bar from 0 to 100, wide
// enough to show its title and description whole. Its
// Cancel button (and Escape, and closing the window) asks a stoppable job
// to stop; for a data job the button stays hidden and the keys do nothing.
// While the window is up, input aimed at the main window is dropped, so a
// click made during a job does not open a menu once the job ends; a close
// request of the main window stops a stoppable job (or waits for one that
// cannot stop) and closes the main window, with its usual questions, once
// the command that ran the job has ended.
#include <QDialog>
#include <memory>

#include "ProgressHook.h"

namespace Ui {
class TProgress;
}

class TProgress : public QDialog, public TProgressWindow {
  Q_OBJECT
public:
  explicit TProgress(QWidget* parent = nullptr);
  ~TProgress() override;

  void SetCaption(const std::string& caption) override;
  void SetDescription(const std::string& text) override;
  void SetRange(int minimum, int maximum) override;
  // Moves the bar and repaints at once; other windows' paints and timers
  // are processed too, user input waits for the job's end.
  void SetPosition(int position) override;
  void Show() override;
  void SetCancellable(bool cancellable) override;
  void Poll() override;

  void reject() override;
  // The main window's close box (or another close request) during the job:
  // the job is asked to stop, and the main window is closed after it.
  void MainWindowCloseRequested(QWidget* mainWindow);

  std::unique_ptr<Ui::TProgress> ui;

protected:
  void closeEvent(QCloseEvent* event) override;

private:
  std::unique_ptr<QObject> InputDropper;
  bool Cancellable = false;
  void AskToStop();
  void FitTexts();
  // Serves the window's events until the window system has mapped it (at
  // most a second, once), so that the paint that follows is seen.
  void WaitUntilMapped();
  bool WaitedForMapping = false;
};

// Makes every data job show a TProgress (the program calls this once at
// start-up, before any data is read).
void InstallProgressWindows();
