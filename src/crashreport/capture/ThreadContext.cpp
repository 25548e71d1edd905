#include "capture/ThreadContext.h"

#include <linux/futex.h>
#include <signal.h>
#include <sys/syscall.h>
#include <time.h>
#include <unistd.h>

#include <atomic>
#include <cerrno>
#include <cstring>
#include <mutex>

namespace crashreport {
namespace {

std::mutex HolderLock;  // one suspension at a time
std::atomic<pid_t> Target{0};
std::atomic<int> Saved{0}, Released{1};
ucontext_t SavedContext;
std::once_flag Installed;

long Futex(std::atomic<int>* word, int operation, int value, const timespec* timeout) {
  return ::syscall(SYS_futex, reinterpret_cast<int*>(word), operation, value, timeout, nullptr, 0);
}

void OnSuspend(int, siginfo_t* info, void* context) {
  const int savedErrno = errno;
  const pid_t self = pid_t(::syscall(SYS_gettid));
  // Only the targeted thread answers, and only a request of this process.
  if (info->si_code == SI_TKILL && info->si_pid == ::getpid() && Target.load() == self && Released.load() == 0) {
    std::memcpy(&SavedContext, context, sizeof SavedContext);
    Saved.store(1);
    Futex(&Saved, FUTEX_WAKE_PRIVATE, 1, nullptr);
    while (Released.load() == 0) Futex(&Released, FUTEX_WAIT_PRIVATE, 0, nullptr);
  }
  errno = savedErrno;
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
  if (tid == pid_t(::syscall(SYS_gettid))) return false;
  HolderLock.lock();
  Saved.store(0);
  Released.store(0);
  Target.store(tid);
  if (::syscall(SYS_tgkill, ::getpid(), tid, SuspendSignal()) != 0) {
    Released.store(1);
    Target.store(0);
    HolderLock.unlock();
    return false;
  }
  timespec deadline;
  clock_gettime(CLOCK_MONOTONIC, &deadline);
  deadline.tv_nsec += long(timeoutMs) * 1000000L;
  deadline.tv_sec += deadline.tv_nsec / 1000000000L;
  deadline.tv_nsec %= 1000000000L;
  while (Saved.load() == 0) {
    timespec now, left;
    clock_gettime(CLOCK_MONOTONIC, &now);
    left.tv_sec = deadline.tv_sec - now.tv_sec;
    left.tv_nsec = deadline.tv_nsec - now.tv_nsec;
    if (left.tv_nsec < 0) {
      left.tv_nsec += 1000000000L;
      --left.tv_sec;
    }
    if (left.tv_sec < 0) break;
    Futex(&Saved, FUTEX_WAIT_PRIVATE, 0, &left);
  }
  if (Saved.load() == 0) {
    // Silent: a late answer must not park the thread for good.
    Released.store(1);
    Futex(&Released, FUTEX_WAKE_PRIVATE, 1, nullptr);
    Target.store(0);
    HolderLock.unlock();
    return false;
  }
  std::memcpy(&context, &SavedContext, sizeof context);
  return true;
}

void ResumeThread() {
  if (Released.load() != 0) return;
  Target.store(0);
  Released.store(1);
  Futex(&Released, FUTEX_WAKE_PRIVATE, 1, nullptr);
  HolderLock.unlock();
}

}  // namespace crashreport
