#pragma once
// Redirecting code the program does not own, on ELF x86-64: GOT slots of
// imported functions (JUMP_SLOT and GLOB_DAT relocations, by name),
// inline hooks (the first instructions replaced by a jump to the
// replacement, a trampoline running them and jumping back), and virtual
// method slots. Every change is recorded and can be undone exactly.
// Patching runs at start-up and shutdown, not in a signal handler.
#include <cstddef>
#include <cstdint>
#include <string>
#include <vector>

#include "Exceptions.h"

namespace crashreport {

class EHookError : public EQuillError {
public:
  using EQuillError::EQuillError;
};
class EProcNull : public EHookError {
public:
  explicit EProcNull(const std::string& name) : EHookError("Cannot hook a null procedure (" + name + ").") {}
};
class EHookingError : public EHookError {
public:
  explicit EHookingError(const std::string& name) : EHookError("Cannot hook the procedure \"" + name + "\".") {}
};

// Writes code bytes: the pages made writable, written, their protection
// restored and the instruction cache flushed.
bool WriteCodeBytes(void* address, const void* data, size_t count);
// A jump from at to destination: E9 rel32 (5 bytes) when it reaches, else
// a 14-byte absolute jump. Returns the bytes written.
size_t WriteJump(void* at, const void* destination);
size_t JumpSize(const void* at, const void* destination);

// Patches the procedure's start with a jump to replacement and returns the
// trampoline that runs the displaced instructions (the same trampoline
// when it is hooked already). Throws EProcNull or EHookingError.
void* HookProcedure(void* procedure, void* replacement, const std::string& name);
// Restores the procedure (given as itself or its trampoline).
bool UnhookProcedure(void* procedureOrTrampoline);

// Points every GOT slot of symbol in the named modules (their file names;
// empty: every loaded module) at replacement; real receives the address
// the symbol had. Throws EHookingError when no slot was patched, unless
// ignoreMissing.
bool HookImport(const std::vector<std::string>& modules, const std::string& symbol, void* replacement, void** real,
                bool ignoreMissing);
// Undoes every import hook.
void UnhookImports();

// Replaces slot index of a virtual table; the previous method (the one
// before the first hook when the slot holds replacement already).
void* HookVirtualMethod(void** vtable, size_t index, void* replacement);
bool UnhookVirtualMethod(void** vtable, size_t index);

// Undoes everything (shutdown).
void UnhookAll();

}  // namespace crashreport
