// Saving the grid as a new .xlsx workbook: n rows by 10 columns (a site
// name, a date in the grid's day/month/year form and eight numbers with
// three decimals), as File > Save writes it under an .xlsx name, beside a
// peer writing the same rows in the same run:
//   BM_SaveNewXlsx   the grid written by the program's writer (the
//                    progress window's factory is not installed); rss_MB
//                    is the process's resident peak above what it held
//                    before the save (libxlsxwriter's memory included,
//                    which peak_MB, counting operator new, misses);
//   BM_OpenpyxlWrite python3 openpyxl's write-only workbook
//                    (bench/openpyxl_write.py); child_peak_MB is its
//                    resident peak.
// and saving back into that workbook, as File > Save does over an .xlsx:
//   BM_SaveIntoXlsx/n/0  the grid read from the workbook goes back into
//                        its cells, one of them changed (the save compares
//                        the worksheet with the grid and writes one cell);
//   BM_SaveIntoXlsx/n/1  the grid fills the worksheet from A1 (data read
//                        from elsewhere saved over it): every cell written;
//   BM_OpenpyxlResave    openpyxl loads the workbook, changes one cell and
//                        saves it (bench/openpyxl_resave.py), the peer of
//                        both, 200,000 rows only (it holds every cell).
// Cancel clicked as the last row of a new .xlsx goes in, before the packing:
//   BM_CancelNewXlsx  the time from the click to the save's return
//                     (cancel_ms); the rows written before it are not
//                     counted.
// file_MB is the package written.
#include <benchmark/benchmark.h>

#include <QApplication>
#include <cstdio>
#include <cstring>
#include <cstdlib>
#include <chrono>
#include <filesystem>
#include <fstream>
#include <map>
#include <memory>
#include <string>

#include "BenchSupport.h"
#include "CellGridModel.h"
#include "JobControl.h"
#include "DateTime.h"
#include "MyExcel.h"
#include "SheetPlacement.h"

namespace fs = std::filesystem;

namespace {
// The grid of `rows` data rows, made once per size.
TCellGridModel& BenchGrid(int rows) {
  static std::map<int, std::unique_ptr<TCellGridModel>> made;
  auto& grid = made[rows];
  if (grid) return *grid;
  grid = std::make_unique<TCellGridModel>();
  grid->SetColCount(11);
  grid->SetRowCount(rows + 1);
  const char* headers[] = {"Site", "Date", "Flow", "Temp", "pH", "DO", "TN", "TP", "Turb", "Cond"};
  grid->SetCells(0, 0, "Record");
  for (int c = 0; c < 10; ++c) grid->SetCells(c + 1, 0, headers[c]);
  char cell[32];
  for (int r = 1; r <= rows; ++r) {
    grid->SetCells(0, r, std::to_string(r));
    grid->SetCells(1, r, "Site " + std::to_string(r % 300));
    // Day 32874 is 1 January 1990.
    int year = 0, month = 0, day = 0;
    DecodeDate(32874 + r % 11000, year, month, day);
    std::snprintf(cell, sizeof cell, "%02d/%02d/%04d", day, month, year);
    grid->SetCells(2, r, cell);
    const unsigned v = static_cast<unsigned>(r) * 2654435761u;
    for (int c = 0; c < 8; ++c) {
      const unsigned x = (v >> (c % 8 * 3)) % 100000 + static_cast<unsigned>(c) * 7919u % 1000u;
      std::snprintf(cell, sizeof cell, "%u.%03u", x / 1000, x % 1000);
      grid->SetCells(3 + c, r, cell);
    }
  }
  return *grid;
}

// The process's resident set now and at its peak, in kB.
long StatusKb(const char* field) {
  std::ifstream status("/proc/self/status");
  std::string line;
  while (std::getline(status, line))
    if (line.rfind(field, 0) == 0) return std::atol(line.c_str() + std::strlen(field));
  return 0;
}

void BM_SaveNewXlsx(benchmark::State& state) {
  const int rows = static_cast<int>(state.range(0));
  TCellGridModel& grid = BenchGrid(rows);
  const std::string path = (fs::temp_directory_path() / ("quill_write_bench_" + std::to_string(rows) + ".xlsx")).string();
  for (auto _ : state) {
    // The peak is counted from here (clear_refs 5 resets it).
    std::ofstream("/proc/self/clear_refs") << "5";
    const long before = StatusKb("VmRSS:");
    TPeakMemory peak;
    TMyExcel chooser;
    if (!chooser.WriteBiffFile(grid, 0, 1, path)) state.SkipWithError("the workbook was not written");
    peak.Report(state);
    state.counters["rss_MB"] = static_cast<double>(StatusKb("VmHWM:") - before) / 1024.0;
  }
  state.counters["file_MB"] = static_cast<double>(fs::file_size(path)) / 1e6;
  fs::remove(path);
}

void BM_CancelNewXlsx(benchmark::State& state) {
  const int rows = static_cast<int>(state.range(0));
  TCellGridModel& grid = BenchGrid(rows);
  const std::string path = (fs::temp_directory_path() / ("quill_cancel_bench_" + std::to_string(rows) + ".xlsx")).string();
  for (auto _ : state) {
    // Every row is a checkpoint of the job: the click comes at the last.
    int checkpoints = 0;
    std::chrono::steady_clock::time_point clicked;
    SetJobCheckpointHook([&] {
      if (++checkpoints != rows) return;
      clicked = std::chrono::steady_clock::now();
      RequestJobCancel();
    });
    TMyExcel chooser;
    if (chooser.WriteBiffFile(grid, 0, 1, path) || fs::exists(path)) state.SkipWithError("the save was not stopped");
    const auto ended = std::chrono::steady_clock::now();
    SetJobCheckpointHook(nullptr);
    state.counters["cancel_ms"] = std::chrono::duration<double, std::milli>(ended - clicked).count();
  }
}

// Whether the peer can run; the case is skipped when it cannot.
bool HaveOpenpyxl(benchmark::State& state) {
  if (std::system("/usr/bin/python3 -c 'import openpyxl' >/dev/null 2>&1") == 0) return true;
  state.SkipWithError("openpyxl is not installed (Debian python3-openpyxl)");
  return false;
}

// Runs the peer's script on `path` (with `args`): its resident peak and
// the size of the file it wrote; the file goes.
void RunOpenpyxl(benchmark::State& state, const char* script, const std::string& path, const std::string& args) {
  const std::string command = "/usr/bin/python3 " QUILL_BENCH_DIR "/" + std::string(script) + " " + path + args;
  double peak = 0;
  for (auto _ : state)
    if ((peak = RunPeerCommand(command)) < 0) state.SkipWithError("the peer failed");
  state.counters["child_peak_MB"] = peak;
  std::error_code ec;
  state.counters["file_MB"] = static_cast<double>(fs::file_size(path, ec)) / 1e6;
  fs::remove(path, ec);
}

void BM_OpenpyxlWrite(benchmark::State& state) {
  if (!HaveOpenpyxl(state)) return;
  const std::string path =
      (fs::temp_directory_path() / ("quill_write_bench_peer_" + std::to_string(state.range(0)) + ".xlsx")).string();
  RunOpenpyxl(state, "openpyxl_write.py", path, " " + std::to_string(state.range(0)));
}

// A workbook of the bench's rows written by the program, read back into a
// grid as File > Open reads it, and where that grid sits in it.
struct TSavedWorkbook {
  std::string Path;
  std::unique_ptr<TCellGridModel> Grid;
  TSheetPlacement Placement;
};
TSavedWorkbook& SavedWorkbook(int rows) {
  static std::map<int, TSavedWorkbook> made;
  TSavedWorkbook& saved = made[rows];
  if (!saved.Path.empty()) return saved;
  saved.Path = (fs::temp_directory_path() / ("quill_write_bench_into_" + std::to_string(rows) + ".xlsx")).string();
  TMyExcel chooser;
  chooser.WriteBiffFile(BenchGrid(rows), 0, 1, saved.Path);
  saved.Grid = std::make_unique<TCellGridModel>();
  std::string sheet;
  chooser.ReadWorkbook(*saved.Grid, 1, 0, saved.Path, sheet, &saved.Placement);
  AtDropBenchFixtures([path = saved.Path] { fs::remove(path); });
  return saved;
}

void BM_SaveIntoXlsx(benchmark::State& state) {
  const int rows = static_cast<int>(state.range(0));
  const bool fromA1 = state.range(1) != 0;
  TSavedWorkbook& saved = SavedWorkbook(rows);
  TCellGridModel& grid = *saved.Grid;
  if (grid.RowCount() != rows + 1) {
    state.SkipWithError("the workbook was not read back");
    return;
  }
  const std::string kept(grid.CellView(4, rows / 2));
  grid.SetCells(4, rows / 2, "12.125");
  for (auto _ : state) {
    std::ofstream("/proc/self/clear_refs") << "5";
    const long before = StatusKb("VmRSS:");
    TPeakMemory peak;
    TSheetPlacement placement = saved.Placement;
    TMyExcel chooser;
    if (!chooser.WriteWorkbook(grid, 0, 1, "Sheet1", saved.Path, fromA1 ? nullptr : &placement))
      state.SkipWithError("the workbook was not written");
    peak.Report(state);
    state.counters["rss_MB"] = static_cast<double>(StatusKb("VmHWM:") - before) / 1024.0;
  }
  grid.SetCells(4, rows / 2, kept);
  state.counters["file_MB"] = static_cast<double>(fs::file_size(saved.Path)) / 1e6;
}

void BM_OpenpyxlResave(benchmark::State& state) {
  if (!HaveOpenpyxl(state)) return;
  const std::string path =
      (fs::temp_directory_path() / ("quill_write_bench_resave_" + std::to_string(state.range(0)) + ".xlsx")).string();
  fs::copy_file(SavedWorkbook(static_cast<int>(state.range(0))).Path, path, fs::copy_options::overwrite_existing);
  RunOpenpyxl(state, "openpyxl_resave.py", path, "");
}

void Sizes(benchmark::internal::Benchmark* b) {
  for (int rows : {200000, 1000000}) b->Arg(rows);
}
BENCHMARK(BM_SaveNewXlsx)->Apply(Sizes)->Unit(benchmark::kMillisecond)->Iterations(1);
BENCHMARK(BM_OpenpyxlWrite)->Apply(Sizes)->Unit(benchmark::kMillisecond)->Iterations(1);
BENCHMARK(BM_CancelNewXlsx)->Apply(Sizes)->Unit(benchmark::kMillisecond)->Iterations(1);
BENCHMARK(BM_SaveIntoXlsx)
    ->ArgsProduct({{200000, 1000000}, {0, 1}})
    ->Unit(benchmark::kMillisecond)
    ->Iterations(1);
BENCHMARK(BM_OpenpyxlResave)->Arg(200000)->Unit(benchmark::kMillisecond)->Iterations(1);
}  // namespace

int main(int argc, char** argv) {
  setenv("QT_QPA_PLATFORM", "offscreen", 0);  // the chooser needs no screen
  QApplication app(argc, argv);
  benchmark::Initialize(&argc, argv);
  benchmark::RunSpecifiedBenchmarks();
  DropBenchFixtures();
  benchmark::Shutdown();
  return 0;
}
