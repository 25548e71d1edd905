#pragma once
// TCanvas over a QPainter: widgets, QImage bitmaps and printer pages. The
// painter is borrowed and must outlive the canvas; its device's logical
// resolution gives PixelsPerInch.
#include <QColor>
#include <QFont>
#include <QFontMetrics>
#include <QTransform>
#include <memory>
#include <string>
#include <unordered_map>
#include <vector>

#include "Canvas.h"

class QPainter;

QColor ToQColor(TColor color);
TColor FromQColor(const QColor& color);
QFont ToQFont(const TFont& font, int pixelsPerInch);

// Draws the enhanced metafile metafileName at its natural size on white
// into the PNG file pngName. False when the metafile cannot be read or the
// PNG cannot be written.
bool SaveMetafileAsPng(const std::string& metafileName, const std::string& pngName);
// The same drawing as the bytes of a PNG file; false when the metafile
// cannot be read or drawn.
bool MetafileFilePngBytes(const std::string& metafileName, std::string& png);
class TMetafile;
// The same picture as the bytes of a PNG file; false when it cannot be
// drawn (no size, damaged records).
bool MetafilePngBytes(const TMetafile& picture, std::string& png);

class TQtCanvas : public TCanvas {
public:
  explicit TQtCanvas(QPainter& painter);
  int PixelsPerInch() const override { return Ppi; }

  void DrawLine(int x1, int y1, int x2, int y2) override;
  void Rectangle(int x1, int y1, int x2, int y2) override;
  using TCanvas::Rectangle;
  void FillRect(const TRect& r) override;
  void Ellipse(int x1, int y1, int x2, int y2) override;
  void Polygon(const std::vector<TPoint>& points) override;
  void Polyline(const std::vector<TPoint>& points) override;
  void SetPixel(int x, int y, TColor color) override;
  void TextOut(int x, int y, const std::string& text) override;
  void TextRect(const TRect& r, int x, int y, const std::string& text) override;
  TSize TextExtent(const std::string& text) override;
  int FontAscent() override;
  int FontDescent() override;
  void SetClipRect(const TRect& r) override;
  void ClearClipRect() override;
  void SetMapping(const TMapping& m) override;
  void StretchDrawPixels(const TRect& r, const std::vector<uint32_t>& argb, int width,
                         int height) override;
  void DrawArgbImage(const TRect& r, const std::vector<uint32_t>& argb, int width, int height,
                     bool smooth) override;

private:
  QPainter& Painter;
  int Ppi;
  QTransform DeviceTransform;  // the painter's own, beneath the mapping
  // Text extents measured in one font. Layout asks for the same texts
  // again and again (a table cell is measured for the column widths, then
  // laid out for its row's height and at its place), and shaping them is
  // the cost, so the canvas keeps what it measured for its life.
  struct TMeasuredFont {
    std::string Name;
    int Pixels;
    unsigned Style;
    QFontMetrics Metrics;
    std::unordered_map<std::string, TSize> Extents;
  };
  std::vector<std::unique_ptr<TMeasuredFont>> MeasuredFonts;
  TMeasuredFont* LastMeasured = nullptr;
  size_t MeasuredTexts = 0;
  TMeasuredFont& MeasuredFont();
  void SetRasterMode(bool notXor);
  void DrawText(int x, int y, const std::string& text);
  void ApplyPen();
  void ApplyBrush();
  void ApplyFont();
};

// Text metrics of real fonts without a device. Point sizes become pixels
// at PixelsPerInch, which a widget sets to its own resolution so that what
// it measures is what its painter draws.
class TQtFontMetrics : public TFontMetrics {
public:
  int PixelsPerInch = 96;
  TSize TextExtent(const TFont& font, const std::string& text) override;
  double CharAdvance(const TFont& font, char32_t ch) override;
  int Ascent(const TFont& font) override;
  int Descent(const TFont& font) override;
};
