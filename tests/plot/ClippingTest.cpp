#include "Clipping.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "DrawMessages.h"

namespace {
// PlotRect (11, 21, 100, 80): the inside runs over x 10..100, y 20..80.
const TRect Clip{11, 21, 100, 80};

std::string Text(const std::vector<TPoint>& pts) {
  std::string s;
  for (const auto& p : pts) s += "(" + std::to_string(p.X) + "," + std::to_string(p.Y) + ")";
  return s;
}

TEST(Clipping, OutCodesAndPositions) {
  EXPECT_EQ(OutCode(10, 20, 11, 21, 100, 80), 0);  // the frame lines are inside
  EXPECT_EQ(OutCode(9, 50, 11, 21, 100, 80), 1);
  EXPECT_EQ(OutCode(50, 19, 11, 21, 100, 80), 2);
  EXPECT_EQ(OutCode(101, 81, 11, 21, 100, 80), 12);
  EXPECT_EQ(OutCode(0, 0, 11, 21, 100, 80), 3);
  const std::vector<std::pair<int, int>> regions = {{1, 7}, {2, 1}, {3, 8}, {4, 3}, {6, 2},
                                                    {8, 5}, {9, 6}, {12, 4}, {5, 0}, {0, 0}};
  for (auto [code, pos] : regions) EXPECT_EQ(RegionPosition(code), pos) << code;
  EXPECT_EQ(BoundaryPosition(Clip, 100, 20), 2);  // corners before edges
  EXPECT_EQ(BoundaryPosition(Clip, 10, 80), 6);
  EXPECT_EQ(BoundaryPosition(Clip, 50, 20), 1);
  EXPECT_EQ(BoundaryPosition(Clip, 10, 50), 7);
  EXPECT_EQ(RegionTurn(2, 6), 1);    // above -> above right: clockwise
  EXPECT_EQ(RegionTurn(2, 1), -2);   // above -> left: anticlockwise
  EXPECT_EQ(RegionTurn(2, 8), 0);    // opposite sides: q = p + 4
  EXPECT_EQ(RegionTurn(8, 2), -4);   // a step of -4 stays -4
}

TEST(Clipping, Segments) {
  struct Case {
    int x1, y1, x2, y2;
    bool inside;
    int cx1, cy1, cx2, cy2;
  };
  const std::vector<Case> cases = {
      {10, 20, 100, 20, true, 10, 20, 100, 20},  // on the frame lines: unchanged
      {0, 10, 200, 10, false, 0, 0, 0, 0},       // wholly above
      {0, 50, 50, 50, true, 10, 50, 50, 50},     // from the left
      {50, 50, 0, 50, true, 50, 50, 10, 50},     // the order of the ends is kept
      {50, 0, 50, 200, true, 50, 20, 50, 80},    // through top and bottom
      {150, 50, 50, 50, true, 100, 50, 50, 50},  // from the right
  };
  for (const auto& c : cases) {
    int x1 = c.x1, y1 = c.y1, x2 = c.x2, y2 = c.y2;
    ASSERT_EQ(ClipSegment(Clip, x1, y1, x2, y2), c.inside) << c.x1 << "," << c.y1;
    if (c.inside) {
      EXPECT_EQ(Text({{x1, y1}, {x2, y2}}), Text({{c.cx1, c.cy1}, {c.cx2, c.cy2}}));
    }
  }
  // Points millions of pixels away: no overflow in the intersection.
  int x1 = -2000000000, y1 = 50, x2 = 2000000000, y2 = 50;
  ASSERT_TRUE(ClipSegment(Clip, x1, y1, x2, y2));
  EXPECT_EQ(Text({{x1, y1}, {x2, y2}}), "(10,50)(100,50)");
}

TEST(Clipping, Polylines) {
  struct Case {
    const char* what;
    std::vector<TPoint> in;
    std::string out;
  };
  const std::vector<Case> cases = {
      {"wholly inside", {{20, 30}, {40, 50}, {60, 30}}, "(20,30)(40,50)(60,30)"},
      {"only above", {{0, 5}, {50, 5}, {200, 5}}, ""},
      {"ends inside after entering", {{0, 50}, {50, 50}}, "(10,50)(50,50)"},
      // Leaves through the top, passes above and above-right, re-enters
      // through the right edge: the top-right corner joins the two.
      {"top to right, clockwise",
       {{50, 50}, {50, 10}, {90, 5}, {150, 10}, {150, 50}, {60, 60}},
       "(50,50)(50,20)(100,20)(100,55)(60,60)"},
      {"leaves and re-enters through the same edge", {{50, 50}, {50, 0}, {60, 0}, {60, 50}},
       "(50,50)(50,20)(60,20)(60,50)"},
      {"one point", {{500, 500}}, "(500,500)"},
  };
  for (const auto& c : cases) {
    auto pts = c.in;
    TDrawMessageScope scope;
    ClipPolyline(Clip, pts);
    EXPECT_EQ(Text(pts), c.out) << c.what;
    EXPECT_TRUE(scope.Messages().empty()) << c.what;
  }
}

TEST(Clipping, DynamicArraysClipLikeVectors) {
  TDynamicPointArray a;
  a.SetLength(3);
  a[0] = {0, 50};
  a[1] = {50, 50};
  a[2] = {50, 200};
  ClipPolyline(Clip, a);
  ASSERT_EQ(a.Length(), 3);
  EXPECT_EQ(a[0], (TScreenPoint{10, 50}));
  EXPECT_EQ(a[2], (TScreenPoint{50, 80}));
}

TEST(Clipping, WarningsInsideADrawingAreQueuedOnce) {
  TDrawMessageScope scope;
  EXPECT_EQ(BoundaryPosition(Clip, 50, 50), 0);
  EXPECT_EQ(BoundaryPosition(Clip, 60, 60), 0);
  RegionTurn(0, 2);
  ASSERT_EQ(scope.Messages().size(), 2u);
  EXPECT_EQ(scope.Messages()[0].Text, "Error determining axis - please report");
  EXPECT_EQ(scope.Messages()[1].Text, "Segment error in clipping - please report");
}

TEST(Clipping, SideOfLine) {
  const TMeshPoint a{0, 0}, b{10, 0}, p{5, 5};
  EXPECT_TRUE(SameSide(p, a, b, 3, 2));
  EXPECT_FALSE(SameSide(p, a, b, 3, -2));
  EXPECT_FALSE(SameSide(p, a, b, 3, 0));  // on the line
  EXPECT_DOUBLE_EQ(SideOfLine(a, b, 5, 1), -10);
}
}  // namespace
