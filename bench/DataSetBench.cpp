// Opening a data set of 1,000,000 rows by 10 columns (~80 MB, written once
// to the temporary folder; MonitoringFile.h):
//   BM_GridImport  the data grid's import of the file alone, the yardstick;
//   BM_Open1Click  File > Open with the scripted modal interface: import,
//                  normalisation and column review (target: within 2x the
//                  yardstick).
// Wide files, each step per column in linear or n log n time:
//   BM_OpenWide/100000  File > Open of 100,000 columns by 3 rows, headers
//                       repeating every 1,000 columns (target: under 2 s;
//                       numbering equal headers pair by pair took 14 s);
//   BM_OpenWide/524288  a header and one line of 524,288 fields (a single
//                       line alone is one field: no delimiter repeats).
#include <benchmark/benchmark.h>

#include <QAction>
#include <QApplication>
#include <QMenu>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <string>

#include "CellPropGrid.h"
#include "MonitoringFile.h"
#include "QuilloraneMain.h"
#include "Streams.h"
#include "TestModalUI.h"

namespace {
constexpr int BenchRows = 1000000;

const std::string& BenchFile() {
  static const std::string name = MonitoringFile("quill_dataset_bench_1e6x10.csv", BenchRows);
  return name;
}

void BM_GridImport(benchmark::State& state) {
  const std::string& file = BenchFile();
  for (auto _ : state) {
    TCellGridModel grid;
    grid.LoadFromFile(file);
    benchmark::DoNotOptimize(grid.RowCount());
  }
  state.SetBytesProcessed(state.iterations() * static_cast<int64_t>(std::filesystem::file_size(file)));
}
BENCHMARK(BM_GridImport)->Unit(benchmark::kMillisecond)->Iterations(3);

void BM_Open1Click(benchmark::State& state) {
  const std::string& file = BenchFile();
  TTestModalUI ui;
  TMain main;
  for (auto _ : state) {
    ui.AnswerOpen(file);
    main.OpenItem->trigger();
    if (main.DataFileName != file || main.DataGrid->RowCount() != BenchRows + 1)
      state.SkipWithError("the file did not load");
  }
  state.counters["rows"] = main.DataGrid->RowCount() - 1;
  state.SetBytesProcessed(state.iterations() * static_cast<int64_t>(std::filesystem::file_size(file)));
}
BENCHMARK(BM_Open1Click)->Unit(benchmark::kMillisecond)->Iterations(3);
// A file of `columns` fields per line: a header line whose names repeat
// every 1,000 columns and two lines of numbers (one for 524,288).
std::string WideFile(int columns) {
  const std::string path =
      (std::filesystem::temp_directory_path() / ("quill_dataset_bench_wide_" + std::to_string(columns) + ".csv"))
          .string();
  std::string text;
  const int lines = columns == 524288 ? 2 : 3;
  for (int r = 0; r < lines; ++r) {
    for (int c = 0; c < columns; ++c) {
      if (c > 0) text += ',';
      text += r == 0 ? "C" + std::to_string(c % 1000) : std::to_string((c * 7 + r) % 100);
    }
    text += '\n';
  }
  WriteFileBytes(path, text);
  return path;
}

void BM_OpenWide(benchmark::State& state) {
  const int columns = static_cast<int>(state.range(0));
  const std::string file = WideFile(columns);
  TTestModalUI ui;
  TMain main;
  for (auto _ : state) {
    ui.AnswerOpen(file);
    main.OpenItem->trigger();
    emit main.FileMenu->aboutToShow();  // the column review
    if (main.DataFileName != file || main.DataGrid->ColCount() != columns + 1)
      state.SkipWithError("the file did not load");
  }
  state.counters["columns"] = main.DataGrid->ColCount() - 1;
  std::filesystem::remove(file);
}
BENCHMARK(BM_OpenWide)->Arg(100000)->Arg(524288)->Unit(benchmark::kMillisecond)->Iterations(1);
}  // namespace

int main(int argc, char** argv) {
  setenv("QT_QPA_PLATFORM", "offscreen", 0);  // the main window needs no screen
  QApplication app(argc, argv);
  benchmark::Initialize(&argc, argv);
  benchmark::RunSpecifiedBenchmarks();
  benchmark::Shutdown();
  return 0;
}
