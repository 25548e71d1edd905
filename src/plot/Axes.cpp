/*
 * Chooses a graph's axis ranges, converts between data values and pixels, sorts and detrends its
 * data, and writes its dates and read-outs. AutoScale searches the data for limits and, on the
 * date axis of an X-Y or seasonal graph, hands the raw X range to DateAxisScale, which asks
 * DateStepFor for the tick unit. The pixel conversions rely on PlotRect and the scales being set
 * beforehand. ShortDateFormat and DateSeparator live outside the object, so code that changes them
 * for one graph has to put them back.
 */
#include "Axes.h"

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <numeric>

#include "AxisScale.h"
#include "DateTime.h"
#include "ExprParser.h"
#include "NumberFormat.h"
#include "Smoothing.h"

namespace {
constexpr int PaletteSize = 18;
// Pixel coordinates are kept well inside 32 bits so that clipping and
// integer layout arithmetic cannot overflow for points far off the plot.
constexpr double PixelLimit = 1e9;
// Starting values of AutoScale's range search.
constexpr double RangeStart = 1e14;
// Below this a range has no extent and its scale is 0.
constexpr double NoExtent = 1e-8;

// Indices past the palette start again from its beginning: 18 gives 0 and 40 gives 4. A negative
// index comes back as it is, so callers raise it to 0 first.
int PaletteIndex(int index) {
  while (index > PaletteSize - 1) index -= PaletteSize;
  return index;
}

template <class T>
void Append(TDynArray<T>& a, const T& v) {
  a.SetLength(a.Length() + 1);
  a[a.Length() - 1] = v;
}
template <class T>
void Shorten(TDynArray<T>& a) {
  if (a.Length() > 0) a.SetLength(a.Length() - 1);
}
}  // namespace

int RoundPixel(double v) {
  // NaN passes through std::clamp unchanged, and converting it to int is undefined, so it is
  // answered before the clamp.
  if (std::isnan(v)) return static_cast<int>(PixelLimit);
  v = std::clamp(v, -PixelLimit, PixelLimit);
  return static_cast<int>(std::nearbyint(v));
}

TAxes::TAxes(int parentWidth, int parentHeight) {
  // The smaller of the two proportions decides, so a long narrow parent does not get oversized
  // markers. A parent of 800 by 500 gives min(10, 10) x 0.3 = 3 pixels.
  PointSize = RoundPixel(0.3 * std::min(parentHeight / 50.0, parentWidth / 80.0));
  DateFormat = ShortDateFormat;
  SavedDateFormat = ShortDateFormat;
}

// Defined here, where ExprParser.h is included, because the header only declares TParser and a
// unique_ptr needs the complete type to delete it.
TAxes::~TAxes() = default;

std::vector<TDrawMessage> TAxes::TakePendingMessages() {
  std::vector<TDrawMessage> m;
  // The swap leaves PendingMessages empty, so a message is handed out once.
  m.swap(PendingMessages);
  return m;
}

// The five legend arrays grow together, so one index describes the same series in each of them.
// The symbol's outline starts with the line's colour.
void TAxes::AddSeries(const std::string& name, TColor lineColor, TColor fillColor, int symbol) {
  Append(LegendNames, name);
  Append(LegendLineColors, lineColor);
  Append(LegendSymbolColors, lineColor);
  Append(LegendFillColors, fillColor);
  Append(LegendSymbols, symbol);
}

void TAxes::RemoveLastSeries() {
  if (LegendNames.Length() < 2) return;
  Shorten(LegendNames);
  Shorten(LegendLineColors);
  Shorten(LegendSymbolColors);
  Shorten(LegendFillColors);
  Shorten(LegendSymbols);
}

TColor TAxes::SeriesLineColor(int index) const {
  if (!ShowColor) return LineColor;
  const TColor c = SeriesLineColors[PaletteIndex(std::max(index, 0))];
  // A series in the background's colour could not be seen, so it takes the first palette colour
  // instead.
  return c == BackGroundColor ? SeriesLineColors[0] : c;
}

TColor TAxes::SeriesFillColor(int index) const {
  if (!ShowColor) return PointFillColor;
  const TColor c = SeriesFillColors[PaletteIndex(std::max(index, 0))];
  return c == BackGroundColor ? SeriesFillColors[0] : c;
}

double TAxes::ScaleFor(int firstPixel, int secondPixel, double min, double max) {
  // The added 1 counts both end pixels. Pixels 101 to 500 over a range of 0 to 10 give 400 / 10 =
  // 40 pixels per unit. A range without extent gives 0, which the inverse conversions test for
  // before they divide.
  if (std::fabs(max - min) > NoExtent) return (firstPixel - secondPixel + 1) / (max - min);
  return 0;
}

int TAxes::XToPixel(double x) const { return RoundPixel((x - XMin) * XScale) + PlotRect.Left; }

// Pixel rows are numbered downwards, so larger values are subtracted from the bottom edge.
int TAxes::YToPixel(double y) const { return PlotRect.Bottom - RoundPixel((y - YMin) * YScale); }

int TAxes::ZToPixel(double z) const { return PlotRect.Bottom - RoundPixel((z - ZMin) * ZScale); }

double TAxes::PixelToX(int px) const {
  // A scale of 0 puts every value on one pixel and has no inverse; 0 is returned instead of
  // dividing by it.
  if (XScale == 0) return 0;
  return (px - PlotRect.Left) / XScale + XMin;
}

double TAxes::PixelToY(int py) const {
  if (YScale == 0) return 0;
  return (PlotRect.Bottom - py) / YScale + YMin;
}

void TAxes::AutoScale() {
  SetXMin(RangeStart);
  SetYMin(RangeStart);
  SetXMax(-RangeStart);
  SetYMax(-RangeStart);
  auto take = [](double v, double& lo, double& hi) {
    // The running limit is the first argument on purpose: a comparison with NaN is false, and
    // std::min and std::max then return their first argument, so NaN values leave the range alone.
    lo = std::min(lo, v);
    hi = std::max(hi, v);
  };
  // The search runs on local copies, so the setters, and the repaint they ask for, run for the
  // chosen limits and not for each value.
  double xmin = XMin, xmax = XMax, ymin = YMin, ymax = YMax;
  // Data of one value make an empty range, which the scale turns into 0..1:
  // a group whose values were all 2 was drawn on 0..1 with every point off
  // the plot. Such a range is opened around its value instead, unless the
  // value already lies on 0..1.
  auto openSingleValue = [](double& lo, double& hi) {
    if (lo != hi || (lo >= 0 && lo <= 1)) return;
    // Half the value's size is added on either side: 2 opens to 1..3, and -4 to -6..-2.
    const double half = std::fabs(lo) / 2;
    lo -= half;
    hi += half;
  };
  auto applyY = [&] {
    double upper = 0, lower = 0;
    int ticks = 0;
    openSingleValue(ymin, ymax);
    ChooseAxisScale(upper, lower, ticks, ymax, ymin);
    SetYMax(upper);
    SetYMin(lower);
    SetYTick(ticks);
  };
  auto applyX = [&] {
    double upper = 0, lower = 0;
    int ticks = 0;
    openSingleValue(xmin, xmax);
    ChooseAxisScale(upper, lower, ticks, xmax, xmin);
    SetXMax(upper);
    SetXMin(lower);
    SetXTick(ticks);
  };
  // Box and event graphs: Y over the whiskers of the non-empty categories.
  auto whiskerRange = [&](bool skipEmptyCategories) {
    SetXMin(0);
    SetXMax(1);
    if (YValues.Empty()) {
      ymin = 0;
      ymax = 1;
      return;
    }
    for (int i = 0; i < YValues.Length(); ++i) {
      if (skipEmptyCategories && YValues[i] == MissingValue) continue;
      if (i < BoxMin.Length() && BoxMin[i] != MissingValue) ymin = std::min(ymin, BoxMin[i]);
      if (i < BoxMax.Length() && BoxMax[i] != MissingValue) ymax = std::max(ymax, BoxMax[i]);
    }
  };
  switch (GraphKind) {
    case gkXY:
    case gkSeasonal: {
      double zmin = RangeStart, zmax = -RangeStart;
      for (const auto& s : YSeries)
        for (double v : s) take(v, ymin, ymax);
      for (const auto& s : ZSeries)
        for (double v : s) take(v, zmin, zmax);
      for (double v : XValues) take(v, xmin, xmax);
      applyY();
      // zmin still at its starting value means that no Z value was found, and the right-hand axis
      // then takes 0..1.
      if (zmin != RangeStart) {
        double upper = 0, lower = 0;
        int ticks = 0;
        openSingleValue(zmin, zmax);
        ChooseAxisScale(upper, lower, ticks, zmax, zmin);
        SetZMax(upper);
        SetZMin(lower);
        SetZTick(ticks);
      } else {
        SetZMin(0);
        SetZMax(1);
      }
      if (DateAxis) {
        // The date axis gets the data's own limits, not rounded ones, because DateAxisScale moves
        // them to the starts of months, years or days itself.
        DateAxisScale(xmin, xmax);
        return;
      }
      applyX();
      break;
    }
    case gkBoxPlot:
      // A box plot counts a category's whiskers even when its YValues entry is missing; the event
      // graph below passes true and skips such a category.
      whiskerRange(false);
      applyY();
      if (DateAxis) DateStep = dsDatedBoxPlot;
      break;
    case gkGamPartial:
      for (double v : YValues) take(v, ymin, ymax);
      for (double v : XValues) take(v, xmin, xmax);
      applyY();
      applyX();
      break;
    case gkEvent:
      whiskerRange(true);
      applyY();
      break;
    case gkContour:
      break;
  }
}

uint8_t TAxes::DateStepFor(double min, double max) const {
  if (GraphKind == gkSeasonal && YSeries.Length() >= 2) return dsMonths;
  int y1, m1, d1, y2, m2, d2;
  DecodeDate(min, y1, m1, d1);
  DecodeDate(max, y2, m2, d2);
  // Calendar years and months are compared, not elapsed days. 31 December 2000 to 1 January 2006
  // counts as 6 years and gets year ticks; January to June of one year is 5 months and gets day
  // ticks.
  const int years = y2 - y1;
  if (years >= 6) return dsYears;
  if (years * 12 + m2 - m1 < 6) return dsDays;
  return dsMonths;
}

// Needs XTick and PlotRect to be set, and writes the fields directly, without the setters, so it
// asks for no repaint. DateStep, DateStepCount and the start month and year it leaves describe the
// ticks.
void TAxes::DateAxisScale(double min, double max) {
  int y1, m1, d1, y2, m2, d2;
  DecodeDate(min, y1, m1, d1);
  const int ticks = std::max(XTick - 1, 1);  // a tick count below 2 has one interval
  if (GraphKind == gkSeasonal && min == max) {
    DateStep = dsMonths;
    DateStartYear = y1;
    DateStartMonth = m1;
    DateStepCount = 1;
    // A single seasonal date is given twelve monthly positions, from its own date to the first of
    // the eleventh month after it: March 2020 runs to 1 February 2021.
    int m = m1 + 11, y = y1;
    if (m > 12) {
      m -= 12;
      ++y;
    }
    XMin = min;
    XMax = EncodeDate(y, m, 1);
  } else {
    XMax = max;
    XMin = min;
    // Identical dates are spread over one day, as an empty range would give a scale of 0.
    if (XMax == XMin) XMax += 1;
    DateStep = DateStepFor(XMin, XMax);
    if (DateStep == dsYears || DateStep == dsMonths) {
      DecodeDate(XMax, y2, m2, d2);
      // An end after the first of a month moves on to the next month, so that the last observation
      // stays inside the axis. December carries into January of the next year.
      if (d2 > 1 && ++m2 > 12) {
        m2 = 1;
        ++y2;
      }
      DateStartYear = y1;
      if (DateStep == dsMonths) {
        XMin = EncodeDate(y1, m1, 1);
        XMax = EncodeDate(y2, m2, 1);
        // Both end months are counted. Data from January 2020 to 10 March 2021 end at 1 April
        // 2021, so n is 12 + 3 + 1 = 16; with XTick 6 there are 5 intervals, and a tick stands
        // every 3 months.
        const int n = (y2 - y1) * 12 + m2 - m1 + 1;
        DateStepCount = std::max(1, n / ticks);
        if (GraphKind == gkSeasonal) {
          // Both ends on the first of the same month would leave no extent, so the axis is
          // extended by one month.
          if (m2 == m1 && y2 == y1) {
            if (++m2 > 12) {
              m2 = 1;
              ++y2;
            }
            XMax = EncodeDate(y2, m2, 1);
          }
          DateStepCount = 1;
          XTick = (m2 - m1) + 2;
        }
        DateStartMonth = m1;
      } else {
        XMin = EncodeDate(y1, 1, 1);
        // The end is held at year 9999, the last one that the date range here allows for.
        XMax = EncodeDate(std::min(y2 + 1, 9999), 1, 1);
        DateStepCount = std::max(1, (y2 - y1 + 1) / ticks);
        DateStartMonth = 1;
      }
    } else {
      // The step is cut to whole days and is at least 1: 23 days over 5 intervals give a tick
      // every 4 days.
      DateStepCount = std::max(1, static_cast<int>(std::trunc((XMax - XMin) / ticks)));
      DateStartMonth = 0;
      XMin = std::trunc(min);
      XMax = std::nearbyint(max) + 1;
    }
  }
  // Box plots keep X at 0..1, as in AutoScale; what they take from the work above is the tick
  // unit, step and start.
  if (GraphKind == gkBoxPlot) {
    XMin = 0;
    XMax = 1;
  }
  XScale = ScaleFor(PlotRect.Right, PlotRect.Left, XMin, XMax);
}

void TAxes::SortByX() {
  const int n = XValues.Length();
  if (n < 2) return;
  if (std::any_of(XValues.begin(), XValues.end(), [](double x) { return std::isnan(x); })) {
    BubbleSortByX();
    return;
  }
  // A stable sort gives the order of the adjacent-exchange sort (equal X
  // keep their order) without its n^2 passes over a long record.
  std::vector<int> order(n);
  // order[i] is the old index of the value that belongs at place i: X values 3, 1, 2 give 1, 2, 0.
  // The same order is then applied to each array that runs beside XValues.
  std::iota(order.begin(), order.end(), 0);
  std::stable_sort(order.begin(), order.end(), [&](int a, int b) { return XValues[a] < XValues[b]; });
  bool sorted = true;
  for (int i = 0; i < n && sorted; ++i) sorted = order[i] == i;
  if (sorted) return;
  auto permute = [&](auto& a) {
    // An array with fewer values than XValues does not run beside it point by point and is left as
    // it is.
    if (a.Length() < n) return;
    // The values are read from a copy, because writing a[i] overwrites places that later steps
    // still have to read.
    const auto copy = a.Copy();
    for (int i = 0; i < n; ++i) a[i] = copy[order[i]];
  };
  permute(XValues);
  permute(YValues);
  for (auto& s : YSeries) permute(s);
  permute(PointGroups);
  if (GraphKind == gkSeasonal) permute(Dates);
  for (auto& s : ZSeries) permute(s);
}

// The adjacent-exchange sort, for X values with NaN (which no comparison
// sort can order): a NaN stays where it is and parts the runs around it.
void TAxes::BubbleSortByX() {
  const int n = XValues.Length();
  const bool withY = YValues.Length() >= n && n > 0;
  const bool withGroups = PointGroups.Length() >= n && n > 0;
  const bool withDates = GraphKind == gkSeasonal && Dates.Length() >= n && n > 0;
  auto swapSeries = [](TDynamicDoubleDoublearray& m, int i) {
    for (auto& s : m)
      if (i + 1 < s.Length()) std::swap(s[i], s[i + 1]);
  };
  for (int k = 0; k <= n - 2; ++k) {
    bool swapped = false;
    for (int i = 0; i <= n - 2 - k; ++i) {
      // The comparison is strict, so equal X are not exchanged and keep their order; it is also
      // false when either value is NaN, which is what keeps a NaN in place.
      if (XValues[i] > XValues[i + 1]) {
        std::swap(XValues[i], XValues[i + 1]);
        if (withY) std::swap(YValues[i], YValues[i + 1]);
        swapSeries(YSeries, i);
        if (withGroups) std::swap(PointGroups[i], PointGroups[i + 1]);
        if (withDates) std::swap(Dates[i], Dates[i + 1]);
        swapSeries(ZSeries, i);
        swapped = true;
      }
    }
    // A pass without an exchange leaves every later pass without one.
    if (!swapped) break;
  }
}

void TAxes::Detrend(const TDynamicDoubleArray& x, TDynamicDoubleArray& y) {
  const int n = std::min(x.Length(), y.Length());
  if (n < 2) return;
  double mean = 0;
  for (int i = 0; i < n; ++i) mean += y[i];
  mean /= n;
  // The starting values describe a level line, so a fit that ends with slope 0 and the mean leaves
  // y untouched below.
  double slope = 0, intercept = mean;
  int count = n;
  FitLine(x, y, slope, intercept, count);
  if (slope == 0 && intercept == mean) return;
  // Adding the mean back keeps the series at its own level. For y = 1, 2, 3 at x = 0, 1, 2 the
  // line is 1 + x and the mean 2, so each value becomes 2.
  for (int i = 0; i < n; ++i) y[i] = y[i] - (intercept + slope * x[i]) + mean;
}

namespace {
// Makes format the short date format; dates with month names are written
// with blanks between their parts.
void ApplyDateFormat(const std::string& format) {
  ShortDateFormat = format;
  if (format.find("mmm") != std::string::npos) DateSeparator = ' ';
}
}  // namespace

// There is one saved format and separator per graph, so a second call before RestoreDateFormat
// would replace the values to go back to.
void TAxes::UseDateFormat() {
  SavedDateFormat = ShortDateFormat;
  SavedDateSeparator = DateSeparator;
  ApplyDateFormat(DateFormat);
}

void TAxes::RestoreDateFormat() {
  ShortDateFormat = SavedDateFormat;
  DateSeparator = SavedDateSeparator;
}

std::string TAxes::FormatDate(TDateTime date) { return FormatDate(date, DateFormat); }

// Saves the shared settings in locals rather than in the members, so it can be called between
// UseDateFormat and RestoreDateFormat without disturbing what they saved.
std::string TAxes::FormatDate(TDateTime date, const std::string& format) {
  const std::string savedFormat = ShortDateFormat;
  const char savedSeparator = DateSeparator;
  ApplyDateFormat(format);
  std::string s = DateToStr(date);
  ShortDateFormat = savedFormat;
  DateSeparator = savedSeparator;
  return s;
}

void TAxes::CompileFunction() {
  // A text that failed is not compiled again until it changes, so repeated calls do not repeat its
  // error.
  if (FunctionText == CompiledFunction && (Function || FunctionFailed)) return;
  CompiledFunction = FunctionText;
  Function.reset();
  FunctionFailed = false;
  FunctionFaultReported = false;
  auto parser = std::make_unique<TParser>();
  try {
    parser->SetExpression(FunctionText);
    // Function receives the parser after the expression was accepted, so it stays null for a text
    // that does not compile.
    Function = std::move(parser);
  } catch (const std::exception& e) {
    FunctionFailed = true;
    ReportDrawMessage(e.what(), TMsgDlgType::mtError);
  }
}

std::string TAxes::ReadoutText(double x, double y) const {
  // Six significant digits, two decimals.
  auto value = [](double v) { return FormatNumber(v, 2, 6); };
  if (GraphKind == gkBoxPlot) return YTitle + "  " + value(y);
  std::string xText;
  if (!DateAxis) {
    xText = value(x);
  } else if (DateStep == dsDays) {
    const double fraction = x - std::floor(x);
    // The small addition keeps a time stored just under a whole minute from losing that minute,
    // and the limit of 1439 keeps the end of the day at 23:59 instead of 24:00. A fraction of 0.75
    // gives 1080 minutes, written 18:00.
    const int minutes = std::min(static_cast<int>(fraction * 1440 + 1e-7), 1439);
    char b[16];
    std::snprintf(b, sizeof b, " %02d:%02d", minutes / 60, minutes % 60);
    // Always "/", whatever separator the last date text read set.
    xText = ::FormatDate(x, "d") + "/" + ::FormatDate(x, "m") + "/" + ::FormatDate(x, "yy") + b;
  } else {
    xText = DateToStr(x);
  }
  return XTitle + "  " + xText + "\r" + YTitle + "  " + value(y);
}
