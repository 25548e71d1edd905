#pragma once
// The content of graphs as text, for tests of the commands that draw: the
// kind and flags, the titles, the series, every category with its box
// arrays, every point with its label, a trend line's ends, the value range
// and, for tiled pages, each graph's rectangle.
#include <cmath>
#include <sstream>
#include <string>
#include <vector>

#include "DateTime.h"
#include "Graph.h"
#include "Smoothing.h"

namespace graph_dump {
// A value to 9 significant digits; rounding noise about 0 shows as 0.
inline std::string Num(double v) {
  std::ostringstream s;
  s.precision(9);
  s << (std::abs(v) < 1e-9 ? 0.0 : v);
  return s.str();
}
// Element i of a box array, "-" when the array stops short of it.
inline std::string At(const TDynamicDoubleArray& values, int i) {
  return i < values.Length() ? Num(values[i]) : "-";
}
}  // namespace graph_dump

// One graph.
inline std::string DumpGraph(const TGraph& g) {
  using graph_dump::At;
  using graph_dump::Num;
  const TAxes& a = *g.Axes;
  std::ostringstream s;
  s.precision(10);
  s << "kind=" << static_cast<int>(a.GraphKind) << " date=" << a.DateAxis << " angled=" << a.AngledXLabels
    << " labels=" << a.Xlabel << " legend=" << a.Legend << " points=" << a.ShowPoints << " lines=" << a.SeriesLines
    << " pointvalues=" << a.ShowPointValues << " nologlog=" << a.NoLogLog << "\n";
  s << "title=" << a.Title << "|group=" << a.GroupTitle << "|x=" << a.XTitle << "|y=" << a.YTitle << "|z=" << a.ZTitle
    << "\n";
  for (int i = 0; i < a.LegendNames.Length(); ++i)
    s << "series " << a.LegendNames[i] << " symbol " << a.LegendSymbols[i] << "\n";
  for (int i = 0; i < a.Categories.Length(); ++i)
    s << "category " << a.Categories[i] << ": " << At(a.YValues, i) << " " << At(a.BoxLowerQuartile, i) << " "
      << At(a.BoxUpperQuartile, i) << " " << At(a.BoxMin, i) << " " << At(a.BoxMax, i) << "\n";
  for (int i = 0; i < a.XValues.Length(); ++i) {
    s << "point " << (a.DateAxis ? DateToStr(a.XValues[i]) : Num(a.XValues[i]));
    for (const auto& y : a.YSeries) s << " " << (i < y.Length() ? Num(y[i]) : "-");
    for (const auto& z : a.ZSeries) s << " z" << (i < z.Length() ? Num(z[i]) : "-");
    if (i < a.PointLabels.Length()) s << " " << a.PointLabels[i];
    s << "\n";
  }
  if (a.ShowTrendLine && !a.YSeries.Empty() && !a.XValues.Empty()) {
    // The Sen line through the medians, per day, at the ends of the X range.
    const double b = a.TrendLineSlope / 365.25;
    const double c = Median(a.YSeries[0]) - Median(a.XValues) * b;
    s << "trend slope=" << Num(a.TrendLineSlope) << " from " << DateToStr(a.XMin) << " " << Num(b * a.XMin + c)
      << " to " << DateToStr(a.XMax) << " " << Num(b * a.XMax + c) << "\n";
  }
  s << "yrange " << a.YMin << " " << a.YMax << "\n";
  return s.str();
}

// Graphs of one page in order: each numbered with its page index and group
// count, and with its rectangle when there are several.
inline std::string DumpGraphs(const std::vector<TGraph*>& graphs) {
  std::ostringstream s;
  for (size_t k = 0; k < graphs.size(); ++k) {
    const TGraph& g = *graphs[k];
    s << "graph " << k << " index=" << g.PageIndex << " groups=" << g.GroupCount << "\n";
    if (graphs.size() > 1) s << "rect " << g.x() << " " << g.y() << " " << g.width() << " " << g.height() << "\n";
    s << DumpGraph(g);
  }
  return s.str();
}
