#pragma once
// TD32 debug information in a ".tds" file beside a module: names, modules
// with their code segments, procedure symbols and source-module line
// tables. Every offset read is checked against the data; a damaged file
// (a wrong signature, an offset out of range, a directory whose entries
// are not 12 bytes) leaves the parser invalid and the source unavailable.
#include <cstdint>
#include <memory>
#include <string>
#include <string_view>
#include <vector>

#include "report/DebugInfoSource.h"

namespace crashreport {

constexpr uint32_t TD32SignatureFB09 = 0x39304246, TD32SignatureFB0A = 0x41304246;

struct TDLTD32Segment {
  uint16_t Segment = 0, Flags = 0;
  uint32_t Offset = 0, Size = 0;
};
struct TDLModuleInfo {
  uint16_t Overlay = 0, LibraryIndex = 0, Style = 0;
  uint32_t NameIndex = 0;
  std::vector<TDLTD32Segment> Segments;
};
struct TDLProcSymbolInfo {
  uint16_t SymbolType = 0;
  uint32_t NameIndex = 0, Offset = 0, Length = 0;
};
struct TDLLineInfo {
  uint32_t LineNumber = 0, Offset = 0;
};
struct TDLSourceModuleInfo {
  uint32_t NameIndex = 0;
  std::vector<std::pair<uint32_t, uint32_t>> Ranges;  // start, end (end excluded)
  std::vector<TDLLineInfo> Lines;                     // file order
};

class TDLTD32InfoParser {
public:
  explicit TDLTD32InfoParser(std::string data);
  virtual ~TDLTD32InfoParser() = default;
  bool IsValid() const { return Valid; }
  // True when data passes the trailer and header signature checks.
  static bool IsTD32Data(std::string_view data);
  // "Assertion failure" when a directory gives another entry size than 12.
  const std::string& Failure() const { return FailureText; }

protected:
  std::string Data;
  std::vector<std::string> Names;  // entry 0 is the empty name
  std::vector<TDLModuleInfo> Modules;
  std::vector<TDLSourceModuleInfo> SourceModules;
  std::vector<TDLProcSymbolInfo> Procedures;

private:
  void ReadNames(size_t offset, size_t size);
  void ReadAlignSymbols(size_t offset, size_t size);
  void ReadModule(size_t offset, size_t size);
  void ReadSourceModules(size_t offset, size_t size);
  bool Valid = false;
  std::string FailureText;
};

class TDLTD32InfoScanner : public TDLTD32InfoParser {
public:
  using TDLTD32InfoParser::TDLTD32InfoParser;
  std::string ModuleNameOf(uint32_t offset) const;
  std::string SourceNameOf(uint32_t offset) const;
  int LineNumberOf(uint32_t offset, uint32_t& lineOffset) const;
  std::string ProcedureNameOf(uint32_t offset, uint32_t& offsetInProcedure) const;
  std::string NameOf(uint32_t index) const { return index < Names.size() ? Names[index] : std::string(); }
};

// "@Unit@TClass@Method$qqrv" with module "Unit" gives "TClass.Method".
std::string DemangleTD32Name(const std::string& name, const std::string& moduleName);

class TDLDebugInfoTD32 : public TDLDebugInfoSource {
public:
  TDLDebugInfoTD32(TModuleHandle module, const std::string& filePath);
  bool IsAvailable() const override { return Scanner != nullptr; }
  bool LookupAddress(uintptr_t address, TDLLocationInfo& info) const override;

private:
  std::unique_ptr<TDLTD32InfoScanner> Scanner;
};

}  // namespace crashreport
