#include "Canvas.h"

#include <algorithm>
#include <cmath>

TRect Rect(int left, int top, int right, int bottom) { return TRect{left, top, right, bottom}; }

TRect IntersectRect(const TRect& a, const TRect& b) {
  TRect r{std::max(a.Left, b.Left), std::max(a.Top, b.Top), std::min(a.Right, b.Right),
          std::min(a.Bottom, b.Bottom)};
  if (r.IsEmpty()) return TRect{};
  return r;
}

int Utf8Length(const std::string& text) {
  int n = 0;
  for (unsigned char c : text)
    if ((c & 0xC0) != 0x80) ++n;
  return n;
}

int TFixedFontMetrics::LineHeight(const TFont& font) const {
  return static_cast<int>(std::lround(font.Size * PixelsPerInch / 72.0));
}

TSize TFixedFontMetrics::TextExtent(const TFont& font, const std::string& text) {
  const int h = LineHeight(font);
  const int n = Utf8Length(text);
  const int perChar = h / 2 + ((font.Style & fsBold) ? 1 : 0);
  return TSize{n * perChar, h};
}

int TFixedFontMetrics::Ascent(const TFont& font) { return LineHeight(font) * 4 / 5; }

int TFixedFontMetrics::Descent(const TFont& font) { return LineHeight(font) - Ascent(font); }

void TCanvas::LineTo(int x, int y) {
  DrawLine(PenPos.X, PenPos.Y, x, y);
  PenPos = {x, y};
}

void TCanvas::FrameRect(const TRect& r) {
  if (r.IsEmpty()) return;
  const TBrush saved = Brush;
  Brush.Style = TBrushStyle::bsSolid;
  FillRect(Rect(r.Left, r.Top, r.Right, r.Top + 1));
  FillRect(Rect(r.Left, r.Bottom - 1, r.Right, r.Bottom));
  FillRect(Rect(r.Left, r.Top, r.Left + 1, r.Bottom));
  FillRect(Rect(r.Right - 1, r.Top, r.Right, r.Bottom));
  Brush = saved;
}
