/*
 * Helpers for the reporter: finding loaded modules, reading the process's command line, private
 * temporary folders, small text formatting and upload progress. Module lookups share one
 * TModuleSearch, which dl_iterate_phdr passes to VisitModule for each loaded object until one
 * matches; a handle of 0 means that nothing was found. MakePrivateFolder and RemovePrivateFolder
 * belong together, the second relying on the trailing "/" the first returns.
 */
#include "report/ReporterUtils.h"

#include <dirent.h>
#include <dlfcn.h>
#include <link.h>
#include <unistd.h>

#include <algorithm>
#include <cmath>
#include <cstdlib>
#include <cstring>

#include "report/GeneralRoutines.h"
#include "Streams.h"

namespace crashreport {
namespace {

constexpr size_t ModuleNameLimit = 260;

// Carries the question in and the answer out: Name is the key when ByName is set, and otherwise it
// is filled in from the module found.
struct TModuleSearch {
  uintptr_t Address = 0;
  TModuleHandle Found = 0;
  std::string Name;
  bool ByName = false;
};

// Only PT_LOAD segments are mapped as such. The end is exclusive, so an address just past a
// segment does not belong to it.
bool SegmentHolds(const dl_phdr_info* info, uintptr_t address) {
  for (int i = 0; i < info->dlpi_phnum; ++i) {
    const ElfW(Phdr)& segment = info->dlpi_phdr[i];
    if (segment.p_type != PT_LOAD) continue;
    const uintptr_t start = info->dlpi_addr + segment.p_vaddr;
    if (address >= start && address < start + segment.p_memsz) return true;
  }
  return false;
}

// The loader lists the main program with an empty name, so its path is taken from ProgramFileName.
std::string NameOf(const dl_phdr_info* info) {
  return info->dlpi_name && *info->dlpi_name ? std::string(info->dlpi_name) : ProgramFileName();
}

int VisitModule(dl_phdr_info* info, size_t, void* data) {
  auto* search = static_cast<TModuleSearch*>(data);
  const bool hit = search->ByName ? NameOf(info) == search->Name
                                  : (info->dlpi_addr == search->Address && info->dlpi_phnum > 0) ||
                                        SegmentHolds(info, search->Address);
  if (!hit) return 0;
  // A program linked to a fixed address has the load offset 0, which would read as not found. Its
  // handle is the start of the page holding its program headers instead: headers at 0x400040 give
  // 0x400000.
  search->Found = info->dlpi_addr ? info->dlpi_addr : reinterpret_cast<uintptr_t>(info->dlpi_phdr) & ~uintptr_t(4095);
  search->Name = NameOf(info);
  // A value other than 0 ends dl_iterate_phdr, so the first match stands.
  return 1;
}

// The function names the reporter's own code in CurrentModule.
void Anchor() {}

}  // namespace

// raw owns the memory and the result only points into it, so it must not be freed itself and ends
// with raw. The bytes start as zeros; size 0 releases an earlier buffer.
void* AlignedBuffer(size_t size, size_t alignment, std::unique_ptr<char[]>& raw) {
  if (size == 0) {
    raw.reset();
    return nullptr;
  }
  if (alignment <= 1) {
    raw.reset(new char[size]());
    return raw.get();
  }
  raw.reset(new char[size + alignment - 1]());
  const auto start = reinterpret_cast<uintptr_t>(raw.get());
  // The outer modulo makes the shift 0 for a start that is already aligned. With alignment 16, a
  // start that leaves the remainder 8 moves by 8; the shift never exceeds alignment - 1, which is
  // the extra room allocated.
  return raw.get() + (alignment - start % alignment) % alignment;
}

bool IsEmbeddedSignature(uint32_t value) { return value == EmbeddedSignature || value == OldEmbeddedSignature; }

TModuleHandle ModuleOfAddress(const void* address) {
  TModuleSearch search;
  search.Address = reinterpret_cast<uintptr_t>(address);
  dl_iterate_phdr(VisitModule, &search);
  return search.Found;
}

std::string ModuleFileName(TModuleHandle module) {
  if (!module) return {};
  TModuleSearch search;
  search.Address = module;
  dl_iterate_phdr(VisitModule, &search);
  if (!search.Found) return {};
  std::string name = search.Name.substr(0, ModuleNameLimit);
  // Shared objects are named as loaded; make them full names.
  if (!name.empty() && name.front() != '/') {
    // realpath allocates the result, hence the free. If it fails, the name stays as the loader
    // gave it.
    if (char* full = ::realpath(name.c_str(), nullptr)) {
      name = full;
      std::free(full);
    }
  }
  return name;
}

bool ModuleHasFile(TModuleHandle module) { return !ModuleFileName(module).empty(); }

TModuleHandle CurrentModule() { return ModuleOfAddress(reinterpret_cast<const void*>(&Anchor)); }

std::string CurrentModuleFileName() { return ModuleFileName(CurrentModule()); }

// The name has to equal the loader's own name for the module exactly; no path is resolved for the
// comparison.
TModuleHandle ModuleByFileName(const std::string& fileName) {
  if (fileName.empty()) return 0;
  TModuleSearch search;
  search.ByName = true;
  search.Name = fileName;
  dl_iterate_phdr(VisitModule, &search);
  return search.Found;
}

std::string CommandLine() {
  std::string bytes;
  ReadWholeFile("/proc/self/cmdline", bytes);
  while (!bytes.empty() && bytes.back() == '\0') bytes.pop_back();
  // Arguments are separated by NUL bytes. Those at the end are removed first, or the text would
  // end in blanks.
  std::replace(bytes.begin(), bytes.end(), '\0', ' ');
  return bytes;
}

// Keeps empty arguments, which CommandLine's blanks cannot show: "a", NUL, NUL, "b", NUL gives
// "a", "" and "b".
std::vector<std::string> CommandLineArguments() {
  std::string bytes;
  ReadWholeFile("/proc/self/cmdline", bytes);
  std::vector<std::string> arguments;
  for (size_t start = 0; start < bytes.size();) {
    const size_t end = bytes.find('\0', start);
    arguments.push_back(bytes.substr(start, end - start));
    // Without this, npos + 1 would wrap to 0 and the loop would start over.
    if (end == std::string::npos) break;
    start = end + 1;
  }
  return arguments;
}

pid_t CurrentProcessId() { return ::getpid(); }

std::string TemporaryFolder() {
  const char* tmp = std::getenv("TMPDIR");
  return WithTrailingBackslash(tmp && *tmp ? tmp : "/tmp");
}

std::string MakePrivateFolder(const std::string& prefix) {
  // mkdtemp replaces the six X in place, so it needs this writable string.
  std::string pattern = TemporaryFolder() + prefix + "XXXXXX";
  if (::mkdtemp(pattern.data()) == nullptr) return {};  // mode 0700
  return pattern + "/";
}

void RemovePrivateFolder(const std::string& folder, const std::vector<std::string>& keep) {
  if (folder.empty()) return;
  if (DIR* dir = ::opendir(folder.c_str())) {
    // Names are collected first so that the folder does not change while it is being read. Files
    // in keep stay, and rmdir then fails and leaves the folder with them.
    std::vector<std::string> names;
    while (const dirent* entry = ::readdir(dir)) {
      const std::string name = entry->d_name;
      if (name != "." && name != ".." && std::find(keep.begin(), keep.end(), name) == keep.end()) names.push_back(name);
    }
    ::closedir(dir);
    for (const std::string& name : names) ::unlink((folder + name).c_str());  // a sub-folder stays, and so does its parent
  }
  ::rmdir(folder.c_str());
}

std::string PrintableText(const std::string& text) {
  std::string out;
  bool inRun = false;
  for (char c : text) {
    if (static_cast<unsigned char>(c) < 32) {
      // A run of control characters becomes one blank: "a", CR, LF, "b" gives "a b".
      if (!inRun) out += ' ';
      inRun = true;
    } else {
      out += c;
      inRun = false;
    }
  }
  return out;
}

std::string PadRight(const std::string& text, size_t width) {
  const size_t length = CodePointCount(text);
  return length >= width ? text : text + std::string(width - length, ' ');
}

std::string Plural(const std::string& word, double value) {
  // Goes by the whole part: 1.9 is still singular, and so is 0.
  return std::trunc(value) > 1 ? word + "s" : word;
}

// Each unit takes the fraction left by the one before. Days, hours and minutes of 0 are left out
// but seconds always show: 1.5 gives "1 day, 12 hours, 0 second".
std::string DurationText(double days) {
  const double d = std::trunc(days);
  const double hours = (days - d) * 24, h = std::trunc(hours);
  const double minutes = (hours - h) * 60, m = std::trunc(minutes);
  const double seconds = (minutes - m) * 60, s = std::trunc(seconds);
  auto part = [](double whole, const char* word, double value) {
    return std::to_string(static_cast<long long>(whole)) + " " + Plural(word, value);
  };
  std::string text;
  if (d != 0) text += part(d, "day", days) + ", ";
  if (h != 0) text += part(h, "hour", hours) + ", ";
  if (m != 0) text += part(m, "minute", minutes) + ", ";
  return text + part(s, "second", seconds);
}

void TUploadProgress::Notify(int state, double percentSent) {
  // Text index and step of each state; state 6 follows the bytes sent.
  static constexpr int Texts[10] = {114, 115, 113, 118, 119, 120, 116, 117, 121, 122};
  constexpr int Step = 5, SendStart = 35, SendSpan = 65, Done = 100;
  if (state < 0 || state > 9) return;
  // State 0 starts over at 5, states 1 to 5 add 5 each, state 6 maps 0 to 100 percent onto 35 to
  // 100 (50 percent gives 67.5, rounded to 68), and later states mean 100.
  int position = Current;
  if (state == 0)
    position = Step;
  else if (state <= 5)
    position = Current + Step;
  else if (state == 6)
    position = static_cast<int>(std::lround(percentSent / 100 * SendSpan + SendStart));
  else
    position = Done;
  // Except at state 0 the bar never moves back, even if a smaller percentage arrives late.
  Current = state == 0 ? position : std::max(Current, position);
  if (Display) Display->Show(GetText ? GetText(Texts[state]) : std::string(), Current);
}

const std::vector<std::string>& ReporterUnitNames() {
  static const std::vector<std::string> names = [] {
    std::vector<std::string> n = {"Base64",  "DeroroLog",      "Encrypt",       "GeneralRoutines", "Hash",
                                  "IniFile", "LogConversion",  "LogFile",       "LogManager",      "MessageTexts",
                                  "ModuleOptions", "ObjectChecks", "ReporterUtils", "SafeMemory",  "XmlBuilder",
                                  "Zip"};
    // Sorted once, on the first call, so the list's order does not depend on how it is written
    // above.
    std::sort(n.begin(), n.end());
    return n;
  }();
  return names;
}

}  // namespace crashreport
