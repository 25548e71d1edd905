#include "GraphTiling.h"

#include <algorithm>
#include <cmath>

namespace {
// Graphs are 1.4 times as wide as they are high.
constexpr double GraphAspect = 1.4;
// Adding just under one before truncating counts a partly filled row.
constexpr double RowRoundUp = 0.999;

int RoundHalfEven(double x) { return static_cast<int>(std::nearbyint(x)); }
}  // namespace

TTiling TileGraphs(int count, int width, int height) {
  TTiling t;
  int best = 0;
  for (int c = 1; c <= count; ++c) {
    const int rows = static_cast<int>(count / static_cast<double>(c) + RowRoundUp);
    const int byHeight = height / rows;
    const int byWidth = RoundHalfEven(width / GraphAspect) / c;
    const int candidate = std::min(byHeight, byWidth);
    if (candidate > best) {
      best = candidate;
      t.Columns = c;
    }
  }
  for (int k = 0; k < count; ++k) {
    const int h = best;
    const int top =
        RoundHalfEven(best * (static_cast<int>((k + 1) / static_cast<double>(t.Columns) + RowRoundUp) - 1.0));
    const int w = RoundHalfEven(h * GraphAspect);
    const int left = (TileColumn(k, t.Columns) - 1) * w;
    t.Graphs.push_back(Rect(left, top, left + w, top + h));
  }
  return t;
}
