#pragma once
// The bug report's text, built from a snapshot of the crash: the first
// line, the numbered header sections, the call-stack table with its thread
// blocks, the modules and processes tables, the assembler title and lines
// and the CPU section (registers, stack and memory dump). Every label is a
// message text of the options; every line ends with CR-LF. Qt-free, and
// reads nothing but the snapshot: tests feed it fake data.
#include <signal.h>
#include <sys/types.h>
#include <ucontext.h>

#include <array>
#include <cstdint>
#include <optional>
#include <string>
#include <utility>
#include <vector>

#include "snapshot/CallStack.h"

namespace crashreport {

class TDeroroModuleOptions;
struct TDeroroModuleInfo;
struct TDeroroProcessInfo;

struct TThreadFacts {
  pid_t ThreadId = 0;
  std::string PriorityText;  // "Normal", ...
  std::string ClassName;     // a framework thread's class
  std::string Name;          // the kernel's name of the thread
  bool Main = false;
};

// The registers the CPU section shows, in its order.
struct TRegisterValues {
  uint64_t Rax = 0, Rdi = 0, Rbx = 0, Rsi = 0, Rcx = 0, Rsp = 0, Rdx = 0, Rip = 0;
};

struct TReportSnapshot {
  const TDeroroModuleOptions* Options = nullptr;  // texts and switches in force
  // Header values by field switch (0 to 46); switch 47 is the custom data.
  std::array<std::string, 47> HeaderValues;
  bool ConsoleOrWebProgram = false;  // hides section 4
  const TDeroroStackList* CallStack = nullptr;
  pid_t ExceptionThreadId = 0;
  std::vector<TThreadFacts> Threads;
  std::vector<const TDeroroModuleInfo*> Modules;
  std::vector<const TDeroroProcessInfo*> Processes;
  std::optional<TRegisterValues> Registers;  // none: no valid context
  // The stack at the exception's stack position and the memory at the
  // exception address; a dump needs 128 and 256 readable bytes.
  uintptr_t StackPosition = 0, ExceptionAddress = 0;
  std::string StackBytes, MemoryBytes;
  // The assembler listing around the exception address (lines without
  // their title); empty when the code could not be read.
  std::string AssemblerLines;
};

struct TReportTexts {
  std::string ReportHeaderText, AssemblerTitleText, AssemblerText, CPUText, BugReportText, BugReportTextCopy,
      IntroductionText;
};

TReportTexts BuildReportText(const TReportSnapshot& snapshot);
std::string BuildReportHeader(const TReportSnapshot& snapshot);

// A module's date (days since 1899-12-30) as "YYYY-MM-DD hh:mm:ss" in UTC;
// empty for none.
std::string ModuleDate(double date);
// The header plus the custom section ("name=value" lines), inserted after
// the header (and the line break after it).
void AddReportListSection(TReportTexts& texts, const TDeroroModuleOptions& options, const std::vector<std::string>& nameValues);
// A section of its own (title, then name and value fields) inserted the
// same way; nothing for no fields.
void AddReportSection(TReportTexts& texts, const std::string& title,
                      const std::vector<std::pair<std::string, std::string>>& fields);
// The report with the section AddReportSection made of title and fields
// written as it is with now instead (what became of something changed
// after it was logged); the report as it was when that section is not in
// it.
std::string ReplaceReportSection(const std::string& report, const std::string& title,
                                 const std::vector<std::pair<std::string, std::string>>& fields,
                                 const std::vector<std::pair<std::string, std::string>>& now);

// "|" + each cell padded (or cut) to its width + "|" ... and CR-LF.
void WriteTableRow(std::string& buffer, size_t& position, const std::vector<std::string>& cells,
                   const std::vector<size_t>& widths);
// "*Exception Thread: ID=12; Priority=Normal; Class=TWorker; [Main] (name)"
std::string ThreadHeaderText(const TDeroroModuleOptions& options, const TThreadFacts& thread, bool exceptionThread,
                             bool ownStack);
// "+Memory Leak: Type=Data; Total size=1600; Count=100" above a leak's stack.
std::string LeakHeaderText(const TDeroroModuleOptions& options, const TDeroroStackEntry& leak);
// The sixteen stack and memory lines of the CPU section; empty without
// 128 bytes of stack and 256 bytes of memory.
std::string FormatMemoryDump(uintptr_t stackPosition, const std::string& stackBytes, uintptr_t address,
                             const std::string& memoryBytes);

// The header's message: ends with "." (unless empty), "Unknown error
// message." for an object that is no exception.
std::string ExceptionMessageText(bool isException, const std::string& message);
// "Access violation at address <p> in module '<name>'. Read of address <p>"
// (without a module: "Access violation at address <p>. ..."); write is
// bit 1 of the page-fault error code.
std::string AccessViolationText(uintptr_t codeAddress, const std::string& modulePath, bool write, uintptr_t target);
// The CPU section's registers from a signal's context.
TRegisterValues RegistersFromContext(const ucontext_t& context);
// The access-violation text of a SIGSEGV or SIGBUS: the code address is
// the context's RIP, the target si_addr, "Write" when bit 1 of the
// page-fault error code (REG_ERR) is set; the module by dladdr.
std::string AccessViolationFromSignal(const siginfo_t& info, const ucontext_t& context);

// Characters below 32 other than CR and LF become blanks.
std::string CleanMessageText(const std::string& text);

}  // namespace crashreport
