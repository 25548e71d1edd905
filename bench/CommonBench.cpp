// Speed of the shared routines that the analyses and reports call in their
// inner loops: the one sort, lowess, the dot-product kernel and the
// formatting of reported numbers. bench/peers runs the sort and lowess
// beside numpy and R on the same data.
#include <benchmark/benchmark.h>

#include <charconv>
#include <cmath>
#include <cstdio>
#include <string>
#include <vector>

#include "BenchSupport.h"
#include "NumberFormat.h"
#include "Smoothing.h"
#include "Sorting.h"

namespace {
// Keys of the sort cases: distinct values, values with ties (a tenth of a
// unit on 0..100), two levels alternating row by row (two sites
// interleaved), which the halving gaps of the sort procedure find hardest
// at powers of two, and two levels at random (a value above or below a
// detection limit).
enum TSortPattern { kDistinct, kTies, kTwoLevels, kTwoLevelsAtRandom };

TDynamicDoubleArray SortKeys(int pattern, int n) {
  TDynamicDoubleArray a(n);
  for (int i = 0; i < n; ++i) {
    if (pattern == kDistinct) a[i] = 100 * Uniform(1, i);
    else if (pattern == kTies) a[i] = RoundTo(100 * Uniform(1, i), 10);
    else if (pattern == kTwoLevels) a[i] = i % 2;
    else a[i] = Uniform(1, i) < 0.5 ? 0 : 1;
  }
  return a;
}

void BM_SortDoublesWithDoubles(benchmark::State& state) {
  const int n = static_cast<int>(state.range(1));
  const TDynamicDoubleArray key = SortKeys(static_cast<int>(state.range(0)), n);
  TDynamicDoubleArray companion(n);
  for (int i = 0; i < n; ++i) companion[i] = i;
  const TPeakMemory memory;
  {
    // One sort before the clock: the scratch pool keeps the working arrays
    // from one call to the next, as it does in the program, so the clock
    // sees the sort and not the first touch of fresh pages (which on a
    // virtual machine can take several times the sort itself).
    TDynamicDoubleArray k = key.Copy(), c = companion.Copy();
    SortDoublesWithDoubles(k, c);
  }
  for (auto _ : state) {
    state.PauseTiming();
    TDynamicDoubleArray k = key.Copy(), c = companion.Copy();
    state.ResumeTiming();
    SortDoublesWithDoubles(k, c);
    benchmark::DoNotOptimize(k.data());
  }
  memory.Report(state);
  state.SetComplexityN(n);
}
BENCHMARK(BM_SortDoublesWithDoubles)
    ->ArgNames({"pattern", "n"})
    ->ArgsProduct({{kDistinct, kTies, kTwoLevels, kTwoLevelsAtRandom}, {65535, 65536, 1 << 18, 1000000, 1 << 20}})
    ->Unit(benchmark::kMillisecond);

// y = sin(x / 10) + x / 50 plus noise, x uniform on 0..100.
void LowessData(int n, TDynamicDoubleArray& x, TDynamicDoubleArray& y) {
  x = TDynamicDoubleArray(n);
  y = TDynamicDoubleArray(n);
  for (int i = 0; i < n; ++i) {
    x[i] = 100 * Uniform(3, i);
    y[i] = std::sin(x[i] / 10) + x[i] / 50 + 0.3 * Normal(4, i);
  }
}

void BM_Lowess(benchmark::State& state) {
  TDynamicDoubleArray x, y;
  LowessData(static_cast<int>(state.range(0)), x, y);
  const TPeakMemory memory;
  for (auto _ : state) {
    TDynamicDoubleArray ys, rw;
    Lowess(x, y, 2, 0.5, ys, rw);
    benchmark::DoNotOptimize(ys.data());
  }
  memory.Report(state);
}
BENCHMARK(BM_Lowess)->Arg(100)->Arg(1000)->Arg(10000)->Arg(100000)->Unit(benchmark::kMillisecond);

void BM_Ddot(benchmark::State& state) {
  const int n = static_cast<int>(state.range(0));
  TDynamicDoubleArray x(n + 1), y(n + 1);
  for (int i = 0; i <= n; ++i) {
    x[i] = Uniform(5, i);
    y[i] = Uniform(6, i);
  }
  for (auto _ : state) benchmark::DoNotOptimize(Ddot(n, x, 1, y, 1));
}
BENCHMARK(BM_Ddot)->Arg(1000)->Arg(100000);

// Numbers as reports hold them: magnitudes from 1e-4 to 1e7, either sign,
// written with 4 decimals and 10 significant digits; beside them the C
// library's fixed notation and std::to_chars with the same decimals (which
// neither limit the significant digits nor round halves away from zero).
constexpr int kFormatCount = 1000000;
constexpr int kFormatDecimals = 4;

std::vector<double> FormatValues() {
  std::vector<double> v(kFormatCount);
  for (int i = 0; i < kFormatCount; ++i)
    v[i] = (Uniform(7, i) - 0.5) * std::pow(10.0, static_cast<int>(12 * Uniform(8, i)) - 4);
  return v;
}

void BM_FormatNumber(benchmark::State& state) {
  const std::vector<double> values = FormatValues();
  for (auto _ : state)
    for (double v : values) benchmark::DoNotOptimize(FormatNumber(v, kFormatDecimals, ReportPrecision));
  state.SetItemsProcessed(state.iterations() * kFormatCount);
}
BENCHMARK(BM_FormatNumber)->Unit(benchmark::kMillisecond);

void BM_FormatNumberSnprintf(benchmark::State& state) {
  const std::vector<double> values = FormatValues();
  char buffer[400];
  for (auto _ : state)
    for (double v : values) {
      std::snprintf(buffer, sizeof buffer, "%.*f", kFormatDecimals, v);
      benchmark::DoNotOptimize(std::string(buffer));
    }
  state.SetItemsProcessed(state.iterations() * kFormatCount);
}
BENCHMARK(BM_FormatNumberSnprintf)->Unit(benchmark::kMillisecond);

void BM_FormatNumberToChars(benchmark::State& state) {
  const std::vector<double> values = FormatValues();
  char buffer[400];
  for (auto _ : state)
    for (double v : values) {
      const auto result = std::to_chars(buffer, buffer + sizeof buffer, v, std::chars_format::fixed, kFormatDecimals);
      benchmark::DoNotOptimize(std::string(buffer, result.ptr));
    }
  state.SetItemsProcessed(state.iterations() * kFormatCount);
}
BENCHMARK(BM_FormatNumberToChars)->Unit(benchmark::kMillisecond);

// The reference conversion from the full exact expansion, which every
// call made before.
void BM_FormatNumberExactly(benchmark::State& state) {
  const std::vector<double> values = FormatValues();
  for (auto _ : state)
    for (int i = 0; i < kFormatCount; i += 10)
      benchmark::DoNotOptimize(FormatNumberExactly(values[i], kFormatDecimals, ReportPrecision));
  state.SetItemsProcessed(state.iterations() * kFormatCount / 10);
}
BENCHMARK(BM_FormatNumberExactly)->Unit(benchmark::kMillisecond);
}  // namespace
