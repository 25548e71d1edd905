#pragma once
// Fatal signals and the standby handler thread.
//
// The handlers of SIGSEGV, SIGBUS, SIGFPE, SIGILL, SIGABRT, SIGTRAP and
// SIGSYS run on the thread's alternate signal stack. A handler only records
// the signal (number, siginfo, ucontext), wakes the standby handler thread
// (a futex) and waits: the report is made by the handler thread while the
// crashed thread's stack holds still. While it waits, the crashed thread
// runs the procedures the handler thread hands over (events of the
// application run in the thread that raised), each under a sigsetjmp guard:
// a fault inside one is swallowed. Then the previous action is put back and
// the signal raised again, so the process ends as it would have.
//
// Stall guard: when the handling makes no step for StallSeconds outside the
// dialog and send steps (the crashed thread may hold the allocator's lock),
// a minimal report goes to standard error with write(2) and the process
// ends with _exit(1).
//
// Everything that runs in the signal handler is async-signal-safe; the
// hand-over procedures are the caller's responsibility.
#include <signal.h>
#include <sys/types.h>
#include <ucontext.h>

#include <cstdint>

namespace crashreport {

constexpr int StallSeconds = 10;
// The alternate stack of the main thread and of the handler thread.
constexpr size_t HandlerAltStackSize = 256 * 1024;

struct TSignalCrash {
  int Signal = 0;
  siginfo_t Info{};
  ucontext_t Context{};
  pid_t ThreadId = 0;
};

using TProcedure = void (*)(void* argument);
// Makes the report of a signal; runs in the handler thread.
using TSignalReporter = void (*)(TSignalCrash& crash);

// Starts the standby handler thread (once); false when it cannot be made.
bool StartHandlerThread();
pid_t HandlerThreadId();

// Installs the handlers (saving the previous actions) and gives the calling
// thread an alternate stack when it has none.
void InstallFatalSignalHandlers(TSignalReporter reporter);
void RemoveFatalSignalHandlers();
bool FatalSignalHandlersInstalled();
// Gives the calling thread an alternate signal stack when it has none.
void EnsureAlternateStack(size_t size = HandlerAltStackSize);

// Runs procedure(argument) in the handler thread while the calling thread
// waits and serves the hand-overs; one run at a time (later callers wait).
// Meanwhile the waiting thread calls idle(idleArgument), when given, every
// 10 ms or so. Returns false, running nothing, when there is no handler
// thread or the caller is the handler thread itself. Safe in a signal
// handler when idle is.
bool RunInHandlerThread(TProcedure procedure, void* argument, TProcedure idle = nullptr, void* idleArgument = nullptr);

// From the handler thread: runs procedure(argument) in the waiting thread
// and returns when it is done. Anywhere else it runs at once. A fault (or
// an exception, when the procedure lets one out) in the procedure is
// swallowed; the result tells whether it ran to its end.
bool HandOver(TProcedure procedure, void* argument);

// The thread that waits for the handler thread, 0 when none.
pid_t WaitingThreadId();

// Whether a fatal signal of another thread than the caller is being
// reported; that report ends the process.
bool OtherThreadCrashing();

// Runs procedure(argument) in the calling thread under a fault guard: a
// fatal signal raised by the procedure itself returns false at once.
bool RunGuarded(TProcedure procedure, void* argument);

// The stall guard: every step of the handling notes its number; the dialog
// and send steps pause the guard.
void NoteProgress(int step);
void PauseStallGuard(bool paused);
// The text written (with the signal's details for a signal) by the stall
// guard and by a fault that cannot be reported. Copied, at most 200 bytes.
void SetMinimalReportText(const char* text);
// The log file the report being handled was written to (null or "" while
// it is in none): the minimal report then says where the report is
// rather than that it could not be completed. Copied, at most 4095 bytes.
// While a log is named, SIGTERM, SIGHUP, SIGINT and SIGQUIT (a logout, a
// kill, Ctrl+C at the dialog) write that line too before they do what they
// did before.
void SetLoggedReportFile(const char* file);
// Writes the minimal report to standard error (async-signal-safe).
void WriteMinimalReport(const TSignalCrash* crash);
// A window program whose handling ends early (the stall guard, a fault in
// the handling: a fault inside the memory allocator) would vanish without a
// word on the screen. With a helper named, that end also starts
// "<program> <helperSwitch> /proc/self/fd/5 M1" with descriptor 5 holding
// "Error\0<the minimal report>" and no other descriptor beyond the
// standard ones: the dialogs' helper shows it in a box that outlives the
// program. Without allocating (vfork, execve). Null or "" program: none.
void SetEndNoticeHelper(const char* program, const char* helperSwitch);

// The private folders of the reports being handled or sent (screenshot,
// archive, log copy): SIGTERM, SIGHUP, SIGINT and SIGQUIT remove their
// files and them, as the end of a delivery does, before they do what they
// did before. At most MaxReportFolders at a time (others are not watched).
// Not for signal handlers.
constexpr int MaxReportFolders = 8;
void WatchReportFolder(const char* folder);
void ForgetReportFolder(const char* folder);
// Removes the files of a folder and the folder (no sub-folders);
// async-signal-safe.
void RemoveFolderNow(const char* folder);

}  // namespace crashreport
