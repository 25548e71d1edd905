/*
 * Turns a run-time address inside one module into unit, function, source file and line. The
 * constructor opens a libdwfl session that holds just this module and keeps it only when libdwfl
 * accepted the file, so a null Session means that every lookup fails. LookupAddress works on that
 * session under Lock: it takes the function from the debug scopes, falls back to the symbol table,
 * and reads the line table separately.
 */
#include "report/DwarfDebugInfo.h"

#include <dwarf.h>
#include <elf.h>
#include <elfutils/libdw.h>
#include <elfutils/libdwfl.h>
#include <fcntl.h>
#include <unistd.h>

#include <cstdlib>
#include <cstring>

#include "report/GeneralRoutines.h"
#include "snapshot/Modules.h"

namespace crashreport {
namespace {

char* DebugInfoPath = nullptr;  // libdw's default search path
const Dwfl_Callbacks Callbacks = {dwfl_build_id_find_elf, dwfl_standard_find_debuginfo, dwfl_offline_section_address,
                                  &DebugInfoPath};

// The load bias of a module whose base is handle: 0 for a fixed-address
// program, the base for position-independent files.
Dwarf_Addr LoadBias(const std::string& filePath, TModuleHandle handle) {
  Elf64_Ehdr header{};
  const int fd = ::open(filePath.c_str(), O_RDONLY | O_CLOEXEC);
  if (fd < 0) return handle;
  const bool read = ::read(fd, &header, sizeof header) == ssize_t(sizeof header);
  ::close(fd);
  // A file that cannot be opened or is shorter than the header counts as position-independent, so
  // the result is then handle.
  return read && header.e_type == ET_EXEC ? 0 : handle;
}

// Linkage names are tried before the plain name. dwarf_attr_integrate follows references to the
// abstract or declaring entry, which is where inlined copies and out-of-class definitions keep
// their names. An empty result sends LookupAddress to the symbol table.
std::string DieName(Dwarf_Die* die) {
  Dwarf_Attribute attribute;
  for (int name : {DW_AT_linkage_name, DW_AT_MIPS_linkage_name})
    if (dwarf_attr_integrate(die, name, &attribute))
      if (const char* text = dwarf_formstring(&attribute)) return FunctionNameOf(text);
  const char* plain = dwarf_diename(die);
  if (!plain && dwarf_attr_integrate(die, DW_AT_name, &attribute)) plain = dwarf_formstring(&attribute);
  return plain ? plain : "";
}

}  // namespace

struct TDLDebugInfoDwarf::TSession {
  Dwfl* Handle = nullptr;
  Dwfl_Module* Module = nullptr;
  ~TSession() {
    // Ending the session also frees Module, which therefore has no release of its own.
    if (Handle) dwfl_end(Handle);
  }
};

TDLDebugInfoDwarf::TDLDebugInfoDwarf(TModuleHandle module, const std::string& filePath) : TDLDebugInfoSource(module) {
  if (!FileExists(filePath)) return;
  auto session = std::make_unique<TSession>();
  session->Handle = dwfl_begin(&Callbacks);
  if (!session->Handle) return;
  dwfl_report_begin(session->Handle);
  // Modules can be reported only between begin and end. The descriptor -1 lets libdwfl open the
  // path itself.
  session->Module = dwfl_report_elf(session->Handle, ExtractFileName(filePath).c_str(), filePath.c_str(), -1,
                                    LoadBias(filePath, module), false);
  dwfl_report_end(session->Handle, nullptr, nullptr);
  // The early returns and a refused module drop the local session, whose destructor closes the
  // handle.
  if (session->Module) Session = std::move(session);
}

// Defined here because unique_ptr needs the complete TSession to delete it.
TDLDebugInfoDwarf::~TDLDebugInfoDwarf() = default;

// True only when a procedure name was found; on false, info may already hold the unit, source and
// line.
bool TDLDebugInfoDwarf::LookupAddress(uintptr_t address, TDLLocationInfo& info) const {
  if (!Session) return false;
  std::lock_guard<std::mutex> guard(Lock);
  Dwfl_Module* module = Session->Module;
  const Dwarf_Addr at = address;
  Dwarf_Addr low = 0, high = 0;
  dwfl_module_info(module, nullptr, &low, &high, nullptr, nullptr, nullptr, nullptr);
  if (at < low || at >= high) return false;
  info.LocAddress = address;
  info.LocUnit = ExtractFileName(dwfl_module_info(module, nullptr, nullptr, nullptr, nullptr, nullptr, nullptr, nullptr));
  info.LocSourceObject = this;
  std::string function;
  int procedureLine = 0;
  Dwarf_Addr bias = 0;
  if (Dwarf_Die* unit = dwfl_module_addrdie(module, at, &bias)) {
    Dwarf_Die* scopes = nullptr;
    // The scopes come innermost first and in file addresses, hence the subtraction of bias.
    // Lexical blocks are skipped, so block, inlined f, subprogram g yields f. On failure count is
    // not positive and scopes can be freed as null.
    const int count = dwarf_getscopes(unit, at - bias, &scopes);
    for (int i = 0; i < count; ++i) {
      const int tag = dwarf_tag(&scopes[i]);
      if (tag != DW_TAG_subprogram && tag != DW_TAG_inlined_subroutine) continue;
      function = DieName(&scopes[i]);
      dwarf_decl_line(&scopes[i], &procedureLine);
      break;
    }
    std::free(scopes);
  }
  if (function.empty()) {
    GElf_Sym symbol;
    GElf_Off offset = 0;
    if (const char* name = dwfl_module_addrinfo(module, at, &offset, &symbol, nullptr, nullptr, nullptr))
      function = FunctionNameOf(name);
  }
  if (Dwfl_Line* line = dwfl_module_getsrc(module, at)) {
    int number = 0;
    if (const char* file = dwfl_lineinfo(line, nullptr, &number, nullptr, nullptr, nullptr)) info.LocSource = file;
    info.LocLine = number;
  }
  const auto [cls, procedure] = ClassAndProcedure(function);
  info.LocProcedure = cls.empty() ? procedure : cls + "." + procedure;
  info.LocLineOffset = procedureLine > 0 && info.LocLine >= procedureLine ? info.LocLine - procedureLine : 0;
  return !info.LocProcedure.empty();
}

}  // namespace crashreport
