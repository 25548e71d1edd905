/*
 * Answers which unit, source file, procedure and line an offset in a module's code belongs to.
 * TDLDebugInfoCompact fetches the bytes, from the module's ELF section or else the file beside it,
 * and hands them to a TDLBinDebugScanner, whose constructor checks them and decodes the tables
 * once. A query takes the last fitting row of a table, and NameAt turns the row's reference into
 * text from the kept bytes. When a check fails Valid stays false, so IsAvailable comes before any
 * use of Scanner.
 */
#include "report/CompactDebugInfo.h"

#include <cstring>

#include "report/ElfSections.h"
#include "report/GeneralRoutines.h"

namespace crashreport {
namespace {

constexpr size_t HeaderSize = 35;
constexpr size_t MaxPackedName = 254;

uint32_t Word(std::string_view data, size_t offset) {
  uint32_t value = 0;
  std::memcpy(&value, data.data() + offset, 4);
  return value;
}

char PackedChar(unsigned code) {
  if (code <= 10) return char('0' + code - 1);
  if (code <= 36) return char('A' + code - 11);
  if (code <= 62) return char('a' + code - 37);
  return '_';
}

}  // namespace

TDLBinDebugScanner::TDLBinDebugScanner(std::string data, bool) : Data(std::move(data)) {
  // The tables are always decoded once; queries search the arrays.
  if (Data.size() < HeaderSize || Data.size() % 4 != 0 || Data.compare(0, 4, "DLDB") != 0 || Data[4] != 1) return;
  if (Data[33] != 0) {
    uint32_t sum = 0;
    for (size_t at = 0; at + 4 <= Data.size(); at += 4) sum += Word(Data, at);
    const uint32_t stored = Word(Data, 29);
    // The checksum field starts at byte 29, off the 4-byte grid, so the sum contains it rotated
    // left by 8 bits. The test therefore holds exactly when all the other bytes, with this field
    // counted as zero, sum to the stored value.
    const uint32_t difference = sum - stored;
    if (((difference >> 8) | (difference << 24)) != stored) return;
  }
  NameArea = Word(Data, 21);
  Units = DecodeTable(Word(Data, 5), 2);
  Sources = DecodeTable(Word(Data, 9), 2);
  Symbols = DecodeTable(Word(Data, 13), 3);
  Lines = DecodeTable(Word(Data, 17), 2);
  Valid = true;
}

std::vector<TDLBinDebugScanner::TRow> TDLBinDebugScanner::DecodeTable(uint32_t offset, int columns) const {
  std::vector<TRow> rows;
  size_t at = offset;
  // Reads seven bits a byte, lowest first; a set top bit means more follow, so AC 02 gives 44 +
  // 256 = 300. It fails at the end of the data, after five bytes that all ask for more, and on the
  // end mark; the row under way is then dropped.
  auto next = [this, &at](uint32_t& value) {
    value = 0;
    for (int shift = 0; shift < 35; shift += 7) {
      if (at >= Data.size()) return false;
      const auto byte = uint8_t(Data[at++]);
      value |= uint32_t(byte & 0x7F) << shift;
      if (!(byte & 0x80)) return value != CompactTableEnd;
    }
    return false;
  };
  uint32_t totals[3] = {0, 0, 0};
  for (;;) {
    uint32_t delta[3] = {0, 0, 0};
    bool complete = true;
    for (int c = 0; c < columns && complete; ++c) complete = next(delta[c]);
    if (!complete) break;
    for (int c = 0; c < columns; ++c) totals[c] += delta[c];
    if (rows.size() == rows.capacity()) rows.reserve(std::max<size_t>(64, rows.size() + rows.size() / 4));
    rows.push_back({totals[0], totals[1], columns > 2 ? totals[2] : 0});
  }
  rows.shrink_to_fit();
  return rows;
}

std::string TDLBinDebugScanner::NameAt(uint32_t reference) const {
  if (reference == 0) return {};
  // References count from 1, as 0 means no name.
  const size_t at = size_t(NameArea) + reference - 1;
  if (at >= Data.size()) return {};
  const auto form = uint8_t(Data[at]);
  std::string name;
  if (form == 1) {
    for (size_t k = at + 1; k < Data.size() && Data[k] != 0 && name.size() < 255; ++k) {
      const auto b = uint8_t(Data[k]);
      name += char(b == CompactNameScramble ? b : b ^ CompactNameScramble);
    }
    return name;
  }
  size_t k = at;
  if (form == 2) {
    name = "@";
    ++k;
  }
  const size_t limit = name.size() + MaxPackedName;
  for (; k + 3 <= Data.size() && name.size() < limit; k += 3) {
    // Three bytes hold four 6-bit codes, lowest bits first, and code 0 ends the name: 0B 03 00
    // gives the codes 11, 12, 0 and so "AB".
    const auto b0 = uint8_t(Data[k]), b1 = uint8_t(Data[k + 1]), b2 = uint8_t(Data[k + 2]);
    const unsigned codes[4] = {unsigned(b0 & 63), unsigned(b0 >> 6 | (b1 & 15) << 2), unsigned(b1 >> 4 | (b2 & 3) << 4),
                               unsigned(b2 >> 2)};
    for (unsigned code : codes) {
      if (code == 0 || name.size() >= limit) return name;
      name += PackedChar(code);
    }
  }
  return name;
}

const TDLBinDebugScanner::TRow* TDLBinDebugScanner::LastAtOrBelow(const std::vector<TRow>& rows, uint32_t offset) {
  // A delta can wrap a column backwards, so rows need not ascend, and a binary search could miss
  // the row this scan finds.
  for (size_t i = rows.size(); i-- > 0;)
    if (rows[i].Address <= offset) return &rows[i];
  return nullptr;
}

const TDLBinDebugScanner::TRow* TDLBinDebugScanner::InUnit(const std::vector<TRow>& rows, uint32_t offset) const {
  const TRow* row = LastAtOrBelow(rows, offset);
  // A row from before the unit's start belongs to another unit and is refused. Without a unit the
  // start is -1 and any row passes.
  const int64_t unitStart = UnitStartOf(offset);
  return row && int64_t(row->Address) >= unitStart ? row : nullptr;
}

int64_t TDLBinDebugScanner::UnitStartOf(uint32_t offset) const {
  const TRow* unit = LastAtOrBelow(Units, offset);
  return unit ? int64_t(unit->Address) : -1;
}

std::string TDLBinDebugScanner::UnitNameOf(uint32_t offset) const {
  const TRow* unit = LastAtOrBelow(Units, offset);
  return unit ? NameAt(unit->A) : std::string();
}

std::string TDLBinDebugScanner::SourceNameOf(uint32_t offset) const {
  const TRow* row = InUnit(Sources, offset);
  return row ? NameAt(row->A) : std::string();
}

std::string TDLBinDebugScanner::ProcedureNameOf(uint32_t offset, uint32_t& offsetInProcedure) const {
  offsetInProcedure = 0;
  const TRow* row = InUnit(Symbols, offset);
  if (!row) return {};
  offsetInProcedure = offset - row->Address;
  std::string name = NameAt(row->A);
  if (row->B) name += "." + NameAt(row->B);
  return name;
}

int TDLBinDebugScanner::LineNumberOf(uint32_t offset, uint32_t& lineOffset) const {
  lineOffset = 0;
  const TRow* row = InUnit(Lines, offset);
  if (!row) return 0;
  lineOffset = offset - row->Address;
  return int(int32_t(row->A));
}

// ---- source ----------------------------------------------------------------------

TDLDebugInfoCompact::TDLDebugInfoCompact(TModuleHandle module, const std::string& filePath) : TDLDebugInfoSource(module) {
  std::string data;
  if (!ReadElfSection(filePath, "DLDEBUG", data) && !ReadWholeFile(ChangeFileExt(filePath.substr(0, 260), ".dldbg"), data))
    return;
  Scanner = std::make_unique<TDLBinDebugScanner>(std::move(data), true);
}

bool TDLDebugInfoCompact::LookupAddress(uintptr_t address, TDLLocationInfo& info) const {
  if (!IsAvailable()) return false;
  return LookupInScanner(*this, *Scanner, [](const auto& scanner, uint32_t offset) { return scanner.UnitNameOf(offset); }, address,
                         info);
}

}  // namespace crashreport
