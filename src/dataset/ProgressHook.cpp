#include "ProgressHook.h"

#include <atomic>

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

TProgressJob::TProgressJob(const std::string& caption) : Previous(Progress) {
  if (Factory()) Owned = Factory()();
  if (Owned) {
    Progress = Owned.get();
    Owned->SetCaption(caption);
    Owned->Show();
    Owned->SetPosition(0);
  }
  // Counted last: a job whose window failed never ran.
  RunningJobs.fetch_add(1);
}

TProgressJob::~TProgressJob() {
  RunningJobs.fetch_sub(1);
  if (Owned && Progress == Owned.get()) Progress = Previous;
}
