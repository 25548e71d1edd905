// The plot commands on large data, each with one paint of the Scatter Plot
// page into a 1600 x 1200 image, through the main window and the scripted
// dialogs (the data files are written once to the temporary folder and
// opened before timing):
//   BM_BoxPlot*  a box plot of 1,000,000 values in 1,000 groups;
//   BM_CuSum*    a CuSum of 3 variables in 20 groups over 50 years of daily
//                values (365,240 rows, 20 tiled graphs);
//   BM_XYPlot*   an X-Y plot of 1,000,000 points.
// The *_R cases run bench/PlotCommandsPeer.R on the same files in the same
// run (tapply of quantile(type = 7) and bxp, the cumulative sums and their
// plots, plot() of the points, each into a png device of the same size),
// timed inside R; skipped where Rscript is missing.
#include <benchmark/benchmark.h>

#include <QAction>
#include <QApplication>
#include <QCheckBox>
#include <QImage>
#include <QListWidget>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <functional>
#include <string>

#include "BenchSupport.h"
#include "DailyGroupsFile.h"
#include "Graph.h"
#include "MemorySettingsStore.h"
#include "PlotDialogs.h"
#include "QuilloraneMain.h"
#include "StartUp.h"
#include "Streams.h"
#include "TestModalUI.h"

namespace {
constexpr int Points = 1000000;
constexpr int BoxGroups = 1000;
constexpr int PageWidth = 1600, PageHeight = 1200;

// Writes a file of Points rows once; line(r, buffer) formats row r.
std::string WriteOnce(const char* fileName, const char* header, const std::function<int(int, char*)>& line) {
  const std::string path = (std::filesystem::temp_directory_path() / fileName).string();
  std::string text = header;
  char buffer[64];
  for (int r = 0; r < Points; ++r) text.append(buffer, static_cast<size_t>(line(r, buffer)));
  WriteFileBytes(path, text);
  return path;
}

const std::string& BoxFile() {
  static const std::string name = WriteOnce("quill_box_bench_1m.csv", "Group,Value\n", [](int r, char* b) {
    return std::snprintf(b, 64, "G%03d,%.3f\n", r % BoxGroups, 10 * Uniform(61, r) + (r % BoxGroups) / 100.0);
  });
  return name;
}

const std::string& PointsFile() {
  static const std::string name = WriteOnce("quill_xy_bench_1m.csv", "X,Y\n", [](int r, char* b) {
    const double x = 100 * Uniform(71, r);
    return std::snprintf(b, 64, "%.3f,%.3f\n", x, 0.5 * x + 10 * Uniform(72, r));
  });
  return name;
}

// The program's start-up forms over in-memory settings, with a page of
// 1600 by 1200 pixels.
struct TApp {
  TScopedMemorySettings Settings;
  TTestModalUI Ui;
  TApplicationForms Forms;
  std::string Opened;
  TApp() {
    ResetSharedSettings();
    CreateStartupForms(Forms);
    Main->ScatterSheet->setContentsMargins(0, 0, 0, 0);
  }
  void Open(const std::string& file) {
    if (Opened == file) return;
    Ui.AnswerOpen(file);
    Main->OpenItem->trigger();
    Opened = file;
  }
  // Runs a command with its dialog answered by choose, on a page of the
  // bench's size.
  template <class TForm>
  void Run(QAction* command, void (*choose)(TForm&)) {
    for (QWidget* page : {Main->MainPage->currentWidget(), static_cast<QWidget*>(Main->ScatterSheet)})
      page->resize(PageWidth, PageHeight);
    Main->ResultLog->Clear();
    Ui.AnswerModal([choose](TModalForm& form) {
      choose(static_cast<TForm&>(form));
      return static_cast<int>(mrOk);
    });
    command->trigger();
  }
};

TApp& App() { return BenchFixture<TApp>(); }

void Pick(QListWidget* list, const char* name) {
  list->clearSelection();
  for (QListWidgetItem* item : list->findItems(name, Qt::MatchExactly)) item->setSelected(true);
}

// The dialogs keep their choice between showings: chosen once.
void ChooseBox(TBoxPlotDlg& d) {
  if (d.Ylist->count() > 0) return;
  Pick(d.VarList, "Value");
  d.YbtnClick();
  Pick(d.VarList, "Group");
  d.GrpBtnClick();
}

void ChooseCuSum(TCuSumPlotDlg& d) {
  if (d.Ylist->count() > 0) return;
  for (const char* name : {"A", "B", "C"}) {
    Pick(d.VarList, name);
    d.YBtnClick();
  }
  Pick(d.VarList, "Site");
  d.GrpBtnClick();
  d.StandardiseChk->setChecked(true);
}

void ChooseXY(TScatterplotDlg& d) {
  if (d.XList->count() > 0) return;
  Pick(d.VarList, "X");
  d.XbtnClick();
  Pick(d.VarList, "Y");
  d.YBtnClick();
}

int PageGraphCount() { return static_cast<int>(Main->ScatterSheet->findChildren<TGraph*>().size()); }

// Times the command; counts the graphs it left.
template <class TForm>
void Command(benchmark::State& state, const std::string& file, QAction* command, void (*choose)(TForm&)) {
  TApp& app = App();
  app.Open(file);
  const TPeakMemory peak;
  for (auto _ : state) app.Run(command, choose);
  state.counters["graphs"] = PageGraphCount();
  peak.Report(state);
}

// Times one paint of the page the command drew (run once first).
template <class TForm>
void Paint(benchmark::State& state, const std::string& file, QAction* command, void (*choose)(TForm&)) {
  TApp& app = App();
  app.Open(file);
  app.Run(command, choose);
  QImage image(PageWidth, PageHeight, QImage::Format_RGB32);
  const TPeakMemory peak;
  for (auto _ : state) {
    image.fill(Qt::white);
    Main->ScatterSheet->render(&image);
  }
  // A paint that drew nothing would leave the image white.
  int inked = 0;
  for (int y = 0; y < PageHeight; y += 7)
    for (int x = 0; x < PageWidth; x += 7) inked += image.pixel(x, y) != qRgb(255, 255, 255);
  if (inked == 0) state.SkipWithError("the page painted nothing");
  state.counters["graphs"] = PageGraphCount();
  peak.Report(state);
}

void BM_BoxPlot(benchmark::State& state) { Command(state, BoxFile(), Main->Boxplot1, ChooseBox); }
void BM_BoxPlotPaint(benchmark::State& state) { Paint(state, BoxFile(), Main->Boxplot1, ChooseBox); }
void BM_CuSum(benchmark::State& state) { Command(state, DailyGroupsFile(), Main->CuSum1, ChooseCuSum); }
void BM_CuSumPaint(benchmark::State& state) { Paint(state, DailyGroupsFile(), Main->CuSum1, ChooseCuSum); }
void BM_XYPlot(benchmark::State& state) { Command(state, PointsFile(), Main->Scatterplot1, ChooseXY); }
void BM_XYPlotPaint(benchmark::State& state) { Paint(state, PointsFile(), Main->Scatterplot1, ChooseXY); }

// The R peer: prints its compute and plot seconds and its peak MB.
void Peer(benchmark::State& state, const char* what, const std::string& file) {
  if (std::system("test -x /usr/bin/Rscript") != 0) {
    state.SkipWithError("Rscript not found");
    return;
  }
  const std::string command = std::string("/usr/bin/Rscript ") + QUILL_PLOT_COMMANDS_PEER + " " + what + " " + file +
                              " " + std::to_string(PageWidth) + " " + std::to_string(PageHeight) + " 2>/dev/null";
  double compute = 0, plot = 0, peak = 0;
  for (auto _ : state) {
    FILE* pipe = popen(command.c_str(), "r");
    if (!pipe || std::fscanf(pipe, "%lf %lf %lf", &compute, &plot, &peak) != 3) {
      if (pipe) pclose(pipe);
      state.SkipWithError("the R peer failed");
      return;
    }
    pclose(pipe);
    state.SetIterationTime(compute + plot);
  }
  state.counters["R_compute_s"] = compute;
  state.counters["R_plot_s"] = plot;
  state.counters["R_peak_MB"] = peak;
}
void BM_BoxPlot_R(benchmark::State& state) { Peer(state, "box", BoxFile()); }
void BM_CuSum_R(benchmark::State& state) { Peer(state, "cusum", DailyGroupsFile()); }
void BM_XYPlot_R(benchmark::State& state) { Peer(state, "xy", PointsFile()); }
}  // namespace

int main(int argc, char** argv) {
  setenv("QT_QPA_PLATFORM", "offscreen", 0);
  QApplication app(argc, argv);
  App();  // the main window, before the cases name its commands
  struct TCase {
    const char* Name;
    void (*Run)(benchmark::State&);
    bool Peer;
  };
  for (const TCase& c : {TCase{"BM_BoxPlot", BM_BoxPlot, false}, TCase{"BM_BoxPlotPaint", BM_BoxPlotPaint, false},
                         TCase{"BM_BoxPlot_R", BM_BoxPlot_R, true}, TCase{"BM_CuSum", BM_CuSum, false},
                         TCase{"BM_CuSumPaint", BM_CuSumPaint, false}, TCase{"BM_CuSum_R", BM_CuSum_R, true},
                         TCase{"BM_XYPlot", BM_XYPlot, false}, TCase{"BM_XYPlotPaint", BM_XYPlotPaint, false},
                         TCase{"BM_XYPlot_R", BM_XYPlot_R, true}}) {
    auto* b = benchmark::RegisterBenchmark(c.Name, c.Run)->Unit(benchmark::kMillisecond);
    if (c.Peer) b->UseManualTime()->Iterations(1);
    else b->Iterations(2);
  }
  benchmark::Initialize(&argc, argv);
  benchmark::RunSpecifiedBenchmarks();
  DropBenchFixtures();
  benchmark::Shutdown();
  return 0;
}
