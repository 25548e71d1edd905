#pragma once
// The progress window of long data jobs (reading a data file, normalising,
// reviewing, removing blank rows, reading a worksheet). A job creates a
// window of its own, keeps it in the global Progress while it runs, moves
// its bar after each step, and closes and frees it at the end, also when
// the job fails (TProgressJob does all of this). The window cannot cancel
// the job.
//
// The engines know only this interface; the program installs a factory
// that makes the real window (TProgress of the Qt controls), tests may
// install a recording one. Without a factory a job runs without a window
// and Progress stays null.
#include <functional>
#include <memory>
#include <string>

class TProgressWindow {
public:
  virtual ~TProgressWindow() = default;
  virtual void SetCaption(const std::string& caption) = 0;
  virtual void SetDescription(const std::string& text) = 0;
  virtual void SetRange(int minimum, int maximum) = 0;
  // Moves the bar and repaints the window at once (no other messages are
  // processed, so a job stays uninterrupted).
  virtual void SetPosition(int position) = 0;
  // Shows the window without waiting (it is not modal).
  virtual void Show() = 0;
};

using TProgressFactory = std::function<std::unique_ptr<TProgressWindow>()>;
// Installs the factory (an empty function removes it); returns the old one.
TProgressFactory SetProgressFactory(TProgressFactory factory);

// The window of the running data job, or null.
extern TProgressWindow* Progress;

// Whether a data job runs now (from any thread): the program's freeze
// watchdog takes a running job for a busy GUI thread, not a frozen one.
bool ProgressJobRunning();

// One data job's window: created, stored in Progress and shown with the
// caption; closed, freed and Progress cleared on destruction.
class TProgressJob {
public:
  explicit TProgressJob(const std::string& caption);
  ~TProgressJob();
  TProgressJob(const TProgressJob&) = delete;
  TProgressJob& operator=(const TProgressJob&) = delete;

private:
  std::unique_ptr<TProgressWindow> Owned;
  TProgressWindow* Previous;
};
