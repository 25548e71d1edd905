#pragma once
// The compact binary debug format ("DLDB", version 1): unit, source-name,
// symbol and line tables of variable-length deltas over a name area, in
// an ELF section "DLDEBUG" of the module or a ".dldbg" file beside it.
#include <cstdint>
#include <memory>
#include <string>
#include <string_view>
#include <vector>

#include "report/DebugInfoSource.h"

namespace crashreport {

// Form-1 names are scrambled with this byte (bytes equal to it stay).
constexpr uint8_t CompactNameScramble = 0x6B;
constexpr uint32_t CompactTableEnd = 0x7FFFFFFF;

class TDLBinDebugScanner {
public:
  // Checks the header (and the checksum when flagged) and decodes the
  // tables; a damaged table ends where it breaks.
  TDLBinDebugScanner(std::string data, bool cacheTables = true);
  bool IsValid() const { return Valid; }
  int64_t UnitStartOf(uint32_t offset) const;  // -1 when none
  std::string UnitNameOf(uint32_t offset) const;
  std::string SourceNameOf(uint32_t offset) const;
  std::string ProcedureNameOf(uint32_t offset, uint32_t& offsetInProcedure) const;
  int LineNumberOf(uint32_t offset, uint32_t& lineOffset) const;
  // The name stored at reference (0: none).
  std::string NameAt(uint32_t reference) const;

private:
  struct TRow {
    uint32_t Address;
    uint32_t A, B;  // name references, or a line and nothing
  };
  std::vector<TRow> DecodeTable(uint32_t offset, int columns) const;
  // The last row (searching from the end) starting at or below offset.
  static const TRow* LastAtOrBelow(const std::vector<TRow>& rows, uint32_t offset);
  const TRow* InUnit(const std::vector<TRow>& rows, uint32_t offset) const;
  std::string Data;
  bool Valid = false;
  uint32_t NameArea = 0;
  std::vector<TRow> Units, Sources, Symbols, Lines;
};

class TDLDebugInfoCompact : public TDLDebugInfoSource {
public:
  TDLDebugInfoCompact(TModuleHandle module, const std::string& filePath);
  bool IsAvailable() const override { return Scanner && Scanner->IsValid(); }
  bool LookupAddress(uintptr_t address, TDLLocationInfo& info) const override;

private:
  std::unique_ptr<TDLBinDebugScanner> Scanner;
};

}  // namespace crashreport
