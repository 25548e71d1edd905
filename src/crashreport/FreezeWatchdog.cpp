#include "FreezeWatchdog.h"

#include <ucontext.h>

#include <atomic>
#include <chrono>
#include <cstdlib>
#include <memory>
#include <mutex>
#include <thread>
#include <vector>
#include <algorithm>

#include "ExceptionLog.h"
#include "ExternalExceptions.h"
#include "capture/SafeMemory.h"
#include "capture/ThreadContext.h"
#include "snapshot/CallStack.h"
#include "snapshot/Modules.h"
#include "snapshot/Threads.h"
#include "ui/MessageTexts.h"
#include "ui/ModuleOptions.h"
#include "ui/SharedMemory.h"

namespace crashreport {

namespace {

std::atomic<THeartbeatPoster> Poster{nullptr};
std::atomic<TBusyQuery> BusyQuery{nullptr};
std::atomic<uint64_t> Acknowledged{0};
std::atomic<int> Reports{0};
std::atomic<uint16_t> OwnBehaviourFlags{0};

// One watchdog: its thread and its own termination flag, so that a
// watchdog started right after another was stopped never clears the
// request the old one has still to see.
struct TWatchdog {
  std::atomic<bool> Terminate{false};
  std::thread Thread;
};

std::mutex& WatchdogLock() {
  static auto* lock = new std::mutex();
  return *lock;
}
std::shared_ptr<TWatchdog>& Watchdog() {
  static auto* watchdog = new std::shared_ptr<TWatchdog>();
  return *watchdog;
}

// Sleeps ms unless termination is asked first; false when it was.
bool SleepUnlessTerminated(const std::atomic<bool>& terminate, int ms) {
  if (terminate.load()) return false;
  std::this_thread::sleep_for(std::chrono::milliseconds(ms));
  return !terminate.load();
}

int FreezeMilliseconds() {
  try {
    return CurrentDeroroLogOptions().FreezeSeconds() * 1000;
  } catch (...) {
    return 60 * 1000;
  }
}

// Parks the main thread only while its registers and stack are copied into
// memory taken before (it may stand inside the allocator, holding its
// lock), traces the copy once it runs again, and reports.
void ReportFreeze() {
  const pid_t main = MainThreadId();
  std::vector<uintptr_t> copy(MaxTracedStack / sizeof(uintptr_t));
  ucontext_t context;
  if (!SuspendThread(main, context, 1000)) return;
  const auto rip = uintptr_t(context.uc_mcontext.gregs[REG_RIP]);
  const auto rsp = uintptr_t(context.uc_mcontext.gregs[REG_RSP]);
  const size_t copied = rip && rsp ? SafeRead(reinterpret_cast<void*>(rsp), copy.data(), MaxTracedStack) : 0;
  ResumeThread(main);
  if (!rip || !rsp) return;
  std::unique_ptr<TDeroroStackList> stack;
  try {
    // The stack's words as they stood; a return address is found by its
    // value, wherever the copy lies.
    const uintptr_t top = StackTopOf(rsp);
    const size_t bytes = top > rsp ? std::min<size_t>(copied, top - rsp) : copied;
    TTraceParameters p;
    p.FirstAddress = rip;
    p.StackStart = reinterpret_cast<uintptr_t>(copy.data());
    p.StackEnd = p.StackStart + (bytes ? bytes - sizeof(uintptr_t) : 0);
    p.ThreadId = main;
    stack = std::make_unique<TDeroroStackList>();
    Trace(*stack, p);
  } catch (...) {
    stack.reset();
  }
  if (!stack) return;
  std::string message;
  try {
    message = CurrentDeroroLogOptions().GetText(text::FreezeMessage);
  } catch (...) {
    message = DefaultTexts[text::FreezeMessage];
  }
  EFrozenApplication frozen(message);
  THandleRequest request;
  request.Object = &frozen;
  request.Type = &typeid(EFrozenApplication);
  request.Address = rip;
  request.RaisePosition = rsp;
  request.Context = &context;
  request.OutputKind = 1;
  request.ThreadId = main;
  request.ReadyStack = stack.release();  // the pipeline takes it over
  Reports.fetch_add(1);
  HandleRaisedException(request);
}

void WatchLoop(std::shared_ptr<TWatchdog> self) {
  const std::atomic<bool>& Terminate = self->Terminate;
  ExcludeCurrentThread();
  using TClock = std::chrono::steady_clock;
  auto silentFor = [](TClock::time_point since) {
    return std::chrono::duration_cast<std::chrono::milliseconds>(TClock::now() - since).count();
  };
  uint64_t sequence = Acknowledged.load();
  while (!Terminate.load()) {
    // The silence is measured on the clock, so a loaded machine that wakes
    // this thread late does not stretch the time-out.
    TClock::time_point silentSince = TClock::now();
    while (!Terminate.load() && silentFor(silentSince) < FreezeMilliseconds()) {
      THeartbeatPoster poster = Poster.load();
      if (!poster || !poster(++sequence)) {
        // No window yet: only wait.
        if (!SleepUnlessTerminated(Terminate, HeartbeatMs)) return;
        silentSince = TClock::now();
        continue;
      }
      bool answered = false;
      for (int waited = 0; waited < HeartbeatMs && !answered; waited += 5) {
        std::this_thread::sleep_for(std::chrono::milliseconds(5));
        answered = Acknowledged.load() >= sequence;
      }
      // A job that shows its progress keeps the GUI thread busy, not frozen.
      const TBusyQuery busy = BusyQuery.load();
      if (!answered && busy && busy()) answered = true;
      if (!answered) continue;
      for (int i = 0; i < AnsweredSleeps; ++i)
        if (!SleepUnlessTerminated(Terminate, HeartbeatMs)) return;
      silentSince = TClock::now();
    }
    if (Terminate.load()) return;
    ReportFreeze();
  }
}

}  // namespace

void SetHeartbeatPoster(THeartbeatPoster poster) { Poster.store(poster); }
void SetBusyQuery(TBusyQuery query) { BusyQuery.store(query); }

void AcknowledgeHeartbeat(uint64_t sequence) {
  uint64_t seen = Acknowledged.load();
  while (seen < sequence && !Acknowledged.compare_exchange_weak(seen, sequence)) {
  }
}

void StartFreezeWatchdog() {
  std::lock_guard<std::mutex> hold(WatchdogLock());
  if (Watchdog() || !ReporterStarted()) return;
  try {
    const TDeroroModuleOptions& options = CurrentDeroroLogOptions();
    if (!options.FreezeDetection() || !options.Enabled()) return;
  } catch (...) {
    return;
  }
  auto watchdog = std::make_shared<TWatchdog>();
  watchdog->Thread = std::thread(WatchLoop, watchdog);
  Watchdog() = std::move(watchdog);
}

void StopFreezeWatchdog() {
  std::shared_ptr<TWatchdog> watchdog;
  {
    std::lock_guard<std::mutex> hold(WatchdogLock());
    watchdog = std::move(Watchdog());
  }
  if (!watchdog) return;
  watchdog->Terminate.store(true);
  if (!watchdog->Thread.joinable()) return;
  // An event of the watchdog's own report that switches it off: the loop
  // ends by itself once the report returns.
  if (watchdog->Thread.get_id() == std::this_thread::get_id())
    watchdog->Thread.detach();
  else
    watchdog->Thread.join();
}

bool FreezeWatchdogRunning() {
  std::lock_guard<std::mutex> hold(WatchdogLock());
  return Watchdog() != nullptr;
}

int FrozenReports() { return Reports.load(); }

// ---- the reporter's own option sets ---------------------------------------

TDeroroModuleOptionsEx::TDeroroModuleOptionsEx(const std::string& moduleName) : TDeroroModuleOptions(moduleName) {}

bool TDeroroModuleOptionsEx::IsOwnOptions() const {
  if (OwnerModule() == 0 || OwnerModule() != CurrentModule()) return false;
  return ModulesList().ExistingModuleOptions(CurrentModule()) == this;
}

void TDeroroModuleOptionsEx::FollowOptions() {
  if (Enabled() && FreezeDetection())
    StartFreezeWatchdog();
  else
    StopFreezeWatchdog();
}

void TDeroroModuleOptionsEx::SetEnabled(bool value) {
  const bool follow = value != Enabled() && IsOwnOptions();
  TDeroroModuleOptions::SetEnabled(value);
  if (follow) FollowOptions();
}

void TDeroroModuleOptionsEx::SetFreezeDetection(bool value) {
  const bool follow = value != FreezeDetection() && IsOwnOptions();
  TDeroroModuleOptions::SetFreezeDetection(value);
  if (follow) FollowOptions();
}

void TDeroroModuleOptionsEx::Publish() {
  OwnBehaviourFlags.store(BehaviourFlags());
  static std::once_flag withdrawAtExit;
  std::call_once(withdrawAtExit, [] { std::atexit(&WithdrawOwnPublishedOptions); });
  PublishOptions(*this);
  UpdateFirstLogTarget(*this);
}

void TDeroroModuleOptionsEx::Refresh() { RefreshOptions(*this); }

uint16_t PublishedBehaviourFlags() { return OwnBehaviourFlags.load(std::memory_order_relaxed); }

void TDeroroModuleOptionsEx::Reset() {
  TDeroroModuleOptions::Reset();
  if (IsOwnOptions()) FollowOptions();
}

}  // namespace crashreport
