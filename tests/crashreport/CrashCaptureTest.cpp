// Child processes that really fail: each leaves a report in its log whose
// type, message, module and first call-stack rows name the failing
// function and line (as addr2line reads them), and ends as the failure
// would have ended it.
#include <gtest/gtest.h>
#include <sys/wait.h>
#include <unistd.h>

#include <csignal>
#include <cstdio>
#include <cstdlib>
#include <fstream>
#include <sstream>
#include <string>
#include <vector>

#include "ChildRun.h"
#include "TextFiles.h"

namespace {

#if defined(__SANITIZE_ADDRESS__)
#define QUILL_CRASH_SANITIZED 1
#elif defined(__has_feature)
#if __has_feature(address_sanitizer)
#define QUILL_CRASH_SANITIZED 1
#endif
#endif
#ifdef QUILL_CRASH_SANITIZED
constexpr bool Sanitized = true;  // the sanitizer's own handler ends a fault its way
#else
constexpr bool Sanitized = false;
#endif

std::string Output(const std::string& command) {
  std::string text;
  if (FILE* pipe = ::popen(command.c_str(), "r")) {
    char buffer[4096];
    for (size_t n; (n = std::fread(buffer, 1, sizeof buffer, pipe)) > 0;) text.append(buffer, n);
    ::pclose(pipe);
  }
  return text;
}

std::string Trim(const std::string& text) {
  const size_t first = text.find_first_not_of(' ');
  if (first == std::string::npos) return {};
  return text.substr(first, text.find_last_not_of(' ') - first + 1);
}

std::vector<std::string> Cells(const std::string& row) {
  std::vector<std::string> cells;
  std::stringstream in(row);
  std::string cell;
  std::getline(in, cell, '|');
  while (std::getline(in, cell, '|')) cells.push_back(Trim(cell));
  return cells;
}

// "  2.5 Type          : value" of the first report.
std::string Field(const std::vector<std::string>& lines, const std::string& number) {
  const std::string prefix = "  " + number + " ";
  for (const std::string& line : lines)
    if (line.rfind(prefix, 0) == 0) {
      const size_t colon = line.find(": ");
      return colon == std::string::npos ? "" : line.substr(colon + 2);
    }
  return "<missing>";
}

struct TRow {
  unsigned long Address = 0;
  std::string Module, Unit, Procedure;
  unsigned Line = 0;
};

// The rows of the exception thread's block.
std::vector<TRow> ExceptionThreadRows(const std::vector<std::string>& lines) {
  std::vector<TRow> rows;
  bool inside = false;
  for (const std::string& line : lines) {
    if (line.find("|*Exception Thread:") == 0) {
      inside = true;
      continue;
    }
    if (!inside) continue;
    if (line.rfind("|-", 0) == 0) continue;
    if (line.empty() || line[0] != '|' || line.find("Thread:") != std::string::npos) break;
    const auto c = Cells(line);
    if (c.size() < 6) break;
    TRow row;
    row.Address = std::stoul(c[0], nullptr, 16);
    row.Module = c[1];
    row.Unit = c[2];
    row.Procedure = c[4];
    // A frame without line information (a library's, or a stale return
    // address further up) has an empty line cell.
    row.Line = unsigned(std::strtoul(c[5].c_str(), nullptr, 10));
    rows.push_back(row);
  }
  return rows;
}

// The handle (load base) the modules table gives a module.
unsigned long ModuleHandle(const std::vector<std::string>& lines, const std::string& module) {
  bool modules = false;
  for (const std::string& line : lines) {
    if (line.rfind("Modules Information", 0) == 0) modules = true;
    if (line.rfind("Processes Information", 0) == 0) break;
    const auto c = Cells(line);
    if (modules && c.size() == 7 && c[1] == module) return std::stoul(c[0], nullptr, 16);
  }
  return 0;
}

void Addr2Line(unsigned long offset, std::string& function, unsigned& line) {
  char hex[32];
  std::snprintf(hex, sizeof hex, "%lx", offset);
  std::stringstream in(Output(std::string("addr2line -f -C -e '") + QUILL_CRASH_FIXTURE + "' " + hex));
  std::string where;
  std::getline(in, function);
  std::getline(in, where);
  function = function.substr(0, function.find('('));
  const size_t colon = where.rfind(':');
  line = colon == std::string::npos ? 0 : unsigned(std::strtoul(where.c_str() + colon + 1, nullptr, 10));
}

using TRun = TChildRun;

TRun RunFixture(const std::string& mode, const std::string& name, const char* environment = "") {
  return RunReportingChild(std::string("env ") + environment + " '" + QUILL_CRASH_FIXTURE + "' " + mode, "CrashCapture-" + name);
}

struct TCase {
  const char* Mode;
  int Signal;  // 0: the process exits with code 1
  const char* Type;
  const char* Message;  // the message's beginning
  const char* Procedure;
  bool FirstRow;  // the procedure is the first row (not below a library's frames)
};

const TCase Cases[] = {
    {"null", SIGSEGV, "crashreport::EAccessViolation", "Access violation at address ", "CrashNullDereference", true},
    {"divide", SIGFPE, "crashreport::EDivByZero", "Division by zero.", "CrashDivideByZero", true},
    {"abort", SIGABRT, "crashreport::EAbnormalTermination", "Abnormal program termination.", "CrashAbort", false},
    {"throw", 0, "std::runtime_error", "Thrown in main.", "CrashThrowInMain", true},
    {"thread", 0, "std::logic_error", "Thrown in a thread.", "CrashThrowInThread", true},
    {"noexcept", 0, "std::runtime_error", "Thrown through noexcept.", "CrashThrow", true},
    {"overflow", SIGSEGV, "crashreport::EStackOverflow", "Stack overflow", "CrashRecurse", true},
};

TEST(CrashCapture, EveryFailureLeavesAReportNamingItsFunctionAndLine) {
  for (const TCase& c : Cases) {
    SCOPED_TRACE(c.Mode);
    // The sanitizer's own stack-overflow handling comes first there.
    if (Sanitized && std::string(c.Mode) == "overflow") continue;
    const TRun run = RunFixture(c.Mode, c.Mode);
    if (c.Signal) {
      if (!Sanitized || c.Signal == SIGABRT) {
        ASSERT_TRUE(WIFSIGNALED(run.Status)) << run.Out;
        EXPECT_EQ(WTERMSIG(run.Status), c.Signal);
      }
    } else {
      ASSERT_TRUE(WIFEXITED(run.Status)) << run.Out;
      EXPECT_EQ(WEXITSTATUS(run.Status), 1);
    }
    ASSERT_FALSE(run.Log.empty()) << run.Out;
    const auto lines = Lines(run.Log);
    EXPECT_EQ(lines[0], "DeroroLog 6.1.04");
    EXPECT_EQ(Field(lines, "2.5"), c.Type);
    EXPECT_EQ(Field(lines, "2.6").rfind(c.Message, 0), 0u) << Field(lines, "2.6");
    EXPECT_EQ(Field(lines, "2.3"), std::string(c.Mode) == "abort" ? "libc.so.6" : "CrashFixture");
    EXPECT_EQ(Field(lines, "2.7").size(), 4u);
    // The events run in the raising thread.
    EXPECT_NE(run.Out.find("notify: start-up 0, raising thread 1"), std::string::npos) << run.Out;
    // A console program prints its report too.
    EXPECT_NE(run.Out.find("2.5 Type"), std::string::npos);
    const auto rows = ExceptionThreadRows(lines);
    ASSERT_FALSE(rows.empty());
    size_t index = 0;
    while (index < rows.size() && rows[index].Procedure != c.Procedure) ++index;
    ASSERT_LT(index, rows.size());
    if (c.FirstRow) {
      EXPECT_EQ(index, 0u);
    }
    const TRow& row = rows[index];
    EXPECT_EQ(row.Module, "CrashFixture");
    EXPECT_EQ(row.Unit, "CrashFixture.cpp");
    const unsigned long base = ModuleHandle(lines, "CrashFixture");
    ASSERT_NE(base, 0u);
    std::string function;
    unsigned line = 0;
    Addr2Line(row.Address - base, function, line);
    EXPECT_EQ(function, c.Procedure);
    EXPECT_EQ(line, row.Line);
    // The caller is on the stack below.
    bool mainFound = false;
    for (const TRow& r : rows) mainFound |= r.Procedure == "main";
    if (std::string(c.Mode) != "thread" && std::string(c.Mode) != "overflow") {
      EXPECT_TRUE(mainFound);
    }
  }
}

TEST(CrashCapture, CaughtExceptionsAndCleanRunsLeaveNoReport) {
  for (const char* mode : {"caught", "none"}) {
    const TRun run = RunFixture(mode, mode);
    ASSERT_TRUE(WIFEXITED(run.Status));
    EXPECT_EQ(WEXITSTATUS(run.Status), 0) << run.Out;
    EXPECT_TRUE(run.Log.empty()) << mode;
    EXPECT_EQ(run.Out, "no failure\n");
  }
}

TEST(CrashCapture, TheReporterStaysInactiveInTheDialogHelper) {
  for (const auto& [mode, started] : {std::pair{"--deroro-dialog-helper", 0}, std::pair{"--deroro-dialog-helperx", 1}}) {
    const TRun run = RunFixture(mode, "helper");
    EXPECT_NE(run.Out.find("reporter started " + std::to_string(started)), std::string::npos) << mode << run.Out;
  }
}

TEST(CrashCapture, AThrowFromAStaticInitialiserIsReportedWhileStartUpIsInProgress) {
  const TRun run = RunFixture("none", "static", "CRASH_FIXTURE_STATIC=1");
  ASSERT_TRUE(WIFEXITED(run.Status));
  EXPECT_EQ(WEXITSTATUS(run.Status), 1);
  EXPECT_NE(run.Out.find("2.5 Type"), std::string::npos) << run.Out;
  EXPECT_NE(run.Out.find("Thrown by a static initialiser."), std::string::npos);
  EXPECT_NE(run.Out.find("notify: start-up 1, raising thread 1"), std::string::npos);
}

}  // namespace
