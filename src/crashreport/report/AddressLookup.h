#pragma once
// Code addresses to locations: module, unit (source file), class,
// procedure, line and the line's offset in its procedure. Sources in
// order: the module's own debug data (its embedded data), its external
// debug information (map, TD32, compact binary, DWARF), its exports.
// Allocates and takes locks: not for signal handlers.
#include <sys/types.h>

#include <cstdint>
#include <string>
#include <vector>

#include "snapshot/CallStack.h"

namespace crashreport {

struct TDeroroModuleInfo;

void LocateAddress(uintptr_t address, pid_t threadId, TDeroroStackEntry& entry, bool ownStack, bool exceptionAddress);
// With the external sources loaded when the first answer is kind 0 or 1.
void LocateAddressWithExternalRetry(uintptr_t address, TDeroroStackEntry& entry);
bool LocateInOwnDebugData(uintptr_t address, TDeroroStackEntry& entry);
bool LocateInExternalDebugInfo(uintptr_t address, TDeroroStackEntry& entry);
// The first export whose routine [entry, entry + size] holds address.
bool FindExportIndex(uintptr_t address, const TDeroroModuleInfo& module, int& index);
bool ParseExportName(const std::string& name, TDeroroStackEntry& entry);
// The routine stored under tag in this module's tag table; this program
// stores no tags, so always 0.
uintptr_t FindTaggedRoutine(uint8_t tag);

// The reporter's own source units, sorted: their lines are never shown.
const std::vector<std::string>& HiddenUnits();
bool IsHiddenUnit(const std::string& unit);

// Makes the call-stack builder locate through LocateAddress.
void InstallAddressLookup();

}  // namespace crashreport
