#include "Axes.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <iterator>
#include <utility>
#include <string>
#include <vector>

#include "AllDefs.h"
#include "AxisScale.h"
#include "CellValues.h"
#include "DateTime.h"
#include "TestCanvas.h"
#include "Tolerance.h"

namespace {
// The settings a graph control gives its graph object.
void LikeNewGraph(TAxes& a) {
  a.Barwidth = -1;
  a.ShowColor = true;
  a.Showsamplesize = true;
  a.XTick = a.YTick = 6;
  a.XTitle = "Predicted";
  a.YTitle = "Observed";
  a.TitleFontSize = 12;
  a.LegendFontSize = 7;
  a.ContourLabelFontSize = 7;
  a.AxesFontSize = 10;
}

int CountPrefix(const TTestCanvas& c, const std::string& prefix) {
  return static_cast<int>(std::count_if(c.Calls.begin(), c.Calls.end(),
                                        [&](const std::string& s) { return s.rfind(prefix, 0) == 0; }));
}

bool Has(const TTestCanvas& c, const std::string& call) {
  return std::find(c.Calls.begin(), c.Calls.end(), call) != c.Calls.end();
}

bool HasText(const TTestCanvas& c, const std::string& prefix) {
  return std::any_of(c.Calls.begin(), c.Calls.end(), [&](const std::string& s) { return s.rfind(prefix, 0) == 0; });
}

// The layout fields of the latest drawing, one line.
std::string LayoutDump(const TAxes& a) {
  return "u=" + std::to_string(int(a.LayoutUnit)) + " TL=" + std::to_string(a.Ticklength) + " box=" +
         std::to_string(a.BoxLeft) + "," + std::to_string(a.BoxTop) + "," + std::to_string(a.BoxWidth) + "x" +
         std::to_string(a.BoxHeight) + " plot=" + std::to_string(a.PlotLeft) + "," + std::to_string(a.PlotTop) +
         "," + std::to_string(a.PlotRight) + "," + std::to_string(a.PlotBottom) +
         " legendX=" + std::to_string(a.LegendX) + " trims=" + std::to_string(a.XTrimDecimals) +
         std::to_string(a.YTrimDecimals) + std::to_string(a.ZTrimDecimals) +
         " angled=" + std::to_string(a.AngledLabels);
}

TEST(AxesLayout, ExamplesOnTheFixedMetricsCanvas) {
  // Fixed metrics at 96 ppi: the axes font (10 pt) is 13 pixels high and 6
  // wide per character, the legend font (7 pt) 9 and 4.
  TAxes a;
  LikeNewGraph(a);
  TTestCanvas c;
  a.Draw(c, 0, 0, 800, 500);
  // u = 10, TL = 13; labels "0.0".."1.0" (two trailing zeros trimmed) are
  // 30 pixels wide with "-M", so PlotLeft = 26 + 30 + 2 x 13 + 13.
  EXPECT_EQ(LayoutDump(a), "u=10 TL=13 box=26,26,748x448 plot=95,46,690,422 legendX=720 trims=222 angled=0");
  EXPECT_EQ(a.PlotRect, Rect(96, 47, 690, 422));
  EXPECT_DOUBLE_EQ(a.XScale, 595);
  EXPECT_DOUBLE_EQ(a.YScale, 376);
  EXPECT_TRUE(Has(c, "FillRect 0,0,800,500 brush=FFFFFF"));
  EXPECT_TRUE(HasText(c, "Text 31,258 \"Observed\""));  // turned, centred on the plot height
  EXPECT_TRUE(HasText(c, "Text 365,461 \"Predicted\""));
  EXPECT_TRUE(HasText(c, "Text 86,441 \"0.0\""));  // first X label, centred under its tick
  EXPECT_EQ(a.PlotCanvas, nullptr);  // no canvas kept after the drawing
  EXPECT_TRUE(a.PendingMessages.empty());

  TAxes small;
  LikeNewGraph(small);
  TTestCanvas c2;
  small.Draw(c2, 0, 0, 80, 50);
  EXPECT_EQ(small.LayoutUnit, 1);
  EXPECT_EQ(small.Ticklength, 1);
  // A plot narrower than 100 pixels gets no Y title and no legend.
  auto mentions = [](const TTestCanvas& c, const std::string& text) {
    return std::any_of(c.Calls.begin(), c.Calls.end(),
                       [&](const std::string& s) { return s.find(text) != std::string::npos; });
  };
  EXPECT_FALSE(mentions(c2, "\"Observed\""));
  EXPECT_TRUE(mentions(c2, "\"Predicted\""));
  small.AddSeries("Series", clRed, clRed, 0);
  TTestCanvas c3;
  small.Draw(c3, 0, 0, 80, 50);
  EXPECT_FALSE(mentions(c3, "\"Legend\""));
}

// The turned labels' lowest point and the X title's top, from the drawing.
struct TTurnedLabels {
  int LabelsBottom = 0, TitleTop = -1, Count = 0;
};
TTurnedLabels TurnedLabels(TTestCanvas& c, const TAxes& a) {
  TTurnedLabels t;
  c.Font.Size = a.AxesFontSize;
  c.Font.Style = 0;
  for (const std::string& call : c.Calls) {
    int x, y;
    char text[64];
    if (std::sscanf(call.c_str(), "Text %d,%d \"%63[^\"]\"", &x, &y, text) != 3) continue;
    if (std::string(text) == a.XTitle) t.TitleTop = y;
    if (call.find("angle=450") == std::string::npos) continue;
    ++t.Count;
    // Turned about its start, a label's height hangs down to the right.
    t.LabelsBottom = std::max(t.LabelsBottom, y + static_cast<int>(std::ceil(c.TextHeight(text) * 0.7072135785007072)));
  }
  return t;
}

TEST(AxesLayout, OverlappingCategoryLabelsTurn) {
  // The room below the plot was sized by the first label: a longer one
  // after it ran over the X title.
  TAxes a;
  LikeNewGraph(a);
  a.GraphKind = gkBoxPlot;
  a.Xlabel = true;
  a.Legend = false;
  a.Categories = {"Weir", "Downstream of the weir", "Tributary"};
  TTestCanvas c;
  a.Draw(c, 0, 0, 400, 300);
  EXPECT_TRUE(a.AngledLabels);
  const TTurnedLabels t = TurnedLabels(c, a);
  EXPECT_EQ(t.Count, 3);
  EXPECT_LT(t.LabelsBottom, t.TitleTop);
  EXPECT_LE(t.TitleTop + c.TextHeight(a.XTitle), a.BoxTop + a.BoxHeight);
  a.Categories = {"A", "B", "C"};
  a.Draw(c, 0, 0, 400, 300);
  EXPECT_FALSE(a.AngledLabels);
}

// Turned date labels were centred on the axis line, half of each over the
// plot, and on tiled plots ran past the graph's edge. They hang below the
// plot, above the X title, inside the graph.
TEST(AxesLayout, TurnedDateLabelsHangBelowThePlotInsideTheGraph) {
  constexpr double k = 0.7072135785007072;
  for (const auto& [width, height] : {std::pair{280, 200}, {350, 250}, {800, 500}}) {
    SCOPED_TRACE(std::to_string(width) + "x" + std::to_string(height));
    TAxes a;
    LikeNewGraph(a);
    a.DateAxis = true;
    a.XTitle = "Date";
    a.XValues = TDynamicDoubleArray{EncodeDate(1990, 6, 1), EncodeDate(1995, 1, 1), EncodeDate(2000, 6, 1)};
    a.YSeries = TDynamicDoubleDoublearray(1);
    a.YSeries[0] = TDynamicDoubleArray{1, 2, 3};
    a.AutoScale();
    a.AngledXLabels = true;
    TTestCanvas c;
    const int left = 10, top = 20;
    a.Draw(c, left, top, width, height);
    ASSERT_TRUE(a.AngledLabels);
    c.Font.Size = a.AxesFontSize;
    int titleTop = -1, labels = 0;
    for (const std::string& call : c.Calls) {
      int x, y;
      char text[64];
      if (std::sscanf(call.c_str(), "Text %d,%d \"%63[^\"]\"", &x, &y, text) != 3) continue;
      if (std::string(text) == "Date") titleTop = y;
      if (call.find("angle=450") == std::string::npos) continue;
      ++labels;
      const TSize e = c.TextExtent(text);
      EXPECT_GT(y - e.cx * k, a.PlotBottom) << call;             // the label's top end
      EXPECT_LE(x + (e.cx + e.cy) * k, left + width) << call;    // its right corner
      EXPECT_GE(x, left) << call;
      EXPECT_LE(y + e.cy * k, titleTop < 0 ? 1 << 30 : titleTop) << call;  // its bottom
    }
    EXPECT_GE(labels, 3);
    EXPECT_GT(titleTop, a.PlotBottom);
    EXPECT_LE(titleTop + c.TextHeight("Date"), top + height);
  }
}

// The date labels as drawn below the axis: x, the text and whether turned.
struct TDrawnLabel {
  int X;
  std::string Text;
  bool Turned;
};
std::vector<TDrawnLabel> DateLabels(const TTestCanvas& c, const TAxes& a) {
  std::vector<TDrawnLabel> labels;
  for (const std::string& call : c.Calls) {
    int x, y;
    char text[64];
    if (std::sscanf(call.c_str(), "Text %d,%d \"%63[^\"]\"", &x, &y, text) != 3) continue;
    if (y <= a.PlotBottom || std::string(text) == a.XTitle) continue;
    labels.push_back({x, text, call.find("angle=450") != std::string::npos});
  }
  return labels;
}

// One tile of a four-station plot wrote "1/02/141/11/14": its labels met
// end to end and the overlap test let them stand. And a user's "Monthly, 1"
// on 15 years turned its 180 labels but wrote every one into a black band.
// Level labels stand a character apart; turned ones a line apart, every
// k-th one only.
TEST(AxesLayout, DateLabelsNeitherTouchNorCoverEachOther) {
  auto dated = [](TAxes& a, int y1, int y2) {
    LikeNewGraph(a);
    a.DateAxis = true;
    a.XTitle = "Date";
    a.XValues = TDynamicDoubleArray{EncodeDate(y1, 1, 20), EncodeDate(y2, 11, 3)};
    a.YSeries = TDynamicDoubleDoublearray(1);
    a.YSeries[0] = TDynamicDoubleArray{0, 4};
    a.AutoScale();
  };
  TTestCanvas metrics;
  metrics.Font.Size = 10;
  const int turnedRoom = static_cast<int>(std::ceil(metrics.TextHeight("M") / 0.7072135785007072));
  int level = 0, turned = 0;
  for (int width = 200; width <= 520; ++width) {
    TAxes a;
    dated(a, 2014, 2016);
    TTestCanvas c;
    a.Draw(c, 0, 0, width, 220);
    const auto labels = DateLabels(c, a);
    ASSERT_GE(labels.size(), 2u) << width;
    for (size_t i = 1; i < labels.size(); ++i) {
      if (labels[i].Turned) {
        ++turned;
        EXPECT_GE(labels[i].X - labels[i - 1].X, turnedRoom) << width;
      } else {
        ++level;
        const int end = labels[i - 1].X + c.TextWidth(labels[i - 1].Text);
        EXPECT_GT(labels[i].X, end) << width << ": \"" << labels[i - 1].Text << "\" meets \"" << labels[i].Text << "\"";
      }
    }
  }
  EXPECT_GT(level, 0);
  EXPECT_GT(turned, 0);

  TAxes a;
  dated(a, 2000, 2014);
  a.DateStep = dsMonths;
  a.DateStepCount = 1;
  a.DateStartMonth = 1;
  TTestCanvas c;
  a.Draw(c, 0, 0, 700, 400);
  ASSERT_TRUE(a.AngledLabels);
  const auto labels = DateLabels(c, a);
  ASSERT_GE(labels.size(), 10u);
  for (size_t i = 1; i < labels.size(); ++i) EXPECT_GE(labels[i].X - labels[i - 1].X, turnedRoom) << labels[i].Text;
  EXPECT_EQ(a.DateTicks().size(), (labels.size() - 1) * a.DateLabelStep + 1 + (a.DateTicks().size() - 1) % a.DateLabelStep);
}

// A date axis every ten years: each label stands on a tick and a grid line
// whatever the tick style (the marks stopped at the numeric axis' tick
// count, so 1921 to 1961 stood bare), and only the frame's ends have none
// inside the plot.
TEST(AxesLayout, EveryDateLabelHasItsTickAndGridLine) {
  for (const int inside : {1, -1, 0}) {
    SCOPED_TRACE(inside);
    TAxes a;
    LikeNewGraph(a);
    a.DateAxis = true;
    a.XTitle = "Date";
    a.XValues = TDynamicDoubleArray{EncodeDate(1911, 3, 1), EncodeDate(1960, 5, 1), EncodeDate(2011, 6, 1)};
    a.YSeries = TDynamicDoubleDoublearray{TDynamicDoubleArray{1, 2, 3}};
    a.AutoScale();
    // A yearly interval of 10; the numeric axis' tick count plays no part.
    a.XTick = 6;
    a.DateStep = dsYears;
    a.DateStepCount = 10;
    a.DateStartYear = 1911;
    a.Inside = inside;
    TTestCanvas c;
    a.Draw(c, 0, 0, 800, 500);
    const auto ticks = a.DateTicks();
    ASSERT_EQ(ticks.size(), 11u);
    const auto labels = DateLabels(c, a);
    ASSERT_EQ(labels.size(), ticks.size());
    for (size_t p = 0; p < ticks.size(); ++p) {
      const std::string x = std::to_string(a.XToPixel(ticks[p]) - 1);
      const bool inner = ticks[p] > a.XMin && ticks[p] < a.XMax;
      const std::string grid = "Line " + x + "," + std::to_string(a.PlotTop + 1) + "-" + x + "," +
                               std::to_string(a.PlotBottom - 1) + " ";
      const std::string tick = "Line " + x + "," + std::to_string(a.PlotBottom) + "-" + x + "," +
                               std::to_string(a.PlotBottom + a.Ticklength * inside) + " ";
      EXPECT_EQ(HasText(c, grid), inner) << labels[p].Text;
      EXPECT_EQ(HasText(c, tick), inside != 0 && (inner || inside == 1)) << labels[p].Text;
    }
  }
}

// Labels of 1875 read "1/1/75", and of years after the present one read
// back as the 1920s: each label must read back as its own tick's date.
TEST(AxesLayout, DateLabelsReadBackAsTheirTicks) {
  for (const auto& [first, last] : {std::pair{1875, 1970}, {2027, 2030}}) {
    ResetSharedSettings();
    TAxes a;
    LikeNewGraph(a);
    a.DateAxis = true;
    a.DateFormat = "d/m/yy";
    a.XValues = TDynamicDoubleArray{EncodeDate(first, 7, 1), EncodeDate(last, 7, 1)};
    a.YSeries = TDynamicDoubleDoublearray{TDynamicDoubleArray{1, 2}};
    a.AutoScale();
    TTestCanvas c;
    a.Draw(c, 0, 0, 800, 500);
    const auto ticks = a.DateTicks();
    const auto labels = DateLabels(c, a);
    ASSERT_EQ(labels.size(), ticks.size()) << first;
    for (size_t i = 0; i < ticks.size(); ++i) EXPECT_EQ(ParseDateCell(labels[i].Text), ticks[i]) << labels[i].Text;
    if (first == 1875) {
      EXPECT_EQ(labels[0].Text, "1/1/1875");
    }
  }
}

// A seasonal graph from July with mid-month values: the twelve labels
// were spread evenly over the year, so "June" stood at the right edge and
// mid-February values left of "February".
TEST(AxesLayout, SeasonLabelsAndGridLinesStandAtTheirStarts) {
  static const char* const months[] = {"July",    "August",   "September", "October", "November", "December",
                                       "January", "February", "March",     "April",   "May",      "June"};
  TAxes a;
  LikeNewGraph(a);
  a.XTitle = "";
  a.GraphKind = gkSeasonal;
  a.DateAxis = true;
  a.DateStep = dsMonths;
  a.Xlabel = true;
  a.Categories = TDynamicStringArray(12);
  a.CategoryDates = TDynamicDoubleArray(12);
  a.XValues = TDynamicDoubleArray(12);
  a.YSeries = TDynamicDoubleDoublearray{TDynamicDoubleArray(12), TDynamicDoubleArray(12)};
  for (int i = 0; i < 12; ++i) {
    const int year = i < 6 ? 1900 : 1901, month = (6 + i) % 12 + 1;
    a.Categories[i] = months[i];
    a.CategoryDates[i] = EncodeDate(year, month, 1);
    a.XValues[i] = EncodeDate(year, month, 15);
    a.YSeries[0][i] = i;
    a.YSeries[1][i] = -i;
  }
  a.AutoScale();
  TTestCanvas c;
  a.Draw(c, 0, 0, 1600, 500);
  ASSERT_FALSE(a.AngledLabels);
  c.Font.Size = a.AxesFontSize;
  const auto labels = DateLabels(c, a);
  ASSERT_EQ(labels.size(), 12u);
  for (int i = 0; i < 12; ++i) {
    EXPECT_EQ(labels[i].Text, months[i]);
    const int start = a.XToPixel(a.CategoryDates[i]) - 1;
    EXPECT_NEAR(labels[i].X + c.TextWidth(labels[i].Text) / 2, start, 1) << months[i];
    // Its own values stand right of it, the next season's start beyond them.
    EXPECT_GT(a.XToPixel(a.XValues[i]) - 1, start + 5) << months[i];
    if (i == 0) continue;  // on the frame
    EXPECT_TRUE(HasText(c, "Line " + std::to_string(start) + "," + std::to_string(a.PlotTop + 1) + "-" +
                               std::to_string(start) + "," + std::to_string(a.PlotBottom - 1) + " "))
        << months[i];
  }
  EXPECT_LT(a.XToPixel(a.CategoryDates[11]), a.PlotRight - 20);  // June is not at the edge
}

TEST(AxesLayout, TrailingZerosAndLabels) {
  EXPECT_EQ(TAxes::TrailingZeroCount(3, 4, 0, 1.5), 2);  // 0, 0.5, 1, 1.5
  EXPECT_EQ(TAxes::TrailingZeroCount(3, 1, 0, 1.5), 3);
  EXPECT_EQ(TAxes::TrailingZeroCount(2, 6, 0, 100), 2);
  EXPECT_EQ(TAxes::TrailingZeroCount(2, 6, 0, 1), 1);
  EXPECT_EQ(TAxes::TickLabel(-2.5, 2), "-2.50");
  // A long label drops decimals (rounding), never whole digits.
  EXPECT_EQ(TAxes::TickLabel(1234567890123.0, 2), "1234567890123");
  EXPECT_EQ(TAxes::TickLabel(123456.789, 4), "123456.789");
  EXPECT_EQ(TAxes::TickLabel(1234567.891, 3), "1234567.89");
  EXPECT_EQ(TAxes::TrailingZeroCount(3, 6, 1234567, 1234572), 3);
}

// The decimals a drawing gives an axis's labels: never so few that a label
// names a value its tick does not stand at (a zoom after the decimals were
// fixed at 0 labelled every tick of 1.547 .. 2.447 "2", one of 0.0496 ..
// 0.631 fixed at 1 labelled it 0.0 .. 0.6).
TEST(AxesLayout, TickDecimalsTellTheTicksValues) {
  const struct {
    int Decimals;
    bool DropZeros;
    int Ticks;
    double Min, Max;
    int Shown;
  } cases[] = {
      {0, false, 6, 1.5471, 2.4471, 3},    // zoomed faithful eruptions, fixed 0: 1.547 .. 2.447
      {1, false, 6, 0.0496, 0.6311, 3},    // zoomed Puromycin concentrations, fixed 1
      {3, true, 6, 1.5471, 2.4471, 3},     // automatic: as before
      {1, false, 7, 0, 1.2, 1},            // fixed decimals that tell the values stay
      {2, false, 6, 0, 10, 2},             // fixed: no zeros dropped
      {3, true, 6, 0, 10, 0},              // automatic: zeros dropped
      {3, true, 6, 1.55001, 1.55006, 5},   // narrower than the automatic most: more
      {3, true, 4, 0, 1.5, 1},
      {3, true, 1, 0, 1.5, 0},             // one tick: as before
      {0, false, 6, 5, 5, 0},              // an empty range
      {2, false, 6, 12345678.001, 12345678.002, 2},  // no decimals in 10 characters tell them: as asked
  };
  for (const auto& c : cases)
    EXPECT_EQ(TAxes::TickDecimals(c.Decimals, c.DropZeros, c.Ticks, c.Min, c.Max), c.Shown)
        << c.Decimals << " " << c.Min << ".." << c.Max;
  // The drawing shows them: the trims are what the decimals lose (or gain).
  TAxes a;
  LikeNewGraph(a);
  a.XMin = 1.5471;
  a.XMax = 2.4471;
  a.XDecimals = 0;
  a.XFixedDecimals = true;
  TTestCanvas c;
  a.Draw(c, 0, 0, 800, 500);
  EXPECT_EQ(a.XTrimDecimals, -3);
  EXPECT_TRUE(HasText(c, "Text 80,441 \"1.547\""));
  EXPECT_TRUE(HasText(c, "Text 675,441 \"2.447\""));
}

TEST(AxesLayout, LongTitleShrinksInQuarterSteps) {
  TAxes a;
  LikeNewGraph(a);
  a.Title = std::string(400, 'W');
  TTestCanvas c;
  a.Draw(c, 0, 0, 800, 500);
  // 12 -> 9 -> 7 -> 5 -> 4 -> 3 -> 2, and round(0.75 x 2) = 2 stops it.
  EXPECT_TRUE(HasText(c, "Text") &&
              std::any_of(c.Calls.begin(), c.Calls.end(), [](const std::string& s) {
                return s.find("\"WWWW") != std::string::npos && s.find("font=Arial/2/1/") != std::string::npos;
              }));
}

// A seasonal box plot of four stations: its title names the group and the
// period. Shrunk to fit one line it was a few pixels high; wrapped at its
// own size onto three lines it left a plot about 70 pixels high with its Y
// labels touching, over turned labels in a band a third of the tile high.
// It shrinks to a readable size, then wraps, and the plot keeps most of
// the box.
TEST(AxesLayout, ASeasonalBoxPlotKeepsMostOfItsTile) {
  TAxes a;
  LikeNewGraph(a);
  a.GraphKind = gkBoxPlot;
  a.DateAxis = true;
  a.Xlabel = true;
  a.AngledXLabels = true;
  a.XTitle = "";
  a.YTitle = "Nitrate";
  a.Categories = {"Jul - Sep", "Oct - Dec", "Jan - Mar", "Apr - Jun"};
  a.YMin = 0;
  a.YMax = 10;
  a.Title = "Group A Period analysed 13 years and 6 months for water years 1989 to 2002 beginning July";
  TTestCanvas c;
  a.Draw(c, 0, 0, 400, 280);
  std::string words;
  int lines = 0, size = 0, titleBottom = 0;
  for (const std::string& call : c.Calls) {
    int x, y;
    char text[128];
    if (std::sscanf(call.c_str(), "Text %d,%d \"%127[^\"]\"", &x, &y, text) != 3) continue;
    const size_t font = call.find("font=Arial/");
    if (a.Title.find(text) == std::string::npos || call.find("/1/", font) == std::string::npos) continue;
    ++lines;
    words += (words.empty() ? "" : " ") + std::string(text);
    size = std::stoi(call.substr(font + 11));
    c.Font.Size = size;
    c.Font.Style = fsBold;
    EXPECT_GE(x, a.BoxLeft) << text;
    EXPECT_LE(x + c.TextWidth(text), a.BoxLeft + a.BoxWidth) << text;
    titleBottom = std::max(titleBottom, y + c.TextHeight(text));
  }
  EXPECT_EQ(words, a.Title);  // every word, in order
  EXPECT_GE(lines, 2);
  EXPECT_GE(size, 8);
  EXPECT_LT(size, a.TitleFontSize);
  EXPECT_LE(titleBottom, a.PlotTop);
  EXPECT_GT(a.PlotBottom - a.PlotTop, a.BoxHeight / 2);
  // Y labels a line apart, and the turned labels inside the box.
  c.Font.Size = a.AxesFontSize;
  c.Font.Style = 0;
  EXPECT_GT(a.YToPixel(0) - a.YToPixel(2), c.TextHeight("0"));
  const TTurnedLabels t = TurnedLabels(c, a);
  EXPECT_EQ(t.Count, 4);
  EXPECT_LE(t.LabelsBottom, a.BoxTop + a.BoxHeight);
}

TEST(AxesLayout, ABoldTitleStaysInsideTheGraph) {
  // The title is drawn bold, so its width is measured bold: measured in the
  // normal weight, a title just under nine tenths of the box ran past the
  // right edge when centred over the plot.
  for (int length : {60, 80, 84, 95, 120}) {
    TAxes a;
    LikeNewGraph(a);
    a.Title = std::string(length, 'T');
    TTestCanvas c;
    a.Draw(c, 0, 0, 800, 500);
    const auto call = std::find_if(c.Calls.begin(), c.Calls.end(),
                                   [&](const std::string& s) { return s.find(a.Title) != std::string::npos; });
    ASSERT_NE(call, c.Calls.end()) << length;
    const int x = std::stoi(call->substr(5));
    const size_t font = call->find("font=Arial/");
    ASSERT_NE(font, std::string::npos);
    const int size = std::stoi(call->substr(font + 11));
    c.Font.Size = size;
    c.Font.Style = fsBold;
    const int width = c.TextWidth(a.Title);
    EXPECT_GE(x, a.BoxLeft) << length;
    EXPECT_LE(x + width, a.BoxLeft + a.BoxWidth) << length;
  }
}

TEST(AxesLayout, TickStyles) {
  auto ticksAt = [](int inside) {
    TAxes a;
    LikeNewGraph(a);
    a.Inside = inside;
    a.ShowXGrid = a.ShowYGrid = false;
    TTestCanvas c;
    a.Draw(c, 0, 0, 800, 500);
    // Y ticks end on PlotLeft (95).
    return static_cast<int>(std::count_if(c.Calls.begin(), c.Calls.end(), [](const std::string& s) {
      return s.rfind("Line 82,", 0) == 0 || s.rfind("Line 108,", 0) == 0;
    }));
  };
  EXPECT_EQ(ticksAt(1), 6);
  EXPECT_EQ(ticksAt(-1), 4);  // the first and last major ticks are left out
  EXPECT_EQ(ticksAt(0), 0);
}

TEST(AxesLayout, TickCountsAreCapped) {
  TAxes a;
  LikeNewGraph(a);
  a.XTick = 50000000;  // what an interval of 1e-8 over 0..0.5 would ask
  TTestCanvas c;
  a.Draw(c, 0, 0, 800, 500);
  EXPECT_LT(c.Calls.size(), 10000u);
}

TEST(AxesLegend, EntriesAndFrame) {
  TAxes a;
  LikeNewGraph(a);
  a.ShowPoints = true;
  a.AddSeries("Nitrate", clRed, clYellow, 0);
  a.AddSeries("Phosphorus total", clBlue, clAqua, -1);
  TTestCanvas c;
  a.Draw(c, 0, 0, 800, 500);
  // LegendSize is the longest name (16). The frame holds the symbols
  // (round(7u) = 70) and that name (16 x 4) with round(1.5u) = 15 after
  // it, and ends at the right of the box (26 + 748).
  EXPECT_EQ(a.LegendSize, 16);
  EXPECT_EQ(a.LegendFrameWidth, 70 + 64 + 15);
  EXPECT_EQ(a.PlotRight, 26 + 748 - 30 - 149);
  EXPECT_EQ(a.LegendX, 30 + a.PlotRight);
  // d = round(max(PointSize, 9) x 1.2) = 11; the frame is centred on the plot.
  const int d = 11, top = (a.PlotTop + a.PlotBottom) / 2 - d;
  EXPECT_TRUE(HasText(c, "Rectangle " + std::to_string(a.LegendX) + "," + std::to_string(top) + "," +
                             std::to_string(26 + 748) + "," + std::to_string(top + 20 + 2 * (d + 1))));
  EXPECT_TRUE(HasText(c, "Text " + std::to_string(a.LegendX) + "," + std::to_string(top - 16) + " \"Legend\""));
  // The second entry has no marker: a line sample in its colour.
  EXPECT_EQ(CountPrefix(c, "Line " + std::to_string(a.LegendX + 15) + "," + std::to_string(top + 10 + 5 + d)), 1);
}

// The frame held only the symbols: the names stood to its right, and on a
// large graph past the graph's edge ("Function" cut to "Functio"). Each
// name and the title lie inside the graph, the names inside the frame, at
// every size and for a long name too.
TEST(AxesLegend, NamesStayInsideTheFrameAndTheGraph) {
  const struct {
    int width, height;
    const char* name;
  } cases[] = {{700, 500, "waiting"}, {1300, 950, "waiting"}, {1400, 1000, "waiting"}, {700, 500, "Total phosphorus (mg/L)"}};
  for (const auto& k : cases) {
    SCOPED_TRACE(std::to_string(k.width) + "x" + std::to_string(k.height) + " " + k.name);
    TAxes a;
    LikeNewGraph(a);
    a.ShowPoints = true;
    a.AddSeries(k.name, clRed, clYellow, 0);
    a.AddSeries("Function", clBlue, clBlue, -2);
    a.SetFunctionText("2*X");
    TTestCanvas c;
    const int left = 10;
    a.Draw(c, left, 0, k.width, k.height);
    const std::string frame = "Rectangle " + std::to_string(a.LegendX) + ",";
    const auto drawn = std::find_if(c.Calls.begin(), c.Calls.end(), [&](const std::string& s) { return s.rfind(frame, 0) == 0; });
    ASSERT_NE(drawn, c.Calls.end());
    int l = 0, t = 0, r = 0, b = 0;
    ASSERT_EQ(std::sscanf(drawn->c_str(), "Rectangle %d,%d,%d,%d", &l, &t, &r, &b), 4);
    EXPECT_LE(r, left + k.width);
    TFixedFontMetrics metrics;
    TFont font;
    font.Size = a.LegendFontSize;
    for (const std::string& name : {std::string(k.name), std::string("Function"), std::string("Legend")}) {
      SCOPED_TRACE(name);
      const auto text = std::find_if(c.Calls.begin(), c.Calls.end(), [&](const std::string& s) {
        return s.rfind("Text ", 0) == 0 && s.find(" \"" + name + "\" ") != std::string::npos;
      });
      ASSERT_NE(text, c.Calls.end());
      int x = 0, y = 0;
      ASSERT_EQ(std::sscanf(text->c_str(), "Text %d,%d", &x, &y), 2);
      const bool title = name == "Legend";  // bold, above the frame
      font.Style = title ? static_cast<unsigned>(fsBold) : 0u;
      const int right = x + metrics.TextWidth(font, name);
      EXPECT_LE(right, left + k.width);
      EXPECT_GE(x, l);
      if (!title) {
        EXPECT_GT(x, l);
        EXPECT_LT(right, r);
      }
    }
    EXPECT_GT(a.PlotRight - a.PlotLeft, 100);
  }
}

// The options add the user function as the last legend entry. While the
// function cannot be read no curve is drawn, so the legend neither lists it
// nor makes room for its name.
TEST(AxesLegend, AnUnreadableFunctionHasNoEntry) {
  TAxes a;
  LikeNewGraph(a);
  a.AddSeries("Nitrate", clRed, clYellow, 0);
  a.AddSeries("Function", clBlue, clBlue, -2);
  const auto names = [](const TTestCanvas& c) {
    std::vector<std::string> found;
    for (const char* name : {"\"Nitrate\"", "\"Function\""})
      if (std::any_of(c.Calls.begin(), c.Calls.end(), [&](const std::string& s) {
            return s.rfind("Text", 0) == 0 && s.find(name) != std::string::npos;
          }))
        found.push_back(name);
    return found;
  };
  for (const char* text : {"2*X^", "   "}) {
    SCOPED_TRACE(text);
    a.SetFunctionText(text);
    TTestCanvas c;
    a.Draw(c, 0, 0, 800, 500);
    EXPECT_EQ(CountPrefix(c, "Polyline"), 0);
    const bool blank = std::string(text).find_first_not_of(' ') == std::string::npos;
    // A blank text is no function: its entry is an ordinary series.
    const std::vector<std::string> expected =
        blank ? std::vector<std::string>{"\"Nitrate\"", "\"Function\""} : std::vector<std::string>{"\"Nitrate\""};
    EXPECT_EQ(names(c), expected);
    EXPECT_EQ(a.LegendSize, blank ? 8 : 7);
  }
  EXPECT_EQ(a.TakePendingMessages().size(), 1u);  // the parse error, once

  a.SetFunctionText("2*X");
  TTestCanvas c;
  a.Draw(c, 0, 0, 800, 500);
  EXPECT_EQ(CountPrefix(c, "Polyline"), 1);
  EXPECT_EQ(names(c), (std::vector<std::string>{"\"Nitrate\"", "\"Function\""}));
  EXPECT_EQ(a.LegendSize, 8);
  EXPECT_TRUE(a.PendingMessages.empty());
}

TEST(AxesData, SeriesColoursAndRegistry) {
  TAxes a;
  a.ShowColor = true;
  EXPECT_EQ(a.SeriesLineColor(18), SeriesLineColors[0]);
  EXPECT_EQ(a.SeriesLineColor(19), SeriesLineColors[1]);
  a.BackGroundColor = SeriesLineColors[3];
  EXPECT_EQ(a.SeriesLineColor(3), SeriesLineColors[0]);
  EXPECT_EQ(a.SeriesFillColor(20), SeriesFillColors[2]);
  a.ShowColor = false;
  EXPECT_EQ(a.SeriesLineColor(5), a.LineColor);
  EXPECT_EQ(a.SeriesFillColor(5), a.PointFillColor);

  a.LegendSymbols.SetLength(3);
  a.AddSeries("A", clRed, clBlue, 4);
  EXPECT_EQ(a.LegendNames.Length(), 1);
  EXPECT_EQ(a.LegendSymbols.Length(), 4);
  EXPECT_EQ(a.LegendSymbols[3], 4);
  EXPECT_EQ(a.LegendSymbolColors[0], clRed);
  a.RemoveLastSeries();  // never the last entry
  EXPECT_EQ(a.LegendNames.Length(), 1);
  a.AddSeries("B", clRed, clBlue, 4);
  a.RemoveLastSeries();
  EXPECT_EQ(a.LegendNames.Length(), 1);
  EXPECT_EQ(a.LegendSymbols.Length(), 4);
}

TEST(AxesData, TransformsAndZeroRanges) {
  TAxes a;
  a.PlotRect = Rect(101, 51, 500, 400);
  a.XMin = 0;
  a.XMax = 400;
  a.XScale = TAxes::ScaleFor(500, 101, 0, 400);
  EXPECT_DOUBLE_EQ(a.XScale, 1);
  EXPECT_EQ(a.XToPixel(0), 101);
  EXPECT_EQ(a.XToPixel(2.5), 103);  // halves to even
  EXPECT_EQ(a.XToPixel(3.5), 105);
  EXPECT_DOUBLE_EQ(a.PixelToX(111), 10);
  EXPECT_EQ(a.XToPixel(1e300), 101 + 1000000000);  // far points stay in pixel range
  a.XMax = 0;
  a.XScale = TAxes::ScaleFor(500, 101, 0, 0);
  EXPECT_EQ(a.XScale, 0);
  EXPECT_EQ(a.XToPixel(123), 101);
  EXPECT_EQ(a.PixelToX(300), 0);
}

TEST(AxesData, SortByXKeepsTiesInOrder) {
  TAxes a;
  a.XValues = {3, 1, 2, 1, 3};
  a.YSeries.SetLength(1);
  a.YSeries[0] = {30, 10, 20, 11, 31};
  a.ZSeries.SetLength(1);
  a.ZSeries[0] = {-3, -1, -2, -11, -31};
  a.PointGroups = {5, 1, 2, 6, 7};
  a.SortByX();
  EXPECT_EQ(a.XValues.ToVector(), (std::vector<double>{1, 1, 2, 3, 3}));
  EXPECT_EQ(a.YSeries[0].ToVector(), (std::vector<double>{10, 11, 20, 30, 31}));
  EXPECT_EQ(a.ZSeries[0].ToVector(), (std::vector<double>{-1, -11, -2, -3, -31}));
  EXPECT_EQ(a.PointGroups.ToVector(), (std::vector<int32_t>{1, 6, 2, 5, 7}));
  // A long record in reverse order (an n^2 sort would not finish here).
  TAxes big;
  const int n = 300000;
  big.XValues.SetLength(n);
  big.YSeries.SetLength(1);
  big.YSeries[0].SetLength(n);
  for (int i = 0; i < n; ++i) {
    big.XValues[i] = (n - i) / 2;  // pairs of equal X
    big.YSeries[0][i] = i;
  }
  big.SortByX();
  for (int i = 1; i < n; ++i) {
    ASSERT_LE(big.XValues[i - 1], big.XValues[i]);
    if (big.XValues[i - 1] == big.XValues[i]) {
      ASSERT_LT(big.YSeries[0][i - 1], big.YSeries[0][i]);
    }
  }
  // A NaN keeps its place and parts the runs around it.
  TAxes gap;
  gap.XValues = {3, 1, NAN, 2, 0};
  gap.YValues = {30, 10, 99, 20, 0};
  gap.SortByX();
  EXPECT_EQ(gap.YValues.ToVector(), (std::vector<double>{10, 30, 99, 0, 20}));
  TAxes one;
  one.XValues = {4};
  one.SortByX();
  EXPECT_EQ(one.XValues[0], 4);
}

TEST(AxesData, Detrend) {
  TDynamicDoubleArray x{1, 2, 3, 4}, y{2, 4.5, 5.5, 8};
  TAxes::Detrend(x, y);
  // Line 0.25 + 1.9 x removed, mean 5 added back.
  const std::vector<double> expected{4.85, 5.45, 4.55, 5.15};
  for (int i = 0; i < 4; ++i) EXPECT_NEAR_REL(y[i], expected[i], 1e-14);
  TDynamicDoubleArray flat{1, 1, 1}, v{1, 2, 3};
  TAxes::Detrend(flat, v);
  EXPECT_EQ(v.ToVector(), (std::vector<double>{1, 2, 3}));
}

TEST(AxesScale, AutoScaleByKind) {
  TAxes empty;
  empty.AutoScale();
  EXPECT_EQ(empty.YMin, 0);
  EXPECT_EQ(empty.YMax, 1);
  EXPECT_EQ(empty.XMin, 0);
  EXPECT_EQ(empty.XMax, 1);
  EXPECT_EQ(empty.YTick, 6);

  TAxes xy;
  xy.XValues = {0.3, 2.2, 7.9};
  xy.YSeries.SetLength(2);
  xy.YSeries[0] = {1.1, 3.3, 2.0};
  xy.YSeries[1] = {-0.4, 0.2, 9.6};
  xy.AutoScale();
  double upper, lower;
  int ticks;
  ChooseAxisScale(upper, lower, ticks, 9.6, -0.4);
  EXPECT_EQ(xy.YMax, upper);
  EXPECT_EQ(xy.YMin, lower);
  EXPECT_EQ(xy.YTick, ticks);
  EXPECT_LE(xy.XMin, 0.3);
  EXPECT_GE(xy.XMax, 7.9);
  EXPECT_EQ(xy.ZMin, 0);  // no right-hand series
  EXPECT_EQ(xy.ZMax, 1);

  TAxes box;
  box.GraphKind = gkBoxPlot;
  box.DateAxis = true;
  box.YValues = {5, MissingValue};
  box.BoxMin = {1, -50};
  box.BoxMax = {9, MissingValue};
  box.AutoScale();
  EXPECT_EQ(box.XMin, 0);
  EXPECT_EQ(box.XMax, 1);
  EXPECT_LE(box.YMin, -50);  // a box graph takes every whisker end but -99998
  EXPECT_GE(box.YMax, 9);
  EXPECT_EQ(box.DateStep, dsDatedBoxPlot);

  TAxes event;
  event.GraphKind = gkEvent;
  event.YValues = {5, MissingValue};
  event.BoxMin = {1, -50};
  event.BoxMax = {9, 70};
  event.AutoScale();
  EXPECT_GE(event.YMin, 0);  // the empty category's whiskers are left out
  EXPECT_LT(event.YMax, 70);
}

// A group whose values are all one number: the range is opened around it so
// its points lie inside the plot (they were drawn off a 0..1 axis); a value
// on 0..1 keeps that axis.
TEST(AxesScale, OneValueStaysOnTheAxis) {
  struct Case {
    double value;
    bool keepsUnitRange;
  };
  for (const Case& c : {Case{2, false}, Case{7, false}, Case{-3.5, false}, Case{1500, false}, Case{0, true},
                        Case{0.45, true}, Case{1, true}}) {
    SCOPED_TRACE(c.value);
    TAxes xy;  // constant X against constant Y, and a right-hand series of it too
    xy.XValues = {c.value, c.value};
    xy.YSeries.SetLength(1);
    xy.YSeries[0] = {c.value, c.value};
    xy.ZSeries.SetLength(1);
    xy.ZSeries[0] = {c.value, c.value};
    xy.AutoScale();
    TAxes box;
    box.GraphKind = gkBoxPlot;
    box.YValues = {c.value};
    box.BoxMin = {c.value};
    box.BoxMax = {c.value};
    box.AutoScale();
    for (auto [lo, hi] : {std::pair{xy.XMin, xy.XMax}, std::pair{xy.YMin, xy.YMax}, std::pair{xy.ZMin, xy.ZMax},
                          std::pair{box.YMin, box.YMax}}) {
      if (c.keepsUnitRange) {
        EXPECT_EQ(lo, 0);
        EXPECT_EQ(hi, 1);
      } else {
        EXPECT_LT(lo, c.value);
        EXPECT_GT(hi, c.value);
      }
    }
  }
}

TEST(AxesScale, DateRangesAndSteps) {
  struct Case {
    TDateTime min, max;
    uint8_t step;
    TDateTime xmin, xmax;
    int count;
  };
  const std::vector<Case> cases = {
      {EncodeDate(2000, 3, 5), EncodeDate(2000, 3, 20), dsDays, EncodeDate(2000, 3, 5), EncodeDate(2000, 3, 21), 3},
      {EncodeDate(2000, 3, 1), EncodeDate(2004, 5, 15), dsMonths, EncodeDate(2000, 3, 1), EncodeDate(2004, 6, 1), 10},
      {EncodeDate(1990, 7, 4), EncodeDate(2005, 2, 1), dsYears, EncodeDate(1990, 1, 1), EncodeDate(2006, 1, 1), 3},
      {EncodeDate(2001, 1, 1), EncodeDate(2001, 1, 1), dsDays, EncodeDate(2001, 1, 1), EncodeDate(2001, 1, 2), 1},
  };
  for (const auto& c : cases) {
    TAxes a;
    a.XTick = 6;
    a.DateAxisScale(c.min, c.max);
    EXPECT_EQ(a.DateStep, c.step) << c.min;
    EXPECT_EQ(a.XMin, c.xmin) << c.min;
    EXPECT_EQ(a.XMax, c.xmax) << c.min;
    EXPECT_EQ(a.DateStepCount, c.count) << c.min;
  }
  TAxes a;
  a.XTick = 6;
  a.DateAxisScale(EncodeDate(2000, 3, 1), EncodeDate(2004, 5, 15));
  const auto ticks = a.DateTicks();
  ASSERT_EQ(ticks.size(), 6u);
  EXPECT_EQ(ticks[0], EncodeDate(2000, 3, 1));
  EXPECT_EQ(ticks[1], EncodeDate(2001, 1, 1));
  EXPECT_EQ(ticks[5], EncodeDate(2004, 5, 1));
  // A tick count of 1 has one interval instead of a division by zero.
  TAxes one;
  one.XTick = 1;
  one.DateAxisScale(EncodeDate(2000, 1, 1), EncodeDate(2000, 2, 1));
  EXPECT_EQ(one.DateStepCount, 31);
}

TEST(AxesDrawing, BoxesWhiskersAndMedians) {
  TAxes a;
  LikeNewGraph(a);
  a.GraphKind = gkBoxPlot;
  a.Xlabel = true;
  a.Legend = false;
  a.PointSize = 3;
  a.Categories = {"Spring", "Summer"};
  a.YValues = {5, 5};
  a.BoxLowerQuartile = {4, 5.001};  // the second box is under one pixel high
  a.BoxUpperQuartile = {6, 5.002};
  a.BoxMin = {1, 2};
  a.BoxMax = {9, 8};
  a.YMin = 0;
  a.YMax = 10;
  TTestCanvas c;
  a.Draw(c, 0, 0, 800, 500);
  // Only the first box is filled (aqua).
  EXPECT_EQ(std::count_if(c.Calls.begin(), c.Calls.end(),
                          [](const std::string& s) { return s.find("brush=FFFF00") != std::string::npos; }),
            1);
  int left, right, mid;
  a.CategorySlot(1, left, right, mid);
  // The flat box still gets its whisker caps and median.
  EXPECT_TRUE(HasText(c, "Line " + std::to_string(mid - 3) + "," + std::to_string(a.YToPixel(8))));
  EXPECT_TRUE(HasText(c, "Line " + std::to_string(left) + "," + std::to_string(a.YToPixel(5)) + "-" +
                             std::to_string(right)));
  EXPECT_TRUE(HasText(c, "Text") && std::any_of(c.Calls.begin(), c.Calls.end(), [](const std::string& s) {
                return s.find("\"Summer\"") != std::string::npos;
              }));
}

// Event bars stand on 0 even where the lower whiskers take the axis below
// it: a season without events showed a full bar from the axis' foot to 0.
TEST(AxesDrawing, EventBarsRiseFromZero) {
  TAxes a;
  LikeNewGraph(a);
  a.GraphKind = gkEvent;
  a.Xlabel = true;
  a.Legend = false;
  a.Categories = {"Dry", "Wet"};
  a.YValues = {0, 1};  // means of the counts; the wet season's SD is 2
  a.BoxMin = {0, -1};
  a.BoxMax = {0, 3};
  a.AutoScale();
  ASSERT_LT(a.YMin, 0);
  TTestCanvas c;
  a.Draw(c, 0, 0, 800, 500);
  std::vector<std::string> bars;
  std::copy_if(c.Calls.begin(), c.Calls.end(), std::back_inserter(bars),
               [](const std::string& s) { return s.rfind("FillRect", 0) == 0 && s.find("brush=FFFF00") != std::string::npos; });
  ASSERT_EQ(bars.size(), 1u);  // the dry season's bar has no height
  int left, right, mid;
  a.CategorySlot(1, left, right, mid);
  EXPECT_EQ(bars[0], "FillRect " + std::to_string(left) + "," + std::to_string(a.YToPixel(1)) + "," +
                         std::to_string(right) + "," + std::to_string(a.YToPixel(0)) + " brush=FFFF00");
}

TEST(AxesDrawing, UserFunction) {
  TAxes a;
  LikeNewGraph(a);
  a.Legend = false;
  a.XMax = 500;
  a.YMax = 500;
  a.FunctionText = "250";
  TTestCanvas c;
  a.Draw(c, 0, 0, 800, 500);
  // 500 collinear samples at 0..499 reduce to one segment.
  ASSERT_EQ(CountPrefix(c, "Polyline"), 1);
  const std::string poly = *std::find_if(c.Calls.begin(), c.Calls.end(),
                                         [](const std::string& s) { return s.rfind("Polyline", 0) == 0; });
  EXPECT_EQ(poly, "Polyline " + std::to_string(a.XToPixel(0)) + "," + std::to_string(a.YToPixel(250)) + " " +
                      std::to_string(a.XToPixel(499)) + "," + std::to_string(a.YToPixel(250)) + " pen=000000/1");
}

TEST(AxesDrawing, FunctionFaultsLeaveGapsAndAreReportedOnce) {
  TAxes a;
  LikeNewGraph(a);
  a.XMin = -1;
  a.XMax = 1;
  a.FunctionText = "SQRT(X)";  // no value left of 0
  for (int i = 0; i < 3; ++i) {
    TTestCanvas c;
    EXPECT_NO_THROW(a.Draw(c, 0, 0, 800, 500));
    EXPECT_EQ(CountPrefix(c, "Polyline"), 1);
  }
  ASSERT_EQ(a.PendingMessages.size(), 1u);
  EXPECT_EQ(a.TakePendingMessages()[0].Text, "Invalid floating point operation");

  a.SetFunctionText("X+");
  for (int i = 0; i < 2; ++i) {
    TTestCanvas c;
    a.Draw(c, 0, 0, 800, 500);
    EXPECT_EQ(CountPrefix(c, "Polyline"), 0);
  }
  ASSERT_EQ(a.PendingMessages.size(), 1u);  // the compile error once, not per repaint
  EXPECT_EQ(a.PendingMessages[0].Kind, TMsgDlgType::mtError);
}

TEST(AxesDrawing, CrosshairOnlyInsideThePlot) {
  TAxes a;
  LikeNewGraph(a);
  TTestCanvas layout;
  a.Draw(layout, 0, 0, 800, 500);
  TTestCanvas c;
  a.DrawCrosshair(c, 2, 0.5);  // right of the plot
  EXPECT_TRUE(c.Calls.empty());
  a.DrawCrosshair(c, 0.5, 0.5);
  EXPECT_EQ(CountPrefix(c, "Line"), 2);
}

TEST(AxesDrawing, DateGraphSeriesAndTrendLine) {
  TAxes a;
  LikeNewGraph(a);
  a.DateAxis = true;
  a.ShowTrendLine = true;
  a.TrendLineSlope = 365.25;  // one unit a day
  a.XValues = {EncodeDate(2000, 1, 1), EncodeDate(2000, 6, 1), EncodeDate(2001, 1, 1)};
  a.YSeries.SetLength(1);
  a.YSeries[0] = {1, 2, 3};
  a.AddSeries("Flow", clGreen, clGreen, 2);
  a.AutoScale();
  TTestCanvas c;
  a.Draw(c, 0, 0, 800, 500);
  EXPECT_EQ(a.DateStep, dsMonths);
  EXPECT_EQ(CountPrefix(c, "Polyline"), 2);  // the series and the trend line
  EXPECT_TRUE(std::any_of(c.Calls.begin(), c.Calls.end(), [](const std::string& s) {
    return s.rfind("Polyline", 0) == 0 && s.find("pen=008000/1") != std::string::npos;
  }));
}
}  // namespace
