#include "ProgressHook.h"

namespace {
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

TProgressJob::TProgressJob(const std::string& caption) : Previous(Progress) {
  if (Factory()) Owned = Factory()();
  if (!Owned) return;
  Progress = Owned.get();
  Owned->SetCaption(caption);
  Owned->Show();
  Owned->SetPosition(0);
}

TProgressJob::~TProgressJob() {
  if (Owned && Progress == Owned.get()) Progress = Previous;
}
