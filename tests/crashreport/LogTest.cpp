// The report log: loading, capacity, fields and repeat counting, the
// header-section writer, the lock between processes and the XML copy
// (checked by xmllint when it is installed).
#include <gtest/gtest.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <chrono>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <thread>

#include "FileSizeLimit.h"
#include "TempPath.h"
#include "delivery/Base64.h"
#include "delivery/Encrypt.h"
#include "delivery/LogFile.h"
#include "delivery/LogManager.h"
#include "delivery/XmlBuilder.h"
#include "report/GeneralRoutines.h"
#include "ui/ModuleOptions.h"

using namespace crashreport;
namespace fs = std::filesystem;

namespace {

std::string ReadAll(const fs::path& path) {
  std::ifstream in(path, std::ios::binary);
  return std::string((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
}

void WriteAll(const fs::path& path, const std::string& text) { std::ofstream(path, std::ios::binary) << text; }

// A fresh folder as $TMPDIR while it lives; the old value comes back after.
class TTemporaryFolder {
public:
  explicit TTemporaryFolder(const std::string& name) : Path(TempTestPath(name)) {
    fs::create_directories(Path);
    const char* old = std::getenv("TMPDIR");
    HadOld = old != nullptr;
    if (old) Old = old;
    ::setenv("TMPDIR", Path.c_str(), 1);
  }
  ~TTemporaryFolder() {
    if (HadOld) ::setenv("TMPDIR", Old.c_str(), 1);
    else ::unsetenv("TMPDIR");
    fs::remove_all(Path);
  }
  const fs::path Path;

private:
  bool HadOld = false;
  std::string Old;
};

// A report as the report writer lays it out: header sections, the call
// stack, modules and processes tables, the assembler and the CPU block.
std::string MakeReport(const std::string& id, const std::string& version = "6.1.04", bool countVisible = true,
                       const std::string& message = "Access violation") {
  TLogItem header(0);
  header.AddSection("Application");
  header.AddField("Start Date", "Sat, 12 Dec 2026 10:00:00", true);
  header.AddField("Name/Description", "Quillorane", true);
  header.AddSection("Exception");
  header.AddField("Date", "Sat, 12 Dec 2026 10:05:00", true);
  header.AddField("Address", "00007F0012345678", true);
  header.AddField("Module Name", "Quillorane", true);
  header.AddField("Module Version", "3.31", true);
  header.AddField("Type", "EAccessViolation", true);
  header.AddField("Message", message, true);
  header.AddField("ID", id, true);
  header.AddField("Count", "1", countVisible);
  header.AddField("Status", "New", true);
  header.AddField("Note", "", true);
  std::string text = "DeroroLog " + version + "\r\n\r\n" + header.GetText() + "\r\n";
  const std::string d(90, '-'), s(88, '-');
  auto row = [](const std::string& inner) { return "|" + inner + std::string(88 - inner.size(), ' ') + "|\r\n"; };
  text += "Call Stack Information:\r\n" + d + "\r\n" +
          row("Address         |Module    |Unit        |Class |Procedure/Method|Line") + d + "\r\n" +
          row("*Exception Thread: ID=4242; Priority=0; Class=; [Main]") + "|" + s + "|\r\n" +
          row("00005555AAAA0010|Quillorane|Main.cpp    |TMain |Open1Click      |120[3]") +
          row("00005555AAAA0020|Quillorane|            |      |main            |") + "|" + s + "|\r\n" +
          row("") + row("Calling Thread: ID=4243; Priority=0; Class=QThread") + "|" + s + "|\r\n" +
          row("00005555AAAA0030|Quillorane|Loader.cpp  |TLoad |Run             |9") + d + "\r\n\r\n";
  text += "Modules Information:\r\n" + d + "\r\n" + row("Handle          |Name      |Description|Version|Size|Modified           |Path") +
          d + "\r\n" + row("00005555AAAA0000|Quillorane|Trends     |3.31   |100 |2026-12-12 09:00:00|/opt/q") + d +
          "\r\n\r\n";
  // Processes and the assembler came with version 6.
  if (version >= "6.0") {
    text += "Processes Information:\r\n" + d + "\r\n" + row("ID  |Name      |Description|Version|Memory|Priority|Threads|Path") +
            d + "\r\n" + row("4242|Quillorane|Trends     |3.31   |2048  |Normal  |3      |/opt/q") + d + "\r\n\r\n";
    text += "Assembler Information:\r\n----------------------\r\n";
    text += "00005555AAAA0010  mov rax, [rbx]     ; Main.cpp 120\r\n; TMain.Open1Click\r\n00005555AAAA0014  ret\r\n";
    text += "\r\n";
  }
  text += "Registers:\r\n-----------------------------\r\n";
  const char* regs[4][2] = {{"RAX", "RDI"}, {"RBX", "RSI"}, {"RCX", "RSP"}, {"RDX", "RIP"}};
  for (int i = 0; i < 4; ++i)
    text += std::string(regs[i][0]) + ": " + (i == 1 ? std::string("????????        ") : "000000000000000" + std::to_string(i)) +
            "   " + regs[i][1] + ": 00007FFF0000000" + std::to_string(i) + "\r\n";
  text += "\r\nStack:               Memory Dump:\r\n" + std::string(34, '-') + "   " + std::string(83, '-') + "\r\n";
  for (int i = 0; i < 2; ++i)
    text += "00007FFF00000" + std::to_string(100 + i) + ": 0000000000000042   00005555AAAA00" + std::to_string(10 + i) +
            ": 48 8B 03 C3 00 00 00 00 00 00 00 00 00 00 00 00  H...............\r\n";
  return text;
}

struct TTempLog {
  explicit TTempLog(const std::string& name) : Path(TempTestPath(name)) { fs::remove(Path); }
  ~TTempLog() { fs::remove(Path); }
  fs::path Path;
};

}  // namespace

TEST(LogFile, LoadsReportsBetweenSeparators) {
  TTempLog log("load.dlf");
  const std::string a = MakeReport("0001"), b = MakeReport("0002");
  struct TCase {
    std::string Content;
    int Reports;
  };
  const TCase cases[] = {
      {"", 0},
      {"1234567", 0},                                     // shorter than a separator
      {a + "\r\n\r\n\r\n\r\n" + b, 2},                    // the last report without its separator
      {a + "\r\n\r\n\r\n\r\nno table\r\n\r\n\r\n\r\n" + b + "\r\n\r\n\r\n\r\n", 2},
      {"\r\n\r\n\r\n\r\n" + a + "\r\n\r\n\r\n\r\n", 1},   // a file that starts with a separator
      {ReplaceAll(a, "\r\n", "\n") + "\n\n\n\n", 1},      // LF-only line ends
  };
  for (const TCase& c : cases) {
    WriteAll(log.Path, c.Content);
    TLogFile file(log.Path, true);
    EXPECT_EQ(file.ReportCount(), c.Reports) << c.Content.substr(0, 20);
  }
  // A report ends in a line break, so five pairs stand between two of them:
  // the first is the report's own, and the next report starts at its first line.
  WriteAll(log.Path, a + "\r\n\r\n\r\n\r\n" + b + "\r\n\r\n\r\n\r\n");
  TLogFile file(log.Path, true);
  EXPECT_EQ(file.Report(0), a + "\r\n\r\n");
  EXPECT_EQ(file.Report(1), b + "\r\n\r\n");
  EXPECT_EQ(file.ReportVersion(1), "6.1.04");
}

TEST(LogFile, CapacityAndSaving) {
  TTempLog log("capacity.dlf");
  {
    TLogFile file(log.Path, false);
    EXPECT_FALSE(fs::exists(log.Path) && fs::file_size(log.Path) > 0);
    for (int i = 0; i < 32; ++i) file.AddReport(MakeReport("%04d" + std::to_string(i)), 32);
    file.Save();
  }
  {
    TLogFile file(log.Path, false);
    ASSERT_EQ(file.ReportCount(), 32);
    file.AddReport(MakeReport("new"), 32);
    EXPECT_EQ(file.ReportCount(), 32);
    EXPECT_NE(file.Report(0).find("%04d1\r\n"), std::string::npos);  // the oldest went
    file.AddReport(MakeReport("more"), -1);
    EXPECT_EQ(file.ReportCount(), 33);
    file.AddReport(MakeReport("one"), 1);
    EXPECT_EQ(file.ReportCount(), 1);
    file.AddReport(MakeReport("last"), 5);
    file.Save();
  }
  // Exactly four pairs after the last visible line, whether or not the
  // report ended in a line break.
  std::string text = ReadAll(log.Path);
  EXPECT_TRUE(text.ends_with(".\r\n\r\n\r\n\r\n"));
  EXPECT_FALSE(text.ends_with("\r\n\r\n\r\n\r\n\r\n"));
  std::vector<std::string> saved;
  {
    TLogFile again(log.Path, false);
    EXPECT_EQ(again.ReportCount(), 2);
    std::string last = MakeReport("unbroken");
    again.AddReport(last.substr(0, last.size() - 2), 5);
    again.Save();
    for (int i = 0; i < again.ReportCount(); ++i) saved.push_back(again.Report(i));
  }
  text = ReadAll(log.Path);
  EXPECT_TRUE(text.ends_with(".\r\n\r\n\r\n\r\n"));
  EXPECT_FALSE(text.ends_with("\r\n\r\n\r\n\r\n\r\n"));
  TLogFile reloaded(log.Path, true);
  ASSERT_EQ(reloaded.ReportCount(), 3);
  for (int i = 0; i < 3; ++i) EXPECT_EQ(reloaded.Report(i), saved[size_t(i)]) << i;
  // A log that never gets saved leaves no file behind.
  TTempLog unsaved("unsaved.dlf");
  { TLogFile file(unsaved.Path, false); }
  EXPECT_FALSE(fs::exists(unsaved.Path));
}

TEST(LogFile, FieldsAndCounting) {
  TTempLog log("fields.dlf");
  WriteAll(log.Path, MakeReport("AB12") + "\r\n\r\n\r\n\r\n" + MakeReport("CD34", "6.1.04", false) +
                         "\r\n\r\n\r\n\r\n" + MakeReport("EF56", "6.1.04", true, "first: line\r\n\r\nthird") +
                         "\r\n\r\n\r\n\r\n");
  TLogFile file(log.Path, false);
  ASSERT_EQ(file.ReportCount(), 3);
  EXPECT_EQ(file.ReadField("2.7", 0), "AB12");
  EXPECT_EQ(file.ReadField("2.8", 1), "");   // hidden, so absent
  EXPECT_EQ(file.ReadField("2.7", 1), "CD34");  // a hidden field keeps its number
  EXPECT_EQ(file.ReadField("2.7", 7), "");
  // A value of several lines is stored with ":_" and "." and read back.
  EXPECT_NE(file.Report(2).find("first:_line"), std::string::npos);
  EXPECT_EQ(file.ReadField("2.6", 2), "first: line\r\n \r\nthird");  // an empty line is stored as "."
  EXPECT_EQ(file.FindReport({"2.7"}, {"CD34"}), 1);
  EXPECT_EQ(file.FindReport({"2.7"}, {"CD3"}), -1);
  EXPECT_EQ(file.FindReport({"2.6"}, {"first: line\r\n\r\nthird"}), 2);
  EXPECT_EQ(file.FindReport({"2.7", "2.1"}, {"none", "Sat, 12 Dec 2026 10:05:00"}), 2);  // the last that matches

  file.ReplaceField("2.8", "2", 0, "Count");
  EXPECT_EQ(file.ReadField("2.8", 0), "2");
  EXPECT_EQ(file.ReadField("2.9", 0), "New");
  // The hidden Count comes back as a line at the section's end, in line.
  file.ReplaceField("2.8", "2", 1, "Count");
  const std::string& report = file.Report(1);
  const size_t note = report.find("  2.10 Note"), count = report.find("  2.8 Count");
  ASSERT_NE(count, std::string::npos);
  EXPECT_GT(count, note);
  EXPECT_EQ(report.find(": 2\r\n", count) - count, report.find(": ", note) - note);
  EXPECT_EQ(file.ReadField("2.8", 1), "2");
  const std::string before = file.Report(0);
  file.ReplaceField("2.40", "x", 0, "None");  // a number past the section's fields goes at its end
  file.ReplaceField("9.1", "x", 0, "None");   // no such section: nothing changes
  file.ReplaceField("nodot", "x", 0, "None");
  EXPECT_EQ(file.ReadField("2.40", 0), "x");
  EXPECT_EQ(file.Report(0).size(), before.size() + std::string("  2.40 None         : x\r\n").size());
  EXPECT_NE(file.Report(0).find("  2.10 Note         : \r\n  2.40 None         : x\r\n\r\n"), std::string::npos);
}

TEST(LogFile, DamagedFieldLinesAreReplacedSafely) {
  // The last field line of the section holds no ": " (its value's ": "
  // lies further on): a new field line gets no padding instead of an
  // impossible amount of it.
  TTempLog log("damaged.dlf");
  WriteAll(log.Path, "DeroroLog 6.1.04\r\n\r\nException:\r\n---\r\n  2.1 ID: 5\r\n  2.2 Broken\r\n\r\nNote: x\r\n"
                     "---\r\n|cell|\r\n---\r\n\r\n\r\n\r\n");
  TLogFile file(log.Path, false);
  ASSERT_EQ(file.ReportCount(), 1);
  file.ReplaceField("2.8", "2", 0, "Count");
  EXPECT_NE(file.Report(0).find("\r\n  2.8 Count: 2\r\n"), std::string::npos) << file.Report(0);
}

TEST(LogManager, RepeatedErrorRaisesTheCount) {
  const fs::path folder = TempTestPath("repeat");
  fs::create_directories(folder);
  TDeroroModuleOptions options("");
  options.SetLogPath((folder / "Quill.dlf").string());
  options.SetLogFlags(options.LogFlags() | logflag::SkipDuplicates);
  TReportContext context;
  context.ExceptionId = "BEEF";
  for (int occurrence = 1; occurrence <= 3; ++occurrence) {
    TLogManager manager(options, context);
    manager.CheckDuplicateReport(true);
    EXPECT_EQ(manager.DuplicateFound, occurrence > 1);
    manager.LogReport(MakeReport("BEEF"));
    EXPECT_FALSE(manager.SharedLogFile);
    TLogFile log(options.LogPath(), true);
    ASSERT_EQ(log.ReportCount(), 1);
    EXPECT_EQ(log.ReadField("2.8", 0), std::to_string(occurrence));
    EXPECT_EQ(log.ReadField("2.9", 0), "New");
  }
  // Without "skip duplicates" every report is logged.
  options.SetLogFlags(0);
  TLogManager manager(options, context);
  manager.CheckDuplicateReport(true);
  manager.LogReport(MakeReport("BEEF"));
  EXPECT_EQ(TLogFile(options.LogPath(), true).ReportCount(), 2);
  fs::remove_all(folder);
}

TEST(LogManager, FileNamesAndAttachments) {
  TDeroroModuleOptions options("");
  options.SetLogPath("/tmp/Quill.dlf");
  options.SetSendFlags(sendflag::Screenshot | sendflag::XmlCopy | sendflag::LastHtmlPage | sendflag::TimeStampInNames);
  options.SetAttachedFileNames(" a.txt ;;%QUILL_ATTACH%/b.txt");
  ::setenv("QUILL_ATTACH", "/data", 1);
  TReportContext context;
  context.TimeStamp = 1767323045;
  context.ModuleBase = 0x5555AAAA0000;
  TLogManager manager(options, context);
  // The report's files lie in a folder of its own in the temporary folder.
  const std::string tmp = ExtractFilePath(manager.ArchiveFileName());
  ASSERT_EQ(tmp.substr(0, TemporaryFolder().size()), TemporaryFolder());
  EXPECT_EQ(manager.ArchiveFileName(), tmp + "BugReport.zip");
  EXPECT_EQ(manager.XMLFileName(), tmp + "Quill.xml");
  EXPECT_EQ(manager.LastHTMLPageFileName(), "");  // no page captured
  EXPECT_EQ(manager.ProcessTempFileName().substr(TemporaryFolder().size() + 8), "00005555AAAA0000.bin");
  std::tm local{};
  localtime_r(&context.TimeStamp, &local);
  char stamp[32];
  std::strftime(stamp, sizeof stamp, "%Y%m%d%H%M%S", &local);
  EXPECT_EQ(manager.MakeOutputFileName("/x/BugReport.zip"), std::string("BugReport__") + stamp + ".zip");
  std::vector<std::string> list;
  manager.BuildAttachmentList(list, false);
  EXPECT_EQ(list, (std::vector<std::string>{"a.txt", "/data/b.txt", tmp + "Quill.dlf", tmp + "Screenshot.png",
                                            tmp + "Quill.xml"}));
  options.SetAppendReportToMessage(true);
  manager.BuildAttachmentList(list, true);
  EXPECT_EQ(list.size(), 4u);  // the report travels in the mail body
  // A screenshot the user left out is not named for the archive.
  manager.SetScreenshotWanted(false);
  EXPECT_EQ(manager.ScreenshotFileName(), "");
  manager.BuildAttachmentList(list, false);
  EXPECT_EQ(std::count(list.begin(), list.end(), tmp + "Screenshot.png"), 0);
}

// A log that cannot take the report (here a file size limit, as a full disk
// would) is left as it was; the report goes alone into a log of the same
// name in a folder of its own in the temporary folder, which later saves of
// the same report use. Where nothing can be written the save fails.
TEST(LogManager, AReportTheLogCannotTakeGoesToTheTemporaryFolder) {
  const TTemporaryFolder temporary("movedlog");
  const fs::path log = temporary.Path / "own" / "Quill.dlf";
  fs::create_directories(log.parent_path());
  {
    TLogFile own(log.string(), false);
    while (own.AllText().size() < 64 * 1024) own.AddReport(MakeReport("0001"), -1);
    own.Save();
  }
  const std::string big = ReadAll(log);
  TDeroroModuleOptions options("");
  options.SetLogPath(log.string());
  TReportContext context;
  TLogManager manager(options, context);
  {
    const TFileSizeLimit limit(big.size() + 100);
    ASSERT_TRUE(limit.IsActive());
    manager.OpenSharedLog();
    manager.SharedLogFile->AddReport(MakeReport("BEEF"), -1);
    manager.SaveSharedLog(manager.SharedLogFile->ReportCount() - 1, -1);
  }
  EXPECT_EQ(ReadAll(log).size(), big.size());
  EXPECT_EQ(ReadAll(log), big);
  const std::string moved = manager.MovedLog();
  ASSERT_FALSE(moved.empty());
  EXPECT_EQ(fs::path(moved).filename(), "Quill.dlf");
  EXPECT_EQ(fs::path(moved).parent_path().parent_path(), temporary.Path);
  EXPECT_NE(manager.MoveReason().find("Quill.dlf"), std::string::npos) << manager.MoveReason();
  manager.CloseSharedLog();
  manager.OpenSharedLog();  // the report's log from now on
  ASSERT_EQ(manager.SharedLogFile->ReportCount(), 1);
  EXPECT_EQ(manager.SharedLogFile->IndexOfReport(MakeReport("BEEF")), 0);
  manager.CloseSharedLog();

  // Nowhere to go: the temporary folder takes nothing either.
  TLogManager second(options, context);
  ::setenv("TMPDIR", (temporary.Path / "missing" / "deeper").c_str(), 1);
  const TFileSizeLimit limit(big.size() + 100);
  second.OpenSharedLog();
  second.SharedLogFile->AddReport(MakeReport("BEEF"), -1);
  EXPECT_THROW(second.SaveSharedLog(second.SharedLogFile->ReportCount() - 1, -1), std::exception);
  EXPECT_TRUE(second.MovedLog().empty());
}

// The report logged before the dialog is found again after a save and a
// load, however its line breaks and its end were written.
TEST(LogFile, AReportIsFoundReplacedAndDeletedInPlace) {
  const fs::path file = TempTestPath("inplace.dlf");
  fs::remove(file);
  const std::string first = MakeReport("0001"), second = MakeReport("0002") + "\r\n", third = MakeReport("0003");
  {
    TLogFile log(file.string(), false);
    for (const std::string& report : {first, second, third}) log.AddReport(report, -1);
    log.Save();
  }
  TLogFile log(file.string(), false);
  ASSERT_EQ(log.ReportCount(), 3);
  EXPECT_EQ(log.IndexOfReport(second), 1);
  EXPECT_EQ(log.IndexOfReport(third), 2);
  EXPECT_EQ(log.IndexOfReport(MakeReport("0004")), -1);
  EXPECT_EQ(log.IndexOfReport(""), -1);
  log.ReplaceReport(1, MakeReport("0005"));
  log.DeleteReport(0);
  log.DeleteReport(7);  // no such report: nothing happens
  EXPECT_EQ(log.IndexOfReport(MakeReport("0005")), 0);
  EXPECT_EQ(log.IndexOfReport(third), 1);
  EXPECT_EQ(log.IndexOfReport(second), -1);
  fs::remove(file);
}

// Two reports at once (two programs, or a second one while the first is
// sent) wrote over each other's archive, screenshot and log copy when all
// lay in the temporary folder under fixed names.
TEST(LogManager, EachReportKeepsItsFilesInAFolderOfItsOwn) {
  const TTemporaryFolder temporary("reportfolders");
  const fs::path& tmp = temporary.Path;
  TDeroroModuleOptions options("");
  options.SetLogPath((tmp / "Quill.dlf").string());
  options.SetSendFlags(sendflag::Screenshot);
  auto first = std::make_unique<TLogManager>(options, TReportContext{});
  TLogManager second(options, TReportContext{});
  const std::string folder = ExtractFilePath(first->ArchiveFileName());
  EXPECT_NE(folder, ExtractFilePath(second.ArchiveFileName()));
  EXPECT_EQ(fs::path(folder).parent_path().parent_path(), tmp);
  EXPECT_EQ(fs::status(folder).permissions() & fs::perms::all, fs::perms::owner_all);
  // The names the recipient sees stay as they were.
  for (const std::string& name : {first->ArchiveFileName(), first->ScreenshotFileName(), first->LogCopyFileName()})
    EXPECT_EQ(ExtractFilePath(name), folder);
  EXPECT_EQ(ExtractFileName(first->ScreenshotFileName()), "Screenshot.png");
  EXPECT_EQ(ExtractFileName(first->LogCopyFileName()), "Quill.dlf");

  WriteAll(first->ArchiveFileName(), "first");
  WriteAll(second.ArchiveFileName(), "second");
  EXPECT_EQ(ReadAll(first->ArchiveFileName()), "first");
  // A sending thread's copy shares the folder; the folder goes with the
  // last holder, and what the clean-up left goes with it.
  {
    TLogManager sending(*first, options);
    EXPECT_EQ(sending.ArchiveFileName(), first->ArchiveFileName());
    first.reset();
    sending.ReleaseReportFolder();  // not empty: it stays
    EXPECT_EQ(ReadAll(sending.ArchiveFileName()), "first");
  }
  EXPECT_FALSE(fs::exists(folder));
  EXPECT_EQ(ReadAll(second.ArchiveFileName()), "second");
  // Emptied by the delivery's clean-up, the folder goes at once; a later
  // name makes a new one.
  const std::string emptied = ExtractFilePath(second.ArchiveFileName());
  fs::remove(second.ArchiveFileName());
  second.ReleaseReportFolder();
  EXPECT_FALSE(fs::exists(emptied));
  EXPECT_TRUE(fs::is_directory(ExtractFilePath(second.ArchiveFileName())));
}

TEST(LogItem, SectionsAlignAndDropEmptyOnes) {
  TLogItem item(0);
  item.AddSection("Application");
  item.AddField("Start Date", "today", true);
  item.AddField("Name", "Quill", true);
  item.AddField("Parameters", "two\r\nlines: here", true);
  item.AddSection("Hidden");
  item.AddField("Secret", "x", false);
  item.AddSection("Computer");
  item.AddField("Name", "box", false);
  item.AddField("Total Memory", "8 GB", true);
  EXPECT_EQ(item.GetText(),
            "Application:\r\n"
            "-----------------------------\r\n"
            "  1.1 Start Date: today\r\n"
            "  1.2 Name      : Quill\r\n"
            "  1.3 Parameters: two\r\n"
            "                  lines:_here\r\n"
            "\r\n"
            "Computer:\r\n"
            "------------------------\r\n"
            "  3.2 Total Memory: 8 GB\r\n");
}

TEST(XmlBuilder, EscapesByCodePoint) {
  struct TCase {
    std::string Text, Expected;
  };
  const TCase cases[] = {
      {"a&b", "a&#038;b"},
      {"<x>", "&#060;x&#062;"},
      {"\"'", "&#034;&#039;"},
      {"\r\n\t", "&#013;&#010;&#009;"},
      {"\x01\x1F", "  "},  // not allowed in XML even as references
      {"caf\xC3\xA9", "caf&#233;"},
      {"\xE2\x82\xAC", "&#8364;"},
      {"\xF0\x9F\x98\x80", "&#128512;"},
      {"x\xE9y", "x&#233;y"},  // a byte that starts no sequence stands for itself
      {"\x7F", "&#127;"},
      {"Az 09 ", "Az 09 "},
  };
  for (const TCase& c : cases) EXPECT_EQ(XmlEscape(c.Text), c.Expected) << c.Text;
  TXMLItem root("Doc");
  root.AddChild("Empty");
  TXMLItem* line = root.AddChild("Line");
  line->AddAttribute("A", "1");
  line->AddChild("Deep")->AddAttribute("B", "<");
  EXPECT_EQ(root.AsText(), "<Doc>\r\n  <Empty/>\r\n  <Line A=\"1\">\r\n    <Deep B=\"&#060;\"/>\r\n  </Line>\r\n</Doc>\r\n");
}

TEST(LogFile, XmlCopyOfEveryVersion) {
  TTempLog log("xml.dlf");
  TTempLog xml("xml.xml");
  WriteAll(log.Path, MakeReport("0001", "6.1.04", true, "bad <value> & \x01 caf\xC3\xA9\r\nsecond: line") +
                         "\r\n\r\n\r\n\r\n" + MakeReport("0002", "5.2") + "\r\n\r\n\r\n\r\n" +
                         MakeReport("0003", "4.9") + "\r\n\r\n\r\n\r\n");
  TLogFile file(log.Path, true);
  ASSERT_EQ(file.ReportCount(), 3);
  const std::string current = file.ReportAsXml(0);
  for (const char* expected :
       {"<Log Version=\"6.1.04\">", "    <Group ID=\"2\" Label=\"Exception\">",
        "<Line ID=\"2.6\" Label=\"Message\" Value=\"bad &#060;value&#062; &#038;   caf&#233;&#013;&#010;second: line\"/>",
        "<ExceptionThread ID=\"4242\" Priority=\"0\" Class=\"\" MainThread=\"True\">",
        "<Line Address=\"00005555AAAA0010\" Module=\"Quillorane\" Unit=\"Main.cpp\" Class=\"TMain\" "
        "Procedure=\"Open1Click\" Number=\"120\" Offset=\"3\"/>",
        "<RunningThread ID=\"4243\" Priority=\"0\" Class=\"QThread\" MainThread=\"False\">",
        "<Module Handle=\"00005555AAAA0000\" Name=\"Quillorane\" Description=\"Trends\" Version=\"3.31\" Size=\"100\" "
        "Modified=\"2026-12-12 09:00:00\" Path=\"/opt/q\"/>",
        "<Process ID=\"4242\" Name=\"Quillorane\"", "Threads=\"3\" Path=\"/opt/q\"/>",
        "<Line Address=\"00005555AAAA0010\" Command=\"mov rax, [rbx]     \" Comment=\" Main.cpp 120\"/>",
        "<Line Address=\"\" Command=\"\" Comment=\" TMain.Open1Click\"/>",
        "<Line Address=\"00005555AAAA0014\" Command=\"ret\" Comment=\"\"/>",
        "<Registers RAX=\"0000000000000000\" RCX=\"0000000000000002\" RDX=\"0000000000000003\" "
        "RDI=\"00007FFF00000000\"",
        "<Line Address=\"00007FFF00000101\" Value=\"0000000000000042\"/>",
        "<Line Address=\"00005555AAAA0011\" Bytes=\"48 8B 03 C3 00 00 00 00 00 00 00 00 00 00 00 00\" "
        "Chars=\"H...............\"/>"})
    EXPECT_NE(current.find(expected), std::string::npos) << expected << "\n" << current;
  EXPECT_EQ(current.find("RBX="), std::string::npos);  // an unread register is left out
  EXPECT_EQ(current.find("HoToReproduce"), std::string::npos);
  // 5.2: no processes or assembler sections yet.
  const std::string v52 = file.ReportAsXml(1);
  EXPECT_NE(v52.find("<Processes/>"), std::string::npos);
  EXPECT_NE(v52.find("<Assembler/>"), std::string::npos);
  EXPECT_NE(v52.find("<Registers RAX="), std::string::npos);  // the CPU block follows the modules
  EXPECT_EQ(v52.find("HoToReproduce"), std::string::npos) << v52;
  // 4.9: the exception thread exists before any thread header, and a how-to element.
  const std::string v49 = file.ReportAsXml(2);
  EXPECT_NE(v49.find("<CallStack>\r\n    <ExceptionThread"), std::string::npos) << v49;
  EXPECT_NE(v49.find("<HoToReproduce Text="), std::string::npos);
  file.SaveAsXML(xml.Path);
  const std::string doc = ReadAll(xml.Path);
  EXPECT_TRUE(doc.starts_with("<Doc>\r\n  <Log Version=\"6.1.04\">\r\n    <General>\r\n"));
  EXPECT_TRUE(doc.ends_with("  </Log>\r\n</Doc>\r\n"));
  if (std::system("command -v xmllint >/dev/null 2>&1") != 0) GTEST_SKIP() << "xmllint is not installed";
  EXPECT_EQ(std::system(("xmllint --noout " + xml.Path.string()).c_str()), 0);
}

TEST(LogFile, EncipheredNamesInTheXmlCopy) {
  const std::string phrase = "unit test";
  SetCipherKey(phrase);
  // Texts under eight bytes are only XORed with the enciphered first
  // chaining block, so the decipher step enciphers them too.
  auto encipher = [](std::string plain) {
    DecryptBuffer(plain.data(), plain.data(), plain.size());
    return Base64Encode(plain);
  };
  TTempLog log("cipher.dlf");
  std::string report = MakeReport("0001");
  report = ReplaceAll(report, "Main.cpp    |TMain |Open1Click      ",
                      "?p" + encipher("Main") + "|      |?" + encipher("A.b") + "   ");
  report = ReplaceAll(report, "Loader.cpp  |TLoad |Run             ", "?p" + encipher("L-x") + "|      |?" +
                                                                         encipher("Run") + "   ");
  report = ReplaceAll(report, "|            |      |main", "|?|?|?");
  WriteAll(log.Path, report + "\r\n\r\n\r\n\r\n");
  TLogFile file(log.Path, true);
  const std::string plain = file.ReportAsXml(0);
  EXPECT_NE(plain.find("Unit=\"?p"), std::string::npos);  // no pass phrase: names as stored
  file.PassPhrase = phrase;
  const std::string deciphered = file.ReportAsXml(0);
  EXPECT_NE(deciphered.find("Unit=\"Main.cpp\" Class=\"A\" Procedure=\"b\""), std::string::npos) << deciphered;
  // A cell of a lone "?" deciphers to nothing and is kept.
  file.PassPhrase = phrase;
  // "L-x" holds a character no name holds: the stored cells stay.
  EXPECT_NE(deciphered.find("Unit=\"?p" + encipher("L-x") + "\""), std::string::npos);
}

TEST(LogFile, ASecondProcessWaitsForTheLock) {
  TTempLog log("lock.dlf");
  int ready[2];
  ASSERT_EQ(::pipe(ready), 0);
  const pid_t child = ::fork();
  if (child == 0) {
    int status = 1;
    try {
      TLogFile file(log.Path, false);
      char go = 1;
      if (::write(ready[1], &go, 1) != 1) ::_exit(2);
      std::this_thread::sleep_for(std::chrono::milliseconds(300));
      file.AddReport(MakeReport("C001"), 32);
      file.Save();
      status = 0;
    } catch (...) {
    }
    ::_exit(status);
  }
  char go;
  ASSERT_EQ(::read(ready[0], &go, 1), 1);
  {
    // Opened while the other process holds the log: this waits, then sees its report.
    TLogFile file(log.Path, false);
    EXPECT_EQ(file.ReportCount(), 1);
    file.AddReport(MakeReport("P001"), 32);
    file.Save();
  }
  int status = 0;
  ::waitpid(child, &status, 0);
  EXPECT_TRUE(WIFEXITED(status) && WEXITSTATUS(status) == 0);
  TLogFile file(log.Path, true);
  EXPECT_EQ(file.ReportCount(), 2);
  ::close(ready[0]);
  ::close(ready[1]);
}

TEST(LogManager, ExportsTheLogCopyAsXml) {
  const TTemporaryFolder temporary("tmpdir");
  const fs::path& tmp = temporary.Path;
  TDeroroModuleOptions options("");
  options.SetLogPath((tmp / "Quill.dlf").string());
  options.SetSendFlags(sendflag::XmlCopy | sendflag::LastHtmlPage);
  TReportContext context;
  context.HtmlPageCaptured = true;
  TLogManager manager(options, context);
  // The delivery copies the log beside the report's other files.
  WriteAll(manager.LogCopyFileName(), MakeReport("0001") + "\r\n\r\n\r\n\r\n");
  manager.ExportLogAsXML();
  EXPECT_EQ(ExtractFileName(manager.XMLFileName()), "Quill.xml");
  const std::string xml = ReadAll(manager.XMLFileName());
  EXPECT_TRUE(xml.starts_with("<Doc>\r\n  <Log Version=\"6.1.04\">")) << xml.substr(0, 40);
  manager.SaveLastHTMLPage("<html></html>");
  EXPECT_EQ(ReadTextFile(manager.LastHTMLPageFileName()), "<html></html>");
  EXPECT_EQ(ReadTextFile((tmp / "missing").string()), "");
  EXPECT_EQ(ReadTextFile(""), "");
}
