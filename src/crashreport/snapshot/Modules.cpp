#include "snapshot/Modules.h"

#include <cxxabi.h>
#include <dirent.h>
#include <elf.h>
#include <fcntl.h>
#include <link.h>
#include <sched.h>
#include <sys/mman.h>
#include <sys/stat.h>
#include <sys/sysmacros.h>
#include <sys/vfs.h>
#include <unistd.h>

#include <algorithm>
#include <chrono>
#include <cmath>
#include <condition_variable>
#include <cstddef>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <fstream>
#include <iterator>
#include <memory>
#include <mutex>
#include <sstream>
#include <system_error>
#include <thread>
#include <string_view>

#include "report/DebugInfoSource.h"
#include "report/EmbeddedData.h"
#include "report/GeneralRoutines.h"
#include "FreezeWatchdog.h"
#include "snapshot/Threads.h"
#include "ui/ModuleOptions.h"
#include "Streams.h"

namespace crashreport {
namespace {

// The longest symbol name taken from a file.
constexpr size_t MaxSymbolName = 4096;

struct TLoadedModule {
  TModuleHandle Handle;
  std::string Path;
};

int CollectModule(dl_phdr_info* info, size_t, void* data) {
  auto* modules = static_cast<std::vector<TLoadedModule>*>(data);
  const TModuleHandle handle = ModuleOfAddress(reinterpret_cast<const void*>(info->dlpi_addr ? info->dlpi_addr : reinterpret_cast<uintptr_t>(info->dlpi_phdr)));
  if (handle) modules->push_back({handle, ModuleFileName(handle)});
  return 0;
}

std::vector<TLoadedModule> LoadedModules() {
  std::vector<TLoadedModule> modules;
  dl_iterate_phdr(CollectModule, &modules);
  modules.erase(std::remove_if(modules.begin(), modules.end(), [](const TLoadedModule& m) { return m.Path.empty(); }),
                modules.end());
  return modules;
}

// How many modules the loader has unloaded so far.
unsigned long long LoaderUnloads() {
  unsigned long long unloads = 0;
  dl_iterate_phdr(
      [](dl_phdr_info* info, size_t size, void* data) {
        if (size >= offsetof(dl_phdr_info, dlpi_subs) + sizeof info->dlpi_subs)
          *static_cast<unsigned long long*>(data) = info->dlpi_subs;
        return 1;
      },
      &unloads);
  return unloads;
}

// The device and inode of the file mapped at handle (the module's first
// mapping starts there), else those of the file at path.
void FileIdentity(TModuleHandle handle, const std::string& path, uint64_t& device, uint64_t& inode) {
  device = inode = 0;
  std::ifstream maps("/proc/self/maps");
  std::string line;
  while (std::getline(maps, line)) {
    unsigned long low = 0, high = 0, offset = 0, node = 0;
    unsigned major = 0, minor = 0;
    char permissions[8] = {};
    if (std::sscanf(line.c_str(), "%lx-%lx %7s %lx %x:%x %lu", &low, &high, permissions, &offset, &major, &minor, &node) != 7)
      continue;
    if (low == handle) {
      device = makedev(major, minor);
      inode = node;
      return;
    }
  }
  struct stat info;
  if (::stat(path.c_str(), &info) == 0) {
    device = info.st_dev;
    inode = info.st_ino;
  }
}

// Empty when the file cannot be read: a process listed a moment ago may
// have ended before its files are read.
std::string ReadFileText(const std::string& name) {
  std::string text;
  ReadWholeFile(name, text);
  return text;
}

}  // namespace

// ---- names -------------------------------------------------------------------

std::string FunctionNameOf(const std::string& mangledOrPlain) {
  std::string name = mangledOrPlain;
  int status = 0;
  if (char* text = abi::__cxa_demangle(mangledOrPlain.c_str(), nullptr, nullptr, &status)) {
    if (status == 0) name = text;
    std::free(text);
  }
  // Drop qualifiers after the parameter list, then the list itself.
  for (const char* qualifier : {" const", " volatile", " &&", " &", " noexcept"})
    while (name.ends_with(qualifier)) name.resize(name.size() - std::strlen(qualifier));
  if (name.ends_with(")")) {
    int depth = 0;
    for (size_t i = name.size(); i-- > 0;) {
      if (name[i] == ')') ++depth;
      if (name[i] == '(' && --depth == 0) {
        // "operator()" keeps its own parentheses.
        if (i > 0 || !name.ends_with("operator()")) name.resize(i);
        break;
      }
    }
  }
  // Function templates carry their return type in front: drop it.
  int depth = 0;
  size_t cut = std::string::npos;
  for (size_t i = 0; i < name.size(); ++i) {
    const char c = name[i];
    if (c == '<' || c == '(') ++depth;
    if ((c == '>' || c == ')') && depth > 0) --depth;
    if (depth == 0 && c == ' ' && !name.substr(0, i).ends_with("operator")) cut = i;
  }
  if (cut != std::string::npos && name.find("operator", cut) != cut + 1) name.erase(0, cut + 1);
  return name;
}

std::pair<std::string, std::string> ClassAndProcedure(const std::string& functionName) {
  // The last "::" outside template brackets parts class and procedure.
  int depth = 0;
  std::vector<size_t> separators;
  for (size_t i = 0; i + 1 < functionName.size(); ++i) {
    const char c = functionName[i];
    if (c == '<' || c == '(') ++depth;
    if ((c == '>' || c == ')') && depth > 0) --depth;
    if (depth == 0 && c == ':' && functionName[i + 1] == ':') separators.push_back(i++);
  }
  if (separators.empty()) return {"", functionName};
  const size_t last = separators.back();
  const size_t start = separators.size() > 1 ? separators[separators.size() - 2] + 2 : 0;
  return {functionName.substr(start, last - start), functionName.substr(last + 2)};
}

std::string VersionFromSoName(const std::string& fileName) {
  const std::string name = ExtractFileName(fileName);
  const size_t so = name.find(".so.");
  return so == std::string::npos ? std::string() : name.substr(so + 4);
}

// ---- exports -----------------------------------------------------------------

std::vector<TDeroroFunctionInfo> ReadExports(const std::string& fileName, TModuleHandle base) {
  std::vector<TDeroroFunctionInfo> functions;
  const int fd = ::open(fileName.c_str(), O_RDONLY | O_CLOEXEC);
  if (fd < 0) return functions;
  struct stat info;
  if (::fstat(fd, &info) != 0 || size_t(info.st_size) < sizeof(Elf64_Ehdr)) {
    ::close(fd);
    return functions;
  }
  const size_t size = size_t(info.st_size);
  void* mapped = ::mmap(nullptr, size, PROT_READ, MAP_PRIVATE, fd, 0);
  ::close(fd);
  if (mapped == MAP_FAILED) return functions;
  const auto* bytes = static_cast<const unsigned char*>(mapped);
  const auto* header = static_cast<const Elf64_Ehdr*>(mapped);
  auto inside = [size](uint64_t offset, uint64_t length) { return offset <= size && length <= size - offset; };
  if (std::memcmp(header->e_ident, ELFMAG, SELFMAG) == 0 && header->e_ident[EI_CLASS] == ELFCLASS64 &&
      header->e_shentsize == sizeof(Elf64_Shdr) && inside(header->e_shoff, uint64_t(header->e_shnum) * sizeof(Elf64_Shdr))) {
    const auto* sections = reinterpret_cast<const Elf64_Shdr*>(bytes + header->e_shoff);
    // Symbol values of a shared object count from its load base.
    const uintptr_t bias = header->e_type == ET_DYN ? base : 0;
    for (unsigned s = 0; s < header->e_shnum; ++s) {
      const Elf64_Shdr& symbols = sections[s];
      if (symbols.sh_type != SHT_DYNSYM || symbols.sh_link >= header->e_shnum) continue;
      const Elf64_Shdr& strings = sections[symbols.sh_link];
      if (!inside(symbols.sh_offset, symbols.sh_size) || !inside(strings.sh_offset, strings.sh_size)) continue;
      const size_t count = symbols.sh_size / sizeof(Elf64_Sym);
      const auto* table = reinterpret_cast<const Elf64_Sym*>(bytes + symbols.sh_offset);
      for (size_t k = 0; k < count; ++k) {
        const Elf64_Sym& symbol = table[k];
        const unsigned type = ELF64_ST_TYPE(symbol.st_info), binding = ELF64_ST_BIND(symbol.st_info);
        if ((type != STT_FUNC && type != STT_GNU_IFUNC) || symbol.st_shndx == SHN_UNDEF ||
            (binding != STB_GLOBAL && binding != STB_WEAK) || symbol.st_name >= strings.sh_size)
          continue;
        const char* name = reinterpret_cast<const char*>(bytes + strings.sh_offset + symbol.st_name);
        const size_t length = strnlen(name, std::min<size_t>(MaxSymbolName, strings.sh_size - symbol.st_name));
        functions.push_back({FunctionNameOf(std::string(name, length)), bias + symbol.st_value,
                             static_cast<uint32_t>(std::min<uint64_t>(symbol.st_size, UINT32_MAX))});
      }
    }
  }
  ::munmap(mapped, size);
  std::stable_sort(functions.begin(), functions.end(),
                   [](const TDeroroFunctionInfo& a, const TDeroroFunctionInfo& b) { return a.EntryAddress < b.EntryAddress; });
  return functions;
}

// ---- module records ----------------------------------------------------------

TDeroroModuleInfo::TDeroroModuleInfo() = default;
TDeroroModuleInfo::~TDeroroModuleInfo() = default;

TDeroroModuleInfo* TDeroroModulesList::CreateModuleRecord(TModuleHandle handle, const std::string& path, bool full) {
  auto record = std::make_unique<TDeroroModuleInfo>();
  record->ModuleHandle = handle;
  record->FilePath = path;
  record->LastModified = FileDate(path);
  // A file the post-link tool marked names its version and description;
  // a library's version is otherwise its ".so.N" suffix.
  if (!ReadVersionSection(path, record->FileVersion, record->FileDescription)) record->FileVersion = VersionFromSoName(path);
  struct stat info;
  record->FileSize = ::stat(path.c_str(), &info) == 0 ? static_cast<uint32_t>(info.st_size) : 0;
  FileIdentity(handle, path, record->FileDevice, record->FileInode);
  const bool program = path == ProgramFileName();
  if (full && !Refreshing) {
    if (!program) record->ExportedFunctions = ReadExports(path, handle);
    record->ModuleKind = program ? mkProgram : mkLibrary;
  }
  record->ModuleOptions = std::make_unique<TDeroroModuleOptionsEx>(path);
  // Without embedded data a module's debug information comes from beside
  // or inside its file (and its separate debug file).
  if (!full || !LoadEmbeddedData(*record, Refreshing)) {
    record->DataVersion = ReporterDataVersion;
    record->BuildDate = 0;
    record->OwnDebugData.reset();
    record->PackedOwnDebugData.clear();
    if (full && !Refreshing) CreateDebugInfoSource(handle, path, record->ExternalDebugInfo);
  } else if (handle != CurrentModule()) {
    // The options that module's own reporter published since it started
    // replace those it was built with.
    record->ModuleOptions->Refresh();
  }
  std::lock_guard<std::recursive_mutex> guard(Lock);
  Records.push_back(std::move(record));
  return Records.back().get();
}

void TDeroroModulesList::DropReplacedModules() {
  const unsigned long long unloads = LoaderUnloads();
  std::lock_guard<std::recursive_mutex> guard(Lock);
  if (unloads == CheckedUnloads) return;
  CheckedUnloads = unloads;
  for (size_t i = Records.size(); i-- > 0;) {
    const TDeroroModuleInfo& record = *Records[i];
    // An unloaded module's record goes too: a module loaded there later
    // comes without another unload to tell.
    const std::string path = ModuleFileName(record.ModuleHandle);
    uint64_t device = 0, inode = 0;
    if (!path.empty()) FileIdentity(record.ModuleHandle, path, device, inode);
    if (!path.empty() && path == record.FilePath && device == record.FileDevice && inode == record.FileInode) continue;
    Replaced.push_back(std::move(Records[i]));
    Records.erase(Records.begin() + long(i));
  }
}

TDeroroModuleInfo* TDeroroModulesList::FindModuleRecord(TModuleHandle handle) {
  if (!handle) return nullptr;
  DropReplacedModules();
  std::lock_guard<std::recursive_mutex> guard(Lock);
  for (size_t i = 0; i < Records.size(); ++i) {
    if (Records[i]->ModuleHandle != handle) continue;
    if (Records[i]->ModuleKind != mkUnknown || Refreshing) return Records[i].get();
    // Made during a refresh with its identity only: complete it now.
    Records.erase(Records.begin() + long(i));
    break;
  }
  const std::string path = ModuleFileName(handle);
  if (path.empty()) return nullptr;
  return CreateModuleRecord(handle, path, true);
}

void TDeroroModulesList::DropChangedModules(TModuleHandle keep) {
  std::lock_guard<std::recursive_mutex> guard(Lock);
  for (size_t i = Records.size(); i-- > 0;) {
    const TDeroroModuleInfo& record = *Records[i];
    if (record.ModuleHandle == keep || FileDate(record.FilePath) == record.LastModified) continue;
    // Only a file changed in place is what is loaded now; a new file put
    // in its place leaves the loaded one (the record's) as it was.
    struct stat info;
    if (::stat(record.FilePath.c_str(), &info) != 0 || uint64_t(info.st_dev) != record.FileDevice ||
        uint64_t(info.st_ino) != record.FileInode)
      continue;
    Replaced.push_back(std::move(Records[i]));
    Records.erase(Records.begin() + long(i));
  }
}

const TDeroroModuleOptions* TDeroroModulesList::ExistingModuleOptions(TModuleHandle handle) {
  std::lock_guard<std::recursive_mutex> guard(Lock);
  for (const auto& record : Records)
    if (record->ModuleHandle == handle) return record->ModuleOptions.get();
  return nullptr;
}

TDeroroModuleInfo* TDeroroModulesList::FindModuleRecordByAddress(const void* address) {
  return FindModuleRecord(ModuleOfAddress(address));
}

void TDeroroModulesList::RefreshModulesList() {
  DropReplacedModules();
  const std::vector<TLoadedModule> loaded = LoadedModules();
  std::lock_guard<std::recursive_mutex> guard(Lock);
  std::erase_if(Records, [&loaded](const std::unique_ptr<TDeroroModuleInfo>& record) {
    return std::none_of(loaded.begin(), loaded.end(),
                        [&record](const TLoadedModule& m) { return m.Handle == record->ModuleHandle; });
  });
  Refreshing = true;
  for (const TLoadedModule& module : loaded) {
    const bool known = std::any_of(Records.begin(), Records.end(),
                                   [&module](const auto& record) { return record->ModuleHandle == module.Handle; });
    if (!known) CreateModuleRecord(module.Handle, module.Path, true);
  }
  Refreshing = false;
  std::stable_sort(Records.begin(), Records.end(),
                   [](const auto& a, const auto& b) { return a->ModuleHandle < b->ModuleHandle; });
}

std::vector<TModuleHandle> TDeroroModulesList::Handles() {
  std::lock_guard<std::recursive_mutex> guard(Lock);
  std::vector<TModuleHandle> handles;
  for (const auto& record : Records) handles.push_back(record->ModuleHandle);
  return handles;
}

int TDeroroModulesList::Count() {
  std::lock_guard<std::recursive_mutex> guard(Lock);
  return static_cast<int>(Records.size());
}

void TDeroroModulesList::LoadExternalDebugInfo(TDeroroModuleInfo& record) {
  std::lock_guard<std::recursive_mutex> guard(Lock);
  if (!record.ExternalDebugInfo) CreateDebugInfoSource(record.ModuleHandle, record.FilePath, record.ExternalDebugInfo);
}

TDeroroModulesList& ModulesList() {
  // Never destroyed: the leak report at exit still reads it.
  static TDeroroModulesList& list = *new TDeroroModulesList;
  return list;
}

// ---- processes ---------------------------------------------------------------

uint32_t PriorityClassOf(int nice, bool realTime) {
  if (realTime) return RealTimePriority;
  if (nice <= -10) return HighPriority;
  if (nice < 0) return AboveNormalPriority;
  if (nice == 0) return NormalPriority;
  if (nice < 10) return BelowNormalPriority;
  return LowPriority;
}

namespace {

// The fields of <proc>/<pid>/stat after the command name (field 3 on).
bool StatFields(const std::string& folder, std::vector<std::string>& fields, std::string& command) {
  const std::string text = ReadFileText(folder + "/stat");
  const size_t open = text.find('('), close = text.rfind(')');
  if (open == std::string::npos || close == std::string::npos || close < open) return false;
  command = text.substr(open + 1, close - open - 1);
  std::istringstream rest(text.substr(close + 1));
  fields.assign(std::istream_iterator<std::string>(rest), std::istream_iterator<std::string>());
  return fields.size() > 39;
}

// A mount point as the mount table writes it: a blank, a tab, a line break
// or a backslash in it is a backslash and three octal digits ("\040").
std::string DecodeMountPoint(const std::string& text) {
  std::string decoded;
  for (size_t i = 0; i < text.size(); ++i) {
    const auto octal = [&text](size_t at, char highest) { return text[at] >= '0' && text[at] <= highest; };
    if (text[i] == '\\' && i + 3 < text.size() && octal(i + 1, '3') && octal(i + 2, '7') && octal(i + 3, '7')) {
      decoded += char((text[i + 1] - '0') * 64 + (text[i + 2] - '0') * 8 + (text[i + 3] - '0'));
      i += 3;
    } else {
      decoded += text[i];
    }
  }
  return decoded;
}

// File systems whose files may never answer: another computer's (its server
// or the network may be gone), a user-space program's (it may hang), and the
// automounter's, whose first look-up mounts one. File systems of disks that
// several computers share are local to each of them and are read.
bool MayNeverAnswer(const std::string& type) {
  static constexpr std::string_view remote[] = {"nfs",   "nfs4",   "cifs",     "smb3",  "smbfs",     "ncpfs",
                                                 "9p",    "ceph",   "afs",      "coda",  "davfs",     "lustre",
                                                 "gpfs",  "beegfs", "orangefs", "pvfs2", "glusterfs", "fuse",
                                                 "fuseblk", "autofs"};
  return type.starts_with("fuse.") || std::find(std::begin(remote), std::end(remote), type) != std::end(remote);
}

// What the mount table tells of the file systems that may never answer:
// the folders they are mounted on, and the devices of every file system
// with whether it is one of them (mountinfo only: /proc/self/mounts
// gives no devices).
struct TMountFacts {
  std::vector<std::string> Folders;
  std::vector<std::pair<dev_t, bool>> Devices;  // device, may never answer
  bool DevicesKnown = false;
};

// From a mount table laid out as /proc/self/mountinfo or as
// /proc/self/mounts; false when the table cannot be read.
bool ReadMountFacts(const std::string& mountTable, TMountFacts& facts) {
  facts = {};
  std::string text;
  if (!ReadWholeFile(mountTable, text) || text.empty()) return false;
  std::istringstream lines(text);
  std::string line;
  bool everyLineInfo = true;
  while (std::getline(lines, line)) {
    std::istringstream words(line);
    const std::vector<std::string> fields{std::istream_iterator<std::string>(words), std::istream_iterator<std::string>()};
    // mountinfo: id, parent, device, root, mount point, options, optional
    // fields, "-", type, source, options. mounts: source, mount point, type...
    const auto dash = fields.size() > 6 ? std::find(fields.begin() + 6, fields.end(), "-") : fields.end();
    const bool info = dash != fields.end() && dash + 1 != fields.end();
    if (!info && fields.size() < 3) continue;
    const std::string& type = info ? *(dash + 1) : fields[2];
    const bool never = MayNeverAnswer(type);
    if (never) facts.Folders.push_back(DecodeMountPoint(info ? fields[4] : fields[1]));
    unsigned major = 0, minor = 0;
    char end = 0;
    if (info && std::sscanf(fields[2].c_str(), "%u:%u%c", &major, &minor, &end) == 2)
      facts.Devices.emplace_back(makedev(major, minor), never);
    else
      everyLineInfo = false;
  }
  facts.DevicesKnown = everyLineInfo && !facts.Devices.empty();
  return true;
}

// Whether a path of this process's mount namespace leads through one of
// folders (or is one): the look-up of such a path may never end.
bool ThroughFolders(const std::string& path, const std::vector<std::string>& folders) {
  return std::any_of(folders.begin(), folders.end(), [&path](const std::string& folder) {
    if (folder == "/") return true;
    return path.starts_with(folder) && (path.size() == folder.size() || path[folder.size()] == '/');
  });
}

// A process's mount namespace as its link names it; empty when unknown.
std::string MountNamespace(const std::string& processFolder) {
  char name[256];
  const ssize_t n = ::readlink((processFolder + "/ns/mnt").c_str(), name, sizeof name);
  return n > 0 ? std::string(name, size_t(n)) : std::string();
}

// Whether fstatfs names a file system of another computer or a user-space
// one (magic numbers of the kernel's file systems).
bool RemoteFileSystem(int fd) {
  struct statfs info;
  if (::fstatfs(fd, &info) != 0) return true;
  static constexpr unsigned long remote[] = {
      0x6969,      // nfs
      0x517B,      // smb
      0xFF534D42,  // cifs
      0xFE534D42,  // smb2
      0x65735546,  // fuse
      0x73757245,  // coda
      0x5346414F,  // afs
      0x00C36400,  // ceph
      0x01021997,  // 9p
      0x564C,      // ncp
      0x0187,      // autofs
      0x0BD00BD0,  // lustre
      0x47504653,  // gpfs
      0x20030528,  // orangefs
      0x19830326,  // beegfs
  };
  const auto type = static_cast<unsigned long>(info.f_type) & 0xFFFFFFFFul;
  return std::find(std::begin(remote), std::end(remote), type) != std::end(remote);
}

// The version and description of the program file a process runs.
bool ReadRunningProgramVersion(const std::string& processFolder, const TMountFacts& mounts, std::string& version,
                               std::string& description) {
  // The "exe" link itself leads to the file the process runs, deleted or
  // replaced or not, without looking up the text it reads as: that text
  // ("<path> (deleted)") may name anything anyone put there. Opened only
  // as a path, it reaches no file system's own code; its cached facts tell
  // its kind and device before anything is asked of the file system.
  const int path = ::open((processFolder + "/exe").c_str(), O_PATH | O_CLOEXEC);
  if (path < 0) return false;
  struct statx facts {};
  bool ok = ::statx(path, "", AT_EMPTY_PATH | AT_STATX_DONT_SYNC, STATX_TYPE | STATX_INO, &facts) == 0 &&
            S_ISREG(facts.stx_mode);
  const dev_t device = makedev(facts.stx_dev_major, facts.stx_dev_minor);
  if (ok && mounts.DevicesKnown) {
    // A device the table does not show is of another mount namespace only:
    // nothing tells what it is.
    const auto known = std::find_if(mounts.Devices.begin(), mounts.Devices.end(),
                                    [device](const auto& entry) { return entry.first == device; });
    ok = known != mounts.Devices.end() &&
         std::none_of(known, mounts.Devices.end(), [device](const auto& entry) { return entry.first == device && entry.second; });
  }
  int fd = -1;
  if (ok) fd = ::open(("/proc/self/fd/" + std::to_string(path)).c_str(), O_RDONLY | O_NONBLOCK | O_NOCTTY | O_CLOEXEC);
  ::close(path);
  if (fd < 0) return false;
  struct stat opened;
  ok = ::fstat(fd, &opened) == 0 && S_ISREG(opened.st_mode) && opened.st_dev == device && opened.st_ino == facts.stx_ino &&
       !RemoteFileSystem(fd) && ReadVersionSectionOf(fd, version, description);
  ::close(fd);
  return ok;
}

struct TVersionRead {
  bool Read = false;
  std::string Version, Description;
};

// The versions one thread reads, in order. A thread whose read never
// returns is left with its job: the job outlives the list.
struct TVersionJob {
  std::mutex Lock;
  std::condition_variable Changed;
  std::vector<std::string> Folders;
  std::vector<TVersionRead> Reads;
  size_t Done = 0;
  bool Abandoned = false;
};

void RunVersionJob(const std::shared_ptr<TVersionJob>& job, const TProcessVersionReader& reader) {
  ExcludeCurrentThread();
  for (size_t i = 0;; ++i) {
    std::string folder;
    {
      std::lock_guard<std::mutex> guard(job->Lock);
      if (job->Abandoned || i >= job->Folders.size()) return;
      folder = job->Folders[i];
    }
    TVersionRead read;
    read.Read = reader(folder, read.Version, read.Description);
    {
      std::lock_guard<std::mutex> guard(job->Lock);
      job->Reads[i] = std::move(read);
      job->Done = i + 1;
    }
    job->Changed.notify_all();
  }
}

// Each folder's version, read by threads of their own within the budget: a
// read that takes longer than perRead is given up (its record gets no
// version) and the rest go on in a new thread, as long as the budget lasts.
std::vector<TVersionRead> ReadVersionsWithin(const std::vector<std::string>& folders, const TProcessVersionReader& reader,
                                             std::chrono::milliseconds budget, std::chrono::milliseconds perRead) {
  using TClock = std::chrono::steady_clock;
  std::vector<TVersionRead> reads(folders.size());
  const TClock::time_point deadline = TClock::now() + budget;
  size_t start = 0;
  while (start < folders.size() && TClock::now() < deadline) {
    auto job = std::make_shared<TVersionJob>();
    job->Folders.assign(folders.begin() + std::ptrdiff_t(start), folders.end());
    job->Reads.resize(job->Folders.size());
    try {
      std::thread([job, reader] { RunVersionJob(job, reader); }).detach();
    } catch (const std::system_error&) {
      break;  // no thread to be had: the rest go without versions
    }
    std::unique_lock<std::mutex> guard(job->Lock);
    size_t seen = 0;
    TClock::time_point sliceEnd = std::min(TClock::now() + perRead, deadline);
    while (job->Done < job->Folders.size()) {
      if (job->Done != seen) {
        seen = job->Done;
        sliceEnd = std::min(TClock::now() + perRead, deadline);
      }
      if (job->Changed.wait_until(guard, sliceEnd) == std::cv_status::timeout && job->Done == seen) break;
    }
    for (size_t i = 0; i < job->Done; ++i) reads[start + i] = std::move(job->Reads[i]);
    if (job->Done == job->Folders.size()) break;
    job->Abandoned = true;
    start += job->Done + 1;
  }
  return reads;
}

}  // namespace

std::vector<TDeroroProcessInfo> BuildProcessesList(const std::string& procFolder, const std::string& mountTable,
                                                   const TProcessVersionReader& versionReader) {
  std::vector<TDeroroProcessInfo> processes;
  DIR* proc = ::opendir(procFolder.c_str());
  if (!proc) return processes;
  // A program file on another computer or in a user-space file system may
  // not answer, and its look-up would hold the report for ever: such files
  // are left alone, and every file when the mount table cannot be read. The
  // path a process's link gives is one of this mount namespace only when
  // the process shares it: else it names another file, or leads through
  // folders that the table does not show.
  TMountFacts mounts;
  const bool mountsKnown = ReadMountFacts(mountTable, mounts);
  const std::string ownNamespace = MountNamespace("/proc/self");
  const long pageSize = ::sysconf(_SC_PAGESIZE);
  std::vector<std::string> versionFolders;
  std::vector<size_t> versionRecords;
  while (dirent* entry = ::readdir(proc)) {
    char* end = nullptr;
    const long pid = std::strtol(entry->d_name, &end, 10);
    if (pid <= 0 || *end) continue;
    const std::string folder = procFolder + "/" + entry->d_name;
    std::vector<std::string> fields;
    std::string command;
    if (!StatFields(folder, fields, command)) continue;
    TDeroroProcessInfo process;
    process.Pid = pid_t(pid);
    char path[4096];
    const ssize_t n = ::readlink((folder + "/exe").c_str(), path, sizeof path);
    // Without the link (another user's process, a kernel thread) the record
    // shows the short name, which is no file: any process may set it to any
    // path, and kernel threads' names would be looked up in this process's
    // folder.
    const bool linked = n > 0;
    process.ImagePath = linked ? std::string(path, size_t(n)) : command;
    if (process.ImagePath.empty()) continue;
    // Fields from 3: state(3) ... nice(19) threads(20) ... rss(24) ... policy(41).
    const int nice = std::atoi(fields[19 - 3].c_str());
    const int policy = std::atoi(fields[41 - 3].c_str());
    process.PriorityClass = PriorityClassOf(nice, policy == SCHED_FIFO || policy == SCHED_RR);
    process.ThreadCount = uint32_t(std::strtoul(fields[20 - 3].c_str(), nullptr, 10));
    process.WorkingSet = std::strtoull(fields[24 - 3].c_str(), nullptr, 10) * uint64_t(pageSize);
    const std::string mountNamespace = linked ? MountNamespace(folder) : std::string();
    const bool readable = linked && mountsKnown && !ThroughFolders(process.ImagePath, mounts.Folders) &&
                          (ownNamespace.empty() || mountNamespace.empty() || mountNamespace == ownNamespace);
    if (linked) process.FileVersion = VersionFromSoName(process.ImagePath);
    if (readable) {
      versionFolders.push_back(folder);
      versionRecords.push_back(processes.size());
    }
    processes.push_back(std::move(process));
  }
  ::closedir(proc);
  const TProcessVersionReader reader =
      versionReader ? versionReader : [mounts](const std::string& folder, std::string& version, std::string& description) {
        return ReadRunningProgramVersion(folder, mounts, version, description);
      };
  const std::vector<TVersionRead> reads =
      ReadVersionsWithin(versionFolders, reader, ProcessVersionsBudget, ProcessVersionReadLimit);
  for (size_t i = 0; i < reads.size(); ++i) {
    if (!reads[i].Read) continue;
    TDeroroProcessInfo& process = processes[versionRecords[i]];
    process.FileVersion = reads[i].Version;
    process.FileDescription = reads[i].Description;
  }
  std::sort(processes.begin(), processes.end(), [](const auto& a, const auto& b) { return a.Pid < b.Pid; });
  return processes;
}

pid_t ParentProcessId() { return ::getppid(); }

std::string ModuleFolder(const std::string& path) {
  std::string folder = ExtractFilePath(path);
  if (folder.rfind("\\??\\", 0) == 0) folder.erase(0, 4);
  if (folder.size() > 1 && folder.back() == '/') folder.pop_back();
  return folder;
}

std::string PriorityText(uint32_t priorityClass) {
  switch (priorityClass) {
    case NormalPriority: return "Normal";
    case LowPriority: return "Low";
    case HighPriority: return "High";
    case RealTimePriority: return "Real-Time";
    case BelowNormalPriority: return "Below-Normal";
    case AboveNormalPriority: return "Above-Normal";
    default: return "";
  }
}

std::string ThreadCountText(uint32_t count) { return count == 0 ? "??" : std::to_string(count); }

std::string FileSizeText(uint64_t bytes) {
  return bytes == 0 ? std::string() : std::to_string(std::llround(double(bytes) / 1024)) + " Kb";
}

std::string VersionWithWildcard(const std::string& version) {
  const size_t first = version.find('.');
  const size_t second = first == std::string::npos ? std::string::npos : version.find('.', first + 1);
  return second == std::string::npos ? version : version.substr(0, second + 1) + "x";
}

}  // namespace crashreport
