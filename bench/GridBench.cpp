// The data grid with a data set of 1,000,000 rows by 10 columns (~80 MB,
// written once to the temporary folder):
//   BM_ReadAndSplit   reading the file and splitting it into fields with a
//                     plain string_view loop, the yardstick;
//   BM_LoadFromFile   the grid's import of the same file (target: within 3x
//                     the yardstick); counters give the model's bytes and
//                     their ratio to the file size (target: below 2.5),
//                     also once record numbers are written in column 0;
//   BM_PaintScreen    drawing one screen of a grid of 100 and of 1,000,000
//                     rows (target: the same cost).
#include <benchmark/benchmark.h>

#include <cstdio>
#include <filesystem>
#include <string>
#include <string_view>

#include "CellGridModel.h"
#include "MonitoringFile.h"
#include "Streams.h"

namespace {
constexpr int BenchRows = 1000000;
constexpr int BenchCols = 10;

// Site, date and eight values with three decimals: about 80 bytes a line.
const std::string& BenchFile() {
  static const std::string name = NumericFile("quill_grid_bench_1e6x10.csv", BenchRows);
  return name;
}

void BM_ReadAndSplit(benchmark::State& state) {
  const std::string& file = BenchFile();
  for (auto _ : state) {
    const std::string bytes = ReadFileBytes(file);
    std::string_view rest(bytes);
    size_t fields = 0, length = 0;
    while (!rest.empty()) {
      const size_t eol = rest.find('\n');
      std::string_view line = rest.substr(0, eol);
      rest = eol == std::string_view::npos ? std::string_view() : rest.substr(eol + 1);
      while (true) {
        const size_t comma = line.find(',');
        length += line.substr(0, comma).size();
        ++fields;
        if (comma == std::string_view::npos) break;
        line.remove_prefix(comma + 1);
      }
    }
    benchmark::DoNotOptimize(fields);
    benchmark::DoNotOptimize(length);
  }
  state.SetBytesProcessed(state.iterations() * static_cast<int64_t>(std::filesystem::file_size(file)));
}
BENCHMARK(BM_ReadAndSplit)->Unit(benchmark::kMillisecond);

void BM_LoadFromFile(benchmark::State& state) {
  const std::string& file = BenchFile();
  const double fileBytes = static_cast<double>(std::filesystem::file_size(file));
  double modelBytes = 0, numberedBytes = 0;
  for (auto _ : state) {
    TCellGridModel grid;
    grid.ClearCells();
    grid.LoadFromFile(file);
    state.PauseTiming();
    if (grid.RowCount() != BenchRows || grid.ColCount() != BenchCols + 1) state.SkipWithError("wrong shape");
    modelBytes = static_cast<double>(grid.MemoryBytes());
    // The main window then numbers the records in column 0.
    for (int r = 1; r < grid.RowCount(); ++r) grid.SetCells(0, r, std::to_string(r));
    numberedBytes = static_cast<double>(grid.MemoryBytes());
    state.ResumeTiming();
  }
  state.SetBytesProcessed(state.iterations() * static_cast<int64_t>(fileBytes));
  state.counters["ModelMB"] = modelBytes / 1e6;
  state.counters["FileMB"] = fileBytes / 1e6;
  state.counters["MemoryRatio"] = modelBytes / fileBytes;
  state.counters["NumberedRatio"] = numberedBytes / fileBytes;
}
BENCHMARK(BM_LoadFromFile)->Unit(benchmark::kMillisecond);

// A canvas that only measures (fixed metrics), so the benchmark weighs the
// grid's own work per screen.
class TNullCanvas : public TCanvas {
public:
  void DrawLine(int, int, int, int) override {}
  void Rectangle(int, int, int, int) override {}
  void FillRect(const TRect&) override { ++Calls; }
  void Ellipse(int, int, int, int) override {}
  void Polygon(const std::vector<TPoint>&) override {}
  void Polyline(const std::vector<TPoint>&) override {}
  void SetPixel(int, int, TColor) override {}
  void TextOut(int, int, const std::string&) override { ++Calls; }
  void TextRect(const TRect&, int, int, const std::string&) override {}
  TSize TextExtent(const std::string& text) override { return Metrics.TextExtent(Font, text); }
  int FontAscent() override { return Metrics.Ascent(Font); }
  int FontDescent() override { return Metrics.Descent(Font); }
  void SetClipRect(const TRect&) override {}
  void ClearClipRect() override {}
  void StretchDrawPixels(const TRect&, const std::vector<uint32_t>&, int, int) override {}
  TFixedFontMetrics Metrics;
  long Calls = 0;
};

void BM_PaintScreen(benchmark::State& state) {
  const int rows = static_cast<int>(state.range(0));
  static TCellGridModel* big = nullptr;
  TCellGridModel small;
  TCellGridModel* grid = &small;
  if (rows == BenchRows) {
    if (!big) {
      big = new TCellGridModel;
      big->LoadFromFile(BenchFile());
    }
    grid = big;
  } else {
    small.SetColCount(BenchCols + 1);
    small.SetRowCount(rows);
    for (int r = 0; r < rows; ++r)
      for (int c = 1; c <= BenchCols; ++c) small.SetCells(c, r, "S0123,01");
  }
  grid->SetClientSize(1200, 800);  // about 33 rows by 10 columns of 64 x 24
  grid->SetTopRow(rows / 2);
  TNullCanvas canvas;
  for (auto _ : state) grid->Paint(canvas, TRect{0, 0, 1200, 800});
  state.counters["CallsPerScreen"] = static_cast<double>(canvas.Calls) / static_cast<double>(state.iterations());
}
BENCHMARK(BM_PaintScreen)->Arg(100)->Arg(BenchRows)->Unit(benchmark::kMicrosecond);
}  // namespace
