#pragma once
// The reporter's own failures and warnings: the last error, warnings and
// general errors written to standard error, and the internal-failure
// report (its text, and under a debugger the program's ".log" file).
// The support address is empty: no report is mailed anywhere unless a
// build names one.
#include <cstdint>
#include <functional>
#include <string>

namespace crashreport {

enum TDeroroLogErrorCode {
  eeNone,
  eeShowError,
  eeLogError,
  eeEmailMAPIError,
  eeEmailShellError,
  eeEmailSMTPError,
  eeWebHTTPError,
  eeWebHTTPSError,
  eeWebFTPError,
  eeWebTrakerError
};
const char* ErrorCodeName(TDeroroLogErrorCode code);

constexpr char SupportAddress[] = "";
constexpr char ReporterVersionText[] = "6.1.04";
// The tool that built the program, for the internal-failure text.
std::string BuildToolText();

struct TLastError {
  TDeroroLogErrorCode Code = eeNone;
  std::string Text;
};
TLastError LastError();
void ClearLastError();

// What the failing code knows of the failure at hand.
struct TFailure {
  uintptr_t Address = 0;          // the current exception's address
  bool IsException = false;       // an exception object with a message
  bool IsLanguageException = true;
  bool IsAbort = false;           // an abort or a socket error: not reported
  std::string ClassName, Message;
  std::string LastHandledClass;   // the pipeline's last exception, when still valid
};

// Where warnings and failures are written (standard error by default).
using TDebugOutput = std::function<void(const std::string& line)>;
void SetDebugOutput(TDebugOutput output);

void ReportWarning(TDeroroLogErrorCode code, const std::string& text, uintptr_t exceptionAddress = 0);
// "[context] message" for an exception, else "General 'context' error."
void ReportGeneralError(TDeroroLogErrorCode code, const std::string& context, const TFailure& failure);

// "Version   : ...\r\n...Call Stack: ..." as the internal-failure file holds it.
std::string InternalFailureText(const std::string& section, const TFailure& failure, const std::string& operatingSystem,
                                const std::string& dateText, const std::string& stackDump);
// Writes the debug line; under a debugger (or with force) also the text
// to the program's ".log" in a writable place, whose name is returned
// (empty when none was written). Never throws.
std::string ReportInternalFailure(const std::string& section, const TFailure& failure, bool force = false);
bool InternalFailureBusy();

// "$<address> - [<module handle>] <module file> - unit - class - procedure - line[offset]"
std::string AddressText(uintptr_t address);
// The calling thread's stack from stackPosition (0: here) to its top, one
// located entry a line, lines after the first indented by 12 blanks.
std::string InternalStackDump(uintptr_t stackPosition = 0);

}  // namespace crashreport
