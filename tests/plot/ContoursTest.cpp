// Contour levels, their joining, labels and shading, on small exact grids,
// against R's contourLines (tests/reference/plot/contour_lines.R) and on the
// recording canvas.
#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <fstream>
#include <functional>
#include <map>
#include <sstream>

#include "Axes.h"
#include "Contours.h"
#include "TestCanvas.h"
#include "Tolerance.h"

namespace {

constexpr double Missing = -1e9;

void SetGrid(TAxes& a, const std::vector<double>& x, const std::vector<double>& y,
             const std::function<double(double, double)>& z) {
  a.XValues = TDynamicDoubleArray::FromVector(x);
  a.YValues = TDynamicDoubleArray::FromVector(y);
  a.YSeries.SetLength(int(x.size()));
  for (size_t i = 0; i < x.size(); ++i) {
    a.YSeries[int(i)] = TDynamicDoubleArray(int(y.size()));
    for (size_t j = 0; j < y.size(); ++j) a.YSeries[int(i)][int(j)] = z(x[i], y[j]);
  }
}

// A 2 x 2 grid on (0..2) x (0..4), corner values P1 (x0,y0), P2 (x1,y0),
// P3 (x1,y1), P4 (x0,y1).
void SetCell(TAxes& a, double p1, double p2, double p3, double p4) {
  SetGrid(a, {0, 2}, {0, 4}, [&](double x, double y) {
    if (x == 0) return y == 0 ? p1 : p4;
    return y == 0 ? p2 : p3;
  });
}

std::vector<TSegment> LevelSegments(TAxes& a, double level) {
  a.MakeContours(1, 2, level + 1, level);
  return a.ContourLevels[0];
}

// A contour graph laid out on an 800 x 600 canvas: PlotRect and the scales
// are those of a real drawing.
void LayOut(TAxes& a) {
  a.GraphKind = gkContour;
  a.AxesFontSize = 10;
  a.ContourLabelFontSize = 7;
  a.XMin = a.XValues[0];
  a.XMax = a.XValues[a.XValues.Length() - 1];
  a.YMin = a.YValues[0];
  a.YMax = a.YValues[a.YValues.Length() - 1];
  TTestCanvas c;
  a.Draw(c, 0, 0, 800, 600);
}

int Count(const TTestCanvas& c, const std::string& prefix) {
  return int(std::count_if(c.Calls.begin(), c.Calls.end(), [&](const std::string& s) { return s.rfind(prefix, 0) == 0; }));
}

TEST(MakeContours, BuildsCountPlusOneLevelsAndReplacesOldOnes) {
  TAxes a;
  SetGrid(a, {0, 1, 2}, {0, 1, 2}, [](double x, double y) { return 10 * x + 20 * y; });
  a.MakeContours(4, 2, 50, 10);
  EXPECT_EQ(a.ContourStep, 10);
  EXPECT_EQ(a.ContourMin, 10);
  EXPECT_EQ(a.ContourMax, 50);
  EXPECT_EQ(a.ContourDecimals, 2);
  ASSERT_EQ(a.ContourLevels.size(), 5u);
  for (const auto& level : a.ContourLevels) EXPECT_FALSE(level.empty());
  a.MakeContours(1, 0, 40, 20);
  EXPECT_EQ(a.ContourLevels.size(), 2u);
  // Counts that would divide by zero or build millions of levels stay in
  // the dialog's range.
  a.MakeContours(0, 0, 40, 20);
  EXPECT_EQ(a.ContourLevels.size(), 2u);
  EXPECT_EQ(a.ContourStep, 20);
  a.MakeContours(1000000, 0, 40, 20);
  EXPECT_EQ(a.ContourLevels.size(), size_t(MaxContourIntervals + 1));
}

TEST(MakeContours, CellCases) {
  struct Case {
    const char* name;
    double p1, p2, p3, p4, level;
    std::vector<TSegment> expected;
  };
  const std::vector<Case> cases = {
      {"crossing both triangles", 0, 10, 10, 0, 5, {{1, 0, 1, 4}}},
      {"all four equal to the level", 5, 5, 5, 5, 5, {}},
      {"all four equal below the level", 3, 3, 3, 3, 5, {}},
      {"wholly above", 6, 7, 8, 9, 5, {}},
      {"one corner below", 0, 10, 10, 10, 5, {{1, 0, 0, 2}}},
      // Lost without a rule of its own: no edge crossing lies on the diagonal.
      {"the level along the diagonal", 0, 5, 10, 5, 5, {{2, 0, 0, 4}}},
      {"P1 missing: triangle P2 P3 P4", Missing, 10, 10, 0, 5, {{1, 4, 1, 2}}},
      {"P3 missing: triangle P1 P2 P4", 0, 10, Missing, 0, 5, {{1, 0, 1, 2}}},
      {"two corners missing", Missing, 10, Missing, 0, 5, {}},
      {"a not-a-number corner counts as missing", 0, 10, std::nan(""), std::nan(""), 5, {}},
  };
  for (const Case& c : cases) {
    TAxes a;
    SetCell(a, c.p1, c.p2, c.p3, c.p4);
    const std::vector<TSegment> got = LevelSegments(a, c.level);
    ASSERT_EQ(got.size(), c.expected.size()) << c.name;
    for (size_t k = 0; k < got.size(); ++k) {
      // Either direction of the segment.
      const TSegment& e = c.expected[k];
      const bool same = got[k].x1 == e.x1 && got[k].y1 == e.y1 && got[k].x2 == e.x2 && got[k].y2 == e.y2;
      const bool swapped = got[k].x1 == e.x2 && got[k].y1 == e.y2 && got[k].x2 == e.x1 && got[k].y2 == e.y1;
      EXPECT_TRUE(same || swapped) << c.name << ": " << got[k].x1 << "," << got[k].y1 << " - " << got[k].x2 << ","
                                   << got[k].y2;
    }
  }
}

TEST(MakeContours, MissingCornerCodes) {
  EXPECT_EQ(MissingCornerCode(1, 2, 3, 4), 0);
  EXPECT_EQ(MissingCornerCode(1, Missing, 3, 4), 2);
  EXPECT_EQ(MissingCornerCode(1, 2, 3, -2e9), 4);
  EXPECT_EQ(MissingCornerCode(Missing, 2, Missing, 4), 11);
  EXPECT_EQ(MissingCornerCode(Missing, Missing, Missing, 4), 21);
}

struct TRLine {
  double Level;
  std::vector<std::pair<double, double>> Points;
};

std::map<std::string, std::vector<TRLine>> ReadRLines() {
  std::ifstream in(TestDataPath("plot/contour_lines.txt"));
  std::map<std::string, std::vector<TRLine>> out;
  std::string word, surface;
  while (in >> word) {
    if (word == "surface") {
      int nx, ny;
      in >> surface >> nx >> ny;
    } else if (word == "line") {
      TRLine l;
      int n;
      in >> l.Level >> n;
      l.Points.resize(n);
      for (auto& p : l.Points) in >> p.first >> p.second;
      out[surface].push_back(l);
    }
  }
  return out;
}

double DistanceToSegment(double px, double py, std::pair<double, double> a, std::pair<double, double> b) {
  const double dx = b.first - a.first, dy = b.second - a.second, len2 = dx * dx + dy * dy;
  double t = len2 > 0 ? ((px - a.first) * dx + (py - a.second) * dy) / len2 : 0;
  t = std::clamp(t, 0.0, 1.0);
  return std::hypot(px - a.first - t * dx, py - a.second - t * dy);
}

// Largest distance of a segment end of the level from R's lines of it.
double WorstDistance(const std::vector<TSegment>& segments, const std::vector<TRLine>& lines, double level) {
  double worst = 0;
  for (const TSegment& s : segments)
    for (auto [x, y] : {std::pair<double, double>{s.x1, s.y1}, {s.x2, s.y2}}) {
      double best = 1e300;
      for (const TRLine& l : lines)
        if (l.Level == level)
          for (size_t k = 1; k < l.Points.size(); ++k)
            best = std::min(best, DistanceToSegment(x, y, l.Points[k - 1], l.Points[k]));
      worst = std::max(worst, best);
    }
  return worst;
}

double TotalLength(const std::vector<TSegment>& segments) {
  double sum = 0;
  for (const TSegment& s : segments) sum += std::hypot(double(s.x2) - s.x1, double(s.y2) - s.y1);
  return sum;
}

double TotalLength(const std::vector<TRLine>& lines, double level) {
  double sum = 0;
  for (const TRLine& l : lines)
    if (l.Level == level)
      for (size_t k = 1; k < l.Points.size(); ++k)
        sum += std::hypot(l.Points[k].first - l.Points[k - 1].first, l.Points[k].second - l.Points[k - 1].second);
  return sum;
}

std::vector<double> Seq(double from, double to, int n) {
  std::vector<double> v(n);
  for (int i = 0; i < n; ++i) v[i] = from + (to - from) * i / (n - 1);
  return v;
}

TEST(MakeContours, AgreesWithRContourLines) {
  const auto r = ReadRLines();
  {
    // On a plane the segments lie on R's lines and cover them.
    TAxes a;
    SetGrid(a, Seq(0, 10, 11), Seq(0, 8, 9), [](double x, double y) { return x + 2 * y; });
    for (double level : {2.5, 5.5, 7.5, 12.25, 19.75}) {
      const std::vector<TSegment> s = LevelSegments(a, level);
      EXPECT_LT(WorstDistance(s, r.at("plane"), level), 1e-9) << level;
      EXPECT_NEAR(TotalLength(s), TotalLength(r.at("plane"), level), 1e-6) << level;
    }
    // R nudges grid values equal to a level; here a level through grid
    // points stays on the plane's line.
    for (const TSegment& s : LevelSegments(a, 5)) {
      EXPECT_NEAR(s.x1 + 2.0 * s.y1, 5, 1e-9);
      EXPECT_NEAR(s.x2 + 2.0 * s.y2, 5, 1e-9);
    }
    EXPECT_NEAR(TotalLength(LevelSegments(a, 5)), std::hypot(5, 2.5), 1e-9);
  }
  {
    // On a curved surface the diagonal split may cut a corner differently:
    // within one cell diagonal of R's lines.
    TAxes a;
    const std::vector<double> x = Seq(-1, 1, 21), y = Seq(-1.5, 1, 26);
    SetGrid(a, x, y, [](double x, double y) { return x * x + 0.5 * y * y + 0.3 * x * y; });
    const double diagonal = std::hypot(x[1] - x[0], y[1] - y[0]);
    for (double level : {0.1, 0.25, 0.5, 0.8}) {
      const std::vector<TSegment> s = LevelSegments(a, level);
      ASSERT_FALSE(s.empty());
      EXPECT_LT(WorstDistance(s, r.at("bowl"), level), diagonal) << level;
      EXPECT_NEAR(TotalLength(s), TotalLength(r.at("bowl"), level), 0.02 * TotalLength(r.at("bowl"), level));
    }
  }
}

TEST(JoinSegments, ChainsAndSingleSegments) {
  TAxes a;
  SetCell(a, 0, 10, 10, 0);
  LayOut(a);
  // A level of one segment draws no line.
  EXPECT_TRUE(a.JoinSegments(LevelSegments(a, 5)).empty());
  // Two separate chains, given in mixed order and directions.
  const std::vector<TSegment> level = {{0, 0, 1, 1}, {1.5f, 0, 1.5f, 1}, {1, 1, 1, 2}, {1.5f, 2, 1.5f, 1}};
  const auto lines = a.JoinSegments(level);
  ASSERT_EQ(lines.size(), 2u);
  EXPECT_EQ(lines[0].size(), 3u);
  EXPECT_EQ(lines[1].size(), 3u);
  EXPECT_EQ(level.size(), 4u);
}

TEST(ContourDrawing, RecordingCanvasCases) {
  struct Case {
    const char* name;
    std::vector<TPoint> points;
    int16_t align;
    bool showValues;
    int polylines;
    std::string label;  // expected text call, "" for none
  };
  // Fixed metrics: "  12.50" at 7 points is 7 characters of 4 pixels.
  const std::vector<Case> cases = {
      {"horizontal, left to right", {{100, 300}, {400, 300}}, 6, true, 2, "Text 250,296 \"12.50\""},
      {"horizontal, right to left", {{400, 300}, {100, 300}}, 6, true, 2, "angle=3600"},
      {"vertical", {{200, 100}, {200, 400}}, 6, true, 2, "angle=900"},
      {"shorter than five label widths", {{100, 300}, {200, 300}}, 6, true, 1, ""},
      {"top alignment keeps the line whole", {{100, 300}, {400, 300}}, 0, true, 3, "Text 250,291"},
      {"values off", {{100, 300}, {400, 300}}, 6, false, 1, ""},
  };
  for (const Case& k : cases) {
    TAxes a;
    a.ShowContourValues = k.showValues;
    TTestCanvas c;
    c.Font.Size = 7;
    a.DrawLabelledContour(c, k.points, k.align, 5, ContourLabelText(12.5, 2));
    EXPECT_EQ(Count(c, "Polyline"), k.polylines) << k.name << "\n" << c.Dump();
    const bool labelled = Count(c, "Text") > 0;
    EXPECT_EQ(labelled, !k.label.empty()) << k.name;
    if (labelled) {
      EXPECT_NE(c.Dump().find(k.label), std::string::npos) << k.name << "\n" << c.Dump();
      EXPECT_NE(c.Dump().find("align=6"), std::string::npos) << k.name;
    }
    if (k.label.find("angle") == std::string::npos) {
      EXPECT_EQ(c.Dump().find("angle="), std::string::npos) << k.name;
    }
  }
  EXPECT_EQ(ContourLabelText(12.5, 2), "12.50");
  EXPECT_EQ(ContourLabelText(-3, 0), "-3");
}

TEST(ContourDrawing, ShadingRamp) {
  TAxes a;
  SetGrid(a, Seq(0, 10, 11), Seq(0, 10, 11), [](double x, double) { return x; });
  LayOut(a);
  a.ShowContours = true;
  a.ContourStartColor = clRed;
  a.ContourEndColor = clBlue;
  ColorRamp(a.ShadeColors, a.ContourStartColor, a.ContourEndColor, 255);
  {
    // An equal surface range gives every square entry 254.
    a.SurfaceMin = a.SurfaceMax = -1;
    TTestCanvas c;
    a.DrawShading(c);
    ASSERT_GT(Count(c, "Polygon"), 0);
    char colour[16];
    std::snprintf(colour, sizeof colour, "%06X", a.ShadeColors[254]);
    for (const std::string& call : c.Calls) EXPECT_NE(call.find(colour), std::string::npos) << call;
  }
  {
    // Squares with a corner at or below the minimum stay unshaded: x = 0
    // lies at the minimum, so the first column of squares keeps every
    // corner above it only from x > 0 on.
    a.SurfaceMin = 5;
    a.SurfaceMax = 10;
    TTestCanvas c;
    a.DrawShading(c);
    for (const std::string& call : c.Calls) {
      std::istringstream in(call.substr(8));
      int x, y;
      char comma;
      in >> x >> comma >> y;
      EXPECT_GT(a.PixelToX(x), 5 - 1e-9) << call;
    }
  }
  {
    TTestCanvas c;
    a.ShowContours = false;
    a.DrawShading(c);
    EXPECT_TRUE(c.Calls.empty());
  }
}

TEST(ContourDrawing, SurfaceValueAndGridCells) {
  TAxes a;
  SetGrid(a, {0, 1, 3}, {0, 2}, [](double x, double y) { return 1 + 2 * x + 3 * y; });
  int i = -1, j = -1;
  ASSERT_TRUE(a.FindGridCell(i, j, 2, 1));
  EXPECT_EQ(i, 1);
  EXPECT_EQ(j, 0);
  EXPECT_NEAR(a.SurfaceValue(i, j, 2, 1), 1 + 4 + 3, 1e-12);
  EXPECT_FALSE(a.FindGridCell(i, j, 3, 1));  // on the last grid line
  EXPECT_FALSE(a.FindGridCell(i, j, -0.1, 1));
  EXPECT_EQ(a.SurfaceValue(-1, 0, 0, 0), Missing);
  // One missing corner: the plane of the other three on their side, below
  // the larger of the missing corner's neighbours.
  a.YSeries[2][1] = Missing;  // (3, 2)
  EXPECT_NEAR(a.SurfaceValue(1, 0, 1.5, 0.5), 1 + 3 + 1.5, 1e-12);
  EXPECT_EQ(a.SurfaceValue(1, 0, 2.9, 1.9), Missing);  // beyond the diagonal
  a.YSeries[1][1] = Missing;
  EXPECT_EQ(a.SurfaceValue(1, 0, 1.5, 0.5), Missing);
}

TEST(ContourDrawing, GraphDrawsLevelsOnlyWhileContoursAreOn) {
  TAxes a;
  SetGrid(a, Seq(0, 10, 11), Seq(0, 10, 11), [](double x, double y) { return x + y; });
  a.MakeContours(4, 1, 20, 0);
  a.SurfaceMin = 0;
  a.SurfaceMax = 20;
  a.ShowShading = true;
  a.ShowContours = false;
  a.ContourLabelFontSize = 7;
  a.GraphKind = gkContour;
  a.XMax = a.YMax = 10;
  TTestCanvas off;
  a.Draw(off, 0, 0, 800, 600);
  EXPECT_EQ(Count(off, "Polygon"), 0);
  a.ShowContours = true;
  TTestCanvas on;
  a.Draw(on, 0, 0, 800, 600);
  EXPECT_GT(Count(on, "Polygon"), 100);
  EXPECT_GE(Count(on, "Polyline"), 3);
  EXPECT_NE(on.Dump().find("\"10.0\""), std::string::npos);
}

}  // namespace
