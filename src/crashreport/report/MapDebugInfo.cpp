/*
 * Turns the text of a linker map into tables that answer which module, procedure, source file and
 * line a code offset belongs to. The parser moves one position, Pos, forward through Text and
 * passes each table row to virtual handlers; the scanner's handlers store the rows as offsets
 * paired with text positions or line numbers. Parsing happens once, during construction, and the
 * lookups then search the finished arrays and cut names out of Text, so Text must stay unchanged.
 * Nothing sorts the arrays: the binary search depends on rows being stored in ascending offset
 * order.
 */
#include "report/MapDebugInfo.h"

#include <cctype>
#include <cstring>

#include "report/GeneralRoutines.h"

namespace crashreport {
namespace {

bool IsWhite(char c) { return c == ' ' || c == '\t' || c == '\r' || c == '\n' || c == '\f' || c == '\v'; }
bool IsDigit(char c) { return c >= '0' && c <= '9'; }
int HexValue(char c) {
  if (c >= '0' && c <= '9') return c - '0';
  if (c >= 'A' && c <= 'F') return c - 'A' + 10;
  if (c >= 'a' && c <= 'f') return c - 'a' + 10;
  return -1;
}
constexpr char LineNumbersPrefix[] = "Line numbers for";
// Step of growth of the procedure and line arrays.
constexpr size_t GrowthStep = 256;

}  // namespace

TDLAbstractMapParser::TDLAbstractMapParser(const std::string& fileName) { ReadWholeFile(fileName, Text); }

bool TDLAbstractMapParser::AtDigit() const { return Pos < Text.size() && IsDigit(Text[Pos]); }

void TDLAbstractMapParser::SkipWhite() {
  while (Pos < Text.size() && IsWhite(Text[Pos])) ++Pos;
}

// Skips the blanks after the line end as well, so that Pos stands on the first visible character
// of the next non-empty line. The table loops depend on this, as they go on only while that
// character is a digit.
void TDLAbstractMapParser::SkipLine() {
  const size_t end = Text.find('\n', Pos);
  Pos = end == std::string::npos ? Text.size() : end + 1;
  SkipWhite();
}

// The words must occur on one line in the given order, with anything between them. Each line tried
// is used up, so a header that is not found leaves Pos at the end of the text and the tables
// sought after it come out empty.
bool TDLAbstractMapParser::FindHeader(std::initializer_list<const char*> words) {
  while (Pos < Text.size()) {
    size_t end = Text.find('\n', Pos);
    if (end == std::string::npos) end = Text.size();
    const std::string_view line(Text.data() + Pos, end - Pos);
    size_t at = 0;
    bool all = true;
    for (const char* word : words) {
      const size_t found = line.find(word, at);
      if (found == std::string_view::npos) {
        all = false;
        break;
      }
      at = found + std::strlen(word);
    }
    Pos = end < Text.size() ? end + 1 : Text.size();
    if (all) {
      SkipWhite();
      return true;
    }
  }
  return false;
}

uint32_t TDLAbstractMapParser::ReadHex() {
  uint32_t value = 0;
  for (int digit; Pos < Text.size() && (digit = HexValue(Text[Pos])) >= 0; ++Pos) value = value << 4 | uint32_t(digit);
  // A trailing H belongs to the number: "00001234H" reads as 0x1234 and leaves Pos behind the H.
  if (Pos < Text.size() && (Text[Pos] == 'H' || Text[Pos] == 'h')) ++Pos;
  return value;
}

uint32_t TDLAbstractMapParser::ReadDecimal() {
  uint32_t value = 0;
  for (; AtDigit(); ++Pos) value = value * 10 + uint32_t(Text[Pos] - '0');
  return value;
}

// "0001:00001000" gives segment 1 and offset 0x1000. Without a colon the offset stays 0.
TMapAddress TDLAbstractMapParser::ReadAddress() {
  SkipWhite();
  TMapAddress address;
  address.Segment = uint16_t(ReadHex());
  if (Pos < Text.size() && Text[Pos] == ':') {
    ++Pos;
    address.Offset = ReadHex();
  }
  return address;
}

// Returns where the word starts, not the word itself, and moves Pos past it. At the end of the
// text that is Text.size(), which NameAt turns into an empty name.
size_t TDLAbstractMapParser::ReadString() {
  SkipWhite();
  const size_t start = Pos;
  while (Pos < Text.size() && !IsWhite(Text[Pos])) ++Pos;
  return start;
}

// For "Unit1(Unit1.pas)" the position of the U gives "Unit1" and the position of the bracket gives
// "Unit1.pas", which is how one header line yields both unit and file name.
std::string TDLAbstractMapParser::NameAt(size_t pos) const {
  if (pos >= Text.size()) return {};
  if (Text[pos] == '(') {
    size_t end = Text.find_first_of(")\r\n", pos + 1);
    if (end == std::string::npos) end = Text.size();
    return Text.substr(pos + 1, end - pos - 1);
  }
  size_t end = Text.find_first_of("\r\n (", pos);
  if (end == std::string::npos) end = Text.size();
  return Text.substr(pos, end - pos);
}

// The tables are sought in the order in which they must stand in the text, since Pos does not go
// back between them. Each table ends at the first line that does not begin with a digit.
void TDLAbstractMapParser::Parse() {
  Pos = 0;
  if (FindHeader({"Start", "Length", "Name", "Class"}))
    while (AtDigit()) {
      const TMapAddress address = ReadAddress();
      SkipWhite();
      const uint32_t length = ReadHex();
      const size_t segment = ReadString();
      const size_t cls = ReadString();
      OnSegmentClass(address, length, cls, segment);
      SkipLine();
    }
  if (FindHeader({"Detailed", "map", "of", "segments"}))
    while (AtDigit()) {
      const TMapAddress address = ReadAddress();
      SkipWhite();
      const uint32_t length = ReadHex();
      size_t end = Text.find('\n', Pos);
      if (end == std::string::npos) end = Text.size();
      // Finds the word behind a two-character key on the current line. Pos is put back afterwards,
      // so C= and M= may stand in either order; a key missing from this line gives Text.size(), an
      // empty name.
      auto after = [this, end](const char* key) {
        const size_t at = Text.find(key, Pos);
        if (at == std::string::npos || at >= end) return Text.size();
        const size_t saved = Pos;
        Pos = at + 2;
        const size_t start = ReadString();
        Pos = saved;
        return start;
      };
      const size_t cls = after("C="), module = after("M=");
      OnSegment(address, length, module, cls);
      SkipLine();
    }
  if (FindHeader({"Address", "Publics", "by", "Name"}))
    while (AtDigit()) {
      const TMapAddress address = ReadAddress();
      const size_t name = ReadString();
      OnPublicByName(address, name);
      SkipWhite();
    }
  if (FindHeader({"Address", "Publics", "by", "Value"}))
    while (AtDigit()) {
      const TMapAddress address = ReadAddress();
      const size_t name = ReadString();
      OnPublicByValue(address, name);
      SkipWhite();
    }
  const size_t prefixLength = std::strlen(LineNumbersPrefix);
  for (SkipWhite(); Text.compare(Pos, prefixLength, LineNumbersPrefix) == 0; SkipWhite()) {
    Pos += prefixLength;
    while (Pos < Text.size() && (Text[Pos] == ' ' || Text[Pos] == '\t')) ++Pos;
    const size_t unit = Pos;
    size_t end = Text.find('\n', Pos);
    if (end == std::string::npos) end = Text.size();
    size_t file = Text.find('(', Pos);
    // A bracket on a later line belongs to something else, so this unit then gets an empty file
    // name.
    if (file == std::string::npos || file > end) file = Text.size();
    const std::string unitName = NameAt(unit);
    SkipLine();
    OnLineNumberUnit(unit, file);
    do {
      const uint32_t line = ReadDecimal();
      const TMapAddress address = ReadAddress();
      // The previous offset is carried over from one unit to the next, so a unit that starts below
      // the end of the one before it counts as well. The first such unit is the one named; equal
      // offsets do not count.
      if (HavePreviousLine && address.Offset < PreviousLineOffset && !Backwards) {
        Backwards = true;
        BackwardsUnitName = unitName;
      }
      PreviousLineOffset = address.Offset;
      HavePreviousLine = true;
      OnLineNumber(line, address);
      SkipWhite();
    } while (AtDigit());
  }
}

// ---- scanner -------------------------------------------------------------------

TDLMapScanner::TDLMapScanner(const std::string& fileName) : TDLAbstractMapParser(fileName) { Scan(); }

// Scan is called here and not in the base constructor because Parse calls virtual handlers, which
// reach this class's versions only once the base part is built.
TDLMapScanner::TDLMapScanner(TFromText tag, std::string text) : TDLAbstractMapParser(tag, std::move(text)) { Scan(); }

std::unique_ptr<TDLMapScanner> TDLMapScanner::FromText(std::string text) {
  return std::unique_ptr<TDLMapScanner>(new TDLMapScanner(TFromText{}, std::move(text)));
}

void TDLMapScanner::Scan() {
  HaveLastAddress = false;
  HighestOffset = 0;
  Rejected = 0;
  Parse();
  Lines.shrink_to_fit();
  Procedures.shrink_to_fit();
}

// Lookups compare bare offsets without a segment, so rows of segments other than 1 are left out.
// The highest end collected here bounds the line numbers, whose table is parsed later.
void TDLMapScanner::OnSegment(TMapAddress address, uint32_t length, size_t moduleName, size_t) {
  if (address.Segment != 1) return;
  const uint32_t end = address.Offset + length;
  Segments.push_back({address.Offset, end, moduleName});
  HighestOffset = std::max(HighestOffset, end);
}

void TDLMapScanner::OnPublicByValue(TMapAddress address, size_t name) {
  if (address.Segment != 1) return;
  if (Procedures.size() == Procedures.capacity()) Procedures.reserve(Procedures.size() + GrowthStep);
  Procedures.push_back({address.Offset, name});
}

// Held until a line of the unit is accepted, so that the source entry gets the offset of that
// line. If all lines of the unit are rejected, the next unit's file name replaces it.
void TDLMapScanner::OnLineNumberUnit(size_t, size_t unitFileName) { PendingFileName = unitFileName; }

void TDLMapScanner::OnLineNumber(uint32_t line, TMapAddress address) {
  // After the first line, which sets the segment, offsets must rise strictly; this keeps Lines and
  // Sources in order for Search. Of 0x1000, 0x1010, 0x1008, 0x1020 the third is rejected and the
  // fourth still accepted, being compared with 0x1010.
  if (HaveLastAddress &&
      (address.Offset == 0 || address.Offset > HighestOffset || address.Segment != LastAddress.Segment ||
       address.Offset <= LastAddress.Offset)) {
    ++Rejected;
    return;
  }
  LastAddress = address;
  HaveLastAddress = true;
  if (Lines.size() == Lines.capacity()) Lines.reserve(Lines.size() + GrowthStep);
  Lines.push_back({address.Offset, line});
  if (PendingFileName != std::string::npos) {
    Sources.push_back({address.Offset, PendingFileName});
    PendingFileName = std::string::npos;
  }
}

// With offsets 10, 20, 20, 30 and 25 sought, the loop ends at index 3, one step back gives 2, and
// the walk over equal offsets gives 1. Nothing at or below the offset gives -1.
int TDLMapScanner::Search(const std::vector<TItem>& items, uint32_t offset) {
  size_t low = 0, high = items.size();
  while (low < high) {  // first item with an offset above offset
    const size_t middle = low + (high - low) / 2;
    if (items[middle].Offset <= offset) low = middle + 1;
    else high = middle;
  }
  if (low == 0) return -1;
  int found = int(low) - 1;
  while (found > 0 && items[size_t(found) - 1].Offset == items[size_t(found)].Offset) --found;
  return found;
}

// Ends are inclusive, so an offset where one segment ends and the next begins lies in both;
// searching from the back lets the later row win. ModuleNameOf searches the same way and so names
// the same segment.
uint32_t TDLMapScanner::ModuleStartOf(uint32_t offset) const {
  for (size_t i = Segments.size(); i-- > 0;)
    if (Segments[i].Start <= offset && offset <= Segments[i].End) return Segments[i].Start;
  return NoModuleStart;
}

std::string TDLMapScanner::ModuleNameOf(uint32_t offset) const {
  for (size_t i = Segments.size(); i-- > 0;)
    if (Segments[i].Start <= offset && offset <= Segments[i].End) return NameAt(Segments[i].Name);
  return {};
}

const TDLMapScanner::TItem* TDLMapScanner::ItemFor(const std::vector<TItem>& items, uint32_t offset) const {
  const int index = Search(items, offset);
  if (index < 0) return nullptr;
  // The nearest item below may belong to the module before: with a segment starting at 0x2000, an
  // item at 0x1FF0 must not answer for 0x2004.
  const uint32_t start = ModuleStartOf(offset);
  const TItem& item = items[size_t(index)];
  if (item.Offset < start) return nullptr;  // also when no segment holds it
  return &item;
}

// Returns 0 when no line is known; otherwise lineOffset is the distance in bytes from the start of
// that line's code.
int TDLMapScanner::LineNumberOf(uint32_t offset, uint32_t& lineOffset) const {
  lineOffset = 0;
  const TItem* item = ItemFor(Lines, offset);
  if (!item) return 0;
  lineOffset = offset - item->Offset;
  return int(item->Value);
}

std::string TDLMapScanner::ProcedureNameOf(uint32_t offset, uint32_t& offsetInProcedure) const {
  offsetInProcedure = 0;
  const TItem* item = ItemFor(Procedures, offset);
  if (!item) return {};
  offsetInProcedure = offset - item->Offset;
  return NameAt(item->Value);
}

std::string TDLMapScanner::SourceNameOf(uint32_t offset) const {
  const TItem* item = ItemFor(Sources, offset);
  return item ? NameAt(item->Value) : std::string();
}

// ---- source ----------------------------------------------------------------------

TDLDebugInfoMap::TDLDebugInfoMap(TModuleHandle module, const std::string& filePath) : TDLDebugInfoSource(module) {
  const std::string mapName = ChangeFileExt(filePath.substr(0, 260), ".map");
  // The whole map is parsed here. Without a map file Scanner stays null, which makes IsAvailable
  // and LookupAddress return false.
  if (FileExists(mapName)) Scanner = std::make_unique<TDLMapScanner>(mapName);
}

bool TDLDebugInfoMap::LookupAddress(uintptr_t address, TDLLocationInfo& info) const {
  if (!Scanner) return false;
  return LookupInScanner(*this, *Scanner, [](const auto& scanner, uint32_t offset) { return scanner.ModuleNameOf(offset); }, address,
                         info);
}

}  // namespace crashreport
