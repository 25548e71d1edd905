#pragma once
// The crash reporter's start-up, shutdown and handling entry.
//
// Start-up: a constructor of priority 101 runs before the program's static
// initialisers (linking this unit is enough: a program that calls
// MarkMainStarted does). When the program file carries the reporter's
// embedded data it installs the fatal-signal handlers, the throw records,
// the terminate handler and the standby handler thread; without embedded
// data the reporter stays inactive. "Start-up in progress" lasts until
// MarkMainStarted (the first thing main does); "shutdown started" is set by
// the atexit handler registered there.
//
// Handling: HandleRaisedException serialises all handling in the process
// and runs the pipeline in the standby handler thread while the raising
// thread waits and runs the procedures handed to it (the events). The
// pipeline builds the report (call stacks of all threads, the report text),
// fires the events, shows it (console or dialogs), logs it (".dlf") and
// sends it. Not for signal handlers (the signal path goes through
// capture/FatalSignals.h).
#include <sys/types.h>

#include <cstdint>
#include <memory>
#include <mutex>
#include <string>
#include <typeinfo>
#include <vector>

#include "report/ReporterUtils.h"

namespace crashreport {

class EExternal;
class TDeroroModuleOptions;
class TDeroroStackList;
struct TSignalCrash;
struct TThrowRecord;

bool ReporterStarted();
bool StartupInProgress();
bool ShutdownStarted();

// The start-up body (the priority-101 constructor runs it; once the
// reporter is started a second call does nothing). forceActive starts the
// reporter also without embedded data (tests of programs that carry none).
void ExceptionLogInit(bool forceActive = false);
// Main has begun: start-up is over, and the shutdown mark is registered.
void MarkMainStarted();
// The shutdown body: waits for a handling in progress, then stops.
void DeroroMainDone();
// The lock that serialises all handling in the process (recursive). A
// thread that delivers a report after its handling has ended holds it for
// the whole delivery, so a later exception waits for it.
std::recursive_timed_mutex& ReportHandlingLock();

// This module's own options (those of the program file's record).
TDeroroModuleOptions& CurrentDeroroLogOptions();
// Tells the fatal-signal handler where the first part of a report goes
// (capture/FirstLog.h), from this module's own options: at start-up and at
// every change of them. Nothing in a module that hands its signals to the
// program.
void UpdateFirstLogTarget(const TDeroroModuleOptions& own);

// Output kinds: 0 automatic, 1 console or window, 2 web page.
struct THandleRequest {
  const void* Object = nullptr;           // the exception object
  const std::type_info* Type = nullptr;   // its type when known (a throw)
  uintptr_t Address = 0;                  // exception address
  bool AddressIsReturnAddress = false;    // Address is behind a call
  uintptr_t StackTop = 0;                 // 0: the raising thread's
  uintptr_t RaisePosition = 0;            // stack position at the raise
  const void* Context = nullptr;          // ucontext_t of a signal, or null
  const void* OSRecord = nullptr;         // siginfo_t of a signal, or null
  uint8_t OutputKind = 0;
  TModuleHandle Module = 0;
  uint8_t ExceptionKind = 0;              // 0 ordinary, 1 safe-call, 2 thread wrapper
  bool Handled = false;                   // caught by the application, reported anyway
  TDeroroStackList* ReadyStack = nullptr; // a call stack already built (taken over)
  pid_t ThreadId = 0;                     // the raising thread (0: the caller)
  const TThrowRecord* Throw = nullptr;    // the throw-time record of the object
  bool NoHandOver = false;                // no events (the leak report at exit)
};

// True: let the standard handler run as well.
bool HandleRaisedException(const THandleRequest& request);

// The exception a fatal signal stands for (access violation, division by
// zero, ...), its message naming the faulting address.
std::unique_ptr<EExternal> ExceptionOfSignal(const TSignalCrash& crash);

// The report text and ID of the last handling (empty before one).
std::string LastReportText();
std::string LastExceptionId();
std::vector<std::string> LastAttachedFiles();
int ExceptionCounter();

// A program with a window (the Qt backend says so): its output is the
// dialogs; any other program prints its reports to standard output. A
// window program's report whose dialog cannot be shown (no dialogs
// installed yet, no display, its helper gone) is neither printed nor sent:
// it stays in the log, and standard error says where.
void SetWindowProgram(bool window);
bool IsWindowProgram();

// Pumps the GUI thread's pending messages once, dropping keyboard and mouse
// input (installed by the Qt backend). Called in the main thread every
// 10 ms while it waits for the handler thread and a dialog of the reporter
// is up; never for a stack overflow, nor when the options pause the main
// thread.
using TMessagePump = void (*)();
void SetMessagePump(TMessagePump pump);
// Whether a dialog of the reporter is up now.
bool MessagePumpingRaised();
// Restores the program's main window when it is minimised and brings it
// forward (installed by the Qt backend). Called in the GUI thread before a
// dialog of the reporter comes up, and only when that thread raised the
// exception by a throw and waits for the handling.
using TMainWindowRestorer = void (*)();
void SetMainWindowRestorer(TMainWindowRestorer restorer);

}  // namespace crashreport

// A window program defines this as true in the file of its main: the
// reporter reads it when it starts, before any static initialiser, so a
// fault at any point of the program's start is a window program's (asked
// about, never printed and sent unasked as a console program's is).
extern "C" __attribute__((weak)) const bool DeroroWindowProgram;

// The entry every framework handler calls: reports the exception object
// (the thrown object, as a catch sees it) at address (0: the throw's own)
// and returns whether the caller's standard handler should run too.
extern "C" __attribute__((visibility("default"))) bool ExceptionManager(const void* object, uintptr_t address,
                                                                  uint8_t outputKind, uintptr_t module);
// The same for the exception being handled in the calling thread's catch.
extern "C" __attribute__((visibility("default"))) bool DeroroLog_HandleCurrentException(uint8_t outputKind);
