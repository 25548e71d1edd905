/*
 * Cuts pixel lines to a rectangle and leads a polyline along the rectangle's boundary where it ran
 * outside. ClipPolyline classes both ends of a segment with OutCode, lets ClipSegment move outside
 * ends onto the boundary, and adds up rejected segments as a signed turn through RegionTurn. On
 * re-entry InsertCorners combines that turn with the exit and entry found by BoundaryPosition to
 * choose the corners to add. This arithmetic depends on corner k having boundary position 2k.
 * SideOfLine and SameSide stand apart as a cross-product test.
 */
#include "Clipping.h"

#include <cstdint>
#include <cstdlib>
#include <utility>

#include "DrawMessages.h"

namespace {
// Single bits, so a corner region is a sum (3 is left and top) and c1 & c2 is nonzero when both
// ends lie beyond the same boundary.
constexpr int CodeLeft = 1;
constexpr int CodeTop = 2;
constexpr int CodeRight = 4;
constexpr int CodeBottom = 8;

int Code(const TRect& c, int x, int y) { return OutCode(x, y, c.Left, c.Top, c.Right, c.Bottom); }

// The four corners, numbered 1..4 clockwise from the top right.
TPoint Corner(const TRect& c, int n) {
  // Left and Top are taken one pixel out, so the corners lie on the same lines onto which
  // ClipSegment moves its points.
  switch (n) {
    case 1: return {c.Right, c.Top - 1};
    case 2: return {c.Right, c.Bottom};
    case 3: return {c.Left - 1, c.Bottom};
    default: return {c.Left - 1, c.Top - 1};
  }
}

int WrapCorner(int n) {
  if (n > 4) return 1;
  if (n < 1) return 4;
  return n;
}

// Products of pixel differences can pass 32 bits for points far outside.
int Along(int from, int to, int64_t num, int64_t den) {
  // Multiplying before dividing keeps the fraction: Along(20, 40, 10, 20) is 20 + 20 * 10 / 20 =
  // 30. The division truncates toward zero, and den must not be 0.
  return static_cast<int>(from + (static_cast<int64_t>(to) - from) * num / den);
}

// The corner bookkeeping of one clipped polyline: the turn walked outside
// since the last exit, and the boundary positions of that exit and of the
// re-entry.
struct TCornerState {
  int Turn = 0;
  int Entry = 0;
  int Exit = 0;
  void Reset() { Turn = Entry = Exit = 0; }
};

void InsertCorners(const TRect& c, TCornerState& st, std::vector<TPoint>& out) {
  int e = st.Exit, n = st.Entry;
  const int t = st.Turn;
  const int s = (t > 0) - (t < 0);
  auto emit = [&](int first, int count) {
    int k = first;
    for (int i = 0; i < count; ++i) {
      out.push_back(Corner(c, k));
      k = WrapCorner(k + s);
    }
  };
  if (e == n && std::abs(t) > 4) {
    // Once around the rectangle outside.
    if (e % 2 == 1 || e == 0) {
      // Starts at the next corner in walking direction. From the right edge (3) clockwise this is
      // 3 / 2 + 1 = 2, giving corners 2, 3, 4, 1; anticlockwise it is 1, giving 1, 4, 3, 2.
      int first = e / 2 + (t >= 0 ? 1 : 0);
      if (first == 0) first = 4;
      emit(first, 4);
    }
    st.Reset();
    return;
  }
  if (e == 0 || n == 0) return;  // began outside: nothing to join yet
  // Both positions are on one edge or are direct neighbours, 7 being the distance between 8 and 1
  // across the wrap. After a short turn no corner lies between them.
  if ((std::abs(e - n) < 2 && std::abs(t) < 5) || (std::abs(e - n) == 7 && std::abs(t) < 5)) {
    st.Reset();
    return;
  }
  if (t == 0) ReportDrawMessage(" No corners?", TMsgDlgType::mtError);
  // An even position is itself a corner and reaches the output as the exit or entry point. Moving
  // both onto the edges between them keeps that corner from being added twice.
  if (e % 2 == 0) e += s;
  if (n % 2 == 0) n -= s;
  if (e > 7) e = 1;
  if (e < 1) e = 7;
  if (n > 7) n = 1;
  if (n < 1) n = 7;
  int first = t < 0 ? e / 2 : e / 2 + 1;
  if (first == 0) first = 4;
  // From the left edge (7) clockwise to the top edge (1), first is 7 / 2 + 1 = 4 and count is (1 -
  // 7) / 2 = -3; adding 4 leaves one corner, the top left.
  int count = t <= 0 ? (e - n) / 2 : (n - e) / 2;
  if (count < 0) count += 4;
  emit(first, std::abs(count));
  st.Reset();
}
}  // namespace

int OutCode(int x, int y, int left, int top, int right, int bottom) {
  int code = 0;
  if (x < left - 1)
    code |= CodeLeft;
  else if (x > right)
    code |= CodeRight;
  if (y < top - 1)
    code |= CodeTop;
  else if (y > bottom)
    code |= CodeBottom;
  return code;
}

bool ClipSegment(const TRect& clip, int& x1, int& y1, int& x2, int& y2) {
  int c1 = Code(clip, x1, y1);
  int c2 = Code(clip, x2, y2);
  bool swapped = false;
  bool accepted = false;
  // Each pass moves one end onto a boundary; four passes reach the inside.
  for (int pass = 0; pass < 8; ++pass) {
    if (c1 == 0 && c2 == 0) {
      accepted = true;
      break;
    }
    if (c1 & c2) break;
    // The steps below move only the first end, so an inside first end changes places with the
    // outside one; swapped lets the order be restored at the end.
    if (c1 == 0) {
      std::swap(x1, x2);
      std::swap(y1, y2);
      swapped = !swapped;
      c1 = c2;
      c2 = 0;
    }
    // The intersection with the left and top boundaries is taken at Left
    // and Top, then the point is put on the line one pixel outside.
    if (c1 & CodeLeft) {
      // The second end is not left of the inside, or c1 & c2 would have ended the loop, so the
      // denominator is not 0. With Left 10, (0, 20) to (20, 40) becomes (9, 30) to (20, 40).
      y1 = Along(y1, y2, clip.Left - x1, static_cast<int64_t>(x2) - x1);
      x1 = clip.Left - 1;
    } else if (c1 & CodeTop) {
      x1 = Along(x1, x2, clip.Top - y1, static_cast<int64_t>(y2) - y1);
      y1 = clip.Top - 1;
    } else if (c1 & CodeRight) {
      y1 = Along(y1, y2, clip.Right - x1, static_cast<int64_t>(x2) - x1);
      x1 = clip.Right;
    } else if (c1 & CodeBottom) {
      x1 = Along(x1, x2, clip.Bottom - y1, static_cast<int64_t>(y2) - y1);
      y1 = clip.Bottom;
    }
    c1 = Code(clip, x1, y1);
  }
  if (swapped) {
    std::swap(x1, x2);
    std::swap(y1, y2);
  }
  return accepted;
}

int BoundaryPosition(const TRect& c, int x, int y) {
  const int l = c.Left - 1, t = c.Top - 1, r = c.Right, b = c.Bottom;
  // Corners come first because they also satisfy the edge tests below. Those look at one
  // coordinate only and rely on the point already being on the boundary.
  if (x == r && y == t) return 2;
  if (x == r && y == b) return 4;
  if (x == l && y == b) return 6;
  if (x == l && y == t) return 8;
  if (y == t) return 1;
  if (x == r) return 3;
  if (y == b) return 5;
  if (x == l) return 7;
  ReportDrawMessage("Error determining axis - please report", TMsgDlgType::mtWarning);
  return 0;
}

int RegionPosition(int code) {
  switch (code) {
    case 1: return 7;
    case 2: return 1;
    case 3: return 8;
    case 4: return 3;
    case 6: return 2;
    case 8: return 5;
    case 9: return 6;
    case 12: return 4;
    default: return 0;
  }
}

int RegionTurn(int code1, int code2) {
  const int p = RegionPosition(code1);
  const int q = RegionPosition(code2);
  if (p == 0 || q == 0)
    ReportDrawMessage("Segment error in clipping - please report", TMsgDlgType::mtWarning);
  if (q == p + 4) return 0;
  const int d = q - p;
  // Takes the shorter way round the eight regions: from left (7) to top (1) the difference -6
  // becomes 2 steps clockwise.
  if (d < -4) return d + 8;
  if (d > 4) return d - 8;
  return d;
}

void ClipPolyline(const TRect& clip, std::vector<TPoint>& points) {
  const size_t n = points.size();
  if (n < 2) return;
  std::vector<TPoint> out;
  out.reserve(n + 5);
  TCornerState st;
  for (size_t i = 0; i + 1 < n; ++i) {
    const TPoint p = points[i], q = points[i + 1];
    const int c1 = Code(clip, p.X, p.Y);
    const int c2 = Code(clip, q.X, q.Y);
    if (c1 == 0 && c2 == 0) {
      // An inside segment adds only its start; its end comes from the next segment or from the
      // check after the loop.
      out.push_back(p);
      continue;
    }
    int x1 = p.X, y1 = p.Y, x2 = q.X, y2 = q.Y;
    if (!ClipSegment(clip, x1, y1, x2, y2)) {
      st.Turn += RegionTurn(c1, c2);
    } else if (c1 != 0 && c2 == 0) {
      st.Entry = BoundaryPosition(clip, x1, y1);
      InsertCorners(clip, st, out);
      out.push_back({x1, y1});
    } else if (c1 == 0) {
      st.Exit = BoundaryPosition(clip, x2, y2);
      out.push_back(p);
      out.push_back({x2, y2});
    } else {
      st.Entry = BoundaryPosition(clip, x1, y1);
      InsertCorners(clip, st, out);
      // Stored only after InsertCorners, which reads the previous exit and can reset the state.
      st.Exit = BoundaryPosition(clip, x2, y2);
      out.push_back({x1, y1});
      out.push_back({x2, y2});
    }
  }
  const TPoint last = points[n - 1];
  if (Code(clip, last.X, last.Y) == 0) out.push_back(last);
  points = std::move(out);
}

void ClipPolyline(const TRect& clip, TDynamicPointArray& points) {
  if (points.Length() < 2) return;
  std::vector<TPoint> v;
  v.reserve(points.Length());
  for (const auto& p : points) v.push_back({p.X, p.Y});
  ClipPolyline(clip, v);
  // The result can be shorter than the input or, with corners inserted, longer.
  points.SetLength(static_cast<int>(v.size()));
  for (size_t i = 0; i < v.size(); ++i) points[static_cast<int>(i)] = {v[i].X, v[i].Y};
}

double SideOfLine(const TMeshPoint& p1, const TMeshPoint& p2, double x, double y) {
  return (x - p1.X) * (p2.Y - p1.Y) - (y - p1.Y) * (p2.X - p1.X);
}

bool SameSide(const TMeshPoint& p, const TMeshPoint& a, const TMeshPoint& b, double x, double y) {
  // A point on the line gives a product of 0 and so false, as does a line whose two points
  // coincide.
  return SideOfLine(a, b, p.X, p.Y) * SideOfLine(a, b, x, y) > 0;
}
