#pragma once
// Small services of the reporter: the mail date text, the address-space
// reserve kept for out-of-memory handling, restarting or ending the
// process, and the window and clipboard services that the Qt side
// installs (the crash path reads them through this interface only).
#include <spawn.h>
#include <sys/types.h>

#include <ctime>
#include <functional>
#include <initializer_list>
#include <string>
#include <vector>

namespace crashreport {

// "Sun, 13 Dec 2026 03:05:09 +0100": English names, the zone in whole
// hours (utcOffsetHours as UtcOffsetHours gives it).
std::string MailDateText(const std::tm& local, int utcOffsetHours);
std::string MailDateText(std::time_t when);

// The out-of-memory reserve: 5 MB of address space without access.
constexpr size_t MemoryReserveSize = 0x500000;
void ReserveMemory();
void ReleaseMemory();
bool MemoryReserved();

// Starts the program again (when restart) from /proc/self/exe with the
// arguments it was started with, in the folder it started in, in a new
// session, with no descriptor but the standard streams and none of the
// report's variables; then ends this process at once with exit code 1. A
// restart that cannot start is told through tell (standard error without
// one) before the end.
using TTellFailure = std::function<void(const std::string& text)>;
[[noreturn]] void RestartOrTerminate(bool restart, const TTellFailure& tell = {});
// The variables a report sets for the programs the reporter starts (the
// dialogs' helper and the mail program read them); a restarted program
// starts without them.
inline constexpr const char* ReportVariables[] = {"_BugReport",        "_ExceptMsg",       "_ExceptModuleName",
                                                  "_ExceptModuleDesc", "_ExceptModuleVer", "_MainModuleName",
                                                  "_MainModuleDesc",   "_MainModuleVer",   "_LineBreak"};
// Remembers the start-up folder and arguments (the reporter's start-up).
void RecordStartUp();
// The command the restart runs: program, arguments and folder.
struct TRestartCommand {
  std::string Program;
  std::vector<std::string> Arguments;  // argv, the program's own name first
  std::string Folder;
};
TRestartCommand RestartCommand();
// Starts command in a new session, without the report's variables; the
// child's id, or -1 with the reason in error (an errno value).
pid_t SpawnDetached(const TRestartCommand& command, int* error = nullptr);
// Why command cannot start (its folder is gone, its file is not a program
// this user may run), as the user is told; "" when nothing stands in the
// way. The dialogs ask while they are still on screen: once the program
// file cannot be run, no helper started from it can tell the user later.
std::string RestartProblem(const TRestartCommand& command);
// The text of a restart that failed with error (an errno value).
std::string RestartFailureText(const TRestartCommand& command, int error);

// Spawn attributes for every program the reporter starts: it runs with no
// signal blocked and every signal's disposition the default, whatever the
// starting thread had (the handler thread blocks nearly all of them).
class TCleanSpawnAttributes {
public:
  explicit TCleanSpawnAttributes(short extraFlags = 0);
  ~TCleanSpawnAttributes();
  TCleanSpawnAttributes(const TCleanSpawnAttributes&) = delete;
  TCleanSpawnAttributes& operator=(const TCleanSpawnAttributes&) = delete;
  const posix_spawnattr_t* get() const { return &Attributes; }

private:
  posix_spawnattr_t Attributes;
};

// File actions for every program the reporter starts: its standard streams
// and the descriptors it is given on purpose, each placed at its number,
// and nothing else of this process. A crashed program holds sockets, pipes,
// its log's lock and its output files; a mail program would keep them as
// long as it runs.
class TCleanFileActions {
public:
  struct TPlace {
    int Descriptor;  // in this process
    int Number;      // in the started program: a standard stream, or 3 and above
  };
  explicit TCleanFileActions(std::initializer_list<TPlace> places = {}) : TCleanFileActions(std::vector<TPlace>(places)) {}
  explicit TCleanFileActions(const std::vector<TPlace>& places);
  ~TCleanFileActions();
  TCleanFileActions(const TCleanFileActions&) = delete;
  TCleanFileActions& operator=(const TCleanFileActions&) = delete;
  const posix_spawn_file_actions_t* get() const { return &Actions; }

private:
  posix_spawn_file_actions_t Actions;
};

struct TWindowRect {
  int Left = -1, Top = -1, Right = -1, Bottom = -1;
};

// Windows and the clipboard, as the window system's side provides them.
class TWindowServices {
public:
  virtual ~TWindowServices() = default;
  // The process's main window (0 when none is shown).
  virtual uintptr_t MainWindowOfProcess() = 0;
  // The smallest rectangle around the process's visible top-level windows,
  // (-1, -1, -1, -1) without one.
  virtual TWindowRect ProcessWindowsRect() = 0;
  virtual void SnapshotProcessWindows() = 0;
  virtual bool IsNewWindow(uintptr_t window) = 0;
  // Plain text to the clipboard; an empty text leaves it untouched.
  virtual void CopyTextToClipboard(const std::string& text) = 0;
};
// The installed services; a stand-in answering "none" until then.
TWindowServices& WindowServices();
void SetWindowServices(TWindowServices* services);  // null: the stand-in

}  // namespace crashreport
