// The seasonally adjusted trend test end to end on 50 years of daily values
// in 5 groups (91,310 rows, written once to the temporary folder and opened
// through File > Open before timing):
//   BM_SeasonallyAdjustedTrendCommand  Analysis > Seasonally adjusted trend
//       test with the scripted dialog: per group a 7-df GAM on 18,262
//       seasonal dates predicted at every date, the trend report and the
//       two graphs;
//   BM_SeasonalGraphRepaint  one drawing of a group's seasonal graph at
//       1600 x 1000 (its GAM overlay is fitted while it is drawn);
//   BM_RPeer  R's gam(y ~ s(sdate, df = 6)) (the program's 7 df), predict
//       and lm of the adjusted values for the 5 groups, on the same data
//       (R times itself; skipped without Rscript).
#include <benchmark/benchmark.h>

#include <QAction>
#include <QApplication>
#include <QImage>
#include <QListWidget>
#include <QPainter>
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <string>

#include "BenchSupport.h"
#include "DateTime.h"
#include "Graph.h"
#include "MemorySettingsStore.h"
#include "QtCanvas.h"
#include "QuilloraneMain.h"
#include "SeasonalDialogs.h"
#include "SeasonalAdjustment.h"
#include "StartUp.h"
#include "Streams.h"
#include "TestModalUI.h"

namespace {
constexpr int Groups = 5;
constexpr int Days = 18262;  // 1970-01-01 on, 50 years

double Value(int g, int d) {
  return 10 + 3 * std::sin(2 * M_PI * d / 365.25 + g) + 0.0001 * d * (g - 2) +
         Uniform(33, static_cast<uint64_t>(g) * Days + d) - 0.5;
}

// The program's file, and beside it the same values with their seasonal
// dates for R (first month January: the seasonal date is in 1900).
const std::string& BenchFile() {
  static const std::string name = [] {
    const auto folder = std::filesystem::temp_directory_path();
    const std::string path = (folder / "quill_seasonal_bench_50y5g.csv").string();
    std::string text = "Site,Date,Value\n", peer = "g,date,sdate,y\n";
    char line[128];
    const TDateTime first = EncodeDate(1970, 1, 1);
    for (int g = 0; g < Groups; ++g)
      for (int d = 0; d < Days; ++d) {
        int y, m, day;
        DecodeDate(first + d, y, m, day);
        const double v = std::round(Value(g, d) * 1000) / 1000;
        int n = std::snprintf(line, sizeof line, "S%d,%d/%02d/%04d,%.3f\n", g, day, m, y, v);
        text.append(line, static_cast<size_t>(n));
        n = std::snprintf(line, sizeof line, "%d,%.0f,%.0f,%.3f\n", g, first + d, SeasonalDate(first + d, 1), v);
        peer.append(line, static_cast<size_t>(n));
      }
    WriteFileBytes(path, text);
    WriteFileBytes((folder / "quill_seasonal_bench_50y5g_r.csv").string(), peer);
    return path;
  }();
  return name;
}

struct TLoaded {
  TScopedMemorySettings Settings;
  TTestModalUI Ui;
  TApplicationForms Forms;
  TLoaded() {
    ResetSharedSettings();
    CreateStartupForms(Forms);
    Main->resize(1600, 1000);
    Ui.AnswerOpen(BenchFile());
    Main->OpenItem->trigger();
  }
};

TLoaded& Loaded() { return BenchFixture<TLoaded>(); }

void Select(QListWidget* list, const char* text) {
  list->clearSelection();
  for (int i = 0; i < list->count(); ++i)
    if (list->item(i)->text() == text) list->item(i)->setSelected(true);
}

void RunCommand(TLoaded& l) {
  Main->ResultLog->Clear();
  l.Ui.AnswerModal([](TModalForm& form) {
    auto& d = static_cast<TSeasonTrendDlg&>(form);
    if (d.Ylist->count() == 0) {  // chosen in an earlier run
      Select(d.VarList, "Value");
      d.YBtnClick();
      Select(d.VarList, "Site");
      d.GrpBtnClick();
    }
    return static_cast<int>(mrOk);
  });
  Main->Seasonalitytest1->trigger();
}

std::vector<TGraph*> Graphs() {
  const QList<TGraph*> list = Main->ScatterSheet->findChildren<TGraph*>(Qt::FindDirectChildrenOnly);
  return std::vector<TGraph*>(list.begin(), list.end());
}

void BM_SeasonallyAdjustedTrendCommand(benchmark::State& state) {
  TLoaded& l = Loaded();
  const TPeakMemory peak;
  for (auto _ : state) RunCommand(l);
  if (Graphs().size() != 2 * Groups || !l.Ui.Messages.empty()) state.SkipWithError("the command did not draw every group");
  state.counters["rows"] = Groups * Days;
  peak.Report(state);
}
BENCHMARK(BM_SeasonallyAdjustedTrendCommand)->Unit(benchmark::kMillisecond)->Iterations(3);

void BM_SeasonalGraphRepaint(benchmark::State& state) {
  TLoaded& l = Loaded();
  if (Graphs().size() != 2 * Groups) RunCommand(l);
  const auto graphs = Graphs();
  if (graphs.empty()) {
    state.SkipWithError("no graph");
    return;
  }
  TGraph& seasonal = *graphs[0];
  QImage image(1600, 1000, QImage::Format_RGB32);
  for (auto _ : state) {
    QPainter painter(&image);
    TQtCanvas canvas(painter);
    DrawGraph(seasonal, canvas, 0, 0, image.width(), image.height());
  }
  state.counters["points"] = seasonal.Axes->XValues.Length();
}
BENCHMARK(BM_SeasonalGraphRepaint)->Unit(benchmark::kMillisecond);

void BM_RPeer(benchmark::State& state) {
  BenchFile();
  const std::string data = (std::filesystem::temp_directory_path() / "quill_seasonal_bench_50y5g_r.csv").string();
  const std::string script =
      "/usr/bin/Rscript -e 'suppressMessages(library(gam)); d <- read.csv(\"" + data +
      "\"); t <- system.time(for (g in 0:4) { e <- d[d$g == g, ]; f <- gam(y ~ s(sdate, df = 6), data = e); "
      "p <- predict(f, newdata = e); a <- mean(e$y) + e$y - p; s <- summary(lm(a ~ e$date)) }); "
      "cat(t[[\"elapsed\"]])' 2>/dev/null";
  double seconds = 0;
  for (auto _ : state) {
    FILE* p = popen(script.c_str(), "r");
    if (!p || std::fscanf(p, "%lf", &seconds) != 1) {
      if (p) pclose(p);
      state.SkipWithError("Rscript with the gam package is not available");
      return;
    }
    pclose(p);
  }
  state.counters["R_ms"] = seconds * 1000;
}
BENCHMARK(BM_RPeer)->Iterations(1)->Unit(benchmark::kMillisecond);
}  // namespace

int main(int argc, char** argv) {
  setenv("QT_QPA_PLATFORM", "offscreen", 0);
  QApplication app(argc, argv);
  benchmark::Initialize(&argc, argv);
  benchmark::RunSpecifiedBenchmarks();
  DropBenchFixtures();
  return 0;
}
