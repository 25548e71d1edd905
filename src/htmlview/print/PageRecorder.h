#pragma once
// The canvas a printed page is painted on. The sections of a document
// decide where a page ends while they paint it (a line that would be cut
// ends the page above itself), so what they draw is recorded first and
// handed to the printer once the page end is known: only what lies inside
// the page's band, clipped to it. Lines pushed to the next page, and
// whatever lies below the page end, never reach the printed document, so a
// PDF holds each line on exactly one page.
//
// Everything is in the document's logical units: the recorder keeps the
// identity mapping and measures text through the canvas the document was
// laid out on, so painting measures exactly as layout did. Replay puts the
// mapping of the device canvas under it.
#include <optional>
#include <string>
#include <vector>

#include "Canvas.h"

class TPageRecorder : public TCanvas {
public:
  // measure must outlive the recorder.
  explicit TPageRecorder(TCanvas& measure) : Measure(measure) {}

  int PixelsPerInch() const override { return Measure.PixelsPerInch(); }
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
  void StretchDrawPixels(const TRect& r, const std::vector<uint32_t>& argb, int width, int height) override;

  // Draws what was recorded onto device (whose mapping is in force) that
  // lies inside band (logical units), clipped to it and to what was
  // clipped while recording; drawings wholly outside it are left out.
  // device's pen, brush, font and clip are restored afterwards.
  void Replay(TCanvas& device, const TRect& band) const;
  // Forgets what was recorded.
  void Clear() { Ops.clear(); }
  bool Empty() const { return Ops.empty(); }
  int Count() const { return static_cast<int>(Ops.size()); }

private:
  enum class TKind { Line, Rectangle, Fill, Ellipse, Polygon, Polyline, Pixel, Text, TextRect, Pixels };
  struct TOp {
    TKind Kind;
    TRect Box;       // the logical rectangle the drawing may cover
    TRect Geometry;  // its coordinates (a rectangle, or x1, y1, x2, y2)
    TPoint At;       // text origin
    std::vector<TPoint> Points;
    std::string Text;
    std::vector<uint32_t> Pixels;
    TSize PixelSize;
    TColor Color = clBlack;
    TFont Font;
    TPen Pen;
    TBrush Brush;
    unsigned TextAlign = 0;
    TBkMode BkMode = TBkMode::bmOpaque;
    std::optional<TRect> Clip;
  };
  TCanvas& Measure;
  std::vector<TOp> Ops;

  TOp& Add(TKind kind, const TRect& box);
  TRect TextBox(int x, int y, const std::string& text);
  TFont DeviceFont(const TFont& font) const;
};
