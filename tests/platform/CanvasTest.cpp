#include "Canvas.h"

#include <gtest/gtest.h>

#include "Colors.h"
#include "TestCanvas.h"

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
  EXPECT_FALSE(StringToColor("$").has_value());
}

TEST(TestCanvas, RecordsCallsWithFixedMetrics) {
  TTestCanvas canvas;
  canvas.Font.Size = 12;  // 16 pixels at 96 per inch
  EXPECT_EQ(canvas.TextExtent("abc"), (TSize{24, 16}));
  canvas.Font.Style = fsBold;
  EXPECT_EQ(canvas.TextWidth("abc"), 27);
  EXPECT_EQ(canvas.TextWidth("\xC3\xA9t\xC3\xA9"), 27);  // three code points
  canvas.MoveTo(1, 2);
  canvas.LineTo(3, 4);
  canvas.Brush.Style = TBrushStyle::bsClear;
  canvas.TextOut(5, 6, "x");
  EXPECT_EQ(canvas.Calls[0], "Line 1,2-3,4 pen=000000/1");
  EXPECT_EQ(canvas.Calls[1], "Text 5,6 \"x\" font=Arial/12/1/000000 brush=clear");
}
