// Speed of the metafile path against direct drawing, for a graph of many
// points: a curve through every point and a marker on each, with a frame
// and labels. Also reports the metafile's size per point.
#include <benchmark/benchmark.h>

#include <QGuiApplication>
#include <QImage>
#include <QPainter>
#include <cmath>
#include <string>

#include "Metafile.h"
#include "MetafileCanvas.h"
#include "MetafilePlayer.h"
#include "QtCanvas.h"

namespace {
// All three cases use the same picture at this size, so drawing, recording and playing can be
// compared directly.
constexpr int W = 1200, H = 800;

// The white fill covers the whole canvas first, so a caller can draw repeatedly on one image
// without clearing it.
void DrawGraph(TCanvas& c, int points) {
  c.Brush = TBrush{clWhite, TBrushStyle::bsSolid};
  c.FillRect(Rect(0, 0, W, H));
  c.Brush.Style = TBrushStyle::bsClear;
  c.Rectangle(60, 20, W - 20, H - 60);
  c.BkMode = TBkMode::bmTransparent;
  c.TextAlign = TA_CENTER;
  for (int i = 0; i <= 10; ++i) c.TextOut(60 + i * (W - 80) / 10, H - 55, std::to_string(i * 10));
  c.TextAlign = TA_LEFT;
  c.Pen.Color = clBlue;
  // Maps point 0 to x = 61 and, with 100,000 points, the last one to 61 + 99999 * 1118 / 100000 =
  // 1178, inside the frame from 60 to 1180. The product is taken in long so that large counts do
  // not overflow int.
  auto x = [&](int i) { return 61 + static_cast<int>(static_cast<long>(i) * (W - 82) / points); };
  auto y = [&](int i) { return H / 2 + static_cast<int>(std::lround(300 * std::sin(i * 0.001))); };
  c.MoveTo(x(0), y(0));
  // Point 0 was taken by MoveTo, so the curve has points - 1 segments.
  for (int i = 1; i < points; ++i) c.LineTo(x(i), y(i));
  c.Pen.Color = clRed;
  c.Brush = TBrush{clYellow, TBrushStyle::bsSolid};
  for (int i = 0; i < points; ++i) c.Rectangle(x(i) - 1, y(i) - 1, x(i) + 2, y(i) + 2);
}

TMetafile Record(int points) {
  TQtFontMetrics metrics;
  TMetafile mf;
  mf.Width = W;
  mf.Height = H;
  TMetafileCanvas canvas(mf, metrics, "", "Quillorane graph");
  DrawGraph(canvas, points);
  // Closed before the return because the canvas, which refers to mf, is destroyed only after the
  // return value has been made.
  canvas.Close();
  return mf;
}
}  // namespace

static void BM_DrawDirect(benchmark::State& state) {
  const int points = static_cast<int>(state.range(0));
  QImage image(W, H, QImage::Format_RGB32);
  for (auto _ : state) {
    // Painter and canvas are made anew in each pass, so their set-up and the painter's end are
    // timed too.
    QPainter painter(&image);
    TQtCanvas canvas(painter);
    DrawGraph(canvas, points);
  }
}
BENCHMARK(BM_DrawDirect)->Arg(100000)->Unit(benchmark::kMillisecond);

static void BM_RecordMetafile(benchmark::State& state) {
  const int points = static_cast<int>(state.range(0));
  size_t bytes = 0;
  for (auto _ : state) bytes = Record(points).Bytes().size();
  state.counters["bytes"] = static_cast<double>(bytes);
  // The frame and labels are counted in as well; over 100,000 points their share is small.
  state.counters["bytes_per_point"] = static_cast<double>(bytes) / points;
}
BENCHMARK(BM_RecordMetafile)->Arg(100000)->Unit(benchmark::kMillisecond);

static void BM_PlayMetafile(benchmark::State& state) {
  const int points = static_cast<int>(state.range(0));
  // Recorded once ahead of the loop, so only the playback is timed. The target rectangle below
  // equals the metafile's own size.
  const TMetafile mf = Record(points);
  QImage image(W, H, QImage::Format_RGB32);
  for (auto _ : state) {
    QPainter painter(&image);
    TQtCanvas canvas(painter);
    PlayMetafile(canvas, mf, Rect(0, 0, W, H));
  }
}
BENCHMARK(BM_PlayMetafile)->Arg(100000)->Unit(benchmark::kMillisecond);

int main(int argc, char** argv) {
  QGuiApplication app(argc, argv);  // fonts need it
  benchmark::Initialize(&argc, argv);
  benchmark::RunSpecifiedBenchmarks();
  benchmark::Shutdown();
  return 0;
}
