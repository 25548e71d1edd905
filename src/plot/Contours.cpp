// Contour levels of a gridded surface, their joining into labelled
// polylines, and the shading behind them.
//
// Each grid cell is split on its diagonal P2-P4 into two triangles; a level
// that crosses the diagonal is carried straight on to an edge of the other
// triangle, so a cell gives at most one segment per triangle pair. Cells
// with one missing corner are traced on the triangle of the other three.
#include "Contours.h"

#include <algorithm>
#include <cmath>
#include <numbers>

#include "Axes.h"
#include "Clipping.h"
#include "Distributions.h"
#include "NumberFormat.h"
#include "TextUtils.h"

namespace {

// Every drawn level label is spaced at least this many label widths.
constexpr int LabelSpacingFactor = 5;
// Side of a shading square in pixels.
constexpr int ShadeSquare = 10;
// Device text alignment of labels: horizontally centred, top.
constexpr unsigned LabelTextAlign = 6;
constexpr int16_t AlignTop = 0, AlignCentre = 6, AlignBottom = 8;
// The last index is 254, the number DrawShading scales and mirrors its colour index with.
constexpr int ShadeEntries = 255;

// Uses the same test as EdgeCrossing, so a corner counted as on the level here agrees with the
// crossing calculation.
bool Zero(double d) { return !IsNonZero(d); }

// Compares in surface units, not pixels. The same tolerance drops segments without length and
// decides which ends JoinSegments connects.
bool Matches(float ax, float ay, float bx, float by) {
  return std::fabs(double(ax) - bx) < ContourTolerance && std::fabs(double(ay) - by) < ContourTolerance;
}

struct TCrossing {
  float X = 0, Y = 0;
  bool Found = false;
  // Overwrites an earlier crossing, which CarryOver relies on; when none is found, X and Y keep
  // their old values.
  void From(const TContourCorner& s, const TContourCorner& e) { EdgeCrossing(s, e, Found, X, Y); }
};

void AddSegment(std::vector<TSegment>& out, const TCrossing& p, const TCrossing& q) {
  // A level that only touches a corner yields two equal crossings, or just one, and adds nothing.
  if (p.Found && q.Found && !Matches(p.X, p.Y, q.X, q.Y)) out.push_back({p.X, p.Y, q.X, q.Y});
}

void AddEdge(std::vector<TSegment>& out, const TContourCorner& s, const TContourCorner& e) {
  out.push_back({float(s.X), float(s.Y), float(e.X), float(e.Y)});
}

// The crossing of the diagonal B-C carried on across the far triangle to
// its edge C-D or B-D; true when it was carried.
bool CarryOver(const TContourCorner& b, const TContourCorner& c, const TContourCorner& d, TCrossing& p) {
  // Called only with b and c on opposite sides, so D differs in side from at least one of them or
  // is on the level, and one branch applies. With b = -1, c = 1, d = 2 the line leaves through
  // B-D.
  if (c.D * d.D <= 0)
    p.From(c, d);
  else if (b.D * d.D <= 0)
    p.From(b, d);
  return true;
}

// One triangle A, B, C of a cell, D the corner beyond its diagonal B-C.
// True when the second triangle is done too.
bool QuadTriangle(const TContourCorner& A, const TContourCorner& B, const TContourCorner& C,
                  const TContourCorner& D, std::vector<TSegment>& out) {
  // The D values are corner heights minus the level: the sign gives the side, and zero means the
  // corner is on the level.
  const double a = A.D, b = B.D, c = C.D, d = D.D;
  // This triangle is flat at the level, so its two outer edges are drawn. Returning true matters:
  // the call for the other triangle would add the diagonal as well.
  if (Zero(a) && Zero(b) && Zero(c) && !Zero(d)) {
    AddEdge(out, A, B);
    AddEdge(out, C, A);
    return true;
  }
  // Only the outer edge of this triangle is added. The call for the other triangle meets the same
  // case with A and D exchanged and adds its own edge, hence false.
  if (Zero(a) && Zero(b) && Zero(d) && !Zero(c)) {
    AddEdge(out, A, B);
    return false;
  }
  if (Zero(a) && Zero(c) && Zero(d) && !Zero(b)) {
    AddEdge(out, C, A);
    return false;
  }
  if (Zero(b) && Zero(c) && Zero(d) && !Zero(a)) {
    AddEdge(out, C, B);
    return false;
  }
  // The level runs along the diagonal itself, between corners on either
  // side of it: the crossings below would find no point on the diagonal and
  // lose the line.
  if (Zero(b) && Zero(c) && !Zero(a) && !Zero(d) && a * d < 0) {
    AddEdge(out, B, C);
    return true;
  }
  // The level misses this triangle but may still cut the other one, so the caller has to go on.
  if ((a < 0 && b < 0 && c < 0) || (a > 0 && b > 0 && c > 0)) return false;
  const double ab = a * b, bc = b * c, ac = a * c;
  bool done = false;
  TCrossing p, q;
  // The largest product belongs to the two corners on the same side, which leaves the third alone
  // with both crossings on its edges. For a = 3, b = 2, c = -1 the products are ab = 6, bc = -2
  // and ac = -3, so C is alone.
  if (ab >= bc && ab >= ac) {  // C alone on its side
    if (bc <= 0) p.From(C, B);
    if (bc < 0) done = CarryOver(B, C, D, p);
    if (ac <= 0) q.From(C, A);
  } else if (bc >= ab && bc >= ac) {  // A alone
    // With A cut off, the line does not cross the diagonal; done stays false and the other
    // triangle is traced by itself.
    if (ab <= 0) p.From(A, B);
    if (ac <= 0) q.From(C, A);
  } else {  // B alone
    if (ab <= 0) p.From(A, B);
    if (bc <= 0) q.From(C, B);
    if (bc < 0) done = CarryOver(B, C, D, q);
  }
  AddSegment(out, p, q);
  return done;
}

void SingleTriangle(const TContourCorner& c1, const TContourCorner& c2, const TContourCorner& c3,
                    std::vector<TSegment>& out) {
  const double d1 = c1.D, d2 = c2.D, d3 = c3.D;
  if ((d1 > 0 && d2 > 0 && d3 > 0) || (d1 < 0 && d2 < 0 && d3 < 0) || (Zero(d1) && Zero(d2) && Zero(d3))) return;
  const double p12 = d1 * d2, p23 = d2 * d3, p13 = d1 * d3;
  TCrossing p, q;
  // The same choice of the lone corner as in QuadTriangle, without a far triangle to carry into.
  // With d1 = d2 = 0 and d3 = 1 all products are 0, the first branch finds the corners c2 and c1,
  // and the edge between them becomes the segment.
  if (p12 >= p23 && p12 >= p13) {
    if (p23 <= 0) p.From(c3, c2);
    if (p13 <= 0) q.From(c3, c1);
  } else if (p23 >= p12 && p23 >= p13) {
    if (p12 <= 0) p.From(c1, c2);
    if (p13 <= 0) q.From(c3, c1);
  } else {
    if (p12 <= 0) p.From(c1, c2);
    if (p23 <= 0) q.From(c3, c2);
  }
  AddSegment(out, p, q);
}

double Length(const TPoint& a, const TPoint& b) { return std::hypot(double(b.X) - a.X, double(b.Y) - a.Y); }

// The point t of the way from a to b, coordinates rounded.
TPoint Between(const TPoint& a, const TPoint& b, double t) {
  // Only the offset from a is rounded, so t = 0 returns a exactly.
  return {a.X + RoundPixel(t * (b.X - a.X)), a.Y + RoundPixel(t * (b.Y - a.Y))};
}

// Walks from the first point until length h is passed; returns the points
// walked with the point at length h appended.
std::vector<TPoint> WalkTo(const std::vector<TPoint>& points, double h) {
  std::vector<TPoint> part;
  double walked = 0;
  size_t k = 0;
  while (k + 1 < points.size() && walked < h) {
    part.push_back(points[k]);
    walked += Length(points[k], points[k + 1]);
    ++k;
  }
  // Nothing was walked because there are fewer than two points or h is not positive; callers must
  // expect an empty result.
  if (k == 0) return part;
  const double s = Length(points[k - 1], points[k]);
  // The overshoot past h on the last segment. For (0, 0), (10, 0), (20, 0) and h = 12, walked is
  // 20, e is 8 and s is 10, so the end lies 0.2 along the second segment, at (12, 0).
  const double e = walked - h;
  part.push_back(Between(points[k - 1], points[k], s > 0 ? (s - e) / s : 0));
  return part;
}

double SurfaceAt(const TAxes& a, int i, int j) {
  const TDynamicDoubleArray& row = a.YSeries[i];
  // Rows may be shorter than the Y grid, and the absent values count as missing. The row index i
  // is not checked, so callers must keep it below YSeries.Length().
  return j < row.Length() ? row[j] : MissingSurfaceValue;
}

// The plane through a, b and c at (x, y), a and b the neighbours of the
// missing corner; missing unless (x, y) lies on c's side of a-b and below
// the larger of a and b.
double PlaneValue(const TMeshData& a, const TMeshData& b, const TMeshData& c, double x, double y) {
  if (!SameSide({c.X, c.Y}, {a.X, a.Y}, {b.X, b.Y}, x, y)) return MissingSurfaceValue;
  const double ax = x - a.X, ay = y - a.Y, bx = x - b.X, by = y - b.Y, cx = x - c.X, cy = y - c.Y;
  // Each weight is twice the signed area of the triangle formed by the point and the other two
  // corners. With a (1, 0), b (0, 1), c (0, 0) and the point (0.25, 0.25) they are 0.25, 0.25 and
  // 0.5; heights 10, 20 and 4 then give 9.5. A sum of 0 means the corners lie on one line and span
  // no plane.
  const double wa = bx * cy - by * cx, wb = ay * cx - ax * cy, wc = ax * by - ay * bx;
  const double sum = wa + wb + wc;
  if (sum == 0) return MissingSurfaceValue;
  const double v = (wa * a.Z + wb * b.Z + wc * c.Z) / sum;
  return v < std::max(a.Z, b.Z) ? v : MissingSurfaceValue;
}

}  // namespace

int MissingCornerCode(double z1, double z2, double z3, double z4) {
  int code = 0;
  const double z[4] = {z1, z2, z3, z4};
  for (int k = 0; k < 4; ++k)
    if (IsMissingSurfaceValue(z[k])) code += code == 0 ? k + 1 : 10;
  return code;
}

void EdgeCrossing(const TContourCorner& s, const TContourCorner& e, bool& found, float& px, float& py) {
  found = IsNonZero(s.D - e.D);
  if (!found) return;
  // Linear interpolation to the height 0: s.D = -1 and e.D = 3 give t = 0.25. The point lies
  // between the ends only if they are not on the same side, which the callers check first.
  const double t = -s.D / (e.D - s.D);
  px = float(s.X + (e.X - s.X) * t);
  py = float(s.Y + (e.Y - s.Y) * t);
}

int ContourIntervalCount(double min, double max, double step) {
  // Written as a negation so that a NaN step is refused too; the test of n below catches NaN in
  // the same way.
  if (!(step > 0)) return -1;
  const double n = std::nearbyint((max - min) / step);
  if (!(n >= 1)) return 1;
  // Compared while still a double, because converting an oversized value to int would be
  // undefined.
  return n > MaxContourIntervals ? MaxContourIntervals : int(n);
}

void TAxes::MakeContours(int count, int decimals, double max, double min) {
  // A count below 1 would divide by zero; above the dialog's range it builds
  // more levels than anyone can read.
  count = std::clamp(count, 1, MaxContourIntervals);
  ContourStep = (max - min) / count;
  ContourMin = min;
  ContourMax = max;
  ContourDecimals = decimals;
  // One level more than there are intervals, since both limits are levels: 0 to 10 with count 5
  // gives step 2 and the levels 0, 2, 4, 6, 8, 10.
  ContourLevels.assign(count + 1, {});
  // XValues and the rows of YSeries may differ in length; the smaller count keeps both indexes
  // valid.
  const int nx = std::min(XValues.Length(), YSeries.Length());
  const int ny = YValues.Length();
  for (int k = 0; k <= count; ++k) {
    const double level = ContourMin + k * ContourStep;
    std::vector<TSegment>& out = ContourLevels[k];
    for (int i = 0; i + 1 < nx; ++i)
      for (int j = 0; j + 1 < ny; ++j) {
        const double z1 = SurfaceAt(*this, i, j), z2 = SurfaceAt(*this, i + 1, j);
        const double z3 = SurfaceAt(*this, i + 1, j + 1), z4 = SurfaceAt(*this, i, j + 1);
        // A flat cell has no contour, even at exactly this level, where its edges would otherwise
        // be drawn. Cells with four equal missing values end here as well.
        if (z1 == z2 && z1 == z3 && z1 == z4) continue;
        // The corners run around the cell, so p1 and p3 face each other across the diagonal p2-p4.
        // The difference of a missing corner is meaningless, and the cases below leave that corner
        // out.
        const TContourCorner p1{XValues[i], YValues[j], z1 - level}, p2{XValues[i + 1], YValues[j], z2 - level};
        const TContourCorner p3{XValues[i + 1], YValues[j + 1], z3 - level}, p4{XValues[i], YValues[j + 1], z4 - level};
        switch (MissingCornerCode(z1, z2, z3, z4)) {
          case 0:
            if ((p1.D > 0 && p2.D > 0 && p3.D > 0 && p4.D > 0) || (p1.D < 0 && p2.D < 0 && p3.D < 0 && p4.D < 0))
              break;
            // The second call exchanges p1 and p3 to trace the other side of the diagonal, and is
            // skipped when the first has already carried the line across.
            if (!QuadTriangle(p1, p2, p4, p3, out)) QuadTriangle(p3, p2, p4, p1, out);
            break;
          case 1: SingleTriangle(p2, p3, p4, out); break;
          case 2: SingleTriangle(p1, p3, p4, out); break;
          case 3: SingleTriangle(p1, p2, p4, out); break;
          case 4: SingleTriangle(p1, p2, p3, out); break;
          default: break;
        }
      }
  }
}

std::vector<std::vector<TPoint>> TAxes::JoinSegments(const std::vector<TSegment>& level) const {
  std::vector<std::vector<TPoint>> lines;
  // A level with a single segment gives no line at all.
  if (level.size() < 2) return lines;
  // A working copy, as each segment is removed once it belongs to a chain.
  std::vector<TSegment> left = level;
  auto pixel = [&](float x, float y) { return TPoint{XToPixel(x), YToPixel(y)}; };
  while (!left.empty()) {
    const TSegment first = left.back();
    left.pop_back();
    std::vector<TPoint> chain{pixel(first.x1, first.y1), pixel(first.x2, first.y2)};
    // The free ends are kept in surface coordinates: after rounding to pixels, ends of different
    // lines could look equal.
    float hx = first.x1, hy = first.y1, tx = first.x2, ty = first.y2;
    bool attached = true;
    while (attached) {
      attached = false;
      // Running backwards lets the erase below leave the indexes still to be visited unchanged.
      // Passes repeat until one attaches nothing, because a new end can fit a segment that was
      // already passed over.
      for (size_t n = left.size(); n-- > 0;) {
        const TSegment s = left[n];
        if (Matches(s.x1, s.y1, tx, ty)) {
          chain.push_back(pixel(s.x2, s.y2));
          tx = s.x2, ty = s.y2;
        } else if (Matches(s.x1, s.y1, hx, hy)) {
          chain.insert(chain.begin(), pixel(s.x2, s.y2));
          hx = s.x2, hy = s.y2;
        } else if (Matches(s.x2, s.y2, tx, ty)) {
          chain.push_back(pixel(s.x1, s.y1));
          tx = s.x1, ty = s.y1;
        } else if (Matches(s.x2, s.y2, hx, hy)) {
          chain.insert(chain.begin(), pixel(s.x1, s.y1));
          hx = s.x1, hy = s.y1;
        } else {
          continue;
        }
        left.erase(left.begin() + static_cast<std::ptrdiff_t>(n));
        attached = true;
      }
    }
    // Clipping comes after joining, since it needs the whole path to insert the right corners. It
    // can empty the chain, which is returned all the same.
    ClipPolyline(PlotRect, chain);
    lines.push_back(std::move(chain));
  }
  return lines;
}

std::string ContourLabelText(double level, int decimals) {
  // A negative number of decimals counts as 0.
  return Trim(FormatNumber(level, std::max(decimals, 0), 18));
}

void TAxes::DrawContours(TCanvas& canvas, const std::vector<std::vector<TSegment>>& levels, int decimals, double min,
                         double step, bool shade) {
  if (XValues.Empty() || YValues.Empty()) return;
  canvas.Font.Size = ContourLabelFontSize;
  const TColor lineColor = PlainLineColor();
  const TPoint centre{XToPixel((XValues[0] + XValues[XValues.Length() - 1]) / 2),
                      YToPixel((YValues[0] + YValues[YValues.Length() - 1]) / 2)};
  std::vector<TContour> contours;
  for (size_t k = 0; k < levels.size(); ++k)
    for (std::vector<TPoint>& points : JoinSegments(levels[k])) {
      // Chains that lay wholly outside the plot are empty by now, and front() and back() below
      // need points.
      if (points.size() < 2) continue;
      TContour c;
      // The height follows from the index alone, so levels must be in the order MakeContours built
      // them and min and step must be the same as there.
      c.Level = min + double(k) * step;
      const double a1 = std::atan2(double(points.front().Y) - centre.Y, double(points.front().X) - centre.X);
      const double a2 = std::atan2(double(points.back().Y) - centre.Y, double(points.back().X) - centre.X);
      if (a2 > a1) std::reverse(points.begin(), points.end());
      c.Angle = std::min(a1, a2);
      c.MinX = points.front().X;
      for (const TPoint& p : points) c.MinX = std::min(c.MinX, p.X);
      c.Closed = points.front().X == points.back().X && points.front().Y == points.back().Y;
      c.Points = std::move(points);
      contours.push_back(std::move(c));
    }
  // Shading is painted before the lines, which it would otherwise cover; the pen is set
  // afterwards.
  if (ShowShading && shade) ShadeSurface(canvas);
  canvas.Pen.Color = lineColor;
  canvas.Pen.Width = 1;
  canvas.Pen.Style = TPenStyle::psSolid;
  for (const TContour& c : contours)
    DrawLabelledContour(canvas, c.Points, ContourLabelAlign, LabelSpacingFactor, ContourLabelText(c.Level, decimals));
  // The size is set to that of the axes, not to the one found on entry.
  canvas.Font.Size = AxesFontSize;
}

void TAxes::ShadeSurface(TCanvas& canvas) {
  // The ramp has to be filled first, as DrawShading reads its colours from ShadeColors.
  ColorRamp(ShadeColors, ContourStartColor, ContourEndColor, ShadeEntries);
  DrawShading(canvas);
}

void TAxes::DrawLabelledContour(TCanvas& canvas, const std::vector<TPoint>& points, int16_t align, int factor,
                                const std::string& text) {
  if (Trim(text).empty()) {
    canvas.Polyline(points);
    return;
  }
  const unsigned savedAlign = canvas.TextAlign;
  const TBkMode savedMode = canvas.BkMode;
  canvas.BkMode = TBkMode::bmTransparent;
  canvas.Font.Color = ShowColor ? TextColor : clBlack;
  canvas.TextAlign = LabelTextAlign;
  // The two leading blanks widen the measured label, which leaves some room beside the text in the
  // gap; the text itself is drawn without them.
  const TSize extent = canvas.TextExtent("  " + text);
  PlaceContourLabels(canvas, points, align, factor, extent.cy, extent.cx, text);
  canvas.TextAlign = savedAlign;
  canvas.BkMode = savedMode;
}

void TAxes::PlaceContourLabels(TCanvas& canvas, const std::vector<TPoint>& points, int16_t align, int factor,
                               int height, int width, const std::string& text) {
  if (!ShowContourValues) {
    canvas.Polyline(points);
    return;
  }
  // A centred label sits in a gap, so the whole line must not be drawn here; the recursion draws
  // the pieces that are too short for a label. Other alignments place the text beside an unbroken
  // line.
  if (align != AlignCentre) canvas.Polyline(points);
  double length = 0;
  for (size_t k = 1; k < points.size(); ++k) length += Length(points[k - 1], points[k]);
  if (width <= 0 || length < double(width) * factor) {
    if (align == AlignCentre) canvas.Polyline(points);
    return;
  }
  // The length of line on either side of the label. With length 500, width 40 and factor 5, h is
  // 230 and the label takes the middle 40; each half still reaches 200 and gets its own label,
  // while the next pieces of about 95 do not. As every piece is shorter than half the line, the
  // recursion ends.
  const double h = length / 2 - width / 2.0;
  std::vector<TPoint> front = WalkTo(points, h);
  // Walking the reversed points gives the far piece, whose last point is the other side of the
  // gap.
  std::vector<TPoint> reversed(points.rbegin(), points.rend());
  std::vector<TPoint> back = WalkTo(reversed, h);
  if (front.empty() || back.empty()) return;
  const TPoint g1 = front.back(), g2 = back.back();
  PlaceContourLabels(canvas, front, align, factor, height, width, text);
  PlaceContourLabels(canvas, back, align, factor, height, width, text);
  // The text hangs down from its anchor, so half its height centres it on the line, the full
  // height puts it above and 0 below. An unknown alignment gives -1 and no label.
  const int offset = align == AlignCentre ? height / 2 : align == AlignTop ? height : align == AlignBottom ? 0 : -1;
  if (offset >= 0) DrawContourLabel(canvas, g1, g2, text, offset);
}

void TAxes::DrawContourLabel(TCanvas& canvas, const TPoint& a, const TPoint& b, const std::string& text,
                             int offset) {
  double angle = 900;
  // The angle is in tenths of a degree, from 0 to 3600; a vertical gap keeps 900. From a (0, 0) to
  // b (100, 0) atan2 is pi and the angle 0; with the points exchanged it is 1800.
  if (std::fabs(double(a.X) - b.X) > 0.001)
    angle = 10 * (180 / std::numbers::pi) * (std::numbers::pi - std::atan2(double(a.Y) - b.Y, double(a.X) - b.X));
  // No label reads upside down.
  if (angle > 900 && angle <= 1800) angle += 1800;
  if (angle > 1800 && angle <= 2700) angle -= 1800;
  const double phi = angle / 10 * std::numbers::pi / 180;
  // Moves the anchor at right angles to the text, towards its upper side: straight up at angle 0,
  // to the left at 900.
  const int x = RoundPixel((a.X + b.X) / 2.0 - offset * std::sin(phi));
  const int y = RoundPixel((a.Y + b.Y) / 2.0 - offset * std::cos(phi));
  TextOutRotated(canvas, x, y, RoundPixel(angle), text);
}

bool TAxes::FindGridCell(int& i, int& j, double x, double y) const {
  const int nx = XValues.Length(), ny = YValues.Length();
  if (nx == 0 || ny == 0) return false;
  if (!(XValues[0] <= x && x <= XValues[nx - 1] && YValues[0] <= y && y <= YValues[ny - 1])) return false;
  // Needs ascending grid values. With 0, 1, 2 and t = 1 the first value above is at index 2, so
  // the cell is 1: a grid line belongs to the cell that starts there. The last grid value has none
  // above it and gives false.
  auto firstAbove = [](const TDynamicDoubleArray& v, double t) {
    for (int k = 0; k < v.Length(); ++k)
      if (v[k] > t) return k;
    return -1;
  };
  const int kx = firstAbove(XValues, x), ky = firstAbove(YValues, y);
  if (kx < 0 || ky < 0) return false;
  i = kx - 1;
  j = ky - 1;
  return true;
}

double TAxes::SurfaceValue(int i, int j, double x, double y) const {
  // Also turns away the -1 indexes DrawShading passes for a point outside the grid.
  if (i < 0 || j < 0 || i + 1 >= std::min(XValues.Length(), YSeries.Length()) || j + 1 >= YValues.Length())
    return MissingSurfaceValue;
  const double xi = XValues[i], xi1 = XValues[i + 1], yj = YValues[j], yj1 = YValues[j + 1];
  // The numbering differs from MakeContours: m1 and m2 are opposite corners, as are m3 and m4. The
  // missing-corner codes below refer to this order.
  const TMeshData m1{xi, yj, SurfaceAt(*this, i, j)}, m2{xi1, yj1, SurfaceAt(*this, i + 1, j + 1)};
  const TMeshData m3{xi, yj1, SurfaceAt(*this, i, j + 1)}, m4{xi1, yj, SurfaceAt(*this, i + 1, j)};
  switch (MissingCornerCode(m1.Z, m2.Z, m3.Z, m4.Z)) {
    case 0: {
      // Interpolates along the lower and the upper edge, then between the two. With m1 = 0, m4 =
      // 10, m3 = 10 and m2 = 20 the cell's centre has lower 5, upper 15 and the value 10.
      const double lower = m1.Z + (m4.Z - m1.Z) * (x - xi) / (xi1 - xi);
      const double upper = m2.Z + (m3.Z - m2.Z) * (x - xi1) / (xi - xi1);
      return lower + (upper - lower) * (y - yj) / (yj1 - yj);
    }
    // The neighbours of the missing corner go first and the one opposite it last, as PlaneValue
    // expects.
    case 1: return PlaneValue(m3, m4, m2, x, y);
    case 2: return PlaneValue(m3, m4, m1, x, y);
    case 3: return PlaneValue(m2, m1, m4, x, y);
    case 4: return PlaneValue(m1, m2, m3, x, y);
    default: return MissingSurfaceValue;
  }
}

void TAxes::DrawShading(TCanvas& canvas) {
  if (!ShowContours || XValues.Empty() || YValues.Empty()) return;
  // The area is where axis range and data overlap, drawn in by one pixel on each side. Pixel rows
  // grow downwards, so bottom is the larger number.
  const int left = XToPixel(std::max(XMin, XValues[0])) + 1;
  const int right = XToPixel(std::min(XMax, XValues[XValues.Length() - 1])) - 1;
  const int bottom = YToPixel(std::max(YMin, YValues[0])) - 1;
  const int top = YToPixel(std::min(YMax, YValues[YValues.Length() - 1])) + 1;
  const TPen savedPen = canvas.Pen;
  const TBrush savedBrush = canvas.Brush;
  for (int px = left; px < right; px += ShadeSquare)
    for (int py = top; py < bottom; py += ShadeSquare) {
      const int px2 = std::min(right, px + ShadeSquare), py2 = std::min(bottom, py + ShadeSquare);
      const TPoint corners[4] = {{px, py}, {px, py2}, {px2, py2}, {px2, py}};
      std::vector<TPoint> polygon;
      double sum = 0;
      for (const TPoint& p : corners) {
        const double x = PixelToX(p.X), y = PixelToY(p.Y);
        int i = -1, j = -1;
        if (!FindGridCell(i, j, x, y)) i = j = -1;
        const double v = SurfaceValue(i, j, x, y);
        if (v > SurfaceMin) {
          polygon.push_back(p);
          sum += v;
        }
      }
      // A square is painted only when all four corners have a value above SurfaceMin, so shading
      // stops short of gaps in the surface.
      if (polygon.size() != 4) continue;
      const double mean = sum / 4;
      int index = 0;
      // Equal limits would divide by 0; the index then stays 0.
      if (SurfaceMax != SurfaceMin)
        index = RoundPixel(std::min(254 * (mean - SurfaceMin) / (SurfaceMax - SurfaceMin), 254.0));
      index = std::max(0, index);
      // The ramp is read backwards, the highest surface taking entry 0. With limits 0 and 254 a
      // mean of 200 gives index 200 and entry 54.
      const TColor color = ShadeColors[254 - index];
      canvas.Brush.Style = TBrushStyle::bsSolid;
      canvas.Brush.Color = color;
      canvas.Pen.Color = color;
      canvas.Pen.Style = TPenStyle::psSolid;
      canvas.Polygon(polygon);
    }
  canvas.Pen = savedPen;
  canvas.Brush = savedBrush;
}
