// Metafiles against direct drawing on real fonts and pixels.
#include <gtest/gtest.h>

#include <QImage>
#include <QPainter>
#include <cmath>
#include <cstdlib>
#include <filesystem>

#include "GuiApp.h"
#include "Metafile.h"
#include "MetafileCanvas.h"
#include "MetafilePlayer.h"
#include "QtCanvas.h"

namespace {
constexpr int W = 400, H = 300;

// A graph as the plotting code draws one: frame, dotted grid, tick labels,
// a rotated axis title, a curve of many points, markers and a legend box.
void DrawGraph(TCanvas& c) {
  c.Brush = TBrush{clWhite, TBrushStyle::bsSolid};
  c.FillRect(Rect(0, 0, W, H));
  c.Pen = TPen{};
  c.Brush.Style = TBrushStyle::bsClear;
  c.Rectangle(50, 20, 380, 250);
  c.Pen.Style = TPenStyle::psDot;
  c.Pen.Color = clGray;
  for (int x = 100; x < 380; x += 50) {
    c.MoveTo(x, 21);
    c.LineTo(x, 249);
  }
  c.Pen.Style = TPenStyle::psSolid;
  c.Font.Size = 9;
  c.BkMode = TBkMode::bmTransparent;
  c.TextAlign = TA_CENTER;
  for (int i = 0; i <= 6; ++i) c.TextOut(50 + i * 55, 255, std::to_string(i * 10));
  c.TextAlign = TA_LEFT;
  c.Font.Orientation = 900;
  c.TextOut(10, 180, "Concentration");
  c.Font.Orientation = 0;
  c.Pen.Color = clBlue;
  c.Pen.Width = 2;
  c.MoveTo(51, 150);
  for (int x = 52; x < 380; ++x)
    c.LineTo(x, 135 + static_cast<int>(std::lround(80 * std::sin(x / 25.0))));
  c.Pen.Width = 1;
  c.Pen.Color = clRed;
  c.Brush = TBrush{clYellow, TBrushStyle::bsSolid};
  for (int x = 70; x < 380; x += 40) c.Ellipse(x - 4, 200 - 4, x + 5, 200 + 5);
  c.Polygon({{300, 30}, {370, 30}, {335, 60}});
  c.Font.Size = 11;
  c.Font.Style = fsBold;
  c.Font.Color = clMaroon;
  c.BkMode = TBkMode::bmOpaque;
  c.Brush.Color = clSilver;
  c.TextOut(60, 25, "Trend of nitrate");
}

QImage Direct() {
  QImage image(W, H, QImage::Format_RGB32);
  image.fill(Qt::white);
  QPainter painter(&image);
  TQtCanvas canvas(painter);
  DrawGraph(canvas);
  return image;
}

TMetafile Recorded() {
  TMetafile mf;
  mf.Width = W;
  mf.Height = H;
  TQtFontMetrics metrics;
  TMetafileCanvas canvas(mf, metrics, "", "Quillorane graph");
  DrawGraph(canvas);
  canvas.Close();
  return mf;
}

QImage Played(const TMetafile& mf, int width, int height) {
  QImage image(width, height, QImage::Format_RGB32);
  image.fill(Qt::white);
  QPainter painter(&image);
  TQtCanvas canvas(painter);
  EXPECT_TRUE(PlayMetafile(canvas, mf, Rect(0, 0, width, height)));
  return image;
}

int ChannelDifference(QRgb a, QRgb b) {
  return std::max({std::abs(qRed(a) - qRed(b)), std::abs(qGreen(a) - qGreen(b)),
                   std::abs(qBlue(a) - qBlue(b))});
}
}  // namespace

TEST(MetafileQt, PlayedBackGraphMatchesDirectDrawing) {
  EnsureGuiApp();
  const QImage direct = Direct();
  const TMetafile mf = Recorded();
  const QImage played = Played(mf, W, H);
  int differing = 0;
  for (int y = 0; y < H; ++y)
    for (int x = 0; x < W; ++x)
      if (ChannelDifference(direct.pixel(x, y), played.pixel(x, y)) > 64) ++differing;
  // Joins of the curve drawn as one polyline instead of separate lines may
  // differ in a few pixels; anything else is a fault.
  constexpr double MaxDifferingShare = 0.002;
  EXPECT_LE(differing, MaxDifferingShare * W * H) << differing << " pixels differ";
  if (differing > MaxDifferingShare * W * H || std::getenv("QUILL_KEEP_IMAGES")) {
    const auto dir = std::filesystem::temp_directory_path();
    direct.save(QString::fromStdString((dir / "metafile_direct.png").string()));
    played.save(QString::fromStdString((dir / "metafile_played.png").string()));
    mf.SaveToFile((dir / "metafile_graph.emf").string());  // for readers of other programs
  }
}

TEST(MetafileQt, PlayedAtDoubleSizeKeepsTheLayout) {
  EnsureGuiApp();
  const QImage played = Played(Recorded(), 2 * W, 2 * H);
  // The frame's corners and the yellow markers land at twice their place.
  EXPECT_EQ(played.pixelColor(100, 40), QColor(0, 0, 0));
  EXPECT_EQ(played.pixelColor(2 * 70, 2 * 200), QColor(255, 255, 0));
  EXPECT_EQ(played.pixelColor(2 * 70 + 20, 2 * 200), QColor(255, 255, 255));
}
