/*
 * Keeps each drawing call as an entry in Ops, with its coordinates, a copy of the canvas state at
 * that moment and a box the drawing cannot exceed. Replay walks the entries in their recorded
 * order, drops those whose box misses the band and repeats the others on the device under a clip.
 * Text is measured by the layout canvas, both for callers and for the boxes. The box only decides
 * whether an entry is played; the clip decides what shows.
 */
#include "PageRecorder.h"

#include <algorithm>

namespace {
TRect Normalized(int x1, int y1, int x2, int y2) {
  return {std::min(x1, x2), std::min(y1, y2), std::max(x1, x2), std::max(y1, y2)};
}

TRect Grown(TRect r, int by) { return {r.Left - by, r.Top - by, r.Right + by, r.Bottom + by}; }

// Right and Bottom lie on the outermost points, not one past them; the callers add PenReach, which
// also keeps a flat shape's box from being empty.
TRect BoundsOf(const std::vector<TPoint>& points) {
  if (points.empty()) return {};
  TRect r{points[0].X, points[0].Y, points[0].X, points[0].Y};
  for (const TPoint& p : points) {
    r.Left = std::min(r.Left, p.X);
    r.Top = std::min(r.Top, p.Y);
    r.Right = std::max(r.Right, p.X);
    r.Bottom = std::max(r.Bottom, p.Y);
  }
  return r;
}

// Lines reach half their pen width beyond their points, and the end pixel.
int PenReach(const TPen& pen) { return std::max(pen.Width, 1) / 2 + 1; }
}  // namespace

// Copies the state because the caller may change pen, font or clip before Replay. The reference
// points into Ops and is good only until the next Add, which may move the entries.
TPageRecorder::TOp& TPageRecorder::Add(TKind kind, const TRect& box) {
  TOp op;
  op.Kind = kind;
  op.Box = box;
  op.Font = Font;
  op.Pen = Pen;
  op.Brush = Brush;
  op.TextAlign = TextAlign;
  op.BkMode = BkMode;
  TRect clip;
  if (GetClipRect(clip)) op.Clip = clip;
  Ops.push_back(std::move(op));
  return Ops.back();
}

void TPageRecorder::DrawLine(int x1, int y1, int x2, int y2) {
  // The box is sorted and grown, while Geometry keeps the caller's order. With pen width 1, a line
  // from (10,5) to (2,5) gets the box 1,4 to 11,6 but is replayed from (10,5).
  Add(TKind::Line, Grown(Normalized(x1, y1, x2, y2), PenReach(Pen))).Geometry = {x1, y1, x2, y2};
}

void TPageRecorder::Rectangle(int x1, int y1, int x2, int y2) {
  Add(TKind::Rectangle, Grown(Normalized(x1, y1, x2, y2), PenReach(Pen))).Geometry = {x1, y1, x2, y2};
}

void TPageRecorder::FillRect(const TRect& r) {
  if (r.IsEmpty() || !Brush.Paints()) return;
  Add(TKind::Fill, r).Geometry = r;
}

void TPageRecorder::Ellipse(int x1, int y1, int x2, int y2) {
  Add(TKind::Ellipse, Grown(Normalized(x1, y1, x2, y2), PenReach(Pen))).Geometry = {x1, y1, x2, y2};
}

void TPageRecorder::Polygon(const std::vector<TPoint>& points) {
  if (points.empty()) return;
  Add(TKind::Polygon, Grown(BoundsOf(points), PenReach(Pen))).Points = points;
}

void TPageRecorder::Polyline(const std::vector<TPoint>& points) {
  if (points.empty()) return;
  Add(TKind::Polyline, Grown(BoundsOf(points), PenReach(Pen))).Points = points;
}

void TPageRecorder::SetPixel(int x, int y, TColor color) {
  // One pixel wide and high, since an empty box would make Replay skip the entry.
  TOp& op = Add(TKind::Pixel, {x, y, x + 1, y + 1});
  op.At = {x, y};
  op.Color = color;
}

// Too large a box costs one needless call in Replay; too small a box loses text that belongs on
// the page.
TRect TPageRecorder::TextBox(int x, int y, const std::string& text) {
  const TSize extent = TextExtent(text);
  // Orientation counts tenths of a degree, so full turns are treated as level text. An extent of
  // 80 by 16 that is turned reaches 96 in each direction.
  if (Font.Orientation % 3600 != 0) {
    // Turned text: whatever direction it takes, it stays this near.
    const int reach = extent.cx + extent.cy;
    return {x - reach, y - reach, x + reach, y + reach};
  }
  const TPoint offset = AlignedTextOffset(TextAlign, extent, FontAscent());
  // A little room for italic overhang and glyphs that reach past their
  // advance.
  const int slack = extent.cy / 4 + 1;
  return {x + offset.X - slack, y + offset.Y, x + offset.X + extent.cx + slack, y + offset.Y + extent.cy};
}

void TPageRecorder::TextOut(int x, int y, const std::string& text) {
  if (text.empty()) return;
  TOp& op = Add(TKind::Text, TextBox(x, y, text));
  op.At = {x, y};
  op.Text = text;
}

void TPageRecorder::TextRect(const TRect& r, int x, int y, const std::string& text) {
  TRect box = r;
  // A painting brush fills all of r, so the box must be r however short the text is. Otherwise
  // only the text's part inside r can show.
  if (!Brush.Paints()) box = IntersectRect(r, TextBox(x, y, text));
  TOp& op = Add(TKind::TextRect, box);
  op.Geometry = r;
  op.At = {x, y};
  op.Text = text;
}

TSize TPageRecorder::TextExtent(const std::string& text) {
  // Set before each measurement, because Measure is shared and may hold another font by now.
  Measure.Font = Font;
  return Measure.TextExtent(text);
}

int TPageRecorder::FontAscent() {
  Measure.Font = Font;
  return Measure.FontAscent();
}

int TPageRecorder::FontDescent() {
  Measure.Font = Font;
  return Measure.FontDescent();
}

void TPageRecorder::StretchDrawPixels(const TRect& r, const std::vector<uint32_t>& argb, int width, int height) {
  if (r.IsEmpty() || width <= 0 || height <= 0) return;
  TOp& op = Add(TKind::Pixels, Normalized(r.Left, r.Top, r.Right, r.Bottom));
  op.Geometry = r;
  op.Pixels = argb;
  op.PixelSize = {width, height};
}

TFont TPageRecorder::DeviceFont(const TFont& font) const {
  // A size in points was measured at the layout canvas's resolution; under
  // the device's mapping it must be that many logical units high.
  TFont f = font;
  // The 36 rounds to the nearest unit: size 10 at 96 pixels per inch gives 996 / 72 = 13. A font
  // that already has a Height keeps it.
  if (f.Height == 0) f.Height = std::max(1, (f.Size * Measure.PixelsPerInch() + 36) / 72);
  return f;
}

void TPageRecorder::Replay(TCanvas& device, const TRect& band) const {
  TRect deviceClip;
  // Read before the loop, which replaces the device's clip; each entry's clip is cut to this one
  // so nothing escapes the caller's clip.
  const bool deviceClipped = device.GetClipRect(deviceClip);
  device.SaveState();
  std::optional<TRect> lastClip;
  for (const TOp& op : Ops) {
    // A band of 0 to 1000 and a recorded clip of 900 to 1200 leave 900 to 1000.
    TRect visible = op.Clip ? IntersectRect(band, *op.Clip) : band;
    if (IntersectRect(visible, op.Box).IsEmpty()) continue;
    const TPoint a = device.LogicalToDevice({visible.Left, visible.Top});
    const TPoint b = device.LogicalToDevice({visible.Right, visible.Bottom});
    // The clip is set in device units, and a mapping that flips an axis would swap the corners, so
    // they are sorted again.
    TRect clip = Normalized(a.X, a.Y, b.X, b.Y);
    if (deviceClipped) clip = IntersectRect(clip, deviceClip);
    if (clip.IsEmpty()) continue;
    // Neighbouring entries with the same clip share one SetClipRect call.
    if (!lastClip || !(*lastClip == clip)) {
      device.SetClipRect(clip);
      lastClip = clip;
    }
    device.Pen = op.Pen;
    device.Brush = op.Brush;
    device.TextAlign = op.TextAlign;
    device.BkMode = op.BkMode;
    const TRect& g = op.Geometry;
    switch (op.Kind) {
      case TKind::Line: device.DrawLine(g.Left, g.Top, g.Right, g.Bottom); break;
      case TKind::Rectangle: device.Rectangle(g.Left, g.Top, g.Right, g.Bottom); break;
      case TKind::Fill: device.FillRect(g); break;
      case TKind::Ellipse: device.Ellipse(g.Left, g.Top, g.Right, g.Bottom); break;
      case TKind::Polygon: device.Polygon(op.Points); break;
      case TKind::Polyline: device.Polyline(op.Points); break;
      case TKind::Pixel: device.SetPixel(op.At.X, op.At.Y, op.Color); break;
      case TKind::Text:
        device.Font = DeviceFont(op.Font);
        device.TextOut(op.At.X, op.At.Y, op.Text);
        break;
      case TKind::TextRect:
        device.Font = DeviceFont(op.Font);
        device.TextRect(g, op.At.X, op.At.Y, op.Text);
        break;
      case TKind::Pixels: device.StretchDrawPixels(g, op.Pixels, op.PixelSize.cx, op.PixelSize.cy); break;
    }
  }
  device.RestoreState();
}
