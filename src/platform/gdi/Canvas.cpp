/*
 * Supplies the parts of drawing that need no device: rectangle arithmetic, fixed text metrics, pen
 * position, clip and mapping state, and fallbacks built on the virtual calls. LineTo ends in
 * DrawLine, FrameRect in FillRect and DrawArgbImage in StretchDrawPixels, so a backend that
 * implements those gets the rest. RestoreState goes through the virtual SetMapping, SetClipRect
 * and ClearClipRect, which lets a backend pass the old state on to its device.
 */
#include "Canvas.h"

#include <algorithm>
#include <climits>
#include <cmath>
#include <cstdlib>

#include "TextEncoding.h"

TRect Rect(int left, int top, int right, int bottom) { return TRect{left, top, right, bottom}; }

TRect IntersectRect(const TRect& a, const TRect& b) {
  TRect r{std::max(a.Left, b.Left), std::max(a.Top, b.Top), std::min(a.Right, b.Right),
          std::min(a.Bottom, b.Bottom)};
  if (r.IsEmpty()) return TRect{};
  return r;
}

int SaturatedInt(double v) {
  // Clamping does not catch NaN, and casting a double outside the int range is undefined, so both
  // are dealt with before the cast.
  if (std::isnan(v)) return 0;
  return static_cast<int>(std::clamp(std::round(v), double{INT_MIN}, double{INT_MAX}));
}

int Utf8Length(const std::string& text) {
  int n = 0;
  for (unsigned char c : text)
    if ((c & 0xC0) != 0x80) ++n;
  return n;
}

int TFixedFontMetrics::LineHeight(const TFont& font) const {
  if (font.Height != 0) return std::abs(font.Height);
  return static_cast<int>(std::lround(font.Size * PixelsPerInch / 72.0));
}

double TFontMetrics::CharAdvance(const TFont& font, char32_t ch) {
  std::string utf8;
  AppendUtf8(utf8, ch);
  return TextExtent(font, utf8).cx;
}

TSize TFixedFontMetrics::TextExtent(const TFont& font, const std::string& text) {
  const int h = LineHeight(font);
  const int n = Utf8Length(text);
  // At 96 pixels per inch a 10 point font is 13 high, so a character is 6 wide, or 7 in bold, and
  // three bold ones measure 21 by 13.
  const int perChar = h / 2 + ((font.Style & fsBold) ? 1 : 0);
  return TSize{n * perChar, h};
}

int TFixedFontMetrics::Ascent(const TFont& font) { return LineHeight(font) * 4 / 5; }

// Taken as the remainder, so ascent and descent add up to the line height: 10 and 3 for 13.
int TFixedFontMetrics::Descent(const TFont& font) { return LineHeight(font) - Ascent(font); }

void TCanvas::LineTo(int x, int y) {
  DrawLine(PenPos.X, PenPos.Y, x, y);
  PenPos = {x, y};
}

void TCanvas::FrameRect(const TRect& r) {
  if (r.IsEmpty()) return;
  const TBrush saved = Brush;
  // A hatched or clear brush would break up or drop the one-pixel edges.
  Brush.Style = TBrushStyle::bsSolid;
  FillRect(Rect(r.Left, r.Top, r.Right, r.Top + 1));
  FillRect(Rect(r.Left, r.Bottom - 1, r.Right, r.Bottom));
  FillRect(Rect(r.Left, r.Top, r.Left + 1, r.Bottom));
  FillRect(Rect(r.Right - 1, r.Top, r.Right, r.Bottom));
  Brush = saved;
}

void TCanvas::SetClipRect(const TRect& r) {
  HasClip = true;
  Clip = r;
}

void TCanvas::ClearClipRect() { HasClip = false; }

// When the two do not overlap, HasClip stays true with an all-zero rectangle, so an empty clip is
// not mistaken for no clip.
void TCanvas::IntersectClipRect(const TRect& r) { SetClipRect(HasClip ? IntersectRect(Clip, r) : r); }

bool TCanvas::GetClipRect(TRect& r) const {
  if (HasClip) r = Clip;
  return HasClip;
}

namespace {
int MapAxis(int v, int fromOrg, int fromExt, int toOrg, int toExt) {
  if (fromExt == 0) return toOrg;
  // Widened to double before subtracting, so distant coordinates cannot overflow int. With fromOrg
  // 0, fromExt 100, toOrg 10 and toExt 200, the value 50 maps to 110.
  return SaturatedInt(toOrg + std::round((static_cast<double>(v) - fromOrg) * toExt / fromExt));
}
}  // namespace

TPoint TCanvas::LogicalToDevice(TPoint p) const {
  const TMapping& m = CurrentMapping;
  return {MapAxis(p.X, m.WindowOrg.X, m.WindowExt.cx, m.ViewportOrg.X, m.ViewportExt.cx),
          MapAxis(p.Y, m.WindowOrg.Y, m.WindowExt.cy, m.ViewportOrg.Y, m.ViewportExt.cy)};
}

TPoint TCanvas::DeviceToLogical(TPoint p) const {
  const TMapping& m = CurrentMapping;
  return {MapAxis(p.X, m.ViewportOrg.X, m.ViewportExt.cx, m.WindowOrg.X, m.WindowExt.cx),
          MapAxis(p.Y, m.ViewportOrg.Y, m.ViewportExt.cy, m.WindowOrg.Y, m.WindowExt.cy)};
}

void TCanvas::SaveState() {
  SavedStates.push_back({Font, Pen, Brush, TextAlign, BkMode, CurrentMapping, HasClip, Clip});
}

void TCanvas::RestoreState() {
  if (SavedStates.empty()) return;
  const TState s = SavedStates.back();
  SavedStates.pop_back();
  Font = s.Font;
  Pen = s.Pen;
  Brush = s.Brush;
  TextAlign = s.TextAlign;
  BkMode = s.BkMode;
  if (!(s.Mapping == CurrentMapping)) SetMapping(s.Mapping);
  if (s.HasClip)
    SetClipRect(s.Clip);
  else if (HasClip)
    ClearClipRect();
}

TPoint AlignedTextOffset(unsigned align, TSize extent, int ascent) {
  TPoint p;
  switch (align & TA_HORIZONTAL_MASK) {
    case TA_RIGHT: p.X = -extent.cx; break;
    case TA_CENTER: p.X = -(extent.cx / 2); break;
    default: break;
  }
  switch (align & TA_VERTICAL_MASK) {
    case TA_BOTTOM: p.Y = -extent.cy; break;
    case TA_BASELINE: p.Y = -ascent; break;
    default: break;
  }
  return p;
}

void TCanvas::DrawArgbImage(const TRect& r, const std::vector<uint32_t>& argb, int width, int height, bool) {
  if (width <= 0 || height <= 0 || argb.size() < static_cast<size_t>(width) * height) return;
  std::vector<uint32_t> flat(static_cast<size_t>(width) * height);
  for (size_t i = 0; i < flat.size(); ++i) {
    const uint32_t p = argb[i], a = p >> 24;
    // Blends with white and adds 127 to round to nearest: a black channel at alpha 128 gives (255
    // * 127 + 127) / 255 = 127.
    auto channel = [&](int shift) { return (((p >> shift) & 0xFF) * a + 255 * (255 - a) + 127) / 255; };
    flat[i] = 0xFF000000u | (channel(16) << 16) | (channel(8) << 8) | channel(0);
  }
  StretchDrawPixels(r, flat, width, height);
}
