// The layout of one drawing and the frame, axes, titles and legend.
#include <algorithm>
#include <charconv>
#include <cmath>
#include <limits>
#include <string>
#include <vector>

#include "Axes.h"
#include "AxisScale.h"
#include "DateTime.h"
#include "Markers.h"
#include "NumberFormat.h"
#include "TextUtils.h"

namespace {
// cos 45 degrees, for every label written at 45 degrees.
constexpr double K45 = 0.7072135785007072;
// No axis shows more ticks than this: a count from a tiny interval would
// otherwise draw millions of ticks.
constexpr int MaxTickCount = 1000;
// Tick labels: at most this many characters where decimals can be dropped,
// and at most this many decimals.
constexpr size_t MaxTickLabelLength = 10;
constexpr int MaxTickDecimals = 15;
constexpr int SmallestPlotWidth = 100;  // narrower plots get no legend or side titles
constexpr int SmallestPlotHeight = 10;
// A long title is made smaller down to this size before it is wrapped.
constexpr int ReadableTitleSize = 8;
// A wrapped title takes at most this many lines and this share of the
// box's height; beyond them it is made smaller still.
constexpr size_t MaxTitleLines = 3;
constexpr double MaxTitleShare = 0.2;

int Round(double v) { return RoundPixel(v); }
int Ticks(int n) { return std::min(n, MaxTickCount); }

void DottedLine(TCanvas& c, int x1, int y1, int x2, int y2) {
  const TPenStyle saved = c.Pen.Style;
  c.Pen.Style = TPenStyle::psDot;
  c.DrawLine(x1, y1, x2, y2);
  c.Pen.Style = saved;
}

// A tick; zero-length ticks (Inside = 0) draw nothing.
void TickLine(TCanvas& c, int x1, int y1, int x2, int y2) {
  if (x1 == x2 && y1 == y2) return;
  c.DrawLine(x1, y1, x2, y2);
}

void AxisPen(TCanvas& c, TColor color) {
  c.Pen.Color = color;
  c.Pen.Width = 1;
  c.Pen.Style = TPenStyle::psSolid;
}

// Text is written without a background in every case.
template <class F>
void WithClearBrush(TCanvas& c, F draw) {
  const TBrush saved = c.Brush;
  c.Brush.Style = TBrushStyle::bsClear;
  draw();
  c.Brush = saved;
}
}  // namespace

void TextOutPlain(TCanvas& canvas, int x, int y, const std::string& text) {
  WithClearBrush(canvas, [&] { canvas.TextOut(x, y, text); });
}

void TextOutRotated(TCanvas& canvas, int x, int y, int angle, const std::string& text) {
  const TFont saved = canvas.Font;
  canvas.Font.Orientation = angle;
  TextOutPlain(canvas, x, y, text);
  canvas.Font = saved;
}

void TextOutCentred(TCanvas& canvas, int x, int y, const std::string& text) {
  TextOutPlain(canvas, x - canvas.TextWidth(text) / 2, y, text);
}

void TextOutRight(TCanvas& canvas, int x, int y, const std::string& text) {
  TextOutPlain(canvas, x - canvas.TextWidth(text), y, text);
}

std::string TAxes::TickLabel(double v, int decimals) {
  int d = std::max(decimals, 0);
  std::string s = Trim(FormatNumber(v, d, 18));
  while (s.size() > MaxTickLabelLength && d > 0) s = Trim(FormatNumber(v, --d, 18));
  return s;
}

int TAxes::TrailingZeroCount(int decimals, int n, double min, double max) {
  if (n <= 1) return decimals;
  n = Ticks(n);
  const int d = std::max(decimals, 0);
  int fewest = d;
  for (int j = 0; j < n; ++j) {
    // The zeros at the end of the label written with all d decimals (a
    // shortened label's missing decimals count as zeros).
    const std::string s = TickLabel(min + (max - min) * j / (n - 1), d);
    const size_t point = s.find('.');
    int digits = 0;
    if (point != std::string::npos) {
      const size_t last = s.find_last_not_of('0');
      digits = last > point ? static_cast<int>(last - point) : 0;
    }
    fewest = std::min(fewest, d - digits);
  }
  return std::min(fewest, decimals);
}

int TAxes::TickDecimals(int decimals, bool dropZeros, int n, double min, double max) {
  const int start = std::clamp(decimals, 0, MaxTickDecimals);
  if (n <= 1) return dropZeros ? decimals - TrailingZeroCount(decimals, n, min, max) : start;
  n = Ticks(n);
  const double step = (max - min) / (n - 1);
  auto truthful = [&](int d) {
    for (int j = 0; j < n; ++j) {
      const double v = min + (max - min) * j / (n - 1);
      const std::string label = TickLabel(v, d);
      double shown = 0;
      std::from_chars(label.data(), label.data() + label.size(), shown);
      if (!(std::fabs(shown - v) <= std::fabs(step) / 100)) return false;
    }
    return true;
  };
  int d = start;
  if (std::isfinite(step) && step != 0) {
    while (d < MaxTickDecimals && !truthful(d)) ++d;
    // Labels that no number of decimals makes true (too long a number)
    // keep the decimals asked for.
    if (!truthful(d)) d = start;
  }
  return dropZeros ? d - TrailingZeroCount(d, n, min, max) : d;
}

int TAxes::TickLabelWidth(TCanvas& canvas, int decimals, double min, double max) {
  auto width = [&](double v) {
    const std::string label = TickLabel(std::fabs(v), decimals);
    const std::string s = (label + "-M").substr(0, std::max(label.size(), MaxTickLabelLength));
    return canvas.TextWidth(s);
  };
  return std::max(width(min), width(max));
}

int TAxes::FontHeightPixels(TCanvas& canvas) const {
  return std::abs(Round(canvas.Font.Size * canvas.PixelsPerInch() / 72.0));
}

int TAxes::LegendCount() {
  const int n = LegendNames.Length();
  if (n == 0 || FunctionText.find_first_not_of(' ') == std::string::npos) return n;
  // The user function's entry, the last one, names a curve only when the
  // function can be read.
  CompileFunction();
  return Function ? n : n - 1;
}

void TAxes::MeasureLegend(TCanvas& canvas) {
  const double u = LayoutUnit;
  int size = Utf8Length(LegendTitle);
  const int count = LegendCount();
  for (int i = 0; i < count; ++i) size = std::max(size, Utf8Length(LegendNames[i]));
  LegendSize = size;
  // The names are written plain from round(7u) into the frame, the title
  // in bold above it, both at the legend's size.
  const TFont saved = canvas.Font;
  canvas.Font.Size = LegendFontSize;
  canvas.Font.Style = 0;
  int names = 0;
  for (int i = 0; i < count; ++i) names = std::max(names, canvas.TextWidth(LegendNames[i]));
  canvas.Font.Style = fsBold;
  const int title = canvas.TextWidth(LegendTitle);
  canvas.Font = saved;
  // As much room after the names as the line samples leave before them.
  LegendFrameWidth = Round(7 * u) + names + Round(1.5 * u);
  LegendRoom = std::max(title, count > 0 ? LegendFrameWidth : 0);
}

void TAxes::Draw(TCanvas& canvas, int left, int top, int width, int height) {
  TDrawMessageScope messages;
  try {
    Layout(canvas, left, top, width, height);
    DrawContents();
  } catch (const std::exception& e) {
    // Nothing may leave a paint; the message is shown after it.
    ReportDrawMessage(e.what(), TMsgDlgType::mtError);
  }
  PlotCanvas = nullptr;
  for (const auto& m : messages.Messages())
    if (std::find(PendingMessages.begin(), PendingMessages.end(), m) == PendingMessages.end())
      PendingMessages.push_back(m);
}

void TAxes::Layout(TCanvas& canvas, int left, int top, int width, int height) {
  LayoutUnit = std::min(width / 80.0, height / 50.0);
  const double u = LayoutUnit;
  Ticklength = std::max(1, Round(1.3 * u));
  MarkerSize = Round(PointSize * MarkerScale);
  const int tl = Ticklength;
  PlotCanvas = &canvas;
  // Text is placed by its top-left corner; centring is computed here.
  canvas.TextAlign = TA_LEFT | TA_TOP;
  BoxLeft = left + 2 * tl;
  BoxTop = top + 2 * tl;
  BoxWidth = width - 4 * tl;
  BoxHeight = height - 4 * tl;
  BoxRight = left + BoxWidth;
  BoxBottom = top + BoxHeight;
  canvas.Brush.Color = clWhite;
  canvas.Brush.Style = TBrushStyle::bsSolid;
  canvas.FillRect(Rect(left, top, left + width, top + height));
  LayoutMargins(canvas);
  XScale = ScaleFor(PlotRect.Right, PlotRect.Left, XMin, XMax);
  YScale = ScaleFor(PlotRect.Bottom, PlotRect.Top, YMin, YMax);
  ZScale = ScaleFor(PlotRect.Bottom, PlotRect.Top, ZMin, ZMax);
}

void TAxes::LayoutMargins(TCanvas& canvas) {
  const double u = LayoutUnit;
  const int tl = Ticklength;
  XTrimDecimals = XDecimals - TickDecimals(XDecimals, autoDecimals && !XFixedDecimals, XTick, XMin, XMax);
  YTrimDecimals = YDecimals - TickDecimals(YDecimals, autoDecimals && !YFixedDecimals, YTick, YMin, YMax);
  ZTrimDecimals = ZDecimals - TickDecimals(ZDecimals, autoDecimals && !ZFixedDecimals, ZTick, ZMin, ZMax);
  canvas.Font.Name = "Arial";
  canvas.Font.Style = 0;
  canvas.Font.Orientation = 0;
  canvas.Font.Color = ShowColor ? TextColor : clBlack;
  int titleSize = TitleFontSize;
  const std::vector<std::string> titleLines = TitleLines(canvas, titleSize);
  canvas.Font.Style = 0;
  // One line keeps the height of the title's own size; wrapped lines are
  // spaced at the size they are drawn in.
  const int titleLineHeight = TitleLineHeight(canvas, titleLines.size() > 1 ? titleSize : TitleFontSize);
  const int titleHeight = titleLineHeight * static_cast<int>(std::max<size_t>(1, titleLines.size()));
  canvas.Font.Size = AxesFontSize;
  const int h = canvas.TextHeight("M");

  PlotLeft = BoxLeft + TickLabelWidth(canvas, YDecimals - YTrimDecimals, YMin, YMax) + 2 * h + tl;
  const int z =
      ZTitle.empty() ? 0 : TickLabelWidth(canvas, ZDecimals - ZTrimDecimals, ZMin, ZMax) + Round(1.5 * h);
  MeasureLegend(canvas);
  if (Legend) {
    // The room a legend always had, and more where its frame and title,
    // measured as drawn, need it: the names stood past the frame and were
    // cut at the graph's edge on a large graph.
    canvas.Font.Size = LegendFontSize;
    const int w = canvas.TextWidth("Q") * LegendSize;
    PlotRight = BoxLeft + BoxWidth - z - std::max(Round(6 * u) + w, Round(3 * u) + LegendRoom);
  } else {
    PlotRight = BoxLeft + BoxWidth - tl - 2 * h - z;
  }
  canvas.Font.Size = AxesFontSize;
  LegendX = Round(3 * u) + PlotRight + z;

  // The label overlap tests need this drawing's horizontal extent.
  PlotRect.Left = PlotLeft + 1;
  PlotRect.Right = PlotRight;
  const int n = Categories.Length();
  BarFraction = n > 0 ? 1 / (BarSep + n * (BarSep + 1)) : 0;
  // A seasonal graph draws its categories on its date axis, so they are
  // measured there.
  const bool dateLabels = DateAxis && (!Xlabel || GraphKind == gkSeasonal);
  if (dateLabels)
    AngledLabels = DateLabelsOverlap(canvas);
  else if (Xlabel)
    AngledLabels = CategoryLabelsOverlap(canvas);
  else
    AngledLabels = false;
  if (AngledXLabels) AngledLabels = true;
  // Turned date labels hang below the axis; the X title goes under them
  // with half a line between.
  const bool angledDates = AngledLabels && dateLabels;
  DateLabelStep = angledDates ? AngledDateLabelStep(canvas) : 1;

  PlotTop = Title.empty() ? BoxTop : Round(u) + BoxTop + titleHeight;
  PlotTop += Round(2 * u);
  const int dateDepth = angledDates ? AngledDateLabelDepth(canvas) : 0;
  // Turned category labels take the room of the widest one, and the X
  // title its line under them only when there is one: sized by the first
  // label with three lines besides, a seasonal box plot's labels left the
  // lower third of its tile empty, and a longer label ran over the title.
  const bool angledCategories = AngledLabels && !angledDates && Xlabel && n > 0;
  const int categoryDepth = angledCategories ? AngledCategoryLabelDepth(canvas) : 0;
  const int xTitleRoom = Trim(XTitle).empty() ? 0 : h + h / 2;
  PlotBottom = BoxTop + BoxHeight - 3 * h - tl;
  if (angledDates)
    PlotBottom = BoxTop + BoxHeight - tl - dateDepth - h - h / 2;
  else if (angledCategories)
    PlotBottom = BoxTop + BoxHeight - tl - categoryDepth - xTitleRoom;
  PlotRect = Rect(PlotLeft + 1, PlotTop + 1, PlotRight, PlotBottom);

  const bool roomForSideTitles =
      PlotRight - PlotLeft > SmallestPlotWidth && PlotBottom - PlotTop > SmallestPlotHeight;
  if (!YTitle.empty() && roomForSideTitles) {
    const int w = canvas.TextWidth(YTitle);
    TextOutRotated(canvas, Round(u / 2) + BoxLeft, PlotTop + (w + PlotBottom - PlotTop) / 2, 900, YTitle);
  }
  if (!ZTitle.empty() && roomForSideTitles) {
    const TSize e = canvas.TextExtent(ZTitle);
    TextOutRotated(canvas, TickLabelWidth(canvas, ZDecimals - ZTrimDecimals, ZMin, ZMax) + 2 * e.cy + PlotRight,
                   PlotTop + (PlotBottom - PlotTop - e.cx) / 2, 2700, ZTitle);
  }
  if (!XTitle.empty()) {
    const int x = (PlotLeft + PlotRight) / 2 - canvas.TextWidth(XTitle) / 2;
    const int y = angledDates        ? PlotBottom + tl + dateDepth + h / 2
                  : angledCategories ? PlotBottom + categoryDepth + h / 2
                                     : 2 * FontHeightPixels(canvas) + PlotBottom + tl;
    TextOutPlain(canvas, x, y, Trim(XTitle));
  }
  if (!Title.empty()) {
    canvas.Font.Size = titleSize;
    canvas.Font.Style = fsBold;
    int w = 0;
    for (const std::string& line : titleLines) w = std::max(w, canvas.TextWidth(line));
    // Over the plot, or over the whole box when it would pass either edge.
    int x = (PlotRight + PlotLeft) / 2;
    if (x - w / 2 < BoxLeft || x + (w + 1) / 2 > BoxRight) x = (BoxLeft + BoxRight) / 2;
    for (size_t i = 0; i < titleLines.size(); ++i)
      TextOutCentred(canvas, x, Round(u / 27) + BoxTop + static_cast<int>(i) * titleLineHeight, titleLines[i]);
    canvas.Font.Size = AxesFontSize;
    canvas.Font.Style = 0;
  }
  canvas.Brush.Style = TBrushStyle::bsClear;
}

std::vector<std::string> TAxes::TitleLines(TCanvas& canvas, int& size) {
  std::vector<std::string> lines;
  if (Title.empty()) return lines;
  const int room = Round(0.9 * BoxWidth);
  // Measured in the bold it is drawn in, so that it fits the box.
  size = TitleFontSize;
  canvas.Font.Size = size;
  canvas.Font.Style = fsBold;
  auto smaller = [&](int floor) {
    const int next = Round(0.75 * size);
    if (next == size || next < floor) return false;
    size = next;
    canvas.Font.Size = size;
    return true;
  };
  // A long title (a seasonal box plot's group and period) first shrinks to
  // a readable size, then goes onto lines: wrapped at the title's own size
  // it took a tile's plot, shrunk to one line it was a few pixels high.
  while (canvas.TextWidth(Title) > room && smaller(std::min(ReadableTitleSize, TitleFontSize))) {
  }
  if (canvas.TextWidth(Title) <= room) return {Title};
  const double share = MaxTitleShare * BoxHeight;
  do {
    if (canvas.TextWidth(Title) <= room) return {Title};
    lines.clear();
    std::string line;
    bool fits = true;
    for (size_t start = 0; start < Title.size();) {
      size_t end = Title.find(' ', start);
      if (end == std::string::npos) end = Title.size();
      const std::string word = Title.substr(start, end - start);
      start = end + 1;
      if (word.empty()) continue;
      const std::string longer = line.empty() ? word : line + " " + word;
      if (line.empty() || canvas.TextWidth(longer) <= room) {
        line = longer;
      } else {
        lines.push_back(line);
        line = word;
      }
      fits = fits && canvas.TextWidth(line) <= room;
    }
    if (!line.empty()) lines.push_back(line);
    if (fits && lines.size() <= MaxTitleLines && TitleLineHeight(canvas, size) * static_cast<double>(lines.size()) <= share)
      return lines;
    // A word wider than the box, or too many lines: smaller still.
  } while (smaller(0));
  return {Title};
}

int TAxes::TitleLineHeight(TCanvas& canvas, int size) {
  const int savedSize = canvas.Font.Size;
  const unsigned savedStyle = canvas.Font.Style;
  canvas.Font.Size = size;
  canvas.Font.Style = 0;
  const int h = canvas.TextHeight("M");
  canvas.Font.Size = savedSize;
  canvas.Font.Style = savedStyle;
  return h;
}

void TAxes::CategorySlot(int i, int& left, int& right, int& mid) const {
  left = XToPixel(BarFraction * ((i + 1) * BarSep + i)) - 1;
  right = XToPixel(BarFraction * ((i + 1) * BarSep + i + 1)) - 1;
  mid = Round((left + right) / 2.0);
}

bool TAxes::CategoryLabelsOverlap(TCanvas& canvas) {
  const int n = Categories.Length();
  if (n == 0) return false;
  XScale = ScaleFor(PlotRect.Right, PlotRect.Left, XMin, XMax);
  auto centre = [&](int i) {
    const double start = BarFraction * (BarSep + i * (BarSep + 1));
    return (XToPixel(start) + XToPixel(start + BarFraction) - 1) / 2;
  };
  int rightEnd = centre(0) + canvas.TextWidth(Categories[0]) / 2;
  for (int i = 1; i < n; ++i) {
    const int w = canvas.TextWidth(Categories[i]);
    if (centre(i) - w / 2 < rightEnd) return true;
    rightEnd = centre(i) + w / 2;
  }
  return false;
}

std::vector<TDateTime> TAxes::DateTicks() const {
  std::vector<TDateTime> ticks;
  if (GraphKind == gkSeasonal) {
    const int n = Categories.Length();
    if (n > 0 && CategoryDates.Length() == n) {
      // Each season's label at its start on the axis the points use; spread
      // evenly, mid-February values stood left of "February".
      for (double d : CategoryDates)
        if (d >= XMin && d <= XMax) ticks.push_back(d);
      std::sort(ticks.begin(), ticks.end());
      return ticks;
    }
    for (int i = 0; i < n; ++i) ticks.push_back(n == 1 ? XMin : i * (XMax - XMin) / (n - 1) + XMin);
    return ticks;
  }
  const int step = std::max(1, DateStepCount);
  double last = -1e300;
  for (int b = 0; last < XMax && static_cast<int>(ticks.size()) < MaxTickCount; ++b) {
    double tick;
    if (DateStep == dsDays) {
      tick = XMin + static_cast<double>(b) * step;
    } else if (DateStep == dsMonths) {
      const int m = b * step + DateStartMonth;
      int month = m % 12;
      if (month == 0) month = 12;
      int year = DateStartYear + m / 12;
      if (m % 12 <= 0) --year;
      if (year < 1 || year > 9999) break;
      tick = EncodeDate(year, month, 1);
    } else if (DateStep == dsYears) {
      const int year = DateStartYear + b * step;
      if (year < 1 || year > 9999) break;
      tick = EncodeDate(year, 1, 1);
    } else {
      break;
    }
    last = tick;
    if (tick < XMin) continue;
    if (tick > XMax) break;
    ticks.push_back(tick);
  }
  return ticks;
}

std::string TAxes::DateTickLabel(size_t p, TDateTime tick) const {
  if (GraphKind != gkSeasonal) return FormatDate(tick, DateFormat);
  if (CategoryDates.Length() == Categories.Length()) {
    for (int i = 0; i < CategoryDates.Length(); ++i)
      if (CategoryDates[i] == tick) return Categories[i];
    return {};
  }
  const int i = static_cast<int>(p);
  return i < Categories.Length() ? Categories[i] : std::string();
}

int TAxes::AngledDateLabelDepth(TCanvas& canvas) {
  const auto ticks = DateTicks();
  int widest = 0;
  for (size_t p = 0; p < ticks.size(); ++p) widest = std::max(widest, canvas.TextWidth(DateTickLabel(p, ticks[p])));
  return Round((widest + canvas.TextHeight("M")) * K45) + 1;
}

int TAxes::AngledCategoryLabelDepth(TCanvas& canvas) const {
  // A label turned about its start hangs its width and one and a half of
  // its height times sin 45 below the axis (DrawCategoryAxis).
  int widest = 0;
  for (const std::string& label : Categories) widest = std::max(widest, canvas.TextWidth(label));
  return Round((widest + 1.5 * canvas.TextHeight("M")) * K45) + 2;
}

bool TAxes::DateLabelsOverlap(TCanvas& canvas) {
  XScale = ScaleFor(PlotRect.Right, PlotRect.Left, XMin, XMax);
  // The labels are centred on their ticks, and two that meet read as one
  // ("1/02/141/11/14"): each must stand clear of the last by a digit.
  const int gap = canvas.TextWidth("0");
  int rightEnd = -9999;
  const auto ticks = DateTicks();
  for (size_t i = 0; i < ticks.size(); ++i) {
    const int x = XToPixel(ticks[i]) - 1;
    const std::string label = DateTickLabel(i, ticks[i]);
    const int w = canvas.TextWidth(label);
    if (x - w / 2 < rightEnd + gap) return true;
    rightEnd = x - w / 2 + w;
  }
  return false;
}

int TAxes::AngledDateLabelStep(TCanvas& canvas) {
  XScale = ScaleFor(PlotRect.Right, PlotRect.Left, XMin, XMax);
  const auto ticks = DateTicks();
  if (ticks.size() < 2) return 1;
  int closest = std::numeric_limits<int>::max();
  for (size_t i = 1; i < ticks.size(); ++i)
    closest = std::min(closest, XToPixel(ticks[i]) - XToPixel(ticks[i - 1]));
  // Parallel lines turned 45 degrees need their height over sin 45 of room
  // along the axis, and a pixel between them.
  const int needed = static_cast<int>(std::ceil(canvas.TextHeight("M") / K45)) + 1;
  if (closest >= needed) return 1;
  if (closest <= 0) return static_cast<int>(ticks.size());
  return (needed + closest - 1) / closest;
}

void TAxes::DrawFrame(TCanvas& canvas) {
  if (ShowColor) {
    if (BackGroundColor == clNone) {
      canvas.Brush.Color = clWhite;
      canvas.Brush.Style = TBrushStyle::bsClear;
    } else {
      canvas.Brush.Color = BackGroundColor;
      canvas.Brush.Style = TBrushStyle::bsSolid;
    }
    canvas.FillRect(Rect(PlotLeft, PlotTop, PlotRight + 1, PlotBottom + 1));
  }
  AxisPen(canvas, AxisPenColor());
  canvas.MoveTo(PlotLeft, PlotTop);
  canvas.LineTo(PlotLeft, PlotBottom);
  canvas.LineTo(PlotRight, PlotBottom);
  canvas.LineTo(PlotRight, PlotTop);
  canvas.LineTo(PlotLeft, PlotTop);
  canvas.Brush.Style = TBrushStyle::bsClear;
}

void TAxes::DrawXAxis(TCanvas& canvas) {
  if (Xlabel || XTick < 2) {
    // Category labels without changing the X range.
    const double savedMin = XMin, savedMax = XMax;
    DrawCategoryAxis(canvas);
    XMin = savedMin;
    XMax = savedMax;
    XScale = ScaleFor(PlotRect.Right, PlotRect.Left, XMin, XMax);
    return;
  }
  AxisPen(canvas, AxisPenColor());
  const int n = Ticks(XTick);
  const double step = (XMax - XMin) / (n - 1);
  if (ShowXGrid)
    for (int i = 1; i <= n - 2; ++i) {
      const int x = XToPixel(XMin + i * step) - 1;
      DottedLine(canvas, x, PlotTop + 1, x, PlotBottom - 1);
    }
  const int fh = FontHeightPixels(canvas);
  for (int i = 0; i < n; ++i) {
    const int x = XToPixel(XMin + i * step) - 1;
    if (ShowXTicks && Inside != 0 && ((i > 0 && i < n - 1) || Inside == 1))
      TickLine(canvas, x, PlotBottom, x, PlotBottom + Ticklength * Inside);
    TextOutCentred(canvas, x, fh / 2 + PlotBottom + Ticklength,
                   TickLabel(XMin + (XMax - XMin) * i / (n - 1), XDecimals - XTrimDecimals));
  }
  if (n > 1 && ShowXTicks) {
    const int m = NiceIntervalCount(step, 0);
    const int span = PlotRight - PlotLeft;
    for (int i = 0; i <= n - 2; ++i)
      for (int j = 1; j <= m - 1; ++j) {
        const int x = span * i / (n - 1) + PlotLeft + (span / (n - 1)) * j / m;
        TickLine(canvas, x, PlotBottom, x, PlotBottom + Round(0.6 * Ticklength) * Inside);
      }
  }
}

void TAxes::DrawCategoryAxis(TCanvas& canvas) {
  XMin = 0;
  XMax = 1;
  XScale = ScaleFor(PlotRect.Right, PlotRect.Left, XMin, XMax);
  const int y0 = YToPixel(YMin);
  for (int i = 0; i < Categories.Length(); ++i) {
    const double start = BarFraction * (BarSep + i * (BarSep + 1));
    const int c = (XToPixel(start) + XToPixel(start + BarFraction) - 1) / 2;
    const std::string& label = Categories[i];
    if (AngledLabels) {
      const TSize e = canvas.TextExtent(label);
      const int d = Round(e.cx * K45 + e.cy * K45 / 2);
      TextOutRotated(canvas, c - d, y0 + d + 1, 450, label);
    } else {
      TextOutCentred(canvas, c, y0 + 1, label);
    }
  }
}

void TAxes::DrawDateAxis(TCanvas& canvas) {
  AxisPen(canvas, AxisPenColor());
  const auto ticks = DateTicks();
  const int fh = FontHeightPixels(canvas);
  for (size_t p = 0; p < ticks.size(); ++p) {
    const int x = XToPixel(ticks[p]) - 1;
    // Every label has its tick and grid line; only a date on the frame is
    // one of its ends. (Counted against the numeric axis' tick count, the
    // dates past it went without: a yearly interval of 10 left 1921 to
    // 1961 bare.)
    const bool inner = ticks[p] > XMin && ticks[p] < XMax;
    if (ShowXGrid && inner) DottedLine(canvas, x, PlotTop + 1, x, PlotBottom - 1);
    if (ShowXTicks && Inside != 0 && (inner || Inside == 1))
      TickLine(canvas, x, PlotBottom, x, PlotBottom + Ticklength * Inside);
    if (p % static_cast<size_t>(std::max(1, DateLabelStep)) != 0) continue;
    const std::string label = DateTickLabel(p, ticks[p]);
    if (AngledLabels) {
      // Hung from its tick: the label's end stands just under the tick and
      // the label runs down to the left, clear of the plot and inside the
      // room the layout made (it was centred on the axis line, half of it
      // over the plot, and the last one ran past the frame).
      const TSize e = canvas.TextExtent(label);
      TextOutRotated(canvas, x - Round(e.cx * K45 + e.cy * K45 / 2), PlotBottom + Ticklength + 1 + Round(e.cx * K45),
                     450, label);
    } else {
      TextOutCentred(canvas, x, fh / 2 + PlotBottom + Ticklength, label);
    }
  }
}

void TAxes::DrawYAxis(TCanvas& canvas) {
  if (YTick <= 1) return;
  AxisPen(canvas, AxisPenColor());
  const int n = Ticks(YTick);
  const double step = (YMax - YMin) / (n - 1);
  if (ShowYGrid)
    for (int i = 1; i <= n - 2; ++i) {
      const int y = YToPixel(YMin + i * step);
      DottedLine(canvas, PlotLeft + 1, y, PlotRight - 1, y);
    }
  const int fh = FontHeightPixels(canvas);
  for (int i = 0; i < n; ++i) {
    const int y = YToPixel(YMin + (YMax - YMin) * i / (n - 1));
    TextOutRight(canvas, PlotLeft - fh / 2 - Ticklength, y - fh / 2,
                 TickLabel(YMin + (YMax - YMin) * i / (n - 1), YDecimals - YTrimDecimals));
    if (ShowYTicks && Inside != 0 && ((i > 0 && i < n - 1) || Inside == 1))
      TickLine(canvas, PlotLeft - Ticklength * Inside, y, PlotLeft, y);
  }
  if (ShowYTicks && Inside != 0) {
    const int m = NiceIntervalCount(step, 0);
    const int span = PlotBottom - PlotTop;
    for (int i = 0; i <= n - 2; ++i) {
      // Every minor tick of an interval sits at the interval's middle.
      const int y = PlotBottom - (span * i / (n - 1) + (span / (n - 1)) / 2);
      for (int j = 1; j <= m - 1; ++j)
        TickLine(canvas, PlotLeft - Round(0.6 * Ticklength) * Inside, y, PlotLeft, y);
    }
  }
}

void TAxes::DrawZAxis(TCanvas& canvas) {
  if (ZTick <= 1) return;
  AxisPen(canvas, AxisPenColor());
  const int n = Ticks(ZTick);
  const double step = (ZMax - ZMin) / (n - 1);
  const int fh = FontHeightPixels(canvas);
  for (int i = 0; i < n; ++i) {
    const double v = ZMin + (ZMax - ZMin) * i / (n - 1);
    const int y = ZToPixel(v);
    TextOutPlain(canvas, PlotRight + fh / 2 + Ticklength, y - fh / 2, TickLabel(v, ZDecimals - ZTrimDecimals));
    if (ShowYTicks && Inside != 0 && ((i > 0 && i < n - 1) || Inside == 1))
      TickLine(canvas, PlotRight + Ticklength * Inside, y, PlotRight, y);
  }
  if (ShowYTicks && Inside != 0) {
    const int m = NiceIntervalCount(step, 0);
    const int span = PlotBottom - PlotTop;
    for (int i = 0; i <= n - 2; ++i) {
      const int y = PlotBottom - (span * i / (n - 1) + (span / (n - 1)) / 2);
      for (int j = 1; j <= m - 1; ++j)
        TickLine(canvas, PlotRight + Round(0.6 * Ticklength) * Inside, y, PlotRight, y);
    }
  }
}

void TAxes::DrawLegendFrame(TCanvas& canvas, int count) {
  const double u = LayoutUnit;
  AxisPen(canvas, AxesColor);
  canvas.Font.Size = LegendFontSize;
  canvas.Font.Style = fsBold;
  const int d = Round(std::max(MarkerSize, canvas.TextHeight("M")) * 1.2);
  LegendY = (PlotTop + PlotBottom) / 2 - (count * d) / 2;
  TextOutPlain(canvas, LegendX, LegendY - Round(d * 1.5), LegendTitle);
  canvas.Font.Style = 0;
  canvas.Brush.Color = BackGroundColor == clNone ? clWhite : BackGroundColor;
  canvas.Brush.Style = BackGroundColor == clNone ? TBrushStyle::bsClear : TBrushStyle::bsSolid;
  canvas.Rectangle(LegendX, LegendY, LegendX + LegendFrameWidth, LegendY + 2 * Round(u) + count * (d + 1));
  LegendY += Round(u) + d / 2;
}

void TAxes::DrawLegendEntry(TCanvas& canvas, const std::string& name, TColor lineColor, TColor fillColor,
                            TColor symbolColor, int symbol) {
  const double u = LayoutUnit;
  canvas.Brush.Style = TBrushStyle::bsClear;
  const int d = Round(std::max(MarkerSize, canvas.TextHeight("M")) * 1.2);
  if (ShowPoints)
    DrawMarker(canvas, LegendX + Round(3 * u), LegendY, symbol, MarkerSize, fillColor, symbolColor, 1, true,
               ShowColor);
  if (canvas.Pen.Color != clNone && (symbol < 0 || !ShowPoints)) {
    const TColor saved = canvas.Pen.Color;
    canvas.Pen.Color = ShowColor ? lineColor : LineColor;
    canvas.Pen.Style = TPenStyle::psSolid;
    canvas.DrawLine(LegendX + Round(1.5 * u), LegendY, LegendX + Round(4.5 * u), LegendY);
    canvas.Pen.Color = saved;
  }
  TextOutPlain(canvas, LegendX + Round(7 * u), LegendY - d / 2, name);
  LegendY += d;
}

void TAxes::DrawLegend(TCanvas& canvas) {
  const int count = LegendCount();
  if (count == 0 || !Legend || PlotRight - PlotLeft < SmallestPlotWidth || PlotBottom - PlotTop < SmallestPlotHeight)
    return;
  DrawLegendFrame(canvas, count);
  auto at = [](const TDynamicIntegerArray& a, int i, TColor fallback) { return i < a.Length() ? a[i] : fallback; };
  for (int i = 0; i < count; ++i)
    DrawLegendEntry(canvas, LegendNames[i], at(LegendLineColors, i, LineColor), at(LegendFillColors, i, PointFillColor),
                    at(LegendSymbolColors, i, LineColor), at(LegendSymbols, i, -1));
  canvas.Font.Size = AxesFontSize;
}

void TAxes::DrawContents() {
  TCanvas& canvas = *PlotCanvas;
  DrawFrame(canvas);
  if (GraphKind == gkBoxPlot || GraphKind == gkEvent)
    DrawCategoryAxis(canvas);
  else if (DateAxis)
    DrawDateAxis(canvas);
  else
    DrawXAxis(canvas);
  DrawYAxis(canvas);
  if (!ZTitle.empty()) DrawZAxis(canvas);
  DrawFunction(canvas, FunctionText);
  if (GraphKind == gkEvent) {
    DrawEventPlot(canvas);
    return;
  }
  if (GraphKind == gkBoxPlot) {
    DrawBoxPlot(canvas);
    return;
  }
  // Shading first, so the observations stay visible on it.
  if (ShowContours && ShowShading) ShadeSurface(canvas);
  if (Showlines) DrawLines(canvas);
  const bool zSeries = !ZTitle.empty() && ZSeries.Length() > 0;
  if (ShowPoints) {
    DrawPoints(canvas);
    if (zSeries) DrawZPoints(canvas);
  }
  if (DateAxis && SeriesLines) DrawSeriesLines(canvas);
  if (DateAxis && ShowTrendLine) DrawTrendLine(canvas);
  DrawOverlays(canvas, false);
  if (zSeries) {
    if (DateAxis && SeriesLines) DrawZSeriesLines(canvas);
    DrawOverlays(canvas, true);
  }
  // The shading went under the points above.
  if (ShowContours) DrawContours(canvas, ContourLevels, ContourDecimals, ContourMin, ContourStep, false);
  if (Legend) DrawLegend(canvas);
}
