// The drawing of large graphs. Run: build/bench/PlotBench
#include <benchmark/benchmark.h>

#include <QApplication>
#include <QImage>
#include <QPainter>
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <memory>
#include <vector>

#include "Clipping.h"
#include "DateTime.h"
#include "Graph.h"
#include "QtCanvas.h"

namespace {
constexpr int Width = 800;
constexpr int Height = 600;
// The dates and values every variant draws (R computes the same ones).
double DateOf(int i) { return 32874.0 + i * 0.01; }  // from 1 January 1990
// A slow wave of about 62,800 points with a ripple of about 17 points on it; the sum stays within
// -1.3 and 1.3.
double ValueOf(int i) { return std::sin(i * 1e-4) + 0.3 * std::sin(i * 0.37); }

// Creates the application on the first call and never deletes it. The argument variables are
// static because QApplication keeps references to them for its whole life.
QApplication& App() {
  static int argc = 1;
  static char name[] = "PlotBench";
  static char* argv[] = {name, nullptr};
  // Must come before the constructor, which picks the platform plugin; no display is then needed.
  qputenv("QT_QPA_PLATFORM", "offscreen");
  static QApplication* app = new QApplication(argc, argv);
  return *app;
}

// Builds the graph outside the timed loops. The one series has a value for each X value, index by
// index, and the data must be filled in before sorting and scaling.
std::unique_ptr<TGraph> DatedGraph(int n) {
  App();
  auto g = std::make_unique<TGraph>();
  TAxes& a = *g->Axes;
  a.DateAxis = true;
  a.ShowPoints = true;
  a.PointSize = 2;
  a.XValues.SetLength(n);
  a.YSeries.SetLength(1);
  a.YSeries[0].SetLength(n);
  for (int i = 0; i < n; ++i) {
    a.XValues[i] = DateOf(i);
    a.YSeries[0][i] = ValueOf(i);
  }
  a.AddSeries("Series", clBlue, clAqua, 2);
  // DateOf grows with i, so the points are in order already.
  a.SortByX();
  a.AutoScale();
  return g;
}

void BM_DrawGraphDatedLinesAndMarkers(benchmark::State& state) {
  const int n = static_cast<int>(state.range(0));
  auto g = DatedGraph(n);
  QImage image(Width, Height, QImage::Format_RGB32);
  for (auto _ : state) {
    QPainter painter(&image);
    TQtCanvas canvas(painter);
    DrawGraph(*g, canvas, 0, 0, Width, Height);
  }
  state.SetItemsProcessed(state.iterations() * n);
}
BENCHMARK(BM_DrawGraphDatedLinesAndMarkers)->Arg(1000000)->Unit(benchmark::kMillisecond);

// The floor: QPainter's own polyline of the same points, already in pixels.
void BM_QPainterPolylineFloor(benchmark::State& state) {
  const int n = static_cast<int>(state.range(0));
  QPolygon poly(n);
  // Spreads the dates over x = 40 to 740 and the values over y = 40 to 560 (300 - 1.3 * 200 = 40),
  // all inside the image. Done before the loop, so only the drawing is timed; n must be at least
  // 2, or the date span is zero.
  for (int i = 0; i < n; ++i)
    poly[i] = QPoint(static_cast<int>(std::lround(40 + (DateOf(i) - DateOf(0)) / (DateOf(n - 1) - DateOf(0)) * 700)),
                     static_cast<int>(std::lround(300 - ValueOf(i) * 200)));
  QImage image(Width, Height, QImage::Format_RGB32);
  for (auto _ : state) {
    QPainter painter(&image);
    painter.drawPolyline(poly);
  }
  state.SetItemsProcessed(state.iterations() * n);
}
BENCHMARK(BM_QPainterPolylineFloor)->Arg(1000000)->Unit(benchmark::kMillisecond);

// R's png() + plot(type = "b") of the same points, timed inside R (start-up
// and data generation excluded); reported as the counter R_seconds.
void BM_RPlotTypeB(benchmark::State& state) {
  const int n = static_cast<int>(state.range(0));
  char script[1024];
  // The sequence 0:n-1 gives n points; its formulas must stay equal to DateOf and ValueOf for a
  // fair comparison.
  std::snprintf(script, sizeof script,
                "/usr/bin/Rscript -e 'i <- 0:%d; x <- 32874 + i * 0.01; "
                "y <- sin(i * 1e-4) + 0.3 * sin(i * 0.37); f <- tempfile(fileext = \".png\"); "
                "t <- system.time({png(f, width = %d, height = %d); plot(x, y, type = \"b\"); dev.off()}); "
                "cat(t[[\"elapsed\"]])' 2>/dev/null",
                n - 1, Width, Height);
  double seconds = 0;
  for (auto _ : state) {
    FILE* p = popen(script, "r");
    // popen succeeds even when the shell cannot find Rscript, so a missing number in the output is
    // what reveals the failure.
    if (!p || std::fscanf(p, "%lf", &seconds) != 1) {
      if (p) pclose(p);
      state.SkipWithError("Rscript is not available");
      return;
    }
    pclose(p);
  }
  // The benchmark's own time includes R's start-up and the data generation; this counter is the
  // figure to compare.
  state.counters["R_seconds"] = seconds;
}
BENCHMARK(BM_RPlotTypeB)->Arg(1000000)->Iterations(1)->Unit(benchmark::kMillisecond);

// Clipping of a polyline that leaves and re-enters the plot, per point.
void BM_ClipPolyline(benchmark::State& state) {
  const int n = static_cast<int>(state.range(0));
  std::vector<TPoint> points(n);
  // Values beyond about 0.5 either way leave the clip: 0.6 gives y = 300 - 240 = 60, above the top
  // at 101, while 0.3 gives 180, inside.
  for (int i = 0; i < n; ++i)
    points[i] = {40 + static_cast<int>(i * 700.0 / n), 300 - static_cast<int>(std::lround(ValueOf(i) * 400))};
  const TRect clip{41, 101, 740, 500};
  for (auto _ : state) {
    // Each pass starts from the whole polyline again; the copying is part of the measured time.
    auto copy = points;
    ClipPolyline(clip, copy);
    benchmark::DoNotOptimize(copy.data());
  }
  state.SetComplexityN(n);
}
BENCHMARK(BM_ClipPolyline)->RangeMultiplier(10)->Range(10000, 1000000)->Complexity(benchmark::oN);

// Scaling data to pixels, per point.
void BM_ScaleToPixels(benchmark::State& state) {
  const int n = static_cast<int>(state.range(0));
  TAxes a;
  a.PlotRect = Rect(41, 101, 740, 500);
  a.XMin = DateOf(0);
  a.XMax = DateOf(n - 1);
  // The pixel edges 740 and 41 repeat those of PlotRect, and the range must be set before the
  // scale is taken from it.
  a.XScale = TAxes::ScaleFor(740, 41, a.XMin, a.XMax);
  std::vector<double> x(n);
  for (int i = 0; i < n; ++i) x[i] = DateOf(i);
  for (auto _ : state) {
    // Summing the pixels uses every result, so the compiler cannot drop the conversions.
    long sum = 0;
    for (double v : x) sum += a.XToPixel(v);
    benchmark::DoNotOptimize(sum);
  }
  // Lets the library fit a linear cost through the runs of 10,000, 100,000 and 1,000,000 points.
  state.SetComplexityN(n);
}
BENCHMARK(BM_ScaleToPixels)->RangeMultiplier(10)->Range(10000, 1000000)->Complexity(benchmark::oN);
}  // namespace

BENCHMARK_MAIN();
