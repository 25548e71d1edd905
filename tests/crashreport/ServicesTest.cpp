// The reporter's small services: virtual files and published options, the
// mail date, the memory reserve, restarting, and its own failure reports.
#include <gtest/gtest.h>

#include <fcntl.h>
#include <sys/mman.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <filesystem>
#include <fstream>
#include <string>
#include <vector>

#include "capture/SafeMemory.h"
#include "delivery/LogFile.h"
#include "delivery/ReportDelivery.h"
#include "report/GeneralRoutines.h"
#include "ui/InternalFailure.h"
#include "ui/ModuleOptions.h"
#include "ui/ProcessServices.h"
#include "ui/SharedMemory.h"

using namespace crashreport;

TEST(Services, MailDateTextGivesTheZoneInWholeHours) {
  std::tm t{};
  // The tm fields count years from 1900, months from 0 and weekdays from Sunday as 0, so these
  // values read as Sunday, 13 December 2026.
  t.tm_year = 2026 - 1900;
  t.tm_mon = 11;
  t.tm_mday = 13;
  t.tm_wday = 0;
  t.tm_hour = 3;
  t.tm_min = 5;
  t.tm_sec = 9;
  EXPECT_EQ(MailDateText(t, 1), "Sun, 13 Dec 2026 03:05:09 +0100");
  // The zone is written behind the time as it stands: 03:05:09 is the same in all four texts. The
  // sign comes first, then two digits of hours and 00, so -10 gives -1000 and 1 gives +0100.
  EXPECT_EQ(MailDateText(t, -10), "Sun, 13 Dec 2026 03:05:09 -1000");
  EXPECT_EQ(MailDateText(t, 0), "Sun, 13 Dec 2026 03:05:09 +0000");
  EXPECT_EQ(MailDateText(t, 12), "Sun, 13 Dec 2026 03:05:09 +1200");
}

TEST(Services, PublishedOptionsReachOtherReadersInFull) {
  // A made-up handle. It is part of the block's name, so the tests that publish or create blocks
  // take different numbers and do not meet each other's.
  constexpr TModuleHandle Module = 0x7F00DEAD0000;
  TDeroroModuleOptions reader("");
  reader.SetOwnerModule(Module);
  // 5 differs from the 11 and 12 published below, so the reader's capacity tells which stream it
  // took last, if it took one.
  reader.SetLogCapacity(5);
  // Nothing published: nothing opens, the options stay.
  EXPECT_FALSE(OpenVirtualFile(Module, 0));
  EXPECT_FALSE(RefreshOptions(reader));
  EXPECT_EQ(reader.LogCapacity(), 5);

  TDeroroModuleOptions publisher("");
  publisher.SetOwnerModule(Module);
  publisher.SetLogCapacity(11);
  PublishOptions(publisher);
  EXPECT_TRUE(RefreshOptions(reader));
  EXPECT_EQ(reader.LogCapacity(), 11);

  // A reader holds the block while a longer stream is published.
  TVirtualFile held = OpenVirtualFile(Module, 0);
  ASSERT_TRUE(held);
  // Copied before the next publish, because the held block has to keep this size while a new one
  // takes over its name.
  const size_t oldSize = held.Size;
  publisher.SetText(0, std::string(3000, 'x'));
  publisher.SetLogCapacity(12);
  PublishOptions(publisher);
  EXPECT_EQ(held.Size, oldSize);
  CloseVirtualFile(held);
  TVirtualFile fresh = OpenVirtualFile(Module, 0);
  ASSERT_TRUE(fresh);
  // The bound is 2900 and not 3000, which leaves up to 100 bytes for whatever the long text
  // replaces in the stream.
  EXPECT_GT(fresh.Size, oldSize + 2900);  // the size word carries the new size
  CloseVirtualFile(fresh);
  EXPECT_TRUE(RefreshOptions(reader));
  EXPECT_EQ(reader.LogCapacity(), 12);
  // Comparing the whole text shows that the reader got the stream to its end and did not stop at
  // the old size.
  EXPECT_EQ(reader.RawText(0), std::string(3000, 'x'));
  WithdrawPublishedOptions(Module);
  EXPECT_FALSE(OpenVirtualFile(Module, 0));
  // The name is a slash, the process id in 8 hex digits and the module in 16, both filled up with
  // zeros. The two literals join into one.
  EXPECT_EQ(VirtualFileName(0x1234, 0xAB), "/00001234" "00000000000000AB");
}

// The block's name is open to every user. One that is not this user's, or
// that others may read or write, is neither read nor written.
TEST(Services, ABlockOthersCanReachIsRefused) {
  constexpr TModuleHandle Module = 0x7F00CAFE0000;
  TDeroroModuleOptions publisher("");
  publisher.SetOwnerModule(Module);
  publisher.SetLogCapacity(17);
  struct TCase {
    mode_t Mode;
    bool OtherOwner;
  };
  // The first three modes give others read access, the group read and write access, and others
  // write access. The last keeps 0600, so there the owner alone is what must lead to the refusal.
  const TCase cases[] = {{0644, false}, {0660, false}, {0602, false}, {0600, true}};
  for (const TCase& c : cases) {
    SCOPED_TRACE(testing::Message() << std::oct << c.Mode << (c.OtherOwner ? " another user's" : ""));
    if (c.OtherOwner && ::geteuid() != 0) {
      continue;  // only the superuser can give a block away
    }
    PublishOptions(publisher);
    const std::string name = VirtualFileName(::getpid(), Module);
    // The descriptor stays on this very block until the round ends, so both fstat calls look at
    // the same one even if its name were removed or given to a new block.
    const int fd = ::shm_open(name.c_str(), O_RDWR, 0);
    ASSERT_GE(fd, 0);
    // fchmod sets the mode exactly as given; a mode passed when creating the block would be cut by
    // the process's umask.
    ASSERT_EQ(::fchmod(fd, c.Mode), 0);
    if (c.OtherOwner) {
      ASSERT_EQ(::fchown(fd, 65534, 65534), 0);
    }
    struct stat before;
    ASSERT_EQ(::fstat(fd, &before), 0);
    TDeroroModuleOptions reader("");
    reader.SetOwnerModule(Module);
    // Size 0 asks for the block that exists; the 4096 further down asks for a new one of that many
    // bytes.
    EXPECT_FALSE(OpenVirtualFile(Module, 0));
    EXPECT_FALSE(RefreshOptions(reader));
    // Compared with a fresh object instead of a number, so the check holds whatever the default
    // capacity is, as long as it is not the published 17.
    EXPECT_EQ(reader.LogCapacity(), TDeroroModuleOptions("").LogCapacity());
    // Made under the name between a publish's removal and its create.
    EXPECT_FALSE(OpenVirtualFile(Module, 4096));
    struct stat after;
    ASSERT_EQ(::fstat(fd, &after), 0);
    // Had the request for 4096 bytes taken over the refused block, its size would have changed.
    EXPECT_EQ(after.st_size, before.st_size);
    ::close(fd);
    WithdrawPublishedOptions(Module);
  }
  // Published again, the block is this user's alone and read back.
  PublishOptions(publisher);
  // A new reader starts from the defaults, so the 17 can only come from the block just published.
  TDeroroModuleOptions reader("");
  reader.SetOwnerModule(Module);
  EXPECT_TRUE(RefreshOptions(reader));
  EXPECT_EQ(reader.LogCapacity(), 17);
  WithdrawPublishedOptions(Module);
}

// A process killed outright leaves its published block; the blocks of
// ended processes are removed, those of running ones stay.
TEST(Services, BlocksOfEndedProcessesAreRemoved) {
  // The child ends at once and is then waited for. Without the wait it would stay a zombie that
  // still holds its process id and could pass for a running process.
  const pid_t ended = ::fork();
  // _exit leaves without running exit handlers or flushing the buffers copied from the parent, so
  // the child adds nothing to the test's output.
  if (ended == 0) ::_exit(0);
  // A failed fork gives -1, and waitpid would take that as a wait for whichever child ends first.
  ASSERT_GT(ended, 0);
  ::waitpid(ended, nullptr, 0);
  constexpr TModuleHandle Module = 0x7F00BEEF0000;
  std::vector<std::string> names;
  // The parent process serves as the running one: it is alive during the test and is not the
  // process that does the cleaning.
  for (const pid_t process : {ended, ::getppid()}) {
    names.push_back(VirtualFileName(process, Module));
    // Both blocks are made by hand with the same mode, owner and length of zero, so the process id
    // in the name is what tells them apart.
    const int fd = ::shm_open(names.back().c_str(), O_RDWR | O_CREAT, 0600);
    ASSERT_GE(fd, 0);
    ::close(fd);
  }
  RemoveEndedProcessesBlocks();
  // Linux shows shared memory objects as files under /dev/shm, and the name already begins with
  // the slash.
  EXPECT_FALSE(std::filesystem::exists("/dev/shm" + names[0]));
  EXPECT_TRUE(std::filesystem::exists("/dev/shm" + names[1]));
  // Takes away the block that was kept; for the one already removed shm_unlink just fails, which
  // does not matter here.
  for (const std::string& name : names) ::shm_unlink(name.c_str());
}

// The first release gives a known start whether or not a reserve was held before the test.
TEST(Services, MemoryReserveIsAddressSpaceWithoutAccess) {
  ReleaseMemory();
  EXPECT_FALSE(MemoryReserved());
  ReserveMemory();
  EXPECT_TRUE(MemoryReserved());
  ReleaseMemory();
  EXPECT_FALSE(MemoryReserved());
}

TEST(Services, RestartStartsTheCommandInItsFolderAndANewSession) {
  // The path is resolved because the shell's folder is compared with it as text, and the temporary
  // folder may be reached through a symbolic link.
  const std::string folder = std::filesystem::canonical(testing::TempDir()).string();
  const std::string out = folder + "/crash_restart.txt";
  // A file left by an earlier run could otherwise be read as this run's result.
  std::remove(out.c_str());
  // A descriptor the process would hand down (a log's lock, a socket);
  // high, where the shell opens none of its own.
  const int opened = ::open("/dev/null", O_RDONLY);
  // F_DUPFD takes the lowest free number from 50 up and leaves close-on-exec off, so the copy
  // would reach the new program unless the spawn closes it.
  const int inherited = ::fcntl(opened, F_DUPFD, 50);
  ::close(opened);
  ASSERT_GE(inherited, 50);
  const std::string descriptor = "/proc/$$/fd/" + std::to_string(inherited);
  // The shell writes four words: its folder, its process id, its session id (field 6 of the stat
  // file) and whether the descriptor is there, for example "/tmp 4711 4711 closed". The output
  // name is relative, so the file lands where the test looks only if the folder was set.
  TRestartCommand command{"/bin/sh",
                          {"sh", "-c",
                           "echo $(pwd) $$ $(cut -d' ' -f6 /proc/$$/stat) $(test -e " + descriptor +
                               " && echo kept || echo closed) > crash_restart.txt"},
                          folder};
  const pid_t child = SpawnDetached(command);
  ::close(inherited);
  ASSERT_GT(child, 0);
  // The wait relies on the returned process being a direct child; a new session does not change
  // its parent. After the wait the output file is complete.
  int status = 0;
  ::waitpid(child, &status, 0);
  std::ifstream in(out);
  std::string where, pid, session, handed;
  in >> where >> pid >> session >> handed;
  EXPECT_EQ(where, folder);
  EXPECT_EQ(pid, session);  // it leads its own session
  EXPECT_EQ(handed, "closed");
  std::remove(out.c_str());

  const pid_t ended = ::fork();
  // Runs in a child because the call ends the process; with false it has to end with status 1.
  if (ended == 0) RestartOrTerminate(false);
  ::waitpid(ended, &status, 0);
  EXPECT_TRUE(WIFEXITED(status));
  EXPECT_EQ(WEXITSTATUS(status), 1);
  // /proc/self/exe is a link to the running program, so it is resolved before the paths are
  // compared.
  EXPECT_EQ(RestartCommand().Program, std::filesystem::canonical("/proc/self/exe").string());
}

// The variables of a report (up to 32 KiB of it, with the user's and the
// computer's names) stay with the process that crashed.
TEST(Services, TheRestartCarriesNoReport) {
  const std::string folder = std::filesystem::canonical(testing::TempDir()).string();
  const std::string out = folder + "/crash_restart_env.txt";
  std::remove(out.c_str());
  const char* const reportVariables[] = {"_BugReport",       "_ExceptMsg",       "_ExceptModuleName",
                                         "_ExceptModuleDesc", "_ExceptModuleVer", "_MainModuleName",
                                         "_MainModuleDesc",   "_MainModuleVer",   "_LineBreak"};
  for (const char* name : reportVariables) ::setenv(name, "from the report", 1);
  ::setenv("_BugReportNot", "kept", 1);
  ::setenv("QUILL_RESTART_MARK", "kept", 1);
  const pid_t child = SpawnDetached({"/bin/sh", {"sh", "-c", "env > crash_restart_env.txt"}, folder});
  // Unset right after the spawn and before an assertion can leave the test, so later tests do not
  // inherit them; the child already has its own environment.
  for (const char* name : reportVariables) ::unsetenv(name);
  ::unsetenv("_BugReportNot");
  ::unsetenv("QUILL_RESTART_MARK");
  ASSERT_GT(child, 0);
  ::waitpid(child, nullptr, 0);
  std::ifstream in(out);
  std::vector<std::string> lines;
  for (std::string line; std::getline(in, line);) lines.push_back(line);
  std::remove(out.c_str());
  auto has = [&lines](const std::string& start) {
    // rfind with position 0 matches at the start of the line and nowhere else.
    return std::any_of(lines.begin(), lines.end(), [&start](const std::string& l) { return l.rfind(start, 0) == 0; });
  };
  for (const char* name : reportVariables) EXPECT_FALSE(has(std::string(name) + "=")) << name;
  // This name begins with "_BugReport", so the removal has to compare whole names. The second
  // variable shows that the rest of the environment is handed on.
  EXPECT_TRUE(has("_BugReportNot=kept"));
  EXPECT_TRUE(has("QUILL_RESTART_MARK=kept"));
}

namespace {

// Records the delivery's messages in a file (they are told in a child
// process that ends).
class TMessageFile final : public TDeliveryDisplay {
public:
  explicit TMessageFile(std::string name) : Name(std::move(name)) {}
  TSendProgressView* ShowProgress(TPipelineContext&, bool) override { return nullptr; }
  void ShowMessage(const std::string& caption, const std::string& text, bool error) override {
    // The stream is a temporary: it opens, appends and closes within this statement, so the text
    // is in the file even if the process then ends without running destructors.
    std::ofstream(Name, std::ios::app) << (error ? "error " : "information ") << caption << " | " << text << "\n";
  }

private:
  std::string Name;
};

// Restarts (action 2) in a child started in a folder that is gone by then:
// what it said, through the display when one is given, else on standard
// error, and its exit status.
std::string FailedRestart(bool display, int& status) {
  const std::string base = std::filesystem::canonical(testing::TempDir()).string();
  // Built before the fork with the test's own process id, which keeps parallel runs apart and lets
  // the caller put the same name together again.
  const std::string folder = base + "/crash_gone" + std::to_string(::getpid());
  const std::string said = base + "/crash_restart_said" + std::to_string(::getpid()) + ".txt";
  std::remove(said.c_str());
  std::filesystem::create_directories(folder);
  const pid_t child = ::fork();
  if (child == 0) {
    const int err = ::open(said.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0600);
    ::dup2(err, 2);
    // Status 9 means the folder could not be entered, 8 at the end that the action returned. The
    // caller expects 1, so both show up as failures.
    if (::chdir(folder.c_str()) != 0) ::_exit(9);
    // Start-up is recorded while the folder still exists and the folder is removed after that, so
    // the restart aims at a folder that is gone.
    RecordStartUp();
    ::rmdir(folder.c_str());
    // The display writes to the same file as standard error, so the caller reads one text in both
    // cases.
    TMessageFile messages(said);
    if (display) SetDeliveryDisplay(&messages);
    TDeroroModuleOptions options("");
    TDialogState dialog;
    dialog.TerminateRequested = true;
    dialog.RequestedAction = 2;
    TPipelineContext context;
    context.Options = &options;
    context.Dialog = &dialog;
    FinishRequestedAction(context);
    ::_exit(8);
  }
  ::waitpid(child, &status, 0);
  std::ifstream in(said);
  // The parentheses around the first iterator keep the line from being parsed as a function
  // declaration.
  const std::string text((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
  std::remove(said.c_str());
  std::filesystem::remove_all(folder);
  return text;
}

}  // namespace

// A restart that cannot start (its folder or its program file is gone)
// tells the user before the program ends.
TEST(Services, ARestartThatCannotStartSaysSo) {
  for (const bool display : {true, false}) {
    SCOPED_TRACE(display ? "message box" : "standard error");
    int status = 0;
    const std::string said = FailedRestart(display, status);
    // On failure the raw wait status is printed, in which an exit with 9 reads 2304 (9 times 256).
    EXPECT_TRUE(WIFEXITED(status) && WEXITSTATUS(status) == 1) << status;
    // With a display the text has the form written by TMessageFile, "error Error occurred | The
    // application ..."; on standard error the caption stands on a line of its own.
    EXPECT_NE(said.find(std::string(display ? "error " : "") + "Error occurred" + (display ? " | " : "\n") +
                        "The application could not be restarted: "),
              std::string::npos)
        << said;
    EXPECT_NE(said.find("/crash_gone" + std::to_string(::getpid()) + ": No such file or directory."), std::string::npos)
        << said;
  }
}

TEST(Services, OwnFailuresGoToTheDebugOutputAndTheLogFile) {
  std::vector<std::string> lines;
  // The handler refers to the local list, so it has to be taken out again before the test ends.
  SetDebugOutput([&lines](const std::string& line) { lines.push_back(line); });
  ReportWarning(eeEmailSMTPError, "no route", 0x1234);
  EXPECT_EQ(LastError().Code, eeEmailSMTPError);
  EXPECT_EQ(LastError().Text, "no route");
  ASSERT_EQ(lines.size(), 1u);
  EXPECT_EQ(lines[0], "[WARNING] - Code: eeEmailSMTPError - Address: 0000000000001234 - Message: \"no route\"");
  TFailure failure;
  ReportGeneralError(eeShowError, "GUI", failure);
  // Without an exception the text is made from the section's name; with one, as below, the name
  // goes in brackets before the exception's message.
  EXPECT_EQ(LastError().Text, "General 'GUI' error.");
  failure.IsException = true;
  failure.Message = "boom";
  failure.ClassName = "EQuillError";
  ReportGeneralError(eeShowError, "Console", failure);
  EXPECT_EQ(LastError().Text, "[Console] boom");
  ClearLastError();
  EXPECT_EQ(LastError().Code, eeNone);

  failure.Address = reinterpret_cast<uintptr_t>(&ReserveMemory) + 5 + 16;
  const std::string text = InternalFailureText("7", failure, "Debian", "Sun, 13 Dec 2026 03:05:09 +0100", "dump\r\n");
  const std::vector<std::string> parts = SplitCrLf(text);
  // The labels are compared as line starts, in this order, since the tool, dump and address differ
  // between machines. The version is spelled out and has to follow the program's.
  const char* labels[] = {"Version   : 6.1.04", "Date      : Sun, 13 Dec 2026", "OS        : Debian", "Tool      : ",
                          "Dump      : $", "Section   : 7", "LastExcept: ", "Address   : $", "Exception : EQuillError",
                          "Message   : boom", "Call Stack: dump"};
  // The loop reads eleven parts by index, so a shorter text has to stop the test here.
  ASSERT_GE(parts.size(), 11u);
  for (size_t i = 0; i < 11; ++i) EXPECT_EQ(parts[i].rfind(labels[i], 0), 0u) << parts[i];

  lines.clear();
  const std::string file = ReportInternalFailure("7", failure, true);
  ASSERT_FALSE(file.empty());
  EXPECT_EQ(ExtractFileExt(file), ".log");
  ASSERT_EQ(lines.size(), 1u);
  EXPECT_EQ(lines[0].rfind("[ERROR] - Section: 7 - Address: ", 0), 0u);
  std::remove(file.c_str());
  failure.IsAbort = true;  // aborts are not failures
  lines.clear();
  EXPECT_EQ(ReportInternalFailure("7", failure, true), "");
  EXPECT_TRUE(lines.empty());
  SetDebugOutput(nullptr);
}

TEST(Services, AddressTextAndStackDumpNameTheModule) {
  // One byte past the start, so the address lies within the function and has to be traced back to
  // the test program it is linked into.
  const std::string text = AddressText(reinterpret_cast<uintptr_t>(&ReserveMemory) + 1);
  EXPECT_EQ(text[0], '$');
  EXPECT_NE(text.find(ExtractFileName(ProgramFileName())), std::string::npos) << text;
  const std::string dump = InternalStackDump();
  const size_t second = dump.find("\r\n");
  ASSERT_NE(second, std::string::npos);
  // The stack may be a single line. If there is a second, it begins with 12 blanks instead of a
  // frame number.
  if (second + 2 < dump.size()) {
    EXPECT_EQ(dump.substr(second + 2, 12), std::string(12, ' '));
  }
  EXPECT_EQ(dump.substr(0, 4), "00 $");
}

namespace {
// Each answer differs from what comes without installed services: 42 against 0 for the window, 1
// against -1 for the left edge.
struct TFakeWindows : TWindowServices {
  std::string Copied;
  uintptr_t MainWindowOfProcess() override { return 42; }
  TWindowRect ProcessWindowsRect() override { return {1, 2, 3, 4}; }
  void SnapshotProcessWindows() override {}
  bool IsNewWindow(uintptr_t) override { return true; }
  void CopyTextToClipboard(const std::string& text) override { Copied = text; }
};
}  // namespace

TEST(Services, WindowServicesAnswerNoneUntilInstalled) {
  EXPECT_EQ(WindowServices().MainWindowOfProcess(), 0u);
  EXPECT_EQ(WindowServices().ProcessWindowsRect().Left, -1);
  TFakeWindows fake;
  SetWindowServices(&fake);
  EXPECT_EQ(WindowServices().MainWindowOfProcess(), 42u);
  WindowServices().CopyTextToClipboard("report");
  EXPECT_EQ(fake.Copied, "report");
  // The installed pointer refers to a local object, so it is taken back before that object goes.
  SetWindowServices(nullptr);
  EXPECT_EQ(WindowServices().MainWindowOfProcess(), 0u);
}
