// What building a bug report costs: 40 threads of 30 frames, 300 modules
// and 400 processes (peak memory reported beside the time), and the
// instruction-length decoder's speed over this program's own code.
#include <benchmark/benchmark.h>
#include <link.h>

#include <memory>
#include <vector>

#include "BenchSupport.h"
#include "report/DisAsm.h"
#include "report/InstructionLength.h"
#include "report/ReportText.h"
#include "snapshot/Modules.h"
#include "ui/ModuleOptions.h"

using namespace crashreport;

namespace {

// A synthetic crash that owns all its data. Snapshot holds raw pointers to the options, stack,
// modules and processes beside it, so these must stay in place while it is used. The unique_ptr
// elements keep their addresses when the vectors grow, and Snapshot, declared last, is destroyed
// first.
struct TLargeCrash {
  TDeroroModuleOptions Options{""};
  TDeroroStackList Stack;
  std::vector<std::unique_ptr<TDeroroModuleInfo>> Modules;
  std::vector<std::unique_ptr<TDeroroProcessInfo>> Processes;
  TReportSnapshot Snapshot;
  TLargeCrash() {
    Options.SetLogFlags(0x30);
    for (int m = 0; m < 300; ++m) {
      auto module = std::make_unique<TDeroroModuleInfo>();
      // Modules start 0x100000 (1,048,576) bytes apart, more than the largest FileSize of 100,299,
      // so their ranges do not overlap.
      module->ModuleHandle = 0x7F0000000000 + uintptr_t(m) * 0x100000;
      module->FilePath = "/usr/lib/x86_64-linux-gnu/libmodule" + std::to_string(m) + ".so.1";
      module->FileVersion = "1." + std::to_string(m);
      module->FileSize = 100000 + uint32_t(m);
      module->LastModified = 46000 + m;
      Snapshot.Modules.push_back(module.get());
      Modules.push_back(std::move(module));
    }
    for (int p = 0; p < 400; ++p) {
      auto process = std::make_unique<TDeroroProcessInfo>();
      process->Pid = 1000 + p;
      process->ImagePath = "/usr/bin/process" + std::to_string(p);
      process->PriorityClass = NormalPriority;
      process->WorkingSet = 1 << 20;
      process->ThreadCount = 4;
      Snapshot.Processes.push_back(process.get());
      Processes.push_back(std::move(process));
    }
    for (int t = 0; t < 40; ++t) {
      // Every third thread, from 0 to 39, gets a class name; the last field is true for thread 0
      // alone.
      Snapshot.Threads.push_back({pid_t(100 + t), "Normal", t % 3 ? "" : "TWorker", "worker", t == 0});
      for (int f = 0; f < 30; ++f) {
        auto e = std::make_unique<TDeroroStackEntry>();
        e->Kind = ekLine;
        e->ThreadId = 100 + t;
        // Thirty frames span 29 * 16 = 464 bytes, less than the 1000 between threads, so all 1,200
        // addresses differ. Thread 1, frame 2 lies 1032 bytes past the base.
        e->Address = 0x555555554000 + uintptr_t(t * 1000 + f * 16);
        // Modules must be filled before this loop; f stays below 30, so the threads share the
        // first 30 modules.
        e->Module = Modules[size_t(f % 300)].get();
        e->UnitName = "TrendCommands.cpp";
        e->ClassName = "TMain";
        e->ProcedureName = "MannKendallClick" + std::to_string(f);
        e->LineNumber = 100 + uint32_t(f);
        e->LineOffset = 3;
        Stack.Add(std::move(e));
      }
    }
    Snapshot.Options = &Options;
    Snapshot.CallStack = &Stack;
    // The id of thread 0, which is 100 + 0 in both the thread list and its stack entries.
    Snapshot.ExceptionThreadId = 100;
    Snapshot.Registers = TRegisterValues{};
    Snapshot.StackBytes.assign(128, 'x');
    Snapshot.MemoryBytes.assign(256, 'y');
    for (auto& value : Snapshot.HeaderValues) value = "a header value";
  }
};

void BM_BuildReportText(benchmark::State& state) {
  TLargeCrash crash;
  // Made after the crash data, so the baseline includes that data and the peak shows only what
  // building the text adds.
  TPeakMemory peak;
  size_t length = 0;
  for (auto _ : state) {
    const TReportTexts texts = BuildReportText(crash.Snapshot);
    length = texts.BugReportText.size();
    benchmark::DoNotOptimize(length);
  }
  state.counters["report_bytes"] = double(length);
  peak.Report(state);
}
BENCHMARK(BM_BuildReportText)->Unit(benchmark::kMillisecond);

// Callback for dl_iterate_phdr, which visits the main program first and stops at a nonzero return.
// It stores the start and size of the first executable segment, and leaves the range null and
// empty if there is none.
int FirstCode(dl_phdr_info* info, size_t, void* data) {
  auto* range = static_cast<std::pair<const uint8_t*, size_t>*>(data);
  for (int i = 0; i < info->dlpi_phnum && !range->first; ++i)
    if (info->dlpi_phdr[i].p_type == PT_LOAD && (info->dlpi_phdr[i].p_flags & PF_X)) {
      // Segment addresses in the headers are relative to the load address, so dlpi_addr is added
      // to get the place in memory.
      range->first = reinterpret_cast<const uint8_t*>(info->dlpi_addr + info->dlpi_phdr[i].p_vaddr);
      range->second = info->dlpi_phdr[i].p_memsz;
    }
  return 1;  // the program only
}

void BM_InstructionLengths(benchmark::State& state) {
  std::pair<const uint8_t*, size_t> code{nullptr, 0};
  dl_iterate_phdr(FirstCode, &code);
  // Counts over all iterations, since the rate counter divides the total by the time of the whole
  // run.
  int64_t count = 0;
  for (auto _ : state) {
    for (size_t at = 0; at < code.second;) {
      const TInstructionLength i = InstructionLength(code.first + at, code.second - at);
      // An unrecognised byte is stepped over singly, so decoding resumes at the next one; such a
      // step is counted too.
      at += i.Recognised ? i.Length : 1;
      ++count;
    }
  }
  state.counters["instructions_per_second"] = benchmark::Counter(double(count), benchmark::Counter::kIsRate);
}
BENCHMARK(BM_InstructionLengths)->Unit(benchmark::kMillisecond);

// The listing's disassembly (text and length) over the same code.
void BM_Disassemble(benchmark::State& state) {
  std::pair<const uint8_t*, size_t> code{nullptr, 0};
  dl_iterate_phdr(FirstCode, &code);
  TDisAsm disasm(TCpuMode::Bits64);
  int64_t count = 0;
  std::string text;
  for (auto _ : state) {
    for (size_t at = 0; at < code.second;) {
      size_t length = 0;
      // The third argument is the run-time address of the instruction, so it moves on together
      // with the byte pointer.
      disasm.Disassemble(code.first + at, code.second - at, reinterpret_cast<uintptr_t>(code.first) + at, length, text);
      // The loop ends only if each call sets length to at least 1, as there is no one-byte
      // fallback here.
      at += length;
      ++count;
    }
  }
  state.counters["instructions_per_second"] = benchmark::Counter(double(count), benchmark::Counter::kIsRate);
}
BENCHMARK(BM_Disassemble)->Unit(benchmark::kMillisecond);

}  // namespace

BENCHMARK_MAIN();
