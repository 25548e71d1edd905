#pragma once
// What the graph options dialog keeps while it is open: one set of
// settings per graph of a sheet (taken from the graph when the dialog is
// shown) and the settings every graph shares (colours, fonts, the user
// function), with the arithmetic of its date, tick and range controls.
// Nothing here touches a graph until ApplyGraphOptions, after OK.
#include <string>
#include <vector>

#include "AllDefs.h"
#include "Canvas.h"

class TAxes;

// The "Date Format" items: "d/m/yy" 0, "d/m/yyyy" 1, "d/mmm/yyyy" 2,
// "m/d/yy" 3, "m/d/yyyy" 4, "mmm/d/yyyy" 5 (letter case ignored, and
// "dd" and "mm" count as "d" and "m"); any other format is 0, and any other
// code "d/m/yy".
int DateFormatToCode(const std::string& format);
std::string CodeToDateFormat(int code);
// The format a graph gets from the item code: its own format own while
// the code is still own's item (so that OK without a change keeps
// "1/01/90"), else the item's.
std::string ChosenDateFormat(int code, const std::string& own);
// Date ticks (dsYears, dsMonths, dsDays) as the interval buttons number
// them (3 Yearly, 2 Monthly, 1 Daily) and back; anything else is Daily.
int DateStepToInterval(int dateStep);
uint8_t IntervalToDateStep(int interval);

// Tick counts and intervals of an axis from min to max. A tick count
// below 2 shows the whole range as the interval. An interval of 0 or less
// stores 1 tick (drawn as 2); a tiny one stops at MaxTickCount ticks
// rather than asking for millions.
constexpr int MaxTickCount = 1000;
double TickInterval(double min, double max, int ticks);
int TicksFromInterval(double min, double max, double interval);

// The settings kept for one graph.
struct TGraphSettings {
  std::string Title, XTitle, YTitle, ZTitle;
  bool Legend = true, Showsd = false, ShowPoints = false, ShowColor = true;
  int PointSize = 0;
  double XMin = 0, XMax = 1, YMin = 0, YMax = 1, ZMin = 0, ZMax = 1;
  int XTick = 6, YTick = 6, ZTick = 6;
  int XDecimals = 3, YDecimals = 3, ZDecimals = 3;  // as the labels show them
  // Decimals the user set in the dialog: written into the graph and fixed
  // there. Decimals not set stay as the graph had them (automatic ones
  // stay automatic, so a later zoom labels its ticks with their values).
  bool XDecimalsChanged = false, YDecimalsChanged = false, ZDecimalsChanged = false;
  int Inside = 1;
  bool ShowXGrid = true, ShowYGrid = true, AngledXLabels = false;
  int DateFormatCode = 0, DateInterval = 1, DateStepCount = 1;
  std::string DateFormat;  // the graph's own, which DateFormatCode's item stands for
  bool ShowLinear = false, ShowLogLog = false, ShowQuantile = false;
  bool ShowLowess = false, ShowLoess = false, ShowGam = false;
  bool NoLogLog = false;  // log-log not offered; never written back
  double Span = 0.3, Quantile = 0.5;
  int LowessIterations = 0, GamDf = 3, ConfidenceLevel = 95;
  TDynamicStringArray LegendNames;
  TDynamicIntegerArray LegendLineColors, LegendFillColors, LegendSymbolColors, LegendSymbols;

  // The settings of a graph as the dialog takes them when shown (the
  // confidence level is the dialog's, set by the caller).
  static TGraphSettings From(const TAxes& a);
};

// The dialog's pages whose graph selector offers "All".
enum class TGraphOptionsPage { Display, Axes, Curves };

// "All" chosen on a page: what the user changed there (after against
// before, both read from the page's controls) goes into every graph's
// settings s; what was left alone stays each graph's own (a page of a
// lowess and a linear fit kept both fits). Log-log fits stay off where
// they are not offered.
void CopyChangedSettings(TGraphOptionsPage page, const TGraphSettings& before, const TGraphSettings& after,
                         TGraphSettings& s);

// The controls all graphs of the sheet share.
struct TSharedGraphOptions {
  TColor BackGroundColor = clNone, LineColor = clBlack, AxesColor = clNavy, TextColor = clBlack;
  TColor PointFillColor = clAqua;
  bool BlackAndWhite = false;
  int TitleFontSize = 14, AxesFontSize = 10, LegendFontSize = 7;
  bool Showsd = false;  // the "Confidence intervals" box
  int ConfidenceLevel = 95, SpanPercent = 30, QuantilePercent = 50, LowessIterations = 0, GamDf = 3, PointSize = 3;
  bool DateAxis = false;  // of the graph the dialog was prepared from
  std::string FunctionText;

  // What preparing the dialog loads from the sheet's first graph: colours
  // (an X-Y or seasonal graph keeps the point fill shown last), black and
  // white, fonts, smoothing parameters, the date axis and the function.
  void LoadFrom(const TAxes& a);
};

// Writes graph settings and the shared controls into a graph after OK, by
// the graph's kind: the legend switch, Y2 axis, dates, legend entries and
// user function only where the kind has them; contour graphs stay as they
// are. Tick counts are written as at least 2; decimals only where the
// user set them.
void ApplyGraphOptions(const TSharedGraphOptions& shared, const TGraphSettings& settings, TAxes& a);

// "Equal Y scale ranges": every graph whose Y range differs from the
// widest one's (the first widest) takes its width, ticks and decimals (set
// as the user's where they differ from the graph's own),
// centred on its own middle by CommonScaleShift.
// Returns the indices changed; none when no graph has a positive range.
std::vector<int> EqualiseYRanges(std::vector<TGraphSettings>& graphs);
// The shift that moves the reference range refLo..refHi onto the middle of
// lo..hi (no wider than it): the difference of the middles rounded to the
// reference's decimals, or not rounded where that would leave part of
// lo..hi outside. Rounded more coarsely, a graph of small or negative
// values kept the reference's place and showed nothing.
double CommonScaleShift(double lo, double hi, double refLo, double refHi, int decimals);
