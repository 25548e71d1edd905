/*
 * Redirects calls by overwriting machine code, GOT slots or virtual table slots, and keeps a
 * record of what stood there so that it can be put back. The three kinds share one lock, and their
 * writes to existing code and slots go through WriteCodeBytes, which lifts the page protection for
 * the moment. An inline hook first builds its trampoline from a copy of the procedure's start, and
 * the procedure is patched last. An import hook collects the matching slots from the loaded
 * modules, then patches them. UnhookAll empties the three records.
 */
#include "CodeHooks.h"

#include <dlfcn.h>
#include <elf.h>
#include <link.h>
#include <sys/mman.h>
#include <unistd.h>

#include <algorithm>
#include <cstdio>
#include <cstring>
#include <fstream>
#include <mutex>
#include <sstream>

#include "capture/SafeMemory.h"
#include "report/InstructionLength.h"
#include "report/ReporterUtils.h"

namespace crashreport {
namespace {

// The near form is E9 plus a 32-bit displacement; the far form is a 6-byte indirect jump followed
// by the 8-byte address it reads.
constexpr size_t NearJumpSize = 5, FarJumpSize = 14;
constexpr size_t MaxDisplaced = 32;  // room for the longest run of displaced instructions
constexpr size_t TrampolineBytes = 256;

// Recursive, because UnhookAll holds it while calling the unhook functions, which take it again.
std::recursive_mutex HookLock;

// Displaced keeps the bytes as they were before the patch, and UnhookProcedure writes them back.
// The trampoline occupies a mapping of its own, released with the record.
struct TCodeHook {
  uint8_t* Procedure;
  uint8_t* Trampoline;
  std::vector<uint8_t> Displaced;
};
std::vector<TCodeHook>& CodeHooks() {
  static std::vector<TCodeHook> hooks;
  return hooks;
}

// Real is what this slot held before the patch. Replacement lets UnhookImports see whether the
// slot still holds what was put there.
struct TImportHook {
  void** Slot;
  void* Real;
  void* Replacement;
};
std::vector<TImportHook>& ImportHooks() {
  static std::vector<TImportHook> hooks;
  return hooks;
}

struct TMethodHook {
  void** VTable;
  size_t Index;
  void* Previous;
};
std::vector<TMethodHook>& MethodHooks() {
  static std::vector<TMethodHook> hooks;
  return hooks;
}

// The protection of the mapping that holds address (PROT_* bits).
int ProtectionOf(uintptr_t address) {
  std::ifstream maps("/proc/self/maps");
  std::string line;
  while (std::getline(maps, line)) {
    unsigned long start = 0, end = 0;
    char perms[5] = {};
    if (std::sscanf(line.c_str(), "%lx-%lx %4s", &start, &end, perms) != 3) continue;
    if (address < start || address >= end) continue;
    return (perms[0] == 'r' ? PROT_READ : 0) | (perms[1] == 'w' ? PROT_WRITE : 0) | (perms[2] == 'x' ? PROT_EXEC : 0);
  }
  // No mapping matched or the map could not be read: the usual protection of code pages is
  // assumed.
  return PROT_READ | PROT_EXEC;
}

// A rel32 displacement counts from the end of the 5-byte jump, hence the added NearJumpSize.
bool Reaches(const void* from, const void* to) {
  const auto distance = int64_t(reinterpret_cast<uintptr_t>(to)) - int64_t(reinterpret_cast<uintptr_t>(from) + NearJumpSize);
  return distance >= INT32_MIN && distance <= INT32_MAX;
}

// Memory for a trampoline within reach of rel32 operands at code.
uint8_t* AllocateNear(const uint8_t* code) {
  const long page = ::sysconf(_SC_PAGESIZE);
  const auto origin = reinterpret_cast<uintptr_t>(code) & ~uintptr_t(page - 1);
  for (uintptr_t step = 1; step < 16384; ++step)
    for (int sign : {-1, 1}) {
      // Candidates lie whole MiB away from the code's page, below and then above at each distance.
      // The mapping flag makes the kernel refuse an occupied range instead of replacing it.
      const uintptr_t hint = origin + uintptr_t(sign) * step * uintptr_t(1 << 20);
      void* block = ::mmap(reinterpret_cast<void*>(hint), size_t(page), PROT_READ | PROT_WRITE | PROT_EXEC,
                           MAP_PRIVATE | MAP_ANONYMOUS | MAP_FIXED_NOREPLACE, -1, 0);
      if (block == MAP_FAILED) continue;
      // A kernel that does not know the flag may place the block elsewhere, so its distance is
      // checked both ways: for the jump into the block and for the one back.
      if (Reaches(code, block) && Reaches(block, code + page)) return static_cast<uint8_t*>(block);
      ::munmap(block, size_t(page));
    }
  return nullptr;
}

// Operands inside instructions need not be aligned, so they are copied rather than read through an
// int32_t pointer.
int32_t Read32(const uint8_t* p) {
  int32_t v;
  std::memcpy(&v, p, 4);
  return v;
}
void Write32(uint8_t* p, int64_t v) {
  const auto v32 = int32_t(v);
  std::memcpy(p, &v32, 4);
}

// GOT slots and virtual tables are often read-only once the loader has relocated them, so a plain
// store could fault.
void PatchSlot(void** slot, void* value) { WriteCodeBytes(slot, &value, sizeof value); }

}  // namespace

bool WriteCodeBytes(void* address, const void* data, size_t count) {
  const long page = ::sysconf(_SC_PAGESIZE);
  const auto start = reinterpret_cast<uintptr_t>(address) & ~uintptr_t(page - 1);
  // The end is rounded up so that a write across a page boundary covers both pages: with 4096-byte
  // pages, 5 bytes at 0x1FFE give start 0x1000 and end 0x3000.
  const auto end = (reinterpret_cast<uintptr_t>(address) + count + uintptr_t(page) - 1) & ~uintptr_t(page - 1);
  // Read before the change below, after which the map would show the temporary protection.
  const int previous = ProtectionOf(reinterpret_cast<uintptr_t>(address));
  // Execution stays allowed during the write, as other code on the same pages may be running.
  if (::mprotect(reinterpret_cast<void*>(start), end - start, PROT_READ | PROT_WRITE | PROT_EXEC) != 0) return false;
  std::memcpy(address, data, count);
  ::mprotect(reinterpret_cast<void*>(start), end - start, previous);
  __builtin___clear_cache(static_cast<char*>(address), static_cast<char*>(address) + count);
  ForgetMemoryMap();
  return true;
}

// Applies the same test as WriteJump, so the room reckoned beforehand matches the jump written
// later from the same place.
size_t JumpSize(const void* at, const void* destination) { return Reaches(at, destination) ? NearJumpSize : FarJumpSize; }

size_t WriteJump(void* at, const void* destination) {
  uint8_t jump[FarJumpSize];
  size_t size;
  if (Reaches(at, destination)) {
    jump[0] = 0xE9;
    // A jump at 0x1000 to 0x1100 stores 0xFB: 0x100 less the 5 bytes of the jump itself.
    Write32(jump + 1, int64_t(reinterpret_cast<uintptr_t>(destination)) - int64_t(reinterpret_cast<uintptr_t>(at) + 5));
    size = NearJumpSize;
  } else {  // jmp [rip+0]; the address follows
    const uint8_t head[6] = {0xFF, 0x25, 0, 0, 0, 0};
    std::memcpy(jump, head, 6);
    const auto target = reinterpret_cast<uintptr_t>(destination);
    std::memcpy(jump + 6, &target, 8);
    size = FarJumpSize;
  }
  return WriteCodeBytes(at, jump, size) ? size : 0;
}

void* HookProcedure(void* procedure, void* replacement, const std::string& name) {
  if (!procedure) throw EProcNull(name);
  auto* code = static_cast<uint8_t*>(const_cast<void*>(FollowJumpThunk(procedure)));
  std::lock_guard<std::recursive_mutex> guard(HookLock);
  // Code hooked already keeps its first replacement; the one passed now is not installed.
  for (const TCodeHook& hook : CodeHooks())
    if (hook.Procedure == code) return hook.Trampoline;
  // The 16 extra bytes let an instruction that starts near the limit be decoded whole, since x86
  // instructions have at most 15 bytes.
  uint8_t original[MaxDisplaced + 16];
  if (SafeRead(code, original, sizeof original) != sizeof original) throw EHookingError(name);
  const size_t needed = JumpSize(code, replacement);
  // Whole instructions covering the jump.
  std::vector<TInstructionLength> instructions;
  size_t n = 0;
  // Instructions cannot be split between trampoline and procedure. If 5 bytes are needed and the
  // lengths are 1, 3 and 4, n ends at 8.
  while (n < needed) {
    const TInstructionLength i = InstructionLength(original + n, sizeof original - n);
    if (!i.Recognised || n + i.Length > MaxDisplaced) throw EHookingError(name);
    instructions.push_back(i);
    n += i.Length;
  }
  uint8_t* trampoline = AllocateNear(code);
  if (!trampoline) throw EHookingError(name);
  std::memcpy(trampoline, original, n);
  size_t tail = n;
  // The copied instructions run on into this jump, which resumes the procedure at its first
  // undisplaced instruction. Space from tail on takes the extra jumps for short branches.
  tail += WriteJump(trampoline + n, code + n);
  // Relocate what refers outside the displaced bytes.
  size_t at = 0;
  for (const TInstructionLength& i : instructions) {
    uint8_t* copy = trampoline + at;
    const uint8_t* source = code + at;
    if (i.ShortJump) {
      const auto displacement = int8_t(original[at + i.DisplacementOffset]);
      const uint8_t* target = source + i.Length + displacement;
      // A target among the displaced bytes needs no change, because branch and target were copied
      // together and keep their distance.
      if (target < code || target >= code + n) {
        // The short jump now reaches a jump to its old destination.
        uint8_t* out = trampoline + tail;
        tail += WriteJump(out, target);
        // With n = 8 and a 5-byte jump back, the first extra jump lies at offset 13; a 2-byte
        // branch at offset 3 then gets 13 - 5 = 8.
        copy[i.DisplacementOffset] = uint8_t(int8_t(out - (copy + i.Length)));
      }
    } else if (i.NearRelative || i.RipRelative) {
      // The operand must name the same target from its new place: a trampoline 0x100000 below the
      // code adds 0x100000 to it. RIP-relative operands keep referring to the original location
      // even inside the displaced bytes.
      const int32_t displacement = Read32(original + at + i.DisplacementOffset);
      const uint8_t* target = source + i.Length + displacement;
      if (target < code || target >= code + n || i.RipRelative)
        Write32(copy + i.DisplacementOffset, int64_t(target - (copy + i.Length)));
    }
    at += i.Length;
  }
  if (tail > TrampolineBytes) throw EHookingError(name);
  __builtin___clear_cache(reinterpret_cast<char*>(trampoline), reinterpret_cast<char*>(trampoline + tail));
  // Recorded before the patch, so that running out of memory here leaves the procedure untouched.
  CodeHooks().push_back({code, trampoline, std::vector<uint8_t>(original, original + n)});
  if (!WriteJump(code, replacement)) {
    CodeHooks().pop_back();
    ::munmap(trampoline, size_t(::sysconf(_SC_PAGESIZE)));
    throw EHookingError(name);
  }
  return trampoline;
}

// The trampoline is unmapped here, so no replacement may call through it afterwards.
bool UnhookProcedure(void* procedureOrTrampoline) {
  std::lock_guard<std::recursive_mutex> guard(HookLock);
  auto& hooks = CodeHooks();
  bool restored = false;
  // Runs backwards so that erasing an entry does not shift those still to be visited.
  for (size_t i = hooks.size(); i-- > 0;) {
    TCodeHook& hook = hooks[i];
    if (hook.Procedure != procedureOrTrampoline && hook.Trampoline != procedureOrTrampoline &&
        hook.Procedure != FollowJumpThunk(procedureOrTrampoline))
      continue;
    WriteCodeBytes(hook.Procedure, hook.Displaced.data(), hook.Displaced.size());
    ::munmap(hook.Trampoline, size_t(::sysconf(_SC_PAGESIZE)));
    hooks.erase(hooks.begin() + long(i));
    restored = true;
  }
  return restored;
}

namespace {

struct TImportSearch {
  const std::vector<std::string>* Modules;
  const std::string* Symbol;
  std::vector<void**> Slots;
};

// Called by dl_iterate_phdr once per module; a result other than 0 would end the walk, so modules
// that do not match return 0 as well.
int FindSlots(dl_phdr_info* info, size_t, void* data) {
  auto* search = static_cast<TImportSearch*>(data);
  // The main program is listed with an empty name, so its file name is looked up from the address
  // of its headers.
  const std::string name = info->dlpi_name && *info->dlpi_name ? info->dlpi_name : ModuleFileName(ModuleOfAddress(info->dlpi_phdr));
  if (!search->Modules->empty() &&
      std::none_of(search->Modules->begin(), search->Modules->end(), [&name](const std::string& m) {
        // The slash demands a whole file name: "libm.so.6" matches "/lib/libm.so.6", while
        // "m.so.6" does not.
        return name == m || name.ends_with("/" + m);
      }))
    return 0;
  const ElfW(Dyn)* dynamic = nullptr;
  for (int i = 0; i < info->dlpi_phnum; ++i)
    if (info->dlpi_phdr[i].p_type == PT_DYNAMIC)
      dynamic = reinterpret_cast<const ElfW(Dyn)*>(info->dlpi_addr + info->dlpi_phdr[i].p_vaddr);
  if (!dynamic) return 0;
  const ElfW(Sym)* symbols = nullptr;
  const char* strings = nullptr;
  const ElfW(Rela)* plt = nullptr;
  const ElfW(Rela)* rela = nullptr;
  size_t pltSize = 0, relaSize = 0;
  for (const ElfW(Dyn)* d = dynamic; d->d_tag != DT_NULL; ++d) {
    switch (d->d_tag) {
      // These pointers are used as they stand because glibc's loader has already added the load
      // address to them, unlike p_vaddr above and r_offset below.
      case DT_SYMTAB: symbols = reinterpret_cast<const ElfW(Sym)*>(d->d_un.d_ptr); break;
      case DT_STRTAB: strings = reinterpret_cast<const char*>(d->d_un.d_ptr); break;
      case DT_JMPREL: plt = reinterpret_cast<const ElfW(Rela)*>(d->d_un.d_ptr); break;
      case DT_PLTRELSZ: pltSize = d->d_un.d_val; break;
      case DT_RELA: rela = reinterpret_cast<const ElfW(Rela)*>(d->d_un.d_ptr); break;
      case DT_RELASZ: relaSize = d->d_un.d_val; break;
      default: break;
    }
  }
  if (!symbols || !strings) return 0;
  auto scan = [&](const ElfW(Rela)* table, size_t bytes) {
    if (!table) return;
    for (size_t k = 0; k < bytes / sizeof(ElfW(Rela)); ++k) {
      const auto type = ELF64_R_TYPE(table[k].r_info);
      // JUMP_SLOT entries serve calls through the PLT; GLOB_DAT entries serve code that loads the
      // function's address from the GOT.
      if (type != R_X86_64_JUMP_SLOT && type != R_X86_64_GLOB_DAT) continue;
      const ElfW(Sym)& symbol = symbols[ELF64_R_SYM(table[k].r_info)];
      if (*search->Symbol == strings + symbol.st_name)
        search->Slots.push_back(reinterpret_cast<void**>(info->dlpi_addr + table[k].r_offset));
    }
  };
  scan(plt, pltSize);
  scan(rela, relaSize);
  return 0;
}

}  // namespace

bool HookImport(const std::vector<std::string>& modules, const std::string& symbol, void* replacement, void** real,
                bool ignoreMissing) {
  void* address = dlsym(RTLD_DEFAULT, symbol.c_str());
  if (!address) throw EProcNull(symbol);
  // Set before any slot changes, so a replacement called at once from another thread can already
  // reach the real function.
  if (real) *real = address;
  TImportSearch search{&modules, &symbol, {}};
  // The walk holds the loader's lock, so slots are just gathered here and patched after it has
  // ended.
  dl_iterate_phdr(FindSlots, &search);
  std::lock_guard<std::recursive_mutex> guard(HookLock);
  bool patched = false;
  for (void** slot : search.Slots) {
    // Under lazy binding this may still be the PLT's resolving stub rather than the function;
    // undoing the hook then brings lazy binding back.
    void* old = *slot;
    // Recording such a slot would make the replacement its own original. If all slots are in this
    // state, nothing counts as patched and the call throws unless ignoreMissing is set.
    if (old == replacement) continue;
    PatchSlot(slot, replacement);
    ImportHooks().push_back({slot, old, replacement});
    patched = true;
  }
  if (!patched && !ignoreMissing) throw EHookingError(symbol);
  return patched;
}

void UnhookImports() {
  std::lock_guard<std::recursive_mutex> guard(HookLock);
  auto& hooks = ImportHooks();
  // Newest first, so a slot changed from A to B and then from B to C goes back through B to A. A
  // slot that holds something else by now is left alone.
  for (size_t i = hooks.size(); i-- > 0;)
    if (*hooks[i].Slot == hooks[i].Replacement) PatchSlot(hooks[i].Slot, hooks[i].Real);
  hooks.clear();
}

void* HookVirtualMethod(void** vtable, size_t index, void* replacement) {
  std::lock_guard<std::recursive_mutex> guard(HookLock);
  void** slot = vtable + index;
  // Nothing is written or recorded twice. The result is null when the replacement is in the slot
  // without a record here.
  if (*slot == replacement) {
    for (const TMethodHook& hook : MethodHooks())
      if (hook.VTable == vtable && hook.Index == index) return hook.Previous;
    return nullptr;
  }
  void* previous = *slot;
  if (!ModuleOfAddress(slot)) return nullptr;  // only tables of loaded modules
  PatchSlot(slot, replacement);
  MethodHooks().push_back({vtable, index, previous});
  return previous;
}

bool UnhookVirtualMethod(void** vtable, size_t index) {
  std::lock_guard<std::recursive_mutex> guard(HookLock);
  auto& hooks = MethodHooks();
  for (size_t i = 0; i < hooks.size(); ++i)
    if (hooks[i].VTable == vtable && hooks[i].Index == index) {
      PatchSlot(vtable + index, hooks[i].Previous);
      hooks.erase(hooks.begin() + long(i));
      return true;
    }
  return false;
}

void UnhookAll() {
  // Held throughout, so no other thread can add a hook between the stages. The loops end because
  // each call removes at least one record.
  std::lock_guard<std::recursive_mutex> guard(HookLock);
  UnhookImports();
  while (!MethodHooks().empty()) UnhookVirtualMethod(MethodHooks().back().VTable, MethodHooks().back().Index);
  while (!CodeHooks().empty()) UnhookProcedure(CodeHooks().back().Procedure);
}

}  // namespace crashreport
