#pragma once
// The progress window of long data jobs: a dialog-style window centred on
// the screen with a caption, a description and a smooth bar from 0 to 100.
// Its Cancel button stays hidden; a job cannot be cancelled.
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

  std::unique_ptr<Ui::TProgress> ui;
};

// Makes every data job show a TProgress (the program calls this once at
// start-up, before any data is read).
void InstallProgressWindows();
