#include "capture/ThreadContext.h"

#include <linux/futex.h>
#include <signal.h>
#include <sys/syscall.h>
#include <time.h>
#include <unistd.h>

#include <atomic>
#include <cerrno>
#include <climits>
#include <cstdint>
#include <cstring>
#include <mutex>

namespace crashreport {
namespace {

// A slot's state and its thread share one word, so that a late answer can
// never take a slot that was given up and armed again for another thread.
enum : uint32_t { Free = 0, Preparing, Armed, Claimed, Parked, Leaving };

constexpr uint64_t Pack(pid_t tid, uint32_t state) { return uint64_t(uint32_t(tid)) << 32 | state; }

struct TSlot {
  std::atomic<uint64_t> Word{Pack(0, Free)};
  std::atomic<int> Released{1};  // the parked thread waits on it
  int Depth = 0;                 // suspensions not yet resumed (under Lock)
  ucontext_t Context;
};

TSlot Slots[MaxParkedThreads];
std::atomic<int> Answers{0};  // bumped and woken by every change a suspender waits for
std::mutex Lock;              // one suspender or resumer at a time
std::once_flag Installed;

long Futex(std::atomic<int>* word, int operation, int value, const timespec* timeout) {
  return ::syscall(SYS_futex, reinterpret_cast<int*>(word), operation, value, timeout, nullptr, 0);
}

void Bump() {
  Answers.fetch_add(1);
  Futex(&Answers, FUTEX_WAKE_PRIVATE, INT_MAX, nullptr);
}

void OnSuspend(int, siginfo_t* info, void* context) {
  const int savedErrno = errno;
  const pid_t self = pid_t(::syscall(SYS_gettid));
  // Only a request of this process, and only a slot armed for this thread.
  if (info->si_code == SI_TKILL && info->si_pid == ::getpid()) {
    for (TSlot& slot : Slots) {
      uint64_t expected = Pack(self, Armed);
      if (!slot.Word.compare_exchange_strong(expected, Pack(self, Claimed))) continue;
      std::memcpy(&slot.Context, context, sizeof slot.Context);
      slot.Word.store(Pack(self, Parked));
      Bump();
      while (slot.Released.load() == 0) Futex(&slot.Released, FUTEX_WAIT_PRIVATE, 0, nullptr);
      slot.Word.store(Pack(0, Free));
      Bump();
      break;
    }
  }
  errno = savedErrno;
}

TSlot* ParkedSlot(pid_t tid) {
  for (TSlot& slot : Slots)
    if (slot.Word.load() == Pack(tid, Parked)) return &slot;
  return nullptr;
}

long NowNs() {
  timespec now;
  clock_gettime(CLOCK_MONOTONIC, &now);
  return long(now.tv_sec) * 1000000000L + now.tv_nsec;
}

// Waits until the slot's word is no longer `from`, at most until deadline
// (in NowNs time; 0 for no limit).
void WaitWhile(TSlot& slot, uint64_t from, long deadline) {
  for (;;) {
    const int seen = Answers.load();
    if (slot.Word.load() != from) return;
    timespec wait{0, 10 * 1000000L};
    if (deadline) {
      const long left = deadline - NowNs();
      if (left <= 0) return;
      if (left < wait.tv_nsec) wait.tv_nsec = left;
    }
    Futex(&Answers, FUTEX_WAIT_PRIVATE, seen, &wait);
  }
}

}  // namespace

int SuspendSignal() { return SIGRTMIN + 3; }

void InstallSuspendHandler() {
  std::call_once(Installed, [] {
    struct sigaction action;
    std::memset(&action, 0, sizeof action);
    action.sa_sigaction = OnSuspend;
    action.sa_flags = SA_SIGINFO | SA_ONSTACK | SA_RESTART;
    sigfillset(&action.sa_mask);
    sigaction(SuspendSignal(), &action, nullptr);
  });
}

bool SuspendThread(pid_t tid, ucontext_t& context, int timeoutMs) {
  InstallSuspendHandler();
  if (tid <= 0 || tid == pid_t(::syscall(SYS_gettid))) return false;
  std::lock_guard<std::mutex> hold(Lock);
  if (TSlot* parked = ParkedSlot(tid)) {
    ++parked->Depth;
    std::memcpy(&context, &parked->Context, sizeof context);
    return true;
  }
  TSlot* slot = nullptr;
  for (TSlot& s : Slots) {
    uint64_t expected = Pack(0, Free);
    if (s.Word.compare_exchange_strong(expected, Pack(tid, Preparing))) {
      slot = &s;
      break;
    }
  }
  if (!slot) return false;
  slot->Released.store(0);
  slot->Depth = 1;
  slot->Word.store(Pack(tid, Armed));
  if (::syscall(SYS_tgkill, ::getpid(), tid, SuspendSignal()) != 0) {
    slot->Released.store(1);
    slot->Word.store(Pack(0, Free));
    return false;
  }
  WaitWhile(*slot, Pack(tid, Armed), NowNs() + long(timeoutMs) * 1000000L);
  uint64_t expected = Pack(tid, Armed);
  if (slot->Word.compare_exchange_strong(expected, Pack(0, Free))) {
    // Silent: a late answer finds no slot armed for it and goes on.
    slot->Released.store(1);
    return false;
  }
  // Answered: the context is being copied, or is there.
  WaitWhile(*slot, Pack(tid, Claimed), 0);
  std::memcpy(&context, &slot->Context, sizeof context);
  return true;
}

void ResumeThread(pid_t tid) {
  std::lock_guard<std::mutex> hold(Lock);
  TSlot* slot = ParkedSlot(tid);
  if (!slot || --slot->Depth > 0) return;
  // Leaving: a new suspension arms a slot of its own, answered once the
  // thread has left this one.
  slot->Word.store(Pack(tid, Leaving));
  slot->Released.store(1);
  Futex(&slot->Released, FUTEX_WAKE_PRIVATE, 1, nullptr);
}

bool IsThreadParked(pid_t tid) { return ParkedSlot(tid) != nullptr; }

}  // namespace crashreport
