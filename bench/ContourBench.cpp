// Contouring and the model surface. Run: build/bench/ContourBench
// - MakeContours: 20 levels on a 200 x 200 surface, beside R's contourLines
//   of the same grid and levels (timed by R itself when Rscript is here);
// - one drawing of that contour graph with labels and shading into a
//   1600 x 1200 image;
// - the 101 x 101 surface of a LOESS model (two predictors, 1,000
//   observations), beside R's predict(loess) on the same grid.
#include <benchmark/benchmark.h>

#include <QApplication>
#include <QImage>
#include <QPainter>
#include <cmath>
#include <cstdio>
#include <memory>

#include "ContourPlotCommand.h"
#include "Graph.h"
#include "Loess.h"
#include "Model.h"
#include "QtCanvas.h"

namespace {
constexpr int GridSide = 200;
constexpr int Levels = 20;
// The surface both sides contour (R computes the same one).
double SurfaceAt(double x, double y) { return std::sin(3 * x) * std::cos(2 * y) + 0.5 * x * y; }

QApplication& App() {
  static int argc = 1;
  static char name[] = "ContourBench";
  static char* argv[] = {name, nullptr};
  qputenv("QT_QPA_PLATFORM", "offscreen");
  static QApplication* app = new QApplication(argc, argv);
  return *app;
}

void FillSurface(TAxes& a) {
  a.XValues.SetLength(GridSide);
  a.YValues.SetLength(GridSide);
  a.YSeries.SetLength(GridSide);
  for (int i = 0; i < GridSide; ++i) {
    a.XValues[i] = -2 + 4.0 * i / (GridSide - 1);
    a.YValues[i] = -2 + 4.0 * i / (GridSide - 1);
  }
  for (int i = 0; i < GridSide; ++i) {
    a.YSeries[i].SetLength(GridSide);
    for (int j = 0; j < GridSide; ++j) a.YSeries[i][j] = SurfaceAt(a.XValues[i], a.YValues[j]);
  }
}

void BM_MakeContours(benchmark::State& state) {
  TAxes a;
  FillSurface(a);
  for (auto _ : state) {
    a.MakeContours(Levels - 1, 2, 3, -3);
    benchmark::DoNotOptimize(a.ContourLevels.data());
  }
  size_t segments = 0;
  for (const auto& level : a.ContourLevels) segments += level.size();
  state.counters["segments"] = static_cast<double>(segments);
}
BENCHMARK(BM_MakeContours)->Unit(benchmark::kMillisecond);

// Runs an R script that prints its own elapsed seconds; reports them in
// milliseconds, or skips when Rscript cannot run.
void TimeR(benchmark::State& state, const char* script) {
  double seconds = 0;
  for (auto _ : state) {
    FILE* p = popen(script, "r");
    if (!p || std::fscanf(p, "%lf", &seconds) != 1) {
      if (p) pclose(p);
      state.SkipWithError("Rscript is not available");
      return;
    }
    pclose(p);
  }
  state.counters["R_ms"] = seconds * 1000;
}

void BM_RContourLines(benchmark::State& state) {
  char script[1024];
  std::snprintf(script, sizeof script,
                "/usr/bin/Rscript -e 'x <- seq(-2, 2, length.out = %d); z <- outer(x, x, function(x, y) "
                "sin(3 * x) * cos(2 * y) + 0.5 * x * y); l <- seq(-3, 3, length.out = %d); "
                "t <- system.time(for (k in 1:10) contourLines(x, x, z, levels = l)); "
                "cat(t[[\"elapsed\"]] / 10)' 2>/dev/null",
                GridSide, Levels);
  TimeR(state, script);
}
BENCHMARK(BM_RContourLines)->Iterations(1)->Unit(benchmark::kMillisecond);

void BM_DrawShadedContours(benchmark::State& state) {
  App();
  TGraph g;
  TAxes& a = *g.Axes;
  a.GraphKind = gkContour;
  FillSurface(a);
  a.XMin = a.YMin = -2;
  a.XMax = a.YMax = 2;
  a.SurfaceMin = -3;
  a.SurfaceMax = 3;
  a.MakeContours(Levels - 1, 2, 3, -3);
  a.ShowContours = a.ShowShading = a.ShowContourValues = true;
  QImage image(1600, 1200, QImage::Format_RGB32);
  for (auto _ : state) {
    QPainter painter(&image);
    TQtCanvas canvas(painter);
    DrawGraph(g, canvas, 0, 0, image.width(), image.height());
  }
}
BENCHMARK(BM_DrawShadedContours)->Unit(benchmark::kMillisecond);

// Observations of the LOESS model (R draws the same ones).
double LoessX1(int i) { return std::fmod(i * 0.618033988749895, 1.0) * 10; }
double LoessX2(int i) { return std::fmod(i * 0.414213562373095, 1.0) * 5; }
double LoessY(int i) { return std::sin(LoessX1(i)) + 0.3 * LoessX2(i) + 0.1 * std::cos(i * 7.0); }

void BM_LoessSurface(benchmark::State& state) {
  constexpr int n = 1000;
  TModel model;
  model.Kind = TModel::LoessKind;
  model.Loess = std::make_unique<TLoess>();
  TDynamicDoubleDoublearray x(2);
  x[0].SetLength(n);
  x[1].SetLength(n);
  TDynamicDoubleArray y(n);
  for (int i = 0; i < n; ++i) {
    x[0][i] = LoessX1(i);
    x[1][i] = LoessX2(i);
    y[i] = LoessY(i);
  }
  model.Loess->Fit(y, x, 0.3, 1, true, {}, {}, true, "interpolate", "none");
  TAxes a;
  a.XMin = 0, a.XMax = 10, a.YMin = 0, a.YMax = 5;
  a.ModelInputs.SetLength(2);
  a.XVariable = 0;
  a.YVariable = 1;
  for (auto _ : state) {
    double zmin = 0, zmax = 0;
    ComputeModelSurfaceOn(model, a, zmax, zmin);
    benchmark::DoNotOptimize(zmax);
  }
}
BENCHMARK(BM_LoessSurface)->Unit(benchmark::kMillisecond);

void BM_RLoessSurface(benchmark::State& state) {
  const char* script =
      "/usr/bin/Rscript -e 'i <- 0:999; x1 <- ((i * 0.618033988749895) %% 1) * 10; "
      "x2 <- ((i * 0.414213562373095) %% 1) * 5; y <- sin(x1) + 0.3 * x2 + 0.1 * cos(i * 7); "
      "f <- loess(y ~ x1 + x2, span = 0.3, degree = 1, family = \"symmetric\", "
      "control = loess.control(surface = \"interpolate\", statistics = \"none\", iterations = 5)); "
      "g <- expand.grid(x1 = seq(0, 10, length.out = 101), x2 = seq(0, 5, length.out = 101)); "
      "t <- system.time(for (k in 1:5) predict(f, g)); cat(t[[\"elapsed\"]] / 5)' 2>/dev/null";
  TimeR(state, script);
}
BENCHMARK(BM_RLoessSurface)->Iterations(1)->Unit(benchmark::kMillisecond);
}  // namespace

BENCHMARK_MAIN();
