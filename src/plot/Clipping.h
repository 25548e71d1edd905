#pragma once
// Clipping of pixel segments and polylines to a graph's plot rectangle, and
// the side-of-line tests of the contour shading. No state between calls.
//
// The clip rectangle is a graph's PlotRect, whose left and top lie one pixel
// inside the frame lines; the inside is Left - 1 <= x <= Right and
// Top - 1 <= y <= Bottom, so the frame lines themselves count as inside.
// A clipped polyline follows the rectangle's boundary around the corners it
// passed outside, so a clipped curve stays one connected line.
//
// Inconsistent geometry ("please report" warnings) is reported through
// ReportDrawMessage, so inside a drawing it is queued, not shown.
#include <vector>

#include "AllDefs.h"
#include "Canvas.h"

// Region code: 1 left of, 4 right of, 2 above, 8 below the inside; 0 inside.
int OutCode(int x, int y, int left, int top, int right, int bottom);

// True when part of the segment lies inside; the ends are then the clipped
// ones, in the order given. On false the values are left undefined.
bool ClipSegment(const TRect& clip, int& x1, int& y1, int& x2, int& y2);

// Replaces the points by the clipped polyline with the corners passed
// outside inserted. Fewer than two points are left unchanged; a polyline
// wholly outside becomes empty.
void ClipPolyline(const TRect& clip, std::vector<TPoint>& points);
void ClipPolyline(const TRect& clip, TDynamicPointArray& points);

// Boundary positions clockwise: 1 top edge, 2 top-right corner, 3 right
// edge, 4 bottom-right, 5 bottom edge, 6 bottom-left, 7 left edge, 8
// top-left. A point on no boundary gives 0 (and a warning).
int BoundaryPosition(const TRect& clip, int x, int y);
// The boundary position of a region code; 0 for a code that names none.
int RegionPosition(int code);
// Signed steps (-4..4, clockwise positive) from region code1 to code2.
int RegionTurn(int code1, int code2);

// A point of a model-surface mesh.
struct TMeshPoint {
  double X = 0;
  double Y = 0;
};
// (x - P1.X)(P2.Y - P1.Y) - (y - P1.Y)(P2.X - P1.X): its sign tells the
// side of the line P1 P2, 0 on it.
double SideOfLine(const TMeshPoint& p1, const TMeshPoint& p2, double x, double y);
// (x, y) lies strictly on the same side of line AB as P.
bool SameSide(const TMeshPoint& p, const TMeshPoint& a, const TMeshPoint& b, double x, double y);
