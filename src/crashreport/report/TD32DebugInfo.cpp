/*
 * Loads TD32 debug data into tables once and then answers lookups by code offset from them. The
 * parser's constructor checks the signatures, walks the directory chain and hands each known
 * subsection to a Read method that appends to the shared tables. Those methods throw TBadData on a
 * bad offset, and the constructor catches it and leaves the parser invalid. Records hold only name
 * indexes, resolved through NameOf at lookup time, so names may come after the records that use
 * them. TDLDebugInfoTD32 keeps a scanner only if parsing succeeded.
 */
#include "report/TD32DebugInfo.h"

#include <cstring>
#include <stdexcept>

#include "report/GeneralRoutines.h"

namespace crashreport {
namespace {

constexpr uint16_t ModuleSubsection = 0x120, AlignSymbolsSubsection = 0x125, SourceModuleSubsection = 0x127,
                   NamesSubsection = 0x130;
constexpr uint16_t LocalProcSymbol = 0x204, GlobalProcSymbol = 0x205;
// An entry is a 2-byte type, 2 bytes that are not read, a 4-byte offset and a 4-byte size.
constexpr uint16_t DirectoryEntrySize = 12;
// Directories are a chain; a loop in it must not hang the reader.
constexpr int MaxDirectories = 4096;

// Reading past the data, or a damaged directory, ends the parse.
struct TBadData : std::runtime_error {
  using std::runtime_error::runtime_error;
};

// Bounds-checked view of the data, which it does not own. The checks subtract only after comparing
// offset with the size, so a huge offset cannot wrap around. Values are copied with memcpy because
// they may lie at unaligned positions.
struct TReader {
  std::string_view Data;
  template <typename T> T At(size_t offset) const {
    if (offset > Data.size() || sizeof(T) > Data.size() - offset) throw TBadData("TD32 data ends early");
    T value;
    std::memcpy(&value, Data.data() + offset, sizeof(T));
    return value;
  }
  // Checks a whole run at once, so a damaged count fails before a loop starts on it.
  void Need(size_t offset, size_t size) const {
    if (offset > Data.size() || size > Data.size() - offset) throw TBadData("TD32 data ends early");
  }
};

bool IsTD32Signature(uint32_t value) { return value == TD32SignatureFB09 || value == TD32SignatureFB0A; }

}  // namespace

// The last 8 bytes hold a signature and the distance from the end of the data back to the header,
// which must start with a signature too. A distance below 4 would leave no room for that one, and
// one above the size would point before the data; both are refused before the read.
bool TDLTD32InfoParser::IsTD32Data(std::string_view data) {
  if (data.size() <= 8) return false;
  const TReader r{data};
  const auto trailer = r.At<uint32_t>(data.size() - 8);
  const auto distance = r.At<uint32_t>(data.size() - 4);
  if (!IsTD32Signature(trailer) || distance > data.size() || distance < 4) return false;
  return IsTD32Signature(r.At<uint32_t>(data.size() - distance));
}

TDLTD32InfoParser::TDLTD32InfoParser(std::string data) : Data(std::move(data)) {
  // Stored names therefore start at index 1, and index 0 means no name. This runs before the
  // check, so the entry exists even for invalid data.
  Names.emplace_back();
  if (!IsTD32Data(Data)) return;
  try {
    const TReader r{Data};
    // Directory and subsection offsets count from this header position, not from the start of the
    // data.
    const size_t base = Data.size() - r.At<uint32_t>(Data.size() - 4);
    size_t directory = r.At<uint32_t>(base + 4);
    for (int n = 0; directory != 0 && n < MaxDirectories; ++n) {
      const size_t at = base + directory;
      const auto headerSize = r.At<uint16_t>(at);
      const auto entrySize = r.At<uint16_t>(at + 2);
      const auto count = r.At<uint32_t>(at + 4);
      const auto next = r.At<uint32_t>(at + 8);
      if (entrySize != DirectoryEntrySize) {
        FailureText = "Assertion failure";
        throw TBadData(FailureText);
      }
      r.Need(at + headerSize, size_t(count) * DirectoryEntrySize);
      for (uint32_t i = 0; i < count; ++i) {
        const size_t entry = at + headerSize + size_t(i) * DirectoryEntrySize;
        const auto type = r.At<uint16_t>(entry);
        const size_t offset = base + r.At<uint32_t>(entry + 4), size = r.At<uint32_t>(entry + 8);
        // Checked here because the Read methods cut their view with substr, which would throw a
        // different exception for an offset past the end.
        r.Need(offset, size);
        switch (type) {
          case NamesSubsection: ReadNames(offset, size); break;
          case AlignSymbolsSubsection: ReadAlignSymbols(offset, size); break;
          case ModuleSubsection: ReadModule(offset, size); break;
          case SourceModuleSubsection: ReadSourceModules(offset, size); break;
          default: break;
        }
      }
      directory = next;
    }
    Valid = true;
  } catch (const TBadData&) {
    // Records read before the error stay in the tables, so IsValid must be asked before they are
    // used.
    Valid = false;
  }
}

// Each name is a length byte, the characters and one closing byte, hence the step of length + 2:
// "Unit" takes 6 bytes.
void TDLTD32InfoParser::ReadNames(size_t offset, size_t size) {
  const TReader r{std::string_view(Data).substr(offset, size)};
  const auto count = r.At<uint32_t>(0);
  size_t at = 4;
  for (uint32_t i = 0; i < count; ++i) {
    const auto length = r.At<uint8_t>(at);
    r.Need(at + 1, size_t(length) + 1);
    Names.emplace_back(r.Data.substr(at + 1, length));
    at += size_t(length) + 2;
  }
}

// Records start after 4 leading bytes. The length does not count its own 2 bytes, so even a length
// of 0 moves the loop forward. Other symbol types are stepped over.
void TDLTD32InfoParser::ReadAlignSymbols(size_t offset, size_t size) {
  const TReader r{std::string_view(Data).substr(offset, size)};
  for (size_t at = 4; at + 4 <= size;) {
    const auto length = r.At<uint16_t>(at);
    const auto type = r.At<uint16_t>(at + 2);
    if (type == LocalProcSymbol || type == GlobalProcSymbol) {
      TDLProcSymbolInfo symbol;
      symbol.SymbolType = type;
      symbol.Length = r.At<uint32_t>(at + 16);
      symbol.Offset = r.At<uint32_t>(at + 28);
      symbol.NameIndex = r.At<uint32_t>(at + 40);
      Procedures.push_back(symbol);
    }
    at += size_t(length) + 2;
  }
}

// Segment records of 12 bytes follow a 28-byte head, so the second one starts at 40.
void TDLTD32InfoParser::ReadModule(size_t offset, size_t size) {
  const TReader r{std::string_view(Data).substr(offset, size)};
  TDLModuleInfo module;
  module.Overlay = r.At<uint16_t>(0);
  module.LibraryIndex = r.At<uint16_t>(2);
  const auto segments = r.At<uint16_t>(4);
  module.Style = r.At<uint16_t>(6);
  module.NameIndex = r.At<uint32_t>(8);
  for (size_t i = 0; i < segments; ++i) {
    const size_t at = 28 + i * 12;
    module.Segments.push_back({r.At<uint16_t>(at), r.At<uint16_t>(at + 2), r.At<uint32_t>(at + 4), r.At<uint32_t>(at + 8)});
  }
  Modules.push_back(std::move(module));
}

// Offsets here count from the start of the subsection. A file entry holds its segment count, its
// name index, one line-block offset per segment and then one start and end pair per segment.
void TDLTD32InfoParser::ReadSourceModules(size_t offset, size_t size) {
  const TReader r{std::string_view(Data).substr(offset, size)};
  const auto files = r.At<uint16_t>(0);
  for (size_t f = 0; f < files; ++f) {
    const size_t entry = r.At<uint32_t>(4 + f * 4);
    const auto segments = r.At<uint16_t>(entry);
    TDLSourceModuleInfo source;
    source.NameIndex = r.At<uint32_t>(entry + 2);
    // Index 0 is the empty name, so such a file could not be reported and is left out.
    if (source.NameIndex == 0) continue;
    const size_t ranges = entry + 6 + size_t(segments) * 4;
    for (size_t s = 0; s < segments; ++s) {
      source.Ranges.emplace_back(r.At<uint32_t>(ranges + s * 8), r.At<uint32_t>(ranges + s * 8 + 4));
      const size_t block = r.At<uint32_t>(entry + 6 + s * 4);
      const auto pairs = r.At<uint16_t>(block + 2);
      r.Need(block + 4, size_t(pairs) * 6);
      // A block stores all code offsets first and the line numbers after them: with 3 pairs the
      // offsets start at block + 4 and the numbers at block + 16.
      for (size_t p = 0; p < pairs; ++p)
        source.Lines.push_back({r.At<uint16_t>(block + 4 + size_t(pairs) * 4 + p * 2), r.At<uint32_t>(block + 4 + p * 4)});
    }
    SourceModules.push_back(std::move(source));
  }
}

// ---- scanner ---------------------------------------------------------------------

std::string TDLTD32InfoScanner::ModuleNameOf(uint32_t offset) const {
  // The sum is taken in 64 bits so that a segment ending near the 4 GB limit does not wrap.
  for (const TDLModuleInfo& module : Modules)
    for (const TDLTD32Segment& segment : module.Segments)
      if (segment.Offset <= offset && uint64_t(offset) <= uint64_t(segment.Offset) + segment.Size) return NameOf(module.NameIndex);
  return {};
}

namespace {
// The result points into sources and holds only while that vector is unchanged; null means no
// range covers offset.
const TDLSourceModuleInfo* SourceOf(const std::vector<TDLSourceModuleInfo>& sources, uint32_t offset) {
  for (const TDLSourceModuleInfo& source : sources)
    for (const auto& [start, end] : source.Ranges)
      if (start <= offset && offset < end) return &source;
  return nullptr;
}
}  // namespace

std::string TDLTD32InfoScanner::SourceNameOf(uint32_t offset) const {
  const TDLSourceModuleInfo* source = SourceOf(SourceModules, offset);
  return source ? NameOf(source->NameIndex) : std::string();
}

int TDLTD32InfoScanner::LineNumberOf(uint32_t offset, uint32_t& lineOffset) const {
  lineOffset = 0;
  const TDLSourceModuleInfo* source = SourceOf(SourceModules, offset);
  if (!source) return 0;
  const std::vector<TDLLineInfo>& lines = source->Lines;
  for (const TDLLineInfo& line : lines)
    if (line.Offset == offset) return int(line.LineNumber);
  for (size_t i = 0; i < lines.size(); ++i) {
    if (lines[i].Offset > offset) {
      if (i == 0 || lines[i - 1].Offset >= offset) return 0;
      lineOffset = offset - lines[i - 1].Offset;
      return int(lines[i - 1].LineNumber);
    }
  }
  return 0;
}

// offsetInProcedure is the distance from the procedure's start, and 0 with an empty name when none
// covers offset.
std::string TDLTD32InfoScanner::ProcedureNameOf(uint32_t offset, uint32_t& offsetInProcedure) const {
  offsetInProcedure = 0;
  for (const TDLProcSymbolInfo& symbol : Procedures)
    if (symbol.Offset <= offset && uint64_t(offset) < uint64_t(symbol.Offset) + symbol.Length) {
      offsetInProcedure = offset - symbol.Offset;
      return DemangleTD32Name(NameOf(symbol.NameIndex), ModuleNameOf(offset));
    }
  return {};
}

// A name without a leading "@" is returned unchanged.
std::string DemangleTD32Name(const std::string& name, const std::string& moduleName) {
  if (name.empty() || name[0] != '@') return name;
  std::string text = name.substr(1);
  const size_t dollar = text.find('$');
  // An "@" right before the "$" goes too, so "@Unit@TClass@$x" becomes "Unit@TClass" without a
  // trailing separator.
  if (dollar != std::string::npos) text.resize(dollar > 0 && text[dollar - 1] == '@' ? dollar - 1 : dollar);
  for (char& c : text)
    if (c == '@') c = '.';
  // A doubled "@" has become ".." by now; this keeps the second one, so "Unit@@Init" ends as
  // "Unit.@Init".
  text = ReplaceAll(text, "..", ".@");
  // The extra 1 removes the dot after the module name, and min covers a text that is the module
  // name alone.
  if (!moduleName.empty() && LowerCase(text.substr(0, moduleName.size())) == LowerCase(moduleName))
    text.erase(0, std::min(text.size(), moduleName.size() + 1));
  return text;
}

// ---- source ----------------------------------------------------------------------

TDLDebugInfoTD32::TDLDebugInfoTD32(TModuleHandle module, const std::string& filePath) : TDLDebugInfoSource(module) {
  std::string data;
  // The signatures are checked before data is moved into the scanner. Any failure here leaves
  // Scanner null, which is what IsAvailable reports.
  if (!ReadWholeFile(ChangeFileExt(filePath.substr(0, 260), ".tds"), data) || !TDLTD32InfoParser::IsTD32Data(data)) return;
  auto scanner = std::make_unique<TDLTD32InfoScanner>(std::move(data));
  if (scanner->IsValid()) Scanner = std::move(scanner);
}

bool TDLDebugInfoTD32::LookupAddress(uintptr_t address, TDLLocationInfo& info) const {
  if (!Scanner) return false;
  return LookupInScanner(*this, *Scanner, [](const auto& scanner, uint32_t offset) { return scanner.ModuleNameOf(offset); }, address,
                         info);
}

}  // namespace crashreport
