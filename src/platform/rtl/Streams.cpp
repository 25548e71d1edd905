#include "Streams.h"

#include <fcntl.h>
#include <signal.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <atomic>
#include <cctype>
#include <chrono>
#include <cerrno>
#include <cstdio>
#include <cstring>
#include <filesystem>
#include <future>
#include <memory>
#include <new>
#include <thread>
#include <utility>

#include "Exceptions.h"

void TStream::ReadBuffer(void* buffer, int64_t count) {
  if (count > 0 && Read(buffer, count) != count) throw EStreamError("Stream read error");
}

void TStream::WriteBuffer(const void* buffer, int64_t count) {
  if (count > 0 && Write(buffer, count) != count) throw EStreamError("Stream write error");
}

int64_t TStream::CopyFrom(TStream& source, int64_t count) {
  if (count == 0) {
    source.SetPosition(0);
    count = source.Size();
  }
  std::vector<char> buffer(static_cast<size_t>(std::min<int64_t>(count, 1 << 16)));
  int64_t left = count;
  while (left > 0) {
    const int64_t n = std::min<int64_t>(left, static_cast<int64_t>(buffer.size()));
    source.ReadBuffer(buffer.data(), n);
    WriteBuffer(buffer.data(), n);
    left -= n;
  }
  return count;
}

std::string TStream::ReadRest() {
  const int64_t n = std::max<int64_t>(0, Size() - Position());
  std::string bytes(static_cast<size_t>(n), '\0');
  if (n > 0) ReadBuffer(bytes.data(), n);
  return bytes;
}

TMemoryStream::TMemoryStream(std::string bytes) : Bytes(std::move(bytes)) {}

int64_t TMemoryStream::Read(void* buffer, int64_t count) {
  const int64_t n = std::max<int64_t>(0, std::min<int64_t>(count, Size() - Pos));
  if (n > 0) std::memcpy(buffer, Bytes.data() + Pos, static_cast<size_t>(n));
  Pos += n;
  return n;
}

int64_t TMemoryStream::Write(const void* buffer, int64_t count) {
  if (count <= 0) return 0;
  if (Pos + count > Size()) Bytes.resize(static_cast<size_t>(Pos + count));
  std::memcpy(Bytes.data() + Pos, buffer, static_cast<size_t>(count));
  Pos += count;
  return count;
}

int64_t TMemoryStream::Seek(int64_t offset, TSeekOrigin origin) {
  switch (origin) {
    case soBeginning: Pos = offset; break;
    case soCurrent: Pos += offset; break;
    case soEnd: Pos = Size() + offset; break;
  }
  if (Pos < 0) Pos = 0;
  return Pos;
}

void TMemoryStream::SetSize(int64_t size) {
  Bytes.resize(static_cast<size_t>(std::max<int64_t>(0, size)));
  Pos = std::min(Pos, Size());
}

std::string TMemoryStream::TakeDataString() {
  std::string bytes = std::move(Bytes);
  Clear();
  return bytes;
}

void TMemoryStream::Clear() {
  Bytes.clear();
  Pos = 0;
}

void TMemoryStream::LoadFromFile(const std::string& fileName) {
  Bytes = ReadFileBytes(fileName);
  Pos = 0;
}

void TMemoryStream::SaveToFile(const std::string& fileName) const { WriteFileBytes(fileName, Bytes); }

TFileStream::TFileStream(const std::string& fileName, TMode mode) : Name(fileName) {
  const char* how = "rb";
  switch (mode) {
    case fmOpenRead: how = "rb"; break;
    case fmOpenWrite:
    case fmOpenReadWrite: how = "r+b"; break;
    case fmCreate: how = "w+b"; break;
  }
  if (mode == fmCreate) {
    File = std::fopen(fileName.c_str(), how);
    if (!File) throw EStreamError("Cannot create file \"" + fileName + "\"");
    return;
  }
  // Only a file is read: a folder would read as a huge size, and opening a
  // pipe waits for a writer that may never come (without O_NONBLOCK the
  // open itself would wait).
  const int fd = ::open(fileName.c_str(), (mode == fmOpenRead ? O_RDONLY : O_RDWR) | O_NONBLOCK | O_CLOEXEC);
  if (fd < 0) throw EStreamError("Cannot open file \"" + fileName + "\"");
  struct stat info {};
  if (::fstat(fd, &info) != 0 || !S_ISREG(info.st_mode)) {
    ::close(fd);
    throw EStreamError("Cannot open file \"" + fileName + "\". It is not a file");
  }
  ::fcntl(fd, F_SETFL, ::fcntl(fd, F_GETFL) & ~O_NONBLOCK);
  File = ::fdopen(fd, how);
  if (!File) {
    ::close(fd);
    throw EStreamError("Cannot open file \"" + fileName + "\"");
  }
}

TFileStream::~TFileStream() {
  if (File) std::fclose(File);
}

int64_t TFileStream::Read(void* buffer, int64_t count) {
  if (count <= 0) return 0;
  return static_cast<int64_t>(std::fread(buffer, 1, static_cast<size_t>(count), File));
}

int64_t TFileStream::Write(const void* buffer, int64_t count) {
  if (count <= 0) return 0;
  return static_cast<int64_t>(std::fwrite(buffer, 1, static_cast<size_t>(count), File));
}

int64_t TFileStream::Seek(int64_t offset, TSeekOrigin origin) {
  const int whence = origin == soBeginning ? SEEK_SET : origin == soCurrent ? SEEK_CUR : SEEK_END;
  if (std::fseek(File, static_cast<long>(offset), whence) != 0) throw EStreamError("Stream seek error");
  return static_cast<int64_t>(std::ftell(File));
}

int64_t TFileStream::Size() {
  const long here = std::ftell(File);
  std::fseek(File, 0, SEEK_END);
  const long size = std::ftell(File);
  std::fseek(File, here, SEEK_SET);
  return size;
}

void TFileStream::SetSize(int64_t size) {
  std::fflush(File);
  std::error_code ec;
  std::filesystem::resize_file(Name, static_cast<uintmax_t>(size), ec);
  if (ec) throw EStreamError("Cannot resize file \"" + Name + "\"");
}

std::string ReadFileBytes(const std::string& fileName) {
  TFileStream stream(fileName, TFileStream::fmOpenRead);
  // The whole file is held in memory: a file of absurd size (a sparse one
  // takes no room on disk) is refused before any of it is read.
  if (stream.Size() > kMaxWholeFileBytes)
    throw EStreamError("Cannot read file \"" + fileName + "\". It is larger than 2 GB");
  return stream.ReadRest();
}

bool ReadWholeFile(const std::string& fileName, std::string& bytes, int64_t maxBytes) {
  bytes.clear();
  const int fd = ::open(fileName.c_str(), O_RDONLY | O_NONBLOCK | O_CLOEXEC);
  if (fd < 0) return false;
  struct stat info {};
  bool ok = ::fstat(fd, &info) == 0 && S_ISREG(info.st_mode) && info.st_size <= maxBytes;
  if (ok) {
    try {
      bytes.reserve(static_cast<size_t>(info.st_size));
      char buffer[1 << 16];
      for (;;) {
        const ssize_t n = ::read(fd, buffer, sizeof buffer);
        if (n == 0) break;
        if (n < 0) {
          if (errno == EINTR) continue;
          ok = false;
          break;
        }
        if (int64_t(bytes.size()) + n > maxBytes) {
          ok = false;
          break;
        }
        bytes.append(buffer, static_cast<size_t>(n));
      }
    } catch (const std::bad_alloc&) {
      ok = false;
    }
  }
  ::close(fd);
  if (!ok) std::string().swap(bytes);
  return ok;
}

bool WriteAll(int fd, const void* data, size_t size) noexcept {
  const auto* at = static_cast<const char*>(data);
  while (size > 0) {
    const ssize_t n = ::write(fd, at, size);
    if (n < 0 && errno == EINTR) continue;
    if (n <= 0) {
      if (n == 0) errno = EIO;
      return false;
    }
    at += n;
    size -= static_cast<size_t>(n);
  }
  return true;
}

namespace {
// The name of a temporary file that WriteFileBytes writes before renaming
// it over target: "." + name (cut to 200 bytes) + "." + machine tag + "." +
// pid + "-" + serial + ".tmp". The cut keeps it within the longest name a
// folder allows. Names written before the tag was added lack it, and are
// left alone.
std::string TempFilePrefix(const std::filesystem::path& target) {
  return "." + target.filename().string().substr(0, 200) + ".";
}

// A temporary file of ours for the file whose prefix is given: whose
// process on which machine wrote it. Pid is 0 when name is not one of ours.
struct TTempFileWriter {
  std::string Machine;
  pid_t Pid = 0;
};

TTempFileWriter TempFileWriter(const std::string& name, const std::string& prefix) {
  constexpr std::string_view suffix = ".tmp";
  if (name.size() <= prefix.size() + suffix.size() || name.compare(0, prefix.size(), prefix) != 0 ||
      name.compare(name.size() - suffix.size(), suffix.size(), suffix) != 0)
    return {};
  std::string middle = name.substr(prefix.size(), name.size() - prefix.size() - suffix.size());
  TTempFileWriter writer;
  // Only a name with a machine tag is one that no user would choose: an
  // untagged one of an earlier version (".a.csv.2024-02.tmp") looks like
  // a user's own file, and stays.
  const size_t dot = middle.rfind('.');
  if (dot == std::string::npos || !IsMachineTag(std::string_view(middle).substr(0, dot))) return {};
  writer.Machine = middle.substr(0, dot);
  middle.erase(0, dot + 1);
  const size_t dash = middle.find('-');
  auto digits = [](std::string_view s) {
    return !s.empty() && s.size() <= 10 && std::all_of(s.begin(), s.end(), [](char c) { return c >= '0' && c <= '9'; });
  };
  if (dash == std::string::npos || !digits(std::string_view(middle).substr(0, dash)) ||
      !digits(std::string_view(middle).substr(dash + 1)))
    return {};
  const long long pid = std::stoll(middle.substr(0, dash));
  if (pid <= 0 || pid > 0x7fffffff) return {};
  writer.Pid = static_cast<pid_t>(pid);
  return writer;
}

// A temporary file untouched for this long is no save in progress on any
// machine: a save writes its file from start to rename in one go. It
// leaves what another machine (or a program of an older tag) left behind.
constexpr auto kLeftoverAge = std::chrono::hours(24);

// The first line of a file of the kernel's, or empty.
std::string FirstLine(const char* fileName) {
  std::string bytes;
  if (!ReadWholeFile(fileName, bytes, 4096)) return {};
  return bytes.substr(0, bytes.find('\n'));
}

// True while a process of that id runs (one of another user included).
bool ProcessRuns(pid_t pid) { return ::kill(pid, 0) == 0 || errno == EPERM; }

// A file that exists may be replaced only when the user may write it: one
// without any write permission is read-only by intent, and the permission
// bits decide even for a user (root) whom the system lets write anyway.
bool MayReplace(const std::filesystem::path& target) {
  struct stat info {};
  if (::stat(target.c_str(), &info) != 0) return true;  // a new file
  if ((info.st_mode & (S_IWUSR | S_IWGRP | S_IWOTH)) == 0) return false;
  return ::faccessat(AT_FDCWD, target.c_str(), W_OK, AT_EACCESS) == 0;
}

// The file a name stands for: through a symbolic link, the file it points
// to. False, with the name itself, when the link cannot be followed.
bool FollowLink(const std::string& fileName, std::filesystem::path& target) {
  std::error_code ec;
  target = fileName;
  if (!std::filesystem::is_symlink(target, ec)) return true;
  std::filesystem::path linked = std::filesystem::weakly_canonical(target, ec);
  if (ec) return false;
  target = std::move(linked);
  return true;
}
}  // namespace

std::string ReplaceRefusal(const std::string& fileName) {
  namespace fs = std::filesystem;
  fs::path target;
  FollowLink(fileName, target);
  // A folder, a device or a pipe in the file's place is left alone.
  std::error_code kindError;
  const fs::file_status status = fs::status(target, kindError);
  if (!fs::exists(status)) return {};
  if (!fs::is_regular_file(status)) return "Cannot replace file \"" + fileName + "\". It is not a file";
  if (!MayReplace(target)) return "Cannot replace file \"" + fileName + "\". It is read-only";
  return {};
}

const std::string& MachineTag() {
  static const std::string tag = [] {
    char host[256] = {};
    if (::gethostname(host, sizeof host - 1) != 0) host[0] = '\0';
    // Process numbers are those of one boot of one kernel, in one process
    // name space: all three go into the tag (FNV-1a), the host name's start
    // in plain text for the reader of a folder listing.
    const std::string identity = std::string(host) + '\n' + FirstLine("/proc/sys/kernel/random/boot_id") + '\n' +
                                 [] {
                                   char link[128] = {};
                                   const ssize_t n = ::readlink("/proc/self/ns/pid", link, sizeof link - 1);
                                   return n > 0 ? std::string(link, static_cast<size_t>(n)) : std::string();
                                 }();
    uint64_t hash = 14695981039346656037ull;
    for (unsigned char c : identity) hash = (hash ^ c) * 1099511628211ull;
    std::string readable;
    for (const char* c = host; *c && readable.size() < 12; ++c)
      readable += std::isalnum(static_cast<unsigned char>(*c)) || *c == '-' ? *c : '-';
    char hex[17];
    std::snprintf(hex, sizeof hex, "%012llx", static_cast<unsigned long long>(hash >> 16));
    return (readable.empty() ? std::string("host") : readable) + "~" + hex;
  }();
  return tag;
}

bool IsMachineTag(std::string_view text) {
  const size_t tilde = text.find('~');
  if (tilde == 0 || tilde == std::string_view::npos || tilde > 12 || text.size() != tilde + 13) return false;
  const auto inName = [](char c) { return std::isalnum(static_cast<unsigned char>(c)) || c == '-'; };
  const auto hex = [](char c) { return (c >= '0' && c <= '9') || (c >= 'a' && c <= 'f'); };
  return std::all_of(text.begin(), text.begin() + static_cast<std::ptrdiff_t>(tilde), inName) &&
         std::all_of(text.begin() + static_cast<std::ptrdiff_t>(tilde) + 1, text.end(), hex);
}

std::string TempFileNameOf(const std::string& fileName, long pid, unsigned serial) {
  return TempFilePrefix(std::filesystem::path(fileName)) + MachineTag() + "." + std::to_string(pid) + "-" +
         std::to_string(serial) + ".tmp";
}

int RemoveLeftoverTempFiles(const std::string& fileName) {
  namespace fs = std::filesystem;
  fs::path target;
  if (!FollowLink(fileName, target) || !target.has_filename()) return 0;
  const fs::path folder = target.has_parent_path() ? target.parent_path() : fs::path(".");
  const std::string prefix = TempFilePrefix(target);
  int removed = 0;
  std::error_code ec;
  fs::directory_iterator it(folder, fs::directory_options::skip_permission_denied, ec);
  for (; !ec && it != fs::directory_iterator(); it.increment(ec)) {
    const std::string name = it->path().filename().string();
    const TTempFileWriter writer = TempFileWriter(name, prefix);
    if (writer.Pid == 0) continue;
    struct stat info {};
    if (::lstat(it->path().c_str(), &info) != 0 || !S_ISREG(info.st_mode) || info.st_uid != ::geteuid()) continue;
    // Only a plain file of ours whose writer has provably ended: one of
    // this machine (and process name space) whose process is gone, or one
    // untouched for a day. A process number says nothing about a file that
    // a copy on another machine writes into a shared folder: removed, its
    // save failed at the rename.
    const bool here = writer.Machine == MachineTag();
    if (here && writer.Pid == ::getpid()) continue;
    const bool ended = here && !ProcessRuns(writer.Pid);
    const auto modified = std::chrono::system_clock::from_time_t(info.st_mtime);
    if (!ended && std::chrono::system_clock::now() - modified < kLeftoverAge) continue;
    if (::unlink(it->path().c_str()) == 0) ++removed;
  }
  return removed;
}

std::optional<bool> AnswerWithin(std::function<bool()> probe, std::chrono::milliseconds budget) {
  // The promise lives with the thread, so a late answer has somewhere to
  // go after the caller stopped waiting; a future from a promise, unlike
  // std::async's, never waits for its thread when it is destroyed.
  auto answer = std::make_shared<std::promise<bool>>();
  std::future<bool> result = answer->get_future();
  std::thread([answer, probe = std::move(probe)] {
    try {
      answer->set_value(probe());
    } catch (...) {
      answer->set_exception(std::current_exception());
    }
  }).detach();
  if (result.wait_for(budget) != std::future_status::ready) return std::nullopt;
  try {
    return result.get();
  } catch (...) {
    return std::nullopt;
  }
}

void RemoveLeftoverTempFilesInBackground(std::vector<std::string> fileNames, std::chrono::milliseconds perName,
                                         std::function<bool(const std::string&)> sweep) {
  if (!sweep) sweep = [](const std::string& name) { return RemoveLeftoverTempFiles(name) >= 0; };
  std::thread([names = std::move(fileNames), perName, sweep = std::move(sweep)] {
    for (const std::string& name : names) AnswerWithin([sweep, name] { return sweep(name); }, perName);
  }).detach();
}

bool WriteFileBytes(const std::string& fileName, const std::string& content, const std::function<bool()>& stopped) {
  namespace fs = std::filesystem;
  // Through a symbolic link the file it points to is replaced (the rename
  // would otherwise put a plain file in the link's place).
  fs::path target;
  FollowLink(fileName, target);
  if (const std::string refusal = ReplaceRefusal(fileName); !refusal.empty()) throw EStreamError(refusal);
  // What an earlier save that was killed midway left beside the file.
  RemoveLeftoverTempFiles(target.string());
  if (stopped && stopped()) return false;
  const fs::path folder = target.has_parent_path() ? target.parent_path() : fs::path(".");
  // A unique name beside the target, so the rename stays on one file system.
  // Created as any new file is (0666 less the user's umask); a replaced
  // file's own permissions are put back below.
  const std::string prefix = TempFilePrefix(target);
  std::string temp;
  int fd = -1;
  static std::atomic<unsigned> serial{0};
  for (int attempt = 0; fd < 0 && attempt < 100; ++attempt) {
    temp = (folder / TempFileNameOf(target.string(), ::getpid(), serial++)).string();
    fd = ::open(temp.c_str(), O_WRONLY | O_CREAT | O_EXCL | O_CLOEXEC, 0666);
    if (fd < 0 && errno != EEXIST) break;
  }
  if (fd < 0) throw EStreamError("Cannot create file \"" + fileName + "\". " + std::strerror(errno));
  // Each failure removes the temporary file and names the step that failed.
  auto discard = [&](const char* what, int error) {
    ::unlink(temp.c_str());
    throw EStreamError(std::string(what) + " \"" + fileName + "\". " + std::strerror(error));
  };
  auto fail = [&](const char* what) {
    const int error = errno;
    ::close(fd);
    discard(what, error);
  };
  if (!WriteAll(fd, content) || ::fsync(fd) != 0) fail("Cannot write file");
  // The new file keeps the permissions of the one it replaces.
  struct stat info {};
  if (::stat(target.c_str(), &info) == 0) ::fchmod(fd, info.st_mode & 07777);
  if (::close(fd) != 0) discard("Cannot write file", errno);
  if (stopped && stopped()) {
    ::unlink(temp.c_str());
    return false;
  }
  if (std::rename(temp.c_str(), target.c_str()) != 0) discard("Cannot replace file", errno);
  return true;
}
