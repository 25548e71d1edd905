#include "ProgressHook.h"

#include <atomic>
#include <new>

#include "ModalUI.h"

namespace {
std::atomic<int> RunningJobs{0};

TProgressFactory& Factory() {
  static TProgressFactory factory;
  return factory;
}
}  // namespace

TProgressWindow* Progress = nullptr;

TProgressFactory SetProgressFactory(TProgressFactory factory) {
  TProgressFactory old = std::move(Factory());
  Factory() = std::move(factory);
  return old;
}

bool ProgressJobRunning() { return RunningJobs.load() > 0; }

TProgressJob::TProgressJob(const std::string& caption, TJobStop stop) : TProgressJob(caption, std::string(), stop) {}

TProgressJob::TProgressJob(const std::string& caption, const std::string& description, TJobStop stop)
    : Previous(Progress) {
  if (Factory()) Owned = Factory()();
  if (Owned) {
    Progress = Owned.get();
    Owned->SetCaption(caption);
    if (!description.empty()) Owned->SetDescription(description);
    Owned->SetCancellable(stop != TJobStop::Never);
    Owned->Show();
  }
  // A job inside another (a review inside a load) leaves the checkpoints to
  // the outer one.
  if (RunningJobStop() == TJobStop::Never && !ProgressJobRunning()) {
    TProgressWindow* window = Owned.get();
    BeginJobPolling([window] { if (window) window->Poll(); }, stop);
    Polls = true;
  }
  if (Owned) Owned->SetPosition(0);
  // Counted last: a job whose window failed never ran.
  RunningJobs.fetch_add(1);
}

TProgressJob::~TProgressJob() {
  RunningJobs.fetch_sub(1);
  if (Polls) EndJobPolling();
  if (Owned && Progress == Owned.get()) Progress = Previous;
}

bool TProgressJob::Cancelled() const { return Polls && JobCancelRequested(); }

TJobEnd RunStoppableJob(const std::string& caption, const std::string& description,
                        const std::function<void()>& work) {
  bool outOfMemory = false;
  try {
    TProgressJob job(caption, TJobStop::Anywhere);
    if (Progress) {
      Progress->SetDescription(description);
      Progress->SetRange(0, 0);
      // The window is drawn whole, its description and Cancel button, before
      // the work starts: a fit of a million rows reaches its first
      // checkpoint only seconds later, and until then the window was blank.
      Progress->SetPosition(0);
    }
    work();
    // A stop asked after the last checkpoint comes too late: the work is
    // complete and kept.
    return TJobEnd::Completed;
  } catch (const EJobCancelled&) {
    return TJobEnd::Cancelled;
  } catch (const std::bad_alloc&) {
    outOfMemory = true;
  }
  // Shown once the window is gone and the memory of the work is free again.
  if (outOfMemory)
    MessageDlg("Not enough memory for the " + caption + ": it was stopped and nothing of it was kept\r"
               "Reduce the number of data or choose a simpler fit",
               TMsgDlgType::mtError, mbOK);
  return TJobEnd::OutOfMemory;
}

TGroupJob::TGroupJob(const std::string& caption, const std::string& name, int groups, TJobStop stop)
    : Job(caption, stop), Name(name), Groups(groups) {
  if (Progress) Progress->SetRange(0, groups);
}

bool TGroupJob::Next(int g) {
  Done = g;
  if (Job.Cancelled()) return false;
  if (Progress) {
    Progress->SetDescription(Groups > 1 ? Name + ": group " + std::to_string(g + 1) + " of " + std::to_string(Groups)
                                        : Name + "...");
    // Serves the window: a Cancel clicked during the last group counts now.
    Progress->SetPosition(g);
  }
  return !Job.Cancelled();
}

std::string TGroupJob::StoppedText() const {
  return "Stopped by the user after " + std::to_string(Done) + " of " + std::to_string(Groups) +
         (Groups == 1 ? " group" : " groups");
}
