#pragma once
// The content of a graph as text, for tests of the commands that draw:
// titles, flags, the series with their first and last points, a trend
// line's ends, the categories with their values and bars, and the ranges.
#include <sstream>
#include <string>

#include "DateTime.h"
#include "Graph.h"
#include "Smoothing.h"

inline std::string DumpGraph(const TGraph& g) {
  const TAxes& a = *g.Axes;
  std::ostringstream s;
  s.precision(6);
  s << "title=" << a.Title << "\nx=" << a.XTitle << " y=" << a.YTitle << " group=" << a.GroupTitle;
  if (!a.Categories.Empty()) {
    // Category graphs (box and event plots): one line per category.
    s << "\nkind=" << static_cast<int>(a.GraphKind) << " labels=" << a.Xlabel << " points=" << a.ShowPoints;
    for (int i = 0; i < a.Categories.Length(); ++i)
      s << "\n" << a.Categories[i] << ": " << (i < a.YValues.Length() ? a.YValues[i] : 0) << " ["
        << (i < a.BoxMin.Length() ? a.BoxMin[i] : 0) << ", " << (i < a.BoxMax.Length() ? a.BoxMax[i] : 0) << "]";
    s << "\nyrange " << a.YMin << " " << a.YMax << "\n";
    return s.str();
  }
  s << "\ndate axis=" << a.DateAxis << " legend=" << a.Legend << " points=" << a.ShowPoints
    << " lines=" << a.SeriesLines << " trend=" << a.ShowTrendLine << " slope=" << a.TrendLineSlope
    << "\nseries=" << a.YSeries.Length() << " n=" << a.XValues.Length() << " legend names=" << a.LegendNames.Length();
  const double b = a.TrendLineSlope / 365.25;
  const double c = Median(a.YSeries[0]) - Median(a.XValues) * b;
  s << "\nfirst=" << DateToStr(a.XValues[0]) << " " << a.YSeries[0][0] << " last="
    << DateToStr(a.XValues[a.XValues.Length() - 1]) << " " << a.YSeries[0][a.XValues.Length() - 1]
    << "\nline " << DateToStr(a.XMin) << " " << b * a.XMin + c << " to " << DateToStr(a.XMax) << " "
    << b * a.XMax + c << "\nyrange " << a.YMin << " " << a.YMax << "\n";
  return s.str();
}
