/*
 * Carries settings between graphs and the options dialog. TGraphSettings::From and
 * TSharedGraphOptions::LoadFrom read a graph into plain values, CopyChangedSettings and
 * EqualiseYRanges alter those values, and ApplyGraphOptions writes them back into the graph. The
 * small conversions between date formats, date steps, tick counts and control numbers serve both
 * directions, so each pair must keep agreeing on its codes. A graph's own date format travels
 * beside its code, which lets an untouched format come back exactly as it was.
 */
#include "GraphOptions.h"

#include <algorithm>
#include <array>
#include <cctype>
#include <cmath>

#include "Axes.h"
#include "DateTime.h"
#include "StringList.h"
#include "TextUtils.h"

namespace {
constexpr std::array<const char*, 6> DateFormats{"d/m/yy", "d/m/yyyy", "d/mmm/yyyy", "m/d/yy", "m/d/yyyy", "mmm/d/yyyy"};

// Rounding of the dialog: to the nearest integer, halves to even.
int RoundHalfEven(double v) { return static_cast<int>(std::nearbyint(v)); }

// Writes only into slots the target already has and never lengthens it, so a settings array longer
// than the graph's loses its surplus entries without an error.
template <class T, class V>
void SetAt(T& array, int j, const V& v) {
  if (j < array.Length()) array[j] = v;
}
}  // namespace

int DateFormatToCode(const std::string& format) {
  // Days and months with or without a leading zero are the same item.
  std::string shape;
  // Walks the format one run of equal letters at a time. "DD/MM/YYYY" becomes "d/m/yyyy", code 1;
  // only runs of exactly two d or m shrink, so "mmm" keeps its length and stays a different item
  // from "m".
  for (size_t i = 0; i < format.size();) {
    const char c = static_cast<char>(std::tolower(static_cast<unsigned char>(format[i])));
    size_t run = 1;
    while (i + run < format.size() && std::tolower(static_cast<unsigned char>(format[i + run])) == c) ++run;
    shape.append((c == 'd' || c == 'm') && run == 2 ? 1 : run, c);
    i += run;
  }
  for (size_t i = 0; i < DateFormats.size(); ++i)
    if (shape == DateFormats[i]) return static_cast<int>(i);
  return 0;
}

// With own "dd/mm/yyyy", code 1 returns own and code 0 returns "d/m/yy". A format outside the list
// has code 0 too, so it also survives while the code stays 0.
std::string ChosenDateFormat(int code, const std::string& own) {
  return !own.empty() && code == DateFormatToCode(own) ? own : CodeToDateFormat(code);
}

std::string CodeToDateFormat(int code) {
  return code >= 0 && code < static_cast<int>(DateFormats.size()) ? DateFormats[code] : DateFormats[0];
}

int DateStepToInterval(int dateStep) {
  if (dateStep == dsYears) return 3;
  if (dateStep == dsMonths) return 2;
  return 1;
}

uint8_t IntervalToDateStep(int interval) {
  if (interval == 3) return dsYears;
  if (interval == 2) return dsMonths;
  return dsDays;
}

// Ticks include both ends of the axis, so there is one interval fewer than ticks: 0 to 10 with 6
// ticks gives 2. Counts below 2 are caught first, which also keeps the divisor from being 0.
double TickInterval(double min, double max, int ticks) { return ticks < 2 ? max - min : (max - min) / (ticks - 1); }

int TicksFromInterval(double min, double max, double interval) {
  // Written as a negated comparison so that a NaN interval is turned away here along with 0 and
  // negative ones.
  if (!(interval > 0)) return 1;
  // The count stays a double until it has been clamped, because converting a double beyond the
  // range of int is undefined. For 0 to 10, an interval of 3 gives 3.33, rounded to 3, plus 1, so
  // 4 ticks.
  const double n = std::nearbyint((max - min) / interval) + 1;
  if (!std::isfinite(n)) return 1;
  return static_cast<int>(std::clamp(n, 1.0, static_cast<double>(MaxTickCount)));
}

TGraphSettings TGraphSettings::From(const TAxes& a) {
  TGraphSettings s;
  s.Title = a.Title;
  s.XTitle = a.XTitle;
  s.YTitle = a.YTitle;
  s.ZTitle = a.ZTitle;
  s.Legend = a.Legend;
  s.Showsd = a.Showsd;
  s.ShowPoints = a.ShowPoints;
  s.PointSize = a.PointSize;
  s.ShowColor = a.ShowColor;
  s.XMin = a.XMin;
  s.XMax = a.XMax;
  s.YMin = a.YMin;
  s.YMax = a.YMax;
  s.ZMin = a.ZMin;
  s.ZMax = a.ZMax;
  s.XTick = a.XTick;
  s.YTick = a.YTick;
  s.ZTick = a.ZTick;
  // The settings hold the decimals left after trimming: 3 decimals with 1 trimmed is kept as 2.
  s.XDecimals = a.XDecimals - a.XTrimDecimals;
  s.YDecimals = a.YDecimals - a.YTrimDecimals;
  s.ZDecimals = a.ZDecimals - a.ZTrimDecimals;
  s.Inside = a.Inside;
  s.ShowXGrid = a.ShowXGrid;
  s.ShowYGrid = a.ShowYGrid;
  s.AngledXLabels = a.AngledXLabels;
  s.DateFormat = a.DateFormat;
  s.DateFormatCode = DateFormatToCode(a.DateFormat);
  s.DateInterval = DateStepToInterval(a.DateStep);
  s.DateStepCount = a.DateStepCount;
  s.ShowLinear = a.ShowLinear;
  s.ShowLogLog = a.ShowLogLog;
  s.ShowQuantile = a.ShowQuantile;
  s.ShowLowess = a.ShowLowess;
  s.ShowLoess = a.ShowLoess;
  s.ShowGam = a.ShowGam;
  s.NoLogLog = a.NoLogLog;
  s.Span = a.Span;
  s.Quantile = a.Quantile;
  s.LowessIterations = a.LowessIterations;
  s.GamDf = a.GamDf;
  s.ConfidenceLevel = a.ConfidenceLevel;
  const int n = a.LegendNames.Length();
  s.LegendNames = a.LegendNames.Copy();
  // Gives every colour and symbol array the length of LegendNames, whatever the graph's own arrays
  // hold. ApplyGraphOptions indexes all of them by the name count and relies on this.
  auto copy = [n](const TDynamicIntegerArray& from) {
    TDynamicIntegerArray to(n);
    for (int j = 0; j < n && j < from.Length(); ++j) to[j] = from[j];
    return to;
  };
  s.LegendLineColors = copy(a.LegendLineColors);
  s.LegendFillColors = copy(a.LegendFillColors);
  s.LegendSymbolColors = copy(a.LegendSymbolColors);
  s.LegendSymbols = copy(a.LegendSymbols);
  return s;
}

void TSharedGraphOptions::LoadFrom(const TAxes& a) {
  const bool xy = a.GraphKind == gkXY || a.GraphKind == gkSeasonal;
  BackGroundColor = a.BackGroundColor;
  LineColor = a.LineColor;
  AxesColor = a.AxesColor;
  TextColor = a.TextColor;
  if (!xy) PointFillColor = a.PointFillColor;
  BlackAndWhite = !a.ShowColor;
  TitleFontSize = a.TitleFontSize;
  AxesFontSize = a.AxesFontSize;
  LegendFontSize = a.LegendFontSize;
  Showsd = a.Showsd;
  ConfidenceLevel = a.ConfidenceLevel;
  // Rounding matters because the product can fall just short of a whole number: 0.29 * 100 is
  // slightly below 29 and truncation would show 28.
  SpanPercent = RoundHalfEven(a.Span * 100);
  QuantilePercent = RoundHalfEven(a.Quantile * 100);
  LowessIterations = a.LowessIterations;
  // For a gkGamPartial graph these three fields keep whatever they held before the call.
  if (a.GraphKind != gkGamPartial) {
    GamDf = a.GamDf;
    PointSize = a.PointSize;
    DateAxis = a.DateAxis;
  }
  if (xy) FunctionText = a.FunctionText;
}

// Colours, fonts, black and white, the date switch and the function text come from shared. Point
// size and the smoothing parameters come from s, even though shared has fields for them as well.
void ApplyGraphOptions(const TSharedGraphOptions& shared, const TGraphSettings& s, TAxes& a) {
  if (a.GraphKind == gkContour) return;
  const bool partial = a.GraphKind == gkGamPartial;
  const bool xy = a.GraphKind == gkXY || a.GraphKind == gkSeasonal;
  a.SetBackGroundColor(shared.BackGroundColor);
  a.SetPointFillColor(shared.PointFillColor);
  a.SetTextColor(shared.TextColor);
  a.SetAxesColor(shared.AxesColor);
  a.SetLineColor(shared.LineColor);
  a.SetShowColor(!shared.BlackAndWhite);
  a.SetInside(s.Inside);
  a.SetTitleFontSize(shared.TitleFontSize);
  a.SetAxesFontSize(shared.AxesFontSize);
  a.SetLegendFontSize(shared.LegendFontSize);
  a.SetPointSize(s.PointSize);
  a.ShowLinear = s.ShowLinear;
  a.ShowLogLog = s.ShowLogLog;
  a.ShowQuantile = s.ShowQuantile;
  a.ShowLoess = s.ShowLoess;
  a.ShowLowess = s.ShowLowess;
  if (!partial) a.SetLegend(s.Legend);
  a.ShowGam = s.ShowGam;
  a.GamDf = s.GamDf;
  a.Span = s.Span;
  a.Quantile = s.Quantile;
  a.LowessIterations = s.LowessIterations;
  a.ConfidenceLevel = s.ConfidenceLevel;
  a.SetShowsd(s.Showsd);
  a.SetShowPoints(s.ShowPoints);
  a.SetShowYGrid(s.ShowYGrid);
  a.SetShowXGrid(s.ShowXGrid);
  a.AngledXLabels = s.AngledXLabels;
  a.SetXMin(s.XMin);
  a.SetXMax(s.XMax);
  a.SetXTitle(s.XTitle);
  a.SetYMin(s.YMin);
  a.SetYMax(s.YMax);
  a.SetYTitle(s.YTitle);
  a.SetTitle(s.Title);
  a.SetXTick(std::max(2, s.XTick));
  a.SetYTick(std::max(2, s.YTick));
  // The number of decimals and the fixed flag are set together, so a count the user did not touch
  // leaves both alone.
  if (s.XDecimalsChanged) {
    a.SetXDecimals(s.XDecimals);
    a.SetXFixedDecimals(true);
  }
  if (s.YDecimalsChanged) {
    a.SetYDecimals(s.YDecimals);
    a.SetYFixedDecimals(true);
  }
  if (!partial) {
    a.SetZMin(s.ZMin);
    a.SetZMax(s.ZMax);
    a.SetZTitle(s.ZTitle);
    if (s.ZDecimalsChanged) {
      a.SetZDecimals(s.ZDecimals);
      a.SetZFixedDecimals(true);
    }
    a.SetZTick(std::max(2, s.ZTick));
  }
  if (!xy) return;
  if (shared.DateAxis) {
    a.DateFormat = ChosenDateFormat(s.DateFormatCode, s.DateFormat);
    a.DateStep = IntervalToDateStep(s.DateInterval);
    a.DateStepCount = s.DateStepCount;
    int year = 0, month = 0, day = 0;
    // Reads a.XMin after SetXMin has run above, so the start year and month follow the new axis
    // minimum. The start month is that minimum's month for monthly ticks, 1 for yearly and 0 for
    // daily.
    DecodeDate(a.XMin, year, month, day);
    a.DateStartYear = year;
    a.DateStartMonth = s.DateInterval == 2 ? month : s.DateInterval == 3 ? 1 : 0;
  }
  // Runs before the function's series is removed or added below, while the indices still match the
  // legend entries the settings were read from.
  for (int j = 0; j < s.LegendNames.Length(); ++j) {
    SetAt(a.LegendNames, j, s.LegendNames[j]);
    SetAt(a.LegendLineColors, j, s.LegendLineColors[j]);
    SetAt(a.LegendFillColors, j, s.LegendFillColors[j]);
    SetAt(a.LegendSymbolColors, j, s.LegendSymbolColors[j]);
    SetAt(a.LegendSymbols, j, s.LegendSymbols[j]);
  }
  if (!SameText(shared.FunctionText, a.FunctionText)) {
    // The old function's series goes first, and it is taken to be the last one. Only then is the
    // new colour looked up by the number of legend names, so that the removed entry is not
    // counted.
    if (!Trim(a.FunctionText).empty()) {
      a.SetFunctionText("");
      a.RemoveLastSeries();
    }
    if (!Trim(shared.FunctionText).empty()) {
      const TColor c = a.SeriesLineColor(a.LegendNames.Length());
      std::string text;
      for (char ch : shared.FunctionText)
        if (ch != ' ' && ch != '\t') text += ch;
      a.SetFunctionText(text);
      a.AddSeries("Function", c, c, -2);
      a.SetLegend(true);
    }
  }
}

void CopyChangedSettings(TGraphOptionsPage page, const TGraphSettings& before, const TGraphSettings& after,
                         TGraphSettings& s) {
  // Compares one field, named by member pointer, between the two readings of the page. If Span was
  // 0.3 before and after, a graph with 0.5 keeps it; if it became 0.4, every graph passed in gets
  // 0.4.
  auto take = [&](auto TGraphSettings::*field) {
    if (!(after.*field == before.*field)) s.*field = after.*field;
  };
  switch (page) {
    case TGraphOptionsPage::Display:
      take(&TGraphSettings::Title);
      take(&TGraphSettings::YTitle);
      take(&TGraphSettings::ZTitle);
      take(&TGraphSettings::Legend);
      take(&TGraphSettings::Showsd);
      take(&TGraphSettings::ShowPoints);
      take(&TGraphSettings::PointSize);
      break;
    case TGraphOptionsPage::Axes:
      take(&TGraphSettings::Inside);
      take(&TGraphSettings::ShowXGrid);
      take(&TGraphSettings::ShowYGrid);
      take(&TGraphSettings::AngledXLabels);
      break;
    case TGraphOptionsPage::Curves:
      take(&TGraphSettings::ShowLinear);
      if (!s.NoLogLog) take(&TGraphSettings::ShowLogLog);
      take(&TGraphSettings::ShowQuantile);
      take(&TGraphSettings::ShowLowess);
      take(&TGraphSettings::ShowLoess);
      take(&TGraphSettings::ShowGam);
      take(&TGraphSettings::GamDf);
      take(&TGraphSettings::Span);
      take(&TGraphSettings::Quantile);
      take(&TGraphSettings::LowessIterations);
      take(&TGraphSettings::ConfidenceLevel);
      take(&TGraphSettings::Showsd);
      break;
  }
}

// For 12.1 to 12.7 against 0 to 10 with 0 decimals, the exact shift 7.4 rounds to 7 and 7 to 17
// holds the data. For 0.2 to 1.1 against 0 to 1, 0.15 rounds to 0, which would cut off 1.1, so
// 0.15 is returned.
double CommonScaleShift(double lo, double hi, double refLo, double refHi, int decimals) {
  const double exact = (lo + hi) / 2 - (refLo + refHi) / 2;
  const double unit = std::pow(10.0, -std::clamp(decimals, 0, 15));
  const double rounded = std::nearbyint(exact / unit) * unit;
  return refLo + rounded <= lo && refHi + rounded >= hi ? rounded : exact;
}

std::vector<int> EqualiseYRanges(std::vector<TGraphSettings>& graphs) {
  std::vector<int> changed;
  int w = -1;
  double widest = 0;
  for (size_t g = 0; g < graphs.size(); ++g) {
    const double range = graphs[g].YMax - graphs[g].YMin;
    // The strict comparison keeps the first of several equally wide graphs as the reference, and
    // leaves w at -1 when no range is above 0.
    if (range > widest) {
      widest = range;
      w = static_cast<int>(g);
    }
  }
  if (w < 0) return changed;
  const TGraphSettings ref = graphs[w];
  const int d = ref.YDecimals;
  for (size_t g = 0; g < graphs.size(); ++g) {
    TGraphSettings& s = graphs[g];
    // Graphs already as wide as the reference, itself included, are passed over whole: they keep
    // their position, ticks and decimals and are not reported as changed.
    if (s.YMax - s.YMin == widest) continue;
    // Must be worked out before YMin and YMax are overwritten, since it centres on the graph's old
    // range.
    const double shift = CommonScaleShift(s.YMin, s.YMax, ref.YMin, ref.YMax, d);
    s.YMax = ref.YMax + shift;
    s.YMin = ref.YMin + shift;
    // Without the flag ApplyGraphOptions would not write the new decimals into the graph.
    if (s.YDecimals != d) {
      s.YDecimals = d;
      s.YDecimalsChanged = true;
    }
    s.YTick = ref.YTick;
    changed.push_back(static_cast<int>(g));
  }
  return changed;
}
