// Speed and memory of additive-model fits. The counter maxrss_MB is the
// process's peak resident size after the runs (run one size per process to
// read the peak of that size). The data come from the golden-ratio
// sequence, so other programs can rebuild them; "GamBench --write-data
// <folder>" writes them as CSV for bench/gam_r.R, which times R's gam with
// the same df mapping and convergence settings.
#include <benchmark/benchmark.h>
#include <sys/resource.h>

#include <cmath>
#include <cstring>
#include <fstream>
#include <memory>
#include <string>

#include "Gam.h"
#include "GamData.h"

namespace {

double Frac(double v) { return v - std::floor(v); }

// Columns: y, x1, x2, x3, f (four levels). Binomial: y is 0/1.
std::unique_ptr<TGamData> Data(int n, bool binary) {
  auto d = std::make_unique<TGamData>();
  d->Size(n, 5);
  for (int i = 0; i < n; ++i) {
    const double x1 = std::round(Frac(i * 0.6180339887498949) * 1e4) / 1e4;
    const double x2 = std::round(Frac(i * 0.4142135623730950 + 0.3) * 1e4) / 1e4;
    const double x3 = std::round(Frac(i * 0.7320508075688772 + 0.1) * 1e4) / 1e4;
    const int f = i % 4 + 1;
    const double noise = Frac(i * 0.2360679774997897) - 0.5;
    const double eta = std::sin(2 * M_PI * x1) + x2 * x2 + std::exp(x3) + 0.3 * f + noise;
    double y = eta;
    if (binary) y = Frac(i * 0.5772156649015329) < 1 / (1 + std::exp(-(eta - 2.5))) ? 1 : 0;
    d->Data[i][0] = y;
    d->Data[i][1] = x1;
    d->Data[i][2] = x2;
    d->Data[i][3] = x3;
    d->Data[i][4] = f;
  }
  return d;
}

double MaxRssMB() {
  rusage usage{};
  getrusage(RUSAGE_SELF, &usage);
  return usage.ru_maxrss / 1024.0;
}

void Fit(benchmark::State& state, bool binary) {
  const int n = static_cast<int>(state.range(0));
  auto data = Data(n, binary);
  for (auto _ : state) {
    TGam gam;
    if (binary) {
      gam.Family = "binom";
      gam.Link = "logit";
      gam.Names = {"", "y", "x1", "x2", "x3", "f"};
      gam.Types = {"", "response ", "predictor ", "predictor ", "predictor ", "factor "};
      gam.DF = {0, 0, 4, 4, 0, 0};
    } else {
      gam.Names = {"", "y", "x1", "x2", "x3", "f"};
      gam.Types = {"", "response ", "predictor ", "predictor ", "predictor ", "factor "};
      gam.DF = {0, 0, 4, 4, 4, 3};
    }
    gam.Data = data.get();
    if (!gam.Fit(false)) state.SkipWithError("fit failed");
    benchmark::DoNotOptimize(gam.ResidualDeviance);
  }
  state.counters["maxrss_MB"] = MaxRssMB();
}

void BM_GaussianThreeSmoothsAndFactor(benchmark::State& state) { Fit(state, false); }
void BM_BinomialTwoSmooths(benchmark::State& state) { Fit(state, true); }

BENCHMARK(BM_GaussianThreeSmoothsAndFactor)->Arg(10000)->Arg(100000)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_BinomialTwoSmooths)->Arg(10000)->Unit(benchmark::kMillisecond);

void WriteData(const std::string& folder) {
  for (auto [name, n, binary] : {std::tuple{"gauss_10000", 10000, false}, std::tuple{"gauss_100000", 100000, false},
                                 std::tuple{"binom_10000", 10000, true}}) {
    auto d = Data(n, binary);
    std::ofstream out(folder + "/gam_" + name + ".csv");
    out.precision(17);
    out << "y,x1,x2,x3,f\n";
    for (int i = 0; i < n; ++i)
      out << d->Data[i][0] << ',' << d->Data[i][1] << ',' << d->Data[i][2] << ',' << d->Data[i][3] << ','
          << d->Data[i][4] << '\n';
  }
}

}  // namespace

int main(int argc, char** argv) {
  if (argc == 3 && std::strcmp(argv[1], "--write-data") == 0) {
    WriteData(argv[2]);
    return 0;
  }
  benchmark::Initialize(&argc, argv);
  benchmark::RunSpecifiedBenchmarks();
  benchmark::Shutdown();
  return 0;
}
