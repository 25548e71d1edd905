/*
 * Checks how CSS borders are painted by comparing the complete list of drawing calls, so the order
 * and number of calls count as much as their coordinates. Paint draws one border on a fresh
 * recording canvas and returns its dump. The border is the ring between the outer and inner
 * rectangles, with one style and one colour for each side. Colours appear in the dump as blue,
 * green, red in hex, so RGBColor(1, 0, 0) reads 000001.
 */
#include "CssBorders.h"

#include <gtest/gtest.h>

#include "TestCanvas.h"

namespace {

// Left, top, right, bottom. The four colours differ so that each call in a dump can be traced to
// its side; tests where the colours themselves matter pass their own set.
const TSideColors Sides = MakeSideColors(RGBColor(1, 0, 0), RGBColor(2, 0, 0), RGBColor(3, 0, 0), RGBColor(4, 0, 0));

std::string Paint(TRect outer, TRect inner, uint32_t styles, TColor background, bool printing,
                  const TSideColors& colors = Sides) {
  TTestCanvas canvas;
  DrawCssBorder(canvas, outer, inner, colors, styles, background, printing);
  return canvas.Dump();
}

TEST(CssBorders, OnePixelSolidSidesEndWhereScreenAndPaperWantThem) {
  const uint32_t solid = PackBorderStyles(1, 1, 1, 1);
  const std::string screen = Paint(Rect(10, 10, 50, 30), Rect(11, 11, 49, 29), solid, clNone, false);
  EXPECT_EQ(screen,
            "FillRect 10,10,11,29 brush=000001\n"   // left, down to the inner bottom
            "FillRect 10,10,50,11 brush=000002\n"   // top, to the outer right edge
            "FillRect 49,10,50,30 brush=000003\n"   // right, to the outer bottom edge
            "FillRect 10,29,49,30 brush=000004\n");  // bottom
  // On paper the top stops at 49 instead of 50 and the right side at 29 instead of 30. On screen
  // the top and right fills overlap in the upper right corner, where the right side, painted
  // later, wins.
  const std::string paper = Paint(Rect(10, 10, 50, 30), Rect(11, 11, 49, 29), solid, clNone, true);
  EXPECT_EQ(paper,
            "FillRect 10,10,11,29 brush=000001\n"
            "FillRect 10,10,49,11 brush=000002\n"   // top, to the inner right edge
            "FillRect 49,10,50,29 brush=000003\n"   // right, to the inner bottom edge
            "FillRect 10,29,49,30 brush=000004\n");
}

TEST(CssBorders, DoubleBordersLeaveTheMiddleThirdInTheBackground) {
  const uint32_t dbl = PackBorderStyles(8, 8, 8, 8);
  const TColor white = RGBColor(255, 255, 255);
  // 3 pixels: one-pixel lines at the outer and inner rows; the ring is
  // filled with the background first, so the middle row keeps it.
  const std::string three = Paint(Rect(0, 0, 30, 30), Rect(3, 3, 27, 27), dbl, white, false);
  EXPECT_EQ(three,
            "FillRect 0,0,30,3 brush=FFFFFF\n"
            "FillRect 0,27,30,30 brush=FFFFFF\n"
            "FillRect 0,3,3,27 brush=FFFFFF\n"
            "FillRect 27,3,30,27 brush=FFFFFF\n"
            "FillRect 0,0,1,29 brush=000001\n"
            "FillRect 2,2,3,27 brush=000001\n"
            "FillRect 0,0,30,1 brush=000002\n"
            "FillRect 2,2,28,3 brush=000002\n"
            "FillRect 29,0,30,30 brush=000003\n"
            "FillRect 27,2,28,28 brush=000003\n"
            "FillRect 0,29,29,30 brush=000004\n"
            "FillRect 2,27,27,28 brush=000004\n");
  // 5 pixels: 5 div 3 is 1 with remainder 2, so the lines are 2 pixels.
  const std::string five = Paint(Rect(0, 0, 40, 40), Rect(5, 5, 35, 35), PackBorderStyles(8, 0, 0, 0), clNone, false);
  // The two lines cover 0 to 2 and 3 to 5, leaving one pixel between them. With clNone as
  // background no ring is filled first. The slanted ends, from 0,0 to 2,2, follow the corner's
  // diagonal, where a neighbouring side would meet this one.
  EXPECT_EQ(five,
            "Polygon 0,40 0,0 2,2 2,38 pen=clear brush=000001\n"
            "Polygon 3,37 3,3 5,5 5,35 pen=clear brush=000001\n");
}

TEST(CssBorders, ThreeDimensionalStylesUseTheDarkerColour) {
  const TColor grey = RGBColor(200, 100, 10);
  const TColor dark = DarkerColor(grey);
  // Each channel drops to three quarters: 200 to 150, 100 to 75, and 10 to 7.5, which rounds to 8.
  // In the dumps below this colour reads 084B96, and the undarkened one 0A64C8.
  EXPECT_EQ(dark, RGBColor(150, 75, 8));
  EXPECT_EQ(DarkerColor(clBtnFace), DarkerColor(ColorToRGB(clBtnFace))) << "system colours are resolved first";
  const TSideColors same = MakeSideColors(grey, grey, grey, grey);
  const std::string inset = Paint(Rect(0, 0, 10, 10), Rect(2, 2, 8, 8), PackBorderStyles(2, 2, 2, 2), clNone, false, same);
  EXPECT_EQ(inset,
            "Polygon 0,10 0,0 2,2 2,8 pen=clear brush=084B96\n"
            "Polygon 0,0 10,0 8,2 2,2 pen=clear brush=084B96\n"
            "Polygon 10,0 10,10 8,8 8,2 pen=clear brush=0A64C8\n"
            "Polygon 10,10 0,10 2,8 8,8 pen=clear brush=0A64C8\n");
  // Groove: the outer half darker on the left and top, the inner half on
  // the right and bottom.
  const std::string groove =
      Paint(Rect(0, 0, 20, 20), Rect(4, 4, 16, 16), PackBorderStyles(4, 0, 4, 0), clNone, false, same);
  // The 4-pixel side is split into two 2-pixel halves, outer one first. Top and bottom have style
  // 0 and draw nothing, yet the ends of the left and right sides are still slanted.
  EXPECT_EQ(groove,
            "Polygon 0,20 0,0 2,2 2,18 pen=clear brush=084B96\n"
            "Polygon 2,18 2,2 4,4 4,16 pen=clear brush=0A64C8\n"
            "Polygon 20,0 20,20 18,18 18,2 pen=clear brush=0A64C8\n"
            "Polygon 18,2 18,18 16,16 16,4 pen=clear brush=084B96\n");
}

TEST(CssBorders, DashedSidesShareOnePathAndTallBoxesAreCut) {
  const TSideColors same = MakeSideColors(clRed, clRed, clRed, clBlue);
  const std::string dashed =
      Paint(Rect(0, 0, 20, 20), Rect(2, 2, 18, 18), PackBorderStyles(6, 6, 6, 6), clNone, false, same);
  // The path runs along the middle of the 2-pixel border, hence 1 and 19 with a pen of width 2.
  // Left, top and right share a colour and so one polyline; the blue bottom needs a different pen
  // and starts a new one at 19,19, where the last ended.
  EXPECT_EQ(dashed,
            "Polyline 1,19 1,1 19,1 19,19 pen=0000FF/2\n"
            "Polyline 19,19 1,19 pen=FF0000/2\n");
  const std::string dotted =
      Paint(Rect(0, 0, 20, 20), Rect(1, 1, 19, 19), PackBorderStyles(7, 7, 7, 7), clNone, false,
            MakeSideColors(clRed, clRed, clRed, clRed));
  EXPECT_EQ(dotted, "Polyline 0,19 0,0 19,0 19,19 0,19 0,19 pen=0000FF/1\n") << "closed after the bottom side";
  // Only the left side has a style, so one fill is expected. Its vertical extent, -1000 to 19999,
  // is cut to -200 and 5000, while the horizontal coordinates stay as they are.
  const std::string tall = Paint(Rect(0, -1000, 10, 20000), Rect(1, -999, 9, 19999), PackBorderStyles(1, 0, 0, 0),
                                 clNone, false);
  EXPECT_EQ(tall, "FillRect 0,-200,1,5000 brush=000001\n");
}

}  // namespace
