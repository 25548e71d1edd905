// Graph options and the zoom window on large pages, through the main
// window with the scripted modal interface:
//   BM_OptionsTwentyGraphs  OK in the graph options dialog with lowess,
//                           loess and GAM on for "All" graphs of a page of
//                           20 graphs of 18,262 daily points (50 years):
//                           every graph refits its three curves while it
//                           is drawn and its fit lines go to the log;
//   BM_ZoomCopy             the zoom window opened on a graph of
//                           1,000,000 points (the copy of every array) and
//                           closed;
//   BM_ZoomCopyToClipboard  the same with "Copy" inside the window (the
//                           picture drawn into a metafile, the temporary
//                           file, the clipboard).
// Each reports its peak memory beyond what the page itself holds.
#include <benchmark/benchmark.h>

#include <QApplication>
#include <cmath>
#include <cstdlib>

#include "Axes.h"
#include "BenchSupport.h"
#include "GamOptionsDlg.h"
#include "Graph.h"
#include "GraphPages.h"
#include "MemorySettingsStore.h"
#include "QuilloraneMain.h"
#include "StartUp.h"
#include "TestClipboard.h"
#include "TestModalUI.h"
#include "ZoomGraph.h"

namespace {
constexpr int DailyPoints = 18262;  // 50 years of days
constexpr int GraphCount = 20;
constexpr int ZoomPoints = 1000000;
constexpr int PageWidth = 1600, PageHeight = 1200;

struct TApp {
  TScopedMemorySettings Settings;
  TTestModalUI Ui;
  TTestClipboard Clipboard;
  TApplicationForms Forms;
  TApp() {
    ResetSharedSettings();
    CreateStartupForms(Forms);
    Main->DataFileName = "bench.csv";
    Main->ScatterSheet->setContentsMargins(0, 0, 0, 0);
    Main->ScatterSheet->resize(PageWidth, PageHeight);
  }
};

TApp& App() { return BenchFixture<TApp>(); }

// A page of count graphs of n points each: a seasonal signal with noise.
void FillPage(int count, int n, bool dated) {
  QList<TGraph*> old = PageGraphs(Main->ScatterSheet);
  qDeleteAll(old);
  for (int g = 0; g < count; ++g) {
    auto* graph = new TGraph(Main->ScatterSheet);
    TAxes& a = *graph->Axes;
    a.GraphKind = gkXY;
    a.DateAxis = dated;
    a.SetTitle("Site " + std::to_string(g + 1));
    a.XValues = TDynamicDoubleArray(n);
    a.YSeries = TDynamicDoubleDoublearray(1);
    a.YSeries[0] = TDynamicDoubleArray(n);
    for (int i = 0; i < n; ++i) {
      a.XValues[i] = dated ? 25000 + i : 100 * Uniform(81 + g, i);
      a.YSeries[0][i] = 5 + std::sin(i * 2 * M_PI / 365.25) + 0.001 * i / 365 + Normal(91 + g, i);
    }
    a.AddSeries("Value", a.SeriesLineColor(0), a.SeriesFillColor(0), 0);
    a.AutoScale();
    graph->PageIndex = g;
    graph->setGeometry(0, 0, PageWidth / 5, PageHeight / 4);
  }
  Main->ActivateSheet(Main->ScatterSheet);
}

void BM_OptionsTwentyGraphs(benchmark::State& state) {
  TApp& app = App();
  FillPage(GraphCount, DailyPoints, true);
  const TPeakMemory peak;
  for (auto _ : state) {
    Main->ResultLog->Clear();
    app.Ui.AnswerModal([](TModalForm& form) {
      auto& d = static_cast<TGamOptionsDlg&>(form);
      d.GSelectBox3->setCurrentIndex(d.GSelectBox3->count() - 1);  // "All"
      d.GSelectBox3Change();
      d.OneDChk->setChecked(true);
      d.TwoDchk->setChecked(true);
      d.GamChk->setChecked(true);
      return static_cast<int>(mrOk);
    });
    Main->ActivateSheet(Main->ScatterSheet);
    Main->AxesBtnClick();
  }
  state.counters["log_lines"] = Main->ResultLog->Count();
  peak.Report(state);
}

void Zoom(benchmark::State& state, bool copy) {
  TApp& app = App();
  FillPage(1, ZoomPoints, false);
  TGraph* graph = PageGraphs(Main->ScatterSheet).front();
  const TPeakMemory peak;
  for (auto _ : state) {
    app.Ui.AnswerModal([copy](TModalForm& form) {
      auto& zoom = dynamic_cast<TZoomGraph&>(form);
      zoom.Graph->setGeometry(0, 0, 800, 600);
      if (copy) zoom.CopyClick();
      return static_cast<int>(mrCancel);
    });
    Main->OpenZoomWindow(*graph);
  }
  peak.Report(state);
}

void BM_ZoomCopy(benchmark::State& state) { Zoom(state, false); }
void BM_ZoomCopyToClipboard(benchmark::State& state) { Zoom(state, true); }
}  // namespace

int main(int argc, char** argv) {
  setenv("QT_QPA_PLATFORM", "offscreen", 0);
  QApplication app(argc, argv);
  App();
  benchmark::RegisterBenchmark("BM_OptionsTwentyGraphs", BM_OptionsTwentyGraphs)
      ->Unit(benchmark::kMillisecond)
      ->Iterations(1);
  benchmark::RegisterBenchmark("BM_ZoomCopy", BM_ZoomCopy)->Unit(benchmark::kMillisecond)->Iterations(3);
  benchmark::RegisterBenchmark("BM_ZoomCopyToClipboard", BM_ZoomCopyToClipboard)
      ->Unit(benchmark::kMillisecond)
      ->Iterations(3);
  benchmark::Initialize(&argc, argv);
  benchmark::RunSpecifiedBenchmarks();
  DropBenchFixtures();
  benchmark::Shutdown();
  return 0;
}
