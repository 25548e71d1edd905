#pragma once
// The graph object: the data of one graph (series, categories, box
// statistics, the GAM term curve), every display setting, and the layout of
// its latest drawing. It draws itself onto any canvas rectangle (screen,
// printer, bitmap, metafile) through Draw; a graph control owns one and
// calls DrawGraph.
//
// Builders write the public fields directly, call the setters, AddSeries,
// SortByX and AutoScale. Each SetXxx stores a changed value and calls
// OnInvalidate (the control's repaint), when one is installed.
//
// Invariants the builders keep and the drawing relies on: every series of
// YSeries and ZSeries has as many values as XValues; the five legend arrays
// hold one entry per series, the left-axis series first, then the
// right-hand ones; Categories, YValues, BoxMin, BoxMax and both quartile
// arrays hold one entry per category in box and event graphs; XValues is
// sorted (SortByX) before AutoScale for graphs with lines.
//
// No canvas is kept beyond one drawing: PlotCanvas is set while Draw runs
// and cleared when it returns. Messages raised while drawing (a user
// function that does not compile or evaluate, clipping warnings) are
// collected in PendingMessages, each once, for the caller to show after the
// paint; a drawing never throws.
#include <array>
#include <functional>
#include <memory>
#include <span>
#include <string>
#include <vector>

#include "AllDefs.h"
#include "Canvas.h"
#include "Contours.h"
#include "DrawMessages.h"
#include "StringList.h"

enum TGraphKind : uint8_t { gkXY = 0, gkBoxPlot = 1, gkSeasonal = 2, gkGamPartial = 3, gkEvent = 4, gkContour = 5 };

// Units of date ticks (DateStep).
constexpr uint8_t dsYears = 0;
constexpr uint8_t dsMonths = 1;
constexpr uint8_t dsDays = 2;
constexpr uint8_t dsDatedBoxPlot = 3;

class TParser;

#define QUILL_AXES_PROPERTY(Type, Name, Default) \
  Type Name = Default;                           \
  void Set##Name(const Type& value) {            \
    if (Name == value) return;                   \
    Name = value;                                \
    Invalidate();                                \
  }

class TAxes {
public:
  // parentWidth and parentHeight give the default PointSize.
  explicit TAxes(int parentWidth = 0, int parentHeight = 0);
  ~TAxes();
  TAxes(const TAxes&) = delete;
  TAxes& operator=(const TAxes&) = delete;

  // Called by every setter that changes a value.
  std::function<void()> OnInvalidate;
  void Invalidate() {
    if (OnInvalidate) OnInvalidate();
  }

  // --- Display properties ----------------------------------------------------
  QUILL_AXES_PROPERTY(bool, Xlabel, false)  // X axis shows Categories
  QUILL_AXES_PROPERTY(bool, Legend, true)
  QUILL_AXES_PROPERTY(int, ContourLabelFontSize, 0)
  QUILL_AXES_PROPERTY(int, PointSize, 0)  // marker half-size; whisker cap half-width
  QUILL_AXES_PROPERTY(double, Cutoff, 0)
  QUILL_AXES_PROPERTY(int, LegendFontSize, 0)
  QUILL_AXES_PROPERTY(int, TitleFontSize, 0)
  QUILL_AXES_PROPERTY(int, AxesFontSize, 0)
  QUILL_AXES_PROPERTY(int, Inside, 1)  // ticks: 1 outside, -1 inside, 0 none
  // Automatic decimals: each axis's decimals are a most, and the trailing
  // zeros all its labels share are dropped. An axis whose decimals the user
  // set (XFixedDecimals...) shows them as set.
  QUILL_AXES_PROPERTY(bool, autoDecimals, true)
  QUILL_AXES_PROPERTY(bool, XFixedDecimals, false)
  QUILL_AXES_PROPERTY(bool, YFixedDecimals, false)
  QUILL_AXES_PROPERTY(bool, ZFixedDecimals, false)
  QUILL_AXES_PROPERTY(bool, Showlines, false)
  QUILL_AXES_PROPERTY(bool, Showlimits, false)  // kept and copied; not drawn
  QUILL_AXES_PROPERTY(bool, ShowPoints, false)
  QUILL_AXES_PROPERTY(bool, ShowContours, false)
  QUILL_AXES_PROPERTY(bool, ShowShading, false)
  QUILL_AXES_PROPERTY(bool, Showsd, false)
  QUILL_AXES_PROPERTY(bool, Extend, false)
  QUILL_AXES_PROPERTY(bool, ShowXTicks, true)
  QUILL_AXES_PROPERTY(bool, ShowYTicks, true)
  QUILL_AXES_PROPERTY(bool, ShowZTicks, false)  // kept; not drawn
  QUILL_AXES_PROPERTY(bool, ShowXGrid, true)
  QUILL_AXES_PROPERTY(bool, ShowYGrid, true)
  QUILL_AXES_PROPERTY(bool, Showsamplesize, true)  // kept; not drawn
  QUILL_AXES_PROPERTY(bool, ShowColor, true)  // false draws in black and white
  QUILL_AXES_PROPERTY(int, LegendSize, 12)  // recomputed by every drawing
  QUILL_AXES_PROPERTY(int, XTick, 6)
  QUILL_AXES_PROPERTY(int, YTick, 6)
  QUILL_AXES_PROPERTY(int, ZTick, 6)
  QUILL_AXES_PROPERTY(int, Ticklength, 4)  // recomputed by every drawing
  QUILL_AXES_PROPERTY(int, ScaleWidth, -1)  // kept; not drawn
  QUILL_AXES_PROPERTY(int, XDecimals, 3)
  QUILL_AXES_PROPERTY(int, YDecimals, 3)
  QUILL_AXES_PROPERTY(int, ZDecimals, 3)
  QUILL_AXES_PROPERTY(double, XMax, 1)
  QUILL_AXES_PROPERTY(double, YMax, 1)
  QUILL_AXES_PROPERTY(double, ZMax, 1)
  QUILL_AXES_PROPERTY(double, XMin, 0)
  QUILL_AXES_PROPERTY(double, YMin, 0)
  QUILL_AXES_PROPERTY(double, ZMin, 0)
  QUILL_AXES_PROPERTY(double, BarSep, 0.5)  // gap between category slots, in slots
  QUILL_AXES_PROPERTY(double, Barwidth, 0)  // kept; not drawn
  QUILL_AXES_PROPERTY(std::string, Title, "")
  QUILL_AXES_PROPERTY(std::string, XTitle, "")
  QUILL_AXES_PROPERTY(std::string, YTitle, "")
  QUILL_AXES_PROPERTY(std::string, ZTitle, "")  // the right-hand axis exists while not empty
  QUILL_AXES_PROPERTY(TColor, BackGroundColor, clNone)
  QUILL_AXES_PROPERTY(TColor, LineColor, clBlack)
  QUILL_AXES_PROPERTY(TColor, TextColor, clBlack)
  QUILL_AXES_PROPERTY(TColor, AxesColor, clNavy)
  QUILL_AXES_PROPERTY(TColor, HistogramColor, clAqua)  // kept; not drawn
  QUILL_AXES_PROPERTY(TColor, PointFillColor, clAqua)
  QUILL_AXES_PROPERTY(bool, ShowPointValues, false)
  QUILL_AXES_PROPERTY(bool, ShowContourValues, true)
  QUILL_AXES_PROPERTY(double, ContourMin, 0)
  QUILL_AXES_PROPERTY(double, ContourMax, 0)
  QUILL_AXES_PROPERTY(double, ContourStep, 0)
  QUILL_AXES_PROPERTY(int, ContourDecimals, 0)
  QUILL_AXES_PROPERTY(int16_t, ContourLabelAlign, 6)  // 0 top, 6 centre, 8 bottom
  QUILL_AXES_PROPERTY(TColor, ContourStartColor, clRed)
  QUILL_AXES_PROPERTY(TColor, ContourEndColor, clBlue)
  // The tick decimals dropped by this drawing (negative: added, where the
  // decimals would not tell the ticks' values); written by every drawing.
  QUILL_AXES_PROPERTY(int, XTrimDecimals, 0)
  QUILL_AXES_PROPERTY(int, YTrimDecimals, 0)
  QUILL_AXES_PROPERTY(int, ZTrimDecimals, 0)
  // A user function of X drawn over the X range. It is compiled when it
  // changes; a compile error is reported once, not at every repaint.
  QUILL_AXES_PROPERTY(std::string, FunctionText, "")

  // --- Layout of the latest drawing ----------------------------------------
  TCanvas* PlotCanvas = nullptr;  // only while Draw runs
  int BoxLeft = 0, BoxTop = 0, BoxRight = 0, BoxBottom = 0, BoxHeight = 0, BoxWidth = 0;
  bool AngledLabels = false;
  // Turned date labels are written at every DateLabelStep-th tick only,
  // when they would otherwise lie on one another.
  int DateLabelStep = 1;
  int PlotLeft = 0, PlotTop = 0, PlotRight = 0, PlotBottom = 0;
  int LegendY = 0, LegendX = 0;
  // The legend frame's width, which holds the symbols and the names as they
  // are drawn, and the width right of LegendX that the legend takes (the
  // frame, or its bold title when that is wider).
  int LegendFrameWidth = 0, LegendRoom = 0;
  double XScale = 0, YScale = 0, ZScale = 0;
  TRect PlotRect;  // (PlotLeft + 1, PlotTop + 1, PlotRight, PlotBottom)
  double LayoutUnit = 0;
  double BarFraction = 0;
  // PointSize is in pixels of the graph on screen. A drawing MarkerScale
  // times that size (a printed page) draws markers and whisker caps
  // MarkerSize = round(PointSize x MarkerScale) device pixels, so they keep
  // their size relative to the graph. DrawGraph sets the scale.
  double MarkerScale = 1;
  int MarkerSize = 0;

  // --- Data ----------------------------------------------------------------
  std::array<TColor, 255> ShadeColors{};
  std::string SavedDateFormat;
  char SavedDateSeparator = '/';
  std::string LegendTitle = "Legend";
  std::string GroupTitle;
  TDynamicStringArray LegendNames;
  TDynamicIntegerArray LegendLineColors;
  TDynamicIntegerArray LegendFillColors;
  TDynamicIntegerArray LegendSymbolColors;
  TDynamicIntegerArray LegendSymbols;
  TDynamicStringArray Categories;
  // Seasonal graphs: the date at which each category begins on the X axis
  // (its label and grid line stand there); empty spreads them evenly.
  TDynamicDoubleArray CategoryDates;
  TDynamicDoubleArray XValues;
  TDynamicDoubleArray YValues;
  TDynamicDoubleArray BoxMin, BoxMax;
  TDynamicDoubleArray BoxUpperQuartile, BoxLowerQuartile;
  TDynamicDoubleDoublearray YSeries;
  TDynamicDoubleDoublearray ZSeries;
  TDynamicDoubleDoublearray DataPoints;  // [0] x, [1] y
  TDynamicDoubleArray YErrors;
  double PointOffset = 0;
  bool OffsetPoints = false;
  TDynamicDoubleArray CurveX, CurveY;
  // A seasonal box plot's observation dates; a seasonal graph's, beside
  // XValues (which place them in one season year), sorted with them.
  TDynamicDateArray Dates;
  TDynamicIntegerArray PointGroups;
  TDynamicStringArray GroupNames;
  TDynamicStringArray PointLabels;
  bool NoLogLog = false;
  bool ShowLinear = false, ShowQuantile = false, ShowLogLog = false;
  bool SeriesLines = true;
  bool AngledXLabels = false;
  double SurfaceMin = 0, SurfaceMax = 0;
  double XFactor = 0, YFactor = 0;
  int XVariable = -1, YVariable = -1, XYVariable = -1, XFactorVariable = -1, YFactorVariable = -1;
  TDynamicDoubleArray ModelInputs;
  std::string PredictedName;  // contour: heads the surface table's value column
  TDynamicDoubleArray PointValues;
  // Level k's segments, of level ContourMin + k ContourStep (MakeContours).
  std::vector<std::vector<TSegment>> ContourLevels;
  double Span = 0.3;
  double Quantile = 0.5;
  int GamDf = 3;
  int LowessIterations = 0;
  int ConfidenceLevel = 95;
  bool ShowLoess = false, ShowLowess = false, ShowGam = false;
  TGraphKind GraphKind = gkXY;
  bool DateAxis = false;
  uint8_t DateStep = dsDays;
  int DateStepCount = 1;
  int DateStartMonth = 0, DateStartYear = 0;
  bool ShowTrendLine = false;
  bool NoFitReport = false;
  double TrendLineSlope = 0;  // per year
  // Report lines of the fitted overlays, each object a TInteger line kind.
  TStringList FitReport{true};
  std::string DateFormat;  // the graph's own short date format
  double LinearP = 0, GamLinearP = 0, GamNonlinearP = 0;

  // Messages of the latest drawings not yet shown; the caller shows and
  // clears them after its paint (TakePendingMessages).
  std::vector<TDrawMessage> PendingMessages;
  std::vector<TDrawMessage> TakePendingMessages();

  // --- Series registry and colours -----------------------------------------
  void AddSeries(const std::string& name, TColor lineColor, TColor fillColor, int symbol);
  // Drops the last legend entry while at least two remain.
  void RemoveLastSeries();
  TColor SeriesLineColor(int index) const;
  TColor SeriesFillColor(int index) const;

  // --- Transforms ------------------------------------------------------------
  int XToPixel(double x) const;
  int YToPixel(double y) const;
  int ZToPixel(double z) const;
  double PixelToX(int px) const;
  double PixelToY(int py) const;
  static double ScaleFor(int firstPixel, int secondPixel, double min, double max);

  // --- Data export (DataExport.cpp) -------------------------------------------
  // Appends the TAB-separated table of an X-Y or seasonal graph to lines,
  // which must be empty: a header ("Date" or XTitle, the series names, then
  // the fitted columns), then one line per point with X (a seasonal graph's
  // own dates, from Dates, where it keeps them) and every series, and the
  // fitted columns of the loess (with its confidence limits where Showsd
  // draws them), lowess, GAM, log-log, linear and quantile overlays that
  // are on, each headed by its method and series ("Gam value of Zinc"; a
  // fit that fails for a series writes no column and no heading; the
  // graph's switches stay as they were). A
  // contour graph gives its surface: the
  // header XTitle, YTitle, PredictedName (or "Predicted value"), then x, y and the value of
  // every grid point. Other kinds add nothing.
  void GetDataTable(TStringList& lines);

  // --- Fitted curves (FittedCurves.cpp) ---------------------------------------
  // One-predictor loess of y on x as the loess overlay fits it (degree 1,
  // the robust symmetric family, interpolated surface, approximate
  // statistics; iterations is not used). xOut := a copy of x; on success
  // fitted := the fitted values in the order of x, on failure fitted stays
  // as it was and ShowLoess is switched off. Always true.
  bool LoessCurve(const TDynamicDoubleArray& x, const TDynamicDoubleArray& y, double span, int iterations,
                  TDynamicDoubleArray& fitted, TDynamicDoubleArray& xOut);
  // Least-squares line of YSeries[index] on XValues over the shorter of the
  // two (df = pairs - 2). p starts at 1; when the series has no spread the
  // line is its level (slope 0), when X has none the mean of the series.
  // With two pairs or more (and NoFitReport off) appends the equation and
  // the R squared lines to FitReport.
  void LinearFit(int index, double& slope, double& intercept, double& slopeSE, double& df, double& p);
  // The same on natural logarithms. slope := MissingValue when X or the
  // series holds a value not above 0 (no report line then: the fit is not
  // defined) or there were fewer than two pairs.
  void LogLogFit(int index, double& slope, double& intercept, double& slopeSE, double& df, double& p);
  // Linear part of a GAM smooth of YSeries[index] on XValues with GamDf
  // degrees of freedom and the probabilities of its linear and non-linear
  // parts. False at once, outputs untouched, for fewer than two values;
  // otherwise true unless slope is MissingValue afterwards.
  bool GamFit(int index, double& slope, double& intercept, double& linearP, double& nonlinearP);
  // Quantile line (Quantile) of YSeries[index] on XValues.
  void QuantileFit(int index, double& slope, double& intercept);
  // The 50 X at which the loess and GAM overlays draw their curves: from the
  // smallest to the largest of x in equal steps (50 copies when all are
  // equal; zeros for no x).
  static TDynamicDoubleArray PredictionGrid(const TDynamicDoubleArray& x);

  // --- Scaling and sorting ---------------------------------------------------
  void AutoScale();
  void DateAxisScale(double min, double max);
  uint8_t DateStepFor(double min, double max) const;
  // Bubble sort by XValues carrying YValues, YSeries, PointGroups, a
  // seasonal graph's Dates and ZSeries along; equal X keep their order.
  void SortByX();
  // y := y - (a + b x) + mean(y) for the least-squares line of y on x; y
  // unchanged when x or y has no spread or there are fewer than two points.
  static void Detrend(const TDynamicDoubleArray& x, TDynamicDoubleArray& y);

  // Brackets the formatting of a date with the graph's own format.
  void UseDateFormat();
  void RestoreDateFormat();
  std::string FormatDate(TDateTime date);
  // A date as an axis with this date format writes it.
  static std::string FormatDate(TDateTime date, const std::string& format);
  // The value read-out at data point (x, y): "<YTitle>  <y>" for box plots,
  // else "<XTitle>  <x>\r<YTitle>  <y>"; a date x is written "d/m/yy hh:mm"
  // on a day axis and in the short date format otherwise.
  std::string ReadoutText(double x, double y) const;

  // --- Drawing (AxesDraw.cpp, SeriesDraw.cpp) ---------------------------------
  // Lays the graph out in the rectangle and draws it. Never throws; messages
  // go to PendingMessages.
  void Draw(TCanvas& canvas, int left, int top, int width, int height);
  void Layout(TCanvas& canvas, int left, int top, int width, int height);
  void DrawContents();

  // Tick label of value v with d decimals, fixed; a label longer than 10
  // characters gets fewer decimals (rounded), never fewer whole digits.
  static std::string TickLabel(double v, int decimals);
  static int TrailingZeroCount(int decimals, int tickCount, double min, double max);
  // The decimals an axis's labels show: at least decimals, and more where
  // a label would stand more than a hundredth of the tick interval from its
  // tick (a zoom to 1.55 .. 2.45 with 0 decimals labelled every tick "2");
  // with dropZeros, less the trailing zeros all labels share.
  static int TickDecimals(int decimals, bool dropZeros, int tickCount, double min, double max);
  int TickLabelWidth(TCanvas& canvas, int decimals, double min, double max);
  std::vector<TDateTime> DateTicks() const;
  bool DateLabelsOverlap(TCanvas& canvas);
  // The title's lines and their font size: one line, made smaller in
  // quarter steps down to a readable size; else words onto lines of 0.9 of
  // the box at that size, a few lines that leave the plot most of the box,
  // made smaller still while they do not; else one line made smaller.
  std::vector<std::string> TitleLines(TCanvas& canvas, int& size);
  // The height of a title line at the size (regular, as the layout measures it).
  static int TitleLineHeight(TCanvas& canvas, int size);
  // The step of the turned date labels (see DateLabelStep).
  int AngledDateLabelStep(TCanvas& canvas);
  // The label of date tick p, and the height that the widest one turned 45
  // degrees takes below the axis.
  std::string DateTickLabel(size_t p, TDateTime tick) const;
  int AngledDateLabelDepth(TCanvas& canvas);
  bool CategoryLabelsOverlap(TCanvas& canvas);
  // The height that the widest category label turned 45 degrees takes
  // below the axis.
  int AngledCategoryLabelDepth(TCanvas& canvas) const;
  // Left and right pixel edges and centre of category slot i.
  void CategorySlot(int i, int& left, int& right, int& mid) const;

  // Primitives, clipped to PlotRect.
  void ClippedLine(TCanvas& canvas, int x1, int y1, int x2, int y2);
  void LineData(TCanvas& canvas, double x1, double y1, double x2, double y2);
  void LineDataZ(TCanvas& canvas, double x1, double y1, double x2, double y2);
  void DrawClippedPolyline(TCanvas& canvas, std::vector<TPoint> points);
  void DrawReducedPolyline(TCanvas& canvas, const std::vector<TPoint>& points);
  void DrawBox(TCanvas& canvas, int& x1, int& y1, int& x2, int& y2);
  // The read-out crosshair and the zoom band, drawn plainly on a canvas of
  // the caller's (the control draws them over its picture and erases them
  // by repainting, so no drawing canvas is kept).
  void DrawCrosshair(TCanvas& canvas, double x, double y);
  void DrawRubberBand(TCanvas& canvas, int mode, const TPairValues& p1, const TPairValues& p2);

  void DrawLines(TCanvas& canvas);
  void DrawPoints(TCanvas& canvas);
  void DrawZPoints(TCanvas& canvas);
  void DrawSeriesLines(TCanvas& canvas);
  void DrawZSeriesLines(TCanvas& canvas);
  void DrawTrendLine(TCanvas& canvas);
  void DrawBoxPlot(TCanvas& canvas);
  void DrawEventPlot(TCanvas& canvas);
  void DrawFunction(TCanvas& canvas, const std::string& text);

  // --- Contours and shading (Contours.cpp) --------------------------------------
  // Replaces ContourLevels by count + 1 levels from min to max traced over
  // the surface (XValues, YValues, YSeries[i][j] at (x_i, y_j)); sets
  // ContourStep, ContourMin, ContourMax and ContourDecimals. count is kept
  // within 1..MaxContourIntervals.
  void MakeContours(int count, int decimals, double max, double min);
  // One level's segments joined into pixel polylines clipped to PlotRect
  // (none for fewer than two segments); the level is left as it was.
  std::vector<std::vector<TPoint>> JoinSegments(const std::vector<TSegment>& level) const;
  // Shading (when on and shade is set), lines and labels of the levels; the
  // drawing passes ContourLevels, ContourDecimals, ContourMin and
  // ContourStep, and shades beforehand (ShadeSurface) so the data points
  // are drawn over the shading, not hidden under it.
  void DrawContours(TCanvas& canvas, const std::vector<std::vector<TSegment>>& levels, int decimals, double min,
                    double step, bool shade = true);
  // ShadeColors from ContourStartColor to ContourEndColor, then DrawShading.
  void ShadeSurface(TCanvas& canvas);
  // Squares of 10 pixels filled by the surface's mean over their corners;
  // squares with a corner at or below SurfaceMin stay unshaded. Nothing
  // while ShowContours is off.
  void DrawShading(TCanvas& canvas);
  void DrawLabelledContour(TCanvas& canvas, const std::vector<TPoint>& points, int16_t align, int factor,
                           const std::string& text);
  void PlaceContourLabels(TCanvas& canvas, const std::vector<TPoint>& points, int16_t align, int factor, int height,
                          int width, const std::string& text);
  void DrawContourLabel(TCanvas& canvas, const TPoint& a, const TPoint& b, const std::string& text, int offset);
  // The cell (i, j) holding (x, y); false outside the grid and on its last
  // grid lines.
  bool FindGridCell(int& i, int& j, double x, double y) const;
  // The surface at (x, y) in cell (i, j): bilinear, on the plane of three
  // corners when one is missing, MissingSurfaceValue otherwise.
  double SurfaceValue(int i, int j, double x, double y) const;

  // --- Fitted-curve overlays (FittedCurves.cpp) --------------------------------
  // Each is refitted from the graph's arrays at every drawing; the left ones
  // write FitReport (unless NoFitReport). The loess overlays sort the
  // observations by X; the seasonal GAM overlay rewrites series 1 with the
  // residuals of series 0.
  // The overlays of the left axis, or of the right-hand one.
  void DrawOverlays(TCanvas& canvas, bool zAxis);
  void DrawLinearOverlay(TCanvas& canvas);
  void DrawQuantileOverlay(TCanvas& canvas);
  void DrawLogLogOverlay(TCanvas& canvas);
  void DrawLowessOverlay(TCanvas& canvas);
  void DrawLoessOverlay(TCanvas& canvas);
  void DrawGamOverlay(TCanvas& canvas);
  void DrawSeasonalGamOverlay(TCanvas& canvas);
  void DrawLinearOverlayZ(TCanvas& canvas);
  void DrawQuantileOverlayZ(TCanvas& canvas);
  void DrawLogLogOverlayZ(TCanvas& canvas);
  void DrawLowessOverlayZ(TCanvas& canvas);
  void DrawLoessOverlayZ(TCanvas& canvas);
  void DrawGamOverlayZ(TCanvas& canvas);

private:
  void BubbleSortByX();
  void LayoutMargins(TCanvas& canvas);
  void DrawFrame(TCanvas& canvas);
  void DrawXAxis(TCanvas& canvas);
  void DrawCategoryAxis(TCanvas& canvas);
  void DrawDateAxis(TCanvas& canvas);
  void DrawYAxis(TCanvas& canvas);
  void DrawZAxis(TCanvas& canvas);
  // The legend entries drawn: all but the user function's while it cannot
  // be read (it draws no curve then).
  int LegendCount();
  // LegendSize, and LegendFrameWidth and LegendRoom from the texts' widths
  // in the legend's font on this canvas.
  void MeasureLegend(TCanvas& canvas);
  void DrawLegend(TCanvas& canvas);
  void DrawLegendFrame(TCanvas& canvas, int count);
  void DrawLegendEntry(TCanvas& canvas, const std::string& name, TColor lineColor, TColor fillColor,
                       TColor symbolColor, int symbol);
  void DrawMarkerSeries(TCanvas& canvas, const TDynamicDoubleDoublearray& series, int legendOffset,
                        bool zAxis, bool labels);
  // The overlays of one axis: the left one (YSeries, Y scale, reports) or
  // the right-hand one (ZSeries, Z scale).
  void LinearOverlay(TCanvas& canvas, bool zAxis);
  void QuantileOverlay(TCanvas& canvas, bool zAxis);
  void LogLogOverlay(TCanvas& canvas, bool zAxis);
  void LowessOverlay(TCanvas& canvas, bool zAxis);
  void LoessOverlay(TCanvas& canvas, bool zAxis);
  void GamOverlay(TCanvas& canvas, bool zAxis);
  void AddFitLine(const std::string& line);
  // What fit lines call series index of the Y axis: the axis title, or
  // the series' legend name where the axis holds more than one series (two
  // series' fits were both named "rate, conc").
  std::string FitSeriesName(int index) const;
  // The X of a fitted line's formula (XTitle; "Date" for an untitled date
  // axis), and on a date axis the note that it counts days from day 0
  // (" (Date in days from 30/12/1899)"), else "".
  std::string FormulaX() const;
  std::string DayCountNote() const;
  // "Variation about mean explained by " + method, or "Variation of " +
  // the series' name + " about mean explained by " + method where the
  // axis holds more than one series.
  std::string ExplainedBy(int index, const std::string& method) const;
  TColor CurveColor(int legendIndex) const;
  // The line intercept + slope x from XMin to XMax on the Y or the Z scale.
  void DrawFittedLine(TCanvas& canvas, double slope, double intercept, int legendIndex, bool zAxis);
  // Polyline through (x[k], y[k]) on the Y or the Z scale.
  void DrawCurve(TCanvas& canvas, const TDynamicDoubleArray& x, const TDynamicDoubleArray& y, bool zAxis);
  TColor AxisPenColor() const { return ShowColor ? AxesColor : clBlack; }
  TColor PlainLineColor() const { return ShowColor ? LineColor : clBlack; }
  int FontHeightPixels(TCanvas& canvas) const;

  // The compiled user function and the text it was compiled from.
  std::unique_ptr<TParser> Function;
  std::string CompiledFunction;
  bool FunctionFailed = false;
  bool FunctionFaultReported = false;
  void CompileFunction();
};

#undef QUILL_AXES_PROPERTY

// True when some x[i] or series[index][i] is not above 0 (NaN included);
// false for empty arrays and for an index outside series.
bool HasNonPositive(const TDynamicDoubleArray& x, const TDynamicDoubleDoublearray& series, int index);
// The least-squares line of y on x (FitLine's R squared, or MissingValue
// for fewer than two pairs); without spread in x or y the line is the
// level of y: slope 0 and its mean.
double FitLevelLine(const TDynamicDoubleArray& x, const TDynamicDoubleArray& y, double& slope, double& intercept);
// logs := the natural logarithm of every value; false at the first value
// that has none (zero, negative or not a number).
bool Logarithms(const TDynamicDoubleArray& values, TDynamicDoubleArray& logs);
// colors[i] := from + i (to - from) / count channel by channel, truncated,
// for i < count (taken modulo 256); never writes beyond colors.
void ColorRamp(std::span<TColor> colors, TColor fromColor, TColor toColor, uint8_t count);

// Text at (x, y) with the canvas font turned by angle tenths of a degree.
void TextOutRotated(TCanvas& canvas, int x, int y, int angle, const std::string& text);
void TextOutPlain(TCanvas& canvas, int x, int y, const std::string& text);
// Text centred on x, or ending at x, with its top at y.
void TextOutCentred(TCanvas& canvas, int x, int y, const std::string& text);
void TextOutRight(TCanvas& canvas, int x, int y, const std::string& text);

// Rounds half to even, clamped to a range that pixel arithmetic can hold;
// NaN gives the far positive end.
int RoundPixel(double v);
