/*
 * Finds plot markers by name and draws them on a canvas. DrawMarker saves part of the canvas
 * state, sets pen and brush, reduces the index to one of ten shapes, draws it from rectangles,
 * ellipses, polygons and line pairs, and puts the saved state back.
 */
#include "Markers.h"

#include <cstring>

#include "AllDefs.h"
#include "Canvas.h"

namespace {
constexpr int NoneMarkerIndex = 10;
constexpr int NoMarker = -2;

void Line(TCanvas& c, int x1, int y1, int x2, int y2) {
  c.MoveTo(x1, y1);
  c.LineTo(x2, y2);
}
void Plus(TCanvas& c, int x, int y, int s) {
  Line(c, x, y + s, x, y - s);
  Line(c, x - s, y, x + s, y);
}
void Cross(TCanvas& c, int x, int y, int s) {
  Line(c, x + s, y + s, x - s, y - s);
  Line(c, x - s, y + s, x + s, y - s);
}
}  // namespace

// Compares exact text, so name must not be null. "none" cannot keep its table position, because
// DrawMarker would draw 10 as an unfilled square.
int MarkerIndex(const char* name) {
  for (int i = 0; i < static_cast<int>(MarkerNames.size()); ++i)
    if (std::strcmp(MarkerNames[i], name) == 0) return i == NoneMarkerIndex ? NoMarker : i;
  return 0;
}

void DrawMarker(TCanvas& canvas, int x, int y, int marker, int size, TColor fillColor, TColor lineColor,
                int penWidth, bool filled, bool colored) {
  // Returns before the canvas is touched, so pen width and style stay as they were.
  if (marker < 0) return;
  const TBrushStyle savedBrushStyle = canvas.Brush.Style;
  const TColor savedBrushColor = canvas.Brush.Color;
  const TColor savedPenColor = canvas.Pen.Color;

  canvas.Pen.Color = colored ? lineColor : clBlack;
  canvas.Pen.Width = penWidth;
  canvas.Pen.Style = TPenStyle::psSolid;
  canvas.Brush.Color = fillColor;
  // 13 becomes 3 and 10 becomes 0, both unfilled; afterwards marker is within 0 to 9.
  while (marker > 9) {
    marker -= 10;
    filled = false;
  }
  const bool hasInside = marker <= 5 || marker == 9;
  const bool solid = filled && colored && hasInside && fillColor != clNone;
  // A clear brush leaves what lies under the marker visible inside its outline.
  canvas.Brush.Style = solid ? TBrushStyle::bsSolid : TBrushStyle::bsClear;

  const int s = size;
  switch (marker) {
    case 0:
      canvas.Rectangle(x - s, y - s, x + s, y + s);
      break;
    case 1:
      // The single point is at y + s, which is lower on the screen, so the triangle points down.
      canvas.Polygon({{x - s, y - s}, {x + s, y - s}, {x, y + s}});
      break;
    case 2:
      canvas.Ellipse(x - s, y - s, x + s, y + s);
      break;
    case 3:
      Plus(canvas, x, y, s);
      break;
    case 4:
      Cross(canvas, x, y, s);
      break;
    case 5:
      Plus(canvas, x, y, s);
      Cross(canvas, x, y, s);
      break;
    case 6:
      canvas.Rectangle(x - s, y - s, x + s, y + s);
      Plus(canvas, x, y, s);
      break;
    case 7:
      canvas.Ellipse(x - s, y - s, x + s, y + s);
      Plus(canvas, x, y, s);
      break;
    case 8:
      canvas.Rectangle(x - s, y - s, x + s, y + s);
      Line(canvas, x + s - 1, y + s - 1, x - s, y - s);
      Line(canvas, x - s, y + s - 1, x + s - 1, y - s);
      break;
    case 9:
      canvas.Polygon({{x + s, y + s}, {x - s, y + s}, {x, y - s}});
      break;
    default:
      break;
  }
  canvas.Pen.Color = savedPenColor;
  canvas.Brush.Style = savedBrushStyle;
  canvas.Brush.Color = savedBrushColor;
}
