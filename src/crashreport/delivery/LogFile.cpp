#include "delivery/LogFile.h"

#include <fcntl.h>
#include <sys/file.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <cstring>

#include "Exceptions.h"
#include "Streams.h"
#include "report/GeneralRoutines.h"

namespace crashreport {
namespace {

constexpr std::string_view CrLf = "\r\n";
constexpr std::string_view ReportEnd = "\r\n\r\n\r\n";
constexpr size_t SeparatorLength = 8;
// Field lines S1 to S19 are looked for when a field is added.
constexpr int MaxSectionFields = 19;

// A line that ends in "-" directly above a line that begins with "|".
bool HasTable(const std::string& report) { return report.find("-\r\n|") != std::string::npos; }

// 1-based code-point column of byte offset within a line.
size_t ColumnOf(const std::string& line, size_t offset) { return CodePointCount(std::string_view(line).substr(0, offset)) + 1; }

// Where field name's line starts (at its CR-LF) and where its value starts
// and ends; false when absent.
struct TFieldSpan {
  size_t LineStart = 0;  // first character of the field line
  size_t ValueStart = 0;
  size_t ValueEnd = 0;  // before the CR-LF of its last line
};

bool FindField(const std::string& report, const std::string& name, TFieldSpan& span) {
  const std::string key = "\r\n  " + name + " ";
  const size_t at = report.find(key);
  if (at == std::string::npos) return false;
  const size_t colon = report.find(": ", at + key.size());
  if (colon == std::string::npos) return false;
  span.LineStart = at + 2;
  span.ValueStart = colon + 2;
  size_t lineEnd = report.find(CrLf, span.ValueStart);
  if (lineEnd == std::string::npos) lineEnd = report.size();
  // Continuation lines follow until an empty line or the next field line.
  for (;;) {
    const size_t next = lineEnd + 2;
    if (lineEnd >= report.size() || next >= report.size()) break;
    size_t nextEnd = report.find(CrLf, next);
    if (nextEnd == std::string::npos) nextEnd = report.size();
    const std::string_view line(report.data() + next, nextEnd - next);
    if (line.empty() || (line.size() >= 4 && line.substr(0, 2) == "  " && line[3] != ' ')) break;
    lineEnd = nextEnd;
  }
  span.ValueEnd = lineEnd;
  return true;
}

// The 1-based column of ": " in the field line that starts at lineStart.
size_t SeparatorColumn(const std::string& report, size_t lineStart) {
  const size_t lineEnd = std::min(report.find(CrLf, lineStart), report.size());
  const std::string line = report.substr(lineStart, lineEnd - lineStart);
  const size_t colon = line.find(": ");
  return colon == std::string::npos ? 0 : ColumnOf(line, colon);
}

}  // namespace

namespace {

// The first size bytes of the open file.
bool ReadHeld(int fd, size_t size, std::string& bytes) {
  bytes.resize(size);
  for (size_t done = 0; done < size;) {
    const ssize_t n = ::pread(fd, bytes.data() + done, size - done, off_t(done));
    if (n < 0 && errno == EINTR) continue;
    if (n <= 0) return false;
    done += size_t(n);
  }
  return true;
}

bool HasLoneBreak(const std::string& text) {
  for (size_t i = 0; i < text.size(); ++i) {
    if (text[i] == '\r' && (i + 1 >= text.size() || text[i + 1] != '\n')) return true;
    if (text[i] == '\n' && i > 0 && text[i - 1] != '\r') return true;
  }
  return false;
}

}  // namespace

std::vector<std::string> SplitCrLf(const std::string& text) {
  std::vector<std::string> lines;
  size_t start = 0;
  for (;;) {
    const size_t end = text.find(CrLf, start);
    if (end == std::string::npos) {
      lines.push_back(text.substr(start));
      return lines;
    }
    lines.push_back(text.substr(start, end - start));
    start = end + 2;
  }
}

std::string NormalizeLineBreaks(const std::string& text) {
  if (!HasLoneBreak(text)) return text;
  std::string out;
  out.reserve(text.size() + text.size() / 16);
  for (size_t i = 0; i < text.size(); ++i) {
    const char c = text[i];
    if (c == '\r') {
      out += "\r\n";
      if (i + 1 < text.size() && text[i + 1] == '\n') ++i;
    } else if (c == '\n' && i > 0) {
      out += "\r\n";
    } else {
      out += c;
    }
  }
  return out;
}

// ---- the log -----------------------------------------------------------------

TLogFile::TLogFile(const std::string& fileName, bool readOnly) : FileName(fileName) {
  WritableLocation(FileName, true, readOnly);
  Open(readOnly);
  if (Handle >= 0) Load();
}

TLogFile::~TLogFile() {
  if (Handle < 0) return;
  // A file this object made only to hold the lock goes again, unseen.
  if (Created) ::unlink(FileName.c_str());
  ::close(Handle);
}

void TLogFile::Open(bool readOnly) {
  // Opening and locking are retried when the file was replaced or deleted
  // while this process waited for the lock.
  for (int attempt = 0; attempt < 100; ++attempt) {
    int fd = ::open(FileName.c_str(), (readOnly ? O_RDONLY : O_RDWR) | O_CLOEXEC);
    bool created = false;
    if (fd < 0 && errno == ENOENT) {
      if (readOnly) return;
      fd = ::open(FileName.c_str(), O_RDWR | O_CREAT | O_EXCL | O_CLOEXEC, 0666);
      if (fd < 0 && errno == EEXIST) continue;
      created = true;
    }
    if (fd < 0) throw EStreamError("Cannot open file \"" + FileName + "\". " + std::strerror(errno));
    while (::flock(fd, readOnly ? LOCK_SH : LOCK_EX) != 0 && errno == EINTR) {
    }
    struct stat opened, named;
    if (::fstat(fd, &opened) == 0 && ::stat(FileName.c_str(), &named) == 0 && opened.st_dev == named.st_dev &&
        opened.st_ino == named.st_ino) {
      Handle = fd;
      Created = created && opened.st_size == 0;
      return;
    }
    ::close(fd);
  }
  throw EStreamError("Cannot lock file \"" + FileName + "\"");
}

void TLogFile::Load() {
  struct stat info;
  std::string text;
  if (::fstat(Handle, &info) == 0) text.reserve(size_t(info.st_size) + SeparatorLength + 1);
  char buffer[65536];
  ::lseek(Handle, 0, SEEK_SET);
  for (;;) {
    const ssize_t n = ::read(Handle, buffer, sizeof buffer);
    if (n < 0 && errno == EINTR) continue;
    if (n < 0) throw EStreamError("Cannot read file \"" + FileName + "\". " + std::strerror(errno));
    if (n == 0) break;
    text.append(buffer, size_t(n));
  }
  if (text.size() < SeparatorLength) return;
  if (!text.ends_with(LogSeparator)) text += LogSeparator;
  if (HasLoneBreak(text)) text = NormalizeLineBreaks(text);
  size_t start = 0;
  for (;;) {
    const size_t at = text.find(LogSeparator, start);
    if (at == std::string::npos) break;
    std::string report = text.substr(start, at + 6 - start);
    // A text that begins with the separator (or holds a longer run of
    // breaks) yields empty pieces; they hold no table and are skipped.
    if (HasTable(report)) Reports.push_back(std::move(report));
    start = at + SeparatorLength;
    // A report that ended in a line break leaves a fifth pair: it belongs
    // to no report, and the next one starts at its first line.
    while (text.compare(start, 2, CrLf) == 0 && text.compare(start, SeparatorLength, LogSeparator) != 0) start += 2;
  }
}

std::string TLogFile::AllText() const {
  size_t size = 0;
  for (const std::string& report : Reports) size += report.size() + 2;
  std::string text;
  text.reserve(size);
  for (const std::string& report : Reports) text.append(report).append(CrLf);
  return text;
}

void TLogFile::AddReport(const std::string& text, int capacity) {
  if (capacity != -1) {
    const size_t keep = static_cast<size_t>(std::max(capacity, 1) - 1);
    if (Reports.size() > keep) Reports.erase(Reports.begin(), Reports.end() - static_cast<long>(keep));
  }
  Reports.push_back(text + std::string(ReportEnd));
}

namespace {
// A report as a load gives it back: breaks as CR-LF, and the number of
// pairs it ends with (which a load may change) left out.
std::string ComparableReport(const std::string& report) {
  std::string text = NormalizeLineBreaks(report);
  while (text.ends_with(CrLf)) text.resize(text.size() - 2);
  return text;
}
}  // namespace

int TLogFile::IndexOfReport(const std::string& report) const {
  const std::string wanted = ComparableReport(report);
  if (wanted.empty()) return -1;
  for (int i = ReportCount() - 1; i >= 0; --i)
    if (ComparableReport(Reports[size_t(i)]) == wanted) return i;
  return -1;
}

void TLogFile::ReplaceReport(int index, const std::string& text) {
  Reports.at(static_cast<size_t>(index)) = text + std::string(ReportEnd);
}

void TLogFile::DeleteReport(int index) {
  if (index >= 0 && index < ReportCount()) Reports.erase(Reports.begin() + index);
}

void TLogFile::Save() {
  if (Handle < 0) Open(false);
  std::string text = AllText();
  // A report that ended in a line break has one pair more than the
  // separator: the file still ends with exactly four.
  if (text.size() >= SeparatorLength + 2 && text.compare(text.size() - SeparatorLength - 2, 2, CrLf) == 0)
    text.resize(text.size() - 2);
  // The file is rewritten in place (its lock is on this file): a write that
  // fails half way (a full disk, a size limit) must not leave the reports
  // it held half overwritten. The room for a longer text is taken first
  // (file systems that cannot reserve room are written as they are), and
  // a write that fails all the same puts back what the file held.
  struct stat info;
  const off_t held = ::fstat(Handle, &info) == 0 ? info.st_size : -1;
  if (held >= 0 && off_t(text.size()) > held) {
    const int reserved = ::fallocate(Handle, FALLOC_FL_KEEP_SIZE, 0, off_t(text.size()));
    if (reserved != 0 && errno != EOPNOTSUPP && errno != ENOSYS && errno != EINTR)
      throw EStreamError("Cannot write file \"" + FileName + "\". " + std::strerror(errno));
  }
  std::string before;
  if (held > 0 && !ReadHeld(Handle, size_t(held), before))
    throw EStreamError("Cannot read file \"" + FileName + "\". " + std::strerror(errno));
  const auto failed = [&](int error) {
    if (held >= 0 && ::lseek(Handle, 0, SEEK_SET) == 0 && WriteAll(Handle, before)) (void)!::ftruncate(Handle, held);
    return EStreamError("Cannot write file \"" + FileName + "\". " + std::strerror(error));
  };
  if (::lseek(Handle, 0, SEEK_SET) < 0) throw EStreamError("Cannot write file \"" + FileName + "\"");
  if (!WriteAll(Handle, text)) throw failed(errno);
  if (::ftruncate(Handle, static_cast<off_t>(text.size())) != 0) throw failed(errno);
  Created = false;
}

std::string TLogFile::ReadField(const std::string& name, int index) const {
  if (index < 0 || index >= ReportCount()) return {};
  const std::string& report = Reports[size_t(index)];
  TFieldSpan span;
  if (!FindField(report, name, span)) return {};
  const std::string raw = report.substr(span.ValueStart, span.ValueEnd - span.ValueStart);
  std::string value;
  for (size_t i = 0; i < raw.size(); ++i) {
    if (raw.compare(i, 2, CrLf) == 0) {
      value += "\r\n";
      i += 2;
      while (i < raw.size() && raw[i] == ' ') ++i;
      --i;
    } else {
      value += raw[i];
    }
  }
  for (size_t i = 1; i < value.size(); ++i)
    if (value[i] == '_' && value[i - 1] == ':') value[i] = ' ';
  for (size_t i = 0; i < value.size(); ++i) {
    if (value[i] != '.') continue;
    if ((i > 0 && value[i - 1] == '\n') || (i + 1 < value.size() && value[i + 1] == '\r')) value[i] = ' ';
  }
  return TrimBlanks(value);
}

int TLogFile::FindReport(const std::vector<std::string>& names, const std::vector<std::string>& values) const {
  int found = -1;
  for (int r = 0; r < ReportCount(); ++r) {
    const std::string& report = Reports[size_t(r)];
    for (size_t k = 0; k < names.size() && k < values.size(); ++k) {
      TFieldSpan span;
      if (!FindField(report, names[k], span)) continue;
      const size_t width = SeparatorColumn(report, span.LineStart);
      // The candidate as the report would hold it.
      std::vector<std::string> lines = SplitCrLf(NormalizeLineBreaks(ReplaceAll(values[k], ": ", ":_")));
      std::string candidate;
      for (size_t i = 0; i < lines.size(); ++i) {
        std::string line = lines[i];
        if (i > 0) {
          if (TrimBlanks(line).empty()) line = ".";
          line = std::string(width + 1, ' ') + line;
        }
        candidate += line + "\r\n";
      }
      if (report.compare(span.ValueStart, candidate.size(), candidate) == 0) {
        found = r;
        break;
      }
    }
  }
  return found;
}

void TLogFile::ReplaceField(const std::string& name, const std::string& newValue, int index,
                            const std::string& labelText) {
  if (index < 0 || index >= ReportCount()) return;
  std::string report = Reports[size_t(index)];
  TFieldSpan span;
  if (FindField(report, name, span)) {
    report.replace(span.ValueStart, span.ValueEnd - span.ValueStart, newValue);
  } else {
    const size_t dot = name.find('.');
    if (dot == std::string::npos) return;
    const std::string prefix = name.substr(0, dot + 1);
    TFieldSpan last;
    bool any = false;
    for (int k = 1; k <= MaxSectionFields; ++k) {
      TFieldSpan candidate;
      if (FindField(report, prefix + std::to_string(k), candidate)) {
        last = candidate;
        any = true;
      }
    }
    if (!any) return;
    // The distance from the field number to ": " in that line.
    // The distance from the field number (column 3) to ": " in that line;
    // a damaged line without one gives no padding.
    const size_t column = SeparatorColumn(report, last.LineStart);
    const size_t width = column > 3 ? column - 3 : 0;
    const size_t blank = report.find("\r\n\r\n", last.ValueEnd);
    if (blank == std::string::npos) return;
    std::string label = name + " " + labelText;
    const size_t length = CodePointCount(label);
    if (length < width) label += std::string(width - length, ' ');
    report.insert(blank + 2, "  " + label + ": " + newValue + "\r\n");
  }
  if (!report.ends_with(ReportEnd)) report += "\r\n";
  Reports[size_t(index)] = std::move(report);
}

std::string TLogFile::ReportVersion(int index) const {
  if (index < 0 || index >= ReportCount()) return {};
  const std::string& report = Reports[size_t(index)];
  const std::string first = report.substr(0, report.find(CrLf));
  return first.size() > 10 ? first.substr(10) : std::string();
}

// ---- header sections ---------------------------------------------------------

void TLogItem::AddSection(const std::string& title) {
  ++SectionNumber;
  FieldNumber = 0;
  if (!Text.empty()) Text += "\r\n\r\n";
  Text += title + ":\r\n-";
}

void TLogItem::AddField(const std::string& fieldName, const std::string& value, bool visible) {
  ++FieldNumber;
  if (!visible) return;
  const std::string prefix =
      "  " + std::to_string(SectionNumber) + "." + std::to_string(FieldNumber) + " " + fieldName + ": ";
  std::string text = NormalizeLineBreaks(value);
  if (text.find(CrLf) != std::string::npos) {
    std::vector<std::string> lines = SplitCrLf(ReplaceAll(text, ": ", ":_"));
    text.clear();
    for (size_t i = 0; i < lines.size(); ++i) {
      std::string line = TrimBlanks(lines[i]).empty() ? std::string(".") : lines[i];
      if (i > 0) text += "\r\n ";
      text += line;
    }
  }
  Text += "\r\n" + prefix + text;
}

std::string TLogItem::GetText() const {
  std::vector<std::string> lines = SplitCrLf(Text);
  auto isSection = [](const std::string& line) {
    const size_t colon = line.find(':');
    return !line.empty() && colon == line.size() - 1;
  };
  // Sections without a visible field go, with their rule and blank line.
  for (size_t i = 0; i < lines.size();) {
    if (!isSection(lines[i])) {
      ++i;
      continue;
    }
    if (i + 2 >= lines.size() || lines[i + 2].empty())
      lines.erase(lines.begin() + long(i), lines.begin() + long(std::min(i + 3, lines.size())));
    else
      i += 3;
  }
  for (size_t i = 0; i < lines.size(); ++i) {
    if (!isSection(lines[i])) continue;
    size_t end = i + 2;
    while (end < lines.size() && !lines[end].empty()) ++end;
    size_t widest = 0, longest = 0;
    for (size_t k = i + 2; k < end; ++k) {
      const size_t colon = lines[k].find(": ");
      if (colon != std::string::npos) widest = std::max(widest, ColumnOf(lines[k], colon));
    }
    for (size_t k = i + 2; k < end; ++k) {
      const size_t colon = lines[k].find(": ");
      if (colon != std::string::npos)
        lines[k].insert(colon, widest - ColumnOf(lines[k], colon), ' ');
      else
        lines[k].insert(0, widest, ' ');
      longest = std::max(longest, CodePointCount(lines[k]));
    }
    if (i + 1 < lines.size() && longest > 0) lines[i + 1] = std::string(longest, '-');
  }
  std::string text;
  for (const std::string& line : lines) text += line + "\r\n";
  return text;
}

}  // namespace crashreport
