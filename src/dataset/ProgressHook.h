#pragma once
// The progress window of long data jobs (reading a data file, normalising,
// reviewing, removing blank rows, reading a worksheet). A job creates a
// window of its own, keeps it in the global Progress while it runs, moves
// its bar after each step, and closes and frees it at the end, also when
// the job fails (TProgressJob does all of this). A job made stoppable shows
// a Cancel button (JobControl.h says how the stop reaches the job); a data
// job cannot be stopped.
//
// The engines know only this interface; the program installs a factory
// that makes the real window (TProgress of the Qt controls), tests may
// install a recording one. Without a factory a job runs without a window
// and Progress stays null.
#include <functional>
#include <memory>
#include <string>

#include "JobControl.h"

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
  // Shows the Cancel button, which asks the job to stop (RequestJobCancel).
  virtual void SetCancellable(bool) {}
  // Serves the window's events (repaint, Cancel) between two steps of a
  // computation; input aimed at other windows of the program is dropped.
  virtual void Poll() {}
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
// The outermost job of a thread also makes the engines' checkpoints serve
// its window (JobControl.h); stop says whether and where it may be stopped.
class TProgressJob {
public:
  explicit TProgressJob(const std::string& caption, TJobStop stop = TJobStop::Never);
  // With the description the window shows from its first appearance (set
  // after the construction, it came only after the window had shown the
  // form's own "Reading data....").
  TProgressJob(const std::string& caption, const std::string& description, TJobStop stop = TJobStop::Never);
  ~TProgressJob();
  TProgressJob(const TProgressJob&) = delete;
  TProgressJob& operator=(const TProgressJob&) = delete;

  // Whether the user asked this job to stop.
  bool Cancelled() const;

private:
  std::unique_ptr<TProgressWindow> Owned;
  TProgressWindow* Previous;
  bool Polls = false;
};

// How a stoppable computation ended.
enum class TJobEnd { Completed, Cancelled, OutOfMemory };

// Runs work as a job that may be stopped anywhere (a model fit): its
// window names it and shows a moving bar, as the work's length is unknown.
// A stop by the user ends it silently; a failed allocation ends it with a
// message naming it. The caller keeps nothing of a job that did not
// complete.
TJobEnd RunStoppableJob(const std::string& caption, const std::string& description,
                        const std::function<void()>& work);

// A run over many groups (the trend tests by site): its window names the
// job and the group at hand ("Seasonal Kendall: group 57 of 200") and has a
// Cancel button; the run stops between two groups, or, made stoppable
// Anywhere, also inside a long group at the engine's next checkpoint (the
// run catches EJobCancelled and ends with StoppedText).
class TGroupJob {
public:
  TGroupJob(const std::string& caption, const std::string& name, int groups,
            TJobStop stop = TJobStop::BetweenSteps);
  // Before group g (0-based): shows it; false when the user stopped the run,
  // which then ends before this group.
  bool Next(int g);
  // The report's word on a stopped run: "Stopped by the user after 56 of
  // 200 groups".
  std::string StoppedText() const;
  // Whether the user stopped the run.
  bool Stopped() const { return Job.Cancelled(); }

private:
  TProgressJob Job;
  std::string Name;
  int Groups;
  int Done = 0;
};
