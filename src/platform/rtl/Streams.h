#pragma once
// Byte streams: the abstract stream, a growable memory stream and a file
// stream. Read returns the number of bytes read (fewer at the end);
// ReadBuffer and WriteBuffer throw EStreamError when the count is not met.
#include <chrono>
#include <cstdint>
#include <cstdio>
#include <functional>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

class TStream {
public:
  virtual ~TStream() = default;
  virtual int64_t Read(void* buffer, int64_t count) = 0;
  virtual int64_t Write(const void* buffer, int64_t count) = 0;
  enum TSeekOrigin { soBeginning, soCurrent, soEnd };
  virtual int64_t Seek(int64_t offset, TSeekOrigin origin) = 0;
  virtual int64_t Size() = 0;
  virtual void SetSize(int64_t size) = 0;

  int64_t Position() { return Seek(0, soCurrent); }
  void SetPosition(int64_t position) { Seek(position, soBeginning); }
  void ReadBuffer(void* buffer, int64_t count);
  void WriteBuffer(const void* buffer, int64_t count);
  // Copies count bytes from source (all of it from its start when count is 0).
  int64_t CopyFrom(TStream& source, int64_t count);
  // The bytes from the current position to the end.
  std::string ReadRest();
  void WriteString(const std::string& s) { WriteBuffer(s.data(), static_cast<int64_t>(s.size())); }
};

class TMemoryStream : public TStream {
public:
  TMemoryStream() = default;
  explicit TMemoryStream(std::string bytes);
  int64_t Read(void* buffer, int64_t count) override;
  int64_t Write(const void* buffer, int64_t count) override;
  int64_t Seek(int64_t offset, TSeekOrigin origin) override;
  int64_t Size() override { return static_cast<int64_t>(Bytes.size()); }
  void SetSize(int64_t size) override;
  void Clear();
  const char* Memory() const { return Bytes.data(); }
  const std::string& DataString() const { return Bytes; }
  // Hands the bytes over, leaving the stream empty.
  std::string TakeDataString();
  void LoadFromFile(const std::string& fileName);
  void SaveToFile(const std::string& fileName) const;

private:
  std::string Bytes;
  int64_t Pos = 0;
};

class TFileStream : public TStream {
public:
  enum TMode { fmOpenRead, fmOpenWrite, fmOpenReadWrite, fmCreate };
  // Throws EStreamError naming the file when it cannot be opened; a file to
  // be read must be a regular file (not a folder, pipe or device).
  TFileStream(const std::string& fileName, TMode mode);
  ~TFileStream() override;
  TFileStream(const TFileStream&) = delete;
  TFileStream& operator=(const TFileStream&) = delete;
  int64_t Read(void* buffer, int64_t count) override;
  int64_t Write(const void* buffer, int64_t count) override;
  int64_t Seek(int64_t offset, TSeekOrigin origin) override;
  int64_t Size() override;
  void SetSize(int64_t size) override;
  const std::string& FileName() const { return Name; }

private:
  std::string Name;
  std::FILE* File = nullptr;
};

// Whole-file helpers; both throw EStreamError on failure.
// ReadFileBytes refuses a file larger than kMaxWholeFileBytes.
constexpr int64_t kMaxWholeFileBytes = int64_t(2) << 30;
std::string ReadFileBytes(const std::string& fileName);
// Reads a whole file into bytes and never throws: false when it cannot be
// opened, is not a regular file (a folder, a pipe), is larger than maxBytes,
// or a read fails (a /proc file of a process that has just ended). The
// kernel's /proc files give their size as 0, so it reads to the end of the
// data rather than to the size the file reports.
bool ReadWholeFile(const std::string& fileName, std::string& bytes, int64_t maxBytes = kMaxWholeFileBytes);
// Writes all size bytes to fd, writing on after an interruption by a
// signal; false when a write fails (errno tells why) or writes nothing.
// It calls nothing but write(2), so a signal handler may use it.
bool WriteAll(int fd, const void* data, size_t size) noexcept;
inline bool WriteAll(int fd, std::string_view data) noexcept { return WriteAll(fd, data.data(), data.size()); }
// Replaces fileName by bytes only once bytes are completely written: they go
// to a new file beside it, which is then renamed over it (through a
// symbolic link, over the file it points to; the permissions of the file
// replaced are kept). On any failure (a full disk, a folder in the file's
// place, no right to write) it throws EStreamError naming the step, the
// original file untouched and the temporary file removed.
// A file that exists without any write permission (or that the user may
// not write) is read-only: it is refused, whoever runs the program.
// With stopped, asked before the temporary file is made and again just
// before the rename: when it answers true, nothing is replaced (the
// temporary file is removed) and false is returned; true when fileName
// now holds bytes.
bool WriteFileBytes(const std::string& fileName, const std::string& bytes,
                    const std::function<bool()>& stopped = {});
// Why WriteFileBytes would refuse to put a file in fileName's place (the
// message it throws: a read-only file, a folder), or empty when it may (a
// name that is free included). Lets a save dialog refuse a name before it
// asks anything about it.
std::string ReplaceRefusal(const std::string& fileName);
// Removes the temporary files that WriteFileBytes left beside fileName when
// its process was killed during a save, recognised by their name, which
// holds a machine's tag (IsMachineTag) and the process's id: a file of
// this machine whose process has ended, or any such file untouched for a
// day. The files of a save still running, here or on another machine
// writing into the same shared folder, and every other file (one named as
// earlier versions named theirs, without a tag, too: a user may have
// chosen that name) stay. Returns how many it removed.
int RemoveLeftoverTempFiles(const std::string& fileName);
// This machine as the temporary files of saves name it: the start of its
// host name and a hash of the host name, the boot and the process name
// space, in which process ids mean one process ("lab-pc~3fa9c01b22d7").
const std::string& MachineTag();
// Whether text has the shape of a MachineTag: 1 to 12 letters, digits or
// dashes, "~", 12 lowercase hex digits.
bool IsMachineTag(std::string_view text);
// The name (without its folder) of the temporary file that process pid of
// this machine writes, as its serial-th, beside fileName during a save.
std::string TempFileNameOf(const std::string& fileName, long pid, unsigned serial);

// Runs probe on a thread of its own and waits at most budget for its
// answer. A file-system call on a network share that no longer answers
// (a hard mount whose server is gone) can wait for good: it then holds only
// that thread, never the caller. nullopt when no answer came in time; the
// thread is left to end, or to wait, on its own.
std::optional<bool> AnswerWithin(std::function<bool()> probe, std::chrono::milliseconds budget);

// RemoveLeftoverTempFiles (or sweep) for each name, on a thread of its own:
// returns at once. Each name gets at most perName; one whose folder does not
// answer in that time is passed over, and the names after it still get
// their turn.
void RemoveLeftoverTempFilesInBackground(std::vector<std::string> fileNames,
                                         std::chrono::milliseconds perName = std::chrono::seconds(2),
                                         std::function<bool(const std::string&)> sweep = nullptr);
