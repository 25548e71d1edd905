// Speed of the seasonally adjusted trend report: 50 years of daily values
// in one group, a 7-df GAM seasonal curve on the 18,262 seasonal dates,
// predicted at every date, and the least-squares trend of what remains.
// bench/SeasonalPeer.R times R's gam(y ~ s(x, df = 6)), predict and lm on
// the same data (SeasonalBench --write-data <file> writes them).
#include <benchmark/benchmark.h>

#include <cmath>
#include <cstring>
#include <fstream>
#include <string>

#include "Axes.h"
#include "DateTime.h"
#include "ResultLog.h"
#include "SeasonalAdjustment.h"
#include "SeasonalReports.h"

namespace {
constexpr int Days = 18262;  // 1950-01-01 to 1999-12-31

double Frac(double v) { return v - std::floor(v); }

double Value(int i) {
  const double noise = Frac(i * 0.6180339887498949) - 0.5;
  return 10 + 3 * std::sin(2 * M_PI * i / 365.25) + 0.0001 * i + noise;
}

void Graphs(TAxes& s, TAxes& t) {
  const double start = EncodeDate(1950, 1, 1);
  s.XValues.SetLength(Days);
  s.YSeries.SetLength(2);
  s.YSeries[0].SetLength(Days);
  t.XValues.SetLength(Days);
  t.YSeries.SetLength(1);
  t.YSeries[0].SetLength(Days);
  t.ZSeries.SetLength(1);
  t.ZSeries[0].SetLength(Days);
  for (int i = 0; i < Days; ++i) {
    t.XValues[i] = start + i;
    s.XValues[i] = SeasonalDate(start + i, 1);
    s.YSeries[0][i] = t.ZSeries[0][i] = Value(i);
  }
  s.YTitle = std::string(1, 'v');  // not a literal: GCC 12 warns falsely on its copy
  s.ShowGam = true;
  s.GamDf = 7;
  s.NoFitReport = t.NoFitReport = true;
  t.ShowLinear = true;
}

void TrendReport(benchmark::State& state) {
  for (auto _ : state) {
    state.PauseTiming();
    TAxes s, t;
    Graphs(s, t);
    TResultLog log;
    state.ResumeTiming();
    WriteDeseasonalisedTrendReport(s, t, TSeasonalReportOptions{}, log);
    benchmark::DoNotOptimize(t.YSeries[0][0]);
  }
  state.counters["points"] = Days;
}
BENCHMARK(TrendReport)->Unit(benchmark::kMillisecond);
}  // namespace

int main(int argc, char** argv) {
  if (argc == 3 && std::strcmp(argv[1], "--write-data") == 0) {
    std::ofstream out(argv[2]);
    out << "date,sdate,y\n";
    out.precision(17);
    TAxes s, t;
    Graphs(s, t);
    for (int i = 0; i < Days; ++i) out << t.XValues[i] << "," << s.XValues[i] << "," << s.YSeries[0][i] << "\n";
    return 0;
  }
  benchmark::Initialize(&argc, argv);
  benchmark::RunSpecifiedBenchmarks();
  return 0;
}
