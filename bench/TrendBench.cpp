// Speed and memory of the trend engines on long dated records with ties.
// The counter maxrss_MB is the process's peak resident size after the runs.
// tests/reference/trend/bench_scipy.py times scipy's theilslopes plus
// kendalltau on the same series for comparison.
#include <benchmark/benchmark.h>
#include <sys/resource.h>

#include <cmath>
#include <cstdint>
#include <vector>

#include "DateTime.h"
#include "Kendall.h"
#include "MannKendall.h"
#include "PairwiseSlopes.h"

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

double PeakMegabytes() {
  rusage usage{};
  getrusage(RUSAGE_SELF, &usage);
  return usage.ru_maxrss / 1024.0;
}

void BM_MannKendall(benchmark::State& state) {
  TDynamicDoubleArray x;
  TDynamicDateArray t;
  Record(static_cast<int>(state.range(0)), x, t);
  for (auto _ : state) {
    TMannKendall mk;
    mk.Values = x;
    mk.Dates = t;
    mk.Compute();
    benchmark::DoNotOptimize(mk.UpperLimit);
  }
  state.counters["maxrss_MB"] = PeakMegabytes();
}
BENCHMARK(BM_MannKendall)->Arg(5000)->Arg(100000)->Unit(benchmark::kMillisecond);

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
  for (auto _ : state) {
    TKendall k;
    k.Values = x;
    k.Dates = t;
    k.Seasons = {101, 201, 301, 401, 501, 601, 701, 801, 901, 1001, 1101, 1201};
    k.Compute();
    benchmark::DoNotOptimize(k.CorrectedP);
  }
  state.counters["maxrss_MB"] = PeakMegabytes();
}
BENCHMARK(BM_SeasonalKendall)->Unit(benchmark::kMillisecond);

// Sen slope and its limits (the order statistics a trend test asks for)
// when the slopes pile up on few values: every point on one line, integer
// steps of one a year on daily dates, and decimals on one line (whose
// differences round, so the slopes scatter over a few last places).
enum TPileKind { kCollinear, kYearlySteps, kCollinearDecimals };

void BM_PiledSlopes(benchmark::State& state) {
  const int n = static_cast<int>(state.range(1));
  std::vector<double> x(n), t(n);
  for (int i = 0; i < n; ++i) {
    if (state.range(0) == kCollinear) {
      x[i] = 2.0 * i;
      t[i] = 36000 + i;
    } else if (state.range(0) == kYearlySteps) {
      x[i] = std::round(i / 365.0);
      t[i] = i;
    } else {
      x[i] = 3 + 0.1 * i;
      t[i] = 40000 + i;
    }
  }
  for (auto _ : state) {
    TPairwiseSlopes slopes;
    slopes.AddSeries(x.data(), t.data(), n);
    const int64_t count = slopes.Count();
    for (int64_t k : {count / 2 - 1, count / 2, count / 40, count / 40 + 1, count - count / 40})
      benchmark::DoNotOptimize(slopes.OrderStatistic(k));
  }
  state.counters["maxrss_MB"] = PeakMegabytes();
}
BENCHMARK(BM_PiledSlopes)
    ->ArgNames({"kind", "n"})
    ->Args({kCollinear, 20000})
    ->Args({kCollinear, 100000})
    ->Args({kYearlySteps, 20000})
    ->Args({kYearlySteps, 100000})
    ->Args({kCollinearDecimals, 5000})
    ->Args({kCollinearDecimals, 20000})
    ->Unit(benchmark::kMillisecond);

}  // namespace
