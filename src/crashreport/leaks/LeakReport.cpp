#include "leaks/LeakReport.h"

#include <sys/syscall.h>
#include <unistd.h>

#include <algorithm>
#include <cstdio>
#include <cstring>
#include <map>
#include <memory>
#include <string_view>
#include <tuple>
#include <unordered_map>

#include "ExceptionLog.h"
#include "capture/FatalSignals.h"
#include "report/AddressLookup.h"
#include "report/ElfSections.h"
#include "report/ReporterUtils.h"
#include "snapshot/CallStack.h"
#include "snapshot/Modules.h"
#include "snapshot/ObjectChecks.h"
#include "ui/InternalFailure.h"
#include "ui/ModuleOptions.h"

namespace crashreport {

namespace {

constexpr size_t MaxLeakText = 64;

// Known blocks that stay live past the report without being leaks of
// the program, by what the allocation stack shows:
// - the reporter's own state (its module records, options, debug data and
//   caches, made on first use and kept for the life of the process): a
//   frame of the reporter's code, which carries no lines for the report,
//   anywhere on the allocation stack;
// - Qt's and libstdc++'s one-time allocations (the classic locale, the
//   application's global statics, thread data, font and style caches):
//   made inside the libraries, whose code has no lines here, so the
//   allocation place below is not a line of the program;
// - libraries' statics made through the program's own code are matched
//   by the places below.
constexpr const char* KnownPlaces[] = {
    // Qt's application object keeps the program's event filters and
    // translators in lists that Qt frees in its library destructor.
    "qt_call_post_routines",
};

bool IsKnownPlace(const TDeroroStackEntry& place) {
  for (const char* known : KnownPlaces)
    if (place.ProcedureName == known) return true;
  return false;
}

// The standard library's allocation machinery (allocators, strings,
// containers, smart-pointer factories, std::function): the allocation
// place is the first frame after it.
bool IsLibraryFrame(const TDeroroStackEntry& e) {
  static constexpr std::string_view Headers[] = {
      "new_allocator.h", "allocator.h", "alloc_traits.h", "stl_vector.h", "vector.tcc", "basic_string.h",
      "basic_string.tcc", "unique_ptr.h", "shared_ptr.h", "shared_ptr_base.h", "allocated_ptr.h", "stl_tree.h",
      "stl_map.h", "stl_set.h", "stl_multimap.h", "hashtable.h", "hashtable_policy.h", "unordered_map.h",
      "unordered_set.h", "stl_list.h", "list.tcc", "stl_deque.h", "deque.tcc", "std_function.h", "stl_construct.h",
      "stl_uninitialized.h", "sstream.tcc", "stl_bvector.h", "stl_queue.h", "stl_stack.h", "functional",
      "memory", "string", "vector", "any", "regex.h", "regex_compiler.h", "regex_automaton.h"};
  auto starts = [](const std::string& text, std::string_view prefix) { return text.compare(0, prefix.size(), prefix) == 0; };
  if (e.Kind == ekLine)
    for (std::string_view header : Headers)
      if (e.UnitName == header) return true;
  return e.ClassName == "std" || starts(e.ClassName, "std::") || starts(e.ClassName, "__gnu_cxx") ||
         starts(e.ClassName, "__new_allocator") || starts(e.ProcedureName, "operator new");
}

// A frame of the reporter's own code (located without a line in the
// program's module).
bool IsReporterFrame(const TDeroroStackEntry& e) {
  return e.Kind == ekModule && e.Module && e.Module->ModuleHandle == CurrentModule();
}

class TLocations {
public:
  const TDeroroStackEntry& At(uintptr_t address) {
    auto found = FCache.find(address);
    if (found != FCache.end()) return *found->second;
    auto entry = std::make_unique<TDeroroStackEntry>();
    LocateAddress(address, 0, *entry, true, false);
    return *FCache.emplace(address, std::move(entry)).first->second;
  }
  uintptr_t CallOf(uintptr_t word) {
    auto found = FCalls.find(word);
    if (found != FCalls.end()) return found->second;
    // A stack also holds stale pointers to data; the bytes in front of one
    // can read as a call.
    const uintptr_t start = word && FCode.Holds(word - 1) ? CallStart(word) : 0;
    FCalls.emplace(word, start);
    return start;
  }

private:
  std::unordered_map<uintptr_t, std::unique_ptr<TDeroroStackEntry>> FCache;
  std::unordered_map<uintptr_t, uintptr_t> FCalls;
  const TCodeRanges FCode = CodeRanges();
};

// The calls among a stack's words (each return address becomes its call
// instruction), the others dropped.
std::vector<uintptr_t> PurgeStack(const uintptr_t (&words)[LeakStackDepth], TLocations& where) {
  std::vector<uintptr_t> calls;
  for (uintptr_t w : words)
    if (const uintptr_t call = where.CallOf(w)) calls.push_back(call);
  return calls;
}

std::string LeakClassName(const TLeakBlock& block) {
  if (block.Size < sizeof(void*) || !IsValidObject(block.Address)) return "Data";
  std::string name = SafeClassName(block.Address);
  return name.empty() ? "Data" : name.substr(0, MaxLeakText);
}

// The blocks an object's constructor allocated (and theirs, in turn) go
// into the object's leak: a later leak whose stack passes, at position 1
// to 33, through the call of the object's constructor in the function
// that allocated the object, followed by that function's caller.
bool IsSonOf(const TLeakGroup& object, const TLeakGroup& leak, TLocations& where) {
  if (object.Stack.size() < 2) return false;
  const TDeroroStackEntry& place = where.At(object.Stack[0]);
  std::string constructor = object.ClassName.substr(0, object.ClassName.find('<'));
  constructor = constructor.substr(constructor.rfind("::") == std::string::npos ? 0 : constructor.rfind("::") + 2);
  const size_t last = std::min<size_t>(leak.Stack.size() - 1, LeakStackDepth - 2);
  for (size_t k = 1; k <= last; ++k) {
    if (k + 1 >= leak.Stack.size() || leak.Stack[k + 1] != object.Stack[1] || leak.Stack[k] == object.Stack[0]) continue;
    const TDeroroStackEntry& call = where.At(leak.Stack[k]);
    if (call.Module != place.Module || call.ProcedureName != place.ProcedureName) continue;
    uintptr_t target = 0;
    if (!CallStart(leak.Stack[k] + 5, &target) || !target) continue;  // a direct call is 5 bytes long
    const TDeroroStackEntry& called = where.At(target);
    if (called.ProcedureName == constructor) return true;
  }
  return false;
}

void MergeSons(std::vector<TLeakGroup>& groups, TLocations& where) {
  std::vector<bool> merged(groups.size(), false);
  for (size_t i = 0; i < groups.size(); ++i) {
    if (merged[i] || groups[i].ClassName == "Data") continue;
    for (size_t j = i + 1; j < groups.size(); ++j)
      if (!merged[j] && IsSonOf(groups[i], groups[j], where)) {
        merged[j] = true;
        groups[i].Size += groups[j].Size;
        groups[i].Blocks.insert(groups[i].Blocks.end(), groups[j].Blocks.begin(), groups[j].Blocks.end());
      }
  }
  size_t kept = 0;
  for (size_t i = 0; i < groups.size(); ++i)
    if (!merged[i]) {
      if (kept != i) groups[kept] = std::move(groups[i]);
      ++kept;
    }
  groups.resize(kept);
}

}  // namespace

uint8_t ReadLeakOptions(const std::string& fileName) {
  std::string section;
  // Only the head: the options stand before the data.
  if (!ReadElfSection(fileName, ".dldata", section, 16) || section.size() < 16) return 0;
  uint32_t signature;
  uint16_t version;
  std::memcpy(&signature, section.data(), 4);
  std::memcpy(&version, section.data() + 4, 2);
  if (version >= 600 && version <= 602) version = uint16_t(version * 10);
  if ((signature != 0x100FAB10 && signature != 0x000FAB10) || version < 6000) return 0;
  return uint8_t(section[14]);
}

std::vector<TLeakGroup> GroupLeaks(const std::vector<TLeakBlock>& blocks, uint8_t options) {
  (void)options;
  TLocations where;
  std::vector<TLeakGroup> groups;
  // (place, size, class) -> group
  std::map<std::tuple<uintptr_t, size_t, std::string>, size_t> index;
  int counted = 0;
  for (const TLeakBlock& block : blocks) {
    if (counted >= MaxReportedLeaks) break;
    std::vector<uintptr_t> stack = PurgeStack(block.RawStack, where);
    if (stack.empty()) stack = PurgeStack(block.FrameStack, where);
    // The allocation place: the first frame outside the allocators.
    size_t first = 0;
    while (first < stack.size() && IsLibraryFrame(where.At(stack[first]))) ++first;
    stack.erase(stack.begin(), stack.begin() + std::ptrdiff_t(first));
    // Without a line at the allocation place the block is a library's or
    // the reporter's own (their code carries no lines for the report).
    if (stack.empty()) continue;
    const TDeroroStackEntry& place = where.At(stack.front());
    if (place.Kind != ekLine || IsKnownPlace(place)) continue;
    const std::vector<uintptr_t> frames = PurgeStack(block.FrameStack, where);
    auto reporters = [&where](const std::vector<uintptr_t>& calls) {
      return std::any_of(calls.begin(), calls.end(), [&where](uintptr_t a) { return IsReporterFrame(where.At(a)); });
    };
    if (reporters(stack) || reporters(frames)) continue;
    ++counted;
    std::string cls = LeakClassName(block);
    auto key = std::make_tuple(stack.front(), block.Size, cls);
    auto found = index.find(key);
    if (found == index.end()) {
      index.emplace(key, groups.size());
      TLeakGroup group;
      group.ClassName = std::move(cls);
      group.Size = block.Size;
      group.Count = 1;
      group.Stack = std::move(stack);
      group.Blocks.push_back(block.Address);
      groups.push_back(std::move(group));
    } else {
      TLeakGroup& group = groups[found->second];
      group.Size += block.Size;
      ++group.Count;
      group.Blocks.push_back(block.Address);
    }
  }
  if (options & LeakMergeSons) MergeSons(groups, where);
  return groups;
}

std::vector<const void*> ReportLeaks(const std::vector<TLeakBlock>& blocks, uint8_t options) noexcept {
  std::vector<const void*> reported;
  try {
    if (!ReporterStarted()) return reported;
    const std::vector<TLeakGroup> groups = GroupLeaks(blocks, options);
    if (groups.empty()) return reported;
    TLocations where;
    auto list = std::make_unique<TDeroroStackList>();
    uint64_t totalSize = 0, totalCount = 0;
    uintptr_t common = 0;
    bool first = true;
    for (const TLeakGroup& g : groups) {
      bool kept = false;
      for (uintptr_t address : g.Stack) {
        const TDeroroStackEntry& located = where.At(address);
        if (located.Kind < ekProcedure) continue;
        auto entry = std::make_unique<TDeroroStackEntry>(located);
        entry->ThreadId = 0;
        entry->OwnStack = true;
        entry->ExceptionAddress = !kept;
        entry->Leak = true;
        entry->LeakText = g.ClassName;
        entry->LeakSize = uint32_t(std::min<uint64_t>(g.Size, UINT32_MAX));
        entry->LeakCount = g.Count;
        kept = true;
        if (!list->Add(std::move(entry))) break;
      }
      totalSize += g.Size;
      totalCount += g.Count;
      common = first ? g.Stack.front() : (common == g.Stack.front() ? common : 0);
      first = false;
      reported.insert(reported.end(), g.Blocks.begin(), g.Blocks.end());
    }
    TDeroroModuleOptions& own = CurrentDeroroLogOptions();
    // The assembler and CPU sections say nothing about a leak.
    own.SetLogFlags(uint8_t(own.LogFlags() & ~0x20));
    const std::string message = own.GetText(105) + ": " + own.GetText(108) + "=" + std::to_string(totalSize) + " - " +
                                own.GetText(109) + "=" + std::to_string(totalCount);
    EMemoryLeak leak(message);
    THandleRequest request;
    request.Object = &leak;
    request.Type = &typeid(leak);
    request.Address = common;
    request.Module = CurrentModule();
    request.ReadyStack = list.release();
    request.NoHandOver = true;
    HandleRaisedException(request);
  } catch (const std::exception& e) {
    TFailure failure;
    failure.IsException = true;
    failure.Message = e.what();
    ReportInternalFailure("ReportLeaks", failure);
  } catch (...) {
    ReportInternalFailure("ReportLeaks", TFailure{});
  }
  return reported;
}

void ReportMemoryError(TMemoryError error, const void* block, uintptr_t returnAddress, uintptr_t stackPosition) noexcept {
  const bool overrun = error == TMemoryError::Overrun;
  try {
    // Not from the handler thread: the thread it works for holds the
    // handling lock and waits for it.
    if (ReporterStarted() && HandlerThreadId() != pid_t(::syscall(SYS_gettid))) {
      const std::string text = CurrentDeroroLogOptions().GetText(overrun ? 155 : 154);
      THandleRequest request;
      request.Address = returnAddress;
      request.AddressIsReturnAddress = true;
      request.RaisePosition = stackPosition;
      request.Module = CurrentModule();
      if (overrun) {
        EMemoryOverrun e(text);
        request.Object = &e;
        request.Type = &typeid(e);
        HandleRaisedException(request);
      } else {
        EMultiFree e(text);
        request.Object = &e;
        request.Type = &typeid(e);
        HandleRaisedException(request);
      }
      return;
    }
  } catch (...) {
  }
  // No reporter (yet or any more): one line on standard error.
  char line[160];
  const int n = std::snprintf(line, sizeof line, "%s: block %p, released at %p\n",
                              overrun ? "Memory Overrun leak." : "Multi Free memory leak.", block,
                              reinterpret_cast<void*>(returnAddress));
  if (n > 0) (void)!::write(2, line, size_t(std::min<int>(n, int(sizeof line) - 1)));
}

}  // namespace crashreport
