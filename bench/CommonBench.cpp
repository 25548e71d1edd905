// Speed of the shared numeric routines that the analyses call in their
// inner loops: the one Shell sort, lowess and the dot-product kernel.
#include <benchmark/benchmark.h>

#include <cmath>
#include <random>

#include "Smoothing.h"
#include "Sorting.h"

namespace {
TDynamicDoubleArray RandomValues(int n, unsigned seed) {
  std::mt19937 gen(seed);
  std::uniform_real_distribution<double> u(0, 100);
  TDynamicDoubleArray a(n);
  for (double& v : a) v = u(gen);
  return a;
}
}  // namespace

static void BM_SortDoublesWithDoubles(benchmark::State& state) {
  const int n = static_cast<int>(state.range(0));
  const TDynamicDoubleArray key = RandomValues(n, 1), companion = RandomValues(n, 2);
  for (auto _ : state) {
    TDynamicDoubleArray k = key.Copy(), c = companion.Copy();
    SortDoublesWithDoubles(k, c);
    benchmark::DoNotOptimize(k.data());
  }
  state.SetComplexityN(n);
}
BENCHMARK(BM_SortDoublesWithDoubles)->RangeMultiplier(10)->Range(100, 100000)->Complexity();

static void BM_Lowess(benchmark::State& state) {
  const int n = static_cast<int>(state.range(0));
  const TDynamicDoubleArray x = RandomValues(n, 3);
  TDynamicDoubleArray y(n);
  for (int i = 0; i < n; ++i) y[i] = std::sin(x[i] / 10) + x[i] / 50;
  for (auto _ : state) {
    TDynamicDoubleArray ys, rw;
    Lowess(x, y, 2, 0.5, ys, rw);
    benchmark::DoNotOptimize(ys.data());
  }
}
BENCHMARK(BM_Lowess)->Arg(100)->Arg(1000)->Arg(10000);

static void BM_Ddot(benchmark::State& state) {
  const int n = static_cast<int>(state.range(0));
  const TDynamicDoubleArray x = RandomValues(n + 1, 4), y = RandomValues(n + 1, 5);
  for (auto _ : state) benchmark::DoNotOptimize(Ddot(n, x, 1, y, 1));
}
BENCHMARK(BM_Ddot)->Arg(1000)->Arg(100000);
