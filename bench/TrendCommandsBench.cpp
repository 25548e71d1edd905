// The Mann-Kendall command on 50 years of daily values in 20 groups
// (365,240 rows, written once to the temporary folder and opened through
// File > Open before timing):
//   BM_MannKendallCommand  Analysis > Mann-Kendall trend test with the
//                          scripted dialog: rows, matrix, grouping, engine,
//                          report lines and the 20 trend plots' data;
//   BM_MatrixStage         the complete rows and the observation matrix alone;
//   BM_EngineStage         the engine alone on the 20 groups' sorted series.
// The report and plot stage is the command less the other two. And many
// small groups, 1,000 sites of 500 daily values (500,000 rows, sites
// interleaved), where each group's share of the run should not grow with
// the file:
//   BM_MannKendallManyGroups  the command by site, report and plots.
#include <benchmark/benchmark.h>

#include <QAction>
#include <QApplication>
#include <QListWidget>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <memory>
#include <string>

#include "BenchSupport.h"
#include "CellPropGrid.h"
#include "DateTime.h"
#include "MannKendall.h"
#include "QuilloraneMain.h"
#include "Sorting.h"
#include "Streams.h"
#include "TestModalUI.h"
#include "SeasonDlg.h"
#include "TrendDialogs.h"

namespace {
constexpr int Groups = 20;
constexpr int Days = 18262;  // 50 years

// The lambda initialises a static, so the first call writes the file and later calls only return
// its path. A new run of the program writes it again.
const std::string& BenchFile() {
  static const std::string name = [] {
    const std::string path = (std::filesystem::temp_directory_path() / "quill_trend_bench_50y20g.csv").string();
    std::string text = "Site,Date,Value\n";
    // snprintf returns the full row length and append trusts it, so the buffer must hold the
    // longest row: "S19,31/12/2019,10.000" and its newline take 22 of the 96 bytes.
    char line[96];
    const TDateTime first = EncodeDate(1970, 1, 1);
    for (int g = 0; g < Groups; ++g)
      for (int d = 0; d < Days; ++d) {
        int y, m, day;
        DecodeDate(first + d, y, m, day);
        // g % 3 - 1 is -1, 0 or 1, so groups 0, 1 and 2 fall, stay level and rise, and so on in
        // turn. By the last day the drift is 0.0001 * 18261, about 1.83. The index g * Days + d
        // gives every row a number of its own.
        const double v = 10 + 0.0001 * d * (g % 3 - 1) + 2 * Uniform(7, static_cast<uint64_t>(g) * Days + d);
        const int n = std::snprintf(line, sizeof line, "S%02d,%d/%02d/%04d,%.3f\n", g, day, m, y, v);
        text.append(line, static_cast<size_t>(n));
      }
    WriteFileBytes(path, text);
    return path;
  }();
  return name;
}

struct TLoaded {
  TTestModalUI Ui;
  TMain Main;
  TLoaded() {
    // The dialogs are globals, not members, so the destructor has to delete them. Its body runs
    // before Main and Ui are destroyed.
    MannKendallDlg = new TMannKendallDlg();
    SeasonDlg = new TSeasonDlg();
    // The answer is set before the trigger, because the file dialog comes up inside the trigger
    // call.
    Ui.AnswerOpen(BenchFile());
    Main.OpenItem->trigger();
  }
  ~TLoaded() {
    delete MannKendallDlg;
    delete SeasonDlg;
    MannKendallDlg = nullptr;
    SeasonDlg = nullptr;
  }
  // Grid row 0 holds the column headings; the result is -1 when none equals the name.
  int Column(const std::string& name) const {
    for (int c = 0; c < Main.DataGrid->ColCount(); ++c)
      if (Main.DataGrid->Cells(c, 0) == name) return c;
    return -1;
  }
};

TLoaded& Loaded() { return BenchFixture<TLoaded>(); }

void BM_MannKendallCommand(benchmark::State& state) {
  TLoaded& l = Loaded();
  const TPeakMemory peak;
  for (auto _ : state) {
    // Emptying the log keeps the count below to one run: three runs would otherwise leave 540
    // lines instead of 180.
    l.Main.ResultLog->Clear();
    l.Ui.AnswerModal([](TModalForm& form) {
      auto& d = static_cast<TMannKendallDlg&>(form);
      // The first element spells out std::pair to fix the list's element type, which lets the
      // second be plain braces.
      for (auto [name, button] : {std::pair{"Value", &TTrendOptionsDlg::YBtnClick}, {"Site", &TTrendOptionsDlg::GrpBtnClick}}) {
        auto items = d.VarList->findItems(name, Qt::MatchExactly);
        if (items.isEmpty()) continue;  // chosen in an earlier iteration
        // Only the item selected next may be moved by the button, so any other selection is
        // dropped first.
        d.VarList->clearSelection();
        items[0]->setSelected(true);
        (d.*button)();
      }
      return static_cast<int>(mrOk);
    });
    l.Main.MannKendalltrendtest1->trigger();
  }
  // Nine log lines are expected per group, 20 * 9 = 180. The check sees the last iteration only,
  // since each one clears the log.
  if (l.Main.ResultLog->Count() != Groups * 9) state.SkipWithError("the report is incomplete");
  state.counters["rows"] = Groups * Days;
  peak.Report(state);
}
BENCHMARK(BM_MannKendallCommand)->Unit(benchmark::kMillisecond)->Iterations(3);

constexpr int ManyGroups = 1000;
constexpr int GroupDays = 500;

const std::string& ManyGroupsFile() {
  static const std::string name = [] {
    const std::string path = (std::filesystem::temp_directory_path() / "quill_trend_bench_1000g.csv").string();
    std::string text = "Site,Date,Value\n";
    char line[96];
    const TDateTime first = EncodeDate(2000, 1, 1);
    // Days are the outer loop, so the first 1,000 rows all carry 1 January 2000 and rows of one
    // site lie 1,000 apart. The random index still goes by site and day, so a value does not
    // depend on the row order.
    for (int d = 0; d < GroupDays; ++d) {
      int y, m, day;
      DecodeDate(first + d, y, m, day);
      for (int g = 0; g < ManyGroups; ++g) {
        const double v = 10 + 0.001 * d * (g % 3 - 1) + 2 * Uniform(8, static_cast<uint64_t>(g) * GroupDays + d);
        const int n = std::snprintf(line, sizeof line, "S%04d,%d/%02d/%04d,%.3f\n", g, day, m, y, v);
        text.append(line, static_cast<size_t>(n));
      }
    }
    WriteFileBytes(path, text);
    return path;
  }();
  return name;
}

void BM_MannKendallManyGroups(benchmark::State& state) {
  TTestModalUI ui;
  TMain main;
  MannKendallDlg = new TMannKendallDlg();
  SeasonDlg = new TSeasonDlg();
  ui.AnswerOpen(ManyGroupsFile());
  main.OpenItem->trigger();
  const TPeakMemory peak;
  for (auto _ : state) {
    main.ResultLog->Clear();
    ui.AnswerModal([](TModalForm& form) {
      auto& d = static_cast<TMannKendallDlg&>(form);
      for (auto [name, button] : {std::pair{"Value", &TTrendOptionsDlg::YBtnClick}, {"Site", &TTrendOptionsDlg::GrpBtnClick}}) {
        auto items = d.VarList->findItems(name, Qt::MatchExactly);
        if (items.isEmpty()) continue;  // chosen in an earlier iteration
        d.VarList->clearSelection();
        items[0]->setSelected(true);
        (d.*button)();
      }
      return static_cast<int>(mrOk);
    });
    main.MannKendalltrendtest1->trigger();
  }
  // 1,000 groups at nine lines each make 9,000.
  if (main.ResultLog->Count() != ManyGroups * 9) state.SkipWithError("the report is incomplete");
  state.counters["rows"] = ManyGroups * GroupDays;
  state.counters["groups"] = ManyGroups;
  peak.Report(state);
  delete MannKendallDlg;
  delete SeasonDlg;
  MannKendallDlg = nullptr;
  SeasonDlg = nullptr;
}
BENCHMARK(BM_MannKendallManyGroups)->Unit(benchmark::kMillisecond)->Iterations(2);

void BM_MatrixStage(benchmark::State& state) {
  TLoaded& l = Loaded();
  const TPeakMemory peak;
  // The columns are looked up before the loop, which keeps the heading search out of the timing.
  const TDynamicIntegerArray columns{l.Column("Date"), l.Column("Value")};
  for (auto _ : state) {
    // Rows and matrix start empty in every iteration. The order of the two calls matters: the
    // first fills rows, the second builds the matrix from them.
    TDynamicIntegerArray rows;
    int missing = 0;
    std::unique_ptr<TSomData> matrix;
    l.Main.SelectCompleteRows(columns, true, missing, rows);
    l.Main.BuildObservationMatrix(0, columns, matrix, l.Main.TransformData, rows);
    benchmark::DoNotOptimize(matrix->NObs);
  }
  peak.Report(state);
}
BENCHMARK(BM_MatrixStage)->Unit(benchmark::kMillisecond)->Iterations(3);

void BM_EngineStage(benchmark::State& state) {
  const TPeakMemory peak;
  std::vector<TDynamicDoubleArray> values(Groups);
  TDynamicDateArray dates(Days);
  for (int d = 0; d < Days; ++d) dates[d] = EncodeDate(1970, 1, 1) + d;
  for (int g = 0; g < Groups; ++g) {
    values[g] = TDynamicDoubleArray(Days);
    // This is BenchFile's formula without its rounding to three decimals. The index stays in int
    // here, as its largest value is 19 * 18262 + 18261 = 365,239.
    for (int d = 0; d < Days; ++d) values[g][d] = 10 + 0.0001 * d * (g % 3 - 1) + 2 * Uniform(7, g * Days + d);
  }
  for (auto _ : state) {
    TMannKendall mk;
    mk.Seasons = TDynamicIntegerArray{101};
    for (int g = 0; g < Groups; ++g) {
      mk.Dates = dates;
      // Compute works on a copy, so values[g] stays as built for the next iteration; the copying
      // is part of the time measured.
      mk.Values = values[g].Copy();
      mk.Compute();
      benchmark::DoNotOptimize(mk.SenSlope);
    }
  }
  peak.Report(state);
}
BENCHMARK(BM_EngineStage)->Unit(benchmark::kMillisecond)->Iterations(3);
}  // namespace

int main(int argc, char** argv) {
  // The final 0 keeps a platform already set in the environment. The call must precede
  // QApplication, which picks its platform when constructed.
  setenv("QT_QPA_PLATFORM", "offscreen", 0);
  QApplication app(argc, argv);
  benchmark::Initialize(&argc, argv);
  benchmark::RunSpecifiedBenchmarks();
  // Fixtures hold widgets, which must go while app still exists; app is destroyed when main
  // returns.
  DropBenchFixtures();
  benchmark::Shutdown();
  return 0;
}
