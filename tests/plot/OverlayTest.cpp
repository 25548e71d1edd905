// The fitted-curve overlays of X-Y and seasonal graphs: what each draws and
// reports, and the fits offered to the analyses. Reference values from R:
// tests/reference/plot/overlays.R.
#include <gtest/gtest.h>

#include <algorithm>
#include <sstream>
#include <string>
#include <vector>

#include "AllDefs.h"
#include "Axes.h"
#include "CsvFixture.h"
#include "GamSmooth.h"
#include "QuantileRegression.h"
#include "TestCanvas.h"
#include "Tolerance.h"

namespace {

constexpr TColor Colour0 = 0x102030, Colour1 = 0x405060, ColourZ = 0x708090;

struct TDecimals {
  int Saved = Decimals;
  explicit TDecimals(int d) { Decimals = d; }
  ~TDecimals() { Decimals = Saved; }
};

class OverlayTest : public ::testing::Test {
protected:
  void SetUp() override { InstallQuantileLineFit(); }
  TDecimals Digits{2};
};

std::string PenOf(TColor c) {
  char b[16];
  std::snprintf(b, sizeof b, "pen=%06X/", static_cast<unsigned>(c));
  return b;
}

// The drawing calls of one kind ("Line" or "Polyline") in colour c.
std::vector<std::string> CallsIn(const TTestCanvas& canvas, const std::string& kind, TColor c) {
  std::vector<std::string> r;
  for (const auto& s : canvas.Calls)
    if (s.rfind(kind + " ", 0) == 0 && s.find(PenOf(c)) != std::string::npos) r.push_back(s);
  return r;
}

// The points of a "Polyline x,y x,y ... pen=.." call.
std::vector<TPoint> PointsOf(const std::string& call) {
  std::vector<TPoint> pts;
  std::stringstream ss(call.substr(call.find(' ') + 1));
  for (std::string item; ss >> item;) {
    if (item.rfind("pen=", 0) == 0) break;
    const auto comma = item.find(',');
    pts.push_back({std::stoi(item.substr(0, comma)), std::stoi(item.substr(comma + 1))});
  }
  return pts;
}

std::vector<std::string> Report(const TAxes& a) {
  std::vector<std::string> r;
  for (int i = 0; i < a.FitReport.Count(); ++i) r.push_back(a.FitReport[i]);
  return r;
}

// A graph of ys over x in the left axis, ranges given.
void Fill(TAxes& a, const TDynamicDoubleArray& x, std::vector<TDynamicDoubleArray> ys, double xMin, double xMax,
          double yMin, double yMax) {
  a.XTitle = "Flow";
  a.YTitle = "Zinc";
  a.Legend = false;
  a.XValues = x;
  a.YSeries = TDynamicDoubleDoublearray(static_cast<int>(ys.size()));
  const TColor colours[] = {Colour0, Colour1};
  for (size_t s = 0; s < ys.size(); ++s) {
    a.YSeries[static_cast<int>(s)] = ys[s];
    a.AddSeries("S" + std::to_string(s), colours[s % 2], colours[s % 2], 0);
  }
  a.XMin = xMin;
  a.XMax = xMax;
  a.YMin = yMin;
  a.YMax = yMax;
}

TEST_F(OverlayTest, LinearLinesAndReportAccumulate) {
  TAxes a;
  Fill(a, {1, 2, 3, 4}, {{3, 5, 7, 9}, {4, 3, 2, 1}}, 0, 5, 0, 12);
  a.ShowLinear = true;
  // Neither lines nor points: no overlay at all.
  a.SeriesLines = false;
  TTestCanvas off;
  a.Draw(off, 0, 0, 800, 500);
  EXPECT_EQ(a.FitReport.Count(), 0);
  EXPECT_TRUE(CallsIn(off, "Line", Colour0).empty());

  a.SeriesLines = true;
  TTestCanvas c;
  a.Draw(c, 0, 0, 800, 500);
  EXPECT_EQ(Report(a), (std::vector<std::string>{
                           "Linear Regression Zinc = 2.00 * Flow + 1.00",
                           "Variation about mean explained by linear regression = 100.00%",
                           "Linear Regression Zinc = -1.00 * Flow + 5.00",
                           "Variation about mean explained by linear regression = 100.00%"}));
  for (int i = 0; i < a.FitReport.Count(); ++i) {
    const auto* kind = dynamic_cast<const TInteger*>(a.FitReport.Objects(i));
    ASSERT_NE(kind, nullptr);
    EXPECT_EQ(kind->Value, 0);
  }
  // From XMin to XMax, 1 pixel solid, in the series colour.
  const auto lines0 = CallsIn(c, "Line", Colour0);
  ASSERT_EQ(lines0.size(), 1u);
  // (clipped at the plot rectangle's right edge).
  EXPECT_EQ(lines0[0], "Line " + std::to_string(a.XToPixel(0)) + "," + std::to_string(a.YToPixel(1)) + "-" +
                           std::to_string(a.PlotRect.Right) + "," + std::to_string(a.YToPixel(11)) + " " +
                           PenOf(Colour0) + "1");
  EXPECT_EQ(CallsIn(c, "Line", Colour1).size(), 1u);
  EXPECT_EQ(a.LinearP, 0);  // a perfect fit of the last series
  a.Draw(c, 0, 0, 800, 500);
  EXPECT_EQ(a.FitReport.Count(), 8);

  // A series of one value draws no line and reports nothing.
  TAxes one;
  Fill(one, {2}, {{5}}, 0, 5, 0, 12);
  one.ShowLinear = true;
  TTestCanvas c1;
  one.Draw(c1, 0, 0, 800, 500);
  EXPECT_EQ(one.FitReport.Count(), 0);
  EXPECT_TRUE(CallsIn(c1, "Line", Colour0).empty());
}

TEST_F(OverlayTest, NoFitReportStillDraws) {
  TAxes a;
  Fill(a, {1, 2, 4, 8}, {{2, 4, 8, 16}}, 0, 10, 0, 20);
  a.ShowLinear = a.ShowLogLog = a.ShowLowess = a.ShowGam = true;
  a.NoFitReport = true;
  TTestCanvas c;
  a.Draw(c, 0, 0, 800, 500);
  EXPECT_EQ(a.FitReport.Count(), 0);
  EXPECT_EQ(CallsIn(c, "Line", Colour0).size(), 1u);
  EXPECT_EQ(CallsIn(c, "Polyline", Colour0).size(), 3u);  // log-log, lowess, GAM
  // The error line of the log-log overlay is not written either.
  a.XValues[0] = 0;
  TTestCanvas c2;
  a.Draw(c2, 0, 0, 800, 500);
  EXPECT_EQ(a.FitReport.Count(), 0);
  EXPECT_EQ(CallsIn(c2, "Polyline", Colour0).size(), 2u);
  a.NoFitReport = false;
  a.ShowLinear = a.ShowLowess = a.ShowGam = false;
  a.Draw(c2, 0, 0, 800, 500);
  EXPECT_EQ(Report(a), std::vector<std::string>{"Negative or zero value of X"});
}

TEST_F(OverlayTest, LogLogCurveKeepsPositiveX) {
  TAxes a;
  Fill(a, {1, 2, 4, 8}, {{3, 12, 48, 192}}, -5, 5, 0, 200);  // y = 3 x^2
  a.ShowLogLog = true;
  TTestCanvas c;
  a.Draw(c, 0, 0, 800, 500);
  EXPECT_EQ(Report(a), (std::vector<std::string>{"Log-log Regression Zinc = 3.00 * Flow^2.00",
                                                 "Variation  about mean explained by log-log = 100.00%"}));
  const auto curves = CallsIn(c, "Polyline", Colour0);
  ASSERT_EQ(curves.size(), 1u);
  // Grid points -5, -4.8, ..., the first above 0 is 0.2: y = 0.12.
  const auto pts = PointsOf(curves[0]);
  ASSERT_FALSE(pts.empty());
  EXPECT_EQ(pts.front().X, a.XToPixel(0.2));
  EXPECT_EQ(pts.front().Y, a.YToPixel(3 * 0.2 * 0.2));
  a.XMax = 0;
  TTestCanvas c2;
  a.Draw(c2, 0, 0, 800, 500);
  EXPECT_TRUE(CallsIn(c2, "Polyline", Colour0).empty());

  // A series with a zero ends the overlay after the series before it.
  TAxes b;
  Fill(b, {1, 2, 4}, {{1, 2, 4}, {1, 0, 4}}, 1, 4, 0, 5);
  b.ShowLogLog = true;
  TTestCanvas c3;
  b.Draw(c3, 0, 0, 800, 500);
  EXPECT_EQ(CallsIn(c3, "Polyline", Colour0).size(), 1u);
  EXPECT_TRUE(CallsIn(c3, "Polyline", Colour1).empty());
  EXPECT_EQ(Report(b).back(), "Negative or zero value of Y");
}

TEST_F(OverlayTest, RightHandSeriesOnlyWithTheirAxis) {
  TAxes a;
  Fill(a, {1, 2, 3, 4}, {{3, 5, 7, 9}}, 0, 5, 0, 12);
  a.ZSeries = TDynamicDoubleDoublearray(1);
  a.ZSeries[0] = {40, 30, 20, 10};
  a.AddSeries("Z", ColourZ, ColourZ, 0);
  a.ZMin = 0;
  a.ZMax = 50;
  a.ShowLinear = a.ShowQuantile = true;
  TTestCanvas c;
  a.Draw(c, 0, 0, 800, 500);
  EXPECT_TRUE(CallsIn(c, "Line", ColourZ).empty());
  EXPECT_EQ(a.FitReport.Count(), 2);
  a.ZTitle = "Lead";
  a.FitReport.Clear();
  TTestCanvas c2;
  a.Draw(c2, 0, 0, 800, 500);
  const auto z = CallsIn(c2, "Line", ColourZ);
  ASSERT_EQ(z.size(), 2u);  // linear and quantile, on the right-hand scale
  const std::string expected = "Line " + std::to_string(a.XToPixel(0)) + "," + std::to_string(a.ZToPixel(50)) +
                               "-" + std::to_string(a.PlotRect.Right) + "," + std::to_string(a.ZToPixel(0)) + " ";
  EXPECT_EQ(z[0].substr(0, expected.size()), expected);
  EXPECT_EQ(z[1].substr(0, expected.size()), expected);
  EXPECT_EQ(a.FitReport.Count(), 2);  // the twins write nothing
}

TEST_F(OverlayTest, GridAndColourRamp) {
  const auto grid = TAxes::PredictionGrid({3, 3, 3});
  ASSERT_EQ(grid.Length(), 50);
  EXPECT_TRUE(std::all_of(grid.begin(), grid.end(), [](double v) { return v == 3; }));
  const auto spread = TAxes::PredictionGrid({4, 0.5, 10.3});
  EXPECT_EQ(spread[0], 0.5);
  EXPECT_EQ(spread[49], 10.3);
  EXPECT_DOUBLE_EQ(spread[1], 0.5 + 9.8 / 49);

  TColor ramp[3] = {};
  ColorRamp(ramp, 0x0000FF, 0xFFFFFF, 3);
  EXPECT_EQ(ramp[0], 0x0000FF);
  EXPECT_EQ(ramp[2], 0xAAAAFF);  // the loess band of a red series
  ColorRamp(ramp, 0x000000, 0xFFFFFF, 3);
  EXPECT_EQ(std::vector<TColor>(ramp, ramp + 3), (std::vector<TColor>{0x000000, 0x555555, 0xAAAAAA}));
  // Falling channels truncate toward zero; nothing is written past the room.
  TColor two[2] = {1, 1};
  ColorRamp(two, 0xFF0000, 0x000000, 3);
  EXPECT_EQ(std::vector<TColor>(two, two + 2), (std::vector<TColor>{0xFF0000, 0xAA0000}));
  TColor untouched[1] = {7};
  ColorRamp(untouched, 0, 0xFFFFFF, 0);
  EXPECT_EQ(untouched[0], 7);
}

TEST_F(OverlayTest, FitOperations) {
  TAxes a;
  Fill(a, {1, 2, 4, 8}, {{5}, {2, 4, 0, 16}, {2, 4, 8, 16}}, 0, 10, 0, 20);
  double slope = 11, intercept = 12, lp = 13, np = 14;
  EXPECT_FALSE(a.GamFit(0, slope, intercept, lp, np));
  EXPECT_EQ(std::vector<double>({slope, intercept, lp, np}), std::vector<double>({11, 12, 13, 14}));

  double se = 0, df = 0, p = 0;
  a.LogLogFit(1, slope, intercept, se, df, p);
  EXPECT_EQ(slope, MissingValue);  // a zero: no log-log fit
  EXPECT_EQ(a.FitReport.Count(), 0);
  a.LogLogFit(2, slope, intercept, se, df, p);
  EXPECT_DOUBLE_EQ(slope, 1);
  EXPECT_NEAR(intercept, std::log(2.0), 1e-12);
  EXPECT_EQ(df, 2);
  EXPECT_EQ(a.FitReport.Count(), 2);
  EXPECT_EQ(a.FitReport[0], "Log-log Regression Zinc = 1.00 * Flow + 0.69");

  // Two pairs: the line through both; a constant series: its level.
  TAxes b;
  Fill(b, {1, 3}, {{2, 6}, {4, 4}}, 0, 4, 0, 8);
  b.LinearFit(0, slope, intercept, se, df, p);
  EXPECT_EQ(std::vector<double>({slope, intercept, df, p}), std::vector<double>({2, 0, 0, 1}));
  b.LinearFit(1, slope, intercept, se, df, p);
  EXPECT_EQ(std::vector<double>({slope, intercept, p}), std::vector<double>({0, 4, 1}));
  EXPECT_EQ(b.FitReport[2], "Linear Regression Zinc = 0.00 * Flow + 4.00");

  EXPECT_TRUE(HasNonPositive({1, -1}, {}, 0));
  EXPECT_TRUE(HasNonPositive({1, 2}, {{1, std::nan("")}}, 0));
  EXPECT_FALSE(HasNonPositive({1, 2}, {{1, 2}}, 0));
  EXPECT_FALSE(HasNonPositive({}, {{0}}, 3));
}

TEST_F(OverlayTest, SeasonalGamRewritesTheAdjustedSeries) {
  TAxes a;
  TDynamicDoubleArray x(24), y(24), adjusted(24);
  for (int i = 0; i < 24; ++i) {
    x[i] = i;
    y[i] = 5 + 3 * std::sin(i * 0.5) + 0.1 * i;
  }
  Fill(a, x, {y}, 0, 23, 0, 10);
  a.GraphKind = gkSeasonal;
  a.ShowGam = true;
  TTestCanvas c;
  a.Draw(c, 0, 0, 800, 500);
  EXPECT_EQ(CallsIn(c, "Polyline", Colour0).size(), 1u);
  EXPECT_EQ(a.FitReport.Count(), 0);

  TAxes b;
  Fill(b, x, {y, adjusted}, 0, 23, -5, 10);
  b.GraphKind = gkSeasonal;
  b.ShowGam = true;
  b.PointSize = 3;
  TTestCanvas c2;
  b.Draw(c2, 0, 0, 800, 500);
  EXPECT_EQ(CallsIn(c2, "Polyline", Colour0).size(), 1u);
  EXPECT_EQ(CallsIn(c2, "Polyline", Colour1).size(), 1u);
  // Series 1 holds the observations less their smooth at the data.
  TDynamicDoubleArray fitted, predicted;
  ASSERT_TRUE(GamSmooth(x, y, fitted, b.GamDf, TAxes::PredictionGrid(x), predicted, true));
  for (int i = 0; i < 24; ++i) EXPECT_DOUBLE_EQ(b.YSeries[1][i], y[i] - fitted[i]) << i;
  EXPECT_EQ(b.FitReport.Count(), 0);
}

}  // namespace
