#pragma once
// A canvas that draws nothing and records every call as one line of text,
// with fixed font metrics (TFixedFontMetrics), so drawing code can be tested
// the same on every machine.
//
// Line formats: "Line x1,y1-x2,y2 pen=<colour hex>/<width>",
// "Rectangle l,t,r,b pen=.. brush=..", "FillRect l,t,r,b brush=..",
// "Ellipse ..", "Polygon x,y x,y ..", "Polyline ..", "Pixel x,y colour",
// "Text x,y \"text\" font=<name>/<size>/<style>/<colour>",
// "TextRect l,t,r,b x,y \"text\" ..", "Clip l,t,r,b", "NoClip",
// "Image l,t,r,b wxh", "Mapping wx,wy we.cx,we.cy vx,vy ve.cx,ve.cy"
// (origins and extents of window and viewport). A brush that paints
// nothing prints as "clear", and so does the brush of text drawn with a
// transparent background. What is not at its default is appended: a pen
// in not-xor mode as "/notxor" after the pen, a font height as "/h<n>"
// after the font, then " align=<n>" and " angle=<tenths>" for text.
#include <string>
#include <vector>

#include "Canvas.h"

class TTestCanvas : public TCanvas {
public:
  explicit TTestCanvas(int pixelsPerInch = 96) : Metrics(pixelsPerInch) {}
  int PixelsPerInch() const override { return Metrics.PixelsPerInch; }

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

  std::vector<std::string> Calls;
  std::string Dump() const;  // every call, one per line
  TFixedFontMetrics Metrics;

private:
  std::string PenText() const;
  std::string BrushText() const;
  std::string FontText() const;
  std::string TextText() const;
};
