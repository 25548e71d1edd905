// The Kruskal-Wallis command on 1,000,000 rows: 20 by-groups ("Plant") of
// 50,000 rows, 12 categories ("Site"), 10 variables with a blank in every
// 97th cell; written once to the temporary folder and opened through
// File > Open before timing:
//   BM_KruskalCommand  Analysis > Kruskal-Wallis Test with the scripted
//                      dialog and FDR: rows, matrix, samples, by-groups,
//                      both passes of the 200 tests, report lines;
//   BM_SamplesStage    the rows, the matrix with blanks and the samples alone;
//   BM_EngineStage     the 200 tests alone on prepared values.
// The report stage is the command less the other two (and less the first
// pass, which repeats the engine stage). One test of many categories, 1,000,000
// rows of one variable across 2,000 sites in no order (bench/
// AnalysisCommandsPeer.R times R's kruskal.test on the same file):
//   BM_KruskalManySites  the command end to end, as the user runs it.
// And the seasonal/annual
// descriptive statistics of 5 variables in 20 groups over 50 years of daily
// values (365,240 rows, 12 seasons):
//   BM_StatisticsCommand  Analysis > Descriptive statistics > Seasonal/annual.
#include <benchmark/benchmark.h>

#include <QAction>
#include <QApplication>
#include <QCheckBox>
#include <QListWidget>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <string>

#include "BenchSupport.h"
#include "CellPropGrid.h"
#include "DailyGroupsFile.h"
#include "Kruskal.h"
#include "KruskalDlg.h"
#include "QuilloraneMain.h"
#include "SampleData.h"
#include "StatisticsDlg.h"
#include "SeasonDlg.h"
#include "DateTime.h"
#include "Streams.h"
#include "TestModalUI.h"

namespace {
constexpr int Rows = 1000000;
constexpr int Variables = 10;
constexpr int Sites = 12;
constexpr int Plants = 20;

// The value of variable v in row r, as the peer script rebuilds it.
double Value(int r, int v) { return std::floor(100 * (Uniform(31 + v, r) + 0.02 * (r % Sites))) / 10; }

const std::string& BenchFile() {
  static const std::string name = [] {
    const std::string path = (std::filesystem::temp_directory_path() / "quill_kw_bench_1m.csv").string();
    std::string text = "Plant,Site";
    for (int v = 0; v < Variables; ++v) text += ",V" + std::to_string(v);
    text += "\n";
    char cell[32];
    for (int r = 0; r < Rows; ++r) {
      text += "P" + std::to_string(r / (Rows / Plants)) + ",S" + std::to_string(r % Sites);
      for (int v = 0; v < Variables; ++v) {
        text += ',';
        if ((r + v) % 97 == 0) continue;  // a blank
        const int n = std::snprintf(cell, sizeof cell, "%.1f", Value(r, v));
        text.append(cell, static_cast<size_t>(n));
      }
      text += '\n';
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
    KruskalDlg = new TKruskalDlg();
    Ui.AnswerOpen(BenchFile());
    Main.OpenItem->trigger();
  }
  ~TLoaded() {
    delete KruskalDlg;
    KruskalDlg = nullptr;
  }
};

TLoaded& Loaded() { return BenchFixture<TLoaded>(); }

// Chooses the ten variables, "Site" as grouping and "Plant" as by-group.
void Choose(TKruskalDlg& d) {
  if (d.XList->count() > 0) return;  // chosen in an earlier iteration
  auto pick = [&](const QString& name) {
    d.VarList->clearSelection();
    for (QListWidgetItem* item : d.VarList->findItems(name, Qt::MatchExactly)) item->setSelected(true);
  };
  for (int v = 0; v < Variables; ++v) {
    pick(QString("V%1").arg(v));
    d.IncludeXBtnClick();
  }
  pick("Site");
  d.YbtnClick();
  pick("Plant");
  d.GrpBtnClick();
  d.chkFdR->setChecked(true);
}

void BM_KruskalCommand(benchmark::State& state) {
  TLoaded& l = Loaded();
  const TPeakMemory peak;
  for (auto _ : state) {
    l.Main.ResultLog->Clear();
    l.Ui.AnswerModal([](TModalForm& form) {
      Choose(static_cast<TKruskalDlg&>(form));
      return static_cast<int>(mrOk);
    });
    l.Main.KruskalWallis->trigger();
  }
  // Per by-group: 2 + 120 category rows + 1 header + 3 table lines, 10 statistics rows, ...
  if (l.Main.ResultLog->Count() < Plants * Variables * (Sites + 1)) state.SkipWithError("the report is incomplete");
  state.counters["rows"] = Rows;
  peak.Report(state);
}
BENCHMARK(BM_KruskalCommand)->Unit(benchmark::kMillisecond)->Iterations(2);

void BM_SamplesStage(benchmark::State& state) {
  TLoaded& l = Loaded();
  const TPeakMemory peak;
  for (auto _ : state) {
    TSampleData d;
    GatherSamples(l.Main, *KruskalDlg, 0, true, d);
    benchmark::DoNotOptimize(d.GroupRows.size());
  }
  peak.Report(state);
}
BENCHMARK(BM_SamplesStage)->Unit(benchmark::kMillisecond)->Iterations(2);

void BM_EngineStage(benchmark::State& state) {
  const TPeakMemory peak;
  const int perPlant = Rows / Plants;
  std::vector<std::vector<double>> values;
  std::vector<std::vector<int32_t>> sites;
  for (int p = 0; p < Plants; ++p)
    for (int v = 0; v < Variables; ++v) {
      values.emplace_back();
      sites.emplace_back();
      for (int r = p * perPlant; r < (p + 1) * perPlant; ++r)
        if ((r + v) % 97 != 0) {
          values.back().push_back(Value(r, v));
          sites.back().push_back(r % Sites);
        }
    }
  TKruskal test;
  test.CategoryNames = TDynamicStringArray(Sites);
  for (auto _ : state) {
    for (size_t t = 0; t < values.size(); ++t) {
      test.Values = TDynamicDoubleArray::FromVector(values[t]);
      test.CategoryIndex = TDynamicIntegerArray::FromVector(sites[t]);
      test.Compute();
      benchmark::DoNotOptimize(test.P);
    }
  }
  state.counters["tests"] = static_cast<double>(values.size());
  peak.Report(state);
}
BENCHMARK(BM_EngineStage)->Unit(benchmark::kMillisecond)->Iterations(2);
constexpr int ManySites = 2000;

const std::string& ManySitesFile() {
  static const std::string name = [] {
    const std::string path = (std::filesystem::temp_directory_path() / "quill_kw_bench_2000_sites.csv").string();
    std::string text = "Site,Value\n";
    char cell[32];
    for (int r = 0; r < Rows; ++r) {
      // Sites in a shuffled order; each site's values shifted a little.
      const int site = static_cast<int>(Uniform(5, r) * ManySites);
      const int n = std::snprintf(cell, sizeof cell, "%.2f", 100 * Uniform(6, r) + 0.001 * site);
      text += "S" + std::to_string(site) + "," + std::string(cell, static_cast<size_t>(n)) + "\n";
    }
    WriteFileBytes(path, text);
    return path;
  }();
  return name;
}

void BM_KruskalManySites(benchmark::State& state) {
  TTestModalUI ui;
  TMain main;
  KruskalDlg = new TKruskalDlg();
  ui.AnswerOpen(ManySitesFile());
  main.OpenItem->trigger();
  const TPeakMemory peak;
  for (auto _ : state) {
    main.ResultLog->Clear();
    ui.AnswerModal([](TModalForm& form) {
      auto& d = static_cast<TKruskalDlg&>(form);
      if (d.XList->count() > 0) return static_cast<int>(mrOk);
      auto pick = [&](const QString& name) {
        d.VarList->clearSelection();
        for (QListWidgetItem* item : d.VarList->findItems(name, Qt::MatchExactly)) item->setSelected(true);
      };
      pick("Value");
      d.IncludeXBtnClick();
      pick("Site");
      d.YbtnClick();
      return static_cast<int>(mrOk);
    });
    main.KruskalWallis->trigger();
  }
  if (main.ResultLog->Count() < ManySites) state.SkipWithError("the report is incomplete");
  state.counters["rows"] = Rows;
  state.counters["sites"] = ManySites;
  peak.Report(state);
  delete KruskalDlg;
  KruskalDlg = nullptr;
}
BENCHMARK(BM_KruskalManySites)->Unit(benchmark::kMillisecond)->Iterations(2);

void BM_StatisticsCommand(benchmark::State& state) {
  TTestModalUI ui;
  TMain main;
  StatisticsDlg = new TStatisticsDlg();
  SeasonDlg = new TSeasonDlg();
  ui.AnswerOpen(DailyGroupsFile());
  main.OpenItem->trigger();
  const TPeakMemory peak;
  for (auto _ : state) {
    main.ResultLog->Clear();
    ui.AnswerModal([](TModalForm& form) {
      auto& d = static_cast<TStatisticsDlg&>(form);
      for (const char* name : {"A", "B", "C", "D", "E"}) {
        d.VarList->clearSelection();
        for (QListWidgetItem* item : d.VarList->findItems(name, Qt::MatchExactly)) item->setSelected(true);
        d.YbtnClick();
      }
      d.VarList->clearSelection();
      for (QListWidgetItem* item : d.VarList->findItems("Site", Qt::MatchExactly)) item->setSelected(true);
      d.GrpBtnClick();
      return static_cast<int>(mrOk);
    });
    main.Seasonalannual1->trigger();
  }
  if (main.ResultLog->Count() < DailyGroups * 5 * 50) state.SkipWithError("the report is incomplete");
  state.counters["rows"] = DailyGroups * DailyDays;
  peak.Report(state);
  delete StatisticsDlg;
  delete SeasonDlg;
  StatisticsDlg = nullptr;
  SeasonDlg = nullptr;
}
BENCHMARK(BM_StatisticsCommand)->Unit(benchmark::kMillisecond)->Iterations(2);
}  // namespace

int main(int argc, char** argv) {
  setenv("QT_QPA_PLATFORM", "offscreen", 0);
  QApplication app(argc, argv);
  benchmark::Initialize(&argc, argv);
  benchmark::RunSpecifiedBenchmarks();
  DropBenchFixtures();
  benchmark::Shutdown();
  return 0;
}
