#include "FileAccessJob.h"

#include <chrono>
#include <exception>
#include <future>
#include <memory>
#include <mutex>
#include <thread>
#include <utility>

#include "JobControl.h"
#include "ProgressHook.h"

namespace {
std::mutex HookLock;
std::function<void(const std::string&)>& Hook() {
  static std::function<void(const std::string&)> hook;
  return hook;
}
}  // namespace

void BeforeFileAccess(const std::string& path) {
  std::function<void(const std::string&)> hook;
  {
    const std::lock_guard<std::mutex> lock(HookLock);
    hook = Hook();
  }
  if (hook) hook(path);
}

std::function<void(const std::string&)> SetFileAccessHook(std::function<void(const std::string&)> hook) {
  const std::lock_guard<std::mutex> lock(HookLock);
  std::swap(Hook(), hook);
  return hook;
}

bool RunAwayFromWindow(const std::string& caption, const std::string& description, std::function<void()> work,
                       std::chrono::milliseconds quiet) {
  // The promise lives with the thread: a late end has somewhere to go after
  // the window stopped waiting, and a future from a promise never waits
  // for its thread when it is destroyed.
  auto ended = std::make_shared<std::promise<void>>();
  std::future<void> result = ended->get_future();
  std::thread([ended, work = std::move(work)] {
    try {
      work();
      ended->set_value();
    } catch (...) {
      ended->set_exception(std::current_exception());
    }
  }).detach();
  if (quiet.count() > 0 && result.wait_for(quiet) == std::future_status::ready) {
    result.get();
    return true;
  }
  TProgressJob job(caption, TJobStop::BetweenSteps);
  if (Progress) {
    Progress->SetDescription(description);
    Progress->SetRange(0, 0);
    Progress->SetPosition(0);
  }
  // Short waits keep a quick read quick; between them the window repaints
  // and its Cancel is heard.
  constexpr auto kWait = std::chrono::milliseconds(20);
  while (result.wait_for(kWait) != std::future_status::ready) {
    JobCheckpoint();
    if (job.Cancelled()) return false;
  }
  result.get();
  return true;
}
