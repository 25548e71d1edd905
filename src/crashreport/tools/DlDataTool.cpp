// Writes the reporter's embedded data into a linked program or library:
// the option stream of the program's options and the program's own debug
// data (source units, lines and procedures from its DWARF, names
// enciphered), as the ELF section ".dldata" (not loaded) or as a block
// appended to the file.
//
//   quill_dldata FILE [--options TEXT] [--password PHRASE] [--debug]
//                [--append] [--objcopy PATH] [--data-version N]
//
// TEXT holds "Name=Value" lines (Enabled, FreezeDetection, FreezeSeconds,
// LogCapacity, TerminateButtonAction, and how reports are sent: MailMode,
// MailRecipients, MailFrom, MailSubject, MailServer, MailServerPort,
// SendFlags, WebMode, UploadAddress, UploadPort; "#" starts a comment), and
// the file's FileVersion and FileDescription (the section ".dlversion"). A
// line that does not read or a number out of its option's range is refused.
// With Enabled=0 the file is left without data (an earlier run's removed).
#include <dwarf.h>
#include <elfutils/libdw.h>
#include <fcntl.h>
#include <spawn.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <chrono>
#include <cstdint>
#include <cstdlib>
#include <cstdio>
#include <cstring>
#include <fstream>
#include <iostream>
#include <map>
#include <set>
#include <sstream>
#include <string>
#include <tuple>
#include <unordered_map>
#include <vector>

#include "Streams.h"
#include "report/DebugInfoSource.h"
#include "report/EmbeddedData.h"
#include "report/GeneralRoutines.h"
#include "report/OwnDebugData.h"
#include "snapshot/Modules.h"
#include "ui/ModuleOptions.h"

extern char** environ;

namespace crashreport {
namespace {

// Code offsets count from the module base + 4096; nothing below is code.
constexpr uint64_t CodeOrigin = 4096;

struct TRow {
  uint64_t Address;
  uint32_t File;  // index into the file names, 0 for none
  int Line;
  bool End;
};
struct TFunction {
  uint64_t Low, High;
  int Depth;
  std::string Name;  // "Class.Procedure" or "Procedure"
};
struct TPiece {
  uint64_t Start, End;
  uint32_t File;
  int Line;
  int Function;  // index into the functions, -1 for none
};

std::string DieName(Dwarf_Die* die) {
  Dwarf_Attribute attribute;
  std::string name;
  for (int at : {DW_AT_linkage_name, DW_AT_MIPS_linkage_name})
    if (name.empty() && dwarf_attr_integrate(die, at, &attribute))
      if (const char* text = dwarf_formstring(&attribute)) name = FunctionNameOf(text);
  if (name.empty())
    if (const char* plain = dwarf_diename(die)) name = plain;
  if (name.empty() && dwarf_attr_integrate(die, DW_AT_name, &attribute))
    if (const char* text = dwarf_formstring(&attribute)) name = text;
  if (name.empty()) return {};
  const auto [cls, procedure] = ClassAndProcedure(name);
  return cls.empty() ? procedure : cls + "." + procedure;
}

void CollectFunctions(Dwarf_Die* parent, int depth, std::vector<TFunction>& functions) {
  Dwarf_Die child;
  if (dwarf_child(parent, &child) != 0) return;
  do {
    const int tag = dwarf_tag(&child);
    int inner = depth;
    if (tag == DW_TAG_subprogram || tag == DW_TAG_inlined_subroutine) {
      const std::string name = DieName(&child);
      Dwarf_Addr base, start, end;
      ptrdiff_t offset = 0;
      if (!name.empty())
        while ((offset = dwarf_ranges(&child, offset, &base, &start, &end)) > 0)
          if (start >= CodeOrigin && end > start) functions.push_back({start, end, depth + 1, name});
      inner = depth + 1;
    }
    if (tag == DW_TAG_subprogram || tag == DW_TAG_inlined_subroutine || tag == DW_TAG_lexical_block ||
        tag == DW_TAG_namespace || tag == DW_TAG_class_type || tag == DW_TAG_structure_type)
      CollectFunctions(&child, inner, functions);
  } while (dwarf_siblingof(&child, &child) == 0);
}

// File names by their text (a program names few files, in many rows).
struct TFileNames {
  std::vector<std::string> Names{""};
  std::unordered_map<const char*, uint32_t> ByPointer;
  std::unordered_map<std::string, uint32_t> ByName;
  uint32_t Of(const char* path) {
    if (!path) return 0;
    if (auto it = ByPointer.find(path); it != ByPointer.end()) return it->second;
    const std::string name = ExtractFileName(path);
    auto [it, added] = ByName.emplace(name, uint32_t(Names.size()));
    if (added) Names.push_back(name);
    ByPointer.emplace(path, it->second);
    return it->second;
  }
};

// False when the file cannot be opened; a file without debug information
// reads as no rows, so a build without -g still carries its options.
bool ReadDwarf(const std::string& fileName, TFileNames& files, std::vector<TRow>& rows, std::vector<TFunction>& functions) {
  const int fd = ::open(fileName.c_str(), O_RDONLY | O_CLOEXEC);
  if (fd < 0) return false;
  Dwarf* dwarf = dwarf_begin(fd, DWARF_C_READ);
  if (!dwarf) {  // no debug information (objcopy refuses a file that is no object at all)
    ::close(fd);
    return true;
  }
  Dwarf_CU* unit = nullptr;
  Dwarf_Die cuDie, subDie;
  uint8_t unitType = 0;
  Dwarf_Half version = 0;
  while (dwarf_get_units(dwarf, unit, &unit, &version, &unitType, &cuDie, &subDie) == 0) {
    Dwarf_Lines* lines = nullptr;
    size_t count = 0;
    if (dwarf_getsrclines(&cuDie, &lines, &count) == 0)
      for (size_t i = 0; i < count; ++i) {
        Dwarf_Line* line = dwarf_onesrcline(lines, i);
        Dwarf_Addr address = 0;
        int number = 0;
        bool end = false;
        dwarf_lineaddr(line, &address);
        dwarf_lineno(line, &number);
        dwarf_lineendsequence(line, &end);
        const char* file = dwarf_linesrc(line, nullptr, nullptr);
        rows.push_back({address, files.Of(file), number, end});
      }
    CollectFunctions(&cuDie, 0, functions);
  }
  dwarf_end(dwarf);
  ::close(fd);
  return true;
}

// Spans of one file and line each, cut where the innermost function changes.
std::vector<TPiece> Pieces(const std::vector<TRow>& rows, const std::vector<TFunction>& functions) {
  std::vector<TPiece> spans;
  for (size_t i = 0; i + 1 < rows.size(); ++i) {
    const TRow& row = rows[i];
    if (row.End || row.Address < CodeOrigin || row.File == 0) continue;
    const uint64_t next = rows[i + 1].Address;
    if (next > row.Address) spans.push_back({row.Address, next, row.File, row.Line, -1});
  }
  std::stable_sort(spans.begin(), spans.end(), [](const TPiece& a, const TPiece& b) { return a.Start < b.Start; });
  // Discarded duplicates overlap kept code: the first span wins.
  std::vector<TPiece> kept;
  for (TPiece& span : spans) {
    if (!kept.empty() && span.Start < kept.back().End) continue;
    kept.push_back(std::move(span));
  }
  std::vector<uint64_t> cuts;
  cuts.reserve(functions.size() * 2);
  for (const TFunction& f : functions) {
    cuts.push_back(f.Low);
    cuts.push_back(f.High);
  }
  std::sort(cuts.begin(), cuts.end());
  cuts.erase(std::unique(cuts.begin(), cuts.end()), cuts.end());
  std::vector<TPiece> pieces;
  for (const TPiece& span : kept) {
    uint64_t at = span.Start;
    for (auto cut = std::upper_bound(cuts.begin(), cuts.end(), span.Start); cut != cuts.end() && *cut < span.End; ++cut) {
      pieces.push_back({at, *cut, span.File, span.Line, -1});
      at = *cut;
    }
    pieces.push_back({at, span.End, span.File, span.Line, -1});
  }
  // The innermost function at each piece: a sweep over starts and ends.
  std::vector<size_t> byLow(functions.size()), byHigh(functions.size());
  for (size_t i = 0; i < functions.size(); ++i) byLow[i] = byHigh[i] = i;
  std::sort(byLow.begin(), byLow.end(), [&](size_t a, size_t b) { return functions[a].Low < functions[b].Low; });
  std::sort(byHigh.begin(), byHigh.end(), [&](size_t a, size_t b) { return functions[a].High < functions[b].High; });
  std::set<std::tuple<int, uint64_t, size_t>> active;  // depth, low, index
  size_t nextLow = 0, nextHigh = 0;
  for (TPiece& piece : pieces) {
    while (nextLow < byLow.size() && functions[byLow[nextLow]].Low <= piece.Start) {
      const TFunction& f = functions[byLow[nextLow]];
      active.insert({f.Depth, f.Low, byLow[nextLow++]});
    }
    while (nextHigh < byHigh.size() && functions[byHigh[nextHigh]].High <= piece.Start) {
      const TFunction& f = functions[byHigh[nextHigh]];
      active.erase({f.Depth, f.Low, byHigh[nextHigh++]});
    }
    if (!active.empty()) piece.Function = int(std::get<2>(*active.rbegin()));
  }
  std::vector<TPiece> merged;
  for (TPiece& piece : pieces) {
    if (!merged.empty() && merged.back().End == piece.Start && merged.back().File == piece.File &&
        merged.back().Line == piece.Line && merged.back().Function == piece.Function)
      merged.back().End = piece.End;
    else
      merged.push_back(std::move(piece));
  }
  return merged;
}

std::string BuildDebugData(const std::vector<TPiece>& pieces, const std::vector<TFunction>& functions,
                           const TFileNames& files, const std::string& passPhrase) {
  TOwnDebugDataWriter writer(passPhrase);
  for (size_t i = 0; i < pieces.size();) {
    size_t j = i + 1;
    while (j < pieces.size() && pieces[j].Start == pieces[j - 1].End && pieces[j].File == pieces[i].File) ++j;
    const TPiece& first = pieces[i];
    writer.BeginUnit(files.Names[first.File], first.Line, uint32_t(first.Start - CodeOrigin), uint32_t(pieces[j - 1].End - first.Start));
    int function = -1;
    for (size_t k = i; k < j; ++k) {
      const TPiece& piece = pieces[k];
      const bool starts = piece.Function >= 0 && piece.Function != function;
      const std::string* name = starts ? &functions[size_t(piece.Function)].Name : nullptr;
      // The unit's first procedure starts at the unit's start (no step).
      if (k == i) {
        if (starts) writer.AddEntry(0, 0, name);
      } else {
        writer.AddEntry(piece.Line - pieces[k - 1].Line, uint32_t(piece.Start - pieces[k - 1].Start), name);
      }
      if (starts) function = piece.Function;
    }
    writer.EndUnit();
    i = j;
  }
  return writer.Data();
}

// The file's identity, written beside the options (not part of them).
struct TVersionInfo {
  std::string Version, Description;
  bool Given = false;
};

// A whole decimal number (or, where hex is allowed, "0x..."), within
// [low, high]; false for anything else.
bool ParseNumber(const std::string& text, long long low, long long high, bool hex, long long& value) {
  if (text.empty()) return false;
  const bool isHex = hex && text.size() > 2 && text[0] == '0' && (text[1] == 'x' || text[1] == 'X');
  const std::string digits = isHex ? text.substr(2) : text[0] == '-' ? text.substr(1) : text;
  if (digits.empty() || digits.size() > 12 ||
      digits.find_first_not_of(isHex ? "0123456789abcdefABCDEF" : "0123456789") != std::string::npos)
    return false;
  value = std::stoll(digits, nullptr, isHex ? 16 : 10);
  if (!isHex && text[0] == '-') value = -value;
  return value >= low && value <= high;
}

// Reads the "Name=Value" lines into options; a line that does not read, or
// a number outside its option's range, is refused with its number and text
// in error.
bool ApplyOptions(const std::string& fileName, TDeroroModuleOptions& options, TVersionInfo& version, std::string& error) {
  std::ifstream in(fileName);
  if (!in) {
    error = "cannot read the options in " + fileName;
    return false;
  }
  struct TNumeric {
    const char* Name;
    long long Low, High;
    bool Hex;
    void (*Set)(TDeroroModuleOptions&, long long);
  };
  // The ranges the reporter can act on: the watchdog counts the time-out in
  // milliseconds in an int, ports are 16 bits, the modes are those the
  // delivery knows.
  static const TNumeric Numerics[] = {
      {"Enabled", 0, 1, false, [](TDeroroModuleOptions& o, long long v) { o.SetEnabled(v != 0); }},
      {"FreezeDetection", 0, 1, false, [](TDeroroModuleOptions& o, long long v) { o.SetFreezeDetection(v != 0); }},
      {"FreezeSeconds", 1, INT32_MAX / 1000, false, [](TDeroroModuleOptions& o, long long v) { o.SetFreezeSeconds(int32_t(v)); }},
      {"LogCapacity", 0, INT32_MAX, false, [](TDeroroModuleOptions& o, long long v) { o.SetLogCapacity(int(v)); }},
      {"TerminateButtonAction", 0, 2, false,
       [](TDeroroModuleOptions& o, long long v) { o.SetTerminateButtonAction(uint8_t(v)); }},
      {"MailMode", 0, 3, false, [](TDeroroModuleOptions& o, long long v) { o.SetMailMode(uint8_t(v)); }},
      {"MailServerPort", 1, 65535, false,
       [](TDeroroModuleOptions& o, long long v) { o.SetMailServerPort(int16_t(uint16_t(v))); }},
      {"SendFlags", 0, 0xFFFF, true, [](TDeroroModuleOptions& o, long long v) { o.SetSendFlags(uint16_t(v)); }},
      {"WebMode", 0, 6, false, [](TDeroroModuleOptions& o, long long v) { o.SetWebMode(uint8_t(v)); }},
      {"UploadPort", 0, 65535, false, [](TDeroroModuleOptions& o, long long v) { o.SetUploadPort(uint32_t(v)); }},
  };
  std::string line;
  for (int number = 1; std::getline(in, line); ++number) {
    const std::string text = TrimBlanks(line.substr(0, line.find('#')));
    if (text.empty()) continue;
    auto refuse = [&](const std::string& why) {
      error = fileName + ":" + std::to_string(number) + ": " + why + ": " + text;
      return false;
    };
    const size_t equals = text.find('=');
    if (equals == std::string::npos) return refuse("not \"Name=Value\"");
    const std::string name = TrimBlanks(text.substr(0, equals)), value = TrimBlanks(text.substr(equals + 1));
    const auto numeric = std::find_if(std::begin(Numerics), std::end(Numerics),
                                      [&name](const TNumeric& n) { return name == n.Name; });
    if (numeric != std::end(Numerics)) {
      long long v = 0;
      if (!ParseNumber(value, numeric->Low, numeric->High, numeric->Hex, v))
        return refuse("needs a whole number from " + std::to_string(numeric->Low) + " to " + std::to_string(numeric->High));
      numeric->Set(options, v);
    } else if (name == "MailRecipients") options.SetMailRecipients(value);
    else if (name == "MailFrom") options.SetMailFrom(value);
    else if (name == "MailSubject") options.SetMailSubject(value);
    else if (name == "MailServer") options.SetMailServer(value);
    else if (name == "UploadAddress") options.SetUploadAddress(value);
    else if (name == "FileVersion") {
      if (!NormaliseFileVersion(value, version.Version))
        return refuse("needs one to four numbers from 0 to 65535 joined by dots");
      version.Given = true;
    } else if (name == "FileDescription") {
      version.Description = value;
      version.Given = true;
    } else return refuse("unknown option");
  }
  return true;
}

int Run(const std::vector<std::string>& arguments) {
  std::vector<char*> pointers;
  for (auto& a : arguments) pointers.push_back(const_cast<char*>(a.c_str()));
  pointers.push_back(nullptr);
  pid_t child = 0;
  if (posix_spawnp(&child, pointers[0], nullptr, nullptr, pointers.data(), environ) != 0) return -1;
  int status = 0;
  ::waitpid(child, &status, 0);
  return WIFEXITED(status) ? WEXITSTATUS(status) : -1;
}

double DaysSince1899(std::chrono::system_clock::time_point t) {
  return std::chrono::duration<double>(t.time_since_epoch()).count() / 86400.0 + 25569.0;
}

}  // namespace
}  // namespace crashreport

int main(int argc, char** argv) {
  using namespace crashreport;
  std::string file, optionsFile, passPhrase, objcopy = "objcopy";
  bool debug = false, append = false;
  long dataVersion = ReporterDataVersion;
  for (int i = 1; i < argc; ++i) {
    const std::string a = argv[i];
    auto value = [&]() -> std::string { return i + 1 < argc ? argv[++i] : std::string(); };
    if (a == "--options") optionsFile = value();
    else if (a == "--password") passPhrase = value();
    else if (a == "--objcopy") objcopy = value();
    else if (a == "--debug") debug = true;
    else if (a == "--append") append = true;
    else if (a == "--data-version") {
      dataVersion = std::strtol(value().c_str(), nullptr, 10);
      if (dataVersion <= 0 || dataVersion > 0xFFFF) {
        std::cerr << "quill_dldata: --data-version needs a number from 1 to 65535\n";
        return 2;
      }
    }
    else if (file.empty()) file = a;
    else {
      std::cerr << "quill_dldata: unexpected argument " << a << "\n";
      return 2;
    }
  }
  if (file.empty()) {
    std::cerr << "usage: quill_dldata FILE [--options TEXT] [--password PHRASE] [--debug] [--append] [--objcopy PATH] [--data-version N]\n";
    return 2;
  }
  TDeroroModuleOptions options(file);
  TVersionInfo version;
  std::string error;
  if (!optionsFile.empty() && !ApplyOptions(optionsFile, options, version, error)) {
    std::cerr << "quill_dldata: " << error << "\n";
    return 1;
  }
  TMemoryStream stream;
  options.SaveToStream(stream);

  TFileNames files;
  std::vector<TRow> rows;
  std::vector<TFunction> functions;
  if (!ReadDwarf(file, files, rows, functions)) {
    std::cerr << "quill_dldata: cannot read " << file << "\n";
    return 1;
  }
  TEmbeddedData data;
  data.Version = uint16_t(dataVersion);
  data.BuildDate = DaysSince1899(std::chrono::system_clock::now());
  data.LeakOptions = debug ? DebugLeakOptions : 0;
  data.Options = stream.DataString();
  if (!rows.empty()) {
    data.DebugData = BuildDebugData(Pieces(rows, functions), functions, files, passPhrase);
    data.HasDebugData = true;
  }

  // A rerun replaces what an earlier one wrote.
  if (Run({objcopy, "--remove-section=.dldata", "--remove-section=" + std::string(VersionSectionName), file}) != 0) {
    std::cerr << "quill_dldata: " << objcopy << " failed on " << file << "\n";
    return 1;
  }
  // The option stream holds no Enabled: a module switched off carries no
  // data at all, so its reporter never starts (nothing is reported).
  const bool embed = options.Enabled();
  if (append) {
    std::string bytes;
    ReadWholeFile(file, bytes);
    TEmbeddedData old;
    if (ParseAppendedBlock(bytes, old)) bytes.resize(bytes.size() - BuildAppendedBlock(old).size());
    if (embed) bytes += BuildAppendedBlock(data);
    std::ofstream out(file, std::ios::binary | std::ios::trunc);
    out.write(bytes.data(), std::streamsize(bytes.size()));
    return out ? 0 : 1;
  }
  if (!embed) return 0;
  const std::string section = file + ".dldata.tmp";
  {
    std::ofstream out(section, std::ios::binary | std::ios::trunc);
    const std::string bytes = BuildEmbeddedSection(data, passPhrase);
    out.write(bytes.data(), std::streamsize(bytes.size()));
  }
  std::vector<std::string> command{objcopy, "--add-section", ".dldata=" + section};
  const std::string versionSection = file + ".dlversion.tmp";
  if (version.Given) {
    std::ofstream out(versionSection, std::ios::binary | std::ios::trunc);
    out << BuildVersionSection(version.Version, version.Description);
    command.insert(command.end(), {"--add-section", std::string(VersionSectionName) + "=" + versionSection});
  }
  command.push_back(file);
  const int result = Run(command);
  std::remove(section.c_str());
  if (version.Given) std::remove(versionSection.c_str());
  if (result != 0) {
    std::cerr << "quill_dldata: " << objcopy << " could not add the section to " << file << "\n";
    return 1;
  }
  return 0;
}
