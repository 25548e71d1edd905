/*
 * Turns two rectangles, four colours and packed styles into filled shapes and pen strokes.
 * DrawCssBorder limits the rectangles, derives corner sets from them (outer, inner, middle and the
 * two inner edges of a double line), then goes through the sides in the order left, top, right,
 * bottom. Most styles become one or two quadrilaterals between two corner sets, drawn by Quad
 * through FillBorderSide. Dashed and dotted sides instead collect a path that may run over several
 * sides before it is stroked.
 */
#include "CssBorders.h"

#include <algorithm>

#include "CssText.h"
#include "ScreenInfo.h"

namespace {

enum : uint8_t { sNone, sSolid, sInset, sOutset, sGroove, sRidge, sDashed, sDotted, sDouble };

constexpr int MaxBottom = 5000;
constexpr int MinTop = -200;

// With styles 0x0601, side 0 gives 1 (solid) and side 1 gives 6 (dashed).
uint8_t StyleOf(uint32_t styles, int side) { return static_cast<uint8_t>((styles >> (8 * side)) & 0xFF); }

bool AnyStyle(uint32_t styles, std::initializer_list<uint8_t> wanted) {
  for (int side = 0; side < 4; ++side)
    for (uint8_t w : wanted)
      if (StyleOf(styles, side) == w) return true;
  return false;
}

TColor SideColor(const TSideColors& c, int side) {
  switch (side) {
    case 0: return c.Left;
    case 1: return c.Top;
    case 2: return c.Right;
    default: return c.Bottom;
  }
}

// Corners bottom-left, top-left, top-right, bottom-right.
struct TCorners {
  // Ordered so that side s runs from P[s] to P[(s + 1) % 4]: left is 0 to 1, top 1 to 2, right 2
  // to 3, bottom 3 to 0. Quad and the dash path depend on this.
  TPoint P[4];
};

TCorners CornersOf(const TRect& r) {
  return {{{r.Left, r.Bottom}, {r.Left, r.Top}, {r.Right, r.Top}, {r.Right, r.Bottom}}};
}

// Moves each edge by its own amount in t (left, top, right, bottom): inwards for sign 1, outwards
// for sign -1.
TRect Shrunk(const TRect& r, const int (&t)[4], int sign) {
  return Rect(r.Left + sign * t[0], r.Top + sign * t[1], r.Right - sign * t[2], r.Bottom - sign * t[3]);
}

// A one-pixel line from (x1, y1) towards (x2, y2), the end point left out,
// drawn as a strip so every backend sets the same pixels.
void LineWithoutEnd(TCanvas& canvas, int x1, int y1, int x2, int y2) {
  // A line that runs backwards still keeps its start and drops its end: from x 5 to x 2 it fills
  // pixels 5, 4 and 3.
  if (y1 == y2) {
    if (x2 > x1) canvas.FillRect(Rect(x1, y1, x2, y1 + 1));
    else if (x2 < x1) canvas.FillRect(Rect(x2 + 1, y1, x1 + 1, y1 + 1));
  } else if (x1 == x2) {
    if (y2 > y1) canvas.FillRect(Rect(x1, y1, x1 + 1, y2));
    else canvas.FillRect(Rect(x1, y2 + 1, x1 + 1, y1 + 1));
  } else {
    canvas.DrawLine(x1, y1, x2, y2);
  }
}

void Quad(TCanvas& canvas, const TCorners& from, const TCorners& to, int side, TColor color, bool printing) {
  const int next = (side + 1) % 4;
  const TPoint points[4] = {from.P[side], from.P[next], to.P[next], to.P[side]};
  FillBorderSide(canvas, points, color, printing, side);
}

}  // namespace

TSideColors MakeSideColors(TColor left, TColor top, TColor right, TColor bottom) { return {left, top, right, bottom}; }

uint32_t PackBorderStyles(uint8_t left, uint8_t top, uint8_t right, uint8_t bottom) {
  return left | (top << 8) | (static_cast<uint32_t>(right) << 16) | (static_cast<uint32_t>(bottom) << 24);
}

TColor DarkerColor(TColor color) {
  if (color < 0) color = ColorToRGB(color);
  return RGBColor(css::RoundHalfEven(GetRValue(color) * 0.75), css::RoundHalfEven(GetGValue(color) * 0.75),
                  css::RoundHalfEven(GetBValue(color) * 0.75));
}

void FillBorderSide(TCanvas& canvas, const TPoint (&p)[4], TColor color, bool printing, int side) {
  const TBrush savedBrush = canvas.Brush;
  const TPen savedPen = canvas.Pen;
  canvas.Brush = TBrush{WithPaletteFlag(color), TBrushStyle::bsSolid};
  // True for the left and right sides, whose thickness is measured along X. Right and bottom sides
  // come out negative, as their inner corner lies before the outer one, hence the test for -1 as
  // well.
  const bool horizontalSide = side == 0 || side == 2;
  const int thickness = horizontalSide ? p[2].X - p[1].X : p[2].Y - p[1].Y;
  if (thickness == 1 || thickness == -1) {
    // Index quadruples (a, b, c, d): the line runs from (Pa.X, Pb.Y) to
    // (Pc.X, Pd.Y).
    static const int screen[4][4] = {{0, 1, 0, 3}, {0, 1, 1, 1}, {2, 0, 2, 1}, {1, 3, 3, 3}};
    static const int paper[4][4] = {{0, 1, 0, 3}, {0, 1, 2, 1}, {2, 0, 2, 2}, {1, 3, 3, 3}};
    // In a box from 0 to 10 with one-pixel sides, the top line covers x 0 to 9 on screen and 0 to
    // 8 on paper. The right and bottom lines lie on the inner coordinate, 9, because the outer one
    // is already past the box.
    const int(&q)[4] = printing ? paper[side] : screen[side];
    LineWithoutEnd(canvas, p[q[0]].X, p[q[1]].Y, p[q[2]].X, p[q[3]].Y);
  } else {
    // The clear pen leaves the polygon without an outline, which would otherwise widen the side.
    canvas.Pen = TPen{WithPaletteFlag(color), 1, TPenStyle::psClear};
    canvas.Polygon({p[0], p[1], p[2], p[3]});
  }
  canvas.Brush = savedBrush;
  canvas.Pen = savedPen;
}

void DrawCssBorder(TCanvas& canvas, TRect o, TRect i, const TSideColors& colors, uint32_t styles,
                   TColor background, bool printing) {
  // The limits come first so that corners, middle line and widths all derive from the same
  // rectangles.
  o.Bottom = std::min(o.Bottom, MaxBottom);
  i.Bottom = std::min(i.Bottom, MaxBottom);
  o.Top = std::max(o.Top, MinTop);
  i.Top = std::max(i.Top, MinTop);
  const TCorners outer = CornersOf(o);
  const TCorners inner = CornersOf(i);
  // Halfway between outer and inner, halved towards zero.
  const TCorners middle = CornersOf(Rect((o.Left + i.Left) / 2, (o.Top + i.Top) / 2, (o.Right + i.Right) / 2,
                                         (o.Bottom + i.Bottom) / 2));
  const int widths[4] = {i.Left - o.Left, i.Top - o.Top, o.Right - i.Right, o.Bottom - i.Bottom};
  TCorners outerLineInner = outer, innerLineOuter = inner;
  if (AnyStyle(styles, {sDouble})) {
    int t[4];
    // The thickness of each of the two lines, about a third of the side: width 3 gives 1, width 4
    // gives 1 with a gap of 2, width 5 gives 2 with a gap of 1. All four sides are worked out, as
    // a side's slanted ends depend on its neighbours' values.
    for (int s = 0; s < 4; ++s) t[s] = widths[s] / 3 + (widths[s] % 3 == 2 ? 1 : 0);
    outerLineInner = CornersOf(Shrunk(o, t, 1));
    innerLineOuter = CornersOf(Shrunk(i, t, -1));
  }
  if (background != clNone && AnyStyle(styles, {sDashed, sDotted, sDouble})) {
    const TBrush saved = canvas.Brush;
    canvas.Brush = TBrush{WithPaletteFlag(background), TBrushStyle::bsSolid};
    // The strips tile the ring without overlap: top and bottom take the full width, left and right
    // only the height between them.
    canvas.FillRect(Rect(o.Left, o.Top, o.Right, i.Top));
    canvas.FillRect(Rect(o.Left, i.Bottom, o.Right, o.Bottom));
    canvas.FillRect(Rect(o.Left, i.Top, i.Left, i.Bottom));
    canvas.FillRect(Rect(i.Right, i.Top, o.Right, i.Bottom));
    canvas.Brush = saved;
  }
  std::vector<TPoint> path;
  bool pathFromLeft = false;
  for (int side = 0; side < 4; ++side) {
    const TColor color = SideColor(colors, side);
    const TColor darker = DarkerColor(color);
    const uint8_t style = StyleOf(styles, side);
    const bool leftOrTop = side == 0 || side == 1;
    switch (style) {
      case sSolid:
        Quad(canvas, outer, inner, side, color, printing);
        break;
      case sInset:
        Quad(canvas, outer, inner, side, leftOrTop ? darker : color, printing);
        break;
      case sOutset:
        Quad(canvas, outer, inner, side, leftOrTop ? color : darker, printing);
        break;
      case sGroove:
        // A groove is an inset outer half around an outset inner half; a ridge swaps the two.
        Quad(canvas, outer, middle, side, leftOrTop ? darker : color, printing);
        Quad(canvas, middle, inner, side, leftOrTop ? color : darker, printing);
        break;
      case sRidge:
        Quad(canvas, outer, middle, side, leftOrTop ? color : darker, printing);
        Quad(canvas, middle, inner, side, leftOrTop ? darker : color, printing);
        break;
      case sDouble:
        Quad(canvas, outer, outerLineInner, side, color, printing);
        Quad(canvas, innerLineOuter, inner, side, color, printing);
        break;
      case sDashed:
      case sDotted: {
        // One path along the middle corners runs on through the following
        // sides that look the same, then is stroked with a pen as wide as
        // the side.
        if (path.empty()) {
          path.push_back(middle.P[side]);
          pathFromLeft = side == 0;
        }
        path.push_back(middle.P[(side + 1) % 4]);
        // One pen strokes the whole path, so style, colour and width must all match for it to go
        // on. The path never wraps from bottom to left: if only those two sides are dashed, they
        // are stroked separately.
        const int next = side + 1;
        const bool continues = next < 4 && StyleOf(styles, next) == style && SideColor(colors, next) == color &&
                               widths[next] == widths[side];
        if (!continues) {
          if (pathFromLeft && side == 3) path.push_back(path.front());
          const TPen saved = canvas.Pen;
          canvas.Pen = TPen{WithPaletteFlag(color), std::max(1, widths[side]),
                            style == sDotted ? TPenStyle::psDot : TPenStyle::psDash};
          canvas.Polyline(path);
          canvas.Pen = saved;
          path.clear();
        }
        break;
      }
      default:
        break;
    }
  }
}
