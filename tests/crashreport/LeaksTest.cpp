// A child process with the leak checker on: the leaks it leaves at exit,
// an overrun and a second release, each as its report shows them.
#include <gtest/gtest.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cstdio>
#include <cstdlib>
#include <fstream>
#include <sstream>
#include <string>
#include <vector>

#include "ChildRun.h"
#include "TextFiles.h"

namespace {

using TRun = TChildRun;

TRun RunFixture(const std::string& mode) {
  return RunReportingChild(std::string("'") + QUILL_LEAK_FIXTURE + "' " + mode, "Leaks-" + mode);
}

// The values after "2.5 Type" and "2.6 Message" of every report, in order.
std::vector<std::string> Field(const std::vector<std::string>& lines, const std::string& number) {
  std::vector<std::string> values;
  const std::string prefix = "  " + number + " ";
  for (const std::string& line : lines)
    if (line.rfind(prefix, 0) == 0) values.push_back(line.substr(line.find(": ") + 2));
  return values;
}

std::vector<std::string> Matching(const std::vector<std::string>& lines, const std::string& start) {
  std::vector<std::string> found;
  for (const std::string& line : lines)
    if (line.rfind(start, 0) == 0) found.push_back(line);
  return found;
}

// The rows of the call-stack table (a row starts with a 16-digit address).
size_t StackRows(const std::vector<std::string>& lines) {
  size_t rows = 0;
  bool inside = false;
  for (const std::string& line : lines) {
    if (line.rfind("Call Stack Information", 0) == 0) inside = true;
    if (line.rfind("Modules Information", 0) == 0) inside = false;
    if (inside && line.size() > 18 && line[0] == '|' && line[17] == '|' &&
        line.find_first_not_of("0123456789ABCDEF", 1) == 17)
      ++rows;
  }
  return rows;
}

// The procedure cell of the row after the first "+Memory Leak" or
// "*Exception Thread" header and its dashes.
std::string FirstProcedure(const std::vector<std::string>& lines, const std::string& header) {
  for (size_t i = 0; i + 2 < lines.size(); ++i)
    if (lines[i].rfind(header, 0) == 0) {
      std::stringstream row(lines[i + 2]);
      std::string cell;
      for (int k = 0; k < 6 && std::getline(row, cell, '|'); ++k) {
      }
      return cell.substr(0, cell.find_last_not_of(' ') + 1);
    }
  return "<none>";
}

TEST(Leaks, AProgramWithoutLeaksLeavesNoReport) {
  const TRun run = RunFixture("none");
  ASSERT_TRUE(WIFEXITED(run.Status));
  EXPECT_EQ(WEXITSTATUS(run.Status), 0);
  EXPECT_EQ(run.Out, "done\n");
  EXPECT_TRUE(run.Log.empty());
}

struct TLeakCase {
  const char* Mode;
  const char* Message;
  std::vector<std::string> Headers;  // the leaks' header lines, as far as checked
  size_t Leaks;                      // header lines in all
  size_t Rows;                       // rows of the call-stack table
};

TEST(Leaks, TheLeaksAtExitAreMergedAndCutAsTheReportShowsThem) {
  const TLeakCase cases[] = {
      // One place, one size: one leak with its count and total size.
      {"identical", "Memory Leak: Total size=3200 - Count=100.",
       {"|+Memory Leak: Type=TLeakedObject; Total size=3200; Count=100"}, 1, 0},
      // An object and what its constructor allocated: one leak.
      {"owner", "Memory Leak: Total size=164 - Count=1.", {"|+Memory Leak: Type=TLeakedOwner; Total size=164; Count=1"}, 1,
       0},
      // Stale words beside the call chain that point into the program's
      // data are no calls of the reporter's code.
      {"stale", "Memory Leak: Total size=32 - Count=1.", {"|+Memory Leak: Type=TLeakedObject; Total size=32; Count=1"}, 1,
       0},
      // 2,000 sizes: the first 1025 are reported (16 + 17 + ... + 1040
      // bytes); their stacks fill the table's 1025 rows.
      {"distinct", "Memory Leak: Total size=541200 - Count=1025.",
       {"|+Memory Leak: Type=Data; Total size=16; Count=1", "|+Memory Leak: Type=Data; Total size=17; Count=1"}, 0,
       1025},
  };
  for (const TLeakCase& c : cases) {
    SCOPED_TRACE(c.Mode);
    const TRun run = RunFixture(c.Mode);
    ASSERT_TRUE(WIFEXITED(run.Status));
    EXPECT_EQ(WEXITSTATUS(run.Status), 0);
    // The report comes after the program's own work, at exit.
    ASSERT_EQ(run.Out.rfind("done\n", 0), 0u) << run.Out.substr(0, 2000);
    const auto lines = Lines(run.Log);
    EXPECT_EQ(Field(lines, "2.5"), std::vector<std::string>{"crashreport::EMemoryLeak"});
    EXPECT_EQ(Field(lines, "2.6"), std::vector<std::string>{c.Message});
    const auto headers = Matching(lines, "|+Memory Leak: ");
    ASSERT_GE(headers.size(), c.Headers.size());
    for (size_t i = 0; i < c.Headers.size(); ++i) EXPECT_EQ(headers[i].rfind(c.Headers[i], 0), 0u) << headers[i];
    if (c.Leaks) {
      EXPECT_EQ(headers.size(), c.Leaks);
    }
    if (c.Rows) {
      EXPECT_EQ(StackRows(lines), c.Rows);
    }
    // Each leak names the place that allocated it.
    const std::string mode = c.Mode;
    EXPECT_EQ(FirstProcedure(lines, "|+Memory Leak: "),
              mode == "identical" ? "LeakIdentical"
              : mode == "owner"   ? "LeakOwner"
              : mode == "stale"   ? "LeakBesideStaleWords"
                                  : "LeakDistinct");
    // No events, and no other report.
    EXPECT_EQ(Matching(lines, "Exception:").size(), 1u);
  }
}

TEST(Leaks, AnOverrunAndASecondReleaseAreReportedAtOnceAndTheProgramGoesOn) {
  const TRun run = RunFixture("errors");
  ASSERT_TRUE(WIFEXITED(run.Status)) << run.Out;
  EXPECT_EQ(WEXITSTATUS(run.Status), 0);
  const auto lines = Lines(run.Log);
  // The third: a second release after a new block was made; the new block
  // is intact and its own release is no error.
  EXPECT_EQ(Field(lines, "2.5"), (std::vector<std::string>{"crashreport::EMemoryOverrun", "crashreport::EMultiFree",
                                                           "crashreport::EMultiFree"}));
  EXPECT_EQ(Field(lines, "2.6"),
            (std::vector<std::string>{"Memory Overrun leak.", "Multi Free memory leak.", "Multi Free memory leak."}));
  EXPECT_NE(run.Out.find("second block 7\n"), std::string::npos);
  // At once: each report is printed before the program goes on.
  const size_t overrun = run.Out.find("Memory Overrun leak."), after = run.Out.find("after overrun"),
               twice = run.Out.find("Multi Free memory leak."), afterTwice = run.Out.find("after double delete");
  ASSERT_NE(overrun, std::string::npos) << run.Out.substr(0, 2000);
  ASSERT_NE(twice, std::string::npos);
  EXPECT_LT(overrun, after);
  EXPECT_LT(after, twice);
  EXPECT_LT(twice, afterTwice);
  EXPECT_NE(run.Out.find("done\n"), std::string::npos);
  // The first row is the function that released the block.
  std::vector<std::string> first;
  for (size_t i = 0; i + 2 < lines.size(); ++i)
    if (lines[i].rfind("|*Exception Thread:", 0) == 0) {
      std::vector<std::string> tail(lines.begin() + std::ptrdiff_t(i), lines.end());
      first.push_back(FirstProcedure(tail, "|*Exception Thread:"));
    }
  EXPECT_EQ(first, (std::vector<std::string>{"Overrun", "DeleteTwice", "DeleteTwiceAfterReuse"}));
}

}  // namespace
