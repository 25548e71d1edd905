/*
 * Checks colour texts, text measuring, the mapping between logical and device points, clipping
 * with saved states, and the offsets of aligned text. Most tests set properties on a TTestCanvas,
 * call its drawing methods and compare the lines it adds to Calls, in call order, with expected
 * texts. Those lines carry the pen, font and brush in force at the call, so properties must be set
 * before drawing. The colour and offset tests use plain functions and need no canvas.
 */
#include "Canvas.h"

#include <gtest/gtest.h>

#include <climits>

#include "Colors.h"
#include "TestCanvas.h"

// A colour with a name is written as that name, others as $ and eight hex digits with red in the
// lowest byte: RGBColor(1, 2, 3) becomes $00030201.
TEST(Colors, TextFormsRoundTrip) {
  struct Case {
    TColor Color;
    const char* Text;
  } cases[] = {
      {clTeal, "clTeal"}, {clWhite, "clWhite"}, {clBtnFace, "clBtnFace"},
      {RGBColor(1, 2, 3), "$00030201"}, {clNone, "$1FFFFFFF"},
  };
  for (const auto& c : cases) {
    EXPECT_EQ(ColorToString(c.Color), c.Text);
    EXPECT_EQ(StringToColor(c.Text), c.Color) << c.Text;
  }
  EXPECT_EQ(StringToColor("clwhite"), clWhite);  // names without regard to case
  EXPECT_FALSE(StringToColor("clNoSuchColour").has_value());
  // A $ without digits gives no value rather than black.
  EXPECT_FALSE(StringToColor("$").has_value());
}

TEST(TestCanvas, RecordsCallsWithFixedMetrics) {
  TTestCanvas canvas;
  canvas.Font.Size = 12;  // 16 pixels at 96 per inch
  // Each character is half the height wide, 3 * 8 = 24; bold adds one pixel to each, giving 27.
  EXPECT_EQ(canvas.TextExtent("abc"), (TSize{24, 16}));
  canvas.Font.Style = fsBold;
  EXPECT_EQ(canvas.TextWidth("abc"), 27);
  // The text is five bytes long, so counting bytes would give 45.
  EXPECT_EQ(canvas.TextWidth("\xC3\xA9t\xC3\xA9"), 27);  // three code points
  // MoveTo only sets the starting point and records nothing, so the line is Calls[0].
  canvas.MoveTo(1, 2);
  canvas.LineTo(3, 4);
  canvas.Brush.Style = TBrushStyle::bsClear;
  canvas.TextOut(5, 6, "x");
  EXPECT_EQ(canvas.Calls[0], "Line 1,2-3,4 pen=000000/1");
  EXPECT_EQ(canvas.Calls[1], "Text 5,6 \"x\" font=Arial/12/1/000000 brush=clear");
}

TEST(TestCanvas, RecordsAlignmentTurnModeAndMapping) {
  TTestCanvas canvas;
  // TA_CENTER is 6 and TA_BOTTOM is 8, recorded together as align=14.
  canvas.TextAlign = TA_CENTER | TA_BOTTOM;
  // Tenths of a degree, so a quarter turn.
  canvas.Font.Orientation = 900;
  canvas.Font.Height = -20;
  canvas.BkMode = TBkMode::bmTransparent;  // whatever the brush
  canvas.TextOut(5, 6, "x");
  canvas.Pen.Mode = TPenMode::pmNotXor;
  canvas.DrawLine(0, 0, 1, 1);
  canvas.SetMapping({{0, 0}, {96, 96}, {10, 20}, {600, 600}});
  EXPECT_EQ(canvas.Calls[0], "Text 5,6 \"x\" font=Arial/10/0/000000/h-20 brush=clear align=14 angle=900");
  EXPECT_EQ(canvas.Calls[1], "Line 0,0-1,1 pen=000000/1/notxor");
  EXPECT_EQ(canvas.Calls[2], "Mapping 0,0 96,96 10,20 600,600");
  EXPECT_EQ(canvas.TextHeight("x"), 20);  // the height replaces the size
}

TEST(Canvas, MappingConvertsBothWays) {
  TTestCanvas canvas;
  EXPECT_EQ(canvas.LogicalToDevice({7, -3}), (TPoint{7, -3}));
  canvas.SetMapping({{-50, 0}, {96, 96}, {0, 100}, {600, 300}});
  // x is (46 + 50) * 600 / 96 + 0 = 600 and y is (96 - 0) * 300 / 96 + 100 = 400.
  EXPECT_EQ(canvas.LogicalToDevice({46, 96}), (TPoint{600, 400}));
  EXPECT_EQ(canvas.DeviceToLogical({600, 400}), (TPoint{46, 96}));
  canvas.SetMapping({{0, 0}, {0, 0}, {5, 5}, {1, 1}});  // a zero extent maps all to the origin
  EXPECT_EQ(canvas.LogicalToDevice({46, 96}), (TPoint{5, 5}));
}

TEST(Canvas, FarPointsMapToTheEdgeOfTheIntRange) {
  TTestCanvas canvas;
  constexpr int Far = INT_MAX / 4;
  // A printer's 100 device pixels a unit, and an origin near the edge.
  canvas.SetMapping({{0, 0}, {1, 1}, {0, 0}, {100, 100}});
  // Far * 100 is about 5.4e10, beyond the int range, so the result has to stop at the edge instead
  // of wrapping round.
  EXPECT_EQ(canvas.LogicalToDevice({Far, -Far}), (TPoint{INT_MAX, INT_MIN}));
  // The largest whole unit that still fits at 100 pixels each: it must come out exact, not at the
  // edge.
  EXPECT_EQ(canvas.LogicalToDevice({21474836, -21474836}), (TPoint{2147483600, -2147483600}));
  canvas.SetMapping({{0, 0}, {1, 1}, {INT_MAX - 10, INT_MIN + 10}, {1, 1}});
  EXPECT_EQ(canvas.LogicalToDevice({20, -20}), (TPoint{INT_MAX, INT_MIN}));
  // Adding the origin lands exactly on both ends of the range, and 9 stops one short of them.
  EXPECT_EQ(canvas.LogicalToDevice({10, -10}), (TPoint{INT_MAX, INT_MIN}));
  EXPECT_EQ(canvas.LogicalToDevice({9, -9}), (TPoint{INT_MAX - 1, INT_MIN + 1}));
  canvas.SetMapping({{0, 0}, {100, 100}, {0, 0}, {1, 1}});
  EXPECT_EQ(canvas.DeviceToLogical({Far, -Far}), (TPoint{INT_MAX, INT_MIN}));
}

TEST(Canvas, ClipIntersectsAndStatesNest) {
  TTestCanvas canvas;
  TRect clip;
  EXPECT_FALSE(canvas.GetClipRect(clip));
  canvas.IntersectClipRect(Rect(0, 0, 100, 100));  // no clip yet: the whole rectangle
  canvas.SaveState();
  canvas.Pen.Color = clRed;
  canvas.TextAlign = TA_RIGHT;
  canvas.IntersectClipRect(Rect(50, -10, 200, 60));
  ASSERT_TRUE(canvas.GetClipRect(clip));
  // The overlap of both rectangles: the left and bottom edges come from the new one, the top and
  // right from the old.
  EXPECT_EQ(clip, Rect(50, 0, 100, 60));
  canvas.SaveState();
  // The clip and mapping changed here belong to the inner state, so the next RestoreState must
  // undo both.
  canvas.ClearClipRect();
  canvas.SetMapping({{0, 0}, {1, 1}, {3, 3}, {1, 1}});
  canvas.RestoreState();
  ASSERT_TRUE(canvas.GetClipRect(clip));
  EXPECT_EQ(clip, Rect(50, 0, 100, 60));
  EXPECT_TRUE(canvas.Mapping().IsIdentity());
  canvas.RestoreState();
  EXPECT_EQ(canvas.Pen.Color, clBlack);
  EXPECT_EQ(canvas.TextAlign, TA_LEFT | TA_TOP);
  ASSERT_TRUE(canvas.GetClipRect(clip));
  EXPECT_EQ(clip, Rect(0, 0, 100, 100));
  canvas.RestoreState();  // an empty stack changes nothing
  EXPECT_TRUE(canvas.GetClipRect(clip));
  // Putting a clip back is recorded as well, so the last line shows the outer clip.
  EXPECT_EQ(canvas.Calls.back(), "Clip 0,0,100,100");
}

// The offset moves the given point to the text's top left corner. For a text of 40 by 16 with an
// ascent of 12, centring moves it left by 40 / 2 = 20, TA_BOTTOM up by the full 16 and TA_BASELINE
// up by 12.
TEST(Canvas, AlignedTextOffsets) {
  const TSize extent{40, 16};
  struct Case {
    unsigned Align;
    TPoint Offset;
  } cases[] = {
      {TA_LEFT | TA_TOP, {0, 0}},          {TA_RIGHT | TA_TOP, {-40, 0}},
      {TA_CENTER | TA_TOP, {-20, 0}},      {TA_LEFT | TA_BOTTOM, {0, -16}},
      {TA_CENTER | TA_BASELINE, {-20, -12}},
  };
  for (const auto& c : cases) EXPECT_EQ(AlignedTextOffset(c.Align, extent, 12), c.Offset) << c.Align;
}
