// A program and a library that both carry the reporter, in child
// processes: the library forwards its throws, faults and threads to the
// program, which reports them with the library's own stack, and the
// program fires the library's event handlers when the exception lies in
// the library, unless the library's reporter data is of another version.
#include <gtest/gtest.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <sstream>
#include <string>
#include <vector>

#include "ChildRun.h"
#include "TextFiles.h"

namespace {

using TRun = TChildRun;

TRun RunFixture(const char* library, const std::string& mode) {
  return RunReportingChild(std::string("'") + QUILL_FORWARD_FIXTURE + "' '" + library + "' " + mode, "CrashForward-" + mode);
}

std::string Trim(const std::string& text) {
  const size_t first = text.find_first_not_of(' ');
  return first == std::string::npos ? std::string() : text.substr(first, text.find_last_not_of(' ') - first + 1);
}

// The cells of the first row of the exception thread's call stack.
std::vector<std::string> FirstExceptionRow(const std::string& log) {
  bool inside = false;
  for (const std::string& line : Lines(log)) {
    if (line.rfind("|*Exception Thread:", 0) == 0) {
      inside = true;
      continue;
    }
    if (!inside || line.rfind("|-", 0) == 0) continue;
    std::vector<std::string> cells;
    std::stringstream in(line);
    std::string cell;
    std::getline(in, cell, '|');
    while (std::getline(in, cell, '|')) cells.push_back(Trim(cell));
    return cells;
  }
  return {};
}

// "  2.5 Type          : value" of the report.
std::string Field(const std::string& log, const std::string& number) {
  for (const std::string& line : Lines(log))
    if (line.rfind("  " + number + " ", 0) == 0) return line.substr(line.find(": ") + 2);
  return "<missing>";
}

TEST(CrashForward, ALibrarysThrowsAndFaultsAreReportedByTheProgramWithTheLibrarysStack) {
  struct TCase {
    const char* Mode;
    int ExitCode;
    const char* Type;
    const char* Procedure;  // the first row of the exception thread
  };
  const TCase cases[] = {
      // Caught in the program after unwinding: only the throw's forwarded
      // record still knows the library's frame.
      {"caught", 0, "std::runtime_error", "LibraryThrow"},
      {"uncaught", 1, "std::runtime_error", "LibraryThrow"},
      // A fault the library turned into an object through the program.
      {"fault", 0, "crashreport::EDivByZero", "LibraryDivide"},
  };
  for (const TCase& c : cases) {
    SCOPED_TRACE(c.Mode);
    const TRun run = RunFixture(QUILL_FORWARDING_LIBRARY, c.Mode);
    ASSERT_TRUE(WIFEXITED(run.Status)) << run.Out;
    EXPECT_EQ(WEXITSTATUS(run.Status), c.ExitCode) << run.Out;
    EXPECT_TRUE(run.Says("forwards 1")) << run.Out;
    ASSERT_FALSE(run.Log.empty()) << run.Out;
    EXPECT_EQ(Field(run.Log, "2.5"), c.Type);
    EXPECT_EQ(Field(run.Log, "2.3"), "libCrashForwardingLibrary.so - (Quillorane)");
    const auto row = FirstExceptionRow(run.Log);
    ASSERT_GE(row.size(), 6u) << run.Log;
    EXPECT_EQ(row[1], "libCrashForwardingLibrary.so");
    EXPECT_EQ(row[4], c.Procedure);
    EXPECT_NE(row[5], "") << "no line for the library's frame";
  }
  // The guarded division went on after the fault.
  EXPECT_TRUE(RunFixture(QUILL_FORWARDING_LIBRARY, "fault").Says("result -1"));
}

// An exception in a library that carries the reporter is handled with the
// library's options, unless they defer to the program's (BehaviourFlags
// 0x08, the default).
TEST(CrashForward, TheOptionsOfTheLibraryThatHoldsTheAddressAreUsed) {
  for (const auto& [mode, title] : {std::pair{"library-options", "Library application:"},
                                    std::pair{"deferring-library-options", "Application:"}}) {
    SCOPED_TRACE(mode);
    const TRun run = RunFixture(QUILL_FORWARDING_LIBRARY, mode);
    ASSERT_TRUE(WIFEXITED(run.Status)) << run.Out;
    EXPECT_EQ(WEXITSTATUS(run.Status), 0) << run.Out;
    const auto lines = Lines(run.Log);
    ASSERT_GE(lines.size(), 3u) << run.Out;
    EXPECT_EQ(lines[2], title);
    EXPECT_EQ(Field(run.Log, "2.3"), "libCrashForwardingLibrary.so - (Quillorane)");
  }
}

// The program publishes its options as they change; the library's reporter
// reads them when it makes its own record of the program. The published
// block is gone once the program has ended.
TEST(CrashForward, ALibraryMakesItsRecordOfTheProgramWithTheOptionsItPublishedAtRunTime) {
  const TRun run = RunFixture(QUILL_FORWARDING_LIBRARY, "published");
  ASSERT_TRUE(WIFEXITED(run.Status)) << run.Out;
  EXPECT_TRUE(run.Says("library sees subject \"Changed at run time\"")) << run.Out;
  const size_t at = run.Out.find("pid ");
  ASSERT_NE(at, std::string::npos) << run.Out;
  char prefix[16];
  std::snprintf(prefix, sizeof prefix, "%08X", unsigned(std::atoi(run.Out.c_str() + at + 4)));
  std::error_code error;
  for (const auto& entry : std::filesystem::directory_iterator("/dev/shm", error))
    EXPECT_NE(entry.path().filename().string().rfind(prefix, 0), 0u) << entry.path();
}

TEST(CrashForward, TheProgramKeepsARecordOfALibrarysThreadWhileItRuns) {
  const TRun run = RunFixture(QUILL_FORWARDING_LIBRARY, "thread");
  ASSERT_TRUE(WIFEXITED(run.Status)) << run.Out;
  // Made in the library, started (its id and stack known), ended.
  EXPECT_TRUE(run.Says("running: record copy 1 creator-main 1 stack 1")) << run.Out;
  EXPECT_TRUE(run.Says("ended: no record")) << run.Out;
}

TEST(CrashForward, EveryEventOfALibraryWithACompatibleReporterRunsThereFirstAndItsAnswerComesBack) {
  struct TEvent {
    const char* Library;      // the library's handler said it ran
    const char* Answered;     // the program saw the library's answer
    const char* Unanswered;   // what the program sees without the library
  };
  const TEvent events[] = {
      {"library notify", "program handled 1", "program handled 1"},
      {"library custom data", "program custom data Library=forwarding", nullptr},
      {"library attached files", "program attached /tmp/library-data.csv", nullptr},
      {"library action saving", "program saving execute 0", "program saving execute 1"},
      {"library error", "program retry 1", nullptr},
      {"library button", "program close dialog 0", "program close dialog 1"},
      {"library password", "program password \"library secret\"", "program password \"\""},
      {"library web fields", "program web field library=1", nullptr},
      {"library handled notify", "program handled-notify handled 0", "program handled-notify handled 1"},
  };
  const TRun current = RunFixture(QUILL_FORWARDING_LIBRARY, "events");
  const TRun old = RunFixture(QUILL_OLD_FORWARDING_LIBRARY, "events");
  for (const TRun* run : {&current, &old}) {
    ASSERT_TRUE(WIFEXITED(run->Status)) << run->Out;
    EXPECT_EQ(WEXITSTATUS(run->Status), 0) << run->Out;
    // The log is written: after one refusal the library asked for a retry.
    EXPECT_FALSE(run->Log.empty()) << run->Out;
  }
  for (const TEvent& e : events) {
    SCOPED_TRACE(e.Library);
    EXPECT_TRUE(current.Says(e.Library)) << current.Out;
    EXPECT_TRUE(current.Says(e.Answered)) << current.Out;
    EXPECT_FALSE(old.Says(e.Library)) << old.Out;
    if (e.Unanswered) {
      EXPECT_TRUE(old.Says(e.Unanswered)) << old.Out;
    } else {
      EXPECT_FALSE(old.Says(e.Answered)) << old.Out;
    }
  }
  // The library's handler stopped the second report; the program's own
  // handler still ran after it.
  EXPECT_TRUE(current.Says("second report 1")) << current.Out;
}

}  // namespace
