/*
 * Ends or restarts the running process and supplies small process-wide services: mail date text, a
 * held address range and a replaceable window interface. RecordStartUp stores program, arguments
 * and folder; RestartCommand returns a copy of them, which RestartOrTerminate gives to
 * SpawnDetached before leaving through _exit. The spawn helper classes give a child default signal
 * handling and close descriptors it was not meant to get. The reserve and the start-up record each
 * have their own mutex, and the window services sit in an atomic pointer.
 */
#include "ui/ProcessServices.h"

#include <fcntl.h>
#include <signal.h>
#include <spawn.h>
#include <sys/mman.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <atomic>
#include <cerrno>
#include <climits>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <mutex>

#include "report/GeneralRoutines.h"
#include "report/ReporterUtils.h"
#include "ui/SharedMemory.h"

extern char** environ;

namespace crashreport {
namespace {

std::mutex ReserveLock;
// Null while nothing is mapped; otherwise the start of MemoryReserveSize bytes. Touched only under
// ReserveLock.
void* Reserve = nullptr;

std::mutex StartUpLock;
// Built on first use, so it does not depend on the order of static initialisation. Callers hold
// StartUpLock.
TRestartCommand& StartUp() {
  static TRestartCommand command;
  return command;
}

// Answers when no services are installed, so callers of WindowServices need no null check.
class TNoWindows final : public TWindowServices {
public:
  uintptr_t MainWindowOfProcess() override { return 0; }
  TWindowRect ProcessWindowsRect() override { return {}; }
  void SnapshotProcessWindows() override {}
  bool IsNewWindow(uintptr_t) override { return false; }
  void CopyTextToClipboard(const std::string&) override {}
};

std::atomic<TWindowServices*> Installed{nullptr};

}  // namespace

// Takes whole hours of offset: 2 becomes "+2", then "+02", then "+0200", while -11 becomes
// "-1100". The names come from fixed tables, so the locale cannot change them.
std::string MailDateText(const std::tm& local, int utcOffsetHours) {
  static const char* const Days[] = {"Sun", "Mon", "Tue", "Wed", "Thu", "Fri", "Sat"};
  static const char* const Months[] = {"Jan", "Feb", "Mar", "Apr", "May", "Jun", "Jul", "Aug", "Sep", "Oct", "Nov", "Dec"};
  std::string zone = (utcOffsetHours >= 0 ? "+" : "-") + std::to_string(std::abs(utcOffsetHours));
  if (zone.size() == 2) zone.insert(1, "0");
  zone += "00";
  char text[64];
  std::snprintf(text, sizeof text, "%s, %d %s %d %02d:%02d:%02d %s", Days[local.tm_wday % 7], local.tm_mday,
                Months[local.tm_mon % 12], local.tm_year + 1900, local.tm_hour, local.tm_min, local.tm_sec, zone.c_str());
  return text;
}

std::string MailDateText(std::time_t when) {
  std::tm local{};
  localtime_r(&when, &local);
  return MailDateText(local, UtcOffsetHours());
}

void ReserveMemory() {
  std::lock_guard<std::mutex> guard(ReserveLock);
  if (Reserve) return;
  // PROT_NONE with MAP_NORESERVE claims address space without committing memory, and touching the
  // range would fault. MAP_FAILED is not null, so it is turned into null below.
  void* range = ::mmap(nullptr, MemoryReserveSize, PROT_NONE, MAP_PRIVATE | MAP_ANONYMOUS | MAP_NORESERVE, -1, 0);
  Reserve = range == MAP_FAILED ? nullptr : range;
}

void ReleaseMemory() {
  std::lock_guard<std::mutex> guard(ReserveLock);
  if (Reserve) ::munmap(Reserve, MemoryReserveSize);
  Reserve = nullptr;
}

bool MemoryReserved() {
  std::lock_guard<std::mutex> guard(ReserveLock);
  return Reserve != nullptr;
}

void RecordStartUp() {
  TRestartCommand command;
  char path[PATH_MAX];
  // readlink writes no terminating zero, so the string is built from the returned length. On
  // failure Program stays empty, which RestartCommand takes as not recorded.
  const ssize_t n = ::readlink("/proc/self/exe", path, sizeof path - 1);
  command.Program = n > 0 ? std::string(path, size_t(n)) : std::string();
  command.Arguments = CommandLineArguments();
  // With a null buffer getcwd allocates the result, which must be freed here. If it fails, Folder
  // stays empty and SpawnDetached changes no folder.
  if (char* folder = ::getcwd(nullptr, 0)) {
    command.Folder = folder;
    std::free(folder);
  }
  std::lock_guard<std::mutex> guard(StartUpLock);
  StartUp() = std::move(command);
}

// The first lock ends before RecordStartUp runs, because that takes the same non-recursive mutex
// and would deadlock. A late recording notes the folder current at that moment.
TRestartCommand RestartCommand() {
  bool recorded;
  {
    std::lock_guard<std::mutex> guard(StartUpLock);
    recorded = !StartUp().Program.empty();
  }
  if (!recorded) RecordStartUp();  // a restart before the start-up was noted
  std::lock_guard<std::mutex> guard(StartUpLock);
  return StartUp();
}

// Blocked and ignored signals survive an exec, so both are reset; otherwise the child could start
// deaf to signals blocked here.
TCleanSpawnAttributes::TCleanSpawnAttributes(short extraFlags) {
  posix_spawnattr_init(&Attributes);
  posix_spawnattr_setflags(&Attributes, short(POSIX_SPAWN_SETSIGMASK | POSIX_SPAWN_SETSIGDEF | extraFlags));
  sigset_t none, all;
  sigemptyset(&none);
  sigfillset(&all);
  posix_spawnattr_setsigmask(&Attributes, &none);
  posix_spawnattr_setsigdefault(&Attributes, &all);
}

TCleanSpawnAttributes::~TCleanSpawnAttributes() { posix_spawnattr_destroy(&Attributes); }

// Actions run in list order, so a Number must not equal the Descriptor of a later place. Numbers
// 0, 1 and 4 make firstFree 5; it never drops below 3, which keeps the standard streams.
TCleanFileActions::TCleanFileActions(const std::vector<TPlace>& places) {
  posix_spawn_file_actions_init(&Actions);
  int firstFree = 3;
  for (const TPlace& place : places) {
    posix_spawn_file_actions_adddup2(&Actions, place.Descriptor, place.Number);
    firstFree = std::max(firstFree, place.Number + 1);
  }
  // The placed copies are made before the rest goes, sources included.
  posix_spawn_file_actions_addclosefrom_np(&Actions, firstFree);
}

TCleanFileActions::~TCleanFileActions() { posix_spawn_file_actions_destroy(&Actions); }

namespace {

bool IsReportVariable(const char* entry) {
  for (const char* name : ReportVariables) {
    const size_t length = std::strlen(name);
    // The "=" test demands the whole name: "AB" matches "AB=1" but not "ABC=1".
    if (std::strncmp(entry, name, length) == 0 && entry[length] == '=') return true;
  }
  return false;
}

}  // namespace

// Returns the child's id or -1. error gets ENOENT for an empty Program, 0 on success, otherwise
// the code posix_spawn returns.
pid_t SpawnDetached(const TRestartCommand& command, int* error) {
  if (error) *error = ENOENT;
  if (command.Program.empty()) return -1;
  std::vector<char*> argv;
  // The pointers borrow from command, which must outlive the spawn call.
  for (const std::string& argument : command.Arguments) argv.push_back(const_cast<char*>(argument.c_str()));
  if (argv.empty()) argv.push_back(const_cast<char*>(command.Program.c_str()));
  argv.push_back(nullptr);
  // The report stays with the process it describes: the new one would hand
  // it on to every program it starts until its own first report.
  std::vector<char*> environment;
  for (char** entry = environ; entry && *entry; ++entry)
    if (!IsReportVariable(*entry)) environment.push_back(*entry);
  environment.push_back(nullptr);
  // A session of its own detaches the child from this process's terminal.
  const TCleanSpawnAttributes attributes(POSIX_SPAWN_SETSID);
  posix_spawn_file_actions_t actions;
  posix_spawn_file_actions_init(&actions);
  if (!command.Folder.empty()) posix_spawn_file_actions_addchdir_np(&actions, command.Folder.c_str());
  // Nothing of the ended process's but its standard streams: its log's
  // lock, sockets or pipes would stay held by the new one.
  posix_spawn_file_actions_addclosefrom_np(&actions, 3);
  pid_t child = -1;
  const int failed = posix_spawn(&child, command.Program.c_str(), &actions, attributes.get(), argv.data(), environment.data());
  posix_spawn_file_actions_destroy(&actions);
  if (error) *error = failed;
  return failed == 0 ? child : -1;
}

// Program "/opt/app", Folder "/srv" and ENOENT give "The application could not be restarted:
// /opt/app in /srv: No such file or directory."
std::string RestartFailureText(const TRestartCommand& command, int error) {
  return "The application could not be restarted: " +
         (command.Program.empty() ? std::string("Its program file is not known") : command.Program) +
         (command.Folder.empty() ? std::string() : " in " + command.Folder) + ": " + std::strerror(error) + ".";
}

// Starts nothing; an empty result means no obstacle was found. The folder is tested first, as
// SpawnDetached enters it before running the program.
std::string RestartProblem(const TRestartCommand& command) {
  if (command.Program.empty()) return RestartFailureText(command, ENOENT);
  struct stat info;
  if (!command.Folder.empty()) {
    if (::stat(command.Folder.c_str(), &info) != 0) return RestartFailureText(command, errno);
    if (!S_ISDIR(info.st_mode)) return RestartFailureText(command, ENOTDIR);
    if (::access(command.Folder.c_str(), X_OK) != 0) return RestartFailureText(command, errno);
  }
  if (::stat(command.Program.c_str(), &info) != 0) return RestartFailureText(command, errno);
  // A directory can carry execute bits too, so the file type needs its own test.
  if (!S_ISREG(info.st_mode)) return RestartFailureText(command, EACCES);
  // access() lets root pass a file without any execute bit: exec does not.
  if (::access(command.Program.c_str(), X_OK) != 0 || !(info.st_mode & (S_IXUSR | S_IXGRP | S_IXOTH)))
    return RestartFailureText(command, EACCES);
  return {};
}

// Does not return: a failed restart is told, then the process ends with code 1 all the same.
void RestartOrTerminate(bool restart, const TTellFailure& tell) {
  if (restart) {
    const TRestartCommand command = RestartCommand();
    int error = 0;
    if (SpawnDetached(command, &error) < 0) {
      const std::string text = RestartFailureText(command, error);
      if (tell) tell(text);
      else std::fprintf(stderr, "%s\n", text.c_str());
    }
  }
  // Must precede _exit, which runs no exit handlers or static destructors that could do it later.
  WithdrawProcessPublishedOptions();
  ::_exit(1);
}

TWindowServices& WindowServices() {
  // The pointer is loaded once, so a concurrent SetWindowServices cannot turn it null between test
  // and use.
  static TNoWindows none;
  TWindowServices* services = Installed.load();
  return services ? *services : none;
}

// Null brings back the windowless default. The object is not owned here and must outlive its use.
void SetWindowServices(TWindowServices* services) { Installed.store(services); }

}  // namespace crashreport
