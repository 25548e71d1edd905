// Loading a delimited file of 1,000,000 rows by 10 columns (~80 MB,
// MonitoringFile.h; file 0: monitoring data with "NA" and "<x" cells,
// file 1: plain numbers, fread's best case) into the data grid, as
// File > Open reads it, beside R data.table's fread of the same file:
//   BM_ReadFile           reading the file's bytes alone, the yardstick;
//   BM_LoadFile/threads   reading, decoding and splitting into the grid's
//                         cells on 1, 4 and up to 8 threads, with the
//                         case's peak memory;
//   BM_CheckFieldCounts   the check of the fields per row that File > Open
//                         adds before the grid takes the text;
//   BM_Fread/threads      fread on 1 and 4 threads, timed inside R (the
//                         package loaded before the clock);
//   BM_LoadProcess        the whole process: the loader program (bench/
//                         LoadFileMain.cpp) on 4 threads, and
//   BM_FreadProcess       Rscript starting, loading data.table and running
//                         fread on 4 threads (target: ours at least as fast).
// bench/peers prints them side by side with their ratios.
#include <benchmark/benchmark.h>

#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <memory>
#include <string>

#include "BenchSupport.h"
#include "CellGridModel.h"
#include "DelimitedText.h"
#include "MonitoringFile.h"
#include "ParallelWork.h"
#include "Streams.h"

#ifndef QUILL_LOADFILE_PROGRAM
#define QUILL_LOADFILE_PROGRAM "LoadFileMain"
#endif

namespace {
constexpr int BenchRows = 1000000;

const std::string& BenchFile(int64_t kind = 0) {
  static const std::string monitoring = MonitoringFile("quill_dataset_bench_1e6x10.csv", BenchRows);
  // The file of GridBench: a header and 999,999 lines.
  static const std::string numeric = NumericFile("quill_grid_bench_1e6x10.csv", BenchRows);
  return kind == 0 ? monitoring : numeric;
}

void BM_ReadFile(benchmark::State& state) {
  const std::string& file = BenchFile();
  for (auto _ : state) benchmark::DoNotOptimize(ReadFileBytes(file).size());
  state.SetBytesProcessed(state.iterations() * static_cast<int64_t>(std::filesystem::file_size(file)));
}
BENCHMARK(BM_ReadFile)->Unit(benchmark::kMillisecond)->Iterations(3);

void BM_LoadFile(benchmark::State& state) {
  const std::string& file = BenchFile(state.range(0));
  TParallelLoad load = ParallelLoad();
  load.Threads = static_cast<int>(state.range(1));
  const TParallelLoad old = SetParallelLoad(load);
  TPeakMemory peak;
  for (auto _ : state) {
    auto grid = std::make_unique<TCellGridModel>();
    grid->LoadFromFile(file);
    if (grid->RowCount() != BenchRows + (state.range(0) == 0)) state.SkipWithError("the file did not load");
    state.PauseTiming();
    grid.reset();
    state.ResumeTiming();
  }
  peak.Report(state);
  SetParallelLoad(old);
  state.SetBytesProcessed(state.iterations() * static_cast<int64_t>(std::filesystem::file_size(file)));
}
BENCHMARK(BM_LoadFile)
    ->ArgNames({"file", "threads"})
    ->ArgsProduct({{0, 1}, {1, 4, 8}})
    ->Unit(benchmark::kMillisecond)
    ->Iterations(3);

// What File > Open does with a delimited text before the grid takes it:
// the choice of the separator from the first lines, and the check that the
// header and every row have the same number of fields; beside
// BM_LoadFile: one more pass over the lines.
void BM_CheckFieldCounts(benchmark::State& state) {
  TTextLines lines = TTextLines::FromFile(BenchFile(state.range(0)));
  for (auto _ : state) {
    const TDelimiterChoice choice = ChooseFileDelimiter(lines, true);
    const TFieldCountCheck check = CheckFieldCounts(lines, choice);
    if (check.Suspect()) state.SkipWithError("the file's fields differ");
    benchmark::DoNotOptimize(check.HeaderCount);
  }
  state.SetBytesProcessed(state.iterations() *
                          static_cast<int64_t>(std::filesystem::file_size(BenchFile(state.range(0)))));
}
BENCHMARK(BM_CheckFieldCounts)->ArgName("file")->Arg(0)->Arg(1)->Unit(benchmark::kMillisecond)->Iterations(3);

// The seconds a command took, as a whole process.
double RunSeconds(const std::string& command) {
  const auto start = std::chrono::steady_clock::now();
  const int status = std::system(command.c_str());
  const std::chrono::duration<double> spent = std::chrono::steady_clock::now() - start;
  return status == 0 ? spent.count() : -1;
}

bool HaveFread() {
  static const bool have =
      std::system("/usr/bin/Rscript -e 'suppressMessages(library(data.table))' >/dev/null 2>&1") == 0;
  return have;
}

void BM_Fread(benchmark::State& state) {
  if (!HaveFread()) {
    state.SkipWithError("R with data.table not found");
    return;
  }
  const std::string out = (std::filesystem::temp_directory_path() / "quill_fread_bench.txt").string();
  const std::string command = "/usr/bin/Rscript -e 'suppressMessages(library(data.table)); t <- system.time(d <- "
                              "fread(\"" + BenchFile(state.range(0)) + "\", nThread = " + std::to_string(state.range(1)) +
                              "))[[\"elapsed\"]]; cat(t, nrow(d), \"\\n\")' > " + out;
  for (auto _ : state) {
    if (RunSeconds(command) < 0) {
      state.SkipWithError("fread failed");
      return;
    }
    double seconds = 0;
    long rows = 0;
    if (FILE* f = std::fopen(out.c_str(), "r")) {
      if (std::fscanf(f, "%lf %ld", &seconds, &rows) != 2) rows = 0;
      std::fclose(f);
    }
    if (rows != BenchRows - (state.range(0) != 0)) state.SkipWithError("fread read another table");
    state.SetIterationTime(seconds);
  }
}
BENCHMARK(BM_Fread)
    ->ArgNames({"file", "threads"})
    ->ArgsProduct({{0, 1}, {1, 4}})
    ->UseManualTime()
    ->Unit(benchmark::kMillisecond)
    ->Iterations(3);

void BM_LoadProcess(benchmark::State& state) {
  const std::string command = std::string(QUILL_LOADFILE_PROGRAM) + " " + BenchFile(state.range(0)) + " 4 >/dev/null";
  for (auto _ : state) {
    const double seconds = RunSeconds(command);
    if (seconds < 0) {
      state.SkipWithError("the loader failed");
      return;
    }
    state.SetIterationTime(seconds);
  }
}
BENCHMARK(BM_LoadProcess)->ArgName("file")->Arg(0)->Arg(1)->UseManualTime()->Unit(benchmark::kMillisecond)->Iterations(5);

void BM_FreadProcess(benchmark::State& state) {
  if (!HaveFread()) {
    state.SkipWithError("R with data.table not found");
    return;
  }
  const std::string command = "/usr/bin/Rscript -e 'suppressMessages(library(data.table)); d <- fread(\"" +
                              BenchFile(state.range(0)) + "\", nThread = 4)' >/dev/null";
  for (auto _ : state) {
    const double seconds = RunSeconds(command);
    if (seconds < 0) {
      state.SkipWithError("fread failed");
      return;
    }
    state.SetIterationTime(seconds);
  }
}
BENCHMARK(BM_FreadProcess)->ArgName("file")->Arg(0)->Arg(1)->UseManualTime()->Unit(benchmark::kMillisecond)->Iterations(5);
}  // namespace

BENCHMARK_MAIN();
