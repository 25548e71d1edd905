#include "FileAccessJob.h"

#include <atomic>
#include <chrono>
#include <exception>
#include <future>
#include <memory>
#include <mutex>
#include <thread>
#include <utility>

#include "FileNames.h"
#include "JobControl.h"
#include "ModalUI.h"
#include "ProgressHook.h"
#include "Streams.h"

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
                       std::chrono::milliseconds quiet, bool* lateCancel) {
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
  TProgressJob job(caption, description, TJobStop::BetweenSteps);
  if (Progress) {
    Progress->SetRange(0, 0);
    Progress->SetPosition(0);
  }
  // Short waits keep a quick read quick; between them the window repaints
  // and its Cancel is heard.
  constexpr auto kWait = std::chrono::milliseconds(20);
  while (result.wait_for(kWait) != std::future_status::ready) {
    JobCheckpoint();
    // A Cancel heard as work ended comes too late to stop it.
    if (job.Cancelled() && result.wait_for(std::chrono::milliseconds(0)) != std::future_status::ready) return false;
  }
  result.get();
  // A click on Cancel since the last poll is heard before the window goes.
  FinalJobCheckpoint();
  if (lateCancel) *lateCancel = job.Cancelled();
  return true;
}

namespace {
int WritesCancelled = 0;
}  // namespace

bool WriteAwayFromWindow(const std::string& caption, const std::string& fileName, std::string bytes) {
  // Shared with the thread, which may outlive this call.
  const auto content = std::make_shared<const std::string>(std::move(bytes));
  const auto stopped = std::make_shared<std::atomic<bool>>(false);
  bool lateCancel = false;
  const bool ended = RunAwayFromWindow(
      caption, "Writing " + FileNamePart(fileName) + "...",
      [content, fileName, stopped] {
        BeforeFileAccess(fileName);
        WriteFileBytes(fileName, *content, [stopped] { return stopped->load(); });
      },
      std::chrono::milliseconds(0), &lateCancel);
  // The window closed with the file saved: a Cancel the user pressed as it
  // ended is answered, not left to look like a stop.
  if (ended && lateCancel)
    MessageDlg("The save had finished when Cancel was pressed: " + fileName + " holds the data.",
               TMsgDlgType::mtInformation, mbOK);
  if (ended) return true;
  // A write that goes on once its share answers again replaces nothing.
  stopped->store(true);
  ++WritesCancelled;
  return false;
}

int CancelledWrites() { return WritesCancelled; }
