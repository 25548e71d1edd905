#include "ExceptionLog.h"

#include <cxxabi.h>
#include <fcntl.h>
#include <limits.h>
#include <sys/resource.h>
#include <sys/syscall.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <chrono>
#include <atomic>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <ctime>
#include <exception>
#include <filesystem>
#include <fstream>
#include <memory>
#include <mutex>
#include <sstream>

#include "DeroroLog.h"
#include "ExternalExceptions.h"
#include "FreezeWatchdog.h"
#include "ModuleExports.h"
#include "PipelineServices.h"
#include "RaiseHooks.h"
#include "capture/FatalSignals.h"
#include "capture/FirstLog.h"
#include "capture/SafeMemory.h"
#include "capture/ThreadContext.h"
#include "delivery/Hash.h"
#include "delivery/LogManager.h"
#include "delivery/ReportDelivery.h"
#include "delivery/WebOutput.h"
#include "leaks/LeakReport.h"
#include "report/AddressLookup.h"
#include "report/AddressWidths.h"
#include "report/AssemblerSection.h"
#include "report/AttachedFiles.h"
#include "report/EmbeddedData.h"
#include "report/GeneralRoutines.h"
#include "report/ReportText.h"
#include "report/SystemInfo.h"
#include "report/UiFacts.h"
#include "snapshot/Modules.h"
#include "snapshot/ObjectChecks.h"
#include "snapshot/Threads.h"
#include "ui/InternalFailure.h"
#include "ui/ModuleOptions.h"
#include "ui/SharedMemory.h"
#include "ui/ProcessServices.h"

// The leak checker of debug builds (leaks/LeakChecker.cpp), when linked.
extern "C" void QuillLeakCheckerStart(uint8_t options) __attribute__((weak));

namespace crashreport {

namespace {

// ---- process-wide state --------------------------------------------------

std::atomic<bool> Initialised{false};
std::atomic<bool> Started{false};
std::atomic<bool> StartupFlag{false};
std::atomic<bool> ShutdownFlag{false};
std::atomic<bool> WindowProgram{false};
std::atomic<TMessagePump> Pump{nullptr};
std::atomic<TMainWindowRestorer> Restorer{nullptr};
// Raised while a dialog of the reporter is up: the waiting GUI thread
// pumps its messages meanwhile.
std::atomic<bool> MessagePumping{false};
// Set when this thread's handling refused a second exception (one raised
// while its messages were pumped).
thread_local bool ReentryRefused = false;
std::atomic<int> Counter{0};
std::atomic<int> StepCounter{0};
std::time_t StartTime = 0;
std::terminate_handler PreviousTerminate = nullptr;
thread_local bool HandlingActive = false;

std::recursive_timed_mutex& HandlingLock() {
  static auto* lock = new std::recursive_timed_mutex();  // lives to the end: handling may run at exit
  return *lock;
}

struct TLastHandling {
  std::mutex Lock;
  std::string ReportText, Id, LastMessage;
  std::vector<std::string> RepeatTimes;
  std::vector<std::string> AttachedFiles;
};
TLastHandling& Last() {
  static auto* last = new TLastHandling();
  return *last;
}

void SetStep(int step) {
  StepCounter.store(step);
  NoteProgress(step);
}

pid_t Tid() { return pid_t(syscall(SYS_gettid)); }

// ---- exception objects ---------------------------------------------------

// The object as a std::exception, when its type is one.
const std::exception* AsStdException(const void* object, const std::type_info* type) {
  if (!object) return nullptr;
  if (!type) {
    if (!IsValidObject(object)) return nullptr;
    type = static_cast<const std::type_info*>(SafeClassOf(object));
    if (!type) return nullptr;
  }
  void* adjusted = const_cast<void*>(object);
  if (typeid(std::exception).__do_catch(type, &adjusted, 1)) return static_cast<const std::exception*>(adjusted);
  return nullptr;
}

bool IsOfClass(const void* object, const std::type_info* type, const std::type_info& cls, const char* name) {
  if (!object) return false;
  if (type) {
    void* adjusted = const_cast<void*>(object);
    return cls.__do_catch(type, &adjusted, 1);
  }
  return ObjectInheritsFromName(object, name);
}

bool IsAbort(const THandleRequest& r) { return IsOfClass(r.Object, r.Type, typeid(EAbort), "EAbort"); }

std::string Demangled(const char* name) {
  int status = 0;
  std::unique_ptr<char, void (*)(void*)> text(abi::__cxa_demangle(name, nullptr, nullptr, &status), std::free);
  return status == 0 && text ? std::string(text.get()) : std::string(name);
}

std::string ClassNameOf(const THandleRequest& r) {
  if (const auto* activeX = dynamic_cast<const TActiveXException*>(AsStdException(r.Object, r.Type)))
    return activeX->ExceptionClassName;
  if (r.Type) return Demangled(r.Type->name());
  const std::string name = SafeClassName(r.Object);
  return name.empty() ? "Unknown exception type" : name;
}

std::string MessageOf(const THandleRequest& r) {
  const std::exception* e = AsStdException(r.Object, r.Type);
  return ExceptionMessageText(e != nullptr, e ? CleanMessageText(e->what()) : std::string());
}

// ---- where things are ----------------------------------------------------

// Whether address lies in the guard area just below a stack (or the
// unmapped gap below the main stack).
bool IsStackGuardAccess(uintptr_t target, uintptr_t stackPointer) {
  constexpr uintptr_t Reach = 64 * 1024;  // a frame that far below the stack pointer is still "the stack"
  return target + Reach >= stackPointer && target < stackPointer + Reach && !IsReadable(reinterpret_cast<void*>(target), 1);
}

std::string PriorityTextOf(pid_t tid) {
  errno = 0;
  const int nice = getpriority(PRIO_PROCESS, id_t(tid));
  return PriorityText(PriorityClassOf(errno ? 0 : nice, false));
}

}  // namespace

// ---- the exception a signal stands for ----------------------------------

std::unique_ptr<EExternal> ExceptionOfSignal(const TSignalCrash& crash) {
  const siginfo_t& info = crash.Info;
  const int code = info.si_code;
  const auto rip = uintptr_t(crash.Context.uc_mcontext.gregs[REG_RIP]);
  const auto rsp = uintptr_t(crash.Context.uc_mcontext.gregs[REG_RSP]);
  const std::string at = HexAddress(rip);
  // A signal another process sent names no faulting access.
  if (code == SI_USER || code == SI_QUEUE || code == SI_TKILL) {
    const std::string text = "Signal " + std::to_string(crash.Signal) + " sent by process " + std::to_string(info.si_pid);
    if (crash.Signal == SIGABRT) {
      // The program's own abort() sends it to itself; another process
      // that sent it is named.
      std::string message = "Abnormal program termination";
      if (info.si_pid != ::getpid()) message += ": " + text;
      return std::make_unique<EAbnormalTermination>(message, crash.Signal, code);
    }
    return std::make_unique<EExternalException>(text, crash.Signal, code);
  }
  switch (crash.Signal) {
    case SIGSEGV:
    case SIGBUS: {
      const auto target = reinterpret_cast<uintptr_t>(info.si_addr);
      if (crash.Signal == SIGSEGV && IsStackGuardAccess(target, rsp))
        return std::make_unique<EStackOverflow>("Stack overflow", crash.Signal, code);
      if (crash.Signal == SIGBUS && code != BUS_ADRERR)
        return std::make_unique<EExternalException>("Bus error at address " + at, crash.Signal, code);
      return std::make_unique<EAccessViolation>(AccessViolationFromSignal(info, crash.Context), crash.Signal, code);
    }
    case SIGFPE:
      switch (code) {
        case FPE_INTDIV: return std::make_unique<EDivByZero>("Division by zero", crash.Signal, code);
        case FPE_INTOVF: return std::make_unique<EIntOverflow>("Integer overflow", crash.Signal, code);
        case FPE_FLTDIV: return std::make_unique<EZeroDivide>("Floating point division by zero", crash.Signal, code);
        default: return std::make_unique<EInvalidOp>("Invalid floating point operation", crash.Signal, code);
      }
    case SIGILL:
      if (code == ILL_PRVOPC || code == ILL_PRVREG)
        return std::make_unique<EPrivilege>("Privileged instruction at address " + at, crash.Signal, code);
      return std::make_unique<EIllegalInstruction>("Illegal instruction at address " + at, crash.Signal, code);
    case SIGABRT: return std::make_unique<EAbnormalTermination>("Abnormal program termination", crash.Signal, code);
    case SIGTRAP: return std::make_unique<EExternalException>("Breakpoint at address " + at, crash.Signal, code);
    case SIGSYS: return std::make_unique<EExternalException>("Bad system call at address " + at, crash.Signal, code);
    default:
      return std::make_unique<EExternalException>("External exception " + std::to_string(crash.Signal), crash.Signal, code);
  }
}

// ---- state queries -------------------------------------------------------

bool ReporterStarted() { return Started.load(); }
bool StartupInProgress() { return StartupFlag.load(); }
bool ShutdownStarted() { return ShutdownFlag.load(); }
void SetWindowProgram(bool window) { WindowProgram.store(window); }
bool IsWindowProgram() { return WindowProgram.load(); }
void SetMessagePump(TMessagePump pump) { Pump.store(pump); }
void SetMainWindowRestorer(TMainWindowRestorer restorer) { Restorer.store(restorer); }
bool MessagePumpingRaised() { return MessagePumping.load(); }
int ExceptionCounter() { return Counter.load(); }

std::string LastReportText() {
  std::lock_guard<std::mutex> hold(Last().Lock);
  return Last().ReportText;
}
std::vector<std::string> LastAttachedFiles() {
  std::lock_guard<std::mutex> hold(Last().Lock);
  return Last().AttachedFiles;
}
std::string LastExceptionId() {
  std::lock_guard<std::mutex> hold(Last().Lock);
  return Last().Id;
}

TDeroroModuleOptions& CurrentDeroroLogOptions() {
  TDeroroModuleInfo* record = ModulesList().FindModuleRecord(CurrentModule());
  if (!record || !record->ModuleOptions)
    throw EQuillError("\r\nCannot use 'CurrentDeroroLogOptions' function in module \"" + ExtractFileName(CurrentModuleFileName()) +
                      "\" without activate DeroroLog.\r\nTo activate DeroroLog use the new \"DeroroLog Options...\" menu "
                      "of the development environment.");
  return *record->ModuleOptions;
}

namespace {
// The program's name and version as a report's fields 1.2 and 1.3 give
// them, noted at start-up for the first part of a signal's report.
struct TProgramFacts {
  std::mutex Lock;
  std::string Name, Version;
};
TProgramFacts& ProgramFacts() {
  static auto* facts = new TProgramFacts();
  return *facts;
}

void NoteProgramFacts() {
  const TDeroroModuleInfo* program = ModulesList().FindModuleRecord(CurrentModule());
  std::string name = ExtractFileName(ModuleFileName(CurrentModule()));
  if (program && !program->FileDescription.empty()) name += " - (" + program->FileDescription + ")";
  std::lock_guard<std::mutex> hold(ProgramFacts().Lock);
  ProgramFacts().Name = name;
  ProgramFacts().Version = program ? program->FileVersion : std::string();
}
}  // namespace

void UpdateFirstLogTarget(const TDeroroModuleOptions& own) {
  if (ForwardsToMainModule()) return;
  std::string log;
  try {
    if (own.Enabled() && own.WriteLogFile()) {
      log = own.LogFileNameAsSet(CurrentModuleFileName());
      std::error_code error;
      const std::string absolute = std::filesystem::absolute(log, error).string();
      if (!error) log = absolute;
    }
  } catch (const std::exception&) {
    log.clear();
  }
  std::tm local{};
  const std::time_t now = std::time(nullptr);
  localtime_r(&now, &local);
  std::string name, version;
  {
    std::lock_guard<std::mutex> hold(ProgramFacts().Lock);
    name = ProgramFacts().Name;
    version = ProgramFacts().Version;
  }
  SetFirstLogTarget(log.c_str(), WithTrailingBackslash(StateFolder()).c_str(), TemporaryFolder().c_str(), name.c_str(),
                    version.c_str(), int(local.tm_gmtoff / 60));
}

// ---- the pipeline --------------------------------------------------------

namespace {

struct TRun;
void RunExceptionPipeline(TRun& run);

struct TRun {
  THandleRequest Request;
  pid_t RaisingThread = 0;
  bool Synchronous = false;
  bool Result = false;
  uintptr_t Address = 0;
  std::time_t Time = 0;
  std::unique_ptr<TDeroroModuleOptions> Options;
  TDeroroModuleInfo* ModuleRecord = nullptr;
  TDeroroExceptionRecord Record;
  TDialogState Dialog;
  TReportTexts Texts;
  std::unique_ptr<TDeroroStackList> Stack;
  std::vector<TThreadFacts> Threads;
  // The thread list as it stood at step 4 (read while threads are parked,
  // so that no lock a parked thread may hold is ever needed).
  std::unique_ptr<TDeroroThreadsList> ThreadSnapshot;
  // Threads parked for the rest of the handling (step 5).
  std::vector<pid_t> Paused;
  bool MayPump = true;
  std::unique_ptr<TLogManager> Log;
  TPipelineEvents Events;
  TPipelineContext Context;
  std::string Id, ClassName, Message, CustomMessage;
  uint8_t HandlerChoice = 2, FilterAction = 0;
  bool SetByFilter = false, ContinueHandling = true, OutputAllowed = true, SendDecided = false;
  // The report as the log got it before the dialog (empty: not logged
  // then), and whether that write checked the log's version already.
  std::string LoggedEarly;
  bool VersionChecked = false;
  // A dialog asked the user; why the log could not be written ("" when it
  // was).
  bool DialogAsked = false;
  std::string LogFailure;
  // The first part of a signal's report, written by the signal handler
  // (empty when none is in a log), and the log that holds it. The full
  // report takes its place (FirstLogReplaced once put there, until saved).
  std::string FirstLog, FirstLogFile;
  bool FirstLogReplaced = false;
};

// Runs procedure in the raising thread (the hand-over), swallowing failures.
template <typename TProcedureBody>
void InRaisingThread(TRun& run, TProcedureBody body) {
  struct TCall {
    TProcedureBody* Body;
    static void Run(void* argument) {
      try {
        (*static_cast<TCall*>(argument)->Body)();
      } catch (...) {
      }
    }
  } call{&body};
  if (run.Request.NoHandOver) return;
  HandOver(&TCall::Run, &call);
}

// ---- events --------------------------------------------------------------

void FireNotify(TRun& run, bool& handled) {
  InRaisingThread(run, [&] { FireNotifyEvent(run.Record, run.Request.Handled, handled); });
}

bool FireAction(TRun& run, TDeroroActionType action, bool execute) {
  const TDeroroExceptionRecord copy = run.Record;
  InRaisingThread(run, [&] { FireActionEvent(copy, action, execute); });
  return execute;
}

bool FireError(TRun& run, TDeroroActionType action) {
  const TDeroroExceptionRecord copy = run.Record;
  bool retry = false;
  InRaisingThread(run, [&] { FireErrorEvent(copy, action, retry); });
  return retry;
}

std::vector<std::string> FireStrings(TRun& run, TStringsEvent event) {
  std::vector<std::string> result;
  InRaisingThread(run, [&] {
    TStringList list;
    FireStringsEvent(event, run.Record, list);
    for (int i = 0; i < list.Count(); ++i) result.push_back(list[i]);
  });
  return result;
}

bool FireCustomButton(TRun& run) {
  bool close = true;
  InRaisingThread(run, [&] { FireCustomButtonEvent(run.Record, close); });
  return close;
}

std::string FirePassword(TRun& run) {
  std::string password;
  InRaisingThread(run, [&] { FirePasswordEvent(run.Record, password); });
  return password;
}

// ---- filters -------------------------------------------------------------

int FindMatchingFilter(const TRun& run) {
  const TDeroroExceptionsFilters& filters = run.Options->Filters();
  const auto* activeX = dynamic_cast<const TActiveXException*>(AsStdException(run.Request.Object, run.Request.Type));
  for (int i = 0; i < filters.Count(); ++i) {
    const TDeroroExceptionFilter& f = filters.Get(i);
    if (!f.FilterActive) continue;
    if (activeX) {
      if (std::find(activeX->ClassNames.begin(), activeX->ClassNames.end(), f.FilterClassName) != activeX->ClassNames.end())
        return i;
      continue;
    }
    const bool kindMatches = f.FilterKind == 0 || (f.FilterKind == 1 && run.Request.Handled) ||
                             (f.FilterKind == 2 && !run.Request.Handled);
    if (!kindMatches) continue;
    bool classMatches = false;
    if (run.Request.Type) {
      const std::exception* e = AsStdException(run.Request.Object, run.Request.Type);
      classMatches = e ? ObjectInheritsFromName(e, f.FilterClassName)
                       : TrimBlanks(f.FilterClassName) == Demangled(run.Request.Type->name());
    } else {
      classMatches = ObjectInheritsFromName(run.Request.Object, f.FilterClassName);
    }
    if (classMatches) return i;
  }
  return -1;
}

// ---- call stacks ---------------------------------------------------------

void TraceRange(TDeroroStackList& list, uintptr_t first, uintptr_t start, uintptr_t end, pid_t thread) {
  TTraceParameters p;
  p.FirstAddress = first;
  p.StackStart = start;
  p.StackEnd = std::min(end, start + MaxTracedStack);
  p.ThreadId = thread;
  Trace(list, p);
}

TDeroroThreadsList& ThreadSnapshotOf(TRun& run) {
  if (!run.ThreadSnapshot) run.ThreadSnapshot = std::make_unique<TDeroroThreadsList>(ThreadsList());
  return *run.ThreadSnapshot;
}

TThreadFacts FactsOf(TRun& run, pid_t tid) {
  TThreadFacts facts;
  facts.ThreadId = tid;
  facts.Main = tid == MainThreadId();
  facts.Name = ThreadName(tid);
  facts.PriorityText = PriorityTextOf(tid);
  TDeroroThreadsList& threads = ThreadSnapshotOf(run);
  const int index = threads.FindByThreadId(tid);
  if (index >= 0) facts.ClassName = threads[index].ClassName;
  return facts;
}

// Threads the handling needs running: the raising one, the one that waits
// for the handler thread (and runs the hand-overs), the handler thread and
// the reporter's own.
bool NeededByTheHandling(const TRun& run, pid_t tid) {
  return tid == run.RaisingThread || tid == Tid() || tid == HandlerThreadId() || tid == WaitingThreadId() ||
         IsExcludedThread(tid);
}

// Whether the options pause a thread for the rest of the handling: other
// threads with BehaviourFlags 0x04; the framework's (the main thread and
// the QThreads) with 0x01, the main thread not when 0x02 spares it.
bool PausedByOptions(TRun& run, pid_t tid) {
  if (NeededByTheHandling(run, tid)) return false;
  const uint16_t flags = run.Options->BehaviourFlags();
  if (tid == MainThreadId()) return (flags & 0x01) && !(flags & 0x02);
  TDeroroThreadsList& threads = ThreadSnapshotOf(run);
  const int index = threads.FindByThreadId(tid);
  const bool framework = index >= 0 && threads[index].Framework;
  return (flags & (framework ? 0x01 : 0x04)) != 0;
}

void ResumePausedThreads(TRun& run) {
  for (pid_t tid : run.Paused) ResumeThread(tid);
  run.Paused.clear();
}

// Parks the threads the options pause (step 5) until ResumePausedThreads.
// The thread list's lock is held while they are parked, so that none of
// them holds it while the handling goes on.
void PauseThreads(TRun& run) {
  std::vector<pid_t> wanted;
  for (pid_t tid : ProcessThreadIds())
    if (std::find(run.Paused.begin(), run.Paused.end(), tid) == run.Paused.end() && PausedByOptions(run, tid))
      wanted.push_back(tid);
  if (wanted.empty()) return;
  ThreadsList().BeginWrite();
  for (pid_t tid : wanted) {
    ucontext_t context;
    if (SuspendThread(tid, context)) run.Paused.push_back(tid);
  }
  ThreadsList().EndWrite();
}

// The other threads, each parked only while its registers and stack are
// copied into memory taken before: a parked thread may hold the
// allocator's lock (or any other), so the stack is traced once it runs
// again. Those the options pause stay parked (step 5).
void TraceOtherThreads(TRun& run, bool keepPaused) {
  std::vector<std::pair<pid_t, bool>> threads;
  for (pid_t tid : ProcessThreadIds())
    if (!NeededByTheHandling(run, tid)) threads.emplace_back(tid, keepPaused && PausedByOptions(run, tid));
  std::vector<uintptr_t> copy(MaxTracedStack / sizeof(uintptr_t));
  run.Threads.reserve(run.Threads.size() + threads.size());
  run.Paused.reserve(run.Paused.size() + threads.size());
  for (const auto& [tid, pause] : threads) {
    ucontext_t context;
    if (!SuspendThread(tid, context)) continue;
    const auto rip = uintptr_t(context.uc_mcontext.gregs[REG_RIP]);
    const auto rsp = uintptr_t(context.uc_mcontext.gregs[REG_RSP]);
    const size_t copied = rip && rsp ? SafeRead(reinterpret_cast<void*>(rsp), copy.data(), MaxTracedStack) : 0;
    if (pause)
      run.Paused.push_back(tid);
    else
      ResumeThread(tid);
    if (rip && rsp) {
      // Only the thread's own stack: the copy may have run on into the
      // memory above it.
      const uintptr_t top = StackTopOf(rsp);
      const size_t bytes = top > rsp ? std::min<size_t>(copied, top - rsp) : copied;
      const auto start = reinterpret_cast<uintptr_t>(copy.data());
      const int first = run.Stack->Count();
      TraceRange(*run.Stack, rip, start, start + (bytes ? bytes - sizeof(uintptr_t) : 0), tid);
      // The instruction a running thread stands at is located like an
      // exception address, but only the raising thread has one.
      for (int i = first; i < run.Stack->Count(); ++i) (*run.Stack)[i].ExceptionAddress = false;
    }
    run.Threads.push_back(FactsOf(run, tid));
  }
}

// The exception's own stack: the signal's context, else the throw-time
// copy, else the raise position up to the stack top.
void TraceRaisingThread(TRun& run, TReportSnapshot& snapshot) {
  const THandleRequest& r = run.Request;
  if (r.Context) {
    const auto& context = *static_cast<const ucontext_t*>(r.Context);
    const auto rsp = uintptr_t(context.uc_mcontext.gregs[REG_RSP]);
    TraceRange(*run.Stack, run.Address, rsp, r.StackTop ? r.StackTop : StackTopOf(rsp), run.RaisingThread);
    snapshot.Registers = RegistersFromContext(context);
    snapshot.StackPosition = rsp;
    snapshot.StackBytes.resize(128);
    snapshot.StackBytes.resize(SafeRead(reinterpret_cast<void*>(rsp), snapshot.StackBytes.data(), 128));
  } else if (r.Throw && r.Throw->StackBytes) {
    const TThrowRecord& t = *r.Throw;
    const auto copy = reinterpret_cast<uintptr_t>(t.Stack);
    TraceRange(*run.Stack, run.Address, copy, copy + t.StackBytes, run.RaisingThread);
    TRegisterValues registers;
    registers.Rbx = t.Registers.Rbx;
    registers.Rsp = t.Registers.Rsp;
    registers.Rip = run.Address;
    snapshot.Registers = registers;
    snapshot.StackPosition = t.StackStart;
    snapshot.StackBytes.assign(reinterpret_cast<const char*>(t.Stack), std::min<size_t>(128, t.StackBytes));
  } else {
    const uintptr_t start = r.RaisePosition ? r.RaisePosition : reinterpret_cast<uintptr_t>(__builtin_frame_address(0));
    TraceRange(*run.Stack, run.Address, start, r.StackTop ? r.StackTop : StackTopOf(start), run.RaisingThread);
    snapshot.StackPosition = start;
    snapshot.StackBytes.resize(128);
    snapshot.StackBytes.resize(SafeRead(reinterpret_cast<void*>(start), snapshot.StackBytes.data(), 128));
  }
  run.Threads.insert(run.Threads.begin(), FactsOf(run, run.RaisingThread));
}

// The ID: the CRC-16 of the program, the exception's module, the class and
// every located line of the raising thread by its offset in its procedure.
std::string ComputeExceptionId(const TRun& run) {
  std::string text = ExtractFileName(ModuleFileName(CurrentModule()));
  if (const TDeroroModuleInfo* program = ModulesList().FindModuleRecord(CurrentModule()))
    if (!program->FileVersion.empty()) text += " - (" + program->FileVersion + ")";
  if (run.ModuleRecord) {
    text += ExtractFileName(run.ModuleRecord->FilePath);
    if (!TrimBlanks(run.ModuleRecord->FileVersion).empty()) text += " - (" + TrimBlanks(run.ModuleRecord->FileVersion) + ")";
  }
  text += run.ClassName;
  const TDeroroStackList& list = *run.Stack;
  if (list.Count() > 0) {
    const pid_t thread = list[0].ThreadId;
    for (int i = 0; i < list.Count(); ++i) {
      const TDeroroStackEntry& e = list[i];
      if (e.Kind == ekLine && e.ThreadId == thread)
        text += e.UnitName + e.ClassName + e.ProcedureName + std::to_string(e.LineOffset);
    }
  }
  char id[8];
  std::snprintf(id, sizeof id, "%04X", unsigned(Crc16(text)));
  return id;
}

// ---- the report ----------------------------------------------------------

std::string DateTextOf(std::time_t when) { return MailDateText(when); }

void FillHeader(TRun& run, TReportSnapshot& s) {
  auto& v = s.HeaderValues;
  const TSystemSources system;
  const TDeroroModuleInfo* program = ModulesList().FindModuleRecord(CurrentModule());
  v[0] = DateTextOf(StartTime);
  const std::string programPath = ModuleFileName(CurrentModule());
  v[1] = ExtractFileName(programPath);
  if (program && !program->FileDescription.empty()) v[1] += " - (" + program->FileDescription + ")";
  v[2] = program ? program->FileVersion : "";
  v[3] = CommandLineParameters(CommandLine(), ProgramFileName());
  if (program && program->BuildDate > 0) v[4] = DateTextOf(std::time_t((program->BuildDate - 25569.0) * 86400.0));
  v[5] = ElapsedTimeText(uint64_t(std::max<std::time_t>(0, run.Time - StartTime)));
  v[6] = DateTextOf(run.Time);
  v[7] = run.Address ? HexAddress(run.Address) : "";
  if (run.ModuleRecord) {
    v[8] = ExtractFileName(run.ModuleRecord->FilePath);
    if (!run.ModuleRecord->FileDescription.empty()) v[8] += " - (" + run.ModuleRecord->FileDescription + ")";
    v[9] = run.ModuleRecord->FileVersion;
  }
  v[10] = run.ClassName;
  v[11] = run.Message;
  v[12] = run.Id;
  v[13] = "1";
  v[14] = "New";
  v[16] = system.UserId(getuid());
  v[17] = system.UserName(getuid());
  v[19] = system.Privileges();
  v[20] = system.Company();
  v[25] = system.ComputerName();
  v[26] = system.TotalMemory();
  v[27] = system.FreeMemory();
  DiskTexts(programPath, v[28], v[29]);
  v[30] = system.SystemUpTime();
  v[31] = system.Processor();
  v[34] = system.VideoCard();
  v[36] = system.OperatingSystemType();
  v[37] = system.OperatingSystemBuild();
  v[38] = system.OperatingSystemUpdate();
  const char* locale = std::getenv("LANG");
  v[39] = LanguageName(locale ? locale : "");
  v[40] = CharsetName();
  const TNetworkTexts network = NetworkTexts(system.Adapters());
  v[41] = network.IpAddress;
  v[42] = network.Submask;
  v[43] = network.Gateway;
  v[44] = network.Dns1;
  v[45] = network.Dns2;
  v[46] = network.Dhcp;
  // Screen, DPI, printer, language and the active form and control, as the
  // window side last published them; a console program publishes nothing.
  TUiFacts facts;
  if (ReadUiFacts(facts)) SetUiHeaderValues(facts, v);
}

void BuildReport(TRun& run, TReportSnapshot& snapshot) {
  SetStep(7021);
  snapshot.Options = run.Options.get();
  snapshot.ConsoleOrWebProgram = !IsWindowProgram();
  snapshot.CallStack = run.Stack.get();
  snapshot.ExceptionThreadId = run.RaisingThread;
  snapshot.Threads = run.Threads;
  SetStep(7022);
  FillHeader(run, snapshot);
  SetStep(7023);
  std::vector<TModuleHandle> handles = ModulesList().Handles();
  for (TModuleHandle h : handles)
    if (const TDeroroModuleInfo* m = ModulesList().FindModuleRecord(h)) snapshot.Modules.push_back(m);
  std::vector<TDeroroProcessInfo> processes;
  if (run.Options->LogFlags() & 0x10) processes = BuildProcessesList();
  for (const TDeroroProcessInfo& p : processes) snapshot.Processes.push_back(&p);
  SetStep(7024);
  snapshot.ExceptionAddress = run.Address;
  snapshot.MemoryBytes.resize(256);
  snapshot.MemoryBytes.resize(SafeRead(reinterpret_cast<void*>(run.Address), snapshot.MemoryBytes.data(), 256));
  // The report lists the code around the address only with its assembler
  // and CPU switch (0x20 of the log flags) on.
  if (run.Address && (run.Options->LogFlags() & 0x20)) {
    const TAddressLocator locate = [](uintptr_t address, TDeroroStackEntry& entry) {
      LocateAddressWithExternalRetry(address, entry);
    };
    snapshot.AssemblerLines =
        BuildAssemblerSection(run.Address, run.Options->GetText(14), ReportDisassembler(locate), locate).Lines;
  }
  SetStep(7025);
  run.Texts = BuildReportText(snapshot);
}

// ---- the log step --------------------------------------------------------

// LogFlags 0x04: a log whose last report was written for another version
// of the program is deleted before this report is logged.
void DeleteLogOfOtherVersion(TRun& run);

// Puts this report into the opened log: in the place of the copy written
// before the dialog (replaced set), else at its end. Its index.
int PutReportInLog(TRun& run, bool& replaced) {
  TLogFile& log = *run.Log->SharedLogFile;
  const int early = log.IndexOfReport(run.LoggedEarly);
  replaced = early >= 0;
  if (replaced) {
    log.ReplaceReport(early, run.Texts.BugReportText);
    return early;
  }
  // The first part written by the signal handler goes; the full report is
  // added at the end, as the reports of failures that were handled
  // meanwhile come before it.
  if (!run.FirstLog.empty()) {
    const int first = log.IndexOfReport(run.FirstLog);
    if (first >= 0) log.DeleteReport(first);
    run.FirstLogReplaced = replaced = first >= 0;
  }
  log.AddReport(run.Texts.BugReportText, run.Options->LogCapacity());
  return log.ReportCount() - 1;
}

// Where the report is, for the line standard error gets when the program
// ends before this handling does (a second fault, a stall).
void NoteLoggedReport(const TRun& run, bool logged) {
  std::error_code error;
  const std::string file = logged ? std::filesystem::absolute(run.Log->SharedLogFileName, error).string() : std::string();
  SetLoggedReportFile(error ? run.Log->SharedLogFileName.c_str() : file.c_str());
}

// The saved log holds the full report where the first part was: that part
// is dealt with. A save that went to another log leaves it where it is.
void FirstLogSaved(TRun& run) {
  if (!run.FirstLogReplaced || !run.Log->MovedLog().empty()) return;
  run.FirstLogReplaced = false;
  run.FirstLog.clear();
  ForgetFirstLog();
}

// Takes the first part of a report out of its log: the report is not to be
// kept, or the full one went elsewhere. The shared log must be closed (its
// lock is this process's own).
void DropFirstLog(const std::string& text, const std::string& file) {
  if (text.empty()) return;
  try {
    TLogFile log(file, false);
    const int index = log.IndexOfReport(text);
    if (index >= 0) {
      log.DeleteReport(index);
      log.Save();
    }
  } catch (const std::exception&) {
  }
  ForgetFirstLog();
}

void DropFirstLog(TRun& run) {
  DropFirstLog(run.FirstLog, run.FirstLogFile);
  run.FirstLog.clear();
  run.FirstLogReplaced = false;
}

// Nobody answered the dialog (it could not be shown, or ended without an
// answer): nothing goes out unasked.
void NoAnswer(TRun& run) {
  run.Dialog.DialogFailed = true;
  run.Dialog.SendWanted = false;
  run.Dialog.CopyWanted = false;
}

// The report goes into the log before the user is asked: a logout, a
// second fault or a kill while the dialog is up ends the program with the
// report on disk. The log step writes it again with what the dialog added
// (the user's address, the steps), and takes it out when its event says
// not to keep it.
void LogBeforeDialog(TRun& run) {
  TDeroroModuleOptions& o = *run.Options;
  if (!o.WriteLogFile() || run.Log->DuplicateFound) return;
  if (o.LogFlags() & 0x04) DeleteLogOfOtherVersion(run);
  run.VersionChecked = true;
  try {
    run.Log->OpenSharedLog();
    bool replaced = false;
    const int index = PutReportInLog(run, replaced);
    run.Log->SaveSharedLog(index, o.LogCapacity());
    run.LoggedEarly = run.Texts.BugReportText;
    FirstLogSaved(run);
    NoteLoggedReport(run, true);
  } catch (const std::exception&) {
    run.LoggedEarly.clear();  // the log step tries again and tells
    run.FirstLogReplaced = false;
  }
  run.Log->CloseSharedLog();
}

// Puts the report into the log and writes it; an error handler may ask
// for another try, which reads the log afresh (what another process added
// meanwhile stays) and finds the report where the last try put it.
void SaveReportToLogStep(TRun& run) {
  TDeroroModuleOptions& o = *run.Options;
  bool execute = true;
  if (o.WriteLogFile()) execute = FireAction(run, atSavingBugReport, execute);
  bool retry;
  do {
    try {
      run.Log->CloseSharedLog();
      run.Log->OpenSharedLog();
      TLogFile& log = *run.Log->SharedLogFile;
      int index = -1;
      bool replaced = false;
      if (!run.Log->DuplicateFound) {
        index = PutReportInLog(run, replaced);
        if (o.SendFlags() & 0x04) run.Texts.BugReportTextCopy = log.AllText();
      }
      if (execute && o.WriteLogFile()) {
        run.Log->SaveSharedLog(index, o.LogCapacity());
        run.LoggedEarly.clear();
        FirstLogSaved(run);
        NoteLoggedReport(run, index >= 0);
      } else if (replaced) {
        // Not to be kept: the copy written before the dialog goes again.
        log.DeleteReport(index);
        log.Save();
        run.LoggedEarly.clear();
        FirstLogSaved(run);
        NoteLoggedReport(run, false);
      }
      run.LogFailure.clear();
    } catch (const std::exception& e) {
      run.FirstLogReplaced = false;
      TFailure failure;
      failure.IsException = true;
      failure.Message = e.what();
      ReportInternalFailure("Log", failure);
      run.LogFailure = e.what();
      execute = false;
    }
    retry = o.WriteLogFile() && !execute && FireError(run, atSavedBugReport);
    if (retry) execute = true;
  } while (retry);
  // Open until the last try: a retry writes the log that holds the report.
  run.Log->CloseSharedLog();
  // A first part still in its log: the full report went to another log, is
  // counted as a duplicate or is not to be kept. Only a log step that
  // failed keeps it, as the one trace of the report.
  if (!run.FirstLog.empty()) {
    if (!run.LogFailure.empty())
      SetLoggedReportFile(run.FirstLogFile.c_str());
    else
      DropFirstLog(run);
  }
  if (o.WriteLogFile()) FireAction(run, atSavedBugReport, execute);
}

// A dialog that could not be shown or ended without an answer: standard
// error says that nothing was sent and where the report is (a message box
// would need the display that just failed).
void TellUnansweredReport(const TRun& run) {
  std::string where;
  const std::string log = run.Log->MovedLog().empty() ? run.Log->SharedLogFileName : run.Log->MovedLog();
  std::error_code error;
  const std::string absolute = log.empty() ? log : std::filesystem::absolute(log, error).string();
  if (!run.Options->WriteLogFile())
    where = "no log keeps it (logging is off).";
  else if (!run.LogFailure.empty())
    where = "it could not be saved: " + run.LogFailure +
            (run.FirstLog.empty() ? std::string() : " Its first part is in " + run.FirstLogFile + ".");
  else if (run.Log->DuplicateFound)
    where = "the same report is in the log " + (error ? log : absolute) + " already.";
  else
    where = "it is kept in the log " + (error ? log : absolute) + ".";
  // Where no display could show the dialog, the user is not told that a
  // dialog went unanswered.
  const std::string why = run.Dialog.NoDisplay ? "no display was available to show its dialog" : "its dialog got no answer";
  const std::string line = "DeroroLog: the error report was not sent (" + why + "); " + where + "\n";
  std::fwrite(line.data(), 1, line.size(), stderr);
  std::fflush(stderr);
}

// After a dialog, when the report is not sent: a log that went to the
// temporary folder, or could not be written at all, is told, since the
// user cannot find the report where it belongs. A send that fails tells
// where the report is itself.
void TellWhereTheLogIs(TRun& run) {
  if (run.DialogAsked && run.Dialog.DialogFailed) {
    TellUnansweredReport(run);
    return;
  }
  if (!run.DialogAsked || run.SendDecided || !run.Options->WriteLogFile() || run.Log->DuplicateFound) return;
  std::string text;
  if (!run.LogFailure.empty()) {
    text = "The error report could not be saved:\r\n" + run.LogFailure;
    // The first part, written when the signal came, is all there is.
    if (!run.FirstLog.empty()) text += "\r\n\r\nIts first part is in:\r\n" + run.FirstLogFile;
  } else if (!run.Log->MovedLog().empty()) {
    text = "The error report could not be saved in its log:\r\n" + run.Log->MoveReason() + "\r\n\r\nIt is kept in:\r\n" +
           run.Log->MovedLog();
  }
  if (text.empty()) return;
  PauseStallGuard(true);
  try {
    TellUser(run.Options->GetText(2), text, true);
  } catch (...) {
  }
  PauseStallGuard(false);
}

// ---- the steps -----------------------------------------------------------

// A module whose record holds its own embedded data (options and lines):
// the program, or a library built to carry the reporter.
bool CarriesReporter(const TDeroroModuleInfo* record) {
  return record && record->ModuleOptions && record->BuildDate > 0;
}

void DeleteLogOfOtherVersion(TRun& run) {
  std::string version, fileName;
  try {
    run.Log->OpenSharedLog();
    const TLogFile& log = *run.Log->SharedLogFile;
    if (log.ReportCount() > 0) version = TrimBlanks(log.ReadField("1.3", log.ReportCount() - 1));
    fileName = log.FileName;
  } catch (const std::exception&) {
  }
  run.Log->CloseSharedLog();
  const TDeroroModuleInfo* program = ModulesList().FindModuleRecord(CurrentModule());
  const std::string current = program ? TrimBlanks(program->FileVersion) : std::string();
  if (!version.empty() && version != current && !fileName.empty()) ::unlink(fileName.c_str());
}

bool SendDecision(const TRun& run) {
  const TDeroroModuleOptions& o = *run.Options;
  // A dialog that could not be shown, or ended without an answer, sends
  // nothing, whatever the options would do without a dialog.
  return (o.MailMode() != 0 || o.WebMode() != 0) && !run.Log->DuplicateFound && !run.Dialog.DialogFailed &&
         (run.Dialog.SendWanted || o.DialogKind() == 0);
}

// Every program the reporter starts (the dialogs' helper, the mail
// program; not the restart, which drops ReportVariables) inherits these
// variables, and Linux refuses to start a program with any one of them
// over 128 KiB: a large report or message is cut, on a character
// boundary, and says so.
constexpr size_t MaxVariableBytes = 32 * 1024;

void SetVariable(const char* name, const std::string& value) {
  if (value.size() <= MaxVariableBytes) {
    setenv(name, value.c_str(), 1);
    return;
  }
  const std::string note = "\r\n[Cut here: the whole text holds " + std::to_string(value.size()) + " bytes.]";
  size_t keep = MaxVariableBytes - note.size();
  while (keep > 0 && (static_cast<unsigned char>(value[keep]) & 0xC0) == 0x80) --keep;
  setenv(name, (value.substr(0, keep) + note).c_str(), 1);
}

void SetEnvironment(const TRun& run, const std::string& report) {
  const std::string program = ModuleFileName(CurrentModule());
  SetVariable("_MainModuleName", ExtractFileName(program));
  const TDeroroModuleInfo* main = ModulesList().FindModuleRecord(CurrentModule());
  SetVariable("_MainModuleDesc", main ? main->FileDescription : "");
  SetVariable("_MainModuleVer", main ? main->FileVersion : "");
  // An earlier exception's module must not stay named.
  for (const char* name : {"_ExceptModuleName", "_ExceptModuleDesc", "_ExceptModuleVer"}) unsetenv(name);
  if (run.ModuleRecord) {
    SetVariable("_ExceptModuleName", ExtractFileName(run.ModuleRecord->FilePath));
    SetVariable("_ExceptModuleDesc", run.ModuleRecord->FileDescription);
    SetVariable("_ExceptModuleVer", run.ModuleRecord->FileVersion);
  }
  SetVariable("_ExceptMsg", run.Message);
  SetVariable("_BugReport", report);
  setenv("_LineBreak", "\r\n", 1);
}

void RequestAction(TRun& run, uint8_t action) {
  if (!Started.load()) return;
  run.Dialog.TerminateRequested = true;
  run.Dialog.RequestedAction = action;
  run.Options->RequestAction(action);
}

// A filter's terminate or restart, unless the dialogs asked for one
// already.
void RequestFilterAction(TRun& run) {
  if (!run.Dialog.TerminateRequested && run.HandlerChoice == 2 && (run.FilterAction == 1 || run.FilterAction == 2))
    RequestAction(run, run.FilterAction);
}

// BehaviourFlags 0x80: the standard handler runs as well.
void OptionTest(TRun& run) {
  if (run.Options->BehaviourFlags() & 0x80) run.Result = true;
}

// Step 17, after the report or once a notify handler stopped it.
void FilterActionAndOptionTest(TRun& run) {
  SetStep(17);
  RequestFilterAction(run);
  OptionTest(run);
}

// Every way the handling goes on to its end (a filter that leaves the
// exception to others, a notify handler that stops the report, the whole
// run) ends the program here when a terminate or restart was asked for; a
// sending thread does it itself once it has delivered.
void CarryOutRequestedAction(TRun& run, bool threadedSend) {
  SetStep(18);
  if (run.Request.ExceptionKind == 2 || threadedSend) return;
  run.Context.Dialog = &run.Dialog;
  run.Context.Options = run.Options.get();
  FinishRequestedAction(run.Context);
}

// A window of the reporter will come up: a window program's output with a
// dialog configured, or a report sent with a progress window or screenshot.
bool WindowWillAppear(const TRun& run) {
  const TDeroroModuleOptions& o = *run.Options;
  const bool window = run.Request.OutputKind == 1 || (run.Request.OutputKind == 0 && IsWindowProgram());
  return window && ((SendDecision(run) && (o.SendFlags() & 0x11)) || o.DialogKind() != 0);
}

// The main window is restored and brought forward by the GUI thread itself,
// and only when that thread is healthy: it raised the exception by a throw
// (it is not stuck in a fault), waits for this handling and runs its
// hand-overs. A parked, frozen or crashed GUI thread is left alone: asking
// it would wait for ever.
void RestoreMainWindow(TRun& run) {
  const TMainWindowRestorer restore = Restorer.load();
  const pid_t main = MainThreadId();
  if (!restore || run.RaisingThread != main || run.Request.Context || IsThreadParked(main)) return;
  if (WaitingThreadId() != main && Tid() != main) return;
  InRaisingThread(run, [restore] { restore(); });
}

// The error page of a web program: the introduction and the message (the
// filter's own when it set one), never the report, which holds the user's,
// the computer's and the process's private facts. The report keeps the
// page the program wrote last; only when it wrote none, this one.
bool ShowWebPage(TRun& run) {
  const std::string& message = run.CustomMessage.empty() ? run.Message : run.CustomMessage;
  std::string page;
  const bool written = WebOutput(*run.Options, run.Texts.IntroductionText, message, page);
  if (run.Context.LastHtmlPage.empty() && !page.empty()) {
    run.Context.LastHtmlPage = page;
    run.Log->SetHtmlPageCaptured(true);
  }
  return written;
}

void RunExceptionPipeline(TRun& run) {
  // A ready call stack belongs to the run from here on.
  run.Stack.reset(run.Request.ReadyStack);
  run.Request.ReadyStack = nullptr;
  const THandleRequest& r = run.Request;
  // Step 1.
  SetStep(1);
  SetLoggedReportFile(run.FirstLog.empty() ? nullptr : run.FirstLogFile.c_str());
  run.Time = std::time(nullptr);
  run.Address = r.Address;
  if (r.AddressIsReturnAddress && run.Address) {
    const uintptr_t start = CallStart(run.Address);
    run.Address = start ? start : run.Address - 5;
  }
  run.Record.ExceptionObject = r.Object;
  run.Record.ExceptionAddress = run.Address;
  run.Record.ThreadId = run.RaisingThread;
  // A module rebuilt or replaced on disk since its record was made: its
  // record is made again when it is next needed.
  ModulesList().DropChangedModules(CurrentModule());
  // Steps 101-104: the options of the module that holds the address when
  // it carries the reporter, else those of the module the exception is
  // reported for, else the other module's.
  SetStep(101);
  TModuleHandle module = run.Address ? ModuleOfAddress(reinterpret_cast<void*>(run.Address)) : 0;
  run.ModuleRecord = module ? ModulesList().FindModuleRecord(module) : nullptr;
  TDeroroModuleInfo* chosen = CarriesReporter(run.ModuleRecord) ? run.ModuleRecord : nullptr;
  SetStep(102);
  if (!chosen) {
    TDeroroModuleInfo* reporting = ModulesList().FindModuleRecord(r.Module ? r.Module : CurrentModule());
    if (CarriesReporter(reporting)) chosen = reporting;
  }
  SetStep(103);
  TDeroroModuleInfo* other =
      ModulesList().FindModuleRecord(!r.Module || r.Module == CurrentModule() ? MainModuleHandle() : CurrentModule());
  if (!chosen && CarriesReporter(other)) chosen = other;
  // BehaviourFlags 0x08: that module defers to the other module's options.
  if (chosen && (chosen->ModuleOptions->BehaviourFlags() & 0x08) && CarriesReporter(other)) chosen = other;
  run.Options = std::make_unique<TDeroroModuleOptions>(chosen ? chosen->FilePath : CurrentModuleFileName());
  run.Options->Assign(chosen ? chosen->ModuleOptions.get() : &CurrentDeroroLogOptions());
  run.Options->SetOwnerModule(chosen ? chosen->ModuleHandle : CurrentModule());
  SetStep(104);
  run.Options->SetStepsText("");
  // Step 2: filters.
  SetStep(2);
  run.ClassName = ClassNameOf(r);
  run.Message = MessageOf(r);
  SetEnvironment(run, "");
  run.HandlerChoice = 2;
  run.FilterAction = 0;
  run.Dialog.DialogKindInForce = run.Options->DialogKind();
  if (r.ExceptionKind != 2 && run.Options->ApplyFilters()) {
    SetStep(201);
    const int match = FindMatchingFilter(run);
    if (match >= 0) {
      const TDeroroExceptionFilter& f = run.Options->Filters().Get(match);
      run.FilterAction = f.FilterAction;
      run.HandlerChoice = f.FilterHandling;
      static constexpr uint8_t DialogOfFilter[] = {dkNone, 0xFF, dkMessageBox, dkShortDialog, dkDetailedDialog};
      if (f.FilterDialog < 5)
        run.Dialog.DialogKindInForce = f.FilterDialog == 1 ? run.Options->DialogKind() : DialogOfFilter[f.FilterDialog];
      run.SetByFilter = true;
      if (!f.FilterMessage.empty()) run.CustomMessage = f.FilterMessage;
    }
  }
  // Step 3.
  SetStep(3);
  TReportContext logContext;
  logContext.TimeStamp = run.Time;
  logContext.ModuleBase = CurrentModule();
  logContext.ModuleFileName = CurrentModuleFileName();
  run.Log = std::make_unique<TLogManager>(*run.Options, logContext);
  if (run.HandlerChoice != 2) {
    DropFirstLog(run);
    SetLoggedReportFile(nullptr);
    run.Result = run.HandlerChoice == 1;
    CarryOutRequestedAction(run, false);
    return;
  }
  // Step 4: call stacks and ID.
  SetStep(4);
  TReportSnapshot snapshot;
  if (run.Stack) {
    run.Threads.insert(run.Threads.begin(), FactsOf(run, run.RaisingThread));
    if (r.Context) {
      const auto& context = *static_cast<const ucontext_t*>(r.Context);
      snapshot.Registers = RegistersFromContext(context);
      snapshot.StackPosition = uintptr_t(context.uc_mcontext.gregs[REG_RSP]);
      snapshot.StackBytes.resize(128);
      snapshot.StackBytes.resize(
          SafeRead(reinterpret_cast<void*>(snapshot.StackPosition), snapshot.StackBytes.data(), 128));
    }
  } else {
    run.Stack = std::make_unique<TDeroroStackList>();
    TraceRaisingThread(run, snapshot);
  }
  run.Id = ComputeExceptionId(run);
  ThreadSnapshotOf(run);
  if (r.ExceptionKind != 2 && !ObjectInheritsFromName(r.Object, "EMemoryLeak")) TraceOtherThreads(run, true);
  run.Record.CallStack = run.Stack.get();
  if (r.ExceptionKind == 2) {
    ResumePausedThreads(run);
    OptionTest(run);
    return;
  }
  // Step 5: the threads the options pause stay parked to the end of
  // sending (those traced above are parked already).
  SetStep(5);
  PauseThreads(run);
  // Step 6.
  SetStep(6);
  run.ContinueHandling = true;
  if (run.Options->LogFlags() & 0x10) ModulesList().RefreshModulesList();
  // Step 7: the report.
  SetStep(7);
  run.Record.OSExceptionRecord = r.OSRecord;
  run.Record.Context = r.Context;
  run.Record.Options = run.Options.get();
  SetStep(702);
  BuildReport(run, snapshot);
  SetStep(703);
  run.Record.ReportText = run.Texts.BugReportText;
  SetStep(704);
  run.Record.Modules = &ModulesList();
  SetStep(705);
  logContext.ExceptionId = run.Id;
  // A CGI program's last page goes with the report.
  if (IsCgi()) run.Context.LastHtmlPage = CapturedHtmlPage();
  logContext.HtmlPageCaptured = !run.Context.LastHtmlPage.empty();
  run.Log = std::make_unique<TLogManager>(*run.Options, logContext);
  run.Log->CheckDuplicateReport(true);
  ClearLastError();
  SetStep(706);
  SetEnvironment(run, run.Texts.BugReportText);
  run.Context.Record = &run.Record;
  run.Context.Options = run.Options.get();
  run.Context.Texts = &run.Texts;
  run.Context.Dialog = &run.Dialog;
  run.Context.Log = run.Log.get();
  run.Context.Events = &run.Events;
  run.Context.ExceptionId = run.Id;
  run.Context.Synchronous = run.Synchronous;
  run.Context.DuplicateFound = run.Log->DuplicateFound;
  run.Context.ConsoleProgram = !IsWindowProgram();
  run.Context.Threads = run.Threads;
  run.Context.RepeatTimes = &Last().RepeatTimes;
  run.Events.ActionNotify = [&run](TDeroroActionType action, bool execute) { return FireAction(run, action, execute); };
  run.Events.ErrorNotify = [&run](TDeroroActionType action) { return FireError(run, action); };
  run.Events.CustomButtonClick = [&run] { return FireCustomButton(run); };
  run.Events.PasswordRequest = [&run] { return FirePassword(run); };
  run.Events.AttachedFilesRequest = [&run] {
    return FireStrings(run, seAttachedFiles);
  };
  run.Events.CustomWebFieldsRequest = [&run] {
    return FireStrings(run, seCustomWebFields);
  };
  run.Events.RequestAction = [&run](uint8_t action) { RequestAction(run, action); };
  if (WindowWillAppear(run)) RestoreMainWindow(run);
  FireNotify(run, run.ContinueHandling);
  // Step 8.
  SetStep(8);
  if (!run.ContinueHandling) {
    DropFirstLog(run);
    SetLoggedReportFile(nullptr);
    run.Result = true;
    ResumePausedThreads(run);
    FilterActionAndOptionTest(run);
    CarryOutRequestedAction(run, false);
    return;
  }
  TDialogHost* host = DialogHost();
  if (host) {
    PauseStallGuard(true);
    try {
      host->TakeScreenshot(run.Context);
    } catch (...) {
    }
    PauseStallGuard(false);
  }
  if (run.Options->RepeatAction() != 0) {
    std::vector<std::string>& times = Last().RepeatTimes;
    times.push_back(FloatToDotText(double(run.Time) / 86400.0 + 25569.0));
    while (times.size() > run.Options->RepeatCount()) times.erase(times.begin());
  }
  const std::vector<std::string> custom =
      FireStrings(run, seCustomData);
  if (!custom.empty() && (run.Options->ReportFields() >> 47 & 1)) AddReportListSection(run.Texts, *run.Options, custom);
  // The owner's files are looked at within a bound: a file on a share
  // that does not answer is left out (the report says so), never waited for.
  run.Context.OfferedFiles = LookAtAttachedFiles(run.Events.AttachedFilesRequest());
  run.Context.AttachedFiles = TickedFileNames(run.Context.OfferedFiles);
  // Steps 9 and 10.
  SetStep(9);
  run.Context.ExceptionCounter = Counter.fetch_add(1) + 1;
  SetStep(10);
  run.Context.ExceptionMessage = run.Message;
  run.Context.CustomErrorMessage = run.CustomMessage;
  // Step 11.
  SetStep(11);
  if (!run.SetByFilter) run.Dialog.DialogKindInForce = run.Options->DialogKind();
  bool reproduce = false;
  if (run.Dialog.DialogKindInForce == dkNone) {
    run.Dialog.SendWanted = run.Options->MailMode() != 0 || run.Options->WebMode() != 0;
    run.Dialog.ScreenshotWanted = run.Options->SendFlags() & 0x10;
    if (IsWebProgram()) ShowWebPage(run);
  } else {
    // Step 12.
    SetStep(12);
    run.OutputAllowed = true;
    ClearLastError();
    run.OutputAllowed = FireAction(run, atShowingExceptionInfo, run.OutputAllowed);
    run.Dialog.SendWanted = run.Options->MailMode() != 0 || run.Options->WebMode() != 0;
    run.Dialog.ScreenshotWanted = run.Options->SendFlags() & 0x10;
    run.Dialog.Cancelled = false;
    if (run.OutputAllowed) {
      // Step 13: the output.
      SetStep(13);
      // A CGI program's standard output is the web client's answer: what
      // goes there is the error page, whatever the output kind.
      const bool web = r.OutputKind == 2 || (r.OutputKind == 0 && IsWebProgram()) || (r.OutputKind == 1 && IsCgi());
      const bool console = !web && !IsWindowProgram();
      if (web) {
        run.OutputAllowed = ShowWebPage(run);
      } else if (console) {
        try {
          const std::string text = run.Texts.BugReportText + "\r\n";
          std::fwrite(text.data(), 1, text.size(), stdout);
          std::fflush(stdout);
          run.OutputAllowed = true;
        } catch (const std::exception& e) {
          run.OutputAllowed = false;
          TFailure failure;
          failure.IsException = true;
          failure.Message = e.what();
          ReportGeneralError(eeShowError, "Console", failure);
        }
      } else if (!host) {
        // A window program whose dialogs are not installed yet (a fault in a
        // static initialiser, or in main before it installs them): nobody
        // can be asked, so the report is neither printed (it holds the
        // user's and the computer's private facts) nor sent.
        run.DialogAsked = true;
        run.OutputAllowed = false;
        NoAnswer(run);
        ReportWarning(eeShowError, "Cannot show the DialogBox window.");
      } else {
        reproduce = run.Dialog.DialogKindInForce == dkDetailedDialog;
        LogBeforeDialog(run);
        run.DialogAsked = true;
        PauseStallGuard(true);
        MessagePumping.store(true);
        try {
          run.Dialog.DialogShownAgain = false;
          host->ShowDialog(run.Context, run.Dialog.DialogKindInForce != dkNone);
          while (run.Dialog.DialogKindInForce != dkNone) {
            run.Dialog.DialogShownAgain = true;
            host->ShowDialog(run.Context, false);
          }
          run.OutputAllowed = true;
        } catch (const std::exception& e) {
          run.OutputAllowed = false;
          NoAnswer(run);
          TFailure failure;
          failure.IsException = true;
          failure.Message = e.what();
          ReportGeneralError(eeShowError, "GUI", failure);
        }
        MessagePumping.store(false);
        PauseStallGuard(false);
      }
    }
    // Step 14.
    SetStep(14);
    run.OutputAllowed = FireAction(run, atShowedExceptionInfo, run.OutputAllowed);
  }
  if (reproduce && host) {
    PauseStallGuard(true);
    MessagePumping.store(true);
    try {
      host->ShowReproduceRequest(run.Context);
    } catch (...) {
    }
    MessagePumping.store(false);
    PauseStallGuard(false);
  }
  // What goes with the report, as the dialogs left it: the report names
  // each file, attached or not.
  run.Context.AttachedFiles = TickedFileNames(run.Context.OfferedFiles);
  run.SendDecided = SendDecision(run);
  // A file is attached only to a report that goes out: after Don't Send
  // the log says it was ticked and not sent.
  AddReportSection(run.Texts, AttachedFilesSectionTitle,
                   AttachedFilesReportFields(run.Context.OfferedFiles, run.SendDecided));
  if ((run.Options->LogFlags() & 0x02) && !run.Options->StepsText().empty()) {
    const std::vector<std::string> steps{run.Options->GetText(123) + "=" + run.Options->StepsText()};
    AddReportListSection(run.Texts, *run.Options, steps);
  }
  // What is sent and what the events read is the report with these
  // sections, as the log keeps it.
  run.Record.ReportText = run.Texts.BugReportText;
  // A screenshot the user left out is neither kept with the report nor sent.
  run.Log->SetScreenshotWanted(run.Dialog.ScreenshotWanted);
  if (host) {
    try {
      if (run.SendDecided && run.Dialog.ScreenshotWanted)
        host->SaveScreenshot(run.Context, run.Log->ScreenshotFileName());
      host->ReleaseScreenshot();
    } catch (...) {
    }
  }
  // Step 15: the log.
  SetStep(15);
  if ((run.Options->LogFlags() & 0x04) && !run.VersionChecked) DeleteLogOfOtherVersion(run);
  run.SendDecided = SendDecision(run);
  if (run.Options->WriteLogFile())
    SaveReportToLogStep(run);
  else
    DropFirstLog(run);
  TellWhereTheLogIs(run);
  if (run.Dialog.CopyWanted) WindowServices().CopyTextToClipboard(run.Texts.BugReportText);
  // Step 16: sending.
  SetStep(16);
  TReportSender* sender = ReportSender();
  const bool threadedSend = sender && run.SendDecided && (run.Options->SendFlags() & 0x80) && !run.Synchronous;
  // A sending thread ends the program itself once it has delivered: a
  // filter's terminate or restart (step 17) must be in the copy it takes.
  if (threadedSend) RequestFilterAction(run);
  if (sender) {
    PauseStallGuard(true);
    try {
      if (run.SendDecided) sender->SendReport(run.Context);
      if (!threadedSend) sender->ApplyRepeatRule(run.Context);
    } catch (...) {
    }
    PauseStallGuard(false);
  }
  ResumePausedThreads(run);
  FilterActionAndOptionTest(run);
  // Step 18.
  SetStep(18);
  {
    std::lock_guard<std::mutex> hold(Last().Lock);
    Last().ReportText = run.Texts.BugReportText;
    Last().Id = run.Id;
    Last().LastMessage = run.Message;
    Last().AttachedFiles = run.Context.AttachedFiles;
  }
  CarryOutRequestedAction(run, threadedSend);
}

void PipelineProcedure(void* argument) {
  TRun& run = *static_cast<TRun*>(argument);
  // A fault inside the pipeline ends it; the step goes to the
  // internal-failure reporter.
  struct TBody {
    static void Run(void* a) {
      TRun& run = *static_cast<TRun*>(a);
      try {
        RunExceptionPipeline(run);
      } catch (const std::exception& e) {
        TFailure failure;
        failure.IsException = true;
        failure.Message = e.what();
        ReportInternalFailure(std::to_string(StepCounter.load()), failure);
      } catch (...) {
        ReportInternalFailure(std::to_string(StepCounter.load()), TFailure{});
      }
    }
  };
  if (!RunGuarded(&TBody::Run, &run)) ReportInternalFailure(std::to_string(StepCounter.load()), TFailure{});
  // However the pipeline ended, paused threads go on and no step is left
  // holding the stall guard or the pumping flag.
  ResumePausedThreads(run);
  MessagePumping.store(false);
  PauseStallGuard(false);
  SetStep(0);
  SetLoggedReportFile(nullptr);  // a later failure is not this report's
}

// While the handler thread works, the GUI thread pumps its messages when a
// dialog of the reporter is up (the pump drops keyboard and mouse input),
// unless the exception forbids it. A second exception or a fault while
// pumping ends the pumping for this handling.
void PumpWhileWaiting(void* argument) {
  TRun& run = *static_cast<TRun*>(argument);
  if (!run.MayPump || !MessagePumping.load() || Tid() != MainThreadId()) return;
  const TMessagePump pump = Pump.load();
  if (!pump) return;
  ReentryRefused = false;
  struct TBody {
    static void Run(void* p) {
      try {
        reinterpret_cast<TMessagePump>(p)();
      } catch (...) {
        ReentryRefused = true;
      }
    }
  };
  if (!RunGuarded(&TBody::Run, reinterpret_cast<void*>(pump)) || ReentryRefused) run.MayPump = false;
}

}  // namespace

namespace {
// The exceptions this thread reported while one of its catches held them
// (a catch that hands its exception to the reporter): the end of that catch
// reports them no more. Keyed on the object, which lives at least until
// that catch ends; another throw of the thread meanwhile leaves it alone.
thread_local std::vector<const void*> ReportedInCatch;

void NoteReportedInCatch(const void* object) {
  if (!object || object != CurrentExceptionObject()) return;
  if (std::find(ReportedInCatch.begin(), ReportedInCatch.end(), object) == ReportedInCatch.end())
    ReportedInCatch.push_back(object);
}

// Whether object was noted; its note goes (its catch is ending).
bool TakeReportedInCatch(const void* object) {
  const auto at = std::find(ReportedInCatch.begin(), ReportedInCatch.end(), object);
  if (at == ReportedInCatch.end()) return false;
  ReportedInCatch.erase(at);
  return true;
}
}  // namespace

bool HandleRaisedException(const THandleRequest& request) {
  // A ready stack is the pipeline's to free, also when nothing is handled.
  std::unique_ptr<TDeroroStackList> ready(request.ReadyStack);
  if (!Started.load() || IsAbort(request)) return true;
  // The end of the catch that handles this exception reports it no more.
  if (!request.ThreadId || request.ThreadId == Tid()) NoteReportedInCatch(request.Object);
  const bool mayPump = !IsOfClass(request.Object, request.Type, typeid(EStackOverflow), "EStackOverflow");
  std::lock_guard<std::recursive_timed_mutex> hold(HandlingLock());
  ReleaseMemory();
  if (HandlingActive) {
    ReentryRefused = true;
    return false;
  }
  HandlingActive = true;
  bool result = true;
  try {
    if (CurrentDeroroLogOptions().Enabled()) {
      auto run = std::make_unique<TRun>();
      run->Request = request;
      run->Request.ReadyStack = ready.release();
      run->RaisingThread = request.ThreadId ? request.ThreadId : Tid();
      const bool leak = ObjectInheritsFromName(request.Object, "EMemoryLeak");
      run->Synchronous = leak || HandlerThreadId() == 0;
      // Pausing the framework's threads without sparing the main thread
      // forbids pumping too.
      const uint16_t behaviour = CurrentDeroroLogOptions().BehaviourFlags();
      run->MayPump = mayPump && !((behaviour & 0x01) && !(behaviour & 0x02));
      if (run->Synchronous || !RunInHandlerThread(&PipelineProcedure, run.get(), &PumpWhileWaiting, run.get())) {
        run->Synchronous = true;
        PipelineProcedure(run.get());
      }
      result = run->Result;
      // The ready stack belongs to the run now.
    }
  } catch (...) {
  }
  HandlingActive = false;
  ReserveMemory();
  return result;
}

// ---- the signal and terminate paths ------------------------------------

namespace {

// Waits for the reports still being sent before the process ends; not
// inside a handling: a sending thread waits for the lock held there.
void WaitForReportSending() {
  TReportSender* sender = ReportSender();
  if (!sender || HandlingActive) return;
  PauseStallGuard(true);
  try {
    sender->WaitForSending();
  } catch (...) {
  }
  PauseStallGuard(false);
}

// The thread whose uncaught exception the terminate handler reported: the
// abort that follows it in that thread is the same failure; an abort of
// another thread is a failure of its own.
std::atomic<pid_t> TerminateReportedThread{0};

// Whether this module's own options have the reporter on now.
bool ReportingEnabled() {
  try {
    return CurrentDeroroLogOptions().Enabled();
  } catch (...) {
    return false;
  }
}

void ReportSignal(TSignalCrash& crash) {
  // The process ends after this: its published options (passwords among
  // them) must not outlive it.
  struct TWithdraw {
    ~TWithdraw() { WithdrawProcessPublishedOptions(); }
  } withdraw;
  // The first part of the report, when the signal handler wrote one.
  const std::string firstLog(FirstLogText(), FirstLogLength()), firstLogFile = FirstLogFile();
  // The abort after a reported uncaught exception is not a second failure.
  if (crash.Signal == SIGABRT && TerminateReportedThread.load() == crash.ThreadId && crash.Info.si_pid == ::getpid()) {
    DropFirstLog(firstLog, firstLogFile);
    return;
  }
  std::unique_ptr<EExternal> exception = ExceptionOfSignal(crash);
  THandleRequest request;
  request.Object = exception.get();
  request.Type = &typeid(*exception);
  request.Address = uintptr_t(crash.Context.uc_mcontext.gregs[REG_RIP]);
  request.Context = &crash.Context;
  request.OSRecord = &crash.Info;
  request.ThreadId = crash.ThreadId;
  request.Module = CurrentModule();
  // The pipeline runs here, in the handler thread, on behalf of the
  // crashed thread, whose hand-overs still reach it.
  // A handling in progress elsewhere ends first; one that waits for this
  // thread's hand-over cannot, so the wait is bounded.
  const bool locked = HandlingLock().try_lock_for(std::chrono::seconds(StallSeconds / 2));
  struct TUnlock {
    bool Locked;
    ~TUnlock() {
      if (Locked) HandlingLock().unlock();
    }
  } unlock{locked};
  // Switched off (by the build's options or at run time): the signal ends
  // the process as it would without the reporter.
  if (!Started.load() || !ReportingEnabled()) {
    DropFirstLog(firstLog, firstLogFile);
    return;
  }
  auto run = std::make_unique<TRun>();
  run->Request = request;
  run->RaisingThread = crash.ThreadId;
  run->FirstLog = firstLog;
  run->FirstLogFile = firstLogFile;
  PipelineProcedure(run.get());
  run.reset();
  // The process ends after this: a report being sent in a thread of its
  // own (it takes the handling lock) goes out first.
  // Without the lock (held by a handling that never ended, or by the
  // sending thread that crashed) there is nobody to wait for.
  if (!locked) return;
  HandlingLock().unlock();
  unlock.Locked = false;
  WaitForReportSending();
}

void TerminateHandler() {
  static std::atomic<bool> once{false};
  bool result = true;
  if (!once.exchange(true) && Started.load()) {
    void* object = CurrentExceptionObject();
    if (object) {
      THandleRequest request;
      request.Object = object;
      request.Type = CurrentExceptionType();
      request.Throw = ThrowRecordOf(object);
      if (request.Throw) {
        request.Address = request.Throw->ReturnAddress;
        request.AddressIsReturnAddress = true;
      }
      request.Module = CurrentModule();
      TerminateReportedThread.store(Tid());
      SetReportedAbortThread(Tid());
      // A module with a run-time of its own hands the object to the program.
      result = ForwardsToMainModule() ? ExceptionManager(object, 0, 0, request.Module)
                                      : HandleRaisedException(request);
      WaitForReportSending();
      // Another thread failed meanwhile: its report ends the process.
      while (OtherThreadCrashing()) ::pause();
      if (!result || IsAbort(request)) {
        WithdrawProcessPublishedOptions();
        _exit(1);
      }
    }
  }
  if (PreviousTerminate) PreviousTerminate();
  std::abort();
}

void MarkShutdown() { ShutdownFlag.store(true); }

void ReportHandledException(void* object);

}  // namespace

void ExceptionLogInit(bool forceActive) {
  if (Started.load()) return;
  const bool library = CurrentModule() != MainModuleHandle();
  // A window program is one from its first instruction on.
  if (!library && &DeroroWindowProgram && DeroroWindowProgram) WindowProgram.store(true);
  if (!Initialised.exchange(true)) {
    StartTime = std::time(nullptr);
    StartupFlag.store(true);
    ShutdownFlag.store(false);
    RecordStartUp();
  }
  // Without embedded data the reporter stays inactive.
  if (!forceActive && ReadEmbeddedDataVersion(CurrentModuleFileName()) == 0) return;
  ComputeForwarding();
  InstallAddressLookup();
  Started.store(true);
  if (ForwardsToMainModule()) {
    // This module's throws and threads go to the program's lists as well.
    SetThrowForwarder(&ForwardThrow);
    TThreadForwarding threads;
    threads.Created = &ForwardCreateThread;
    threads.Started = &ForwardResumeThread;
    threads.Ended = &ForwardExitThread;
    SetThreadForwarding(threads);
    StartThreadTracking();
  }
  // Signals are the process's: the program that handles everything takes
  // them. A C++ run-time of this module's own needs its terminate handler.
  if (!ForwardsToMainModule()) {
    StartHandlerThread();
    // Until the options are read (making the program's record takes a
    // while), the first part of a signal's report goes where their
    // defaults put the log.
    try {
      const std::string program = CurrentModuleFileName();
      SetFirstLogTarget(ChangeFileExt(program, ".dlf").c_str(), WithTrailingBackslash(StateFolder()).c_str(),
                        TemporaryFolder().c_str(), ExtractFileName(program).c_str(), "", 0);
    } catch (...) {
    }
    InstallFatalSignalHandlers(&ReportSignal);
    ReserveMemory();
    // Where the first part of a signal's report goes, before any fault.
    try {
      TDeroroModuleOptions& own = CurrentDeroroLogOptions();
      NoteProgramFacts();
      UpdateFirstLogTarget(own);
    } catch (...) {
    }
    // What a report killed while it was sent left in the temporary folder.
    try {
      RemoveEndedReportFolders();
    } catch (...) {
    }
    // A CGI program: the page it writes last goes with its reports.
    if (std::getenv("REQUEST_METHOD")) InstallCgiOutputCapture();
    // Every thread made from now on is recorded for the reports' thread
    // sections and gets an alternate signal stack of its own, so that a
    // stack overflow in a worker is reported too.
    StartThreadTracking();
  }
  if (InstallsHandlers()) PreviousTerminate = std::set_terminate(&TerminateHandler);
  // Exceptions the program catches are reported at the end of their catch
  // when BehaviourFlags 0x100 asks for it.
  if (!ForwardsToMainModule()) SetEndCatchHook(&ReportHandledException);
  EnableThrowRecording(true);
  if (library) {
    // A library is loaded into a running program: its start-up ends with
    // its own initialisers, its shutdown begins when it is unloaded.
    StartupFlag.store(false);
    std::atexit(&MarkShutdown);
    return;
  }
  // Debug builds link the leak checker; it starts when the embedded leak
  // options say so.
  if (&QuillLeakCheckerStart) QuillLeakCheckerStart(ReadLeakOptions("/proc/self/exe"));
}

void MarkMainStarted() {
  static std::atomic<bool> once{false};
  if (once.exchange(true)) return;
  StartupFlag.store(false);
  std::atexit(&MarkShutdown);
}

std::recursive_timed_mutex& ReportHandlingLock() { return HandlingLock(); }

void DeroroMainDone() {
  if (!Started.load()) return;
  {
    std::lock_guard<std::recursive_timed_mutex> hold(HandlingLock());  // waits for a handling in progress
  }
  EnableThrowRecording(false);
  SetEndCatchHook(nullptr);
  SetThrowForwarder(nullptr);
  if (!ForwardsToMainModule()) RemoveFatalSignalHandlers();
  if (InstallsHandlers() && PreviousTerminate) std::set_terminate(PreviousTerminate);
  Started.store(false);
}

}  // namespace crashreport

namespace {

// The switch that starts this program as the crash dialogs' helper
// (ui/qt/HelperProcess.h); the helper reports nothing.
constexpr char DialogHelperSwitch[] = "--deroro-dialog-helper";

// Whether the first argument is the helper's switch. argv is not at hand
// before main: the kernel's copy of the command line is read instead.
bool StartedAsDialogHelper() {
  const int fd = ::open("/proc/self/cmdline", O_RDONLY | O_CLOEXEC);
  if (fd < 0) return false;
  char line[PATH_MAX + sizeof DialogHelperSwitch + 2];
  size_t length = 0;
  while (length < sizeof line - 1) {
    const ssize_t n = ::read(fd, line + length, sizeof line - 1 - length);
    if (n < 0 && errno == EINTR) continue;
    if (n <= 0) break;
    length += size_t(n);
  }
  ::close(fd);
  line[length] = 0;
  const size_t program = ::strnlen(line, length);
  return program + 1 < length && std::strcmp(line + program + 1, DialogHelperSwitch) == 0;
}

// Runs before the program's own static initialisers.
__attribute__((constructor(101))) void StartCrashReporter() {
  if (!StartedAsDialogHelper()) crashreport::ExceptionLogInit();
}

}  // namespace

namespace {

// The request for an object that a catch of this module hands over: the
// throw's record, or the signal it was made for.
crashreport::THandleRequest RequestOf(const void* object, const std::type_info* type, uintptr_t address) {
  using namespace crashreport;
  THandleRequest request;
  request.Object = object;
  request.Type = type;
  request.Address = address;
  if (const TSavedSignal* signal = SavedSignalOf(object)) {
    request.Context = SavedSignalContext(*signal);
    request.OSRecord = SavedSignalInfo(*signal);
    if (!request.Address)
      request.Address = uintptr_t(static_cast<const ucontext_t*>(request.Context)->uc_mcontext.gregs[REG_RIP]);
    if (!request.Type) request.Type = &typeid(*static_cast<const std::exception*>(object));
    return request;
  }
  request.Throw = ThrowRecordOf(object);
  if (request.Throw && !request.Type) request.Type = request.Throw->Type;
  if (!request.Address && request.Throw) {
    request.Address = request.Throw->ReturnAddress;
    request.AddressIsReturnAddress = true;
  }
  return request;
}

}  // namespace

namespace crashreport {
namespace {

thread_local bool InEndCatchHook = false;

// The end of a catch: with BehaviourFlags 0x100 an exception the program
// caught is reported as handled (OnHandledExceptionNotify, filters of kind
// 1), unless this catch reported it already. Never inside a handling, in
// the reporter's own threads, or for the reporter's own catches in here.
// Every catch of every thread passes here, also while a handling has other
// threads parked: nothing before the 0x100 test may take a lock that such
// a handling needs (the modules list's).
void ReportHandledException(void* object) {
  if (!Started.load() || HandlingActive || InEndCatchHook) return;
  if (TakeReportedInCatch(object) || !(PublishedBehaviourFlags() & 0x100)) return;
  // A thread that waits for a handling (a crashed one running its
  // hand-overs) is inside that handling.
  const pid_t self = Tid();
  if (self == WaitingThreadId() || self == HandlerThreadId()) return;
  InEndCatchHook = true;
  try {
    if (!IsExcludedThread(self)) {
      THandleRequest request = RequestOf(object, CurrentExceptionType(), 0);
      request.Handled = true;
      request.Module = CurrentModule();
      HandleRaisedException(request);
      TakeReportedInCatch(object);  // its catch ends now
    }
  } catch (...) {
  }
  InEndCatchHook = false;
}

}  // namespace
}  // namespace crashreport

extern "C" bool ExceptionManager(const void* object, uintptr_t address, uint8_t outputKind, uintptr_t module) {
  using namespace crashreport;
  // The program handles what a library that forwards to it hands over.
  if (ReporterStarted() && ForwardsToMainModule()) {
    using TManager = bool (*)(const void*, uintptr_t, uint8_t, uintptr_t);
    if (const auto main = reinterpret_cast<TManager>(MainModuleExport("ExceptionManager")))
      return main(object, address, outputKind, module ? module : CurrentModule());
  }
  std::lock_guard<std::recursive_timed_mutex> hold(HandlingLock());
  if (!ReporterStarted() || !object) return true;
  THandleRequest request = RequestOf(object, nullptr, address);
  request.OutputKind = outputKind;
  request.Module = module ? module : CurrentModule();
  return HandleRaisedException(request);
}

extern "C" bool DeroroLog_HandleCurrentException(uint8_t outputKind) {
  using namespace crashreport;
  void* object = CurrentExceptionObject();
  if (!object) return true;
  if (ReporterStarted() && ForwardsToMainModule()) {
    using THandleCurrent = bool (*)(uint8_t);
    if (const auto main = reinterpret_cast<THandleCurrent>(MainModuleExport("DeroroLog_HandleCurrentException")))
      return main(outputKind);
  }
  std::lock_guard<std::recursive_timed_mutex> hold(HandlingLock());
  if (!ReporterStarted()) return true;
  THandleRequest request = RequestOf(object, CurrentExceptionType(), 0);
  request.OutputKind = outputKind;
  request.Module = CurrentModule();
  return HandleRaisedException(request);
}
