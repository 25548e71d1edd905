// The crash dialogs on a real X server (an Xvfb started here): a window
// program that fails on its GUI thread shows the short dialog, "click
// here." opens the detailed one, and the scripted choices reach the log
// file and the mail; the send window and the result message follow.
// Skips when Xvfb is not installed.
#include <gtest/gtest.h>

#include <fcntl.h>
#include <poll.h>
#include <signal.h>
#include <spawn.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <atomic>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <sstream>
#include <string>
#include <thread>
#include <vector>

#include <xcb/xcb.h>

#include "MailSink.h"
#include "delivery/Base64.h"
#include "TextFiles.h"

extern char** environ;

namespace {

// Starts a process in a group of its own (so the helpers it starts end
// with it), in folder when one is named; 0 when it cannot start.
pid_t Start(const std::vector<std::string>& arguments, const std::vector<std::string>& environment,
            int keepFd = -1, const std::string& folder = {}) {
  std::vector<std::string> args = arguments;
  std::vector<char*> argv;
  for (std::string& a : args) argv.push_back(a.data());
  argv.push_back(nullptr);
  std::vector<std::string> env = environment;
  for (char** e = environ; *e; ++e) {
    const std::string entry = *e;
    const std::string name = entry.substr(0, entry.find('='));
    bool replaced = false;
    for (const std::string& own : environment) replaced = replaced || own.rfind(name + "=", 0) == 0;
    if (!replaced) env.push_back(entry);
  }
  std::vector<char*> envp;
  for (std::string& e : env) envp.push_back(e.data());
  envp.push_back(nullptr);
  posix_spawnattr_t attributes;
  posix_spawnattr_init(&attributes);
  posix_spawnattr_setflags(&attributes, POSIX_SPAWN_SETPGROUP);
  posix_spawnattr_setpgroup(&attributes, 0);
  posix_spawn_file_actions_t actions;
  posix_spawn_file_actions_init(&actions);
  const int null = ::open("/dev/null", O_WRONLY | O_CLOEXEC);
  if (keepFd < 0) posix_spawn_file_actions_adddup2(&actions, null, 1);
  if (!folder.empty()) posix_spawn_file_actions_addchdir_np(&actions, folder.c_str());
  pid_t pid = 0;
  if (::posix_spawnp(&pid, args[0].c_str(), &actions, &attributes, argv.data(), envp.data()) != 0) pid = 0;
  posix_spawn_file_actions_destroy(&actions);
  posix_spawnattr_destroy(&attributes);
  ::close(null);
  return pid;
}

// Waits for the process at most seconds; a process still running then is
// ended with its group and false returned.
bool WaitFor(pid_t pid, int seconds, int& status) {
  for (int i = 0; i < seconds * 20; ++i) {
    if (::waitpid(pid, &status, WNOHANG) == pid) return true;
    std::this_thread::sleep_for(std::chrono::milliseconds(50));
  }
  ::kill(-pid, SIGKILL);
  ::waitpid(pid, &status, 0);
  return false;
}

// An X server on a display number of its own choosing.
class TXvfb {
public:
  TXvfb() {
    int pipe[2];
    if (::pipe(pipe) != 0) return;
    ::fcntl(pipe[0], F_SETFD, FD_CLOEXEC);
    Pid = Start({"Xvfb", "-displayfd", std::to_string(pipe[1]), "-screen", "0", "1280x1024x24", "-nolisten", "tcp"},
                {}, pipe[1]);
    ::close(pipe[1]);
    std::string number;
    pollfd p{pipe[0], POLLIN, 0};
    char c;
    while (Pid && ::poll(&p, 1, 20000) > 0 && ::read(pipe[0], &c, 1) == 1 && c != '\n') number += c;
    ::close(pipe[0]);
    if (!number.empty()) Display = ":" + number;
  }
  ~TXvfb() {
    if (!Pid) return;
    ::kill(Pid, SIGTERM);
    int status;
    WaitFor(Pid, 10, status);
  }
  pid_t Pid = 0;
  std::string Display;
};

bool XvfbInstalled() {
  for (const char* folder : {"/usr/bin/", "/usr/local/bin/"})
    if (::access((std::string(folder) + "Xvfb").c_str(), X_OK) == 0) return true;
  return false;
}

// The attachment named name, decoded (empty when the mail has none).
std::string Attachment(const std::string& mail, const std::string& name) {
  const size_t header = mail.find("filename=\"" + name + "\"");
  if (header == std::string::npos) return {};
  const size_t from = mail.find("\r\n\r\n", header);
  const size_t to = mail.find("\r\n--", from);
  if (from == std::string::npos || to == std::string::npos) return {};
  std::string base64;
  for (char c : mail.substr(from, to - from))
    if (c != '\r' && c != '\n') base64 += c;
  return crashreport::Base64Decode(base64);
}

struct TCase {
  const char* Name;
  const char* Script;
  std::vector<std::string> Dialogs;  // the forms shown, in order
  bool Sent;
  const char* Steps;
  const char* Email;
  bool Copied;  // the report went to the clipboard
  bool Shot;    // the archive holds the screenshot
};

}  // namespace

TEST(CrashDialogsOnX, ACrashShowsTheDialogsAndTheChoicesReachTheReport) {
  if (!XvfbInstalled()) GTEST_SKIP() << "Xvfb is not installed";
  TXvfb server;
  ASSERT_FALSE(server.Display.empty()) << "Xvfb did not start";
  const std::filesystem::path folder =
      std::filesystem::path(testing::TempDir()) / ("crashgui" + std::to_string(::getpid()));
  std::filesystem::remove_all(folder);
  std::filesystem::create_directories(folder);
  const TCase cases[] = {
      {"short", "email=tester@example.org,steps=opened the data grid,send", {"ShortDialog"}, true,
       "opened the data grid", "tester@example.org", false, true},
      {"details", "steps=loaded a file,link;page=1,copy,ok", {"ShortDialog", "DetailedDialog"}, true, "loaded a file",
       "", true, true},
      {"dontsend", "steps=pressed Run,dontsend", {"ShortDialog"}, false, "pressed Run", "", false, false},
      // "Attach a Screenshot image" unticked: the picture stays home.
      {"noshot", "steps=left the picture out,link;noshot,ok", {"ShortDialog", "DetailedDialog"}, true,
       "left the picture out", "", false, false},
  };
  for (const TCase& c : cases) {
    SCOPED_TRACE(c.Name);
    const std::filesystem::path log = folder / (std::string(c.Name) + ".dlf");
    const std::filesystem::path record = folder / (std::string(c.Name) + ".record");
    // The report's temporary files have fixed names (BugReport.zip,
    // Screenshot.png): a folder of its own keeps parallel runs apart.
    const std::filesystem::path temporary = folder / (std::string(c.Name) + ".tmp");
    std::filesystem::create_directories(temporary);
    std::string mail;
    int status = 0;
    {
      // Waits as long as the crashed program may take to send.
      deliverytest::TLoopbackServer smtp(
          [&](deliverytest::TConnection& connection) { dialogstest::AcceptMail(connection, &mail); }, 1, 0, 120000);
      const pid_t fixture =
          Start({QUILL_GUI_FIXTURE, log.string(), std::to_string(smtp.Port)},
                {"DISPLAY=" + server.Display, "QT_QPA_PLATFORM=xcb", "XDG_CONFIG_HOME=" + folder.string(),
                 "TMPDIR=" + temporary.string(),
                 std::string("DEROROLOG_DIALOG_SCRIPT=") + c.Script, "DEROROLOG_DIALOG_RECORD=" + record.string()});
      ASSERT_NE(fixture, 0);
      ASSERT_TRUE(WaitFor(fixture, 120, status)) << "the crashed program did not end";
    }
    EXPECT_TRUE(WIFSIGNALED(status)) << status;  // the fault ends the program once reported

    const std::vector<std::string> shown = Lines(ReadFile(record));
    std::vector<std::string> dialogs;
    for (const std::string& line : shown) {
      if (line.rfind("DIALOG ", 0) != 0) continue;
      std::stringstream words(line.substr(7));
      std::string form, exposed;
      words >> form >> exposed;
      EXPECT_EQ(exposed, "exposed") << line;  // the X server mapped it
      dialogs.push_back(form);
      if (form == "DetailedDialog") {
        EXPECT_NE(line.find("| General, Call Stack"), std::string::npos) << line;
      }
    }
    EXPECT_EQ(dialogs, c.Dialogs);

    const std::string report = ReadFile(log);
    EXPECT_NE(report.find(c.Steps), std::string::npos) << "the steps are not in the log";
    // Logged before the dialog and completed after it: one report.
    size_t reports = 0;
    for (size_t at = report.find("Access violation at address"); at != std::string::npos;
         at = report.find("Access violation at address", at + 1))
      ++reports;
    EXPECT_EQ(reports, 1u);
    if (*c.Email) {
      EXPECT_NE(report.find(c.Email), std::string::npos) << "the e-mail is not in the log";
    }

    const bool copied = std::any_of(shown.begin(), shown.end(),
                                    [](const std::string& line) { return line.rfind("CLIPBOARD ", 0) == 0; });
    EXPECT_EQ(copied, c.Copied);
    const bool progress = std::find(shown.begin(), shown.end(), "PROGRESS SHOWN modal") != shown.end();
    EXPECT_EQ(progress, c.Sent);
    EXPECT_EQ(!mail.empty(), c.Sent);
    if (c.Sent) {
      // The archive travels with it: the log and the screenshot the
      // helper took of the crashed window.
      const std::string archive = Attachment(mail, "BugReport.zip");
      EXPECT_EQ(archive.rfind("PK\x03\x04", 0), 0u);
      EXPECT_EQ(archive.find("Screenshot.png") != std::string::npos, c.Shot);
      EXPECT_EQ(shown.back().rfind("MESSAGE information ", 0), 0u) << shown.back();
    }
  }
  std::filesystem::remove_all(folder);
}

// The dialog's terminate choice, ticked, ends the program; with
// TerminateButtonAction 2 it first starts it again with its arguments in
// its folder. Unticked, the program goes on. Offscreen: no X server needed.
TEST(CrashDialogsRestart, ATickedRestartStartsANewProcessAndEndsTheOldOne) {
  const std::filesystem::path folder =
      std::filesystem::path(testing::TempDir()) / ("crashrestart" + std::to_string(::getpid()));
  struct TCase {
    const char* Name;
    const char* Action;
    const char* Script;
    bool Ended, Restarted;
  };
  const TCase cases[] = {
      {"restart", "2", "terminate,dontsend", true, true},
      {"terminate", "1", "terminate,dontsend", true, false},
      {"unticked", "2", "dontsend", false, false},
  };
  for (const TCase& c : cases) {
    SCOPED_TRACE(c.Name);
    std::filesystem::remove_all(folder);
    const std::filesystem::path work = folder / "work", record = folder / "record";
    std::filesystem::create_directories(work);
    const std::filesystem::path out = folder / "out";
    const std::string command = "cd '" + work.string() + "' && exec '" + QUILL_GUI_FIXTURE + "' '" +
                                (folder / "log.dlf").string() + "' 0 > '" + out.string() + "' 2>&1";
    const std::string environment = "QT_QPA_PLATFORM=offscreen XDG_CONFIG_HOME='" + folder.string() + "' TMPDIR='" +
                                    folder.string() + "' DEROROLOG_DIALOG_SCRIPT='" + c.Script +
                                    "' CRASH_GUI_RESTART_RECORD='" + record.string() +
                                    "' CRASH_GUI_TERMINATE_ACTION=" + c.Action;
    const int status = std::system(("env " + environment + " sh -c \"" + command + "\"").c_str());
    ASSERT_TRUE(WIFEXITED(status)) << status;
    EXPECT_EQ(WEXITSTATUS(status), c.Ended ? 1 : 0);
    std::ifstream output(out);
    const std::string printed((std::istreambuf_iterator<char>(output)), std::istreambuf_iterator<char>());
    EXPECT_EQ(printed.find("went on") == std::string::npos, c.Ended) << printed;
    // The new process runs on its own: wait for its line.
    std::string line;
    for (int i = 0; i < 200 && line.empty(); ++i) {
      std::ifstream in(record);  // made empty by the first process
      std::getline(in, line);
      if (line.empty()) std::this_thread::sleep_for(std::chrono::milliseconds(c.Restarted ? 100 : 5));
    }
    if (c.Restarted) {
      EXPECT_EQ(line, "restarted " + std::filesystem::canonical(work).string() + " " + (folder / "log.dlf").string() + " 0");
    } else {
      EXPECT_EQ(line, "");
    }
  }
  std::filesystem::remove_all(folder);
}

namespace {

// The processes pid started, from every one of its threads.
std::vector<pid_t> ChildrenOf(pid_t pid) {
  std::vector<pid_t> children;
  const std::string tasks = "/proc/" + std::to_string(pid) + "/task";
  std::error_code error;
  for (const auto& task : std::filesystem::directory_iterator(tasks, error)) {
    std::ifstream in(task.path() / "children");
    for (pid_t child; in >> child;) children.push_back(child);
  }
  return children;
}

// Whether the process is gone (or a zombie nobody reaped yet).
bool Ended(pid_t pid) {
  std::ifstream in("/proc/" + std::to_string(pid) + "/stat");
  std::string line;
  if (!std::getline(in, line)) return true;
  const size_t close = line.rfind(')');
  return close == std::string::npos || line.compare(close + 2, 1, "Z") == 0;
}

}  // namespace

// A program killed while its crash dialog is up takes the dialog with it:
// the helper sees its answers pipe close.
TEST(CrashDialogsRestart, TheDialogOfAKilledProgramGoesWithIt) {
  const std::filesystem::path folder =
      std::filesystem::path(testing::TempDir()) / ("crashorphan" + std::to_string(::getpid()));
  std::filesystem::remove_all(folder);
  std::filesystem::create_directories(folder);
  const std::filesystem::path shown = folder / "shown";
  // A script without a closing step: the dialog waits for a user.
  const pid_t fixture = Start({QUILL_GUI_FIXTURE, (folder / "log.dlf").string(), "0"},
                              {"QT_QPA_PLATFORM=offscreen", "XDG_CONFIG_HOME=" + folder.string(), "TMPDIR=" + folder.string(),
                               "DEROROLOG_DIALOG_SCRIPT=steps=waiting", "DEROROLOG_DIALOG_RECORD=" + shown.string(),
                               "CRASH_GUI_RESTART_RECORD=" + (folder / "record").string(), "CRASH_GUI_TERMINATE_ACTION=2"});
  ASSERT_NE(fixture, 0);
  std::vector<pid_t> helpers;
  for (int i = 0; i < 600 && helpers.empty(); ++i) {
    std::this_thread::sleep_for(std::chrono::milliseconds(50));
    std::ifstream in(shown);
    std::string line;
    if (std::getline(in, line) && line.rfind("DIALOG ShortDialog", 0) == 0) helpers = ChildrenOf(fixture);
  }
  ASSERT_EQ(helpers.size(), 1u) << "the dialog never came up";
  ::kill(fixture, SIGKILL);
  int status = 0;
  ::waitpid(fixture, &status, 0);
  // A process killed outright leaves the options it published in shared
  // memory ("/dev/shm/<pid><module>").
  char published[16];
  std::snprintf(published, sizeof published, "%08X", unsigned(fixture));
  std::error_code error;
  for (const auto& entry : std::filesystem::directory_iterator("/dev/shm", error))
    if (entry.path().filename().string().rfind(published, 0) == 0) std::filesystem::remove(entry.path(), error);
  bool ended = false;
  for (int i = 0; i < 200 && !ended; ++i) {
    ended = Ended(helpers[0]);
    if (!ended) std::this_thread::sleep_for(std::chrono::milliseconds(50));
  }
  EXPECT_TRUE(ended) << "the dialog stayed for a program that is gone";
  if (!ended) ::kill(helpers[0], SIGKILL);
  std::filesystem::remove_all(folder);
}

namespace {

// Whether a line of the helpers' record begins with prefix within seconds.
bool WaitForRecord(const std::filesystem::path& record, const std::string& prefix, int seconds) {
  for (int i = 0; i < seconds * 20; ++i) {
    for (const std::string& line : Lines(ReadFile(record)))
      if (line.rfind(prefix, 0) == 0) return true;
    std::this_thread::sleep_for(std::chrono::milliseconds(50));
  }
  return false;
}

// The record's line that begins with prefix, or "".
std::string RecordLine(const std::filesystem::path& record, const std::string& prefix) {
  for (const std::string& line : Lines(ReadFile(record)))
    if (line.rfind(prefix, 0) == 0) return line;
  return {};
}

// A process killed outright leaves the options it published in shared
// memory ("/dev/shm/<pid><module>").
void RemovePublishedBlocks(pid_t pid) {
  char published[16];
  std::snprintf(published, sizeof published, "%08X", unsigned(pid));
  std::error_code error;
  for (const auto& entry : std::filesystem::directory_iterator("/dev/shm", error))
    if (entry.path().filename().string().rfind(published, 0) == 0) std::filesystem::remove(entry.path(), error);
}

// A folder of the temporary folder for one test, gone at its end.
struct TTestFolder {
  explicit TTestFolder(const std::string& name)
      : Path(std::filesystem::path(testing::TempDir()) / (name + std::to_string(::getpid()))) {
    std::filesystem::remove_all(Path);
    std::filesystem::create_directories(Path);
  }
  ~TTestFolder() {
    std::error_code error;
    std::filesystem::remove_all(Path, error);
  }
  std::filesystem::path Path;
};

constexpr char ReportMark[] = "Access violation at address";

// The screenshot folders left in a temporary folder, by name.
std::string ScreenshotFolders(const std::filesystem::path& temporary) {
  std::string names;
  for (const auto& entry : std::filesystem::directory_iterator(temporary))
    if (entry.path().filename().string().rfind("DeroroShot", 0) == 0) names += entry.path().filename().string() + " ";
  return names;
}

}  // namespace

// A logout (SIGTERM, SIGHUP), Ctrl+C, a second fault or a kill while the
// crash dialog waits for its answer: the report made before the dialog is
// in the log all the same, standard error says where (not that the report
// could not be completed), and no screenshot folder is left behind.
TEST(CrashDialogsEnd, TheReportIsOnDiskWhateverEndsTheProgramAtItsDialog) {
  const TTestFolder folder("crashended");
  for (const int signal : {SIGTERM, SIGHUP, SIGINT, SIGQUIT, SIGSEGV, SIGKILL}) {
    SCOPED_TRACE(strsignal(signal));
    const std::filesystem::path log = folder.Path / "log.dlf", record = folder.Path / "record",
                                errors = folder.Path / "stderr";
    std::filesystem::remove(log);
    std::filesystem::remove(record);
    // A script without a closing step: the dialog waits for a user.
    const pid_t fixture = Start({"sh", "-c", "exec \"$0\" \"$@\" 2>\"" + errors.string() + "\"", QUILL_GUI_FIXTURE,
                                 log.string(), "1"},
                                {"QT_QPA_PLATFORM=offscreen", "XDG_CONFIG_HOME=" + folder.Path.string(),
                                 "TMPDIR=" + folder.Path.string(), "DEROROLOG_DIALOG_SCRIPT=steps=waiting",
                                 "DEROROLOG_DIALOG_RECORD=" + record.string()});
    ASSERT_NE(fixture, 0);
    ASSERT_TRUE(WaitForRecord(record, "DIALOG ShortDialog", 60)) << "the dialog never came up";
    ::kill(fixture, signal);
    int status = 0;
    // A second fault taken by a thread other than the crashed one leaves
    // that thread waiting: the process then stays until it is killed.
    WaitFor(fixture, 10, status);
    RemovePublishedBlocks(fixture);
    const std::string report = ReadFile(log);
    EXPECT_NE(report.find(ReportMark), std::string::npos) << "no report in the log";
    EXPECT_EQ(ScreenshotFolders(folder.Path), "");
    const std::string said = ReadFile(errors);
    EXPECT_EQ(said.find("could not be completed"), std::string::npos) << said;
    if (signal == SIGSEGV) {
      EXPECT_NE(said.find("DeroroLog: the crash report is in the log " + log.string() +
                          "; the program ended before the report was dealt with. Signal 11 at address $"),
                std::string::npos)
          << said;
    } else if (signal != SIGKILL) {
      // Ended from outside: the same line, and the signal ends it as before.
      EXPECT_NE(said.find("DeroroLog: the crash report is in the log " + log.string() +
                          "; the program ended before the report was dealt with.\n"),
                std::string::npos)
          << said;
      EXPECT_TRUE(WIFSIGNALED(status) && WTERMSIG(status) == signal) << status;
    }
  }
}

// The dialog's helper killed, crashed or ended with its X server before
// the user answered: Don't Send, as the close box; neither the SMTP nor
// the HTTP server hears anything, and the log keeps the report.
TEST(CrashDialogsEnd, ADialogThatEndsWithoutAnAnswerSendsNothing) {
  const TTestFolder folder("crashunanswered");
  struct TCase {
    const char* Name;
    int Signal;  // sent to the helper; 0: the X server ends
  };
  for (const TCase& c : {TCase{"helper killed", SIGKILL}, TCase{"helper terminated", SIGTERM},
                         TCase{"helper crashed", SIGSEGV}, TCase{"X server ended", 0}}) {
    SCOPED_TRACE(c.Name);
    if (!c.Signal && !XvfbInstalled()) continue;
    const std::filesystem::path log = folder.Path / "log.dlf", record = folder.Path / "record";
    std::filesystem::remove(log);
    std::filesystem::remove(record);
    auto xvfb = c.Signal ? nullptr : std::make_unique<TXvfb>();
    if (xvfb) {
      ASSERT_FALSE(xvfb->Display.empty()) << "Xvfb did not start";
    }
    std::atomic<int> heard{0};
    int status = 0;
    {
      deliverytest::TLoopbackServer smtp([&](deliverytest::TConnection& connection) {
        ++heard;
        dialogstest::AcceptMail(connection);
      });
      deliverytest::TLoopbackServer http([&](deliverytest::TConnection& connection) {
        ++heard;
        connection.Write("HTTP/1.1 200 OK\r\nContent-Length: 0\r\nConnection: close\r\n\r\n");
      });
      std::vector<std::string> environment{"XDG_CONFIG_HOME=" + folder.Path.string(), "TMPDIR=" + folder.Path.string(),
                                           "DEROROLOG_DIALOG_SCRIPT=steps=waiting",
                                           "DEROROLOG_DIALOG_RECORD=" + record.string(),
                                           "CRASH_GUI_UPLOAD_PORT=" + std::to_string(http.Port)};
      if (xvfb) {
        environment.push_back("QT_QPA_PLATFORM=xcb");
        environment.push_back("DISPLAY=" + xvfb->Display);
      } else {
        environment.push_back("QT_QPA_PLATFORM=offscreen");
      }
      const pid_t fixture = Start({QUILL_GUI_FIXTURE, log.string(), std::to_string(smtp.Port)}, environment);
      ASSERT_NE(fixture, 0);
      ASSERT_TRUE(WaitForRecord(record, "DIALOG ShortDialog", 60)) << "the dialog never came up";
      if (xvfb) {
        xvfb.reset();
      } else {
        const std::vector<pid_t> helpers = ChildrenOf(fixture);
        ASSERT_EQ(helpers.size(), 1u);
        ::kill(helpers[0], c.Signal);
      }
      EXPECT_TRUE(WaitFor(fixture, 60, status)) << "the crashed program did not end";
      RemovePublishedBlocks(fixture);
      // Far longer than a send to a loopback server takes.
      std::this_thread::sleep_for(std::chrono::milliseconds(300));
    }
    EXPECT_EQ(heard.load(), 0) << "the report was sent without an answer";
    EXPECT_NE(ReadFile(log).find(ReportMark), std::string::npos) << "no report in the log";
    EXPECT_EQ(ScreenshotFolders(folder.Path), "");
  }
}

// The program's folder read-only and the disk of the state folder full
// (a tmpfs of its own in a private mount namespace): Don't Send keeps the
// report in a log of the temporary folder and says where; the log that
// could not take it is left as it was (its capacity of one would have
// rewritten it in place). With the temporary folder read-only too, the
// user is told that the report could not be kept.
TEST(CrashDialogsEnd, AReportTheLogCannotTakeIsKeptElsewhereAndTold) {
  if (std::system("unshare -rm true > /dev/null 2>&1") != 0) GTEST_SKIP() << "no private mount namespace here";
  const TTestFolder folder("crashfull");
  const std::string old = "Old report\r\n----------\r\n| kept as it was |\r\n\r\n\r\n\r\n";
  struct TCase {
    const char* Name;
    bool TemporaryWritable;
    bool OldLog = true;  // else the state folder holds no log yet
  };
  for (const TCase& c :
       {TCase{"temporary folder", true}, TCase{"nowhere", false}, TCase{"no log before", true, false}}) {
    SCOPED_TRACE(c.Name);
    const std::filesystem::path work = folder.Path / c.Name;
    std::filesystem::create_directories(work / "program");
    std::filesystem::create_directories(work / "tmp");
    std::ofstream(work / "old.dlf", std::ios::binary) << old;
    const std::string temporary = (work / (c.TemporaryWritable ? "tmp" : "program")).string();
    const std::string script =
        "cd '" + work.string() + "' && mkdir -p state && mount -t tmpfs -o size=256k quill state && "
        "mkdir -p state/Quillorane && " + std::string(c.OldLog ? "cp old.dlf state/Quillorane/log.dlf && " : "") +
        "(dd if=/dev/zero of=state/fill bs=4k 2>/dev/null; true) && "
        "mount --bind program program && mount -o remount,bind,ro program && "
        "env QT_QPA_PLATFORM=offscreen XDG_CONFIG_HOME='" + work.string() + "' XDG_STATE_HOME='" +
        (work / "state").string() + "' TMPDIR='" + temporary +
        "' CRASH_GUI_LOG_CAPACITY=1 DEROROLOG_DIALOG_SCRIPT='steps=pressed Run,dontsend' "
        "DEROROLOG_DIALOG_RECORD='" + (work / "record").string() + "' '" + QUILL_GUI_FIXTURE + "' '" +
        (work / "program" / "log.dlf").string() + "' 1 > /dev/null 2>&1; cp state/Quillorane/log.dlf after.dlf 2>/dev/null; true";
    const int status = std::system(("unshare -rm sh -c \"" + script + "\"").c_str());
    ASSERT_TRUE(WIFEXITED(status) && WEXITSTATUS(status) == 0) << status;
    // The old report stays as it was. Where the full report went elsewhere
    // the first part, written into the log when the fault came, goes again;
    // where it could go nowhere that first part is all there is, and stays.
    if (!c.OldLog) {
      // The full disk took nothing: no empty log is left behind.
      EXPECT_FALSE(std::filesystem::exists(work / "after.dlf")) << "a log was left on the full disk";
      EXPECT_NE(RecordLine(work / "record", "MESSAGE ").find("It is kept in:"), std::string::npos);
      continue;
    }
    const std::string after = ReadFile(work / "after.dlf");
    if (c.TemporaryWritable) {
      EXPECT_EQ(after, old) << "the full disk's log was changed";
    } else {
      EXPECT_EQ(after.substr(0, old.size()), old) << "the full disk's log was changed";
      EXPECT_NE(after.find("2.5 Type          : Signal 11 (SIGSEGV)", old.size()), std::string::npos) << after;
    }
    const std::string told = RecordLine(work / "record", "MESSAGE ");
    if (c.TemporaryWritable) {
      const std::string kept = "It is kept in:\\n";
      const size_t at = told.find(kept);
      ASSERT_NE(at, std::string::npos) << told;
      EXPECT_EQ(told.rfind("MESSAGE error Error. | The error report could not be saved in its log:\\n", 0), 0u) << told;
      EXPECT_NE(told.find("No space left on device"), std::string::npos) << told;
      const std::filesystem::path moved = told.substr(at + kept.size());
      EXPECT_EQ(moved.parent_path().parent_path(), work / "tmp") << told;
      const std::string report = ReadFile(moved);
      EXPECT_NE(report.find(ReportMark), std::string::npos) << "no report where the message says";
      EXPECT_NE(report.find("pressed Run"), std::string::npos) << "the dialog's steps are not in the kept report";
    } else {
      EXPECT_EQ(told.rfind("MESSAGE error Error. | The error report could not be saved:\\n", 0), 0u) << told;
      EXPECT_NE(told.find("No space left on device"), std::string::npos) << told;
      EXPECT_NE(told.find("Its first part is in:\\n" + (work / "state" / "Quillorane" / "log.dlf").string()),
                std::string::npos)
          << told;
    }
  }
}

// A report that no folder would take (the program's read-only, the disk of
// the state folder full, the temporary folder read-only) is in no log: a
// second fault at its dialog still says that the report could not be
// completed.
TEST(CrashDialogsEnd, ASecondFaultAtTheDialogOfAReportInNoLogSaysItWasNotCompleted) {
  if (std::system("unshare -rm true > /dev/null 2>&1") != 0) GTEST_SKIP() << "no private mount namespace here";
  const TTestFolder folder("crashnolog");
  const std::filesystem::path work = folder.Path;
  std::filesystem::create_directories(work / "program");
  const std::string script =
      "cd '" + work.string() + "' && mkdir -p state && mount -t tmpfs -o size=256k quill state && "
      "(dd if=/dev/zero of=state/fill bs=4k 2>/dev/null; true) && "
      "mount --bind program program && mount -o remount,bind,ro program && "
      "{ env QT_QPA_PLATFORM=offscreen XDG_CONFIG_HOME='" + work.string() + "' XDG_STATE_HOME='" +
      (work / "state").string() + "' TMPDIR='" + (work / "program").string() +
      "' DEROROLOG_DIALOG_SCRIPT=steps=waiting DEROROLOG_DIALOG_RECORD='" + (work / "record").string() + "' '" +
      QUILL_GUI_FIXTURE + "' '" + (work / "program" / "log.dlf").string() + "' 1 > /dev/null 2> stderr & } && "
      "for i in \\$(seq 600); do grep -q 'DIALOG ShortDialog' record 2>/dev/null && break; sleep 0.1; done; "
      "kill -SEGV \\$!; wait \\$!; true";
  const int status = std::system(("unshare -rm sh -c \"" + script + "\"").c_str());
  ASSERT_TRUE(WIFEXITED(status) && WEXITSTATUS(status) == 0) << status;
  ASSERT_NE(RecordLine(work / "record", "DIALOG ShortDialog"), "") << "the dialog never came up";
  const std::string said = ReadFile(work / "stderr");
  EXPECT_NE(said.find("DeroroLog: the crash report could not be completed. Signal 11 at address $"), std::string::npos)
      << said;
  EXPECT_EQ(said.find("is in the log"), std::string::npos) << said;
}

// A restart asked for in the dialog whose program file can no longer be
// run (or whose folder is gone): the helper on screen says why before the
// program ends, once, and nothing starts.
TEST(CrashDialogsRestart, ARestartThatCannotStartIsToldByTheDialog) {
  const TTestFolder folder("crashnorestart");
  struct TCase {
    const char* Name;
    bool RemoveFolder;  // else the program file loses its execute bits
    const char* Reason;
  };
  for (const TCase& c : {TCase{"not executable", false, "Permission denied"},
                         TCase{"folder removed", true, "No such file or directory"}}) {
    SCOPED_TRACE(c.Name);
    const std::filesystem::path base = folder.Path / (c.RemoveFolder ? "folder" : "file");
    const std::filesystem::path work = base / "work", program = base / "program", record = base / "record",
                                shown = base / "shown", go = base / "go";
    std::filesystem::create_directories(work);
    std::filesystem::copy_file(QUILL_GUI_FIXTURE, program);
    const pid_t fixture =
        Start({program.string(), (base / "log.dlf").string(), "0"},
              {"QT_QPA_PLATFORM=offscreen", "XDG_CONFIG_HOME=" + base.string(), "TMPDIR=" + base.string(),
               "DEROROLOG_DIALOG_SCRIPT=terminate,wait=" + go.string() + ",dontsend",
               "DEROROLOG_DIALOG_RECORD=" + shown.string(), "CRASH_GUI_RESTART_RECORD=" + record.string(),
               "CRASH_GUI_TERMINATE_ACTION=2"},
              -1, work.string());
    ASSERT_NE(fixture, 0);
    ASSERT_TRUE(WaitForRecord(shown, "DIALOG ShortDialog", 60)) << "the dialog never came up";
    const std::string folderText = std::filesystem::canonical(work).string();
    if (c.RemoveFolder)
      std::filesystem::remove(work);
    else
      std::filesystem::permissions(program, std::filesystem::perms::owner_read | std::filesystem::perms::owner_write);
    std::ofstream{go};
    int status = 0;
    ASSERT_TRUE(WaitFor(fixture, 60, status)) << "the program did not end";
    EXPECT_TRUE(WIFEXITED(status) && WEXITSTATUS(status) == 1) << status;
    std::vector<std::string> messages;
    for (const std::string& line : Lines(ReadFile(shown)))
      if (line.rfind("MESSAGE ", 0) == 0) messages.push_back(line);
    ASSERT_EQ(messages.size(), 1u) << "told " << messages.size() << " times";
    const std::string text = "The application could not be restarted: " + std::filesystem::canonical(program).string() +
                             " in " + folderText + ": " + c.Reason + ".";
    EXPECT_EQ(messages[0], "MESSAGE error Error occurred | " + text);
    std::this_thread::sleep_for(std::chrono::milliseconds(300));
    EXPECT_EQ(ReadFile(record), "") << "a new process started";
  }
}

// A fault while the program starts, with SMTP and HTTP configured: the
// program is a window program from its first instruction, so nobody is
// sent the report unasked. Without a display (as over ssh without X; Qt
// aborts there), in a static initialiser before the dialogs exist, or
// with an exception before Qt starts: nothing reaches either server,
// nothing is printed, the log keeps the report and standard error says
// where. With a display the same early exception asks the user first.
TEST(CrashDialogsStart, AFaultWhileTheProgramStartsSendsNothingUnasked) {
  const TTestFolder folder("crashstart");
  struct TCase {
    const char* Name;
    const char* Fault;   // CRASH_GUI_START_FAULT
    bool Display;        // offscreen, else none at all
    const char* Report;  // a line of the logged report
    const char* Named = "";  // a display named that no server answers
  };
  for (const TCase& c : {TCase{"no display", "", false, "Abnormal program termination."},
                         TCase{"display gone", "", false, "Abnormal program termination.", ":98765"},
                         TCase{"static initialiser", "static", false, ReportMark},
                         TCase{"early exception", "throw", false, "Settings unreadable at start"},
                         TCase{"early exception on screen", "throw", true, "Settings unreadable at start"}}) {
    SCOPED_TRACE(c.Name);
    const std::filesystem::path log = folder.Path / "log.dlf", record = folder.Path / "record",
                                errors = folder.Path / "stderr", output = folder.Path / "stdout";
    std::filesystem::remove(log);
    std::filesystem::remove(record);
    std::atomic<int> heard{0};
    int status = 0;
    {
      deliverytest::TLoopbackServer smtp([&](deliverytest::TConnection& connection) {
        ++heard;
        dialogstest::AcceptMail(connection);
      });
      deliverytest::TLoopbackServer http([&](deliverytest::TConnection& connection) {
        ++heard;
        connection.Write("HTTP/1.1 200 OK\r\nContent-Length: 0\r\nConnection: close\r\n\r\n");
      });
      std::string unset = c.Display ? "" : "-u DISPLAY -u WAYLAND_DISPLAY -u QT_QPA_PLATFORM ";
      if (*c.Named) unset = "-u WAYLAND_DISPLAY -u QT_QPA_PLATFORM DISPLAY=" + std::string(c.Named) + " ";
      const pid_t fixture =
          Start({"sh", "-c", "exec env " + unset + "\"$0\" \"$@\" >\"" + output.string() + "\" 2>\"" + errors.string() + "\"",
                 QUILL_GUI_FIXTURE, log.string(), std::to_string(smtp.Port)},
                {"QT_QPA_PLATFORM=offscreen", "XDG_CONFIG_HOME=" + folder.Path.string(), "TMPDIR=" + folder.Path.string(),
                 "DEROROLOG_DIALOG_SCRIPT=dontsend", "DEROROLOG_DIALOG_RECORD=" + record.string(),
                 "CRASH_GUI_UPLOAD_PORT=" + std::to_string(http.Port), std::string("CRASH_GUI_START_FAULT=") + c.Fault,
                 "CRASH_GUI_START_LOG=" + log.string(), "CRASH_GUI_START_SMTP=" + std::to_string(smtp.Port)});
      ASSERT_NE(fixture, 0);
      EXPECT_TRUE(WaitFor(fixture, 60, status)) << "the program did not end";
      RemovePublishedBlocks(fixture);
      std::this_thread::sleep_for(std::chrono::milliseconds(300));
    }
    EXPECT_EQ(heard.load(), 0) << "the report was sent unasked";
    const std::string report = ReadFile(log);
    EXPECT_NE(report.find(c.Report), std::string::npos) << "no report in the log";
    EXPECT_EQ(ReadFile(output).find(c.Report), std::string::npos) << "the report was printed";
    EXPECT_EQ(ScreenshotFolders(folder.Path), "");
    const std::string said = ReadFile(errors);
    if (c.Display) {
      EXPECT_NE(RecordLine(record, "DIALOG ShortDialog"), "") << "the user was not asked";
    } else {
      // A display was needed for the dialog; the helpers that could not
      // reach one add nothing to what Qt said once for the program itself.
      // (A fault in a static initialiser comes before the dialogs exist.)
      const bool helper = std::string(c.Fault) != "static";
      const std::string why = helper ? "no display was available to show its dialog" : "its dialog got no answer";
      EXPECT_NE(said.find("DeroroLog: the error report was not sent (" + why + "); it is kept in the log " +
                          log.string() + "."),
                std::string::npos)
          << said;
      // Nothing else: neither Qt's paragraph about its plugins nor the
      // reporter's warning and the message box's text that no display
      // could show.
      if (helper) {
        EXPECT_EQ(said, "DeroroLog: the error report was not sent (" + why + "); it is kept in the log " + log.string() +
                            ".\n");
      }
    }
  }
}

namespace {

// The record's lines that begin with prefix.
std::vector<std::string> RecordLines(const std::filesystem::path& record, const std::string& prefix) {
  std::vector<std::string> found;
  for (const std::string& line : Lines(ReadFile(record)))
    if (line.rfind(prefix, 0) == 0) found.push_back(line);
  return found;
}

// A data file as a user opens one.
void WriteDataFile(const std::filesystem::path& file) {
  std::ofstream out(file, std::ios::binary);
  out << "Site,Date,Nitrate\r\n";
  for (int i = 0; i < 40; ++i) out << "Well 7,2020-01-" << (10 + i % 20) << ",3.14\r\n";
}

}  // namespace

// The window's data file goes with the report: the dialog lists it with its
// size and a tick, and only what stays ticked is sent. A file over 10 MB
// comes unticked. The report names each file and what became of it.
// Offscreen: no X server needed.
TEST(CrashDialogsAttachments, TheDialogListsTheFilesAndOnlyTheTickedOnesAreSent) {
  const TTestFolder folder("crashattach");
  const std::filesystem::path data = folder.Path / "nitrate.csv", large = folder.Path / "loggers.csv";
  WriteDataFile(data);
  const auto dataSize = std::filesystem::file_size(data);
  std::ofstream(large, std::ios::binary) << "Site,Date,Level\r\n";
  std::filesystem::resize_file(large, 11 * 1024 * 1024);  // sparse: no 11 MB written
  struct TCase {
    const char* Name;
    const char* Script;
    bool Sent, DataSent;
    const char* DataFate;
  };
  // Typing that goes on into the program's window as the dialog comes
  // ("3.14" and Enter every half second for four seconds) answers nothing:
  // the data file, ticked, is not sent, and the log says so.
  for (const TCase& c : {TCase{"as offered", "send", true, true, ", attached"},
                         TCase{"data unticked", "untick=0,send", true, false, ", not attached (not ticked)"},
                         TCase{"typing on", "typing=4,dontsend", false, false, ", ticked, not sent"}}) {
    SCOPED_TRACE(c.Name);
    const std::filesystem::path work = folder.Path / c.Name;
    std::filesystem::create_directories(work / "tmp");
    std::string mail;
    int status = 0;
    {
      deliverytest::TLoopbackServer smtp(
          [&](deliverytest::TConnection& connection) { dialogstest::AcceptMail(connection, &mail); }, 1, 0, 120000);
      const pid_t fixture =
          Start({QUILL_GUI_FIXTURE, (work / "log.dlf").string(), std::to_string(smtp.Port)},
                {"QT_QPA_PLATFORM=offscreen", "XDG_CONFIG_HOME=" + work.string(), "TMPDIR=" + (work / "tmp").string(),
                 "CRASH_GUI_ATTACH=" + data.string() + ":" + large.string(),
                 std::string("DEROROLOG_DIALOG_SCRIPT=") + c.Script,
                 "DEROROLOG_DIALOG_RECORD=" + (work / "record").string()});
      ASSERT_NE(fixture, 0);
      ASSERT_TRUE(WaitFor(fixture, 120, status)) << "the crashed program did not end";
    }
    const std::vector<std::string> listed = RecordLines(work / "record", "ATTACHMENT ");
    EXPECT_EQ(listed, (std::vector<std::string>{
                          "ATTACHMENT shown ticked nitrate.csv (" + std::to_string(dataSize) + " bytes)",
                          "ATTACHMENT shown unticked loggers.csv (11.0 MB) - large: sent only when ticked"}));
    const std::string report = ReadFile(work / "log.dlf");
    EXPECT_NE(report.find(std::to_string(dataSize) + " bytes" + c.DataFate), std::string::npos) << report.substr(0, 3000);
    if (!c.Sent) {
      EXPECT_EQ(mail, "") << "the report was sent without the user";
      continue;
    }
    ASSERT_FALSE(mail.empty()) << "nothing was sent";
    const std::string archive = Attachment(mail, "BugReport.zip");
    ASSERT_EQ(archive.rfind("PK\x03\x04", 0), 0u);
    EXPECT_EQ(archive.find("nitrate.csv") != std::string::npos, c.DataSent);
    EXPECT_EQ(archive.find("loggers.csv"), std::string::npos);
    // The report, in the log and in the mail, says what went.
    if (std::system("unzip -v > /dev/null 2>&1") == 0) {
      std::ofstream(work / "sent.zip", std::ios::binary) << archive;
      std::string sent;
      if (std::FILE* pipe = ::popen(("unzip -p '" + (work / "sent.zip").string() + "' '*.dlf'").c_str(), "r")) {
        char buffer[4096];
        for (size_t n; (n = std::fread(buffer, 1, sizeof buffer, pipe)) > 0;) sent.append(buffer, n);
        ::pclose(pipe);
      }
      EXPECT_NE(sent.find(std::to_string(dataSize) + " bytes" + c.DataFate), std::string::npos) << sent.substr(0, 3000);
    }
    EXPECT_NE(report.find("Attached Files"), std::string::npos) << report.substr(0, 3000);
    EXPECT_NE(report.find(data.string()), std::string::npos);
    EXPECT_NE(report.find("11.0 MB, not attached (not ticked)"), std::string::npos) << report.substr(0, 3000);
  }
}

// A user entering values from a paper sheet types "3.14" and Enter with
// ordinary pauses (1.5 to 5 s) through a crash or a freeze, or streams of
// Tab, Space or Escape: the dialog is answered with what sends nothing, if
// at all, and neither the report nor the data file goes out; the report
// stays in the log. Offscreen: no X server needed.
TEST(CrashDialogsTyping, TypingWithPausesNeverSendsTheReportOrTheDataFile) {
  const TTestFolder folder("crashtyping");
  const std::filesystem::path data = folder.Path / "nitrate.csv";
  WriteDataFile(data);
  struct TCase {
    const char* Name;
    const char* Script;
    const char* Freeze;  // seconds the GUI thread freezes ("": it crashes)
  };
  for (const TCase& c : {TCase{"2 s pauses", "typing=7/2000", ""}, TCase{"1.5 s pauses", "typing=5/1500", ""},
                         TCase{"3 s pauses", "typing=8/3000", ""}, TCase{"5 s pauses", "typing=12/5000", ""},
                         TCase{"Tab", "typing=5/1600/tab", ""}, TCase{"Space", "typing=5/1600/space", ""},
                         TCase{"Escape", "typing=5/1600/escape", ""},
                         TCase{"freeze, 2 s pauses", "typing=7/2000", "14"},
                         TCase{"freeze, Space", "typing=5/1600/space", "12"}}) {
    SCOPED_TRACE(c.Name);
    const std::filesystem::path work = folder.Path / c.Name;
    std::filesystem::create_directories(work / "tmp");
    std::atomic<int> heard{0};
    int status = 0;
    {
      deliverytest::TLoopbackServer smtp([&](deliverytest::TConnection& connection) {
        ++heard;
        dialogstest::AcceptMail(connection);
      });
      // A frozen program is reported again after each time-out: the later
      // dialogs are declined at once.
      const std::string script = std::string(c.Script) + ",dontsend;dontsend;dontsend;dontsend;dontsend";
      const pid_t fixture =
          Start({QUILL_GUI_FIXTURE, (work / "log.dlf").string(), std::to_string(smtp.Port)},
                {"QT_QPA_PLATFORM=offscreen", "XDG_CONFIG_HOME=" + work.string(), "TMPDIR=" + (work / "tmp").string(),
                 "CRASH_GUI_ATTACH=" + data.string(), std::string("CRASH_GUI_FREEZE=") + c.Freeze,
                 "DEROROLOG_DIALOG_SCRIPT=" + script, "DEROROLOG_DIALOG_RECORD=" + (work / "record").string()});
      ASSERT_NE(fixture, 0);
      ASSERT_TRUE(WaitFor(fixture, 120, status)) << "the program did not end";
      RemovePublishedBlocks(fixture);
    }
    EXPECT_EQ(heard.load(), 0) << "the typing sent the report";
    EXPECT_NE(RecordLine(work / "record", "TYPING ended"), "") << "the dialog never came";
    const std::string report = ReadFile(work / "log.dlf");
    EXPECT_NE(report.find(*c.Freeze ? "The application seems to be frozen." : ReportMark), std::string::npos)
        << "the report is not in the log";
    EXPECT_NE(report.find(", ticked, not sent"), std::string::npos) << report.substr(0, 3000);
  }
}

// Send, then Escape on the send window, against a mail server that takes the
// mail and never confirms it: the send stops at once (the crashed program
// ends, it does not wait the ten minutes the answer is allowed), the user
// is told that the report was not sent and where it is kept, and the log
// keeps it, saying the data file was not sent. Offscreen: no X server
// needed.
TEST(CrashDialogsSend, EscapeOnTheSendWindowStopsASendTheServerNeverConfirms) {
  const TTestFolder folder("crashcancel");
  const std::filesystem::path data = folder.Path / "nitrate.csv", log = folder.Path / "log.dlf",
                              record = folder.Path / "record";
  WriteDataFile(data);
  std::filesystem::create_directories(folder.Path / "tmp");
  std::atomic<bool> dataEnded{false}, closed{false};
  int status = 0;
  const auto start = std::chrono::steady_clock::now();
  {
    deliverytest::TLoopbackServer smtp([&](deliverytest::TConnection& c) {
      dialogstest::TakeMailThen(c, [&](deliverytest::TConnection& end) { dialogstest::NeverConfirm(end, dataEnded, closed); });
    });
    const pid_t fixture =
        Start({QUILL_GUI_FIXTURE, log.string(), std::to_string(smtp.Port)},
              {"QT_QPA_PLATFORM=offscreen", "XDG_CONFIG_HOME=" + folder.Path.string(),
               "TMPDIR=" + (folder.Path / "tmp").string(), "CRASH_GUI_ATTACH=" + data.string(),
               "DEROROLOG_DIALOG_SCRIPT=send", "DEROROLOG_PROGRESS_ESCAPE=3000",
               "DEROROLOG_DIALOG_RECORD=" + record.string()});
    ASSERT_NE(fixture, 0);
    ASSERT_TRUE(WaitFor(fixture, 90, status)) << "Escape on the send window did not stop the send";
    RemovePublishedBlocks(fixture);
  }
  EXPECT_LT(std::chrono::steady_clock::now() - start, std::chrono::seconds(60));
  EXPECT_TRUE(dataEnded.load()) << "the mail never reached the server";
  EXPECT_TRUE(closed.load()) << "the connection was left open";
  EXPECT_NE(RecordLine(record, "PROGRESS CANCELLED"), "");
  EXPECT_NE(RecordLine(record, "PROGRESS CLOSED"), "");
  const std::string told = RecordLine(record, "MESSAGE error ");
  EXPECT_NE(told.find("sending was cancelled; the report was not sent."), std::string::npos) << told;
  EXPECT_NE(told.find(log.string()), std::string::npos) << told;
  const std::string report = ReadFile(log);
  EXPECT_NE(report.find(ReportMark), std::string::npos) << "the report is not in the log";
  EXPECT_NE(report.find(data.string() + ": " + std::to_string(std::filesystem::file_size(data)) +
                        " bytes, not sent (the send failed)"),
            std::string::npos)
      << report.substr(0, 3000);
}

// The data file on a share that does not answer (a user-space file system
// whose program never reads its requests, in a mount namespace of the
// test's own): the crash is reported all the same, the dialog shows the
// file as not answering, and the report says it was left out.
TEST(CrashDialogsAttachments, AFileWhoseShareDoesNotAnswerIsLeftOutAndTheReportComes) {
  if (std::system("unshare -m true > /dev/null 2>&1") != 0) GTEST_SKIP() << "no private mount namespace here";
  const TTestFolder folder("crashhungattach");
  const std::filesystem::path work = folder.Path;
  std::filesystem::create_directories(work / "hung");
  std::filesystem::create_directories(work / "tmp");
  const std::string script = work.string() + "/run.sh";
  std::ofstream(script) << "exec 9<>/dev/fuse || exit 77\n"
                        << "mount -i -t fuse.hung -o fd=9,rootmode=40000,user_id=0,group_id=0 hung '" << work.string()
                        << "/hung' 2>/dev/null || exit 77\n"
                        << "exec \"$@\"\n";
  std::string mail;
  int status = 0;
  {
    deliverytest::TLoopbackServer smtp(
        [&](deliverytest::TConnection& connection) { dialogstest::AcceptMail(connection, &mail); }, 1, 0, 120000);
    const pid_t fixture = Start(
        {"unshare", "-m", "--propagation", "private", "sh", script, QUILL_GUI_FIXTURE, (work / "log.dlf").string(),
         std::to_string(smtp.Port)},
        {"QT_QPA_PLATFORM=offscreen", "XDG_CONFIG_HOME=" + work.string(), "TMPDIR=" + (work / "tmp").string(),
         "CRASH_GUI_ATTACH=" + (work / "hung" / "nitrate.csv").string(), "DEROROLOG_DIALOG_SCRIPT=send",
         "DEROROLOG_DIALOG_RECORD=" + (work / "record").string()});
    ASSERT_NE(fixture, 0);
    ASSERT_TRUE(WaitFor(fixture, 120, status)) << "the crashed program did not end";
  }
  if (WIFEXITED(status) && WEXITSTATUS(status) == 77) GTEST_SKIP() << "no user-space file system can be mounted";
  EXPECT_NE(RecordLine(work / "record", "DIALOG ShortDialog"), "") << "the dialog never came up";
  EXPECT_EQ(RecordLines(work / "record", "ATTACHMENT "),
            std::vector<std::string>{"ATTACHMENT shown unticked disabled nitrate.csv (did not answer: not sent)"});
  const std::string report = ReadFile(work / "log.dlf");
  EXPECT_NE(report.find("Access violation at address"), std::string::npos) << "no report in the log";
  EXPECT_NE(report.find("not attached: its file system did not answer"), std::string::npos) << report.substr(0, 3000);
  EXPECT_FALSE(mail.empty()) << "the report was not sent";
}

namespace {

// Whether another client of the display holds the pointer or the keyboard:
// a grab of this test's own is refused then. The grabs tried are let go.
bool DisplayHeldByAnother(const std::string& display, std::string& which) {
  xcb_connection_t* c = xcb_connect(display.c_str(), nullptr);
  if (!c || xcb_connection_has_error(c)) {
    which = "no connection";
    if (c) xcb_disconnect(c);
    return true;
  }
  const xcb_window_t root = xcb_setup_roots_iterator(xcb_get_setup(c)).data->root;
  which.clear();
  xcb_grab_keyboard_reply_t* keyboard = xcb_grab_keyboard_reply(
      c, xcb_grab_keyboard(c, 0, root, XCB_CURRENT_TIME, XCB_GRAB_MODE_ASYNC, XCB_GRAB_MODE_ASYNC), nullptr);
  if (!keyboard || keyboard->status != XCB_GRAB_STATUS_SUCCESS) which += "keyboard ";
  std::free(keyboard);
  xcb_grab_pointer_reply_t* pointer =
      xcb_grab_pointer_reply(c,
                             xcb_grab_pointer(c, 0, root, XCB_EVENT_MASK_BUTTON_PRESS, XCB_GRAB_MODE_ASYNC,
                                              XCB_GRAB_MODE_ASYNC, XCB_NONE, XCB_NONE, XCB_CURRENT_TIME),
                             nullptr);
  if (!pointer || pointer->status != XCB_GRAB_STATUS_SUCCESS) which += "pointer ";
  std::free(pointer);
  xcb_ungrab_keyboard(c, XCB_CURRENT_TIME);
  xcb_ungrab_pointer(c, XCB_CURRENT_TIME);
  xcb_disconnect(c);
  return !which.empty();
}

}  // namespace

// A crash while a menu of the program is open: the menu held the
// display's pointer and keyboard, and the crashed process, kept alive by
// the reporter, would never let them go (no window of any program took a
// key or a click). Once the dialog is up the display is free again.
TEST(CrashDialogsOnX, AMenuOpenAtTheCrashDoesNotHoldTheDisplay) {
  if (!XvfbInstalled()) GTEST_SKIP() << "Xvfb is not installed";
  TXvfb server;
  ASSERT_FALSE(server.Display.empty()) << "Xvfb did not start";
  const TTestFolder folder("crashmenu");
  const std::filesystem::path record = folder.Path / "record", answered = folder.Path / "answered";
  const pid_t fixture = Start({QUILL_GUI_FIXTURE, (folder.Path / "log.dlf").string(), "1"},
                              {"DISPLAY=" + server.Display, "QT_QPA_PLATFORM=xcb", "XDG_CONFIG_HOME=" + folder.Path.string(),
                               "TMPDIR=" + folder.Path.string(), "CRASH_GUI_MENU=1",
                               "DEROROLOG_DIALOG_SCRIPT=wait=" + answered.string() + ",dontsend",
                               "DEROROLOG_DIALOG_RECORD=" + record.string()});
  ASSERT_NE(fixture, 0);
  ASSERT_TRUE(WaitForRecord(record, "DIALOG ShortDialog", 60)) << "the dialog never came up";
  std::string held;
  EXPECT_FALSE(DisplayHeldByAnother(server.Display, held)) << "still held: " << held;
  std::ofstream(answered) << "done";
  int status = 0;
  EXPECT_TRUE(WaitFor(fixture, 60, status)) << "the crashed program did not end";
  RemovePublishedBlocks(fixture);
  EXPECT_NE(ReadFile(folder.Path / "log.dlf").find(ReportMark), std::string::npos) << "no report in the log";
}

// The log's own folder and the state folder read-only (a system install, a
// read-only home), or only the program's folder full: the report falls
// through to the next folder that takes it, ending in the temporary
// folder, and Don't Send says where it is. The first part, written when
// the signal came, is completed where it was written, not left there
// empty beside a report elsewhere.
TEST(CrashDialogsEnd, ALogRefusedByItsFoldersGoesOnToTheNextAndIsTold) {
  if (std::system("unshare -rm true > /dev/null 2>&1") != 0) GTEST_SKIP() << "no private mount namespace here";
  const TTestFolder folder("crashreadonly");
  struct TCase {
    const char* Name;
    const char* Mounts;  // run in the case's folder
    const char* Reason;
    bool InState;  // else in a folder of the temporary folder
  };
  for (const TCase& c : {TCase{"read-only", "mount --bind program program && mount -o remount,bind,ro program && "
                                            "mount --bind state state && mount -o remount,bind,ro state",
                               "Read-only file system", false},
                         // An older log there, a page long, takes the first part no more.
                         TCase{"program full", "mount -t tmpfs -o size=64k quill program && cp old.dlf program/log.dlf && "
                                               "(dd if=/dev/zero of=program/fill bs=4k 2>/dev/null; true)",
                               "No space left on device", true}}) {
    SCOPED_TRACE(c.Name);
    const std::filesystem::path work = folder.Path / c.Name;
    std::filesystem::create_directories(work / "program");
    std::filesystem::create_directories(work / "state");
    std::filesystem::create_directories(work / "tmp");
    // A whole page of the file system: nothing more goes into it.
    std::ofstream(work / "old.dlf", std::ios::binary)
        << "Old report\r\n----------\r\n| " + std::string(4060, 'x') + " |\r\n\r\n\r\n\r\n";
    const std::string script =
        "cd '" + work.string() + "' && " + c.Mounts + " && env QT_QPA_PLATFORM=offscreen XDG_CONFIG_HOME='" +
        work.string() + "' XDG_STATE_HOME='" + (work / "state").string() + "' TMPDIR='" + (work / "tmp").string() +
        "' DEROROLOG_DIALOG_SCRIPT='steps=pressed Run,dontsend' DEROROLOG_DIALOG_RECORD='" + (work / "record").string() +
        "' '" + QUILL_GUI_FIXTURE + "' '" + (work / "program" / "log.dlf").string() + "' 1 > /dev/null 2>&1; true";
    const int status = std::system(("unshare -rm sh -c \"" + script + "\"").c_str());
    ASSERT_TRUE(WIFEXITED(status) && WEXITSTATUS(status) == 0) << status;
    const std::string told = RecordLine(work / "record", "MESSAGE ");
    EXPECT_EQ(told.rfind("MESSAGE error Error. | The error report could not be saved in its log:\\n", 0), 0u) << told;
    EXPECT_NE(told.find(c.Reason), std::string::npos) << told;
    const std::string kept = "It is kept in:\\n";
    const size_t at = told.find(kept);
    EXPECT_NE(at, std::string::npos) << told;
    if (at == std::string::npos) continue;
    const std::filesystem::path moved = told.substr(at + kept.size());
    if (c.InState) {
      EXPECT_EQ(moved, work / "state" / "Quillorane" / "log.dlf");
    } else {
      EXPECT_EQ(moved.parent_path().parent_path(), work / "tmp") << told;
    }
    // The whole report, once, with what the dialog added.
    const std::string report = ReadFile(moved);
    size_t reports = 0;
    for (size_t from = report.find(ReportMark); from != std::string::npos; from = report.find(ReportMark, from + 1))
      ++reports;
    EXPECT_EQ(reports, 1u) << report.substr(0, 2000);
    EXPECT_NE(report.find("pressed Run"), std::string::npos) << "the dialog's steps are not in the kept report";
    // No empty log is left anywhere.
    for (const auto& entry : std::filesystem::recursive_directory_iterator(work))
      if (entry.is_regular_file() && entry.path().extension() == ".dlf") {
        EXPECT_GT(entry.file_size(), 0u) << entry.path();
      }
  }
}
