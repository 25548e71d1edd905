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
#include "TestModalUI.h"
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

// Two series on one axis: each fit line names its series by its legend
// name (both were named by the axis title "Zinc").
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
                           "Linear Regression S0 = 2.00 * Flow + 1.00",
                           "Variation of S0 about mean explained by linear regression = 100.00%",
                           "Linear Regression S1 = -1.00 * Flow + 5.00",
                           "Variation of S1 about mean explained by linear regression = 100.00%"}));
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

// On a date axis X is a count of days: a line's coefficients say so, or
// "Flow = 2.00 * Date + 1.00" reads as if Date were a year or a date.
TEST_F(OverlayTest, DateLinesSayDateCountsDaysFromDayZero) {
  for (const std::string title : {"Date", ""}) {
    TAxes a;
    const double d0 = 36526;  // 1 January 2000
    Fill(a, {d0, d0 + 1, d0 + 2, d0 + 3}, {{2 * d0 + 1, 2 * d0 + 3, 2 * d0 + 5, 2 * d0 + 7}}, d0, d0 + 3, 0, 1e6);
    a.XTitle = title;
    a.DateAxis = true;
    a.DateFormat = "d/m/yy";
    a.ShowLinear = a.ShowQuantile = true;
    TTestCanvas c;
    a.Draw(c, 0, 0, 800, 500);
    const std::vector<std::string> report = Report(a);
    ASSERT_GE(report.size(), 3u);
    EXPECT_EQ(report[0], "Linear Regression Zinc = 2.00 * Date + 1.00 (Date in days from 30/12/1899)");
    EXPECT_EQ(report[2], "Quantile Regression (50%) Zinc = 2.00 * Date + 1.00 (Date in days from 30/12/1899)");
  }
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
  EXPECT_EQ(Report(b).back(), "Negative or zero value of S1");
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
  EXPECT_EQ(a.FitReport.Count(), 3);  // the linear fit's two lines, the quantile line's one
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
  EXPECT_EQ(a.FitReport.Count(), 3);  // the twins write nothing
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

TEST_F(OverlayTest, EqualXDrawsWithoutBoxes) {
  // Every X the same: the loess engine refuses the fit with a message,
  // which the report gives as the reason, with no box inside the paint.
  TTestModalUI ui;
  TAxes a;
  Fill(a, {2, 2, 2, 2, 2}, {{1, 2, 3, 4, 5}}, 0, 4, 0, 6);
  a.ShowLoess = a.ShowGam = a.ShowLowess = true;
  a.Span = 1;
  TTestCanvas c;
  a.Draw(c, 0, 0, 800, 500);
  EXPECT_TRUE(ui.Messages.empty());
  const auto report = Report(a);
  EXPECT_NE(std::find(report.begin(), report.end(),
                      "Loess (2D) of Zinc not fitted: zero - width neighborhood. make alpha bigger"),
            report.end());
  // Lowess of tied X is their mean, drawn at that X; the GAM has no fit.
  const auto curves = CallsIn(c, "Polyline", Colour0);
  ASSERT_EQ(curves.size(), 1u);
  for (const TPoint& p : PointsOf(curves[0])) EXPECT_EQ(p, TPoint({a.XToPixel(2), a.YToPixel(3)}));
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
  EXPECT_EQ(a.FitReport[0], "Log-log Regression S2 = 1.00 * Flow + 0.69");

  // Two pairs: the line through both; a constant series: its level.
  TAxes b;
  Fill(b, {1, 3}, {{2, 6}, {4, 4}}, 0, 4, 0, 8);
  b.LinearFit(0, slope, intercept, se, df, p);
  EXPECT_EQ(std::vector<double>({slope, intercept, df, p}), std::vector<double>({2, 0, 0, 1}));
  b.LinearFit(1, slope, intercept, se, df, p);
  EXPECT_EQ(std::vector<double>({slope, intercept, p}), std::vector<double>({0, 4, 1}));
  EXPECT_EQ(b.FitReport[2], "Linear Regression S1 = 0.00 * Flow + 4.00");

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

// A seasonal graph of two points (a group too small for the seasonal test,
// or one given a GAM in the graph options) draws no seasonal curve: its
// smooth had no degrees of freedom left, drew a line through the two points
// and raised "Zero degrees of freedom" after every drawing.
TEST_F(OverlayTest, SeasonalGamNeedsThreePoints) {
  TAxes a;
  Fill(a, {10, 200}, {{3, 5}, {0, 0}}, 0, 365, -5, 10);
  a.GraphKind = gkSeasonal;
  a.ShowGam = true;
  TTestCanvas c;
  a.Draw(c, 0, 0, 800, 500);
  EXPECT_TRUE(CallsIn(c, "Polyline", Colour0).empty());
  EXPECT_TRUE(CallsIn(c, "Polyline", Colour1).empty());
  EXPECT_TRUE(a.TakePendingMessages().empty());
  EXPECT_EQ(a.YSeries[1][0], 0);  // the residuals stay as the command left them
}

// The GAM curves are kept between drawings; a kept fit must never outlive
// a change of the values or of the df it was made from.
TEST_F(OverlayTest, KeptGamCurvesFollowTheirData) {
  TDynamicDoubleArray x(30), y(30);
  for (int i = 0; i < 30; ++i) {
    x[i] = i;
    y[i] = 4 + 2 * std::cos(i * 0.4) + 0.05 * i;
  }
  auto curve = [&](const TDynamicDoubleArray& values, int df) {
    TAxes a;
    Fill(a, x, {values}, 0, 29, -2, 12);
    a.ShowGam = true;
    a.GamDf = df;
    TTestCanvas c;
    a.Draw(c, 0, 0, 800, 500);
    const auto calls = CallsIn(c, "Polyline", Colour0);
    return std::make_pair(calls.empty() ? std::string() : calls[0], a.GamNonlinearP);
  };
  const auto first = curve(y, 3);
  ASSERT_FALSE(first.first.empty());
  // Drawn again from the kept fit: the same curve and the same test.
  EXPECT_EQ(curve(y, 3), first);
  // One value changed, in place of a copy, or another df: fitted afresh.
  TDynamicDoubleArray changed = y.Copy();
  changed[12] += 3;
  EXPECT_NE(curve(changed, 3).first, first.first);
  EXPECT_NE(curve(y, 5).first, first.first);
  y[12] += 3;
  EXPECT_EQ(curve(y, 3).first, curve(changed, 3).first);
  y[12] -= 3;
  EXPECT_EQ(curve(y, 3), first);
}

}  // namespace

namespace {

// The graph of data_table.csv (two series over one X) with the overlay
// settings of overlays.R, on a canvas large enough that a pixel is a small
// part of the ranges.
void LoadReferenceGraph(TAxes& a, const TCsvTable& t) {
  const int n = static_cast<int>(t.Rows.size());
  TDynamicDoubleArray x(n), y0(n), y1(n);
  for (int i = 0; i < n; ++i) {
    x[i] = t.Rows[i][t.Column("x")];
    y0[i] = t.Rows[i][t.Column("y0")];
    y1[i] = t.Rows[i][t.Column("y1")];
  }
  Fill(a, x, {y0, y1}, 0, 50, 0, 25);
  a.Span = 0.75;
  a.GamDf = 3;
  a.LowessIterations = 0;
}

// The number after the last " = " of a report line (and before "%" or " *").
double NumberAfterEquals(const std::string& line) { return std::stod(line.substr(line.rfind(" = ") + 3)); }

// Every point of the curve within a pixel of (x[k], y[k]), or that and
// slack in the units of the curve's axis.
void ExpectCurve(const TAxes& a, const std::string& call, const std::vector<double>& x, const std::vector<double>& y,
                 bool zAxis = false, double slack = 0) {
  SCOPED_TRACE(call.substr(call.find("pen=")));
  const auto pts = PointsOf(call);
  ASSERT_EQ(pts.size(), x.size()) << call.substr(0, 40);
  auto toPixel = [&](double v) { return zAxis ? a.ZToPixel(v) : a.YToPixel(v); };
  const double tolerance = 1 + slack * std::abs(toPixel(0) - toPixel(1));
  for (size_t k = 0; k < x.size(); ++k) {
    EXPECT_NEAR(pts[k].X, a.XToPixel(x[k]), 1) << k;
    EXPECT_NEAR(pts[k].Y, toPixel(y[k]), tolerance) << k;
  }
}

std::vector<double> ColumnOf(const TCsvTable& t, const std::string& name) {
  std::vector<double> v;
  for (const auto& row : t.Rows) v.push_back(row[t.Column(name)]);
  return v;
}

TEST_F(OverlayTest, FitsAgreeWithR) {
  const TCsvTable data = ReadCsvFixture("plot/data_table.csv");
  const TCsvTable r = ReadCsvFixture("plot/overlays_fits.csv");
  TAxes a;
  LoadReferenceGraph(a, data);
  a.NoFitReport = true;
  for (int s = 0; s < 2; ++s) {
    const auto& row = r.Rows[s];
    auto col = [&](const char* name) { return row[r.Column(name)]; };
    double slope = 0, intercept = 0, se = 0, df = 0, p = 0;
    a.LinearFit(s, slope, intercept, se, df, p);
    EXPECT_NEAR_REL(slope, col("lin_slope"), 1e-10);
    EXPECT_NEAR_REL(intercept, col("lin_intercept"), 1e-10);
    EXPECT_NEAR_REL(p, col("lin_p"), 1e-7);
    EXPECT_EQ(df, 18);
    a.LogLogFit(s, slope, intercept, se, df, p);
    EXPECT_NEAR_REL(slope, col("ll_slope"), 1e-10);
    EXPECT_NEAR_REL(intercept, col("ll_intercept"), 1e-10);
    EXPECT_NEAR_REL(p, col("ll_p"), 1e-7);
    a.QuantileFit(s, slope, intercept);
    EXPECT_NEAR_REL(slope, col("q_slope"), 1e-9);
    EXPECT_NEAR_REL(intercept, col("q_intercept"), 1e-9);
    double lp = 0, np = 0;
    EXPECT_TRUE(a.GamFit(s, slope, intercept, lp, np));
  }
  EXPECT_EQ(a.FitReport.Count(), 0);
}

TEST_F(OverlayTest, EveryOverlayAgreesWithR) {
  constexpr double GamSlack = 0.05;
  const TCsvTable data = ReadCsvFixture("plot/data_table.csv");
  const TCsvTable r = ReadCsvFixture("plot/overlays_fits.csv");
  const TCsvTable g = ReadCsvFixture("plot/overlays_grid.csv");
  TDecimals digits(10);
  TAxes a;
  LoadReferenceGraph(a, data);
  a.ShowLinear = a.ShowQuantile = a.ShowLogLog = a.ShowLowess = a.ShowLoess = a.ShowGam = a.Showsd = true;
  TTestCanvas c;
  a.Draw(c, 0, 0, 4000, 3000);
  EXPECT_TRUE(a.PendingMessages.empty());

  const auto report = Report(a);
  ASSERT_EQ(report.size(), 16u);
  for (int s = 0; s < 2; ++s) {
    const auto& row = r.Rows[s];
    auto col = [&](const char* name) { return row[r.Column(name)]; };
    // Each line names its series (two series share the axis).
    const std::string name = "S" + std::to_string(s);
    const std::string explained = "Variation of " + name + " about mean explained by ";
    const std::string& equation = report[2 * s];
    ASSERT_EQ(equation.rfind("Linear Regression " + name + " = ", 0), 0u) << equation;
    EXPECT_NEAR_REL(std::stod(equation.substr(23)), col("lin_slope"), 1e-9);
    EXPECT_NEAR_REL(NumberAfterEquals(equation.substr(0, equation.find(" + ")) + " = " +
                                      equation.substr(equation.find(" + ") + 3)),
                    col("lin_intercept"), 1e-9);
    ASSERT_EQ(report[2 * s + 1].rfind(explained + "linear regression = ", 0), 0u);
    EXPECT_EQ(report[2 * s + 1].back(), '%');
    EXPECT_NEAR_REL(NumberAfterEquals(report[2 * s + 1]), 100 * col("lin_r2"), 1e-9);

    // The quantile line says what it is, as every other curve does.
    const std::string& quantile = report[4 + s];
    const std::string quantileHead = "Quantile Regression (50%) " + name + " = ";
    ASSERT_EQ(quantile.rfind(quantileHead, 0), 0u) << quantile;
    EXPECT_NEAR_REL(std::stod(quantile.substr(quantileHead.size())), col("q_slope"), 1e-9);
    EXPECT_NEAR_REL(std::stod(quantile.substr(quantile.find(" * Flow + ") + 10)), col("q_intercept"), 1e-9);

    const std::string& logLog = report[6 + 2 * s];
    ASSERT_EQ(logLog.rfind("Log-log Regression " + name + " = ", 0), 0u) << logLog;
    EXPECT_NEAR_REL(std::stod(logLog.substr(24)), std::exp(col("ll_intercept")), 1e-9);
    EXPECT_NEAR_REL(std::stod(logLog.substr(logLog.find("Flow^") + 5)), col("ll_slope"), 1e-9);
    ASSERT_EQ(report[7 + 2 * s].rfind(explained + "log-log = ", 0), 0u);
    EXPECT_NEAR_REL(NumberAfterEquals(report[7 + 2 * s]), 100 * col("ll_r2"), 1e-9);

    ASSERT_EQ(report[10 + s].rfind(explained + "lowess = ", 0), 0u);
    EXPECT_NEAR_REL(NumberAfterEquals(report[10 + s]), 100 * col("lowess_r2"), 1e-9);
    ASSERT_EQ(report[12 + s].rfind(explained + "loess (2D) = ", 0), 0u);
    EXPECT_NEAR_REL(NumberAfterEquals(report[12 + s]), 100 * col("loess_r2"), 1e-6);
    ASSERT_EQ(report[14 + s].rfind(explained + "Gam = ", 0), 0u);
    EXPECT_NEAR_REL(NumberAfterEquals(report[14 + s]), 100 * col("gam_r2"), 1e-5);
  }
  EXPECT_NEAR_REL(a.LinearP, r.Rows[1][r.Column("lin_p")], 1e-7);
  // The GAM's probabilities are the engine's (checked against R there).
  {
    TDynamicDoubleArray fitted, predicted;
    double lp = 0, np = 0;
    GamSmoothWithTests(a.XValues, a.YSeries[1], fitted, 3, a.XValues, predicted, lp, np, true);
    EXPECT_EQ(a.GamLinearP, lp);
    EXPECT_EQ(a.GamNonlinearP, np);
  }

  // The loess overlay sorted the observations by X.
  EXPECT_TRUE(std::is_sorted(a.XValues.begin(), a.XValues.end()));
  const std::vector<double> grid = ColumnOf(g, "grid");
  TColor band[3];
  for (int s = 0; s < 2; ++s) {
    const TColor colour = s == 0 ? Colour0 : Colour1;
    const auto curves = CallsIn(c, "Polyline", colour);
    ASSERT_EQ(curves.size(), 4u);  // log-log, lowess, loess, GAM
    const std::string n = std::to_string(s);
    ExpectCurve(a, curves[2], grid, ColumnOf(g, "loess" + n));
    // Between the data the GAM engine interpolates its smooth by
    // three-point curves where R evaluates the spline: they part by up to
    // 0.04 here (at the data and the grid's ends they agree).
    ExpectCurve(a, curves[3], grid, ColumnOf(g, "gam" + n), false, GamSlack);
    EXPECT_EQ(PointsOf(curves[3]).front().Y, a.YToPixel(g.Rows[0][g.Column("gam" + n)]));
    EXPECT_EQ(PointsOf(curves[3]).back().Y, a.YToPixel(g.Rows[49][g.Column("gam" + n)]));
    // Lowess through the data in X order.
    std::vector<std::pair<double, double>> lowess;
    for (const auto& row : data.Rows) lowess.push_back({row[data.Column("x")], row[data.Column("lowess" + n)]});
    std::sort(lowess.begin(), lowess.end());
    std::vector<double> lx, ly;
    for (const auto& [x, y] : lowess) {
      lx.push_back(x);
      ly.push_back(y);
    }
    ExpectCurve(a, curves[1], lx, ly);
    ColorRamp(band, colour, clWhite, 3);
    const auto limits = CallsIn(c, "Polyline", band[2]);
    ASSERT_EQ(limits.size(), 2u);
    ExpectCurve(a, limits[0], grid, ColumnOf(g, "upper" + n));
    ExpectCurve(a, limits[1], grid, ColumnOf(g, "lower" + n));
  }

  // The same series on the right-hand axis: its twins draw the same curves
  // on that scale and write nothing.
  TAxes z;
  LoadReferenceGraph(z, data);
  z.ZSeries = TDynamicDoubleDoublearray(1);
  z.ZSeries[0] = z.YSeries[1];
  z.YSeries = TDynamicDoubleDoublearray(1);
  z.YSeries[0] = TDynamicDoubleArray(z.XValues.Length());
  for (int i = 0; i < z.XValues.Length(); ++i) z.YSeries[0][i] = 1;
  z.ZTitle = "Lead";
  z.ZMin = 0;
  z.ZMax = 15;
  z.NoFitReport = true;
  z.ShowLoess = z.ShowGam = z.Showsd = true;
  TTestCanvas cz;
  z.Draw(cz, 0, 0, 4000, 3000);
  const auto curves = CallsIn(cz, "Polyline", Colour1);
  ASSERT_EQ(curves.size(), 2u);
  ExpectCurve(z, curves[0], grid, ColumnOf(g, "loess1"), true);
  ExpectCurve(z, curves[1], grid, ColumnOf(g, "gam1"), true, GamSlack);
  ColorRamp(band, Colour1, clWhite, 3);
  const auto limits = CallsIn(cz, "Polyline", band[2]);
  ASSERT_EQ(limits.size(), 2u);
  ExpectCurve(z, limits[0], grid, ColumnOf(g, "upper1"), true);
}

// R's pressure at a span of 30 %: the loess curve used to be missing with
// no word. Its robust updates stop where they would leave the upper end
// without weight, the curve and its band are R's gaussian fit
// (tests/reference/plot/pressure_curves.R), and the report says why the fit
// is not robust. A curve that cannot be fitted says why in the report.
TEST_F(OverlayTest, LoessOfPressureIsDrawnAndAFailureSaysWhy) {
  const TCsvTable data = ReadCsvFixture("plot/pressure_curves.csv");
  const TCsvTable g = ReadCsvFixture("plot/pressure_grid.csv");
  const std::vector<double> x = ColumnOf(data, "x"), y = ColumnOf(data, "y"), fit = ColumnOf(data, "loess");
  TAxes a;
  Fill(a, TDynamicDoubleArray::FromVector(x), {TDynamicDoubleArray::FromVector(y)}, -20, 380, -100, 900);
  a.XTitle = "temperature";
  a.YTitle = "pressure";
  a.Span = 0.3;
  a.GamDf = 3;
  a.ShowLowess = a.ShowLoess = a.ShowLinear = a.ShowGam = a.ShowQuantile = a.Showsd = true;
  TDecimals digits(10);
  TTestCanvas c;
  a.Draw(c, 0, 0, 4000, 3000);
  EXPECT_TRUE(a.PendingMessages.empty());
  const auto report = Report(a);
  const auto loess = std::find_if(report.begin(), report.end(), [](const std::string& line) {
    return line.rfind("Variation about mean explained by loess (2D) = ", 0) == 0;
  });
  ASSERT_NE(loess, report.end());
  double mean = 0, total = 0, residual = 0;
  for (double v : y) mean += v / static_cast<double>(y.size());
  for (size_t i = 0; i < y.size(); ++i) {
    total += (y[i] - mean) * (y[i] - mean);
    residual += (y[i] - fit[i]) * (y[i] - fit[i]);
  }
  EXPECT_NEAR_REL(NumberAfterEquals(*loess), 100 * (1 - residual / total), 1e-9);
  ASSERT_NE(loess + 1, report.end());
  EXPECT_EQ(*(loess + 1), "Loess (2D) of pressure fitted without robustness iterations: the first gave every "
                          "point near some temperature a weight of 0");
  // Log-log is off: lowess, loess, GAM.
  const auto curves = CallsIn(c, "Polyline", Colour0);
  ASSERT_EQ(curves.size(), 3u);
  ExpectCurve(a, curves[1], ColumnOf(g, "grid"), ColumnOf(g, "fit"));
  TColor band[3];
  ColorRamp(band, Colour0, clWhite, 3);
  const auto limits = CallsIn(c, "Polyline", band[2]);
  ASSERT_EQ(limits.size(), 2u);
  ExpectCurve(a, limits[0], ColumnOf(g, "grid"), ColumnOf(g, "upper"));
  ExpectCurve(a, limits[1], ColumnOf(g, "grid"), ColumnOf(g, "lower"));

  // Two points are too few for a local line: no curve, and the report says
  // why, in place of the engine's box (which came back after every
  // repaint). Without a report line the box is shown as before.
  for (const bool noReport : {false, true}) {
    SCOPED_TRACE(noReport);
    TAxes two;
    Fill(two, TDynamicDoubleArray::FromVector({1, 2}), {TDynamicDoubleArray::FromVector({5, 7})}, 0, 3, 0, 10);
    two.ShowLoess = true;
    two.NoFitReport = noReport;
    TTestCanvas c2;
    two.Draw(c2, 0, 0, 4000, 3000);
    EXPECT_TRUE(CallsIn(c2, "Polyline", Colour0).empty());
    const std::string why = "alpha too small. fewer data values than degrees of freedom.";
    if (noReport) {
      EXPECT_TRUE(Report(two).empty());
      ASSERT_EQ(two.PendingMessages.size(), 1u);
      EXPECT_EQ(two.PendingMessages[0].Text, why);
    } else {
      EXPECT_EQ(Report(two), std::vector<std::string>{"Loess (2D) of Zinc not fitted: " + why});
      EXPECT_TRUE(two.PendingMessages.empty());
    }
  }
}

}  // namespace
