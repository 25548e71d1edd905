#pragma once
// Debug information found beside a module or inside its file: the common
// face of the map-file, TD32, compact binary and DWARF readers, and the
// factory that picks the first usable one for a module.
//
// Offsets in a module's code count from handle + 4096 (ToCodeOffset). The
// readers are plain parsers over bytes they were given or read whole; none
// of them may run in a signal handler (they allocate).
#include <cstdint>
#include <memory>
#include <string>

#include "Streams.h"
#include "report/ReporterUtils.h"

namespace crashreport {

class TDLDebugInfoSource;

struct TDLLocationInfo {
  uintptr_t LocAddress = 0;
  std::string LocUnit;       // unit or module name
  std::string LocProcedure;  // may hold "Unit.Class.Method" or "Class.Method"
  int LocLineOffset = 0;     // line within the procedure
  int LocLine = 0;
  std::string LocSource;     // source file name
  const TDLDebugInfoSource* LocSourceObject = nullptr;
};

class TDLDebugInfoSource {
public:
  explicit TDLDebugInfoSource(TModuleHandle module) : Module(module) {}
  virtual ~TDLDebugInfoSource() = default;
  TDLDebugInfoSource(const TDLDebugInfoSource&) = delete;
  TDLDebugInfoSource& operator=(const TDLDebugInfoSource&) = delete;

  virtual bool IsAvailable() const = 0;
  // True when the address was resolved; info is filled then.
  virtual bool LookupAddress(uintptr_t address, TDLLocationInfo& info) const = 0;
  int64_t ToCodeOffset(uintptr_t address) const { return int64_t(address) - int64_t(Module) - 4096; }
  TModuleHandle ModuleHandle() const { return Module; }

protected:
  TModuleHandle Module;
};

// The external source for a module whose file is filePath: a map file
// (".map" beside it), TD32 (".tds" beside it), compact binary data (the
// ELF section "DLDEBUG" or ".dldbg" beside it) and DWARF (in the file or
// its separate debug file), the first available in that order. Does
// nothing when source already holds one; otherwise source is null when
// none is available. A damaged file makes only its own kind unavailable.
bool CreateDebugInfoSource(TModuleHandle module, const std::string& filePath, std::unique_ptr<TDLDebugInfoSource>& source);

// The lookup the map, TD32 and compact sources share: the offset's unit
// (unitOf) must be known; then procedure, line, source file and the line's
// offset from the procedure's first line, from the scanner's answers.
template <typename TScanner, typename TUnitOf>
bool LookupInScanner(const TDLDebugInfoSource& source, const TScanner& scanner, TUnitOf unitOf, uintptr_t address,
                     TDLLocationInfo& info) {
  const int64_t codeOffset = source.ToCodeOffset(address);
  if (codeOffset < 0 || codeOffset > int64_t(UINT32_MAX)) return false;
  const auto offset = uint32_t(codeOffset);
  std::string unit = unitOf(scanner, offset);
  if (unit.empty()) return false;
  uint32_t inProcedure = 0, lineOffset = 0;
  info.LocAddress = address;
  info.LocUnit = std::move(unit);
  info.LocProcedure = scanner.ProcedureNameOf(offset, inProcedure);
  info.LocLine = scanner.LineNumberOf(offset, lineOffset);
  info.LocSource = scanner.SourceNameOf(offset);
  info.LocSourceObject = &source;
  info.LocLineOffset = info.LocLine - scanner.LineNumberOf(offset - inProcedure, lineOffset);
  return true;
}

}  // namespace crashreport
