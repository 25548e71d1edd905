// Speed and memory of the regression engines, each beside its R peer on
// the same data in the same run: least squares with 10 predictors and a
// constant on 1,000,000 observations (R's lm), Efroymson's stepwise
// selection over 20 candidates on 100,000 (an add1/drop1 loop in R), and
// quantile (t = 0.25) and LAD regression with 3 predictors on 20,000, and
// LAD on 100,000 and 1,000,000 (quantreg's rq, method "br", and for LAD
// also "fn", the interior-point method). The quantile fits run on two kinds
// of data: the golden-ratio sequences below, where a third of the rows lie
// on one hyperplane of the predictors (so the optimum's vertex is nearly
// singular and the full simplex must run), and pseudo-random data with a
// skewed error, where the reduced problem finds and proves the optimum. The counter maxrss_MB is the process's peak
// resident size after the runs; the R runs report R's own peak (gc "max
// used") as peak_MB and time only the fit, not loading quantreg nor the
// reading.
#include <benchmark/benchmark.h>
#include <sys/resource.h>

#include <cmath>
#include <cstdint>
#include <cstdio>
#include <filesystem>
#include <fstream>
#include <limits>
#include <string>

#include "LeastSquares.h"
#include "QuantileRegression.h"
#include "SomData.h"

namespace {
double PeakMegabytes() {
  rusage usage{};
  getrusage(RUSAGE_SELF, &usage);
  return usage.ru_maxrss / 1024.0;
}

// n observations of p predictors and a response, from the golden-ratio
// sequence (so other programs could rebuild them): the response depends on
// the first half of the predictors.
TSomData Data(int n, int p) {
  TSomData d;
  d.NObs = n;
  d.NVar = p + 1;
  d.SetVarCount(p + 1);
  for (int i = 0; i < n; ++i) {
    double y = 0;
    for (int j = 0; j < p; ++j) {
      const double x = std::fmod((i + 1) * (0.6180339887498949 + 0.0137 * j) + 0.31 * j, 1.0) * 10;
      d.Data[i][j] = x;
      if (j < p / 2) y += (j + 1) * 0.1 * x;
    }
    d.Data[i][p] = y + std::fmod((i + 1) * 0.7548776662466927, 1.0) * 5;
  }
  return d;
}

// n observations of p predictors uniform on [0, 10) from a linear
// congruential generator, and a response linear in them plus an
// exponential-of-uniform (skewed) error.
TSomData RandomData(int n, int p) {
  TSomData d;
  d.NObs = n;
  d.NVar = p + 1;
  d.SetVarCount(p + 1);
  std::uint64_t state = 20261213;
  auto next = [&state] {
    state = state * 6364136223846793005ULL + 1442695040888963407ULL;
    return static_cast<double>(state >> 11) / 9007199254740992.0;
  };
  for (int i = 0; i < n; ++i) {
    double y = 0;
    for (int j = 0; j < p; ++j) {
      const double x = next() * 10;
      d.Data[i][j] = x;
      y += (j + 1) * 0.1 * x;
    }
    d.Data[i][p] = y + std::exp(2 * next());
  }
  return d;
}

std::string WriteCsv(const TSomData& d, const std::string& name) {
  const std::string file = (std::filesystem::temp_directory_path() / name).string();
  std::ofstream out(file);
  for (int j = 0; j < d.NVar; ++j) out << (j ? "," : "") << (j + 1 < d.NVar ? "x" + std::to_string(j + 1) : "y");
  out << "\n";
  out.precision(17);
  for (int i = 0; i < d.NObs; ++i) {
    for (int j = 0; j < d.NVar; ++j) out << (j ? "," : "") << d.Data[i][j];
    out << "\n";
  }
  return file;
}

// Runs the R peer once per iteration and reports its own fit time.
void RunPeer(benchmark::State& state, const char* what, const TSomData& d, const std::string& method = "") {
  if (std::system("test -x /usr/bin/Rscript") != 0) {
    state.SkipWithError("Rscript not found");
    return;
  }
  const std::string file = WriteCsv(d, std::string("quill_regression_") + what + ".csv");
  const std::string command =
      std::string("/usr/bin/Rscript ") + QUILL_REGRESSION_PEER + " " + what + " " + file + (method.empty() ? "" : " " + method);
  double peak = 0;
  for (auto _ : state) {
    FILE* pipe = popen(command.c_str(), "r");
    double seconds = 0;
    if (!pipe || std::fscanf(pipe, "%lf %lf", &seconds, &peak) != 2) {
      if (pipe) pclose(pipe);
      state.SkipWithError("the R peer failed");
      break;
    }
    pclose(pipe);
    state.SetIterationTime(seconds);
  }
  state.counters["peak_MB"] = peak;
  std::filesystem::remove(file);
}

void Fit(TLSQRegression& lsq, const TSomData& d, int p) {
  lsq.PolynomialOrders.SetLength(p);
  for (int j = 0; j < p; ++j) lsq.PolynomialOrders[j] = 1;
  int first = 0, last = 0;
  lsq.LoadData(d, p, 0, true, false, first, last);
  lsq.PrepareSubsets(true);
  lsq.SetTolerances(1e-11);
  lsq.ResidualSS();
}

void BM_LeastSquares(benchmark::State& state) {
  const TSomData d = Data(1000000, 10);
  for (auto _ : state) {
    TLSQRegression lsq;
    Fit(lsq, d, 10);
    TOneBasedArray<double> b, se;
    std::vector<double> cov;
    double variance = 0;
    int fault = 0;
    lsq.Coefficients(lsq.NColumns, b, fault);
    lsq.Covariances(lsq.NColumns, variance, se, cov, fault);
    benchmark::DoNotOptimize(se[1]);
  }
  state.counters["maxrss_MB"] = PeakMegabytes();
}
BENCHMARK(BM_LeastSquares)->Unit(benchmark::kMillisecond)->Iterations(3);

void BM_LeastSquares_R_lm(benchmark::State& state) { RunPeer(state, "lm", Data(1000000, 10)); }
BENCHMARK(BM_LeastSquares_R_lm)->Unit(benchmark::kMillisecond)->UseManualTime()->Iterations(1);

void BM_Stepwise(benchmark::State& state) {
  const TSomData d = Data(100000, 20);
  for (auto _ : state) {
    TLSQRegression lsq;
    Fit(lsq, d, 20);
    int fault = 0, size = 0;
    lsq.StepwiseSelection(lsq.FirstPosition, lsq.LastPosition, 4.0, 3.9, -1, fault, size);
    benchmark::DoNotOptimize(size);
  }
  state.counters["maxrss_MB"] = PeakMegabytes();
}
BENCHMARK(BM_Stepwise)->Unit(benchmark::kMillisecond)->Iterations(3);

void BM_Stepwise_R_add1drop1(benchmark::State& state) { RunPeer(state, "step", Data(100000, 20)); }
BENCHMARK(BM_Stepwise_R_add1drop1)->Unit(benchmark::kMillisecond)->UseManualTime()->Iterations(1);

// Args: the quantile in percent (50: LAD), the observations.
void BM_Quantile(benchmark::State& state) {
  const TSomData d = Data(static_cast<int>(state.range(1)), 3);
  const std::vector<std::string> names = {"x1", "x2", "x3", "y"};
  const double t = state.range(0) == 25 ? 0.25 : -0.5;
  for (auto _ : state) {
    TQuantileRegression q;
    q.Fit(d, names, t, 1.0);
    benchmark::DoNotOptimize(q.SumAbsResiduals);
  }
  state.counters["maxrss_MB"] = PeakMegabytes();
}
BENCHMARK(BM_Quantile)->Args({25, 20000})->Args({50, 20000})->Args({50, 100000})->Args({50, 1000000})->Unit(benchmark::kMillisecond)->Iterations(3);

void BM_Quantile_R_rq(benchmark::State& state) {
  RunPeer(state, state.range(0) == 25 ? "rq25" : "lad", Data(static_cast<int>(state.range(1)), 3));
}
BENCHMARK(BM_Quantile_R_rq)->Args({25, 20000})->Args({50, 20000})->Args({50, 100000})->Unit(benchmark::kMillisecond)->UseManualTime()->Iterations(1);

void BM_Quantile_R_rq_fn(benchmark::State& state) {
  RunPeer(state, "lad", Data(static_cast<int>(state.range(0)), 3), "fn");
}
BENCHMARK(BM_Quantile_R_rq_fn)->Arg(20000)->Arg(100000)->Arg(1000000)->Unit(benchmark::kMillisecond)->UseManualTime()->Iterations(1);
// Args: the quantile in percent (50: LAD), the observations, and 0 to
// make the full simplex run (for comparison).
void BM_QuantileRandom(benchmark::State& state) {
  const TSomData d = RandomData(static_cast<int>(state.range(1)), 3);
  const std::vector<std::string> names = {"x1", "x2", "x3", "y"};
  const double t = state.range(0) == 25 ? 0.25 : -0.5;
  bool reduced = false;
  for (auto _ : state) {
    TQuantileRegression q;
    if (state.range(2) == 0) q.ReducedFitFrom = std::numeric_limits<int>::max();
    q.Fit(d, names, t, 1.0);
    reduced = q.ReducedFit;
    benchmark::DoNotOptimize(q.SumAbsResiduals);
  }
  state.counters["reduced"] = reduced;
  state.counters["maxrss_MB"] = PeakMegabytes();
}
BENCHMARK(BM_QuantileRandom)
    ->Args({25, 1000000, 1})
    ->Args({50, 20000, 1})
    ->Args({50, 100000, 1})
    ->Args({50, 1000000, 1})
    ->Args({50, 20000, 0})
    ->Args({50, 100000, 0})
    ->Args({50, 1000000, 0})
    ->Unit(benchmark::kMillisecond)->Iterations(3);

void BM_QuantileRandom_R_rq_fn(benchmark::State& state) {
  RunPeer(state, state.range(0) == 25 ? "rq25" : "lad", RandomData(static_cast<int>(state.range(1)), 3), "fn");
}
BENCHMARK(BM_QuantileRandom_R_rq_fn)->Args({25, 1000000})->Args({50, 20000})->Args({50, 100000})->Args({50, 1000000})->Unit(benchmark::kMillisecond)->UseManualTime()->Iterations(1);
}  // namespace
