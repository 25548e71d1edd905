#pragma once
// DWARF of a module, in its own file or in the separate debug file that
// its build id names, read through elfutils' libdw: function (the
// innermost inlined one first, as addr2line -i lists it), source file and
// line. Without DWARF the module's full symbol table still names the
// function.
#include <memory>
#include <mutex>
#include <string>

#include "report/DebugInfoSource.h"

namespace crashreport {

class TDLDebugInfoDwarf : public TDLDebugInfoSource {
public:
  TDLDebugInfoDwarf(TModuleHandle module, const std::string& filePath);
  ~TDLDebugInfoDwarf() override;
  bool IsAvailable() const override { return Session != nullptr; }
  bool LookupAddress(uintptr_t address, TDLLocationInfo& info) const override;

private:
  struct TSession;
  std::unique_ptr<TSession> Session;
  mutable std::mutex Lock;  // libdw's handles are not for two threads at once
};

}  // namespace crashreport
