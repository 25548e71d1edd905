/*
 * Reports trouble inside the reporter itself. ReportGeneralError words a failure and hands it to
 * ReportWarning, which stores it as the last error and sends a line to Debug.
 * ReportInternalFailure sends its own line to Debug, leaves the last error alone, and may then
 * build a longer text with AddressText and InternalStackDump and save it. ErrorLock guards the
 * stored error and the output routine, and must be free whenever Debug is called, because Debug
 * takes it.
 */
#include "ui/InternalFailure.h"

#include <atomic>
#include <cstdio>
#include <ctime>
#include <fstream>
#include <mutex>

#include "capture/SafeMemory.h"
#include "report/AddressLookup.h"
#include "report/GeneralRoutines.h"
#include "snapshot/CallStack.h"
#include "snapshot/Modules.h"
#include "snapshot/ObjectChecks.h"
#include "ui/ProcessServices.h"

namespace crashreport {
namespace {

std::mutex ErrorLock;
// Made on first use: the reporter may fail before this unit's static
// initialisers ran (a throw from another unit's).
TLastError& LastErrorRecord() {
  // Allocated and not deleted, so the record also outlives the static destructors at exit.
  static auto* last = new TLastError();
  return *last;
}
TDebugOutput& OutputRoutine() {
  static auto* output = new TDebugOutput();
  return *output;
}
std::atomic<bool> Busy{false};

void Debug(const std::string& line) {
  // The routine is copied under the lock but called after its release. The mutex is not recursive,
  // so a routine that called LastError or SetDebugOutput while it was held would block.
  TDebugOutput output;
  {
    std::lock_guard<std::mutex> guard(ErrorLock);
    output = OutputRoutine();
  }
  if (output) {
    output(line);
    return;
  }
  // The C library's stream: a fault in a static initialiser comes before
  // the C++ streams are made.
  const std::string text = line + "\n";
  std::fwrite(text.data(), 1, text.size(), stderr);
  std::fflush(stderr);
}

std::string Hex16(uintptr_t value) {
  char text[24];
  std::snprintf(text, sizeof text, "%016lX", static_cast<unsigned long>(value));
  return text;
}

// Ties Busy to a scope, so an early return or an exception in ReportInternalFailure clears it too.
struct TBusyFlag {
  TBusyFlag() { Busy = true; }
  ~TBusyFlag() { Busy = false; }
};

}  // namespace

const char* ErrorCodeName(TDeroroLogErrorCode code) {
  static const char* const Names[] = {"eeNone", "eeShowError", "eeLogError", "eeEmailMAPIError", "eeEmailShellError",
                                      "eeEmailSMTPError", "eeWebHTTPError", "eeWebHTTPSError", "eeWebFTPError",
                                      "eeWebTrakerError"};
  // The names stand in the order of the enum, so the code is the index: 3 gives
  // "eeEmailMAPIError". A value outside the enum gives an empty text instead of a read past the
  // table.
  return code >= eeNone && code <= eeWebTrakerError ? Names[code] : "";
}

// Clang is tested first because it defines __GNUC__ as well.
std::string BuildToolText() {
#if defined(__clang__)
  return "clang " __clang_version__;
#elif defined(__GNUC__)
  return "g++ " __VERSION__;
#else
  return "C++ compiler";
#endif
}

TLastError LastError() {
  std::lock_guard<std::mutex> guard(ErrorLock);
  return LastErrorRecord();
}

void ClearLastError() {
  std::lock_guard<std::mutex> guard(ErrorLock);
  LastErrorRecord() = {};
}

// An empty function brings standard error back, since Debug tests its copy before calling it.
void SetDebugOutput(TDebugOutput output) {
  std::lock_guard<std::mutex> guard(ErrorLock);
  OutputRoutine() = std::move(output);
}

void ReportWarning(TDeroroLogErrorCode code, const std::string& text, uintptr_t exceptionAddress) {
  {
    std::lock_guard<std::mutex> guard(ErrorLock);
    // Stored before the line is written, so an output routine that asks for LastError already gets
    // this warning.
    LastErrorRecord() = {code, text};
  }
  Debug(std::string("[WARNING] - Code: ") + ErrorCodeName(code) + " - Address: " + Hex16(exceptionAddress) +
        " - Message: \"" + text + "\"");
}

void ReportGeneralError(TDeroroLogErrorCode code, const std::string& context, const TFailure& failure) {
  if (failure.IsException) ReportWarning(code, "[" + context + "] " + failure.Message, failure.Address);
  else ReportWarning(code, "General '" + context + "' error.", failure.Address);
}

// An address without a module prints handle 0 and an empty path, so the separators stay in the
// same places.
std::string AddressText(uintptr_t address) {
  TDeroroStackEntry entry;
  LocateAddress(address, 0, entry, true, false);
  const std::string file = entry.Module ? entry.Module->FilePath : std::string();
  return "$" + Hex16(address) + " - [" + Hex16(entry.Module ? entry.Module->ModuleHandle : 0) + "] " + file + " - " +
         entry.UnitName + " - " + entry.ClassName + " - " + entry.ProcedureName + " - " + std::to_string(entry.LineNumber) +
         "[" + std::to_string(entry.LineOffset) + "]";
}

std::string InternalStackDump(uintptr_t stackPosition) {
  TTraceParameters parameters;
  // With no position given, the walk starts at this function's own frame.
  parameters.StackStart = stackPosition ? stackPosition : reinterpret_cast<uintptr_t>(__builtin_frame_address(0));
  parameters.StackEnd = CurrentStackBase() - sizeof(void*);
  std::unique_ptr<TDeroroStackList> list;
  try {
    list = BuildStack(parameters);
  } catch (const std::exception&) {
    // A stack that can't be built gives an empty dump, so the rest of the failure text can still
    // be written.
    return {};
  }
  std::string text;
  char index[8];
  for (int i = 0; i < list->Count(); ++i) {
    const TDeroroStackEntry& e = (*list)[i];
    // The index is cut to two hex digits: entry 10 shows as "0A", and entry 256 starts again at
    // "00".
    std::snprintf(index, sizeof index, "%02X", unsigned(i) & 0xFF);
    // Twelve blanks are the width of "Call Stack: ", which InternalFailureText puts before the
    // first line.
    if (i > 0) text += std::string(12, ' ');
    text += std::string(index) + " $" + Hex16(e.Address) + " - [" + Hex16(e.Module ? e.Module->ModuleHandle : 0) + "] " +
            (e.Module ? ExtractFileName(e.Module->FilePath) : std::string());
    if (e.LineNumber)
      text += " - " + e.UnitName + " - " + e.ClassName + " - " + e.ProcedureName + " - " + std::to_string(e.LineNumber) + "[" +
              std::to_string(e.LineOffset) + "]";
    text += "\r\n";
  }
  return text;
}

std::string InternalFailureText(const std::string& section, const TFailure& failure, const std::string& operatingSystem,
                                const std::string& dateText, const std::string& stackDump) {
  // A language exception's address is the return address of its raise call.
  const uintptr_t address = failure.Address - (failure.IsLanguageException && failure.Address >= 5 ? 5 : 0);
  std::string dump;
  uint8_t bytes[32];
  // The dump is filled when the whole 32 bytes can be read; a partial read leaves it empty.
  if (address && SafeRead(reinterpret_cast<const void*>(address), bytes, sizeof bytes) == sizeof bytes) {
    char hex[8];
    for (uint8_t b : bytes) {
      std::snprintf(hex, sizeof hex, "$%02X ", b);
      dump += hex;
    }
  }
  const std::string message = failure.IsException ? failure.Message : "General internal error.";
  const std::string cls = failure.IsException ? failure.ClassName : std::string();
  return "Version   : " + std::string(ReporterVersionText) + "\r\nDate      : " + dateText + "\r\nOS        : " + operatingSystem +
         "\r\nTool      : " + BuildToolText() + "\r\nDump      : " + dump + "\r\nSection   : " + section +
         "\r\nLastExcept: " + failure.LastHandledClass + "\r\nAddress   : " + (address ? AddressText(address) : std::string()) +
         "\r\nException : " + cls + "\r\nMessage   : " + message + "\r\nCall Stack: " + stackDump;
}

bool InternalFailureBusy() { return Busy.load(); }

std::string ReportInternalFailure(const std::string& section, const TFailure& failure, bool force) {
  try {
    TBusyFlag busy;
    // This test comes before the debug line, so an abort leaves no line and no file, even with
    // force.
    if (failure.IsAbort) return {};
    // The same step back as in InternalFailureText, so the line and the file show one address:
    // 0x401005 becomes 0x401000. An address below 5 stays, as the subtraction would wrap around.
    const uintptr_t address = failure.Address - (failure.IsLanguageException && failure.Address >= 5 ? 5 : 0);
    const std::string message = failure.IsException ? failure.Message : "General internal error.";
    // Our own failures always reach standard error; the file is for a
    // developer's debugging session.
    Debug("[ERROR] - Section: " + section + " - Address: " + Hex16(address) + " - Message: \"" + message + "\"");
    if (!force && !InsideIde && !IsDebuggerAttached()) return {};
    const std::string text =
        InternalFailureText(section, failure, "", MailDateText(std::time(nullptr)), InternalStackDump());
    std::string fileName = ChangeFileExt(ProgramFileName(), ".log");
    if (!WritableLocation(fileName, true, false)) return {};
    // Each report replaces the one before it; binary mode keeps the text's own line ends.
    std::ofstream out(fileName, std::ios::binary | std::ios::trunc);
    out << text;
    return out ? fileName : std::string();
  } catch (...) {
    // A failure while reporting a failure ends here, and the caller sees the same empty name as
    // when no file was due.
    return {};
  }
}

}  // namespace crashreport
