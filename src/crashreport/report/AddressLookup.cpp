/*
 * Fills a stack entry with the best description of a code address. LocateAddress resets the entry,
 * finds the module, then asks the module's own debug data, its external debug information and its
 * export table in that order, stopping at the first that answers. The two debug lookups read
 * entry.Module, so it must be set before they are called. InstallAddressLookup registers
 * LocateAddress as the locator, and LocateAddressWithExternalRetry loads external information when
 * the first answer is no better than the module.
 */
#include "report/AddressLookup.h"

#include <algorithm>

#include "capture/SafeMemory.h"
#include "report/DebugInfoSource.h"
#include "report/GeneralRoutines.h"
#include "report/OwnDebugData.h"
#include "snapshot/Modules.h"

#ifndef QUILL_CRASH_UNITS
#define QUILL_CRASH_UNITS ""
#endif

namespace crashreport {
namespace {

void ReplaceLeadingAt(std::string& procedure) {
  if (!procedure.empty() && procedure[0] == '@') procedure[0] = '_';
}

// A procedure whose first bytes are push rbp; mov rbp, rsp or a push of
// rbx keeps its recorded first line.
bool IsFramedStart(uintptr_t start) {
  uint8_t bytes[4];
  const size_t got = SafeRead(reinterpret_cast<const void*>(start), bytes, sizeof bytes);
  // One readable byte is enough to recognise push rbx, so a start at the very edge of readable
  // memory still counts; the other form needs all four.
  if (got >= 1 && bytes[0] == 0x53) return true;
  return got == 4 && bytes[0] == 0x55 && bytes[1] == 0x48 && bytes[2] == 0x89 && bytes[3] == 0xE5;
}

// Gives at least one part, so callers may use parts[0] and back() unchecked. Empty parts are kept:
// "A..B" gives "A", "" and "B".
std::vector<std::string> SplitDots(const std::string& text) {
  std::vector<std::string> parts;
  size_t start = 0;
  for (size_t dot; (dot = text.find('.', start)) != std::string::npos; start = dot + 1) parts.push_back(text.substr(start, dot - start));
  parts.push_back(text.substr(start));
  return parts;
}

// "Forms.TForm.Show" gives unit Forms (plus the source extension), class TForm and procedure Show;
// "Forms.Init" gives no class. With any other number of parts the entry is left untouched.
bool SplitUnitName(const std::string& text, TDeroroStackEntry& entry) {
  const std::vector<std::string> parts = SplitDots(text);
  if (parts.size() != 2 && parts.size() != 3) return false;
  entry.UnitName = parts[0] + UnitSourceExtension;
  entry.ClassName = parts.size() == 3 ? parts[1] : std::string();
  entry.ProcedureName = parts.back();
  ReplaceLeadingAt(entry.ProcedureName);
  entry.Kind = ekUnit;
  return true;
}

}  // namespace

const std::vector<std::string>& HiddenUnits() {
  // Never destroyed: the leak report at exit still reads it.
  static const std::vector<std::string>& units = *new std::vector<std::string>([] {
    std::vector<std::string> names;
    SplitText(QUILL_CRASH_UNITS, names, ";", false, false);
    std::erase(names, std::string());
    for (std::string& name : names) name = ExtractFileName(name);
    // IsHiddenUnit uses a binary search, which needs this order. The names are bare file names by
    // now, and the match is case-sensitive.
    std::sort(names.begin(), names.end());
    return names;
  }());
  return units;
}

bool IsHiddenUnit(const std::string& unit) {
  const auto& units = HiddenUnits();
  return std::binary_search(units.begin(), units.end(), unit);
}

bool LocateInOwnDebugData(uintptr_t address, TDeroroStackEntry& entry) {
  TDeroroModuleInfo* module = entry.Module;
  const std::string* data = module ? module->OwnDebugDataBytes() : nullptr;
  if (!data) return false;
  TOwnLocation location;
  if (!LocateInDebugData(*data, module->DataVersion, module->ModuleHandle, module->DataReadable,
                         module->DataPassword, address, location, IsFramedStart))
    return false;
  entry.Address = address;
  // Answering true with only the module stops LocateAddress from going on to the external
  // information or the exports, which could name the hidden routine after all.
  if (IsHiddenUnit(location.Unit)) {
    entry.Kind = ekModule;
    return true;
  }
  entry.Kind = ekLine;
  entry.UnitName = location.Unit;
  entry.ClassName = location.Class;
  entry.ProcedureName = location.Procedure;
  // A negative line becomes 0; cast directly, -1 would turn into 4294967295.
  entry.LineNumber = uint32_t(std::max(0, location.Line));
  entry.LineOffset = uint32_t(location.LineOffset);
  return true;
}

bool LocateInExternalDebugInfo(uintptr_t address, TDeroroStackEntry& entry) {
  TDeroroModuleInfo* module = entry.Module;
  if (!module || !module->ExternalDebugInfo) return false;
  TDLLocationInfo info;
  if (!module->ExternalDebugInfo->LookupAddress(address, info) || info.LocProcedure.empty()) return false;
  entry.Address = info.LocAddress;
  entry.UnitName = ExtractFileName(info.LocSource.empty() ? info.LocUnit : info.LocSource);
  const std::vector<std::string> parts = SplitDots(info.LocProcedure);
  entry.ClassName.clear();
  if (parts.size() >= 3) {
    entry.ClassName = parts[1];
    entry.ProcedureName = parts[2];
  } else if (parts.size() == 2) {
    entry.ProcedureName = parts[1];
    // Two parts may be unit and procedure or class and procedure. With unit "main.cpp", "Main.Run"
    // repeats the unit, so the class stays empty, while "TForm.Run" gives class TForm. Case is
    // ignored.
    if (LowerCase(parts[0]) != LowerCase(ChangeFileExt(entry.UnitName, ""))) entry.ClassName = parts[0];
  } else {
    entry.ProcedureName = parts[0];
  }
  ReplaceLeadingAt(entry.ProcedureName);
  entry.LineNumber = uint32_t(std::max(0, info.LocLine));
  entry.LineOffset = uint32_t(std::max(0, info.LocLineOffset));
  // The kind follows the finest detail found: a line above 0, else a unit name, else a procedure
  // name.
  entry.Kind = entry.LineNumber ? ekLine : !entry.UnitName.empty() ? ekUnit : !entry.ProcedureName.empty() ? ekProcedure : ekModule;
  return true;
}

// Binary search, so the exports must be sorted by EntryAddress. On a miss, index is the place
// where the address would be inserted, which can equal the number of exports; use it as a
// subscript only after true.
bool FindExportIndex(uintptr_t address, const TDeroroModuleInfo& module, int& index) {
  const auto& functions = module.ExportedFunctions;
  int low = 0, high = int(functions.size()) - 1;
  bool found = false;
  index = 0;
  while (low <= high) {
    const int middle = (low + high) / 2;
    const TDeroroFunctionInfo& f = functions[size_t(middle)];
    // The end is inclusive and a size of 0 counts as 1: entry 0x1000 with size 0x20 covers 0x1000
    // to 0x1020. A return address right after a routine's final call thus still belongs to it.
    if (address < f.EntryAddress) {
      high = middle - 1;
    } else if (address > f.EntryAddress + std::max<uint32_t>(f.CodeSize, 1)) {
      low = middle + 1;
    } else {
      found = true;
      index = middle;
      high = middle - 1;  // the first covering export wins
    }
  }
  if (!found) index = low;
  return found;
}

bool ParseExportName(const std::string& name, TDeroroStackEntry& entry) {
  if (name.empty()) return false;
  if (name[0] == '@') {
    if (name.size() < 2 || name[1] == '$' || name.find('$') == std::string::npos) return false;
    // "@Unit@TClass@Run$qqrv" is cut at the "$" and becomes "Unit.TClass.Run".
    // "@Unit@TClass@$bctr$qqrv" leaves a trailing "@", which is dropped, so the class name serves
    // as the procedure.
    std::string text = name.substr(0, name.find('$'));
    if (!text.empty() && text.back() == '@') text.pop_back();
    text.erase(0, 1);
    // In "Unit@@Init" the second "@" belongs to the procedure's name: the result is "Unit._Init"
    // and not three parts with an empty class.
    if (const size_t twin = text.find("@@"); twin != std::string::npos) text[twin + 1] = '_';
    for (size_t i = 0; i < text.size(); ++i)
      if (text[i] == '@') text[i] = '.';
    return SplitUnitName(text, entry);
  }
  // C++ names, demangled: the class is the scope just before the function.
  if (name.find("::") != std::string::npos) {
    const auto [cls, procedure] = ClassAndProcedure(name);
    entry.ClassName = cls;
    entry.ProcedureName = procedure;
    ReplaceLeadingAt(entry.ProcedureName);
    entry.Kind = ekProcedure;
    return true;
  }
  // Tested after "::" because a demangled signature can contain dots itself, as in
  // "A::Print(...)".
  if (name.find('.') != std::string::npos) return SplitUnitName(name.substr(0, name.find('@')), entry);
  if (name[0] == '?') return false;
  entry.UnitName.clear();
  entry.ClassName.clear();
  entry.ProcedureName = name;
  entry.Kind = ekProcedure;
  return true;
}

void LocateAddress(uintptr_t address, pid_t threadId, TDeroroStackEntry& entry, bool ownStack, bool exceptionAddress) {
  entry = TDeroroStackEntry();
  entry.Module = ModulesList().FindModuleRecordByAddress(reinterpret_cast<const void*>(address));
  entry.ThreadId = threadId;
  entry.OwnStack = ownStack;
  entry.ExceptionAddress = exceptionAddress;
  entry.Leak = false;
  if (!LocateInOwnDebugData(address, entry) && !LocateInExternalDebugInfo(address, entry)) {
    entry.Kind = ekNone;
    entry.Address = address;
    entry.LineNumber = 0;
    if (entry.Module) {
      entry.Kind = ekModule;
      int index = 0;
      // The index is used only on success, since a miss may leave it one past the last export. If
      // the name does not parse, the entry stays at ekModule.
      if (!entry.Module->ExportedFunctions.empty() && FindExportIndex(address, *entry.Module, index))
        ParseExportName(entry.Module->ExportedFunctions[size_t(index)].FunctionName, entry);
    }
  }
  // Set whatever was found, so an entry of kind ekLine can have LineNumber 0 here.
  if (exceptionAddress) entry.Kind = ekLine;
}

void LocateAddressWithExternalRetry(uintptr_t address, TDeroroStackEntry& entry) {
  LocateAddress(address, 0, entry, true, false);
  // Relies on the order of the kinds: those above ekModule name something inside the module. A
  // module that already has external information was searched with it the first time, so a retry
  // would change nothing.
  if (entry.Kind > ekModule || !entry.Module || entry.Module->ExternalDebugInfo) return;
  ModulesList().LoadExternalDebugInfo(*entry.Module);
  if (entry.Module->ExternalDebugInfo) LocateAddress(address, 0, entry, true, false);
}

uintptr_t FindTaggedRoutine(uint8_t) { return 0; }

void InstallAddressLookup() {
  SetLocator([](TDeroroStackEntry& entry) {
    // Address, thread and flags are passed by value, so they survive LocateAddress resetting this
    // same entry.
    LocateAddress(entry.Address, entry.ThreadId, entry, entry.OwnStack, entry.ExceptionAddress);
  });
}

}  // namespace crashreport
