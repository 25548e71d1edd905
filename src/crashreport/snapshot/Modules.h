#pragma once
// The records of the modules loaded into the process (the program and its
// shared libraries) and of the processes of the system.
//
// A module's handle is its load base; "handle + 4096" stays the origin of
// code offsets. The program is kind 1, a shared library kind 3 (kind 2,
// packages, does not occur here). Exported functions come from the file's
// .dynsym, demangled without their parameters, CodeSize being st_size.
// Lists guard themselves; records are looked up from any thread, but not
// inside a signal handler (they allocate).
#include <sys/types.h>

#include <chrono>
#include <cstdint>
#include <functional>
#include <memory>
#include <mutex>
#include <string>
#include <utility>
#include <vector>

#include "report/ReporterUtils.h"

namespace crashreport {

class TDeroroModuleOptions;
class TDLDebugInfoSource;

struct TDeroroFunctionInfo {
  std::string FunctionName;  // "ns::TClass::Method", no parameters
  uintptr_t EntryAddress = 0;
  uint32_t CodeSize = 0;
};

// "a::b::TClass::Run" gives {"TClass", "Run"}; a free function has no class.
std::pair<std::string, std::string> ClassAndProcedure(const std::string& functionName);
// The demangled name without its parameter list and qualifiers.
std::string FunctionNameOf(const std::string& mangledOrPlain);

enum TModuleKind : uint8_t { mkUnknown = 0, mkProgram = 1, mkPackage = 2, mkLibrary = 3 };

struct TDeroroModuleInfo {
  TDeroroModuleInfo();
  ~TDeroroModuleInfo();
  TModuleHandle ModuleHandle = 0;
  std::string FilePath;
  std::string FileDescription;
  std::string FileVersion;
  uint32_t FileSize = 0;
  std::vector<TDeroroFunctionInfo> ExportedFunctions;  // sorted by entry address
  uint8_t ModuleKind = mkUnknown;
  uint16_t DataVersion = 6104;
  double BuildDate = 0;
  std::unique_ptr<TDeroroModuleOptions> ModuleOptions;
  std::unique_ptr<std::string> OwnDebugData;  // from the embedded data, or null
  // The embedded debug data as stored (zlib data holding their length and
  // bytes) until OwnDebugDataBytes first inflates them into OwnDebugData:
  // start-up wants only the options, and inflating the debug data took
  // most of the time before the first window.
  std::string PackedOwnDebugData;
  // OwnDebugData, inflated from PackedOwnDebugData on first use; null
  // without own debug data. Damaged packed data leave none, and the
  // module's debug information is then read from beside or inside its file.
  const std::string* OwnDebugDataBytes();
  std::unique_ptr<TDLDebugInfoSource> ExternalDebugInfo;
  double LastModified = 0;
  std::string DataPassword;
  bool DataReadable = true;
  // The file mapped at the handle when the record was made (device and
  // inode): another module loaded later at the same address differs.
  uint64_t FileDevice = 0, FileInode = 0;

private:
  std::timed_mutex OwnDebugDataLock;
};

class TDeroroModulesList {
public:
  // The record of a loaded module, made when it has none; null for 0 or a
  // handle that is no loaded module. The pointer stays valid until the
  // module is unloaded and the list refreshed.
  TDeroroModuleInfo* FindModuleRecord(TModuleHandle handle);
  TDeroroModuleInfo* FindModuleRecordByAddress(const void* address);
  // The options of the record of handle when there is one already (never
  // makes a record: safe while one is being made).
  const TDeroroModuleOptions* ExistingModuleOptions(TModuleHandle handle);
  // Drops the records of modules whose file changed on disk since the
  // record was made (its last-modified time differs) while it is still the
  // loaded file (changed in place), except keep's, whose options are the
  // running program's own. They are kept aside, so a pointer taken earlier
  // stays valid; the next lookup makes the record again.
  void DropChangedModules(TModuleHandle keep);
  // Drops records of unloaded modules, adds every loaded one, sorts by handle.
  void RefreshModulesList();
  // A copy of the records' identities, in list order.
  std::vector<TModuleHandle> Handles();
  int Count();
  // Loads the external debug information of a record that has none yet
  // (the first lookup that finds nothing better asks for it).
  void LoadExternalDebugInfo(TDeroroModuleInfo& record);

private:
  TDeroroModuleInfo* CreateModuleRecord(TModuleHandle handle, const std::string& path, bool full);
  // After the loader unloaded a module: drops the records of modules that
  // are gone or that another one has replaced at the same handle (they are
  // kept aside, so a pointer taken earlier stays valid).
  void DropReplacedModules();
  std::recursive_mutex Lock;
  std::vector<std::unique_ptr<TDeroroModuleInfo>> Records;
  std::vector<std::unique_ptr<TDeroroModuleInfo>> Replaced;
  unsigned long long CheckedUnloads = 0;
  bool Refreshing = false;
};

// The process's module list.
TDeroroModulesList& ModulesList();

// The exported functions of an ELF file loaded at base (sorted).
std::vector<TDeroroFunctionInfo> ReadExports(const std::string& fileName, TModuleHandle base);
// "libz.so.1.2.13" gives "1.2.13"; empty without a version suffix.
std::string VersionFromSoName(const std::string& fileName);

struct TDeroroProcessInfo {
  pid_t Pid = 0;
  std::string ImagePath;
  std::string FileDescription;
  std::string FileVersion;
  uint32_t PriorityClass = 0;
  uint64_t WorkingSet = 0;  // resident bytes
  uint32_t ThreadCount = 0;
};

// Priority classes as the report names them.
constexpr uint32_t NormalPriority = 32, LowPriority = 64, HighPriority = 128, RealTimePriority = 256,
                   BelowNormalPriority = 0x4000, AboveNormalPriority = 0x8000;
// From nice (-20 to 19) and whether the policy is a real-time one.
uint32_t PriorityClassOf(int nice, bool realTime);

// Reads the version and description of the program a process runs, given
// its folder under /proc; false when it reads none.
using TProcessVersionReader =
    std::function<bool(const std::string& processFolder, std::string& version, std::string& description)>;
// A file system can stop answering after every check: the list waits no
// longer than this for one version, nor for all of them together. A read
// that takes longer costs its record the version, never the report.
constexpr std::chrono::milliseconds ProcessVersionReadLimit{1000}, ProcessVersionsBudget{3000};

// Every process of /proc (or of a folder laid out like it) that can be
// read, sorted by id. Description and version come only from the file the
// process runs, reached through its "exe" link itself (never through the
// path the link reads as, which for a deleted file is a name anyone may
// create): a regular file, not on another computer's or a user-space file
// system as mountTable (read once) and the file's own file system tell,
// and only for a process of this mount namespace whose link's path leads
// through no such file system either. Without the mount table no version
// is read. versionReader stands in for the reading in tests.
std::vector<TDeroroProcessInfo> BuildProcessesList(const std::string& procFolder = "/proc",
                                                   const std::string& mountTable = "/proc/self/mountinfo",
                                                   const TProcessVersionReader& versionReader = {});
pid_t ParentProcessId();

std::string ModuleFolder(const std::string& path);
std::string PriorityText(uint32_t priorityClass);
std::string ThreadCountText(uint32_t count);
std::string FileSizeText(uint64_t bytes);
std::string VersionWithWildcard(const std::string& version);
inline uintptr_t CodeAddress(TModuleHandle module, uintptr_t offset) { return module + 4096 + offset; }

}  // namespace crashreport
