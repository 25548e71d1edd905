// What locating a crash's addresses costs: one lookup in the program's own
// embedded debug data, in its DWARF through libdw and in a library's
// exports, each the first time (source opened) and warm; the scan of a
// 100 KB stack; and reading the embedded data when a module is first met.
#include <benchmark/benchmark.h>

#include <unistd.h>

#include <cstring>
#include <random>
#include <vector>

#include "report/AddressLookup.h"
#include "report/DwarfDebugInfo.h"
#include "report/EmbeddedData.h"
#include "report/OwnDebugData.h"
#include "report/ReporterUtils.h"
#include "snapshot/CallStack.h"
#include "snapshot/Modules.h"
#include "ui/ModuleOptions.h"

using namespace crashreport;

namespace {

// Not inlined, so that Caller below holds a real call instruction for the stack scan to find.
__attribute__((noinline)) int Target(int x) { return x * 3 + 1; }

// Two bytes past the entry, so a lookup has to match an address inside the function and not merely
// its first byte.
uintptr_t OwnAddress() { return reinterpret_cast<uintptr_t>(&Target) + 2; }

void BM_LocateOwnDataWarm(benchmark::State& state) {
  TDeroroStackEntry entry;
  // This untimed lookup opens the debug data, so the loop measures only repeated ones. It also
  // shows whether the data is there: unless a source line was found, the benchmark is skipped with
  // an error and its loop doesn't run.
  LocateAddress(OwnAddress(), 0, entry, true, false);
  if (entry.Kind != ekLine) state.SkipWithError("the program carries no own debug data");
  for (auto _ : state) {
    LocateAddress(OwnAddress(), 0, entry, true, false);
    benchmark::DoNotOptimize(entry.LineNumber);
  }
}
BENCHMARK(BM_LocateOwnDataWarm);

// Each round builds a new module record, so the embedded data is read again every time. The entry
// only points at the record, which therefore has to outlive it.
void BM_LocateOwnDataFirst(benchmark::State& state) {
  const TModuleHandle module = ModuleOfAddress(reinterpret_cast<const void*>(&Target));
  for (auto _ : state) {
    TDeroroModuleInfo record;
    record.ModuleHandle = module;
    record.FilePath = ModuleFileName(module);
    record.ModuleOptions = std::make_unique<TDeroroModuleOptions>(record.FilePath);
    LoadEmbeddedData(record, false);
    TDeroroStackEntry entry;
    entry.Module = &record;
    benchmark::DoNotOptimize(LocateInOwnDebugData(OwnAddress(), entry));
  }
}
BENCHMARK(BM_LocateOwnDataFirst)->Unit(benchmark::kMillisecond);

// The reader is constructed inside the loop, so each round pays for a new one as well as for its
// first lookup. Finding the module and its file name stays outside the timing.
void BM_LocateDwarfFirst(benchmark::State& state) {
  const TModuleHandle module = ModuleOfAddress(reinterpret_cast<const void*>(&Target));
  const std::string file = ModuleFileName(module);
  for (auto _ : state) {
    TDLDebugInfoDwarf dwarf(module, file);
    TDLLocationInfo info;
    benchmark::DoNotOptimize(dwarf.LookupAddress(OwnAddress(), info));
  }
}
BENCHMARK(BM_LocateDwarfFirst)->Unit(benchmark::kMillisecond);

void BM_LocateDwarfWarm(benchmark::State& state) {
  const TModuleHandle module = ModuleOfAddress(reinterpret_cast<const void*>(&Target));
  TDLDebugInfoDwarf dwarf(module, ModuleFileName(module));
  TDLLocationInfo info;
  // The first lookup is made here, before the timing, with the same reader that the loop goes on
  // using.
  if (!dwarf.LookupAddress(OwnAddress(), info)) state.SkipWithError("no DWARF");
  for (auto _ : state) benchmark::DoNotOptimize(dwarf.LookupAddress(OwnAddress(), info));
}
BENCHMARK(BM_LocateDwarfWarm);

void BM_LocateExports(benchmark::State& state) {
  // One byte past the entry of getpid, again an address within a function.
  const auto address = reinterpret_cast<uintptr_t>(&::getpid) + 1;
  TDeroroModuleInfo* module = ModulesList().FindModuleRecordByAddress(reinterpret_cast<const void*>(address));
  for (auto _ : state) {
    TDeroroStackEntry entry;
    int index = 0;
    // The index is used only when the search succeeds. The timing covers the search and the
    // parsing of the name found, as the module record is fetched once before the loop.
    if (FindExportIndex(address, *module, index)) ParseExportName(module->ExportedFunctions[size_t(index)].FunctionName, entry);
    benchmark::DoNotOptimize(entry.Kind);
  }
}
BENCHMARK(BM_LocateExports);

void BM_ReadExportsFirst(benchmark::State& state) {
  const auto address = reinterpret_cast<uintptr_t>(&::getpid);
  const TModuleHandle module = ModuleOfAddress(reinterpret_cast<const void*>(address));
  const std::string file = ModuleFileName(module);
  for (auto _ : state) benchmark::DoNotOptimize(ReadExports(file, module).size());
}
BENCHMARK(BM_ReadExportsFirst)->Unit(benchmark::kMillisecond);

// 100 KB of stack: random words with a return address every 64 words.
__attribute__((noinline)) void Caller() { benchmark::DoNotOptimize(Target(3)); }

void BM_ScanStack100K(benchmark::State& state) {
  // With 8-byte words this is 102,400 / 8 = 12,800 words, of which 12,800 / 64 = 200 become return
  // addresses below.
  std::vector<uintptr_t> stack(100 * 1024 / sizeof(uintptr_t));
  std::mt19937_64 random(7);
  for (auto& word : stack) word = random();
  // The return address of Caller's call of Target.
  uintptr_t returnAddress = 0;
  // Tries each byte address in the first 64 bytes of Caller until CallStart reports a call for it,
  // which spares the benchmark any knowledge of how long the instructions are.
  for (auto at = reinterpret_cast<uintptr_t>(&Caller); at < reinterpret_cast<uintptr_t>(&Caller) + 64; ++at)
    if (CallStart(at)) {
      returnAddress = at;
      break;
    }
  for (size_t i = 0; i < stack.size(); i += 64) stack[i] = returnAddress;
  // Done before the first BuildStack, so that all scans run under the same conditions.
  InstallAddressLookup();
  TTraceParameters parameters;
  parameters.StackStart = reinterpret_cast<uintptr_t>(stack.data());
  // The end is the address of the last word, not the one past it: with 8-byte words, start +
  // 102,392.
  parameters.StackEnd = parameters.StackStart + stack.size() * sizeof(uintptr_t) - sizeof(uintptr_t);
  for (auto _ : state) {
    const auto list = BuildStack(parameters);
    benchmark::DoNotOptimize(list->Count());
  }
  // One more scan after the timing, to show how many entries the planted stack yields.
  state.counters["entries"] = double(BuildStack(parameters)->Count());
}
BENCHMARK(BM_ScanStack100K)->Unit(benchmark::kMillisecond);

}  // namespace

BENCHMARK_MAIN();
