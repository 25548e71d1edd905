#include "delivery/WebOutput.h"

#include <dlfcn.h>
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <atomic>
#include <cerrno>
#include <cstring>
#include <mutex>
#include <random>

#include "CodeHooks.h"
#include "ExceptionLog.h"
#include "report/GeneralRoutines.h"
#include "report/IniFile.h"
#include "report/ReporterUtils.h"
#include "snapshot/ObjectChecks.h"
#include "ui/InternalFailure.h"
#include "ui/ModuleOptions.h"
#include "Streams.h"

namespace crashreport {

namespace {

constexpr char HtmlTag[] = "<%HTML_TAG%>";

std::mutex StateLock;
std::vector<std::string> TestArguments;
bool TestArgumentsSet = false;
std::string LastIdComment;

std::vector<std::string> Arguments() {
  {
    std::lock_guard<std::mutex> guard(StateLock);
    if (TestArgumentsSet) return TestArguments;
  }
  return CommandLineArguments();
}

// The output capture. The hook may run in any thread and in signal
// handlers: it copies into a fixed buffer and never waits; a write that
// meets another one copying is not captured.
using TWriteFunction = ssize_t (*)(int, const void*, size_t);
std::atomic<TWriteFunction> RealWrite{nullptr};
// The program's output as the web server reads it: a header block ended by
// an empty line, then the page. The page is kept (up to CapturedPageLimit);
// while no header end was seen, everything written is.
enum TOutputState : int { osNothing, osHeader, osPage };
char CapturedBytes[CapturedPageLimit];
std::atomic<size_t> CapturedCount{0};
std::atomic<int> OutputState{osNothing};
// Characters other than CR since the header's last line break.
size_t HeaderLineLength = 0;
std::atomic<bool> CaptureBusy{false};
std::atomic<bool> WritingOwnPage{false};

void Capture(const char* data, size_t count) {
  size_t kept = CapturedCount.load();
  int state = OutputState.load();
  for (size_t i = 0; i < count; ++i) {
    const char c = data[i];
    if (state != osPage) {
      state = osHeader;
      if (c == '\n') {
        if (HeaderLineLength == 0) {  // the empty line: the page follows
          state = osPage;
          kept = 0;
          continue;
        }
        HeaderLineLength = 0;
      } else if (c != '\r') {
        ++HeaderLineLength;
      }
    }
    if (kept < CapturedPageLimit) CapturedBytes[kept++] = c;
  }
  CapturedCount.store(kept);
  OutputState.store(state);
}

ssize_t CapturingWrite(int fd, const void* data, size_t count) {
  const ssize_t written = RealWrite.load()(fd, data, count);
  // Only what the kernel took is copied: those bytes were readable.
  if (fd == STDOUT_FILENO && written > 0 && !WritingOwnPage.load() && !IsWindowProgram() &&
      !CaptureBusy.exchange(true)) {
    Capture(static_cast<const char*>(data), static_cast<size_t>(written));
    CaptureBusy.store(false);
  }
  return written;
}

}  // namespace

bool InstallCgiOutputCapture() {
  if (RealWrite.load()) return true;
  // The C library's own function: its stdio flushes call it directly, so
  // a program's printf and its write both pass the hook.
  void* library = ::dlopen("libc.so.6", RTLD_NOW | RTLD_NOLOAD);
  void* write = library ? ::dlsym(library, "write") : nullptr;
  if (library) ::dlclose(library);
  if (!write) return false;
  try {
    RealWrite.store(reinterpret_cast<TWriteFunction>(
        HookProcedure(write, reinterpret_cast<void*>(&CapturingWrite), "write")));
  } catch (const std::exception&) {
    return false;
  }
  return true;
}

std::string CapturedHtmlPage() {
  // A write copying right now finishes within a few microseconds.
  for (int tries = 0; CaptureBusy.exchange(true); ++tries)
    if (tries > 1000) return {};
  std::string page(CapturedBytes, CapturedCount.load());
  CaptureBusy.store(false);
  return page;
}

bool IsConsole() { return !IsWindowProgram(); }

void SetCommandLineForTesting(std::vector<std::string> arguments) {
  std::lock_guard<std::mutex> guard(StateLock);
  TestArguments = std::move(arguments);
  TestArgumentsSet = !TestArguments.empty();
}

bool IsCgi() {
  const char* method = std::getenv("REQUEST_METHOD");
  return IsConsole() && method != nullptr;
}

std::string WinCgiOutputFile() {
  if (IsConsole()) return {};
  const std::vector<std::string> arguments = Arguments();
  if (arguments.size() < 2) return {};
  const std::string& parameters = arguments[1];
  if (parameters.empty() || parameters.find_first_of("*?") != std::string::npos) return {};
  struct stat facts {};
  if (::stat(parameters.c_str(), &facts) != 0 || !S_ISREG(facts.st_mode) || facts.st_size > MaxWinCgiParameterFile ||
      !CanRead(parameters))
    return {};
  if (IniRead(parameters, "CGI", "Request Method", "").empty()) return {};
  std::string output = arguments.size() > 3 ? arguments[3] : std::string();
  if (output.empty()) output = IniRead(parameters, "System", "Output File", "");
  return !output.empty() && FileExists(output) ? output : std::string();
}

bool IsWinCgi() { return !WinCgiOutputFile().empty(); }
bool IsIsapi() { return false; }
bool IsWebFramework() { return false; }
bool IsWebProgram() { return IsCgi() || IsWinCgi() || IsIsapi() || IsWebFramework(); }

std::string BuildErrorPage(const TDeroroModuleOptions& options, const std::string& body) {
  // The expansion only tells whether the template says anything: expanded,
  // "%HTML_TAG%" itself would be taken for a variable.
  std::string page = options.WebPageTemplate();
  if (TrimSpaces(ExpandVariables(page)).empty()) page = DefaultWebPageTemplate;
  const size_t tag = LowerCase(page).find(LowerCase(HtmlTag));
  if (tag != std::string::npos) page.replace(tag, std::string(HtmlTag).size(), HtmlTag);
  const std::string lower = LowerCase(page);
  const size_t open = lower.find("<title>");
  const size_t close = lower.find("</title>");
  if (open == std::string::npos || close == std::string::npos || close < open)
    page = "<title>" + options.GetText(3) + "</title>" + page;
  std::random_device device;
  char id[16];
  std::snprintf(id, sizeof id, "%08X", static_cast<unsigned>(device()));
  const std::string comment = std::string("<!-- DeroroLog ID: ") + id + " -->";
  {
    std::lock_guard<std::mutex> guard(StateLock);
    LastIdComment = comment;
  }
  std::string out;
  size_t start = 0, at;
  while ((at = page.find(HtmlTag, start)) != std::string::npos) {
    out.append(page, start, at - start);
    out += body;
    start = at + std::string(HtmlTag).size();
  }
  out.append(page, start, std::string::npos);
  return out + comment;
}

std::string LastPageIdComment() {
  std::lock_guard<std::mutex> guard(StateLock);
  return LastIdComment;
}

std::string GenerateHtml(const TDeroroModuleOptions& options, const std::string& text, bool withOkButton) {
  std::string body = HtmlEscape(text);
  if (withOkButton) body += OkButtonHtml;
  return BuildErrorPage(options, body);
}

std::string WebPageHeader(const std::string& page, bool withStatus) {
  std::string header = withStatus ? "Status: 200 Error\r\n" : "";
  header += "Content-Type: text/html\r\nContent-Length: " + std::to_string(page.size()) + "\r\nContent:\r\n\r\n";
  return header;
}

bool WriteWebPage(const std::string& page) {
  // The error page is the reporter's: the captured page stays the program's.
  struct TOwnPage {
    TOwnPage() { WritingOwnPage.store(true); }
    ~TOwnPage() { WritingOwnPage.store(false); }
  } ownPage;
  if (IsCgi()) {
    // A program that wrote its own header already: the server reads the
    // page as the rest of its page (a second header block would be text);
    // a header it began is ended first.
    const int state = OutputState.load();
    const std::string header = state == osPage     ? std::string()
                               : state == osHeader ? std::string(HeaderLineLength ? "\r\n\r\n" : "\r\n")
                                                   : WebPageHeader(page, true);
    if (!header.empty() && !WriteAll(STDOUT_FILENO, header)) {
      ReportWarning(eeShowError, "CGI: Cannot write in the ouput file.");
      return false;
    }
    return WriteAll(STDOUT_FILENO, page);
  }
  const std::string output = WinCgiOutputFile();
  if (!output.empty()) {
    // Whatever the file held before would otherwise trail the page.
    const int fd = ::open(output.c_str(), O_WRONLY | O_CREAT | O_TRUNC | O_CLOEXEC, 0644);
    const bool ok = fd >= 0 && WriteAll(fd, WebPageHeader(page, true)) && WriteAll(fd, page);
    if (fd >= 0) ::close(fd);
    if (!ok) ReportGeneralError(eeShowError, "WinCGI", TFailure{});
    return ok;
  }
  return false;
}

bool WebOutput(const TDeroroModuleOptions& options, const std::string& prefix, const std::string& message,
               std::string& lastPage) {
  if (!IsWebProgram()) return false;
  const std::string page = GenerateHtml(options, prefix + message, true);
  lastPage = page;
  if (LowerCase(page).find(LowerCase(OkButtonHtml)) == std::string::npos) lastPage += OkButtonHtml;
  return WriteWebPage(page);
}

bool WriteTextFile(const std::string& text, const std::string& fileName) {
  const std::string folder = ExtractFilePath(fileName);
  if (!folder.empty() && !FolderExists(folder)) ::mkdir(WithoutTrailingBackslash(folder).c_str(), 0755);
  const int fd = ::open(fileName.c_str(), O_WRONLY | O_CREAT | O_TRUNC | O_CLOEXEC, 0644);
  if (fd < 0) return false;
  const bool ok = WriteAll(fd, text);
  return ::close(fd) == 0 && ok;
}

}  // namespace crashreport
