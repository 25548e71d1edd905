#include "ui/SharedMemory.h"

#include <dirent.h>
#include <fcntl.h>
#include <signal.h>
#include <sys/mman.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstdio>
#include <cstring>
#include <mutex>
#include <vector>

#include "Streams.h"
#include "ui/ModuleOptions.h"

namespace crashreport {
namespace {

constexpr size_t SizeWord = 4;

std::mutex PublishedLock;
// This module's current block (made on first use: options may be published
// before this unit's static initialisers ran).
TVirtualFile& PublishedBlock() {
  static auto* block = new TVirtualFile();
  return *block;
}
// The module whose block PublishedBlock is (0 for none).
TModuleHandle PublishedModule = 0;
// Set once the process ends: reports made at exit (leaks) publish no more.
bool Withdrawn = false;

}  // namespace

std::string VirtualFileName(pid_t process, TModuleHandle module) {
  char name[32];
  std::snprintf(name, sizeof name, "/%08X%016lX", unsigned(process), static_cast<unsigned long>(module));
  return name;
}

TVirtualFile OpenVirtualFile(TModuleHandle module, size_t size) {
  TVirtualFile file;
  const std::string name = VirtualFileName(::getpid(), module);
  int fd = ::shm_open(name.c_str(), O_RDWR | O_CLOEXEC, 0600);
  bool existed = fd >= 0;
  if (!existed) {
    if (size == 0) return file;  // open only: nothing published
    fd = ::shm_open(name.c_str(), O_RDWR | O_CREAT | O_EXCL | O_CLOEXEC, 0600);
    if (fd < 0) {  // made meanwhile by another module
      fd = ::shm_open(name.c_str(), O_RDWR | O_CLOEXEC, 0600);
      existed = fd >= 0;
    }
    if (fd < 0) return file;
  }
  // The name is open to every user: a block another user made under it (in
  // the moment between a publish's removal and its create) would receive
  // the options, passwords included, or could be cut under the mapping. A
  // block is used only when it is this user's and no one else may read or
  // write it.
  struct stat info;
  if (::fstat(fd, &info) != 0 || info.st_uid != ::geteuid() || (info.st_mode & 077) != 0) {
    ::close(fd);
    return file;
  }
  uint32_t total = 0;
  if (existed) {
    if (size_t(info.st_size) < SizeWord || ::pread(fd, &total, SizeWord, 0) != ssize_t(SizeWord) ||
        total < SizeWord || total > size_t(info.st_size)) {
      ::close(fd);
      return file;
    }
  } else {
    total = uint32_t(size + SizeWord);
    if (::ftruncate(fd, off_t(total)) != 0) {
      ::close(fd);
      ::shm_unlink(name.c_str());
      return file;
    }
  }
  void* view = ::mmap(nullptr, total, PROT_READ | PROT_WRITE, MAP_SHARED, fd, 0);
  if (view == MAP_FAILED) {
    ::close(fd);
    return file;
  }
  std::memcpy(view, &total, SizeWord);
  file.Handle = fd;
  file.Data = static_cast<uint8_t*>(view) + SizeWord;
  file.Size = total - SizeWord;
  return file;
}

void CloseVirtualFile(TVirtualFile& file) {
  if (file.Handle < 0) return;
  ::munmap(file.Data - SizeWord, file.Size + SizeWord);
  ::close(file.Handle);
  file = TVirtualFile();
}

void RemoveVirtualFile(TModuleHandle module) { ::shm_unlink(VirtualFileName(::getpid(), module).c_str()); }

void PublishOptions(const TDeroroModuleOptions& options) {
  if (!options.OwnerModule()) return;
  static std::once_flag swept;
  std::call_once(swept, RemoveEndedProcessesBlocks);
  TMemoryStream stream;
  const char present = 1;
  stream.Write(&present, 1);
  options.SaveToStream(stream);
  const std::string& bytes = stream.DataString();
  std::lock_guard<std::mutex> guard(PublishedLock);
  if (Withdrawn) return;
  CloseVirtualFile(PublishedBlock());
  RemoveVirtualFile(options.OwnerModule());  // a new block, unless a reader keeps the old name's block
  TVirtualFile file = OpenVirtualFile(options.OwnerModule(), bytes.size());
  if (!file) return;
  // An old block held open by a reader keeps its size: copy what fits.
  std::memcpy(file.Data, bytes.data(), std::min(file.Size, bytes.size()));
  PublishedBlock() = file;
  PublishedModule = options.OwnerModule();
}

bool RefreshOptions(TDeroroModuleOptions& options) {
  if (!options.OwnerModule()) return false;
  TVirtualFile file = OpenVirtualFile(options.OwnerModule(), 0);
  if (!file) return false;
  bool loaded = false;
  if (file.Size > 0 && file.Data[0] != 0) {
    try {
      TMemoryStream stream(std::string(reinterpret_cast<const char*>(file.Data) + 1, file.Size - 1));
      options.LoadFromStream(stream, 6104);
      loaded = true;
    } catch (const std::exception&) {
    }
  }
  CloseVirtualFile(file);
  return loaded;
}

void WithdrawPublishedOptions(TModuleHandle module) {
  std::lock_guard<std::mutex> guard(PublishedLock);
  CloseVirtualFile(PublishedBlock());
  RemoveVirtualFile(module);
  if (module == PublishedModule) PublishedModule = 0;
}

void WithdrawOwnPublishedOptions() {
  // A process that ends while another thread publishes does not wait.
  std::unique_lock<std::mutex> guard(PublishedLock, std::try_to_lock);
  if (!guard.owns_lock()) return;
  Withdrawn = true;
  if (!PublishedModule) return;
  CloseVirtualFile(PublishedBlock());
  RemoveVirtualFile(PublishedModule);
  PublishedModule = 0;
}

namespace {

// The names of POSIX shared memory are the files of /dev/shm: those that
// are blocks of ours ("<pid><module>", 24 upper-case hexadecimal digits)
// and whose process keep is true for.
std::vector<std::string> BlocksOf(bool (*keep)(pid_t process)) {
  std::vector<std::string> names;
  if (DIR* dir = ::opendir("/dev/shm")) {
    while (const dirent* entry = ::readdir(dir)) {
      const std::string name = entry->d_name;
      if (name.size() != 24 || name.find_first_not_of("0123456789ABCDEF") != std::string::npos) continue;
      if (keep(pid_t(std::stoul(name.substr(0, 8), nullptr, 16)))) names.push_back("/" + name);
    }
    ::closedir(dir);
  }
  return names;
}

}  // namespace

void RemoveEndedProcessesBlocks() {
  for (const std::string& name : BlocksOf([](pid_t process) { return ::kill(process, 0) != 0 && errno == ESRCH; }))
    ::shm_unlink(name.c_str());
}

void WithdrawProcessPublishedOptions() {
  WithdrawOwnPublishedOptions();
  for (const std::string& name : BlocksOf([](pid_t process) { return process == ::getpid(); })) ::shm_unlink(name.c_str());
}

}  // namespace crashreport
