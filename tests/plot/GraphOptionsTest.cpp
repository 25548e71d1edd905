// The settings the graph options dialog keeps per graph and shares, their
// way back into the graphs after OK, and the arithmetic of its date, tick
// and range controls.
#include <gtest/gtest.h>

#include <sstream>
#include <string>
#include <vector>

#include "Axes.h"
#include "DateTime.h"
#include "GraphOptions.h"
#include "TestCanvas.h"

namespace {
// Everything the options write, as text.
std::string Dump(const TAxes& a) {
  std::ostringstream s;
  s << a.Title << "|" << a.XTitle << "|" << a.YTitle << "|" << a.ZTitle << " legend=" << a.Legend
    << " sd=" << a.Showsd << " points=" << a.ShowPoints << "/" << a.PointSize << " colour=" << a.ShowColor << " x "
    << a.XMin << " " << a.XMax << " " << a.XTick << " " << a.XDecimals << " y " << a.YMin << " " << a.YMax << " "
    << a.YTick << " " << a.YDecimals << " z " << a.ZMin << " " << a.ZMax << " " << a.ZTick << " " << a.ZDecimals
    << " inside=" << a.Inside << " grids=" << a.ShowXGrid << a.ShowYGrid << " angled=" << a.AngledXLabels
    << " date=" << a.DateFormat << "/" << static_cast<int>(a.DateStep) << "/" << a.DateStepCount << " fits="
    << a.ShowLinear << a.ShowLogLog << a.ShowQuantile << a.ShowLowess << a.ShowLoess << a.ShowGam << " span=" << a.Span
    << " q=" << a.Quantile << " it=" << a.LowessIterations << " df=" << a.GamDf << " cl=" << a.ConfidenceLevel
    << " colours " << a.BackGroundColor << " " << a.LineColor << " " << a.AxesColor << " " << a.TextColor << " "
    << a.PointFillColor << " fonts " << a.TitleFontSize << " " << a.AxesFontSize << " " << a.LegendFontSize
    << " f=" << a.FunctionText;
  for (int j = 0; j < a.LegendNames.Length(); ++j)
    s << " [" << a.LegendNames[j] << " " << a.LegendLineColors[j] << " " << a.LegendFillColors[j] << " "
      << a.LegendSymbolColors[j] << " " << a.LegendSymbols[j] << "]";
  return s.str();
}

void Fill(TAxes& a, TGraphKind kind) {
  a.GraphKind = kind;
  a.SetTitle("Site A");
  a.SetXTitle("Date");
  a.SetYTitle("Nitrate");
  a.XMin = 38000;
  a.XMax = 39000;
  a.YMin = -2;
  a.YMax = 8;
  a.YTick = 5;
  a.YDecimals = 1;
  a.PointSize = 4;
  a.DateAxis = kind == gkXY;
  a.DateFormat = "d/mmm/yyyy";
  a.DateStep = dsMonths;
  a.GamDf = 7;
  a.ShowGam = true;
  a.Span = 0.45;
  a.AddSeries("Nitrate", clRed, clYellow, 13);
  a.AddSeries("Residuals", clBlue, clNone, -2);
  a.SetautoDecimals(false);
}
}  // namespace

TEST(GraphOptions, DateCodesAndIntervals) {
  const std::pair<const char*, int> formats[] = {{"d/m/yy", 0}, {"D/M/YYYY", 1}, {"d/mmm/yyyy", 2}, {"m/d/yy", 3},
                                                 {"m/d/yyyy", 4}, {"mmm/d/yyyy", 5}, {"yyyy-mm-dd", 0}, {"", 0},
                                                 {"d/mm/yy", 0}, {"dd/mm/yyyy", 1}, {"mm/dd/yy", 3}};
  for (const auto& [format, code] : formats) EXPECT_EQ(DateFormatToCode(format), code) << format;
  EXPECT_EQ(CodeToDateFormat(2), "d/mmm/yyyy");
  EXPECT_EQ(CodeToDateFormat(9), "d/m/yy");
  EXPECT_EQ(DateStepToInterval(dsYears), 3);
  EXPECT_EQ(DateStepToInterval(dsMonths), 2);
  EXPECT_EQ(DateStepToInterval(dsDays), 1);
  EXPECT_EQ(DateStepToInterval(dsDatedBoxPlot), 1);  // any other step: Daily
  EXPECT_EQ(IntervalToDateStep(3), dsYears);
  EXPECT_EQ(IntervalToDateStep(2), dsMonths);
  EXPECT_EQ(IntervalToDateStep(0), dsDays);
}

TEST(GraphOptions, TicksFromIntervals) {
  struct {
    double Min, Max, Interval;
    int Ticks;
  } cases[] = {
      {0, 10, 2, 6}, {0, 10, 3, 4}, {0, 10, 0, 1}, {0, 10, -1, 1}, {0, 1, 1e-9, MaxTickCount},
      {0, 10, 4, 3},  // 2.5 intervals: halves round to even
  };
  for (const auto& c : cases) EXPECT_EQ(TicksFromInterval(c.Min, c.Max, c.Interval), c.Ticks) << c.Interval;
  EXPECT_EQ(TickInterval(0, 10, 6), 2);
  EXPECT_EQ(TickInterval(0, 10, 1), 10);
}

// Taking a graph's settings when the dialog is shown and writing them back
// at OK changes nothing, whatever the kind.
TEST(GraphOptions, RoundTripLeavesEveryKindAsItWas) {
  for (TGraphKind kind : {gkXY, gkSeasonal, gkBoxPlot, gkEvent, gkGamPartial}) {
    TAxes a;
    Fill(a, kind);
    const std::string before = Dump(a);
    TSharedGraphOptions shared;
    shared.LoadFrom(a);
    TGraphSettings s = TGraphSettings::From(a);
    ApplyGraphOptions(shared, s, a);
    EXPECT_EQ(Dump(a), before) << static_cast<int>(kind);
  }
}

// A stored tick count of 1 (an interval of 0) is written as 2; a box plot
// keeps its legend entries, dates and function; a partial-effect graph its
// legend switch and its Y2 axis.
TEST(GraphOptions, ApplyFollowsTheKind) {
  TAxes box;
  Fill(box, gkBoxPlot);
  TSharedGraphOptions shared;
  shared.LoadFrom(box);
  shared.FunctionText = "2*x";
  TGraphSettings s = TGraphSettings::From(box);
  s.YTick = 1;
  s.LegendNames[0] = "changed";
  s.DateInterval = 3;
  s.Legend = false;
  s.ZTick = 9;
  ApplyGraphOptions(shared, s, box);
  EXPECT_EQ(box.YTick, 2);
  EXPECT_EQ(box.LegendNames[0], "Nitrate");
  EXPECT_EQ(box.DateStep, dsMonths);
  EXPECT_EQ(box.FunctionText, "");
  EXPECT_FALSE(box.Legend);
  EXPECT_EQ(box.ZTick, 9);

  TAxes partial;
  Fill(partial, gkGamPartial);
  ApplyGraphOptions(shared, s, partial);
  EXPECT_TRUE(partial.Legend);
  EXPECT_EQ(partial.ZTick, 6);
  EXPECT_EQ(partial.YTick, 2);
}

// The X labels of a drawing, left to right.
std::vector<std::string> XLabels(TAxes& a) {
  TTestCanvas c;
  a.Draw(c, 0, 0, 800, 500);
  std::vector<std::string> labels;
  const std::string row = "," + std::to_string(a.PlotBottom + a.Ticklength + 6) + " \"";
  for (const std::string& call : c.Calls)
    if (call.rfind("Text ", 0) == 0 && call.find(row) != std::string::npos) {
      const size_t open = call.find('"') + 1;
      labels.push_back(call.substr(open, call.find('"', open) - open));
    }
  return labels;
}

// Graph options OK without a change, then a zoom: the decimals stayed as
// the labels showed them (0 on 1 .. 6) and every label of the zoomed axis
// read "2". They stay automatic; decimals the user set stay as set where
// they tell the ticks' values, and grow where they do not.
TEST(GraphOptions, DecimalsStayAutomaticUnlessSetAndAZoomLabelsTrue) {
  TAxes a;
  a.GraphKind = gkXY;
  a.XTick = a.YTick = 6;
  a.AxesFontSize = 10;
  a.XMin = 1, a.XMax = 6, a.YMin = 40, a.YMax = 100;
  a.AddSeries("waiting", clRed, clRed, 1);
  EXPECT_EQ(XLabels(a), (std::vector<std::string>{"1", "2", "3", "4", "5", "6"}));
  TSharedGraphOptions shared;
  shared.LoadFrom(a);
  TGraphSettings s = TGraphSettings::From(a);
  EXPECT_EQ(s.XDecimals, 0);  // as the labels show them
  ApplyGraphOptions(shared, s, a);
  EXPECT_TRUE(a.autoDecimals);
  EXPECT_FALSE(a.XFixedDecimals);
  a.XMin = 1.5471, a.XMax = 2.4471;  // the zoom
  EXPECT_EQ(XLabels(a), (std::vector<std::string>{"1.547", "1.727", "1.907", "2.087", "2.267", "2.447"}));

  // One decimal set: shown as set (the zero kept), more after a zoom.
  a.XMin = 1, a.XMax = 6;
  XLabels(a);
  s = TGraphSettings::From(a);
  s.XDecimals = 1;
  s.XDecimalsChanged = true;
  ApplyGraphOptions(shared, s, a);
  EXPECT_TRUE(a.XFixedDecimals);
  EXPECT_FALSE(a.YFixedDecimals);
  EXPECT_EQ(XLabels(a), (std::vector<std::string>{"1.0", "2.0", "3.0", "4.0", "5.0", "6.0"}));
  a.XMin = 0.0496, a.XMax = 0.6311;
  EXPECT_EQ(XLabels(a), (std::vector<std::string>{"0.050", "0.166", "0.282", "0.398", "0.515", "0.631"}));
  // Taken again and written back without a change: the set decimal stays,
  // not the three the zoom shows.
  ApplyGraphOptions(shared, TGraphSettings::From(a), a);
  a.XMin = 1, a.XMax = 6;
  EXPECT_EQ(XLabels(a).front(), "1.0");
}

// A page of the program's own "d/mm/yy" turned from "1/01/90" into
// "1/1/90" at OK without a change: its item is "d/m/yy", whose format was
// written back. The graph keeps its own format while its item stays
// chosen, whatever that format is; another item gives that item's.
TEST(GraphOptions, OKWithoutAChangeKeepsTheGraphsDateFormat) {
  for (const char* own : {"d/mm/yy", "mm/d/yy", "dd/mm/yyyy", "yyyy-mm-dd", "d/mmm/yyyy"}) {
    TAxes a;
    Fill(a, gkXY);
    a.DateFormat = own;
    TSharedGraphOptions shared;
    shared.LoadFrom(a);
    ApplyGraphOptions(shared, TGraphSettings::From(a), a);
    EXPECT_EQ(a.DateFormat, own);
    TGraphSettings other = TGraphSettings::From(a);
    other.DateFormatCode = other.DateFormatCode == 5 ? 4 : 5;
    ApplyGraphOptions(shared, other, a);
    EXPECT_EQ(a.DateFormat, CodeToDateFormat(other.DateFormatCode)) << own;
  }
}

TEST(GraphOptions, DateIntervalSetsTheStartOfTicks) {
  struct {
    int Interval;
    uint8_t Step;
    int Month;
  } cases[] = {{2, dsMonths, 3}, {3, dsYears, 1}, {1, dsDays, 0}};
  for (const auto& c : cases) {
    TAxes a;
    Fill(a, gkXY);
    TSharedGraphOptions shared;
    shared.LoadFrom(a);
    TGraphSettings s = TGraphSettings::From(a);
    s.XMin = EncodeDate(2005, 3, 15);
    s.DateInterval = c.Interval;
    s.DateFormatCode = 4;
    ApplyGraphOptions(shared, s, a);
    EXPECT_EQ(a.DateStep, c.Step);
    EXPECT_EQ(a.DateStartYear, 2005);
    EXPECT_EQ(a.DateStartMonth, c.Month);
    EXPECT_EQ(a.DateFormat, "m/d/yyyy");
  }
}

// The user function adds a series "Function" in the next series colour
// without a marker and turns the legend on; clearing it removes the series;
// a change of letter case alone changes nothing.
TEST(GraphOptions, UserFunctionSeries) {
  TAxes a;
  Fill(a, gkXY);
  a.AddSeries("Flow", clGreen, clGreen, 2);
  a.SetLegend(false);
  TSharedGraphOptions shared;
  shared.LoadFrom(a);
  const TGraphSettings s = TGraphSettings::From(a);
  const TColor fourth = a.SeriesLineColor(3);
  shared.FunctionText = " 2 * x";
  ApplyGraphOptions(shared, s, a);
  ASSERT_EQ(a.LegendNames.Length(), 4);
  EXPECT_EQ(a.LegendNames[3], "Function");
  EXPECT_EQ(a.LegendLineColors[3], fourth);
  EXPECT_EQ(a.LegendSymbols[3], -2);
  EXPECT_EQ(a.FunctionText, "2*x");
  EXPECT_TRUE(a.Legend);
  shared.FunctionText = "2*X";
  ApplyGraphOptions(shared, TGraphSettings::From(a), a);
  EXPECT_EQ(a.LegendNames.Length(), 4);
  EXPECT_EQ(a.FunctionText, "2*x");
  shared.FunctionText = "";
  ApplyGraphOptions(shared, TGraphSettings::From(a), a);
  EXPECT_EQ(a.LegendNames.Length(), 3);
  EXPECT_EQ(a.FunctionText, "");
}

// Ranges 10, 4 and 10 with 2 decimals: the second takes the first's width,
// centred by a shift in hundredths; the third, as wide, is not touched.
TEST(GraphOptions, EqualYRanges) {
  std::vector<TGraphSettings> g(3);
  const double ranges[][2] = {{0, 10}, {10, 14.1}, {20, 30}};
  for (int i = 0; i < 3; ++i) {
    g[i].YMin = ranges[i][0];
    g[i].YMax = ranges[i][1];
    g[i].YDecimals = i == 0 ? 2 : 1;
    g[i].YTick = i == 0 ? 6 : 3;
  }
  EXPECT_EQ(EqualiseYRanges(g), std::vector<int>{1});
  // Middle 12.05 against 5.
  EXPECT_NEAR(g[1].YMin, 7.05, 1e-12);
  EXPECT_NEAR(g[1].YMax, 17.05, 1e-12);
  EXPECT_EQ(g[1].YDecimals, 2);
  EXPECT_EQ(g[1].YTick, 6);
  EXPECT_EQ(g[2].YMin, 20);
  std::vector<TGraphSettings> flat(2);
  for (auto& s : flat) s.YMin = s.YMax = 1;
  EXPECT_TRUE(EqualiseYRanges(flat).empty());
}

// The reference range moved onto the middle of another, rounded to the
// reference's decimals while that still holds the other range: small and
// negative ranges (the shift was a multiple of 1/(d + 1), 0 for these, so
// the range stayed where the reference was and showed nothing).
TEST(GraphOptions, CommonScaleShiftHoldsTheRange) {
  struct Case {
    double Lo, Hi, RefLo, RefHi;
    int Decimals;
    double Shift;
  };
  for (const Case& c : {Case{-0.002, 0, 0, 0.014, 3, -0.008}, Case{-0.0003, -0.0001, 0, 0.014, 3, -0.007},
                        Case{0.3, 1.2, 0, 1, 0, 0.25}, Case{10, 14.1, 0, 10, 2, 7.05}, Case{0, 10, 0, 10, 2, 0}}) {
    SCOPED_TRACE(c.Lo);
    const double shift = CommonScaleShift(c.Lo, c.Hi, c.RefLo, c.RefHi, c.Decimals);
    EXPECT_NEAR(shift, c.Shift, 1e-12);
    EXPECT_LE(c.RefLo + shift, c.Lo);
    EXPECT_GE(c.RefHi + shift, c.Hi);
  }
}
