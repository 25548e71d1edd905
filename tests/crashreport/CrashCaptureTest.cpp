// Child processes that really fail: each leaves a report in its log whose
// type, message, module and first call-stack rows name the failing
// function and line (as addr2line reads them), and ends as the failure
// would have ended it.
#include <gtest/gtest.h>
#include <fcntl.h>
#include <sys/file.h>
#include <sys/wait.h>
#include <cerrno>
#include <unistd.h>

#include <algorithm>
#include <csignal>
#include <filesystem>
#include <cstdio>
#include <cstdlib>
#include <cstring>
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
    EXPECT_EQ(Field(lines, "2.3"), std::string(c.Mode) == "abort" ? "libc.so.6" : "CrashFixture - (Quillorane)");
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

// Starts the fixture in mode "wait" with environment (NAME=VALUE or ""),
// sends it signal from this process once it waits, and collects it.
TRun RunSignalledFixture(const char* environment, int signal) {
  const std::string log = ::testing::TempDir() + "CrashCapture-signalled-" + std::to_string(::getpid()) + ".dlf";
  std::remove(log.c_str());
  int out[2];
  if (::pipe(out) != 0) return {};
  const pid_t child = ::fork();
  if (child == 0) {
    ::dup2(out[1], 1);
    ::dup2(out[1], 2);
    ::close(out[0]);
    ::close(out[1]);
    if (*environment) ::putenv(const_cast<char*>(environment));
    ::execl(QUILL_CRASH_FIXTURE, QUILL_CRASH_FIXTURE, "wait", log.c_str(), static_cast<char*>(nullptr));
    ::_exit(127);
  }
  ::close(out[1]);
  TRun run;
  run.Pid = child;
  char buffer[4096];
  bool signalled = false;
  for (ssize_t n; (n = ::read(out[0], buffer, sizeof buffer)) != 0;) {
    if (n < 0) {
      if (errno == EINTR) continue;
      break;
    }
    run.Out.append(buffer, size_t(n));
    if (!signalled && run.Out.find("waiting\n") != std::string::npos) {
      ::kill(child, signal);
      signalled = true;
    }
  }
  ::close(out[0]);
  ::waitpid(child, &run.Status, 0);
  run.Log = ReadFile(log);
  std::remove(log.c_str());
  return run;
}

size_t ReportCount(const std::string& log) {
  size_t count = 0;
  for (const std::string& line : Lines(log)) count += line.rfind("  2.5 Type", 0) == 0;
  return count;
}

// The shared-memory blocks named for a process (its published options).
std::vector<std::string> PublishedBlocks(pid_t process) {
  char prefix[16];
  std::snprintf(prefix, sizeof prefix, "%08X", unsigned(process));
  std::vector<std::string> names;
  std::error_code error;
  for (const auto& entry : std::filesystem::directory_iterator("/dev/shm", error))
    if (entry.path().filename().string().rfind(prefix, 0) == 0) names.push_back(entry.path().filename().string());
  return names;
}

TEST(CrashCapture, AnAbortSentByAnotherProcessNamesTheSender) {
  const TRun run = RunSignalledFixture("", SIGABRT);
  ASSERT_TRUE(WIFSIGNALED(run.Status)) << run.Out;
  EXPECT_EQ(WTERMSIG(run.Status), SIGABRT);
  // The options it published (its log path) went with it.
  EXPECT_EQ(PublishedBlocks(run.Pid), std::vector<std::string>{});
  const auto lines = Lines(run.Log);
  EXPECT_EQ(Field(lines, "2.5"), "crashreport::EAbnormalTermination");
  EXPECT_EQ(Field(lines, "2.6").rfind("Abnormal program termination: Signal 6 sent by process " + std::to_string(::getpid()), 0), 0u)
      << Field(lines, "2.6");
}

// With the reporter switched off at run time nothing is reported: no log,
// no report on the console; the process ends as it would without it.
TEST(CrashCapture, SwitchedOffTheReporterReportsNothing) {
  struct TOffCase {
    const char* Mode;
    int Signal;
  };
  for (const TOffCase& c : {TOffCase{"null", SIGSEGV}, TOffCase{"abort", SIGABRT}, TOffCase{"throw", SIGABRT},
                            TOffCase{"thread", SIGABRT}}) {
    SCOPED_TRACE(c.Mode);
    if (Sanitized && c.Signal != SIGABRT) continue;
    const TRun run = RunFixture(c.Mode, std::string("off-") + c.Mode, "CRASH_FIXTURE_DISABLED=1");
    ASSERT_TRUE(WIFSIGNALED(run.Status)) << run.Out;
    EXPECT_EQ(WTERMSIG(run.Status), c.Signal);
    EXPECT_TRUE(run.Log.empty()) << run.Log.substr(0, 500);
    EXPECT_EQ(run.Out.find("2.5 Type"), std::string::npos) << run.Out;
  }
  // The sanitizer's own handler takes a fault signal it is given back.
  if (Sanitized) return;
  const TRun killed = RunSignalledFixture("CRASH_FIXTURE_DISABLED=1", SIGSEGV);
  ASSERT_TRUE(WIFSIGNALED(killed.Status)) << killed.Out;
  EXPECT_EQ(WTERMSIG(killed.Status), SIGSEGV);
  EXPECT_TRUE(killed.Log.empty());
  EXPECT_EQ(killed.Out, "waiting\n");
}

// Switched off in the options embedded at build time: the copy carries no
// data, so its reporter never starts.
TEST(CrashCapture, SwitchedOffAtBuildTimeTheReporterReportsNothing) {
  const std::string stem = ::testing::TempDir() + "CrashCapture-built-off-" + std::to_string(::getpid());
  const std::string program = stem + ".bin", options = stem + ".txt";
  std::ofstream(options) << "Enabled=0\n";
  ASSERT_EQ(std::system(("cp '" + std::string(QUILL_CRASH_FIXTURE) + "' '" + program + "'").c_str()), 0);
  ASSERT_EQ(std::system(("'" + std::string(QUILL_DLDATA) + "' '" + program + "' --options '" + options + "' --objcopy '" +
                         QUILL_OBJCOPY + "'").c_str()),
            0);
  const TRun run = RunReportingChild("'" + program + "' null", "CrashCapture-built-off");
  std::remove(program.c_str());
  std::remove(options.c_str());
  if (!Sanitized) {
    ASSERT_TRUE(WIFSIGNALED(run.Status)) << run.Out;
    EXPECT_EQ(WTERMSIG(run.Status), SIGSEGV);
  }
  EXPECT_TRUE(run.Log.empty());
  EXPECT_EQ(run.Out.find("2.5 Type"), std::string::npos) << run.Out;
}

// The program's version comes from the build (the project's version,
// embedded by the post-link tool) into field 1.3, and LogFlags 0x04 keeps
// a log whose last report names that version and deletes one of another.
TEST(CrashCapture, ReportsNameTheProgramsVersionAndALogOfAnotherVersionIsDeleted) {
  const std::string log = ::testing::TempDir() + "CrashCapture-version-" + std::to_string(::getpid()) + ".dlf";
  auto fail = [&log] {
    return std::system(("CRASH_FIXTURE_LOG_FLAGS=0x34 '" + std::string(QUILL_CRASH_FIXTURE) + "' throw '" + log +
                        "' >/dev/null 2>&1").c_str());
  };
  std::string version = QUILL_PROJECT_VERSION;
  for (size_t dots = size_t(std::count(version.begin(), version.end(), '.')); dots < 3; ++dots) version += ".0";
  struct TVersionCase {
    const char* Logged;  // what the log's last report says, "" for the program's own
    size_t Reports;      // in the log after the next failure
  };
  for (const TVersionCase& c : {TVersionCase{"", 2}, TVersionCase{"0.9.0.0", 1}}) {
    SCOPED_TRACE(c.Logged);
    std::remove(log.c_str());
    fail();
    std::string text = ReadFile(log);
    const auto lines = Lines(text);
    ASSERT_EQ(Field(lines, "1.3"), version) << text.substr(0, 600);
    EXPECT_EQ(Field(lines, "1.2"), "CrashFixture - (Quillorane)");
    if (*c.Logged) {
      const std::string field = "  1.3 Version Number  : ";
      const size_t at = text.find(field + version);
      ASSERT_NE(at, std::string::npos);
      text.replace(at + field.size(), version.size(), c.Logged);
      std::ofstream(log, std::ios::binary | std::ios::trunc) << text;
    }
    fail();
    EXPECT_EQ(ReportCount(ReadFile(log)), c.Reports);
  }
  std::remove(log.c_str());
}

// A process whose program file was deleted has an "exe" link that reads
// "<path> (deleted)", a name anyone who may write that folder can create:
// here a link into a file system that never answers. The report of a crash
// (an abort, which the sanitizers leave to the reporter too) is made all
// the same, with that process in its list.
TEST(CrashCapture, ANameLikeADeletedProgramsLeadsTheReportNowhere) {
  const std::filesystem::path folder = ::testing::TempDir() + "CrashCapture-deleted-" + std::to_string(::getpid());
  std::filesystem::remove_all(folder);
  std::filesystem::create_directories(folder / "hung");
  const std::string at = folder.string(), script = at + "/run.sh";
  // A user-space file system whose program never reads its requests, in a
  // mount namespace of the test's own.
  std::ofstream(script) << "exec 9<>/dev/fuse || exit 77\n"
                        << "mount -i -t fuse.hung -o fd=9,rootmode=40000,user_id=0,group_id=0 hung '" << at
                        << "/hung' 2>/dev/null || exit 77\n"
                        << "cp /bin/sleep '" << at << "/program' && '" << at << "/program' 30 &\n"
                        << "sleep 0.2; rm '" << at << "/program'; ln -s '" << at << "/hung/tool' '" << at
                        << "/program (deleted)'\n"
                        << "CRASH_FIXTURE_LOG_FLAGS=0x10 '" << QUILL_CRASH_FIXTURE << "' abort \"$1\"\n"
                        << "status=$?; kill $!; exit $status\n";
  const TRun run = RunReportingChild("unshare -m --propagation private sh '" + script + "'", "CrashCapture-deleted");
  std::filesystem::remove_all(folder);
  if (WIFEXITED(run.Status) && WEXITSTATUS(run.Status) == 77) GTEST_SKIP() << "no user-space file system can be mounted";
  if (run.Log.empty() && run.Out.find("unshare") != std::string::npos) GTEST_SKIP() << run.Out;
  EXPECT_EQ(run.Out.find("could not be completed"), std::string::npos) << run.Out;
  EXPECT_NE(run.Log.find("Processes Information"), std::string::npos) << run.Out;
  EXPECT_NE(run.Log.find("|program (deleted) "), std::string::npos) << run.Out;
}

// The post-link tool refuses an option line that does not read or whose
// number its option cannot take, naming the line.
TEST(CrashCapture, ThePostLinkToolRefusesOptionsOutOfRange) {
  const std::string stem = ::testing::TempDir() + "CrashCapture-options-" + std::to_string(::getpid());
  const std::string program = stem + ".bin", options = stem + ".txt", out = stem + ".out";
  const char* refused[] = {"FreezeSeconds=0",   "FreezeSeconds=-5",  "FreezeSeconds=2147484", "FreezeSeconds=60s",
                           "LogCapacity=-1",    "MailServerPort=99999", "MailServerPort=0",   "UploadPort=65536",
                           "MailMode=4",        "WebMode=7",         "TerminateButtonAction=3", "Enabled=2",
                           "SendFlags=0x10000", "FreezeSeconds=",    "FileVersion=1.2.3.4.5", "FileVersion=3.70000",
                           "Colour=blue"};
  for (const char* line : refused) {
    SCOPED_TRACE(line);
    std::ofstream(options) << "# the program's options\nEnabled=1\n" << line << "\n";
    const int status = std::system(("'" + std::string(QUILL_DLDATA) + "' '" + program + "' --options '" + options +
                                    "' --objcopy '" QUILL_OBJCOPY "' 2>'" + out + "'").c_str());
    EXPECT_NE(status, 0);
    EXPECT_NE(ReadFile(out).find(options + ":3: "), std::string::npos) << ReadFile(out);
    EXPECT_NE(ReadFile(out).find(line), std::string::npos) << ReadFile(out);
  }
  // The edges of the ranges pass.
  std::ofstream(options) << "FreezeSeconds=1\nFreezeSeconds=2147483\nLogCapacity=0\nMailServerPort=65535\n"
                            "UploadPort=0\nSendFlags=0xFFFF\nWebMode=6\nFileVersion=65535.0\n";
  ASSERT_EQ(std::system(("cp '" + std::string(QUILL_CRASH_FIXTURE) + "' '" + program + "'").c_str()), 0);
  EXPECT_EQ(std::system(("'" + std::string(QUILL_DLDATA) + "' '" + program + "' --options '" + options +
                         "' --objcopy '" QUILL_OBJCOPY "'").c_str()),
            0);
  for (const std::string& file : {program, options, out}) std::remove(file.c_str());
}

// Behind a web server (REQUEST_METHOD set) a failure answers the client
// with the error page, never the report: with no dialog configured, and
// for a report asked as a window program's (output kind 1) too.
TEST(CrashCapture, ACgiProgramAnswersWithTheErrorPageWhateverItsDialogAndOutputKind) {
  struct TCgiCase {
    const char* Mode;
    const char* Environment;
  };
  for (const TCgiCase& c : {TCgiCase{"throw", "CRASH_FIXTURE_DIALOG_KIND=0"}, TCgiCase{"throw", ""},
                            TCgiCase{"reported-kind1", ""}}) {
    SCOPED_TRACE(std::string(c.Mode) + " " + c.Environment);
    const TRun run = RunFixture(c.Mode, "cgi", (std::string("REQUEST_METHOD=GET ") + c.Environment).c_str());
    EXPECT_NE(run.Out.find("Status: 200 Error\r\nContent-Type: text/html\r\n"), std::string::npos) << run.Out;
    EXPECT_NE(run.Out.find("<!-- DeroroLog ID: "), std::string::npos) << run.Out;
    EXPECT_NE(run.Out.find("Thrown in main."), std::string::npos) << run.Out;
    EXPECT_EQ(run.Out.find("2.5 Type"), std::string::npos) << run.Out;
    EXPECT_EQ(ReportCount(run.Log), 1u);
  }
}

// With the standard handler asked to run too (BehaviourFlags 0x80), the
// abort that ends an uncaught exception is not a second report.
TEST(CrashCapture, AnUncaughtExceptionIsReportedOnce) {
  for (const char* mode : {"throw", "thread"}) {
    SCOPED_TRACE(mode);
    const TRun run = RunFixture(mode, std::string("once-") + mode, "CRASH_FIXTURE_BEHAVIOUR=0x80");
    ASSERT_TRUE(WIFSIGNALED(run.Status)) << run.Out;
    EXPECT_EQ(WTERMSIG(run.Status), SIGABRT);
    EXPECT_EQ(ReportCount(run.Log), 1u) << run.Log;
    EXPECT_EQ(Field(Lines(run.Log), "2.5").find("std::"), 0u);
  }
}

// The abort that follows a reported uncaught exception is that failure
// again, but only in its own thread: another thread's abort while the
// exception is handled is reported too, and ends the program.
TEST(CrashCapture, AnAbortOfAnotherThreadWhileAnUncaughtExceptionIsHandledIsReported) {
  const TRun run = RunFixture("abortwhilehandling", "abortwhilehandling");
  ASSERT_TRUE(WIFSIGNALED(run.Status)) << run.Out;
  EXPECT_EQ(WTERMSIG(run.Status), SIGABRT);
  ASSERT_EQ(ReportCount(run.Log), 2u) << run.Out;
  std::vector<std::string> types;
  for (const std::string& line : Lines(run.Log))
    if (line.rfind("  2.5 Type", 0) == 0) types.push_back(line.substr(line.find(": ") + 2));
  EXPECT_EQ(types, (std::vector<std::string>{"std::runtime_error", "crashreport::EAbnormalTermination"}));
}

// With BehaviourFlags 0x100 a caught exception is reported once, at the end
// of the catch that handles it, as handled; a filter for handled exceptions
// acts on it and on nothing else.
TEST(CrashCapture, CaughtExceptionsAreReportedAtTheEndOfTheirCatchWhenAsked) {
  struct THandledCase {
    const char* Mode;
    const char* Environment;
    size_t Reports;
    bool HandledNotify;
  };
  const THandledCase cases[] = {
      {"caught", "CRASH_FIXTURE_BEHAVIOUR=0x100", 1, true},
      // Reported by the catch itself: not again at its end, nor at the end
      // of the inner catch that threw it again.
      {"reported", "CRASH_FIXTURE_BEHAVIOUR=0x100", 1, false},
      {"rethrown", "CRASH_FIXTURE_BEHAVIOUR=0x100", 1, false},
      {"rethrown", "", 1, false},
      // Another exception caught inside the reporting catch is reported as
      // handled; the first is not reported again when its catch ends.
      {"nested", "CRASH_FIXTURE_BEHAVIOUR=0x100", 2, true},
      {"caught", "CRASH_FIXTURE_BEHAVIOUR=0x100 CRASH_FIXTURE_HANDLED_FILTER=1", 0, false},
      {"throw", "CRASH_FIXTURE_BEHAVIOUR=0x100 CRASH_FIXTURE_HANDLED_FILTER=1", 1, false},
  };
  for (const THandledCase& c : cases) {
    SCOPED_TRACE(std::string(c.Mode) + " " + c.Environment);
    const TRun run = RunFixture(c.Mode, std::string("handled-") + c.Mode, c.Environment);
    ASSERT_TRUE(WIFEXITED(run.Status)) << run.Out;
    EXPECT_EQ(WEXITSTATUS(run.Status), std::string(c.Mode) == "throw" ? 1 : 0) << run.Out;
    EXPECT_EQ(ReportCount(run.Log), c.Reports) << run.Out;
    EXPECT_EQ(run.Out.find("handled notify") != std::string::npos, c.HandledNotify) << run.Out;
    if (std::string(c.Mode) == "nested") {
      EXPECT_NE(run.Log.find("2.5 Type          : std::logic_error"), std::string::npos) << run.Log.substr(0, 2000);
    }
    if (c.Reports) {
      EXPECT_EQ(Field(Lines(run.Log), "2.5"), "std::runtime_error");
      // The report's stack is the throw's.
      const auto rows = ExceptionThreadRows(Lines(run.Log));
      ASSERT_FALSE(rows.empty());
      EXPECT_EQ(rows[0].Procedure, "CrashThrowInMain");
    }
  }
}

// A filter's terminate ends the program once its exception is handled, and
// also when a notify handler stopped the report; a stopped report lets the
// standard handler run. A filter that hands the exception to others asks
// for nothing and leaves the result to its handling, whatever BehaviourFlags
// 0x80 says.
TEST(CrashCapture, AFiltersTerminateEndsTheProgramAlsoWhenANotifyHandlerStopsTheReport) {
  struct TFilterCase {
    const char* Environment;
    bool Ended;
    size_t Reports;
    const char* Result;  // the line the program prints when it goes on
  };
  const TFilterCase cases[] = {
      {"CRASH_FIXTURE_FILTER=2,1", true, 1, ""},
      {"CRASH_FIXTURE_FILTER=2,1 CRASH_FIXTURE_NOTIFY_STOPS=1", true, 0, ""},
      {"CRASH_FIXTURE_FILTER=2,0 CRASH_FIXTURE_NOTIFY_STOPS=1 CRASH_FIXTURE_BEHAVIOUR=0x80", false, 0,
       "standard handler 1"},
      {"CRASH_FIXTURE_FILTER=2,0", false, 1, "standard handler 0"},
      {"CRASH_FIXTURE_FILTER=2,0 CRASH_FIXTURE_BEHAVIOUR=0x80", false, 1, "standard handler 1"},
      {"CRASH_FIXTURE_FILTER=0,1 CRASH_FIXTURE_BEHAVIOUR=0x80", false, 0, "standard handler 0"},
      {"CRASH_FIXTURE_FILTER=1,1", false, 0, "standard handler 1"},
  };
  for (const TFilterCase& c : cases) {
    SCOPED_TRACE(c.Environment);
    const TRun run = RunFixture("reported", "filter", c.Environment);
    ASSERT_TRUE(WIFEXITED(run.Status)) << run.Out;
    EXPECT_EQ(WEXITSTATUS(run.Status), c.Ended ? 1 : 0) << run.Out;
    EXPECT_EQ(run.Says("no failure"), !c.Ended) << run.Out;
    if (!c.Ended) {
      EXPECT_TRUE(run.Says(c.Result)) << run.Out;
    }
    EXPECT_EQ(ReportCount(run.Log), c.Reports) << run.Out;
    EXPECT_EQ(run.Says("notify stops the report"), std::strstr(c.Environment, "NOTIFY_STOPS") != nullptr) << run.Out;
  }
}

}  // namespace

namespace {

// The log file RunReportingChild gives a run named name.
std::string ChildLogName(const std::string& name) {
  return ::testing::TempDir() + name + "-" + std::to_string(::getpid()) + ".dlf";
}

std::string EndedLine(const std::string& log, int signal) {
  return "DeroroLog: the crash report is in the log " + log +
         "; the program ended before the report was dealt with. Signal " + std::to_string(signal) + " at address $";
}

// The first part of a report, written by the signal handler: its fields and
// the module and offset of each raw return address of the crashed thread.
struct TFirstPart {
  std::string Program, Type;
  std::vector<std::pair<std::string, unsigned long>> Rows;
};

TFirstPart FirstPartOf(const std::string& log) {
  TFirstPart part;
  const auto lines = Lines(log);
  part.Program = Field(lines, "1.2");
  part.Type = Field(lines, "2.5");
  bool inside = false;
  for (const std::string& line : lines) {
    if (line.rfind("|*Exception Thread:", 0) == 0) inside = true;
    if (!inside || line.rfind("|-", 0) == 0 || line.rfind("|*", 0) == 0) continue;
    const auto c = Cells(line);
    if (c.size() != 3) break;
    part.Rows.emplace_back(c[1], c[2].empty() ? 0 : std::stoul(c[2], nullptr, 16));
  }
  return part;
}

}  // namespace

// A fault inside the memory allocator, its lock held: the signal handler
// writes the first part of the report before anything that could allocate,
// and standard error names the log, whether what follows waits for that
// lock for ever (the handling stalls) or faults in its turn.
TEST(CrashCapture, AFaultInsideTheAllocatorLeavesTheFirstPartOfItsReportInTheLog) {
#ifndef QUILL_ALLOCATOR_FIXTURE
  GTEST_SKIP() << "no allocator fixture in the sanitizer builds";
#else
  for (const char* mode : {"fault-faults", "fault-waits"}) {
    SCOPED_TRACE(mode);
    const std::string name = std::string("CrashCapture-allocator-") + mode;
    const TRun run = RunReportingChild(std::string("'") + QUILL_ALLOCATOR_FIXTURE + "' " + mode, name);
    // A stalled handling ends with exit code 1, one whose own step faulted
    // with the signal.
    EXPECT_TRUE((WIFEXITED(run.Status) && WEXITSTATUS(run.Status) == 1) ||
                (WIFSIGNALED(run.Status) && WTERMSIG(run.Status) == SIGSEGV))
        << run.Status << run.Out;
    EXPECT_NE(run.Out.find(EndedLine(ChildLogName(name), SIGSEGV)), std::string::npos) << run.Out;
    EXPECT_EQ(run.Out.find("could not be completed"), std::string::npos) << run.Out;
    const TFirstPart part = FirstPartOf(run.Log);
    EXPECT_EQ(Lines(run.Log)[0], "DeroroLog 6.1.04");
    EXPECT_EQ(part.Program, "AllocatorFixture - (Quillorane)");
    EXPECT_EQ(part.Type, "Signal 11 (SIGSEGV)");
    EXPECT_EQ(Field(Lines(run.Log), "2.6").rfind("The first part of the report, written when signal 11 (SIGSEGV) came "
                                                 "(memory address ", 0),
              0u)
        << run.Log;
    // The fault's address, then the allocator that called it.
    std::vector<std::string> functions;
    for (const auto& [module, offset] : part.Rows) {
      if (module != "AllocatorFixture") continue;
      std::string function;
      unsigned line = 0;
      char hex[32];
      std::snprintf(hex, sizeof hex, "%lx", offset);
      std::stringstream in(Output(std::string("addr2line -f -C -e '") + QUILL_ALLOCATOR_FIXTURE + "' " + hex));
      std::getline(in, function);
      functions.push_back(function.substr(0, function.find('(', 1)));
      (void)line;
    }
    ASSERT_GE(functions.size(), 2u) << run.Log;
    EXPECT_NE(functions[0].find("FaultWhileHeld"), std::string::npos) << functions[0];
    EXPECT_EQ(functions[1], "malloc");
  }
#endif
}

// The same fault in a window program: the window does not vanish without a
// word. A box (the dialogs' helper, which outlives the program) names the
// log that holds the report.
TEST(CrashCapture, AFaultInsideTheAllocatorOfAWindowProgramIsToldInABox) {
#ifndef QUILL_ALLOCATOR_FIXTURE
  GTEST_SKIP() << "no allocator fixture in the sanitizer builds";
#else
  const std::string name = "CrashCapture-allocator-window";
  const std::string record = ::testing::TempDir() + name + "-" + std::to_string(::getpid()) + ".record";
  std::remove(record.c_str());
  const TRun run = RunReportingChild("env QT_QPA_PLATFORM=offscreen DEROROLOG_DIALOG_SCRIPT=ok DEROROLOG_DIALOG_RECORD='" +
                                         record + "' '" + QUILL_ALLOCATOR_FIXTURE + "' window",
                                     name);
  EXPECT_NE(run.Out.find(EndedLine(ChildLogName(name), SIGSEGV)), std::string::npos) << run.Out;
  // The box comes from a process of its own, after the program ended.
  std::string box;
  for (int i = 0; i < 400 && box.find("MESSAGE ") == std::string::npos; ++i) {
    ::usleep(50000);
    box = ReadFile(record);
  }
  EXPECT_EQ(box.rfind("MESSAGE error Error | " + EndedLine(ChildLogName(name), SIGSEGV), 0), 0u) << box;
  std::remove(record.c_str());
#endif
}

namespace {

// Starts the fixture in mode "wait" while this process holds its log's
// lock (the log step of the report then waits), sends it SIGSEGV, and once
// the first part of the report is in the log, the second signal.
TRun RunTwiceSignalledFixture(int second) {
  const std::string log = ::testing::TempDir() + "CrashCapture-twice-" + std::to_string(::getpid()) + ".dlf";
  std::remove(log.c_str());
  const int held = ::open(log.c_str(), O_RDWR | O_CREAT | O_CLOEXEC, 0644);
  if (held < 0 || ::flock(held, LOCK_EX) != 0) return {};
  int out[2];
  if (::pipe(out) != 0) return {};
  const pid_t child = ::fork();
  if (child == 0) {
    ::dup2(out[1], 1);
    ::dup2(out[1], 2);
    ::close(out[0]);
    ::close(out[1]);
    ::execl(QUILL_CRASH_FIXTURE, QUILL_CRASH_FIXTURE, "wait", log.c_str(), static_cast<char*>(nullptr));
    ::_exit(127);
  }
  ::close(out[1]);
  TRun run;
  run.Pid = child;
  char buffer[4096];
  for (ssize_t n; run.Out.find("waiting\n") == std::string::npos && (n = ::read(out[0], buffer, sizeof buffer)) > 0;)
    run.Out.append(buffer, size_t(n));
  ::kill(child, SIGSEGV);
  // The first part goes in without the lock once it waited for it.
  for (int i = 0; i < 200 && ReadFile(log).empty(); ++i) ::usleep(50000);
  ::kill(child, second);
  for (ssize_t n; (n = ::read(out[0], buffer, sizeof buffer)) != 0;) {
    if (n < 0 && errno == EINTR) continue;
    if (n < 0) break;
    run.Out.append(buffer, size_t(n));
  }
  ::close(out[0]);
  ::waitpid(child, &run.Status, 0);
  ::close(held);
  run.Log = ReadFile(log);
  std::remove(log.c_str());
  return run;
}

}  // namespace

// A second fault (or abort) while the first is still being reported, before
// its report reached the log: the first part, written by the signal
// handler, stays in the log, and standard error names it.
TEST(CrashCapture, ASecondSignalWhileTheFirstIsReportedKeepsTheFirstPartOfTheReport) {
  if (Sanitized) GTEST_SKIP() << "the sanitizer's own handler ends a fault its way";
  for (const int second : {SIGSEGV, SIGABRT}) {
    SCOPED_TRACE(strsignal(second));
    const TRun run = RunTwiceSignalledFixture(second);
    ASSERT_TRUE(WIFEXITED(run.Status)) << run.Out;
    EXPECT_EQ(WEXITSTATUS(run.Status), 1);
    const std::string log = ::testing::TempDir() + "CrashCapture-twice-" + std::to_string(::getpid()) + ".dlf";
    EXPECT_NE(run.Out.find(EndedLine(log, SIGSEGV)), std::string::npos) << run.Out;
    const TFirstPart part = FirstPartOf(run.Log);
    EXPECT_EQ(part.Type, "Signal 11 (SIGSEGV)") << run.Log;
    // The signal by number and name, not its code read as unsigned.
    EXPECT_EQ(Field(Lines(run.Log), "2.6"),
              "The first part of the report, written when signal 11 (SIGSEGV) came (sent by a process); the program "
              "ended before the whole report was made")
        << run.Log;
    EXPECT_EQ(part.Program, "CrashFixture - (Quillorane)");
    ASSERT_FALSE(part.Rows.empty());
    EXPECT_EQ(ReportCount(run.Log), 1u);
  }
}

// A thread is parked only while its registers and stack are copied: the
// main thread frozen inside the allocator (for the freeze watchdog) or a
// worker inside it (for another thread's report) goes on before anything
// of the report allocates, so the report is made and the program goes on.
TEST(CrashCapture, AThreadParkedInsideTheAllocatorGoesOnBeforeTheReportAllocates) {
#ifndef QUILL_ALLOCATOR_FIXTURE
  GTEST_SKIP() << "no allocator fixture in the sanitizer builds";
#else
  struct TParkedCase {
    const char* Mode;
    int Exit;
    const char* Said;  // the report's message
  };
  for (const TParkedCase& c : {TParkedCase{"frozen", 0, "The application seems to be frozen."},
                               TParkedCase{"worker", 1, "Thrown while a worker allocates."}}) {
    SCOPED_TRACE(c.Mode);
    // A deadlock would hold the program for ever.
    const TRun run = RunReportingChild(std::string("timeout -s KILL 60 '") + QUILL_ALLOCATOR_FIXTURE + "' " + c.Mode,
                                       std::string("CrashCapture-parked-") + c.Mode);
    ASSERT_TRUE(WIFEXITED(run.Status)) << run.Out.substr(0, 2000);
    EXPECT_EQ(WEXITSTATUS(run.Status), c.Exit) << run.Out.substr(0, 2000);
    EXPECT_NE(Field(Lines(run.Log), "2.6").find(c.Said), std::string::npos) << run.Log.substr(0, 2000);
    if (c.Exit == 0) {
      EXPECT_NE(run.Out.find("frozen reports "), std::string::npos);
      EXPECT_EQ(run.Out.find("frozen reports 0"), std::string::npos);
    }
  }
#endif
}
