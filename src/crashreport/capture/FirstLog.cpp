#include "capture/FirstLog.h"

#include <fcntl.h>
#include <signal.h>
#include <sys/file.h>
#include <sys/stat.h>
#include <time.h>
#include <ucontext.h>
#include <unistd.h>

#include <atomic>
#include <cerrno>
#include <cstdint>
#include <cstring>
#include <mutex>

#include "Streams.h"
#include "capture/FatalSignals.h"
#include "capture/SafeMemory.h"

namespace crashreport {
namespace {

constexpr size_t NameSize = 4096;
constexpr size_t TextSize = 24 * 1024;
// The raw call stack: at most this many rows, found in at most this much
// of the stack above the stack pointer.
constexpr int MaxRows = 64;
constexpr size_t ScannedStack = 64 * 1024;
constexpr int MaxCodeRanges = 512;
constexpr char Separator[] = "\r\n\r\n\r\n\r\n";  // what ends a report in the log
constexpr size_t SeparatorLength = 8;

struct TTarget {
  char LogFile[NameSize];
  char Fallback[NameSize];
  char Temporary[NameSize];
  char Program[512];
  char Version[128];
  int UtcOffsetMinutes;
};

// Two copies: a handler reads the one in force while the other changes.
TTarget Targets[2];
std::atomic<int> InForce{-1};
std::mutex TargetLock;  // one setter at a time (never taken in a handler)
std::atomic<pid_t> ReportedAbort{0};

// 0 not tried, 1 being written, 2 on disk, 3 could not be written.
std::atomic<int> State{0};
char Text[TextSize];
size_t TextLength = 0;
char WrittenFile[NameSize];
std::atomic<bool> Forgotten{false};

struct TCodeRange {
  uintptr_t Start, End, Offset;
  char Name[48];
};
TCodeRange Ranges[MaxCodeRanges];
int RangeCount = 0;
char MapsBuffer[8192];
uintptr_t StackWords[512];

void CopyText(char* target, size_t size, const char* text) {
  size_t n = 0;
  for (; text && text[n] && n + 1 < size; ++n) target[n] = text[n];
  target[n] = 0;
}

// Appends to a fixed buffer, cutting what does not fit.
struct TOut {
  char* Data;
  size_t Size;
  size_t Length = 0;
  void Add(const char* text, size_t n) {
    for (size_t i = 0; i < n && text[i] && Length + 1 < Size; ++i) Data[Length++] = text[i];
    Data[Length] = 0;
  }
  void Add(const char* text) { Add(text, SIZE_MAX); }
  void Repeat(char c, size_t count) {
    for (size_t i = 0; i < count && Length + 1 < Size; ++i) Data[Length++] = c;
    Data[Length] = 0;
  }
  void Hex(uint64_t value, int digits) {
    char d[16];
    for (int i = digits - 1; i >= 0; --i, value >>= 4) d[i] = "0123456789ABCDEF"[value & 15];
    Add(d, size_t(digits));
  }
  void Decimal(uint64_t value, int width = 0) {
    char d[24];
    int n = 0;
    do {
      d[n++] = char('0' + value % 10);
      value /= 10;
    } while (value && n < 24);
    while (n < width && n < 24) d[n++] = '0';
    while (n > 0) Add(&d[--n], 1);
  }
};

size_t Length(const char* text) { return std::strlen(text); }

// "Tue, 15 Dec 2026 07:40:00 +0100", the log's date form, from the clock.
void AddDate(TOut& out, int offsetMinutes) {
  static const char* const Days[] = {"Sun", "Mon", "Tue", "Wed", "Thu", "Fri", "Sat"};
  static const char* const Months[] = {"Jan", "Feb", "Mar", "Apr", "May", "Jun",
                                       "Jul", "Aug", "Sep", "Oct", "Nov", "Dec"};
  timespec now{};
  clock_gettime(CLOCK_REALTIME, &now);
  const int64_t seconds = int64_t(now.tv_sec) + int64_t(offsetMinutes) * 60;
  int64_t days = seconds / 86400, rest = seconds % 86400;
  if (rest < 0) {
    rest += 86400;
    --days;
  }
  const int weekday = int(((days % 7) + 11) % 7);  // 1970-01-01 was a Thursday
  // The civil date of a day count (proleptic Gregorian calendar).
  const int64_t z = days + 719468;
  const int64_t era = (z >= 0 ? z : z - 146096) / 146097;
  const int64_t doe = z - era * 146097;
  const int64_t yoe = (doe - doe / 1460 + doe / 36524 - doe / 146096) / 365;
  const int64_t doy = doe - (365 * yoe + yoe / 4 - yoe / 100);
  const int64_t mp = (5 * doy + 2) / 153;
  const int64_t day = doy - (153 * mp + 2) / 5 + 1;
  const int64_t month = mp < 10 ? mp + 3 : mp - 9;
  const int64_t year = yoe + era * 400 + (month <= 2 ? 1 : 0);
  out.Add(Days[weekday]);
  out.Add(", ");
  out.Decimal(uint64_t(day), 2);
  out.Add(" ");
  out.Add(Months[month - 1]);
  out.Add(" ");
  out.Decimal(uint64_t(year));
  out.Add(" ");
  out.Decimal(uint64_t(rest / 3600), 2);
  out.Add(":");
  out.Decimal(uint64_t(rest / 60 % 60), 2);
  out.Add(":");
  out.Decimal(uint64_t(rest % 60), 2);
  out.Add(offsetMinutes < 0 ? " -" : " +");
  const int offset = offsetMinutes < 0 ? -offsetMinutes : offsetMinutes;
  out.Decimal(uint64_t(offset / 60), 2);
  out.Decimal(uint64_t(offset % 60), 2);
}

const char* SignalName(int signal) {
  switch (signal) {
    case SIGSEGV: return "SIGSEGV";
    case SIGBUS: return "SIGBUS";
    case SIGFPE: return "SIGFPE";
    case SIGILL: return "SIGILL";
    case SIGABRT: return "SIGABRT";
    case SIGTRAP: return "SIGTRAP";
    case SIGSYS: return "SIGSYS";
    default: return "signal";
  }
}

// The executable mappings of the process, from /proc/self/maps.
void LoadCodeRanges() {
  RangeCount = 0;
  const int fd = ::open("/proc/self/maps", O_RDONLY | O_CLOEXEC);
  if (fd < 0) return;
  size_t used = 0;
  for (;;) {
    const ssize_t n = ::read(fd, MapsBuffer + used, sizeof MapsBuffer - used);
    if (n < 0 && errno == EINTR) continue;
    if (n <= 0) break;
    used += size_t(n);
    size_t lineStart = 0;
    for (size_t i = 0; i < used; ++i) {
      if (MapsBuffer[i] != '\n') continue;
      MapsBuffer[i] = 0;
      // "start-end perms offset dev inode   path"
      const char* p = MapsBuffer + lineStart;
      lineStart = i + 1;
      uintptr_t values[3] = {0, 0, 0};
      char permissions[5] = {};
      for (int field = 0; field < 4; ++field) {
        if (field == 2) {
          for (int k = 0; k < 4 && *p && *p != ' '; ++k) permissions[k] = *p++;
          while (*p && *p != ' ') ++p;
        } else {
          uintptr_t v = 0;
          for (;; ++p) {
            const char c = *p;
            if (c >= '0' && c <= '9') v = v * 16 + uintptr_t(c - '0');
            else if (c >= 'a' && c <= 'f') v = v * 16 + uintptr_t(c - 'a' + 10);
            else break;
          }
          values[field < 2 ? field : 2] = v;
        }
        if (*p == '-' || *p == ' ') ++p;
      }
      if (permissions[2] != 'x' || RangeCount >= MaxCodeRanges) continue;
      // Skip device and inode, then the path (maybe none).
      for (int skip = 0; skip < 2; ++skip) {
        while (*p == ' ') ++p;
        while (*p && *p != ' ') ++p;
      }
      while (*p == ' ') ++p;
      const char* name = p;
      for (const char* q = p; *q; ++q)
        if (*q == '/') name = q + 1;
      TCodeRange& range = Ranges[RangeCount++];
      range.Start = values[0];
      range.End = values[1];
      range.Offset = values[2];
      CopyText(range.Name, sizeof range.Name, name);
    }
    std::memmove(MapsBuffer, MapsBuffer + lineStart, used - lineStart);
    used -= lineStart;
    if (used == sizeof MapsBuffer) used = 0;  // an absurd line: dropped
  }
  ::close(fd);
}

const TCodeRange* RangeOf(uintptr_t address) {
  for (int i = 0; i < RangeCount; ++i)
    if (address >= Ranges[i].Start && address < Ranges[i].End) return &Ranges[i];
  return nullptr;
}

bool IsCallModRm(uint8_t modrm) { return ((modrm >> 3) & 7) == 2; }

// Whether the bytes before address end with a call instruction (call
// rel32, or one of the FF /2 forms): address is then a return address.
bool FollowsCall(uintptr_t address) {
  uint8_t c[8];
  if (address < 8 || SafeRead(reinterpret_cast<const void*>(address - 8), c, sizeof c) != sizeof c) return false;
  return c[3] == 0xE8 || (c[6] == 0xFF && IsCallModRm(c[7])) || (c[5] == 0xFF && IsCallModRm(c[6])) ||
         (c[4] == 0xFF && IsCallModRm(c[5])) || (c[2] == 0xFF && IsCallModRm(c[3])) ||
         (c[1] == 0xFF && IsCallModRm(c[2]));
}

// Table widths: address, module, offset in the module's file.
constexpr size_t ModuleWidth = 24;
constexpr size_t TableWidth = 1 + 16 + 1 + ModuleWidth + 1 + 16 + 1;

void AddRow(TOut& out, uintptr_t address) {
  const TCodeRange* range = RangeOf(address);
  out.Add("|");
  out.Hex(address, 16);
  out.Add("|");
  const char* name = range ? range->Name : "";
  const size_t shown = Length(name) < ModuleWidth ? Length(name) : ModuleWidth;
  out.Add(name, shown);
  out.Repeat(' ', ModuleWidth - shown);
  out.Add("|");
  if (range)
    out.Hex(address - range->Start + range->Offset, 16);
  else
    out.Repeat(' ', 16);
  out.Add("|\r\n");
}

void AddBoxed(TOut& out, const char* first, uint64_t number) {
  const size_t start = out.Length;
  out.Add("|");
  out.Add(first);
  out.Decimal(number);
  const size_t used = out.Length - start;
  if (used < TableWidth - 1) out.Repeat(' ', TableWidth - 1 - used);
  out.Add("|\r\n");
}

struct TField {
  const char* Name;
  const char* Value;
};

// A section as the log writes one: its title underlined as long as its
// longest field line, the ": " aligned.
void AddSection(TOut& out, const char* title, const TField* fields, int count, size_t nameWidth) {
  size_t longest = 0;
  for (int i = 0; i < count; ++i) {
    const size_t line = 2 + nameWidth + 2 + Length(fields[i].Value);
    if (line > longest) longest = line;
  }
  out.Add(title);
  out.Add("\r\n");
  out.Repeat('-', longest);
  out.Add("\r\n");
  for (int i = 0; i < count; ++i) {
    out.Add("  ");
    out.Add(fields[i].Name);
    out.Repeat(' ', nameWidth - Length(fields[i].Name));
    out.Add(": ");
    out.Add(fields[i].Value);
    out.Add("\r\n");
  }
  out.Add("\r\n");
}

void BuildText(const TSignalCrash& crash, const TTarget& target) {
  TOut out{Text, sizeof Text};
  const auto& registers = crash.Context.uc_mcontext.gregs;
  const auto rip = uintptr_t(registers[REG_RIP]);
  const auto rsp = uintptr_t(registers[REG_RSP]);
  out.Add("DeroroLog 6.1.04\r\n\r\n");
  const TField application[] = {{"1.2 Name/Description", target.Program}, {"1.3 Version Number", target.Version}};
  AddSection(out, "Application:", application, 2, 20);
  char date[64], address[24], type[48], message[256];
  TOut dateOut{date, sizeof date};
  AddDate(dateOut, target.UtcOffsetMinutes);
  TOut addressOut{address, sizeof address};
  addressOut.Hex(rip, 16);
  TOut typeOut{type, sizeof type};
  typeOut.Add("Signal ");
  typeOut.Decimal(uint64_t(crash.Signal));
  typeOut.Add(" (");
  typeOut.Add(SignalName(crash.Signal));
  typeOut.Add(")");
  TOut messageOut{message, sizeof message};
  // The signal by number and name; the code says only who sent it (a
  // negative one, a process) or, for a fault, where it was.
  messageOut.Add("The first part of the report, written when signal ");
  messageOut.Decimal(uint64_t(crash.Signal));
  messageOut.Add(" (");
  messageOut.Add(SignalName(crash.Signal));
  messageOut.Add(") came");
  if (crash.Info.si_code <= 0) {
    messageOut.Add(" (sent by a process)");
  } else if (crash.Signal == SIGSEGV || crash.Signal == SIGBUS) {
    messageOut.Add(" (memory address ");
    messageOut.Hex(reinterpret_cast<uintptr_t>(crash.Info.si_addr), 16);
    messageOut.Add(")");
  }
  messageOut.Add("; the program ended before the whole report was made");
  const TField exception[] = {{"2.1 Date", date}, {"2.2 Address", address}, {"2.5 Type", type}, {"2.6 Message", message}};
  AddSection(out, "Exception:", exception, 4, 18);
  // The raw call stack: the address, then every word above the stack
  // pointer that points just behind a call in a module's code.
  LoadCodeRanges();
  out.Add("Call Stack Information:\r\n");
  out.Repeat('-', TableWidth);
  out.Add("\r\n|Address         |Module");
  out.Repeat(' ', ModuleWidth - 6);
  out.Add("|Offset          |\r\n");
  out.Repeat('-', TableWidth);
  out.Add("\r\n");
  AddBoxed(out, "*Exception Thread: ID=", uint64_t(crash.ThreadId));
  out.Add("|");
  out.Repeat('-', TableWidth - 2);
  out.Add("|\r\n");
  AddRow(out, rip);
  int rows = 1;
  for (size_t at = 0; at < ScannedStack && rows < MaxRows; at += sizeof StackWords) {
    const size_t got = SafeRead(reinterpret_cast<const void*>(rsp + at), StackWords, sizeof StackWords);
    for (size_t w = 0; w < got / sizeof(uintptr_t) && rows < MaxRows; ++w) {
      const uintptr_t value = StackWords[w];
      if (value < 8 || !RangeOf(value - 1) || !FollowsCall(value)) continue;
      AddRow(out, value);
      ++rows;
    }
    if (got < sizeof StackWords) break;
  }
  out.Repeat('-', TableWidth);
  TextLength = out.Length;
}

void MakeFoldersOf(const char* file) {
  char path[NameSize];
  CopyText(path, sizeof path, file);
  for (size_t i = 1; path[i]; ++i) {
    if (path[i] != '/') continue;
    path[i] = 0;
    ::mkdir(path, 0777);
    path[i] = '/';
  }
}

// Opens name for appending: a regular file only (never waits on a FIFO).
int OpenForAppend(const char* name) {
  const int fd = ::open(name, O_WRONLY | O_APPEND | O_CREAT | O_CLOEXEC | O_NOCTTY | O_NONBLOCK, 0666);
  if (fd < 0) return -1;
  struct stat info;
  if (::fstat(fd, &info) != 0 || !S_ISREG(info.st_mode)) {
    ::close(fd);
    errno = EINVAL;
    return -1;
  }
  ::fcntl(fd, F_SETFL, O_APPEND);
  return fd;
}

void Sleep(int ms) {
  timespec wait{0, long(ms) * 1000000L};
  while (::nanosleep(&wait, &wait) != 0 && errno == EINTR) {
  }
}

// Appends the text to the log name under its lock; the lock is waited for
// at most FirstLogLockMs, then the text goes in without it.
bool AppendToLog(const char* name) {
  for (int attempt = 0; attempt < 3; ++attempt) {
    const int fd = OpenForAppend(name);
    if (fd < 0) return false;
    for (int waited = 0; ::flock(fd, LOCK_EX | LOCK_NB) != 0 && waited < FirstLogLockMs; waited += 20) Sleep(20);
    // A log replaced while this waited (deleted for another version, or
    // moved) is opened again.
    struct stat opened, named;
    if (::fstat(fd, &opened) != 0 || ::stat(name, &named) != 0 || opened.st_dev != named.st_dev ||
        opened.st_ino != named.st_ino) {
      ::close(fd);
      continue;
    }
    bool written = true;
    // A log whose last report is not ended as the log ends one gets the
    // end first, so that this text is a report of its own.
    if (opened.st_size > 0) {
      char tail[SeparatorLength];
      const off_t from = opened.st_size >= off_t(SeparatorLength) ? opened.st_size - off_t(SeparatorLength) : 0;
      const ssize_t n = ::pread(fd, tail, SeparatorLength, from);
      if (n != ssize_t(SeparatorLength) || std::memcmp(tail, Separator, SeparatorLength) != 0)
        written = WriteAll(fd, Separator, SeparatorLength);
    }
    written = written && WriteAll(fd, Text, TextLength) && WriteAll(fd, Separator, SeparatorLength);
    // A text cut short (a full disk) would run into the next report; a log
    // that was empty (made just now) and took nothing goes again, so a
    // full disk leaves no empty log behind.
    if (!written && opened.st_size == 0) ::unlink(name);
    else if (!written) (void)!::ftruncate(fd, opened.st_size);
    ::close(fd);
    return written;
  }
  return false;
}

// The log's own file name, without its folder.
const char* BaseName(const char* file) {
  const char* base = file;
  for (const char* p = file; *p; ++p)
    if (*p == '/') base = p + 1;
  return base;
}

bool AppendAs(const char* name) {
  if (!AppendToLog(name)) return false;
  CopyText(WrittenFile, sizeof WrittenFile, name);
  return true;
}

// The last place: a folder of this process's own in the temporary folder
// ("DeroroLog<pid>/", mode 0700), which nobody else can have laid a link
// into. One that exists already must be a folder of this user's.
bool AppendInTemporaryFolder(const TTarget& target) {
  if (!target.Temporary[0]) return false;
  char folder[NameSize];
  TOut path{folder, sizeof folder};
  path.Add(target.Temporary);
  path.Add(FirstLogTemporaryPrefix);
  path.Decimal(uint64_t(::getpid()));
  if (::mkdir(folder, 0700) != 0) {
    struct stat info;
    if (errno != EEXIST || ::lstat(folder, &info) != 0 || !S_ISDIR(info.st_mode) || info.st_uid != ::geteuid() ||
        (info.st_mode & 077) != 0)
      return false;
  }
  char moved[NameSize];
  TOut name{moved, sizeof moved};
  name.Add(folder);
  name.Add("/");
  name.Add(BaseName(target.LogFile));
  if (AppendAs(moved)) return true;
  ::rmdir(folder);  // only when it holds nothing
  return false;
}

bool WriteText(const TTarget& target) {
  if (AppendAs(target.LogFile)) return true;
  MakeFoldersOf(target.LogFile);
  if (AppendAs(target.LogFile)) return true;
  // A full, read-only or refused folder: the same name in the folder the
  // log step falls back to, then in the temporary folder.
  if (target.Fallback[0]) {
    char moved[NameSize];
    TOut name{moved, sizeof moved};
    name.Add(target.Fallback);
    name.Add(BaseName(target.LogFile));
    MakeFoldersOf(moved);
    if (AppendAs(moved)) return true;
  }
  return AppendInTemporaryFolder(target);
}

}  // namespace

void SetFirstLogTarget(const char* logFile, const char* fallbackFolder, const char* temporaryFolder, const char* program,
                       const char* version, int utcOffsetMinutes) {
  std::lock_guard<std::mutex> hold(TargetLock);
  const int next = InForce.load() == 0 ? 1 : 0;
  TTarget& t = Targets[next];
  CopyText(t.LogFile, sizeof t.LogFile, logFile);
  CopyText(t.Fallback, sizeof t.Fallback, fallbackFolder);
  CopyText(t.Temporary, sizeof t.Temporary, temporaryFolder);
  CopyText(t.Program, sizeof t.Program, program);
  CopyText(t.Version, sizeof t.Version, version);
  t.UtcOffsetMinutes = utcOffsetMinutes;
  InForce.store(next);
  // The buffers the handler fills are touched now, so a fault under
  // memory pressure needs no page of them first.
  static std::once_flag touched;
  std::call_once(touched, [] {
    std::memset(Text, 0, sizeof Text);
    std::memset(Ranges, 0, sizeof Ranges);
    std::memset(MapsBuffer, 0, sizeof MapsBuffer);
  });
}

void SetReportedAbortThread(pid_t thread) { ReportedAbort.store(thread); }

bool WriteFirstLog(const TSignalCrash& crash) {
  int expected = 0;
  if (!State.compare_exchange_strong(expected, 1)) return expected == 2;
  const int index = InForce.load();
  const bool abortOfReported = crash.Signal == SIGABRT && crash.ThreadId == ReportedAbort.load() &&
                               crash.Info.si_pid == ::getpid() && crash.Info.si_code <= 0;
  if (index < 0 || !Targets[index].LogFile[0] || abortOfReported) {
    State.store(3);
    return false;
  }
  const TTarget& target = Targets[index];
  // No other signal interrupts the write: a second one sent meanwhile
  // comes once the text is on disk.
  sigset_t all, previous;
  sigfillset(&all);
  pthread_sigmask(SIG_BLOCK, &all, &previous);
  BuildText(crash, target);
  const bool written = WriteText(target);
  pthread_sigmask(SIG_SETMASK, &previous, nullptr);
  State.store(written ? 2 : 3);
  return written;
}

const char* FirstLogText() { return State.load() == 2 && !Forgotten.load() ? Text : ""; }
size_t FirstLogLength() { return State.load() == 2 && !Forgotten.load() ? TextLength : 0; }
const char* FirstLogFile() { return State.load() == 2 && !Forgotten.load() ? WrittenFile : ""; }
void ForgetFirstLog() { Forgotten.store(true); }

}  // namespace crashreport
