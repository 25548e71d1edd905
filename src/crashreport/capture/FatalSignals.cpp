#include "capture/FatalSignals.h"

#include <dlfcn.h>
#include <fcntl.h>
#include <linux/futex.h>
#include <pthread.h>
#include <setjmp.h>
#include <sys/mman.h>
#include <sys/syscall.h>
#include <time.h>
#include <unistd.h>

#include <atomic>
#include <cerrno>
#include <climits>
#include <cstring>
#include <mutex>

#include "Streams.h"
#include "capture/FirstLog.h"

namespace crashreport {

namespace {

constexpr int Signals[] = {SIGSEGV, SIGBUS, SIGFPE, SIGILL, SIGABRT, SIGTRAP, SIGSYS};
constexpr int PollMs = 10;

struct sigaction Previous[NSIG];
std::atomic<bool> Installed{false};
TSignalReporter Reporter = nullptr;
TSignalCrash Crash;
std::atomic<int> CrashOwner{0};

// Every change of the hand-over state bumps this word and wakes its waiters.
std::atomic<int> Wakeup{0};
// 0 idle, 1 claimed, 2 handed to the handler thread, 3 done.
std::atomic<int> Request{0};
TProcedure RequestProcedure = nullptr;
void* RequestArgument = nullptr;
std::atomic<int> Waiting{0};
// 0 empty, 1 a procedure waits, 2 it runs.
std::atomic<int> HandOverState{0};
TProcedure HandOverProcedure = nullptr;
void* HandOverArgument = nullptr;
std::atomic<bool> HandOverCompleted{false};
std::atomic<int> HandlerTid{0};
// Whether the handler thread's last procedure ran to its end (a fault
// inside it is swallowed).
std::atomic<bool> RequestCompleted{true};
std::atomic<int> Step{0};
std::atomic<bool> Paused{false};
char MinimalText[201] = "DeroroLog: the crash report could not be completed.";
// The log that holds the report being handled, once it is written: a
// handling ended early then says where the report is. Logged is false
// while the name changes.
char LoggedFile[4096] = "";
std::atomic<bool> Logged{false};
// The helper that shows an early end in a box (SetEndNoticeHelper).
char EndNoticeProgram[4096] = "";
char EndNoticeSwitch[64] = "";
std::atomic<bool> EndNoticeSet{false};

__attribute__((tls_model("initial-exec"))) thread_local sigjmp_buf* Guard = nullptr;

pid_t Tid() { return pid_t(syscall(SYS_gettid)); }

int* Word(std::atomic<int>& word) { return reinterpret_cast<int*>(&word); }

void Bump() {
  Wakeup.fetch_add(1);
  syscall(SYS_futex, Word(Wakeup), FUTEX_WAKE_PRIVATE, INT_MAX, nullptr, nullptr, 0);
}

void WaitForChange(int seen, int ms) {
  timespec wait{ms / 1000, long(ms % 1000) * 1000000L};
  syscall(SYS_futex, Word(Wakeup), FUTEX_WAIT_PRIVATE, seen, &wait, nullptr, 0);
}

long NowMs() {
  timespec now;
  clock_gettime(CLOCK_MONOTONIC, &now);
  return long(now.tv_sec) * 1000 + now.tv_nsec / 1000000;
}

struct TStallClock {
  int LastStep = -1;
  long LastChange = 0;
  bool Stalled() {
    const int step = Step.load();
    const long now = NowMs();
    if (step != LastStep || Paused.load()) {
      LastStep = step;
      LastChange = now;
      return false;
    }
    return now - LastChange >= StallSeconds * 1000L;
  }
};

void ShowEndNotice(const TSignalCrash* crash);

[[noreturn]] void StallExit() {
  WriteMinimalReport(CrashOwner.load() ? &Crash : nullptr);
  ShowEndNotice(CrashOwner.load() ? &Crash : nullptr);
  _exit(1);
}

void Write(const char* text) { WriteAll(STDERR_FILENO, text, std::strlen(text)); }

void AppendNumber(char* buffer, size_t size, unsigned long value, unsigned base) {
  char digits[24];
  int n = 0;
  do {
    digits[n++] = "0123456789ABCDEF"[value % base];
    value /= base;
  } while (value && n < 24);
  size_t length = std::strlen(buffer);
  while (n > 0 && length + 1 < size) buffer[length++] = digits[--n];
  buffer[length] = 0;
}

void AppendText(char* buffer, size_t size, const char* text) {
  size_t length = std::strlen(buffer);
  while (*text && length + 1 < size) buffer[length++] = *text++;
  buffer[length] = 0;
}

void* HandlerMain(void*) {
  // Only the fatal signals reach this thread: it is never parked, and a
  // stray signal meant for the process goes elsewhere.
  sigset_t mask;
  sigfillset(&mask);
  for (int s : Signals) sigdelset(&mask, s);
  pthread_sigmask(SIG_SETMASK, &mask, nullptr);
  EnsureAlternateStack();
  HandlerTid.store(Tid());
  Bump();
  for (;;) {
    const int seen = Wakeup.load();
    if (Request.load() == 2) {
      RequestCompleted.store(RunGuarded(RequestProcedure, RequestArgument));
      Request.store(3);
      Bump();
      continue;
    }
    WaitForChange(seen, 1000);
  }
  return nullptr;
}

void ForgetHandlerAfterFork() {
  // The child has no handler thread: it handles in the raising thread.
  HandlerTid.store(0);
  Request.store(0);
  Waiting.store(0);
  HandOverState.store(0);
}

void SignalProcedure(void* argument) { Reporter(*static_cast<TSignalCrash*>(argument)); }

// Puts the previous action back; a signal that will not come again by
// itself (sent, or a trap or abort) is sent again.
void EndWithSignal(int signal, const siginfo_t* info) {
  sigaction(signal, &Previous[signal], nullptr);
  const bool faultsAgain = info && info->si_code > 0 &&
                           (signal == SIGSEGV || signal == SIGBUS || signal == SIGFPE || signal == SIGILL);
  if (!faultsAgain) {
    sigset_t set;
    sigemptyset(&set);
    sigaddset(&set, signal);
    pthread_sigmask(SIG_UNBLOCK, &set, nullptr);
    syscall(SYS_tgkill, getpid(), Tid(), signal);
  }
}

void FatalHandler(int signal, siginfo_t* info, void* context) {
  const int savedErrno = errno;
  if (Guard) siglongjmp(*Guard, signal);
  const pid_t self = Tid();
  int owner = 0;
  if (!CrashOwner.compare_exchange_strong(owner, self)) {
    if (owner == self || self == HandlerTid.load()) {
      // A fault while this crash is being reported.
      WriteMinimalReport(&Crash);
      ShowEndNotice(&Crash);
      _exit(1);
    }
    // Another thread's crash is being reported; it ends the process.
    for (;;) pause();
  }
  Crash.Signal = signal;
  if (info) std::memcpy(&Crash.Info, info, sizeof Crash.Info);
  if (context) std::memcpy(&Crash.Context, context, sizeof Crash.Context);
  Crash.ThreadId = self;
  // The first part of the report goes to disk before anything that could
  // take a lock the crashed code holds; from then on every end of this
  // handling names its log.
  if (WriteFirstLog(Crash)) SetLoggedReportFile(FirstLogFile());
  bool completed = false;
  if (Reporter) {
    const bool ran = RunInHandlerThread(SignalProcedure, &Crash);
    completed = ran && RequestCompleted.load();
    if (!ran && self != HandlerTid.load()) completed = RunGuarded(SignalProcedure, &Crash);
  }
  // A handling that faulted itself, or whose report never took the first
  // part's place (its log step failed), ends naming what is on disk.
  const bool firstPartLeft = FirstLogText()[0] != 0;
  if (firstPartLeft) SetLoggedReportFile(FirstLogFile());
  if (!completed || firstPartLeft) WriteMinimalReport(&Crash);
  EndWithSignal(signal, info);
  errno = savedErrno;
}

}  // namespace

bool StartHandlerThread() {
  if (HandlerTid.load() != 0) return true;
  using TCreate = int (*)(pthread_t*, const pthread_attr_t*, void* (*)(void*), void*);
  // The C library's own: the reporter's thread is never a recorded one.
  auto create = reinterpret_cast<TCreate>(dlsym(RTLD_NEXT, "pthread_create"));
  if (!create) create = &pthread_create;
  static bool forkHandler = (pthread_atfork(nullptr, nullptr, ForgetHandlerAfterFork), true);
  (void)forkHandler;
  pthread_t thread;
  if (create(&thread, nullptr, HandlerMain, nullptr) != 0) return false;
  pthread_detach(thread);
  while (HandlerTid.load() == 0) {
    const int seen = Wakeup.load();
    if (HandlerTid.load() == 0) WaitForChange(seen, PollMs);
  }
  return true;
}

pid_t HandlerThreadId() { return HandlerTid.load(); }

void EnsureAlternateStack(size_t size) {
  stack_t current{};
  if (sigaltstack(nullptr, &current) == 0 && !(current.ss_flags & SS_DISABLE) && current.ss_sp) return;
  void* memory = mmap(nullptr, size, PROT_READ | PROT_WRITE, MAP_PRIVATE | MAP_ANONYMOUS, -1, 0);
  if (memory == MAP_FAILED) return;
  stack_t stack{};
  stack.ss_sp = memory;
  stack.ss_size = size;
  if (sigaltstack(&stack, nullptr) != 0) munmap(memory, size);
}

void InstallFatalSignalHandlers(TSignalReporter reporter) {
  Reporter = reporter;
  if (Installed.exchange(true)) return;
  EnsureAlternateStack();
  struct sigaction action {};
  action.sa_sigaction = FatalHandler;
  action.sa_flags = SA_SIGINFO | SA_ONSTACK | SA_NODEFER;
  sigemptyset(&action.sa_mask);
  for (int s : Signals) sigaction(s, &action, &Previous[s]);
}

void RemoveFatalSignalHandlers() {
  if (!Installed.exchange(false)) return;
  for (int s : Signals) sigaction(s, &Previous[s], nullptr);
}

bool FatalSignalHandlersInstalled() { return Installed.load(); }

bool RunInHandlerThread(TProcedure procedure, void* argument, TProcedure idle, void* idleArgument) {
  const pid_t self = Tid();
  if (HandlerTid.load() == 0 || self == HandlerTid.load()) return false;
  for (;;) {
    const int seen = Wakeup.load();
    int idle = 0;
    if (Request.compare_exchange_strong(idle, 1)) break;
    WaitForChange(seen, PollMs);
  }
  RequestProcedure = procedure;
  RequestArgument = argument;
  Waiting.store(self);
  TStallClock clock;
  Request.store(2);
  Bump();
  for (;;) {
    const int seen = Wakeup.load();
    if (Request.load() == 3) break;
    if (HandOverState.load() == 1) {
      HandOverState.store(2);
      HandOverCompleted.store(RunGuarded(HandOverProcedure, HandOverArgument));
      HandOverState.store(0);
      Bump();
      continue;
    }
    if (clock.Stalled()) StallExit();
    if (idle) idle(idleArgument);
    WaitForChange(seen, PollMs);
  }
  Waiting.store(0);
  Request.store(0);
  Bump();
  return true;
}

bool HandOver(TProcedure procedure, void* argument) {
  if (Tid() != HandlerTid.load() || Waiting.load() == 0) return RunGuarded(procedure, argument);
  HandOverProcedure = procedure;
  HandOverArgument = argument;
  HandOverState.store(1);
  Bump();
  TStallClock clock;
  for (;;) {
    const int seen = Wakeup.load();
    if (HandOverState.load() == 0) break;
    if (HandOverState.load() == 1 && clock.Stalled()) StallExit();
    WaitForChange(seen, PollMs);
  }
  return HandOverCompleted.load();
}

pid_t WaitingThreadId() { return Waiting.load(); }

bool OtherThreadCrashing() {
  const int owner = CrashOwner.load();
  return owner != 0 && owner != Tid();
}

bool RunGuarded(TProcedure procedure, void* argument) {
  sigjmp_buf here;
  sigjmp_buf* const outer = Guard;
  if (sigsetjmp(here, 1) != 0) {
    Guard = outer;
    return false;
  }
  Guard = &here;
  procedure(argument);
  Guard = outer;
  return true;
}

void NoteProgress(int step) { Step.store(step); }
void PauseStallGuard(bool paused) { Paused.store(paused); }

void SetMinimalReportText(const char* text) {
  size_t n = 0;
  for (; text[n] && n + 1 < sizeof MinimalText; ++n) MinimalText[n] = text[n];
  MinimalText[n] = 0;
}

namespace {

// The signals that end a program from outside while its report waits for
// the user (a logout, a kill, Ctrl+C or Ctrl+\ at the terminal): standard
// error says where the report is, then the signal does what it did.
constexpr int EndingSignals[] = {SIGTERM, SIGHUP, SIGINT, SIGQUIT};
struct sigaction EndingPrevious[NSIG];
std::atomic<bool> EndingInstalled{false};

// The report folders an ending signal removes.
constexpr size_t FolderNameSize = 4096;
char ReportFolders[MaxReportFolders][FolderNameSize];
std::atomic<bool> FolderInUse[MaxReportFolders];
std::atomic<int> FoldersWatched{0};
std::mutex FolderLock;  // one change at a time (never taken in a handler)

void EndingHandler(int signal, siginfo_t* info, void*) {
  for (int i = 0; i < MaxReportFolders; ++i)
    if (FolderInUse[i].exchange(false)) RemoveFolderNow(ReportFolders[i]);
  if (Logged.load()) WriteMinimalReport(nullptr);
  sigaction(signal, &EndingPrevious[signal], nullptr);
  (void)info;
  sigset_t set;
  sigemptyset(&set);
  sigaddset(&set, signal);
  pthread_sigmask(SIG_UNBLOCK, &set, nullptr);
  syscall(SYS_tgkill, getpid(), Tid(), signal);
}

// Installed while a report is in a log and its handling goes on, or its
// folder holds files; a program that ignores one of these signals keeps
// ignoring it.
void WatchEndingSignals(bool watch) {
  watch = watch || FoldersWatched.load() > 0;
  if (watch == EndingInstalled.load()) return;
  if (watch) {
    struct sigaction action {};
    action.sa_sigaction = EndingHandler;
    action.sa_flags = SA_SIGINFO | SA_ONSTACK;
    sigemptyset(&action.sa_mask);
    for (int s : EndingSignals) {
      struct sigaction current {};
      sigaction(s, nullptr, &current);
      EndingPrevious[s] = current;
      if (current.sa_handler != SIG_IGN) sigaction(s, &action, nullptr);
    }
  } else {
    for (int s : EndingSignals) {
      struct sigaction current {};
      sigaction(s, nullptr, &current);
      if ((current.sa_flags & SA_SIGINFO) && current.sa_sigaction == EndingHandler)
        sigaction(s, &EndingPrevious[s], nullptr);
    }
  }
  EndingInstalled.store(watch);
}

}  // namespace

void WatchReportFolder(const char* folder) {
  if (!folder || !*folder) return;
  std::lock_guard<std::mutex> hold(FolderLock);
  for (int i = 0; i < MaxReportFolders; ++i) {
    if (FolderInUse[i].load()) continue;
    size_t n = 0;
    for (; folder[n] && n + 1 < FolderNameSize; ++n) ReportFolders[i][n] = folder[n];
    ReportFolders[i][n] = 0;
    FolderInUse[i].store(true);
    FoldersWatched.fetch_add(1);
    WatchEndingSignals(true);
    return;
  }
}

void ForgetReportFolder(const char* folder) {
  if (!folder || !*folder) return;
  std::lock_guard<std::mutex> hold(FolderLock);
  for (int i = 0; i < MaxReportFolders; ++i) {
    if (!FolderInUse[i].load() || std::strcmp(ReportFolders[i], folder) != 0) continue;
    FolderInUse[i].store(false);
    FoldersWatched.fetch_sub(1);
    WatchEndingSignals(Logged.load());
    return;
  }
}

void RemoveFolderNow(const char* folder) {
  const int fd = ::open(folder, O_RDONLY | O_DIRECTORY | O_CLOEXEC | O_NOFOLLOW);
  if (fd < 0) return;
  alignas(8) static char entries[8192];
  for (;;) {
    const long n = ::syscall(SYS_getdents64, fd, entries, sizeof entries);
    if (n <= 0) break;
    for (long at = 0; at < n;) {
      // struct linux_dirent64: d_ino, d_off, d_reclen, d_type, d_name
      unsigned short length;
      std::memcpy(&length, entries + at + 16, sizeof length);
      const char* name = entries + at + 19;
      if (std::strcmp(name, ".") != 0 && std::strcmp(name, "..") != 0) ::unlinkat(fd, name, 0);
      if (length == 0) break;
      at += length;
    }
  }
  ::close(fd);
  ::rmdir(folder);
}

void SetLoggedReportFile(const char* file) {
  Logged.store(false);
  if (!file || !*file) {
    WatchEndingSignals(false);
    return;
  }
  size_t n = 0;
  for (; file[n] && n + 1 < sizeof LoggedFile; ++n) LoggedFile[n] = file[n];
  LoggedFile[n] = 0;
  Logged.store(true);
  WatchEndingSignals(true);
}

namespace {

// The minimal report's line, without its line break.
void MinimalReportLine(char* line, size_t size, const TSignalCrash* crash) {
  line[0] = 0;
  if (Logged.load()) {
    AppendText(line, size, "DeroroLog: the crash report is in the log ");
    AppendText(line, size, LoggedFile);
    AppendText(line, size, "; the program ended before the report was dealt with.");
  } else {
    AppendText(line, size, MinimalText);
  }
  if (crash && crash->Signal) {
    AppendText(line, size, " Signal ");
    AppendNumber(line, size, unsigned(crash->Signal), 10);
    AppendText(line, size, " at address $");
    AppendNumber(line, size, (unsigned long)crash->Context.uc_mcontext.gregs[REG_RIP], 16);
    AppendText(line, size, " in thread ");
    AppendNumber(line, size, unsigned(crash->ThreadId), 10);
    AppendText(line, size, ".");
  }
}

// The box of an early end; the process may hold the allocator's lock, so
// nothing here allocates: a memory file, vfork and execve.
void ShowEndNotice(const TSignalCrash* crash) {
  if (!EndNoticeSet.load()) return;
  const int fd = int(syscall(SYS_memfd_create, "DeroroMessage", 0));
  if (fd < 0) return;
  char text[sizeof LoggedFile + 400] = "Error";
  const size_t caption = std::strlen(text) + 1;  // with its zero
  MinimalReportLine(text + caption, sizeof text - caption, crash);
  WriteAll(fd, text, caption + std::strlen(text + caption));
  char file[] = "/proc/self/fd/5", flags[] = "M1";
  char* const arguments[] = {EndNoticeProgram, EndNoticeSwitch, file, flags, nullptr};
  const pid_t child = vfork();
  if (child == 0) {
    sigset_t none;
    sigemptyset(&none);
    sigprocmask(SIG_SETMASK, &none, nullptr);
    if (fd != 5) {
      dup2(fd, 5);
    } else {
      fcntl(fd, F_SETFD, 0);
    }
    // Only the standard streams and the message: a descriptor of the
    // program at 3 or 4 would be taken for the helper's pipes.
    for (int other = 3; other < 5; ++other) close(other);
    syscall(SYS_close_range, 6U, ~0U, 0U);
    execve(EndNoticeProgram, arguments, environ);
    _exit(127);
  }
  close(fd);
}

}  // namespace

void SetEndNoticeHelper(const char* program, const char* helperSwitch) {
  EndNoticeSet.store(false);
  if (!program || !*program || !helperSwitch) return;
  std::strncpy(EndNoticeProgram, program, sizeof EndNoticeProgram - 1);
  std::strncpy(EndNoticeSwitch, helperSwitch, sizeof EndNoticeSwitch - 1);
  EndNoticeSet.store(true);
}

void WriteMinimalReport(const TSignalCrash* crash) {
  char line[sizeof LoggedFile + 400];
  MinimalReportLine(line, sizeof line - 1, crash);
  AppendText(line, sizeof line, "\n");
  Write(line);
}

}  // namespace crashreport
