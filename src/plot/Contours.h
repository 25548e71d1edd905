#pragma once
// The pieces of contouring that need no graph: the segment and contour
// records, the missing-corner code of a grid cell, the crossing of a level
// along a cell edge, and the level count that the options dialogs derive
// from a range and an interval. TAxes (Axes.h) builds the levels from its
// surface and draws them (Contours.cpp).
//
// A surface value at or below MissingSurfaceValue marks a missing grid
// corner; so does a value that is not a number, since no level can be
// placed against it.
#include <cstdint>
#include <string>
#include <vector>

#include "Canvas.h"

// Grid values at or below this are missing corners.
constexpr double MissingSurfaceValue = -1e9;
// Differences and coordinates closer than this count as equal.
constexpr double ContourTolerance = 1e-8;
// The most level intervals a contour graph takes (the options dialog's
// "Number" spin): a tiny interval would otherwise build millions of levels.
constexpr int MaxContourIntervals = 99;

// One contour piece between two points, in data coordinates.
struct TSegment {
  float x1 = 0, y1 = 0, x2 = 0, y2 = 0;
};

// A joined contour polyline of one drawing, in pixels.
struct TContour {
  double Level = 0;
  double Angle = 0;  // the smaller direction of its two ends seen from the grid centre
  int MinX = 0;
  bool Closed = false;
  std::vector<TPoint> Points;
};

// A grid corner with its surface value.
struct TMeshData {
  double X = 0, Y = 0, Z = 0;
};

// A grid corner with its difference from the level being traced.
struct TContourCorner {
  double X = 0, Y = 0, D = 0;
};

inline bool IsMissingSurfaceValue(double z) { return !(z > MissingSurfaceValue); }

// 0 when no value is missing; 1..4 when exactly that one is; 10 or more when
// two or more are (the first missing adds its position, each further one 10).
int MissingCornerCode(double z1, double z2, double z3, double z4);

// Where the level (difference 0) crosses the edge from s to e. found is
// false, and p left as it was, when the two differences are not apart by
// more than ContourTolerance.
void EdgeCrossing(const TContourCorner& s, const TContourCorner& e, bool& found, float& px, float& py);

// A level's label: fixed with decimals digits after the point, no padding.
std::string ContourLabelText(double level, int decimals);

// The number of level intervals for a range and an interval: round((max -
// min) / step) kept within 1..MaxContourIntervals. -1 when step is not above
// 0 (or not a number): the caller then keeps the levels it has.
int ContourIntervalCount(double min, double max, double step);
