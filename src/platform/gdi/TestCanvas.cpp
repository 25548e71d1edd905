/*
 * Turns drawing calls into lines of text by reading the pen, brush and font at the moment of the
 * call, so changing them afterwards does not alter lines already in Calls. Small helpers format
 * the colours, boxes and tools, and the drawing methods join those pieces behind a word that names
 * the shape. Clip and mapping changes also go to the base class before they are recorded.
 * Measuring text leaves no line; its results come from Metrics and the current font.
 */
#include "TestCanvas.h"

#include <cstdio>

namespace {
// At least six hex digits, padded with zeros: 0xFF gives "0000FF". A value above 24 bits prints up
// to eight digits, which the buffer holds with room to spare.
std::string Hex(TColor c) {
  char b[16];
  std::snprintf(b, sizeof b, "%06X", static_cast<unsigned>(c));
  return b;
}
// The edges appear as passed, without sorting, so a rectangle given with its right edge left of
// its left edge shows up that way in the record.
std::string Box(int l, int t, int r, int b) {
  return std::to_string(l) + "," + std::to_string(t) + "," + std::to_string(r) + "," +
         std::to_string(b);
}
// Each point brings its own leading space, so callers append the result directly to the shape's
// name; an empty list adds nothing.
std::string Points(const std::vector<TPoint>& points) {
  std::string s;
  for (const auto& p : points) s += " " + std::to_string(p.X) + "," + std::to_string(p.Y);
  return s;
}
}  // namespace

// A clear pen hides its colour, width and mode, so expected lines need not change with settings
// that draw nothing.
std::string TTestCanvas::PenText() const {
  if (Pen.Style == TPenStyle::psClear) return "pen=clear";
  return "pen=" + Hex(Pen.Color) + "/" + std::to_string(Pen.Width) +
         (Pen.Mode == TPenMode::pmNotXor ? "/notxor" : "");
}

std::string TTestCanvas::BrushText() const {
  return Brush.Paints() ? "brush=" + Hex(Brush.Color) : "brush=clear";
}

std::string TTestCanvas::FontText() const {
  return "font=" + Font.Name + "/" + std::to_string(Font.Size) + "/" + std::to_string(Font.Style) +
         "/" + Hex(Font.Color) + (Font.Height != 0 ? "/h" + std::to_string(Font.Height) : "");
}

// Font, background and whatever of alignment and turn is not the default.
std::string TTestCanvas::TextText() const {
  std::string s = FontText() + " " +
                  (BkMode == TBkMode::bmTransparent ? std::string("brush=clear") : BrushText());
  if (TextAlign != 0) s += " align=" + std::to_string(TextAlign);
  if (Font.Orientation != 0) s += " angle=" + std::to_string(Font.Orientation);
  return s;
}

void TTestCanvas::DrawLine(int x1, int y1, int x2, int y2) {
  Calls.push_back("Line " + std::to_string(x1) + "," + std::to_string(y1) + "-" +
                  std::to_string(x2) + "," + std::to_string(y2) + " " + PenText());
}

void TTestCanvas::Rectangle(int x1, int y1, int x2, int y2) {
  Calls.push_back("Rectangle " + Box(x1, y1, x2, y2) + " " + PenText() + " " + BrushText());
}

void TTestCanvas::FillRect(const TRect& r) {
  Calls.push_back("FillRect " + Box(r.Left, r.Top, r.Right, r.Bottom) + " " + BrushText());
}

void TTestCanvas::Ellipse(int x1, int y1, int x2, int y2) {
  Calls.push_back("Ellipse " + Box(x1, y1, x2, y2) + " " + PenText() + " " + BrushText());
}

void TTestCanvas::Polygon(const std::vector<TPoint>& points) {
  Calls.push_back("Polygon" + Points(points) + " " + PenText() + " " + BrushText());
}

void TTestCanvas::Polyline(const std::vector<TPoint>& points) {
  Calls.push_back("Polyline" + Points(points) + " " + PenText());
}

// The colour comes from the argument; neither pen nor brush takes part.
void TTestCanvas::SetPixel(int x, int y, TColor color) {
  Calls.push_back("Pixel " + std::to_string(x) + "," + std::to_string(y) + " " + Hex(color));
}

void TTestCanvas::TextOut(int x, int y, const std::string& text) {
  Calls.push_back("Text " + std::to_string(x) + "," + std::to_string(y) + " \"" + text + "\" " +
                  TextText());
}

void TTestCanvas::TextRect(const TRect& r, int x, int y, const std::string& text) {
  Calls.push_back("TextRect " + Box(r.Left, r.Top, r.Right, r.Bottom) + " " + std::to_string(x) +
                  "," + std::to_string(y) + " \"" + text + "\" " + TextText());
}

// Depends on the font set at the time of the call, so set Font before measuring.
TSize TTestCanvas::TextExtent(const std::string& text) { return Metrics.TextExtent(Font, text); }

int TTestCanvas::FontAscent() { return Metrics.Ascent(Font); }

int TTestCanvas::FontDescent() { return Metrics.Descent(Font); }

void TTestCanvas::SetClipRect(const TRect& r) {
  TCanvas::SetClipRect(r);
  Calls.push_back("Clip " + Box(r.Left, r.Top, r.Right, r.Bottom));
}

void TTestCanvas::ClearClipRect() {
  TCanvas::ClearClipRect();
  Calls.push_back("NoClip");
}

void TTestCanvas::SetMapping(const TMapping& m) {
  // Without this call the base class would not learn of the new mapping. The coordinates in later
  // lines are still those the caller passed.
  TCanvas::SetMapping(m);
  Calls.push_back("Mapping " + std::to_string(m.WindowOrg.X) + "," + std::to_string(m.WindowOrg.Y) +
                  " " + std::to_string(m.WindowExt.cx) + "," + std::to_string(m.WindowExt.cy) + " " +
                  std::to_string(m.ViewportOrg.X) + "," + std::to_string(m.ViewportOrg.Y) + " " +
                  std::to_string(m.ViewportExt.cx) + "," + std::to_string(m.ViewportExt.cy));
}

// The pixels are left out of the line: two images of the same size drawn at the same place record
// the same text.
void TTestCanvas::StretchDrawPixels(const TRect& r, const std::vector<uint32_t>&, int width,
                                    int height) {
  Calls.push_back("Image " + Box(r.Left, r.Top, r.Right, r.Bottom) + " " + std::to_string(width) +
                  "x" + std::to_string(height));
}

// The last line ends with a newline too; with no calls the result is empty.
std::string TTestCanvas::Dump() const {
  std::string s;
  for (const auto& c : Calls) s += c + "\n";
  return s;
}
