#pragma once
// Tiling of the graphs of a graph page: n graphs of aspect 1.4 : 1 laid out
// in rows and columns on the page's client area, as large as the area
// allows. Rounding goes to the nearest integer, a half to the even one.
#include <vector>

#include "Canvas.h"

// The 1-based row and column of the graph with 0-based index i when c
// graphs stand in a row.
inline int TileRow(int i, int c) { return i / c + 1; }
inline int TileColumn(int i, int c) { return i - c * (TileRow(i, c) - 1) + 1; }

struct TTiling {
  int Columns = 1;
  std::vector<TRect> Graphs;  // one per graph, in component order
};

// The tiling of count graphs on a client area of width by height pixels:
// the column count whose cell height is largest (the smallest count among
// equal heights), then each graph's rectangle. An area too small for any
// graph gives graphs of height 0.
TTiling TileGraphs(int count, int width, int height);
