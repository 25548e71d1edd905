// Module and process records against what /proc says of this process.
#include <dlfcn.h>
#include <fcntl.h>
#include <gtest/gtest.h>
#include <sys/resource.h>
#include <spawn.h>
#include <sys/stat.h>
#include <sys/sysmacros.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <atomic>
#include <csignal>
#include <chrono>
#include <condition_variable>
#include <filesystem>
#include <fstream>
#include <mutex>
#include <set>
#include <thread>

#include "report/EmbeddedData.h"
#include "report/GeneralRoutines.h"
#include "snapshot/Modules.h"
#include "MiniElf.h"

using namespace crashreport;

namespace {

// The files mapped executable into this process.
std::set<std::string> ExecutableMappings() {
  std::ifstream maps("/proc/self/maps");
  std::set<std::string> files;
  std::string line;
  while (std::getline(maps, line)) {
    const size_t path = line.find('/');
    if (path != std::string::npos && line.find(" r-xp ") != std::string::npos) files.insert(line.substr(path));
  }
  return files;
}

const TDeroroFunctionInfo* FindExport(const TDeroroModuleInfo& module, const std::string& name) {
  for (const auto& function : module.ExportedFunctions)
    if (function.FunctionName == name) return &function;
  return nullptr;
}

}  // namespace

TEST(Modules, RecordsFollowTheMappedFiles) {
  TDeroroModulesList& list = ModulesList();
  list.RefreshModulesList();
  const std::set<std::string> mapped = ExecutableMappings();
  std::set<std::string> recorded;
  for (TModuleHandle handle : list.Handles()) {
    const TDeroroModuleInfo* record = list.FindModuleRecord(handle);
    ASSERT_TRUE(record);
    if (record->FilePath.find('/') != std::string::npos) recorded.insert(std::filesystem::canonical(record->FilePath));
  }
  for (const std::string& file : mapped) EXPECT_TRUE(recorded.count(std::filesystem::canonical(file))) << file;
  const std::vector<TModuleHandle> handles = list.Handles();
  EXPECT_TRUE(std::is_sorted(handles.begin(), handles.end()));

  const TDeroroModuleInfo* program = list.FindModuleRecordByAddress(reinterpret_cast<const void*>(&ExecutableMappings));
  ASSERT_TRUE(program);
  EXPECT_EQ(program->ModuleKind, mkProgram);
  EXPECT_EQ(program->FilePath, ProgramFileName());
  EXPECT_TRUE(program->ExportedFunctions.empty());
  EXPECT_EQ(program->DataVersion, 6104);
  EXPECT_GT(program->FileSize, 0u);

  const TDeroroModuleInfo* libc = list.FindModuleRecordByAddress(reinterpret_cast<const void*>(&::getpid));
  ASSERT_TRUE(libc);
  EXPECT_EQ(libc->ModuleKind, mkLibrary);
  const TDeroroFunctionInfo* getpid = FindExport(*libc, "getpid");
  ASSERT_TRUE(getpid);
  EXPECT_EQ(getpid->EntryAddress, reinterpret_cast<uintptr_t>(&::getpid));
  EXPECT_GT(getpid->CodeSize, 0u);
  EXPECT_TRUE(std::is_sorted(libc->ExportedFunctions.begin(), libc->ExportedFunctions.end(),
                             [](const auto& a, const auto& b) { return a.EntryAddress < b.EntryAddress; }));
  EXPECT_EQ(list.FindModuleRecord(0), nullptr);
  EXPECT_EQ(list.FindModuleRecordByAddress(reinterpret_cast<const void*>(uintptr_t(16))), nullptr);
}

TEST(Modules, ALibraryLoadedLaterIsRecordedAtItsFirstLookup) {
  void* library = dlopen("libexpat.so.1", RTLD_NOW | RTLD_LOCAL);
  if (!library) GTEST_SKIP() << "libexpat.so.1 is not installed";
  void* entry = dlsym(library, "XML_ParserCreate");
  ASSERT_TRUE(entry);
  const TDeroroModuleInfo* record = ModulesList().FindModuleRecordByAddress(entry);
  ASSERT_TRUE(record);
  EXPECT_NE(record->FilePath.find("libexpat"), std::string::npos);
  EXPECT_EQ(record->FileVersion.empty(), VersionFromSoName(record->FilePath).empty());
  const TDeroroFunctionInfo* create = FindExport(*record, "XML_ParserCreate");
  ASSERT_TRUE(create);
  EXPECT_EQ(create->EntryAddress, reinterpret_cast<uintptr_t>(entry));
}

TEST(Modules, NamesOfExportedFunctions) {
  struct TCase {
    const char *Symbol, *Name, *Class, *Procedure;
  };
  const TCase cases[] = {
      {"getpid", "getpid", "", "getpid"},
      {"_ZN2ns6TClass3RunEv", "ns::TClass::Run", "TClass", "Run"},
      {"_ZNK2ns6TClass5CountEi", "ns::TClass::Count", "TClass", "Count"},
      {"_ZNK3FooclEi", "Foo::operator()", "Foo", "operator()"},
      {"_ZNSt6vectorIiSaIiEE9push_backERKi", "std::vector<int, std::allocator<int> >::push_back",
       "vector<int, std::allocator<int> >", "push_back"},
      {"_Z4freeIN1a1bEEvPT_", "free<a::b>", "", "free<a::b>"},  // a template's return type goes
      {"_ZN4TBufnwEm", "TBuf::operator new", "TBuf", "operator new"},
  };
  for (const TCase& c : cases) {
    EXPECT_EQ(FunctionNameOf(c.Symbol), c.Name) << c.Symbol;
    const auto [cls, procedure] = ClassAndProcedure(FunctionNameOf(c.Symbol));
    EXPECT_EQ(cls, c.Class) << c.Symbol;
    EXPECT_EQ(procedure, c.Procedure) << c.Symbol;
  }
  EXPECT_EQ(VersionFromSoName("/usr/lib/libz.so.1.2.13"), "1.2.13");
  EXPECT_EQ(VersionFromSoName("/opt/q/Quillorane"), "");
}

TEST(Processes, ListHoldsThisProcess) {
  const std::vector<TDeroroProcessInfo> processes = BuildProcessesList();
  EXPECT_TRUE(std::is_sorted(processes.begin(), processes.end(), [](const auto& a, const auto& b) { return a.Pid < b.Pid; }));
  const auto self = std::find_if(processes.begin(), processes.end(), [](const auto& p) { return p.Pid == ::getpid(); });
  ASSERT_NE(self, processes.end());
  EXPECT_EQ(self->ImagePath, ProgramFileName());
  EXPECT_GE(self->ThreadCount, 1u);
  EXPECT_GT(self->WorkingSet, 0u);
  EXPECT_EQ(self->PriorityClass, PriorityClassOf(::getpriority(PRIO_PROCESS, 0), false));
  EXPECT_NE(std::find_if(processes.begin(), processes.end(), [](const auto& p) { return p.Pid == ParentProcessId(); }),
            processes.end());
}

namespace {

namespace fs = std::filesystem;

// A process as /proc shows it: its stat file, its "exe" link and its mount
// namespace's link when it has them.
void WriteFakeProcess(const fs::path& proc, int pid, const std::string& name, const std::string& link,
                      const std::string& mountNamespace = "") {
  const fs::path folder = proc / std::to_string(pid);
  fs::create_directories(folder);
  // Fields 3 to 44: state, then numbers; 2 threads, 3 resident pages.
  std::string stat = std::to_string(pid) + " (" + name + ") S";
  for (int field = 4; field <= 44; ++field) stat += field == 20 ? " 2" : field == 24 ? " 3" : " 0";
  std::ofstream(folder / "stat") << stat << "\n";
  if (!link.empty()) fs::create_symlink(link, folder / "exe");
  if (!mountNamespace.empty()) {
    fs::create_directories(folder / "ns");
    fs::create_symlink(mountNamespace, folder / "ns" / "mnt");
  }
}

}  // namespace

// Processes laid out as /proc shows them, whose program files are FIFOs
// (an open of one waits for a writer): the list is made at once, and their
// records carry no version.
TEST(Processes, NoProgramFileButRegularOnesIsOpened) {
  const fs::path root = fs::path(testing::TempDir()) / ("crash_proc" + std::to_string(::getpid()));
  fs::remove_all(root);
  const fs::path files = root / "files", proc = root / "proc";
  fs::create_directories(files / "kw");
  const std::vector<std::string> fifos = {(files / "program").string(), (files / "kw" / "R-rcu_gp").string(),
                                          (files / "named").string()};
  for (const std::string& fifo : fifos) ASSERT_EQ(::mkfifo(fifo.c_str(), 0600), 0) << fifo;
  std::ofstream(files / "libfake.so.4.2") << "no ELF image";
  // pid, short name, "exe" link target (none: the link cannot be read).
  struct TProcess {
    int Pid;
    std::string Name, Link, ImagePath, Version;
  };
  const TProcess processes[] = {
      {101, "program", fifos[0], fifos[0], ""},                // its program file is a FIFO
      {102, "kw/R-rcu_gp", "", "kw/R-rcu_gp", ""},             // a kernel thread's name, relative
      {103, fifos[2], "", fifos[2], ""},                       // a name set to an absolute path
      {104, "libfake.so.4", "", "libfake.so.4", ""},           // a name is never read as a file
      {105, "fake", (files / "libfake.so.4.2").string(), (files / "libfake.so.4.2").string(), "4.2"},
  };
  for (const TProcess& p : processes) WriteFakeProcess(proc, p.Pid, p.Name, p.Link);
  // Kernel threads' names would be looked up from the current folder.
  const fs::path previous = fs::current_path();
  fs::current_path(files);
  // A list still waiting after 5 s is let go (the FIFOs get a writer) and
  // the test fails.
  std::mutex lock;
  std::condition_variable changed;
  bool done = false, released = false;
  std::thread watch([&] {
    std::unique_lock<std::mutex> guard(lock);
    if (changed.wait_for(guard, std::chrono::seconds(5), [&] { return done; })) return;
    released = true;
    std::vector<int> writers;
    for (const std::string& fifo : fifos) writers.push_back(::open(fifo.c_str(), O_RDWR | O_NONBLOCK | O_CLOEXEC));
    changed.wait(guard, [&] { return done; });
    for (int fd : writers)
      if (fd >= 0) ::close(fd);
  });
  const std::vector<TDeroroProcessInfo> list = BuildProcessesList(proc.string());
  {
    std::lock_guard<std::mutex> guard(lock);
    done = true;
  }
  changed.notify_all();
  watch.join();
  fs::current_path(previous);
  EXPECT_FALSE(released) << "the list waited on a FIFO";
  ASSERT_EQ(list.size(), std::size(processes));
  for (size_t i = 0; i < list.size(); ++i) {
    SCOPED_TRACE(processes[i].Pid);
    EXPECT_EQ(list[i].Pid, processes[i].Pid);
    EXPECT_EQ(list[i].ImagePath, processes[i].ImagePath);
    EXPECT_EQ(list[i].FileVersion, processes[i].Version);
    EXPECT_EQ(list[i].FileDescription, "");
    EXPECT_EQ(list[i].ThreadCount, 2u);
  }
  fs::remove_all(root);
}

// Program files on file systems that may never answer (another computer's,
// a user-space one), as the mount table tells them, are not looked up, and
// the table is read as /proc/self/mountinfo or /proc/self/mounts writes it.
// Every program file here is the same regular file with a version: a record
// without it was not read.
TEST(Processes, NoProgramFileOnANetworkOrUserSpaceFileSystemIsLookedUp) {
  const fs::path root = fs::path(testing::TempDir()) / ("crash_mounts" + std::to_string(::getpid()));
  fs::remove_all(root);
  const fs::path files = root / "files", proc = root / "proc";
  const std::string program = MiniElf(VersionSectionName, BuildVersionSection("2.5.0.1", "Tool"));
  // Mount point (as the table writes it), its type, the program file below
  // it, and whether that file is read.
  struct TMount {
    std::string Point, Type, Program;
    bool Read;
  };
  const std::string at = files.string();
  const TMount mounts[] = {
      {at + "/nfs", "nfs4", "nfs/bin/tool", false},
      {at + "/share", "nfs", "share", false},  // a program file mounted by itself
      {at + "/ssh", "fuse.sshfs", "ssh/tool", false},
      {at + "/fuse", "fuse", "fuse/tool", false},
      {at + "/with\\040blank", "cifs", "with blank/tool", false},
      {at + "/nfs/inside", "ext4", "nfs/inside/tool", false},  // reached through the nfs one
      {at + "/auto", "autofs", "auto/tool", false},
      {at + "/nfsdata", "ext4", "nfsdata/tool", true},  // its name begins like the nfs one's
      {at + "/tmp", "tmpfs", "tmp/tool", true},
      {at + "/overlay", "overlay", "overlay/tool", true},
      {at + "/cluster", "ocfs2", "cluster/tool", true},
      {at + "/with", "ext4", "with/tool", true},
  };
  int pid = 200;
  for (const TMount& m : mounts) {
    fs::create_directories((files / m.Program).parent_path());
    std::ofstream(files / m.Program, std::ios::binary) << program;
    WriteFakeProcess(proc, ++pid, "tool", (files / m.Program).string());
  }
  // A process of another mount namespace: its link's path names a file of
  // this one only by chance, and is not read.
  char ownNamespace[256] = {};
  const bool namespaces = ::readlink("/proc/self/ns/mnt", ownNamespace, sizeof ownNamespace - 1) > 0;
  if (namespaces) {
    WriteFakeProcess(proc, 300, "contained", (files / "tmp" / "tool").string(), "mnt:[1]");
    WriteFakeProcess(proc, 301, "here", (files / "tmp" / "tool").string(), ownNamespace);
  }
  // The same table in both layouts; its root is local, and is the device
  // that really holds the files (the mounts are only named).
  struct stat facts;
  ASSERT_EQ(::stat(files.c_str(), &facts), 0);
  const std::string device = std::to_string(major(facts.st_dev)) + ":" + std::to_string(minor(facts.st_dev));
  std::ofstream info(root / "mountinfo"), table(root / "mounts");
  info << "1 0 " << device << " / / rw,relatime shared:1 - ext4 /dev/sda1 rw\n";
  table << "/dev/sda1 / ext4 rw,relatime 0 0\n";
  int id = 1;
  for (const TMount& m : mounts) {
    ++id;
    info << id << " 1 4095:" << id << " / " << m.Point << " rw,relatime shared:" << id << " master:1 - " << m.Type
         << " server:/export rw\n";
    table << "server:/export " << m.Point << " " << m.Type << " rw,relatime 0 0\n";
  }
  info.close();
  table.close();
  for (const char* layout : {"mountinfo", "mounts"}) {
    SCOPED_TRACE(layout);
    const std::vector<TDeroroProcessInfo> list = BuildProcessesList(proc.string(), (root / layout).string());
    ASSERT_EQ(list.size(), std::size(mounts) + (namespaces ? 2 : 0));
    for (size_t i = 0; i < std::size(mounts); ++i) {
      SCOPED_TRACE(mounts[i].Program);
      EXPECT_EQ(list[i].ImagePath, (files / mounts[i].Program).string());
      EXPECT_EQ(list[i].FileVersion, mounts[i].Read ? "2.5.0.1" : "");
      EXPECT_EQ(list[i].FileDescription, mounts[i].Read ? "Tool" : "");
    }
    if (namespaces) {
      EXPECT_EQ(list[std::size(mounts)].FileVersion, "");
      EXPECT_EQ(list[std::size(mounts) + 1].FileVersion, "2.5.0.1");
    }
  }
  // Without a mount table no program file is looked up; nor when the file
  // itself lies on such a file system, whatever its path, or on a device
  // the table does not show.
  std::ofstream(root / "remote") << "1 0 4095:1 / / rw - ext4 /dev/sda1 rw\n2 1 " << device
                                  << " / /elsewhere rw - nfs4 server:/ rw\n";
  std::ofstream(root / "elsewhere") << "1 0 4095:1 / / rw - ext4 /dev/sda1 rw\n";
  for (const char* table : {"none", "remote", "elsewhere"}) {
    SCOPED_TRACE(table);
    const std::vector<TDeroroProcessInfo> list = BuildProcessesList(proc.string(), (root / table).string());
    EXPECT_EQ(list.size(), std::size(mounts) + (namespaces ? 2 : 0));
    for (const TDeroroProcessInfo& process : list) EXPECT_EQ(process.FileVersion, "") << process.Pid;
  }
  fs::remove_all(root);
}

namespace {

// A running copy of a small program carrying the version section, whose
// file is then deleted: its "exe" link reads "<path> (deleted)".
struct TDeletedProgram {
  pid_t Pid = -1;
  std::string Path;
  explicit TDeletedProgram(const fs::path& folder, const std::string& version) {
    const fs::path section = folder / "section";
    std::ofstream(section, std::ios::binary) << BuildVersionSection(version, "Running");
    Path = (folder / "program").string();
    const std::string copy = "objcopy --add-section .dlversion='" + section.string() +
                             "' --set-section-flags .dlversion=noload,readonly /bin/sleep '" + Path + "'";
    if (std::system(copy.c_str()) != 0) return;
    std::string seconds = "30";
    char* argv[] = {Path.data(), seconds.data(), nullptr};
    if (::posix_spawn(&Pid, Path.c_str(), nullptr, nullptr, argv, environ) != 0) Pid = -1;
    // Deleted once it runs: its link names it only after the start.
    for (int i = 0; i < 200 && Pid > 0; ++i) {
      std::error_code error;
      if (fs::read_symlink("/proc/" + std::to_string(Pid) + "/exe", error) == Path) break;
      std::this_thread::sleep_for(std::chrono::milliseconds(10));
    }
    fs::remove(Path);
  }
  ~TDeletedProgram() {
    if (Pid <= 0) return;
    ::kill(Pid, SIGKILL);
    ::waitpid(Pid, nullptr, 0);
  }
};

}  // namespace

// The version of a process whose program file was deleted comes from the
// file it runs, never from a file someone put at "<path> (deleted)".
TEST(Processes, ADeletedProgramsVersionComesFromTheFileItRuns) {
  const fs::path root = fs::path(testing::TempDir()) / ("crash_deleted" + std::to_string(::getpid()));
  fs::remove_all(root);
  fs::create_directories(root);
  const TDeletedProgram program(root, "1.2.3.4");
  ASSERT_GT(program.Pid, 0) << "objcopy or /bin/sleep missing";
  std::ofstream(program.Path + " (deleted)", std::ios::binary)
      << MiniElf(VersionSectionName, BuildVersionSection("6.6.6.6", "Planted"));
  const std::vector<TDeroroProcessInfo> list = BuildProcessesList();
  const auto record = std::find_if(list.begin(), list.end(), [&](const auto& p) { return p.Pid == program.Pid; });
  ASSERT_NE(record, list.end());
  EXPECT_EQ(record->ImagePath, program.Path + " (deleted)");
  EXPECT_EQ(record->FileVersion, "1.2.3.4");
  EXPECT_EQ(record->FileDescription, "Running");
  fs::remove_all(root);
}

// A version read that never returns (a file system that stopped answering
// after every check) costs only its record the version: the list is made,
// and the records after it are read in a new thread.
TEST(Processes, AVersionReadThatNeverReturnsCostsOnlyItsRecord) {
  const fs::path root = fs::path(testing::TempDir()) / ("crash_hung" + std::to_string(::getpid()));
  fs::remove_all(root);
  const fs::path proc = root / "proc";
  for (int pid : {401, 402, 403, 404}) WriteFakeProcess(proc, pid, "tool", "/usr/bin/tool" + std::to_string(pid));
  std::ofstream(root / "mountinfo") << "1 0 8:1 / / rw - ext4 /dev/sda1 rw\n";
  // Reads of 402 wait until the test ends; the state outlives the list.
  struct THung {
    std::mutex Lock;
    std::condition_variable Released;
    bool Release = false;
  };
  auto hung = std::make_shared<THung>();
  auto reader = [hung](const std::string& folder, std::string& version, std::string& description) {
    const std::string pid = fs::path(folder).filename().string();
    if (pid == "402") {
      std::unique_lock<std::mutex> guard(hung->Lock);
      hung->Released.wait(guard, [&] { return hung->Release; });
      return false;
    }
    version = pid + ".0.0.0";
    description = "Tool";
    return true;
  };
  // A list still waiting after 10 s is let go and the test fails.
  std::atomic<bool> done = false;
  std::thread watch([&] {
    for (int i = 0; i < 1000 && !done; ++i) std::this_thread::sleep_for(std::chrono::milliseconds(10));
    if (done) return;
    ADD_FAILURE() << "the list waited for the hung read";
    std::lock_guard<std::mutex> guard(hung->Lock);
    hung->Release = true;
    hung->Released.notify_all();
  });
  const std::vector<TDeroroProcessInfo> list = BuildProcessesList(proc.string(), (root / "mountinfo").string(), reader);
  done = true;
  watch.join();
  ASSERT_EQ(list.size(), 4u);
  const std::string versions[] = {"401.0.0.0", "", "403.0.0.0", "404.0.0.0"};
  for (size_t i = 0; i < list.size(); ++i) EXPECT_EQ(list[i].FileVersion, versions[i]) << list[i].Pid;
  {
    std::lock_guard<std::mutex> guard(hung->Lock);
    hung->Release = true;
  }
  hung->Released.notify_all();
  fs::remove_all(root);
}

TEST(Processes, PriorityAndTexts) {
  const std::pair<int, uint32_t> priorities[] = {{-20, HighPriority},         {-10, HighPriority},
                                                 {-9, AboveNormalPriority},   {-1, AboveNormalPriority},
                                                 {0, NormalPriority},         {1, BelowNormalPriority},
                                                 {9, BelowNormalPriority},    {10, LowPriority},
                                                 {19, LowPriority}};
  for (const auto& [nice, priority] : priorities) EXPECT_EQ(PriorityClassOf(nice, false), priority) << nice;
  EXPECT_EQ(PriorityClassOf(5, true), RealTimePriority);
  EXPECT_EQ(PriorityText(AboveNormalPriority), "Above-Normal");
  EXPECT_EQ(PriorityText(RealTimePriority), "Real-Time");
  EXPECT_EQ(PriorityText(7), "");
  EXPECT_EQ(ThreadCountText(0), "??");
  EXPECT_EQ(ThreadCountText(12), "12");
  EXPECT_EQ(FileSizeText(0), "");
  EXPECT_EQ(FileSizeText(1536), "2 Kb");
  EXPECT_EQ(VersionWithWildcard("3.31.2.7"), "3.31.x");
  EXPECT_EQ(VersionWithWildcard("3.31"), "3.31");
  EXPECT_EQ(ModuleFolder("/usr/lib/libz.so.1"), "/usr/lib");
  EXPECT_EQ(ModuleFolder("/init"), "/");
  EXPECT_EQ(CodeAddress(0x10000, 0x20), 0x11020u);
}
