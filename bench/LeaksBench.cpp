// new/delete with leak checking off and on. Off still goes through the
// replaced operators (a plain malloc and free); on, each block gets its
// header, two stacks, a guard and a record, and each release is checked
// and waits in the quarantine. The "off" cases run first: once blocks have
// been checked, every release looks them up.
#include <benchmark/benchmark.h>

#include <memory>
#include <vector>

extern "C" void QuillLeakCheckerWrap(bool on);

namespace {

__attribute__((noinline)) void* Allocate(size_t size) { return ::operator new(size); }

void NewDelete(benchmark::State& state, bool checking) {
  QuillLeakCheckerWrap(checking);
  const auto size = size_t(state.range(0));
  for (auto _ : state) {
    void* p = Allocate(size);
    benchmark::DoNotOptimize(p);
    ::operator delete(p);
  }
  QuillLeakCheckerWrap(false);
}

// Many live blocks at once, freed in the order they were made.
void Batch(benchmark::State& state, bool checking) {
  QuillLeakCheckerWrap(checking);
  std::vector<void*> blocks(size_t(state.range(0)));
  for (auto _ : state) {
    for (void*& p : blocks) p = Allocate(48);
    for (void* p : blocks) ::operator delete(p);
  }
  state.SetItemsProcessed(int64_t(state.iterations()) * state.range(0));
  QuillLeakCheckerWrap(false);
}

void NewDeleteOff(benchmark::State& state) { NewDelete(state, false); }
void BatchOff(benchmark::State& state) { Batch(state, false); }
void NewDeleteOn(benchmark::State& state) { NewDelete(state, true); }
void BatchOn(benchmark::State& state) { Batch(state, true); }

}  // namespace

BENCHMARK(NewDeleteOff)->Arg(16)->Arg(256)->Arg(4096);
BENCHMARK(BatchOff)->Arg(1000)->Arg(100000);
BENCHMARK(NewDeleteOn)->Arg(16)->Arg(256)->Arg(4096);
BENCHMARK(BatchOn)->Arg(1000)->Arg(100000);
BENCHMARK_MAIN();
