// A throw caught depth frames up, with the reporter's throw record (the
// registers and a copy of the used stack) taken or not. The program always
// defines __cxa_throw, so "off" is the forwarding alone.
#include <benchmark/benchmark.h>

#include <stdexcept>

#include "RaiseHooks.h"

namespace {

__attribute__((noinline)) int Descend(int depth) {
  if (depth == 0) throw std::runtime_error("bench");
  benchmark::DoNotOptimize(depth);
  return Descend(depth - 1) + 1;
}

void ThrowAndCatch(benchmark::State& state, bool recording) {
  crashreport::EnableThrowRecording(recording);
  const int depth = int(state.range(0));
  for (auto _ : state) {
    try {
      benchmark::DoNotOptimize(Descend(depth));
    } catch (const std::exception& e) {
      benchmark::DoNotOptimize(e.what());
    }
  }
  crashreport::EnableThrowRecording(false);
}

void BM_ThrowCatchReporterOff(benchmark::State& state) { ThrowAndCatch(state, false); }
void BM_ThrowCatchReporterOn(benchmark::State& state) { ThrowAndCatch(state, true); }

}  // namespace

BENCHMARK(BM_ThrowCatchReporterOff)->Arg(10)->Arg(100)->Arg(1000);
BENCHMARK(BM_ThrowCatchReporterOn)->Arg(10)->Arg(100)->Arg(1000);
BENCHMARK_MAIN();
