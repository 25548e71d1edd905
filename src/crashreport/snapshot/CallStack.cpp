/*
 * Builds a call list by reading a stack range word by word from low to high addresses, so the
 * newest calls come first. A word counts only if it points into executable code just behind a
 * call; that call, and a direct call's target, then pass the installed locator, the kind filter
 * and the skip and count limits on their way into the list. After the scan, PostFilter marks
 * doubtful entries of this trace as ekNone but leaves them in place. LocatorLock guards the
 * locator, which all threads share.
 */
#include "snapshot/CallStack.h"

#include <link.h>

#include <algorithm>
#include <cstdio>
#include <cstring>
#include <fstream>
#include <mutex>

#include "capture/SafeMemory.h"
#include "snapshot/Modules.h"

namespace crashreport {
namespace {

constexpr uintptr_t WordSize = sizeof(uintptr_t);
constexpr size_t LookBack = 8;  // a REX prefix and the longest call form
constexpr size_t ChunkBytes = 4096;

std::mutex LocatorLock;
// Callers hold LocatorLock while they use the reference.
TLocator& InstalledLocator() {
  static TLocator locator = LocateByExports;
  return locator;
}

bool IsRex(uint8_t b) { return b >= 0x40 && b <= 0x4F; }

// Length of the FF /2 form that ends at the end of code (8 bytes before a
// return address), or 0.
size_t IndirectCallLength(const uint8_t* c) {
  // c[0..7] are the bytes v-8 .. v-1.
  auto at = [c](size_t back) { return c[LookBack - back]; };  // at(1) is v-1
  // The top two bits are the addressing mode and the middle three must be 2, the call form of FF:
  // 0xD0 is 11 010 000, so mode 3, a call through a register.
  auto modrm = [](uint8_t m, uint8_t mod) { return (m >> 6) == mod && ((m >> 3) & 7) == 2; };
  // call reg, call [reg] (not SIB, not RIP-relative): FF xx
  if (at(2) == 0xFF && (modrm(at(1), 3) || (modrm(at(1), 0) && (at(1) & 7) != 4 && (at(1) & 7) != 5))) return 2;
  // call [reg+disp8]: FF xx d8; call [sib]: FF 14 sib (base not 101)
  if (at(3) == 0xFF && ((modrm(at(2), 1) && (at(2) & 7) != 4) || (modrm(at(2), 0) && (at(2) & 7) == 4 && (at(1) & 7) != 5)))
    return 3;
  // call [sib+disp8]: FF 54 sib d8
  if (at(4) == 0xFF && modrm(at(3), 1) && (at(3) & 7) == 4) return 4;
  // call [reg+disp32]: FF xx d32
  if (at(6) == 0xFF && modrm(at(5), 2) && (at(5) & 7) != 4) return 6;
  // call [sib+disp32]: FF 94 sib d32; call [sib with no base + disp32]: FF 14 sib d32
  if (at(7) == 0xFF && (modrm(at(6), 2) || modrm(at(6), 0)) && (at(6) & 7) == 4 &&
      (modrm(at(6), 2) || (at(5) & 7) == 5))
    return 7;
  return 0;
}

int CollectCode(dl_phdr_info* info, size_t, void* data) {
  auto* ranges = static_cast<TCodeRanges*>(data);
  for (int i = 0; i < info->dlpi_phnum; ++i) {
    const ElfW(Phdr)& segment = info->dlpi_phdr[i];
    if (segment.p_type == PT_LOAD && (segment.p_flags & PF_X))
      ranges->Ranges.emplace_back(info->dlpi_addr + segment.p_vaddr, info->dlpi_addr + segment.p_vaddr + segment.p_memsz);
  }
  return 0;
}

}  // namespace

bool TCodeRanges::Holds(uintptr_t address) const {
  // Finds the first range that starts above the address, so the one before it is the one to test;
  // this needs sorted ranges. With 1000-2000 and 5000-6000, 1000 is held and 2000 is not, as ends
  // are exclusive.
  auto it = std::upper_bound(Ranges.begin(), Ranges.end(), std::make_pair(address, UINTPTR_MAX));
  return it != Ranges.begin() && address < std::prev(it)->second;
}

TCodeRanges CodeRanges() {
  TCodeRanges ranges;
  dl_iterate_phdr(CollectCode, &ranges);
  std::sort(ranges.Ranges.begin(), ranges.Ranges.end());
  return ranges;
}

namespace {

struct TTraceState {
  TDeroroStackList& List;
  const TTraceParameters& Parameters;
  int Seen = 0, Added = 0;
};

void AddEntry(TTraceState& state, uintptr_t address, bool exceptionAddress) {
  if (state.List.Count() >= MaxStackEntries) return;
  auto entry = std::make_unique<TDeroroStackEntry>();
  entry->Address = address;
  entry->ThreadId = state.Parameters.ThreadId;
  entry->OwnStack = state.Parameters.OwnStack;
  entry->ExceptionAddress = exceptionAddress;
  TLocator locator;
  {
    std::lock_guard<std::mutex> guard(LocatorLock);
    // Copied under the lock but called outside it: the mutex is not recursive, so a locator that
    // called SetLocator would otherwise hang.
    locator = InstalledLocator();
  }
  if (locator) locator(*entry);
  // The exception address counts as a line whatever the locator found, and the kind filter below
  // does not apply to it.
  if (exceptionAddress) entry->Kind = ekLine;
  if (!exceptionAddress && (entry->Kind > 7 || !(state.Parameters.KindFilter & (1u << entry->Kind)))) return;
  // A skip count of 2 with a maximum of 3 takes the third to fifth entries that pass the filter;
  // -1 takes them all and ignores the maximum.
  const bool take = state.Parameters.SkipCount == -1 ||
                    (state.Seen >= state.Parameters.SkipCount && state.Added < state.Parameters.MaxCount);
  ++state.Seen;
  if (take && state.List.Add(std::move(entry))) ++state.Added;
}

bool Located(const TDeroroStackEntry& e) { return e.Kind >= ekProcedure && e.Kind <= ekLine; }

bool SameNames(const TDeroroStackEntry& a, const TDeroroStackEntry& b) {
  return a.UnitName == b.UnitName && a.ClassName == b.ClassName && a.ProcedureName == b.ProcedureName;
}

}  // namespace

void PostFilter(TDeroroStackList& list, int first) {
  const int count = list.Count();
  // Repeated addresses: an entry whose address comes again next (or the
  // one after) in the same module is hidden.
  auto nextLocated = [&list, count](int from, const TDeroroModuleInfo* module) {
    for (int k = from + 1; k < count; ++k)
      if (Located(list[k]) && list[k].Module == module) return k;
    return -1;
  };
  // Going backwards lets hidden entries drop out of later look-ups: of three equal addresses in a
  // row the middle one is hidden first, then the first one against the last, and one remains.
  for (int i = count - 2; i >= first; --i) {
    if (!Located(list[i])) continue;
    const int next = nextLocated(i, list[i].Module);
    if (next < 0) continue;
    const int after = nextLocated(next, list[i].Module);
    const int repeat = list[next].Address == list[i].Address                       ? next
                       : after >= 0 && list[after].Address == list[i].Address ? after
                                                                               : -1;
    if (repeat < 0) continue;
    // The exception's own entry stays; a stale copy of its address found
    // further up the stack goes instead.
    if (list[i].ExceptionAddress) list[repeat].Kind = ekNone;
    else list[i].Kind = ekNone;
  }
  // Stale return addresses between a procedure's start and the call inside
  // the same procedure that led there.
  for (int i = count - 1; i >= std::max(first, 1); --i) {
    const TDeroroStackEntry& start = list[i];
    if (start.Kind != ekLine || start.LineOffset != 0) continue;
    // Searches the newer entries for a call inside the same procedure; another start of it does
    // not count, and a change of thread or stack ends the search. If F starts at entry 6 and calls
    // on at entry 3, entries 4 and 5 are hidden.
    int k = i - 1;
    while (k >= first && (!SameNames(list[k], start) || list[k].LineOffset == 0) &&
           list[k].ThreadId == start.ThreadId && list[k].OwnStack == start.OwnStack)
      --k;
    if (k < first || list[k].ThreadId != start.ThreadId || list[k].OwnStack != start.OwnStack) continue;
    for (int m = k + 1; m < i; ++m) list[m].Kind = ekNone;
  }
}

bool TDeroroStackList::Add(std::unique_ptr<TDeroroStackEntry> entry) {
  if (Count() >= MaxStackEntries) return false;
  Items.push_back(std::move(entry));
  return true;
}

void SetLocator(TLocator locator) {
  std::lock_guard<std::mutex> guard(LocatorLock);
  InstalledLocator() = std::move(locator);
}

void LocateByExports(TDeroroStackEntry& entry) {
  TDeroroModuleInfo* module = ModulesList().FindModuleRecordByAddress(reinterpret_cast<const void*>(entry.Address));
  entry.Module = module;
  if (!module) return;
  // Set before the function look-up, so an address that no export covers stays a module entry.
  entry.Kind = ekModule;
  const auto& functions = module->ExportedFunctions;
  auto it = std::upper_bound(functions.begin(), functions.end(), entry.Address,
                             [](uintptr_t address, const TDeroroFunctionInfo& f) { return address < f.EntryAddress; });
  if (it == functions.begin()) return;
  const TDeroroFunctionInfo& function = *std::prev(it);
  // A symbol of size 0 still matches its own address; one of size 0x20 at 0x1000 covers 0x1000 to
  // 0x101F.
  if (entry.Address >= function.EntryAddress + std::max<uint32_t>(function.CodeSize, 1)) return;
  const auto [cls, procedure] = ClassAndProcedure(function.FunctionName);
  entry.ClassName = cls;
  entry.ProcedureName = procedure;
  entry.Kind = ekProcedure;
}

uintptr_t CallStart(uintptr_t returnAddress, uintptr_t* target) {
  if (target) *target = 0;
  uint8_t code[LookBack];
  if (returnAddress < LookBack || SafeRead(reinterpret_cast<const void*>(returnAddress - LookBack), code, LookBack) != LookBack)
    return 0;
  // call rel32
  if (code[LookBack - 5] == 0xE8) {
    int32_t displacement;
    std::memcpy(&displacement, code + LookBack - 4, 4);
    // The displacement is signed and counts from the return address: 0x1005 with -0x105 gives the
    // target 0xF00, while the call itself starts at 0x1000.
    const uintptr_t called = returnAddress + static_cast<uintptr_t>(static_cast<intptr_t>(displacement));
    if (IsReadable(reinterpret_cast<const void*>(called), 1)) {
      if (target) *target = called;
      return returnAddress - 5;
    }
  }
  // call [rip+disp32]: its cell must be readable
  if (code[LookBack - 6] == 0xFF && code[LookBack - 5] == 0x15) {
    int32_t displacement;
    std::memcpy(&displacement, code + LookBack - 4, 4);
    const uintptr_t cell = returnAddress + static_cast<uintptr_t>(static_cast<intptr_t>(displacement));
    if (IsReadable(reinterpret_cast<const void*>(cell), WordSize))
      return returnAddress - 6 - (IsRex(code[LookBack - 7]) ? 1 : 0);
  }
  const size_t length = IndirectCallLength(code);
  if (length == 0) return 0;
  // For 41 FF D4 the length is 2 and 0x41 is a REX prefix, so the call starts three bytes before
  // the return address.
  const bool rex = length < LookBack && IsRex(code[LookBack - length - 1]);
  return returnAddress - length - (rex ? 1 : 0);
}

void Trace(TDeroroStackList& list, const TTraceParameters& p) {
  const int first = list.Count();
  TTraceState state{list, p};
  if (p.FirstAddress) AddEntry(state, p.FirstAddress, true);
  uintptr_t end = p.StackEnd;
  if (end > p.StackStart && end - p.StackStart > MaxTracedStack) end = p.StackStart + MaxTracedStack;
  if (end >= p.StackStart) {
    const TCodeRanges code = CodeRanges();
    std::vector<uintptr_t> words(ChunkBytes / WordSize);
    const uintptr_t start = p.StackStart - p.StackStart % WordSize;
    for (uintptr_t at = start; at <= end && at >= start; at += ChunkBytes) {
      // StackEnd is inclusive, hence the extra word: from 0x1000 to 0x1010 this asks for 24 bytes,
      // the words at 0x1000, 0x1008 and 0x1010.
      const size_t wanted = static_cast<size_t>(std::min<uintptr_t>(ChunkBytes, end - at + WordSize));
      // An unreadable part of the range is skipped, not read.
      const size_t got = SafeRead(reinterpret_cast<const void*>(at), words.data(), wanted) / WordSize;
      for (size_t w = 0; w < got; ++w) {
        const uintptr_t value = words[w];
        // Tests the last byte of the call, not the return address, which may lie just past the
        // segment when the call is its last instruction. It also spares most words the memory read
        // in CallStart.
        if (!code.Holds(value - 1)) continue;
        uintptr_t target = 0;
        const uintptr_t call = CallStart(value, &target);
        if (!call) continue;
        if (target && p.FollowCallTargets) {
          // The called routine goes in ahead of its call, which keeps the list newest first and
          // gives PostFilter the procedure starts it looks for.
          const auto routine = reinterpret_cast<uintptr_t>(FollowJumpThunk(reinterpret_cast<const void*>(target)));
          uint8_t head[5];
          if (SafeRead(reinterpret_cast<const void*>(routine), head, sizeof head) == sizeof head && head[0] != 0xE8)
            AddEntry(state, routine, false);
        }
        AddEntry(state, call, false);
      }
      if (at > UINTPTR_MAX - ChunkBytes) break;
    }
  }
  PostFilter(list, first);
}

uintptr_t StackTopOf(uintptr_t address) {
  std::ifstream maps("/proc/self/maps");
  std::string line;
  uintptr_t previousEnd = 0;
  bool inGuard = false;
  while (std::getline(maps, line)) {
    unsigned long low = 0, high = 0;
    char permissions[8] = {};
    if (std::sscanf(line.c_str(), "%lx-%lx %7s", &low, &high, permissions) != 3) continue;
    // The mapping after the guard must begin exactly where the guard ends: a guard at 7000-8000
    // followed by 8000-9000 gives 9000, and a gap between them gives 0.
    if (inGuard) return low == previousEnd ? uintptr_t(high) : 0;
    if (address >= low && address < high) {
      if (permissions[0] == 'r') return high;
      inGuard = true;
    }
    previousEnd = high;
  }
  return 0;
}

std::unique_ptr<TDeroroStackList> BuildStack(const TTraceParameters& parameters) {
  auto list = std::make_unique<TDeroroStackList>();
  Trace(*list, parameters);
  return list;
}

}  // namespace crashreport
