// The drawing of a graph's data inside the plot area: primitives clipped to
// PlotRect, series lines and markers, box and event plots, the GAM term
// curve, the trend line and the user function.
#include <algorithm>
#include <cmath>

#include "Axes.h"
#include "Clipping.h"
#include "ExprParser.h"
#include "Markers.h"
#include "NumberFormat.h"
#include "Smoothing.h"

namespace {
// Samples of the user function across the X range.
constexpr int FunctionSamples = 500;
constexpr double DaysPerYear = 365.25;
constexpr TColor BandColor = clSilver;

// Restores the pen and brush a drawing step changes.
class TSavedTools {
public:
  // Copies the pen and brush on construction and puts them back in the destructor, so early
  // returns and exceptions restore them too. The font is not covered; a method that changes it
  // must reset it itself. The canvas is held by reference and must outlive this object.
  explicit TSavedTools(TCanvas& c) : Canvas(c), Pen(c.Pen), Brush(c.Brush) {}
  ~TSavedTools() {
    Canvas.Pen = Pen;
    Canvas.Brush = Brush;
  }

private:
  TCanvas& Canvas;
  TPen Pen;
  TBrush Brush;
};

// The pen and brush of box and event plots: boxes filled with the point
// fill colour (white without colours, clear without a fill colour) and
// outlined with a thin plain line.
void SetBoxTools(TCanvas& canvas, TColor fill, bool showColor, TColor line) {
  canvas.Brush.Color = fill == clNone || !showColor ? clWhite : fill;
  canvas.Brush.Style = fill == clNone ? TBrushStyle::bsClear : TBrushStyle::bsSolid;
  canvas.Pen.Color = line;
  canvas.Pen.Width = 1;
  canvas.Pen.Style = TPenStyle::psSolid;
}

// Allows one pixel of slack at the left, right and top but none at the bottom: with Bottom at 300,
// y = 300 passes and 301 does not.
bool InFrame(const TRect& r, int x, int y) {
  return x >= r.Left - 1 && x <= r.Right + 1 && y >= r.Top - 1 && y <= r.Bottom;
}
}  // namespace

// Draws in PlainLineColor whatever pen colour the caller has set, then puts that colour back. Pen
// width and style are the caller's. ClipSegment changes the coordinates in place, which here are
// only local copies.
void TAxes::ClippedLine(TCanvas& canvas, int x1, int y1, int x2, int y2) {
  if (!ClipSegment(PlotRect, x1, y1, x2, y2)) return;
  const TColor saved = canvas.Pen.Color;
  canvas.Pen.Color = PlainLineColor();
  canvas.DrawLine(x1, y1, x2, y2);
  canvas.Pen.Color = saved;
}

// Takes data values, not pixels. The pen keeps the solid style and width 1 afterwards, and the
// colour is the one the caller has set.
void TAxes::LineData(TCanvas& canvas, double x1, double y1, double x2, double y2) {
  canvas.Pen.Style = TPenStyle::psSolid;
  canvas.Pen.Width = 1;
  int a = XToPixel(x1), b = YToPixel(y1), c = XToPixel(x2), d = YToPixel(y2);
  if (ClipSegment(PlotRect, a, b, c, d)) canvas.DrawLine(a, b, c, d);
}

// Same as LineData except that y1 and y2 are read on the Z axis.
void TAxes::LineDataZ(TCanvas& canvas, double x1, double y1, double x2, double y2) {
  canvas.Pen.Style = TPenStyle::psSolid;
  canvas.Pen.Width = 1;
  int a = XToPixel(x1), b = ZToPixel(y1), c = XToPixel(x2), d = ZToPixel(y2);
  if (ClipSegment(PlotRect, a, b, c, d)) canvas.DrawLine(a, b, c, d);
}

// Takes the points by value because ClipPolyline edits the vector it is given; callers that are
// done with theirs move it in, the others keep their own copy intact.
void TAxes::DrawClippedPolyline(TCanvas& canvas, std::vector<TPoint> points) {
  ClipPolyline(PlotRect, points);
  if (!points.empty()) canvas.Polyline(points);
}

// Drops points that lie on a straight line between the last kept point and the next one, then
// draws the rest clipped. The first and last points are kept in every case, and lists of fewer
// than four go through unreduced.
void TAxes::DrawReducedPolyline(TCanvas& canvas, const std::vector<TPoint>& points) {
  if (points.size() < 4) {
    DrawClippedPolyline(canvas, points);
    return;
  }
  std::vector<TPoint> kept{points.front()};
  for (size_t i = 1; i + 1 < points.size(); ++i) {
    const TPoint p = points[i], n = points[i + 1], k = kept.back();
    // Integer products: pixel coordinates stay within 1e9 but the products
    // need 64 bits.
    const int64_t lhs = int64_t(p.X - n.X) * (n.Y - k.Y);
    // Equal products mean the slope from p to n matches the slope from k to n. With k (0,0) and n
    // (2,2), p (1,1) gives -2 and -2 and is dropped, while p (1,2) gives -2 and 0 and is kept.
    // Cross-multiplying avoids dividing by zero on vertical stretches.
    const int64_t rhs = int64_t(p.Y - n.Y) * (n.X - k.X);
    if (lhs != rhs) kept.push_back(p);
  }
  kept.push_back(points.back());
  DrawClippedPolyline(canvas, std::move(kept));
}

void TAxes::DrawBox(TCanvas& canvas, int& x1, int& y1, int& x2, int& y2) {
  // A box at most one pixel high is neither filled nor outlined, and the caller's coordinates stay
  // as they were; the callers still draw their whiskers.
  if (std::abs(y1 - y2) <= 1) return;
  int a = x1, b = y1, c = x2, d = y2;
  if (!ClipSegment(PlotRect, a, b, c, d)) return;
  x1 = a;
  y1 = b;
  x2 = c;
  y2 = d;
  // Callers may pass the corners in either order, as DrawBoxPlot does with the lower quartile
  // first, so they are sorted for the fill.
  canvas.FillRect(Rect(std::min(x1, x2), std::min(y1, y2), std::max(x1, x2), std::max(y1, y2)));
  canvas.MoveTo(x1, y1);
  canvas.LineTo(x1, y2);
  canvas.LineTo(x2, y2);
  canvas.LineTo(x2, y1);
  canvas.LineTo(x1, y1);
}

void TAxes::DrawCrosshair(TCanvas& canvas, double x, double y) {
  const int px = XToPixel(x), py = YToPixel(y);
  // A point outside the plot area draws nothing at all, rather than the one line that might still
  // cross it.
  if (!PlotRect.Contains({px, py})) return;
  TSavedTools saved(canvas);
  canvas.Pen.Width = 1;
  canvas.Pen.Style = TPenStyle::psSolid;
  ClippedLine(canvas, px, YToPixel(YMin), px, YToPixel(YMax));
  ClippedLine(canvas, XToPixel(XMin), py, XToPixel(XMax), py);
}

// p1 and p2 are pixel positions already, so they are only rounded and not passed through the axis
// scales. Mode 0 is a line and any other mode a rectangle, drawn with the pen the caller has set.
void TAxes::DrawRubberBand(TCanvas& canvas, int mode, const TPairValues& p1, const TPairValues& p2) {
  TSavedTools saved(canvas);
  const int x1 = RoundPixel(p1.X), y1 = RoundPixel(p1.Y), x2 = RoundPixel(p2.X), y2 = RoundPixel(p2.Y);
  if (mode == 0) {
    canvas.DrawLine(x1, y1, x2, y2);
    return;
  }
  // The clear brush leaves the graph visible inside the rectangle; sorting the corners below lets
  // the drag go in any direction.
  canvas.Brush.Style = TBrushStyle::bsClear;
  canvas.Rectangle(std::min(x1, x2), std::min(y1, y2), std::max(x1, x2) + 1, std::max(y1, y2) + 1);
}

void TAxes::DrawBoxPlot(TCanvas& canvas) {
  if (Categories.Empty() || YValues.Empty()) return;
  TSavedTools saved(canvas);
  SetBoxTools(canvas, PointFillColor, ShowColor, PlainLineColor());
  // Uses the shortest of the arrays, so an item is drawn only if it has every value a box needs.
  const int n = std::min({Categories.Length(), YValues.Length(), BoxUpperQuartile.Length(),
                          BoxLowerQuartile.Length(), BoxMin.Length(), BoxMax.Length()});
  for (int i = 0; i < n; ++i) {
    // YValues holds the middle line of the box; when it is missing the whole item is skipped,
    // whiskers included.
    if (YValues[i] == MissingValue) continue;
    int yU = YToPixel(BoxUpperQuartile[i]), yL = YToPixel(BoxLowerQuartile[i]);
    const int yM = YToPixel(YValues[i]);
    int left, right, mid;
    CategorySlot(i, left, right, mid);
    // The box comes first because its fill would cover the line at yM, which is drawn last.
    // DrawBox takes the corners by reference, so the whiskers start from the values it leaves in
    // them.
    DrawBox(canvas, left, yL, right, yU);
    const int yMax = YToPixel(BoxMax[i]), yMin = YToPixel(BoxMin[i]);
    ClippedLine(canvas, mid, yU, mid, yMax);
    ClippedLine(canvas, mid - MarkerSize, yMax, mid + MarkerSize, yMax);
    ClippedLine(canvas, mid, yL, mid, yMin);
    ClippedLine(canvas, mid - MarkerSize, yMin, mid + MarkerSize, yMin);
    ClippedLine(canvas, left, yM, right, yM);
  }
}

void TAxes::DrawEventPlot(TCanvas& canvas) {
  if (Categories.Empty() || YValues.Empty()) return;
  TSavedTools saved(canvas);
  SetBoxTools(canvas, PointFillColor, ShowColor, PlainLineColor());
  const int n = std::min({Categories.Length(), YValues.Length(), BoxMin.Length(), BoxMax.Length()});
  for (int i = 0; i < n; ++i) {
    if (YValues[i] == MissingValue) continue;
    int left, right, mid;
    CategorySlot(i, left, right, mid);
    // Counts rise from 0; the axis may reach below it for the lower
    // whiskers, and a bar from the axis' foot showed a count where none was.
    const double base = std::clamp(0.0, std::min(YMin, YMax), std::max(YMin, YMax));
    // An axis of -2 to 10 puts the foot of the bar at 0, and one of 5 to 20 puts it at 5. The axis
    // ends are sorted for the clamp because std::clamp needs its lower bound first.
    int top = YToPixel(YValues[i]), bottom = YToPixel(base);
    DrawBox(canvas, left, top, right, bottom);
    const int yMin = YToPixel(BoxMin[i]), yMax = YToPixel(BoxMax[i]);
    ClippedLine(canvas, mid, yMin, mid, yMax);
    ClippedLine(canvas, mid - MarkerSize, yMin, mid + MarkerSize, yMin);
    ClippedLine(canvas, mid - MarkerSize, yMax, mid + MarkerSize, yMax);
  }
}

// Kinds other than gkGamPartial get one line through XValues and YValues. gkGamPartial draws the
// separate CurveX and CurveY instead, with an optional band around YValues. The first entries of
// SeriesLineColors and SeriesFillColors must exist whenever YValues is not empty.
void TAxes::DrawLines(TCanvas& canvas) {
  if (YValues.Empty()) return;
  TSavedTools saved(canvas);
  canvas.Pen.Color = SeriesLineColors[0];
  canvas.Brush.Color = SeriesFillColors[0];
  canvas.Pen.Style = TPenStyle::psSolid;
  std::vector<TPoint> pts;
  if (GraphKind != gkGamPartial) {
    const int n = std::min(YValues.Length(), XValues.Length());
    pts.reserve(n);
    for (int i = 0; i < n; ++i) pts.push_back({XToPixel(XValues[i]), YToPixel(YValues[i])});
    DrawClippedPolyline(canvas, std::move(pts));
    return;
  }
  // The first and last X values serve as the limits of the data, which requires XValues to be in
  // ascending order. Without Extend, curve points beyond them are left out; with no X values there
  // is nothing to limit by and the whole curve is drawn.
  const double first = XValues.Empty() ? 0 : XValues[0];
  const double last = XValues.Empty() ? 0 : XValues[XValues.Length() - 1];
  const int n = std::min(CurveX.Length(), CurveY.Length());
  for (int i = 0; i < n; ++i) {
    if (!Extend && !XValues.Empty() && (CurveX[i] < first || CurveX[i] > last)) continue;
    pts.push_back({XToPixel(CurveX[i]), YToPixel(CurveY[i])});
  }
  canvas.Pen.Color = PlainLineColor();
  DrawClippedPolyline(canvas, std::move(pts));
  if (Showsd) {
    canvas.Pen.Color = BandColor;
    const int m = std::min({YErrors.Length(), YValues.Length(), XValues.Length()});
    // Draws the upper edge and then the lower one as two separate lines. A value of 2 with an
    // error of 0.5 gives 2.98 and 1.02.
    for (double sign : {1.0, -1.0}) {
      std::vector<TPoint> band;
      band.reserve(m);
      for (int i = 0; i < m; ++i)
        band.push_back({XToPixel(XValues[i]), YToPixel(YValues[i] + sign * 1.96 * YErrors[i])});
      DrawClippedPolyline(canvas, std::move(band));
    }
  }
}

// Legend entries are numbered through the Y series first and the Z series after them, and
// legendOffset says where this group starts. With two Y series, the first Z series uses entry 2.
// Missing entries fall back to symbol 0 and the graph's own point fill and line colours.
void TAxes::DrawMarkerSeries(TCanvas& canvas, const TDynamicDoubleDoublearray& series, int legendOffset,
                             bool zAxis, bool labels) {
  auto entry = [](const TDynamicIntegerArray& a, int i, int fallback) { return i < a.Length() ? a[i] : fallback; };
  for (int s = 0; s < series.Length(); ++s) {
    const int e = legendOffset + s;
    const int symbol = entry(LegendSymbols, e, 0);
    const TColor fill = entry(LegendFillColors, e, PointFillColor);
    const TColor outline = entry(LegendSymbolColors, e, LineColor);
    const auto& values = series[s];
    const int n = std::min(values.Length(), XValues.Length());
    for (int j = 0; j < n; ++j) {
      const int x = XToPixel(XValues[j]);
      const int y = zAxis ? ZToPixel(values[j]) : YToPixel(values[j]);
      // Markers are either drawn whole or skipped, judged by their centre; they are not clipped at
      // the edge.
      if (!InFrame(PlotRect, x, y)) continue;
      DrawMarker(canvas, x, y, symbol, MarkerSize, fill, outline, 1, true, ShowColor);
      // PointLabels is indexed by position along X, so the points of all series at one X value
      // share a label.
      if (labels && ShowPointValues && j < PointLabels.Length())
        TextOutPlain(canvas, x + MarkerSize, y, PointLabels[j]);
    }
  }
}

void TAxes::DrawPoints(TCanvas& canvas) {
  TSavedTools saved(canvas);
  canvas.Font.Size = LegendFontSize;
  canvas.Pen.Color = PlainLineColor();
  canvas.Brush.Color = PointFillColor == clNone ? clWhite : PointFillColor;
  canvas.Brush.Style = PointFillColor == clNone ? TBrushStyle::bsClear : TBrushStyle::bsSolid;
  if (GraphKind == gkGamPartial || GraphKind == gkContour) {
    if (DataPoints.Length() >= 2) {
      const auto &xs = DataPoints[0], &ys = DataPoints[1];
      const int n = std::min(xs.Length(), ys.Length());
      // The values count as belonging to the points only when there is exactly one for each.
      // Otherwise no point is compared with Cutoff, every marker is filled and no values are
      // written.
      const bool byCutoff = PointValues.Length() == n;
      for (int j = 0; j < n; ++j) {
        const int x = XToPixel(xs[j]);
        const int y = YToPixel(OffsetPoints ? ys[j] - PointOffset : ys[j]);
        if (x < PlotRect.Left || x > PlotRect.Right + 1 || y < PlotRect.Top || y > PlotRect.Bottom) continue;
        // A value equal to Cutoff counts as reached: with a cutoff of 5, 5 is filled and 4.9 is
        // left open.
        const bool filled = !byCutoff || PointValues[j] >= Cutoff;
        DrawMarker(canvas, x, y, 2, MarkerSize, canvas.Brush.Color, canvas.Pen.Color, 1, filled, ShowColor);
        if (ShowPointValues && byCutoff)
          TextOutPlain(canvas, x + MarkerSize, y, FormatNumber(PointValues[j], ContourDecimals, 9));
      }
    }
  } else if (GraphKind == gkXY || GraphKind == gkSeasonal) {
    DrawMarkerSeries(canvas, YSeries, 0, false, true);
  }
  // TSavedTools does not restore the font, so the size changed for the labels is set to the axes'
  // size here.
  canvas.Font.Size = AxesFontSize;
}

void TAxes::DrawZPoints(TCanvas& canvas) {
  if (GraphKind != gkXY && GraphKind != gkSeasonal) return;
  TSavedTools saved(canvas);
  // The offset skips the legend entries of the Y series, and the point labels are left to the Y
  // markers.
  DrawMarkerSeries(canvas, ZSeries, YSeries.Length(), true, false);
}

void TAxes::DrawSeriesLines(TCanvas& canvas) {
  if ((GraphKind != gkXY && GraphKind != gkSeasonal) || YSeries.Empty() || YSeries[0].Empty()) return;
  TSavedTools saved(canvas);
  canvas.Pen.Style = TPenStyle::psSolid;
  canvas.Pen.Width = 1;
  std::vector<TPoint> pts;
  for (int s = 0; s < YSeries.Length(); ++s) {
    const auto& values = YSeries[s];
    const int n = std::min(values.Length(), XValues.Length());
    pts.clear();
    pts.reserve(n);
    // Points outside the plot area stay in the list so that the clipping can cut the line at the
    // border.
    for (int k = 0; k < n; ++k) pts.push_back({XToPixel(XValues[k]), YToPixel(values[k])});
    canvas.Pen.Color = s < LegendLineColors.Length() ? LegendLineColors[s] : LineColor;
    DrawClippedPolyline(canvas, pts);
  }
}

void TAxes::DrawZSeriesLines(TCanvas& canvas) {
  if (ZSeries.Empty() || ZSeries[0].Empty()) return;
  TSavedTools saved(canvas);
  canvas.Pen.Style = TPenStyle::psSolid;
  canvas.Pen.Width = 1;
  for (int p = 0; p < ZSeries.Length(); ++p) {
    const auto& values = ZSeries[p];
    const int n = std::min(values.Length(), XValues.Length());
    std::vector<TPoint> pts;
    for (int k = 0; k < n; ++k) {
      const int x = XToPixel(XValues[k]), y = ZToPixel(values[k]);
      // Unlike the Y series, points outside the frame are removed before drawing, so the line runs
      // directly between the points that remain.
      if (InFrame(PlotRect, x, y)) pts.push_back({x, y});
    }
    const int e = YSeries.Length() + p;
    canvas.Pen.Color = e < LegendLineColors.Length() ? LegendLineColors[e] : LineColor;
    DrawClippedPolyline(canvas, std::move(pts));
  }
}

void TAxes::DrawTrendLine(TCanvas& canvas) {
  if ((GraphKind != gkXY && GraphKind != gkSeasonal) || YSeries.Empty() || YSeries[0].Empty()) return;
  TSavedTools saved(canvas);
  canvas.Pen.Width = RoundPixel(LayoutUnit) / 4;
  canvas.Pen.Color = LineColor;
  canvas.Pen.Style = TPenStyle::psSolid;
  // The slope is given per year while X counts days, so it is divided down to a slope per day.
  const double b = TrendLineSlope / DaysPerYear;
  // Chooses the intercept so that the line passes through the two medians. With b = 0.01, a median
  // Y of 20 and a median X of 1000, a is 10 and the line is back at 20 where X is 1000.
  const double a = Median(YSeries[0]) - Median(XValues) * b;
  DrawClippedPolyline(canvas, {{XToPixel(XMin), YToPixel(b * XMin + a)}, {XToPixel(XMax), YToPixel(b * XMax + a)}});
}

// Samples the compiled function across the X range and draws each unbroken run of valid samples as
// its own line. A text other than the stored one replaces it first, so drawing can change
// FunctionText. Blank text, or a compile that leaves no Function, draws nothing.
void TAxes::DrawFunction(TCanvas& canvas, const std::string& text) {
  if (text.find_first_not_of(' ') == std::string::npos) return;
  if (text != FunctionText) SetFunctionText(text);
  CompileFunction();
  if (!Function) return;
  TSavedTools saved(canvas);
  const int entries = LegendLineColors.Length();
  // The function's series is added last by ApplyGraphOptions, so its colour is that of the last
  // legend entry.
  canvas.Pen.Color = (!ShowColor || entries == 0) ? clBlack : LegendLineColors[entries - 1];
  canvas.Pen.Width = 1;
  canvas.Pen.Style = TPenStyle::psSolid;
  TParser& parser = *Function;
  // A sample that cannot be evaluated leaves a gap in the curve; the fault
  // is reported once for the function, not at every repaint.
  std::vector<TPoint> run;
  for (int i = 0; i < FunctionSamples; ++i) {
    // Steps by one 500th of the range from XMin: for 0 to 10 the samples are 0, 0.02 and so on up
    // to 9.98.
    const double x = XMin + i * (XMax - XMin) / FunctionSamples;
    parser.X = x;
    double y = 0;
    bool ok = true;
    try {
      y = static_cast<double>(parser.Value());
      // An infinite or NaN result also breaks the curve but shows no message; only an EMathError
      // is reported.
      ok = std::isfinite(y);
    } catch (const EMathError& e) {
      ok = false;
      if (!FunctionFaultReported) ReportDrawMessage(e.what(), TMsgDlgType::mtError);
      FunctionFaultReported = true;
    }
    if (ok) {
      run.push_back({XToPixel(x), YToPixel(y)});
    } else if (!run.empty()) {
      // Ends the run at the fault so that no line is drawn across the gap.
      DrawReducedPolyline(canvas, run);
      run.clear();
    }
  }
  // Draws the run still open after the last sample, which for a function without faults is the
  // entire curve.
  if (!run.empty()) DrawReducedPolyline(canvas, run);
}
