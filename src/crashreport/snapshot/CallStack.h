#pragma once
// Call stacks found by scanning the raw words of a stack: every word that
// points just behind a call instruction is taken for a return address and
// the call becomes an entry, located by the installed locator. A
// post-filter hides the stale return addresses such a scan finds.
//
// x86-64: stack words are 8 bytes; a return address is tested against the
// call forms E8 rel32, FF 15 disp32 (RIP-relative) and [REX] FF /2 with a
// register, [register], disp8, disp32 and SIB operand, whose start is the
// entry's address. Memory is read only through the safe layer, so a trace
// over any range never faults. Not for signal handlers (it allocates).
#include <sys/types.h>

#include <cstdint>
#include <functional>
#include <memory>
#include <string>
#include <utility>
#include <vector>

namespace crashreport {

struct TDeroroModuleInfo;

enum TEntryKind : uint8_t { ekNone = 0, ekModule = 1, ekProcedure = 2, ekUnit = 3, ekLine = 4 };

struct TDeroroStackEntry {
  uint8_t Kind = ekNone;
  TDeroroModuleInfo* Module = nullptr;  // not owned
  pid_t ThreadId = 0;
  bool OwnStack = true;  // false for an entry of a thread's creation stack
  bool ExceptionAddress = false;
  bool Leak = false;
  std::string LeakText;
  uint32_t LeakSize = 0, LeakCount = 0;
  uintptr_t Address = 0;
  std::string UnitName, ClassName, ProcedureName;
  uint32_t LineNumber = 0;
  uint32_t LineOffset = 0;
};

// At most MaxStackEntries entries; further ones are ignored.
constexpr int MaxStackEntries = 1025;
// The most bytes of stack one trace reads.
constexpr uintptr_t MaxTracedStack = 102400;

class TDeroroStackList {
public:
  int Count() const { return static_cast<int>(Items.size()); }
  TDeroroStackEntry& operator[](int index) { return *Items.at(static_cast<size_t>(index)); }
  const TDeroroStackEntry& operator[](int index) const { return *Items.at(static_cast<size_t>(index)); }
  void Clear() { Items.clear(); }
  void Delete(int index) { Items.erase(Items.begin() + index); }
  // False when the list is full.
  bool Add(std::unique_ptr<TDeroroStackEntry> entry);

private:
  std::vector<std::unique_ptr<TDeroroStackEntry>> Items;
};

// Fills module, kind and names of an entry from its address. The default
// uses the module records and their exported functions; the debug-data
// lookup installs itself here.
using TLocator = std::function<void(TDeroroStackEntry&)>;
void SetLocator(TLocator locator);
void LocateByExports(TDeroroStackEntry& entry);

// The start of the call instruction that ends at returnAddress, or 0 when
// the bytes before it hold none. For a direct call, target receives the
// called address (else 0).
uintptr_t CallStart(uintptr_t returnAddress, uintptr_t* target = nullptr);

// The executable segments of the loaded modules: a word of a stack that
// points anywhere else is no return address, whatever the bytes before it.
struct TCodeRanges {
  std::vector<std::pair<uintptr_t, uintptr_t>> Ranges;  // sorted
  bool Holds(uintptr_t address) const;
};
TCodeRanges CodeRanges();

struct TTraceParameters {
  uintptr_t FirstAddress = 0;  // the exception address, 0 for none
  uintptr_t StackStart = 0;    // lowest address scanned
  uintptr_t StackEnd = 0;      // highest address scanned
  uint8_t KindFilter = 0x1F;
  int SkipCount = -1, MaxCount = -1;
  bool FollowCallTargets = true;
  bool OwnStack = true;
  pid_t ThreadId = 0;
};

// Hides (kind 0) among the entries from first on: a located entry whose
// address comes again as the next or the one after in its module, and the
// entries between a procedure's start (line offset 0) and the entry of the
// same procedure further down the same thread's stack that called on.
void PostFilter(TDeroroStackList& list, int first);

// The end of the stack mapping that holds address (the mapping above it
// when address lies in a guard area), 0 when none does. Reads
// /proc/self/maps: not while another thread is parked.
uintptr_t StackTopOf(uintptr_t address);

// Appends one trace to list and post-filters the entries it added.
void Trace(TDeroroStackList& list, const TTraceParameters& parameters);
std::unique_ptr<TDeroroStackList> BuildStack(const TTraceParameters& parameters);

}  // namespace crashreport
