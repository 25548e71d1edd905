// Speed and memory of the LOESS engine and of the model-library file. The
// counter maxrss_MB is the process's peak resident size after the runs; the
// library benchmark reports the file's size in bytes.
#include <benchmark/benchmark.h>
#include <sys/resource.h>

#include <cmath>

#include "Loess.h"
#include "ModelList.h"
#include "Streams.h"

namespace {

// Two predictors on a scrambled grid (golden-ratio sequences) and a smooth
// response with noise, so other programs can rebuild the data.
void Data(int n, TDynamicDoubleDoublearray& x, TDynamicDoubleArray& y) {
  x = TDynamicDoubleDoublearray(2);
  x[0] = TDynamicDoubleArray(n);
  x[1] = TDynamicDoubleArray(n);
  y = TDynamicDoubleArray(n);
  for (int i = 0; i < n; ++i) {
    x[0][i] = std::fmod(i * 0.6180339887498949, 1.0) * 10;
    x[1][i] = std::fmod(i * 0.7548776662466927, 1.0) * 5;
    y[i] = std::sin(x[0][i]) + std::cos(x[1][i]) + (std::fmod(i * 0.5698402909980532, 1.0) - 0.5);
  }
}

double PeakMegabytes() {
  rusage usage{};
  getrusage(RUSAGE_SELF, &usage);
  return usage.ru_maxrss / 1024.0;
}

void BM_LoessFit(benchmark::State& state, const char* surface) {
  TDynamicDoubleDoublearray x;
  TDynamicDoubleArray y;
  Data(static_cast<int>(state.range(0)), x, y);
  for (auto _ : state) {
    TLoess lo;
    benchmark::DoNotOptimize(lo.Fit(y, x, 0.75, 2, true, {}, {}, true, surface, "approximate"));
  }
  state.counters["maxrss_MB"] = PeakMegabytes();
}

void BM_LoessInterpolate(benchmark::State& state) { BM_LoessFit(state, "interpolate"); }
void BM_LoessDirect(benchmark::State& state) { BM_LoessFit(state, "direct"); }

void BM_ModelLibrary(benchmark::State& state) {
  // 100 LOESS models of 500 observations each (their vertex operators make
  // up most of the file).
  TDynamicDoubleDoublearray x;
  TDynamicDoubleArray y;
  Data(500, x, y);
  TModelList list;
  for (int i = 0; i < 100; ++i) {
    auto m = std::make_unique<TModel>();
    m->Kind = TModel::LoessKind;
    m->NTerms = 2;
    m->NCoefficients = 1;
    m->PredictorNames = {"a", "b"};
    m->ResponseNames = {"y" + std::to_string(i)};
    m->Loess = std::make_unique<TLoess>();
    m->Loess->Fit(y, x, 0.5 + 0.004 * i, 2, true, {}, {}, true, "interpolate", "approximate");
    list.Add(std::move(m));
  }
  size_t bytes = 0;
  for (auto _ : state) {
    TMemoryStream out;
    list.WriteToStream(out);
    bytes = out.DataString().size();
    TMemoryStream in(out.DataString());
    TModelList loaded;
    loaded.ReadFromStream(in);
    benchmark::DoNotOptimize(loaded.Count());
  }
  state.counters["file_bytes"] = static_cast<double>(bytes);
  state.counters["maxrss_MB"] = PeakMegabytes();
}

}  // namespace

BENCHMARK(BM_LoessInterpolate)->Arg(10000)->Arg(100000)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_LoessDirect)->Arg(10000)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_ModelLibrary)->Unit(benchmark::kMillisecond);
