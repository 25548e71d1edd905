/*
 * Helpers for text, paths and files on top of POSIX calls and the environment, with no state kept
 * between calls. WritableLocation ties the file part together: it expands %NAME%, probes the name
 * as given and, when that fails, makes a fallback folder and probes the bare file name there.
 * LoadTextFile brings UTF-16 to UTF-8 through the encoder that the buffer form of WideToUtf8 also
 * uses. Version texts are padded so that plain text comparison orders them.
 */
#include "report/GeneralRoutines.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <ctime>
#include <sstream>

#include "Exceptions.h"
#include "Streams.h"

namespace crashreport {

namespace {

// The program's state folder name.
constexpr char StateFolderName[] = "Quillorane";
constexpr size_t VersionPartWidth = 5;
constexpr size_t VersionParts = 4;
constexpr size_t ComputerNameLimit = 15;
constexpr int SecondsPerDay = 86400;
// Days from 30 December 1899 to 1 January 1970.
constexpr int UnixEpochDay = 25569;

bool IsNameChar(char c) {
  return (c >= 'A' && c <= 'Z') || (c >= 'a' && c <= 'z') || (c >= '0' && c <= '9') || c == '_';
}

std::string FormatNow(const char* format) {
  const std::time_t now = std::time(nullptr);
  std::tm local{};
  localtime_r(&now, &local);
  char buffer[64];
  // strftime returns 0 when the text does not fit, which gives an empty result here.
  const size_t n = std::strftime(buffer, sizeof buffer, format, &local);
  return std::string(buffer, n);
}

// Callers replace surrogate halves first, as nothing is checked here. U+20AC takes the three-byte
// branch and gives E2 82 AC.
void AppendUtf8(std::string& out, char32_t c) {
  if (c < 0x80) {
    out += static_cast<char>(c);
  } else if (c < 0x800) {
    out += static_cast<char>(0xC0 | (c >> 6));
    out += static_cast<char>(0x80 | (c & 0x3F));
  } else if (c < 0x10000) {
    out += static_cast<char>(0xE0 | (c >> 12));
    out += static_cast<char>(0x80 | ((c >> 6) & 0x3F));
    out += static_cast<char>(0x80 | (c & 0x3F));
  } else {
    out += static_cast<char>(0xF0 | (c >> 18));
    out += static_cast<char>(0x80 | ((c >> 12) & 0x3F));
    out += static_cast<char>(0x80 | ((c >> 6) & 0x3F));
    out += static_cast<char>(0x80 | (c & 0x3F));
  }
}

constexpr char32_t ReplacementCharacter = 0xFFFD;

}  // namespace

std::string PadVersionPart(const std::string& text) {
  return text.size() >= VersionPartWidth ? text : std::string(VersionPartWidth - text.size(), '0') + text;
}

// "3.31 beta" gives "00003.00031 beta.00000.00000". An empty part becomes five zeros, and parts
// beyond the fourth are kept.
std::string NormalizeVersion(const std::string& version) {
  std::vector<std::string> parts;
  size_t start = 0;
  for (;;) {
    const size_t dot = version.find('.', start);
    parts.push_back(version.substr(start, dot == std::string::npos ? std::string::npos : dot - start));
    if (dot == std::string::npos) break;
    start = dot + 1;
  }
  std::string result;
  for (size_t i = 0; i < parts.size(); ++i) {
    std::string part = parts[i], rest;
    // The suffix is set aside so that only the digits are padded: "31 beta" is already seven
    // characters and would get no zeros.
    if (i + 1 == parts.size()) {
      const size_t blank = part.find(' ');
      if (blank != std::string::npos) {
        rest = part.substr(blank);
        part.resize(blank);
      }
    }
    if (i) result += '.';
    result += PadVersionPart(part) + rest;
  }
  for (size_t n = parts.size(); n < VersionParts; ++n) result += "." + std::string(VersionPartWidth, '0');
  return result;
}

// Equal versions give false. "1.10" beats "1.9" because "00010" sorts after "00009"; without the
// padding "1.9" would win.
bool IsNewerVersion(const std::string& current, const std::string& candidate) {
  return NormalizeVersion(candidate) > NormalizeVersion(current);
}

std::string ProgramFileName() {
  char buffer[4096];
  const ssize_t n = ::readlink("/proc/self/exe", buffer, sizeof buffer);
  return n > 0 ? std::string(buffer, size_t(n)) : std::string();
}

std::string LowerCase(std::string_view text) {
  std::string out(text);
  for (char& c : out)
    if (c >= 'A' && c <= 'Z') c = static_cast<char>(c - 'A' + 'a');
  return out;
}

// Control characters count as blanks. The unsigned cast matters: where char is signed, UTF-8 bytes
// from 0x80 up would be negative and be trimmed too.
std::string TrimBlanks(std::string_view text) {
  while (!text.empty() && static_cast<unsigned char>(text.front()) <= ' ') text.remove_prefix(1);
  while (!text.empty() && static_cast<unsigned char>(text.back()) <= ' ') text.remove_suffix(1);
  return std::string(text);
}

std::string TrimSpaces(std::string_view text) {
  const size_t first = text.find_first_not_of(" \t\r\n");
  if (first == std::string_view::npos) return {};
  return std::string(text.substr(first, text.find_last_not_of(" \t\r\n") - first + 1));
}

// Adds to list without clearing it. "a; b;;c" split at ";" gives "a", "b", "c"; with
// keepDelimiters it gives "a;", " b;", ";", "c". There keepEmpty changes nothing, as each piece
// holds at least its delimiter.
void SplitText(const std::string& text, std::vector<std::string>& list, std::string_view delimiters,
               bool keepDelimiters, bool keepEmpty) {
  const std::string source = keepDelimiters ? text : TrimBlanks(text);
  std::string piece;
  for (char c : source) {
    if (delimiters.find(c) == std::string_view::npos) {
      piece += c;
      continue;
    }
    if (keepDelimiters)
      piece += c;
    else
      piece = TrimBlanks(piece);
    if (!piece.empty() || keepEmpty) list.push_back(piece);
    piece.clear();
  }
  if (!keepDelimiters) piece = TrimBlanks(piece);
  if (!piece.empty()) list.push_back(piece);
}

// ",,a,,b," split at "," gives "a", "", "b": the doubled comma leaves an empty piece, the last one
// adds nothing.
void SplitTrimmed(std::string_view delimiters, const std::string& text, std::vector<std::string>& list) {
  size_t i = 0;
  while (i < text.size() && delimiters.find(text[i]) != std::string_view::npos) ++i;
  std::string piece;
  for (; i < text.size(); ++i) {
    if (delimiters.find(text[i]) == std::string_view::npos) {
      piece += text[i];
    } else {
      list.push_back(TrimBlanks(piece));
      piece.clear();
    }
  }
  piece = TrimBlanks(piece);
  if (!piece.empty()) list.push_back(piece);
}

// Pattern "b" in "abcb" from 3 searches from index 2 and gives 4.
size_t FindFrom(std::string_view pattern, std::string_view text, size_t start) {
  if (start == 0) start = 1;
  if (start > text.size()) return 0;
  const size_t at = text.find(pattern, start - 1);
  return at == std::string_view::npos ? 0 : at + 1;
}

std::string ReplaceAll(std::string text, std::string_view pattern, std::string_view replacement) {
  // An empty pattern matches everywhere, so the loop below would not end.
  if (pattern.empty()) return text;
  // The search goes on after the inserted text, so replacing "a" by "aa" ends.
  for (size_t at = text.find(pattern); at != std::string::npos; at = text.find(pattern, at + replacement.size()))
    text.replace(at, pattern.size(), replacement);
  return text;
}

std::string WideToUtf8(std::u16string_view source) {
  std::string out;
  for (size_t i = 0; i < source.size(); ++i) {
    char32_t c = source[i];
    if (c >= 0xD800 && c <= 0xDBFF && i + 1 < source.size() && source[i + 1] >= 0xDC00 && source[i + 1] <= 0xDFFF) {
      // Each half carries ten bits: D83D DE00 gives 0x10000 + 0xF400 + 0x200 = U+1F600.
      c = 0x10000 + ((c - 0xD800) << 10) + (source[i + 1] - 0xDC00);
      ++i;
    } else if (c >= 0xD800 && c <= 0xDFFF) {
      c = ReplacementCharacter;
    }
    AppendUtf8(out, c);
  }
  return out;
}

size_t WideToUtf8(char* destination, size_t capacity, const char16_t* source, size_t count) {
  size_t written = 0;
  for (size_t i = 0; i < count;) {
    // One character (a pair counts as one) at a time, so none is cut.
    const size_t units = (source[i] >= 0xD800 && source[i] <= 0xDBFF && i + 1 < count && source[i + 1] >= 0xDC00 &&
                          source[i + 1] <= 0xDFFF)
                             ? 2
                             : 1;
    const std::string bytes = WideToUtf8(std::u16string_view(source + i, units));
    // The extra 1 keeps room for the final zero: with capacity 4, "a" and a two-byte character
    // just fit (1 + 2 + 1).
    if (destination && written + bytes.size() + 1 > capacity) break;
    if (destination) bytes.copy(destination + written, bytes.size());
    written += bytes.size();
    i += units;
  }
  if (destination) {
    if (capacity == 0) return 0;
    destination[written] = 0;
  }
  return written + 1;
}

size_t CodePointCount(std::string_view text) {
  size_t n = 0;
  for (unsigned char c : text)
    if ((c & 0xC0) != 0x80) ++n;
  return n;
}

std::string FloatToDotText(double value) {
  std::ostringstream out;
  out.imbue(std::locale::classic());
  // Fifteen significant digits keep 0.1 as "0.1"; seventeen would show the binary rounding.
  out.precision(15);
  out << value;
  return out.str();
}

double DotTextToFloat(const std::string& text) {
  std::istringstream in(TrimBlanks(text));
  in.imbue(std::locale::classic());
  double value;
  // The whole text must be used up: "1.5x" reads 1.5 but leaves "x" and throws, and so does empty
  // text.
  if (!(in >> value) || in.peek() != std::char_traits<char>::eof())
    throw EConvertError("'" + text + "' is not a valid floating point value");
  return value;
}

std::string EnvironmentValue(const std::string& name) {
  if (const char* value = std::getenv(name.c_str()); value && *value) return value;
  const std::string lower = LowerCase(name);
  if (lower == "date") return FormatNow("%x");
  if (lower == "time") return FormatNow("%X");
  if (lower == "cd") {
    char buffer[4096];
    return ::getcwd(buffer, sizeof buffer) ? std::string(buffer) : std::string();
  }
  return {};
}

// With HOME set to "/u", "%HOME%/x" gives "/u/x". A name without a value disappears together with
// its percent signs.
std::string ExpandVariables(const std::string& text) {
  std::string result = text;
  size_t i = 0;
  while (i < result.size()) {
    if (result[i] != '%') {
      ++i;
      continue;
    }
    size_t end = i + 1;
    while (end < result.size() && IsNameChar(result[end])) ++end;
    if (end == i + 1 || end >= result.size() || result[end] != '%') {
      // Only this one sign is passed over, because the next may open a name: in "%%HOME%" the
      // first "%" stays and "%HOME%" is expanded.
      ++i;
      continue;
    }
    const std::string value = EnvironmentValue(result.substr(i + 1, end - i - 1));
    result.replace(i, end - i + 1, value);
    // Going past the value keeps the loop finite when a variable's value contains its own %NAME%.
    i += value.size();
  }
  return result;
}

std::string AppDataFolder() {
  if (const char* config = std::getenv("XDG_CONFIG_HOME"); config && *config) return WithoutTrailingBackslash(config);
  if (const char* home = std::getenv("HOME"); home && *home) return WithoutTrailingBackslash(home) + "/.config";
  return "/";
}

std::string PrivateFolder() { return WithTrailingBackslash(AppDataFolder()) + "DeroroLog"; }

std::string StateFolder() {
  if (const char* state = std::getenv("XDG_STATE_HOME"); state && *state)
    return WithTrailingBackslash(state) + StateFolderName;
  if (const char* home = std::getenv("HOME"); home && *home)
    return WithTrailingBackslash(home) + ".local/state/" + StateFolderName;
  return std::string("/tmp/") + StateFolderName;
}

// Adds to lines without clearing them.
void LoadTextFile(std::vector<std::string>& lines, const std::string& fileName) {
  std::string bytes;
  if (!ReadWholeFile(fileName, bytes)) throw EStreamError("Cannot open file \"" + fileName + "\"");
  auto startsWith = [&bytes](std::string_view mark) { return bytes.size() > mark.size() && bytes.starts_with(mark); };
  std::string text;
  if (startsWith("\xFF\xFE") || startsWith("\xFE\xFF")) {
    const bool bigEndian = bytes[0] == '\xFE';
    std::u16string units;
    // Starts after the two-byte mark; an odd last byte makes no unit and is dropped.
    for (size_t i = 2; i + 1 < bytes.size(); i += 2) {
      // Unsigned, as a negative char would fill the upper bits of the unit.
      const auto a = static_cast<unsigned char>(bytes[i]), b = static_cast<unsigned char>(bytes[i + 1]);
      units += static_cast<char16_t>(bigEndian ? (a << 8 | b) : (b << 8 | a));
    }
    text = WideToUtf8(units);
  } else if (startsWith("\xEF\xBB\xBF")) {
    text = bytes.substr(3);
  } else {
    text = std::move(bytes);
  }
  std::string line;
  for (size_t i = 0; i < text.size(); ++i) {
    if (text[i] == '\r' || text[i] == '\n') {
      if (text[i] == '\r' && i + 1 < text.size() && text[i + 1] == '\n') ++i;
      lines.push_back(line);
      line.clear();
    } else {
      line += text[i];
    }
  }
  if (!line.empty()) lines.push_back(line);
}

double FileDate(const std::string& fileName) {
  struct stat info;
  if (::stat(fileName.c_str(), &info) != 0) return 0;
  std::tm local{};
  localtime_r(&info.st_mtime, &local);
  // The offset is the one in force at the file's own time, not the one in force now.
  const std::time_t seconds = info.st_mtime + local.tm_gmtoff;
  const std::time_t even = seconds - seconds % 2;  // file dates step by two seconds
  // 12:00:01 on 1 January 1970, local time, is 43201 seconds, stepped down to 43200, and gives
  // 25569.5.
  return UnixEpochDay + static_cast<double>(even) / SecondsPerDay;
}

std::string WithTrailingBackslash(const std::string& path) {
  return !path.empty() && path.back() == '/' ? path : path + "/";
}

// Takes off one "/" at most; the root "/" becomes empty text, which MakeFolders counts as present.
std::string WithoutTrailingBackslash(const std::string& path) {
  return !path.empty() && path.back() == '/' ? path.substr(0, path.size() - 1) : path;
}

std::string ExtractFilePath(const std::string& fileName) {
  const size_t slash = fileName.rfind('/');
  return slash == std::string::npos ? std::string() : fileName.substr(0, slash + 1);
}

std::string ExtractFileName(const std::string& fileName) {
  const size_t slash = fileName.rfind('/');
  return slash == std::string::npos ? fileName : fileName.substr(slash + 1);
}

// A dot before the last "/" belongs to a folder: "/a.d/file" has no extension.
std::string ExtractFileExt(const std::string& fileName) {
  const size_t dot = fileName.rfind('.');
  const size_t slash = fileName.rfind('/');
  if (dot == std::string::npos || (slash != std::string::npos && dot < slash)) return {};
  return fileName.substr(dot);
}

std::string ChangeFileExt(const std::string& fileName, const std::string& extension) {
  return fileName.substr(0, fileName.size() - ExtractFileExt(fileName).size()) + extension;
}

bool FolderExists(const std::string& path) {
  struct stat info;
  return !path.empty() && ::stat(path.c_str(), &info) == 0 && S_ISDIR(info.st_mode);
}

bool FileExists(const std::string& fileName) {
  struct stat info;
  return !fileName.empty() && ::stat(fileName.c_str(), &info) == 0 && !S_ISDIR(info.st_mode);
}

bool MakeFolders(const std::string& path) {
  const std::string folder = ExpandVariables(WithoutTrailingBackslash(path));
  if (folder.size() < 1 || FolderExists(folder)) return true;
  const std::string parent = WithoutTrailingBackslash(ExtractFilePath(folder));
  // Parents come first, since mkdir makes one level. A relative name such as "logs" has no parent
  // here, which ends the recursion.
  if (!parent.empty() && parent != folder && !MakeFolders(parent)) return false;
  // Another process may make the folder between the check and mkdir, so EEXIST passes if a folder
  // is there.
  return ::mkdir(folder.c_str(), 0777) == 0 || (errno == EEXIST && FolderExists(folder));
}

bool CanWrite(const std::string& fileName) {
  // Asked before open, which creates a missing file; afterwards the two cases could not be told
  // apart. O_TRUNC is absent, so existing contents stay.
  const bool existed = ::access(fileName.c_str(), F_OK) == 0;
  const int fd = ::open(fileName.c_str(), O_RDWR | O_CREAT | O_CLOEXEC, 0666);
  if (fd < 0) return false;
  ::close(fd);
  if (!existed) ::unlink(fileName.c_str());
  return true;
}

bool CanRead(const std::string& fileName) {
  const int fd = ::open(fileName.c_str(), O_RDONLY | O_CLOEXEC);
  if (fd < 0) return false;
  ::close(fd);
  // Opening a folder for reading succeeds, so folders are turned away here.
  return FileExists(fileName);
}

// On failure fileName holds the expanded name; the new place is stored only once its probe passes.
// With useProgramFolder "/opt/x/app.log" moves to StateFolder() + "/app.log".
bool WritableLocation(std::string& fileName, bool useProgramFolder, bool readOnly) {
  fileName = ExpandVariables(fileName);
  auto accessible = [readOnly](const std::string& name) { return readOnly ? CanRead(name) : CanWrite(name); };
  if (accessible(fileName)) return true;
  const std::string folder = useProgramFolder ? StateFolder() : PrivateFolder();
  if (!MakeFolders(folder)) return false;
  const std::string moved = WithTrailingBackslash(folder) + ExtractFileName(fileName);
  if (!accessible(moved)) return false;
  fileName = moved;
  return true;
}

int UtcOffsetHours() {
  const std::time_t now = std::time(nullptr);
  std::tm local{};
  localtime_r(&now, &local);
  // Halves round away from zero: +5:30 gives 6, -3:30 gives -4.
  return static_cast<int>(std::lround(local.tm_gmtoff / 3600.0));
}

std::string ComputerName() {
  char buffer[256] = {};
  // A name that is cut may lack its final zero; the last byte, kept out of the call, supplies it.
  if (::gethostname(buffer, sizeof buffer - 1) != 0) return {};
  return std::string(buffer).substr(0, ComputerNameLimit);
}

}  // namespace crashreport
