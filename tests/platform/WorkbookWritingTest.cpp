// The temporary files that building a new workbook leaves: those of a
// killed process are swept at the next start, by the rule of the temporary
// files of saves.
#include <gtest/gtest.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <chrono>
#include <filesystem>

#include "Streams.h"
#include "XlsxPackage.h"

namespace fs = std::filesystem;

namespace {
// A process that has ended: its id names no running process (until the
// system gives it again, long after).
long EndedProcess() {
  const pid_t child = ::fork();
  if (child == 0) ::_exit(0);
  int status = 0;
  ::waitpid(child, &status, 0);
  return child;
}
}  // namespace

// kill -9 during a save of a new .xlsx left its workbook (tens of MB) in
// the temporary folder for good. What a process of this machine that has
// ended left goes; so does anything untouched for a day (another
// machine's, or named before the name held the process). The files of
// running processes, fresh ones of other machines, folders and other
// names stay.
TEST(NewWorkbook, LeftoverWorkbooksAreSweptByTheRuleOfSaves) {
  const fs::path folder = fs::temp_directory_path() / ("quill_sweep_" + std::to_string(::getpid()));
  fs::remove_all(folder);
  fs::create_directories(folder);
  const auto dayOld = fs::file_time_type::clock::now() - std::chrono::hours(25);
  const struct {
    std::string Name;
    bool Old, Removed;
  } cases[] = {
      {WorkbookTempName(EndedProcess()) + "a1B2c3", false, true},
      {WorkbookTempName(::getpid()) + "a1B2c3", false, false},
      {WorkbookTempName(::getpid()) + "d4E5f6", true, false},  // this process's, however old
      {WorkbookTempName(1) + "a1B2c3", false, false},          // a process that runs
      {"quill_workbook_a1B2c3", false, false},
      {"quill_workbook_d4E5f6", true, true},
      {"quill_workbook_otherhost~0123456789ab.4242-a1B2c3", false, false},
      {"quill_workbook_otherhost~0123456789ab.4243-a1B2c3", true, true},
      {"notes.txt", true, false},
  };
  for (const auto& c : cases) {
    WriteFileBytes((folder / c.Name).string(), "PK");
    if (c.Old) fs::last_write_time(folder / c.Name, dayOld);
  }
  fs::create_directories(folder / "quill_workbook_folder");  // no file
  fs::last_write_time(folder / "quill_workbook_folder", dayOld);

  int removed = 0;
  for (const auto& c : cases) removed += c.Removed;
  EXPECT_EQ(RemoveLeftoverWorkbookFiles(folder.string()), removed);
  for (const auto& c : cases) EXPECT_EQ(fs::exists(folder / c.Name), !c.Removed) << c.Name;
  EXPECT_TRUE(fs::is_directory(folder / "quill_workbook_folder"));
  fs::remove_all(folder);
}
