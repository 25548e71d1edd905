// Speed and memory of the trend engines on long dated records with ties,
// descriptive statistics and the Kruskal-Wallis test. peak_MB is each
// case's own peak of allocated memory (BenchSupport.h). bench/peers runs
// the cases beside scipy, numpy and R on the same data.
#include <benchmark/benchmark.h>

#include <cmath>
#include <cstdint>
#include <vector>

#include "BenchSupport.h"
#include "DateTime.h"
#include "Kendall.h"
#include "Kruskal.h"
#include "MannKendall.h"
#include "PairwiseSlopes.h"
#include "Statistics.h"

namespace {

// A noisy rising record with a yearly cycle: values rounded to 0.1 (many
// ties), about three samples every eight days (some days twice). The noise
// is the golden-ratio sequence, so other programs can rebuild the series.
void Record(int n, TDynamicDoubleArray& x, TDynamicDateArray& t) {
  x = TDynamicDoubleArray(n);
  t = TDynamicDateArray(n);
  for (int i = 0; i < n; ++i) {
    const double noise = std::fmod(i * 0.6180339887498949, 1.0);
    t[i] = 25000 + std::floor(i * 0.37);
    x[i] = std::round(10 * (5 + std::sin(t[i] * 2 * M_PI / 365.25) + 2 * noise + i * 1e-5)) / 10;
  }
}

void BM_MannKendall(benchmark::State& state) {
  TDynamicDoubleArray x;
  TDynamicDateArray t;
  Record(static_cast<int>(state.range(0)), x, t);
  const TPeakMemory memory;
  for (auto _ : state) {
    TMannKendall mk;
    mk.Values = x;
    mk.Dates = t;
    mk.Compute();
    benchmark::DoNotOptimize(mk.UpperLimit);
  }
  memory.Report(state);
}
BENCHMARK(BM_MannKendall)->Arg(500)->Arg(5000)->Arg(100000)->Arg(300000)->Arg(1000000)->Unit(benchmark::kMillisecond);

// Kendall's S and its tie-corrected variance alone on the same record (the
// peers: scipy's kendalltau, and numpy's unique for the tie counts).
void BM_KendallSAndVariance(benchmark::State& state) {
  TDynamicDoubleArray x;
  TDynamicDateArray t;
  const int n = static_cast<int>(state.range(0));
  Record(n, x, t);
  const TPeakMemory memory;
  std::vector<double> sorted;
  for (auto _ : state) {
    const int64_t s = KendallSBySorting(x.data(), t.data(), n, sorted);
    int ties = 0;
    benchmark::DoNotOptimize(TMannKendall::VarianceOfSorted(sorted.data(), n, ties) + static_cast<double>(s));
  }
  memory.Report(state);
}
BENCHMARK(BM_KendallSAndVariance)->Arg(1000000)->Unit(benchmark::kMillisecond);

void BM_SeasonalKendall(benchmark::State& state) {
  // Fifty years of daily values from 1950.
  const int n = 18262;
  TDynamicDoubleArray x(n);
  TDynamicDateArray t(n);
  const double start = EncodeDate(1950, 1, 1);
  for (int i = 0; i < n; ++i) {
    t[i] = start + i;
    x[i] = std::round(10 * (5 + std::sin(i * 2 * M_PI / 365.25) + 2 * std::fmod(i * 0.6180339887498949, 1.0) +
                            i * 1e-5)) / 10;
  }
  const TPeakMemory memory;
  for (auto _ : state) {
    TKendall k;
    k.Values = x;
    k.Dates = t;
    k.Seasons = {101, 201, 301, 401, 501, 601, 701, 801, 901, 1001, 1101, 1201};
    k.Compute();
    benchmark::DoNotOptimize(k.CorrectedP);
  }
  memory.Report(state);
}
BENCHMARK(BM_SeasonalKendall)->Unit(benchmark::kMillisecond);

// Sen slope and its limits (the order statistics a trend test asks for)
// when the slopes pile up on few values: every point on one line, integer
// steps of one a year on daily dates, decimals on one line (whose
// differences round, so the slopes scatter over a few last places), and a
// steep daily trend in tenths, x = round(10 (0.05 i + 0.3 e)) / 10 with e
// nearly normal (a twentieth of all slopes on the median's exact value).
enum TPileKind { kCollinear, kYearlySteps, kCollinearDecimals, kSteepTenths };

void PiledSeries(int kind, int n, std::vector<double>& x, std::vector<double>& t) {
  x.resize(n);
  t.resize(n);
  for (int i = 0; i < n; ++i) {
    if (kind == kCollinear) {
      x[i] = 2.0 * i;
      t[i] = 36000 + i;
    } else if (kind == kYearlySteps) {
      x[i] = std::round(i / 365.0);
      t[i] = i;
    } else if (kind == kCollinearDecimals) {
      x[i] = 3 + 0.1 * i;
      t[i] = 40000 + i;
    } else {
      x[i] = RoundTo(0.05 * i + 0.3 * Normal(9, i), 10);
      t[i] = i;
    }
  }
}

void BM_PiledSlopes(benchmark::State& state) {
  std::vector<double> x, t;
  const int n = static_cast<int>(state.range(1));
  PiledSeries(static_cast<int>(state.range(0)), n, x, t);
  const TPeakMemory memory;
  for (auto _ : state) {
    TPairwiseSlopes slopes;
    slopes.AddSeries(x.data(), t.data(), n);
    const int64_t count = slopes.Count();
    for (int64_t k : {count / 2 - 1, count / 2, count / 40, count / 40 + 1, count - count / 40})
      benchmark::DoNotOptimize(slopes.OrderStatistic(k));
  }
  memory.Report(state);
}
BENCHMARK(BM_PiledSlopes)
    ->ArgNames({"kind", "n"})
    ->Args({kCollinear, 20000})
    ->Args({kCollinear, 100000})
    ->Args({kYearlySteps, 20000})
    ->Args({kYearlySteps, 100000})
    ->Args({kCollinearDecimals, 5000})
    ->Args({kCollinearDecimals, 20000})
    ->Args({kCollinearDecimals, 100000})
    ->Args({kSteepTenths, 5000})
    ->Args({kSteepTenths, 100000})
    ->Unit(benchmark::kMillisecond);

// The whole Mann-Kendall test (S, its variance with ties, Sen slope and
// limits) on the steep daily trend in tenths, up to a million days.
void BM_MannKendallSteepTenths(benchmark::State& state) {
  std::vector<double> x, t;
  const int n = static_cast<int>(state.range(0));
  PiledSeries(kSteepTenths, n, x, t);
  const TDynamicDoubleArray values = TDynamicDoubleArray::FromVector(x);
  const TDynamicDateArray dates = TDynamicDateArray::FromVector(t);
  const TPeakMemory memory;
  for (auto _ : state) {
    TMannKendall mk;
    mk.Values = values.Copy();
    mk.Dates = dates;
    mk.Compute();
    benchmark::DoNotOptimize(mk.UpperLimit);
  }
  memory.Report(state);
}
BENCHMARK(BM_MannKendallSteepTenths)->Arg(100000)->Arg(300000)->Arg(1000000)->Unit(benchmark::kMillisecond)->Iterations(1);

// Descriptive statistics of one variable of 1,000,000 rows (undated): mean,
// median, SD, lag-1 correlation, extremes and quartiles, from the column
// the command gives the engine.
void BM_DescriptiveStatistics(benchmark::State& state) {
  const int n = static_cast<int>(state.range(0));
  TStatistics stats;
  stats.Columns = TDynamicDoubleDoublearray(1);
  stats.Columns[0] = TDynamicDoubleArray(n);
  for (int i = 0; i < n; ++i) stats.Columns[0][i] = 10 + 3 * Normal(11, i);
  const TPeakMemory memory;
  for (auto _ : state) {
    stats.Compute(0);
    benchmark::DoNotOptimize(stats.P75[0][0]);
  }
  memory.Report(state);
  state.counters["bytes_per_value"] =
      benchmark::Counter(state.counters["peak_MB"] * 1024 * 1024 / n, benchmark::Counter::kDefaults);
}
BENCHMARK(BM_DescriptiveStatistics)->Arg(1000000)->Unit(benchmark::kMillisecond);

// Kruskal-Wallis of 1,000,000 values in 10 groups (group i mod 10, shifted
// by a tenth of its number): continuous values, and the same in tenths
// (many ties, so the sort's tie order is computed).
void BM_Kruskal(benchmark::State& state) {
  const int n = static_cast<int>(state.range(1));
  const bool tenths = state.range(0) == 1;
  TDynamicDoubleArray values(n);
  TDynamicIntegerArray groups(n);
  for (int i = 0; i < n; ++i) {
    groups[i] = i % 10;
    values[i] = Normal(12, i) + 0.1 * (i % 10);
    if (tenths) values[i] = RoundTo(values[i], 10);
  }
  TKruskal kruskal;
  kruskal.CategoryNames = TDynamicStringArray(10);
  const TPeakMemory memory;
  for (auto _ : state) {
    state.PauseTiming();
    kruskal.Values = values.Copy();
    kruskal.CategoryIndex = groups.Copy();
    state.ResumeTiming();
    kruskal.Compute();
    benchmark::DoNotOptimize(kruskal.P);
  }
  memory.Report(state);
}
BENCHMARK(BM_Kruskal)->ArgNames({"tenths", "n"})->Args({0, 1000000})->Args({1, 1000000})->Unit(benchmark::kMillisecond);

}  // namespace
