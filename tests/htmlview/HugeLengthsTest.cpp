// Pages with absurd CSS lengths (far beyond any screen) are laid out and
// painted like any other: lengths are limited where they become pixels,
// so no sum of margins, paddings, widths, indents or letter spacing can
// overflow. The sanitizer build runs these cases: undefined behaviour
// ends the test.
#include <gtest/gtest.h>

#include <limits>

#include "CssValues.h"
#include "ParserSupport.h"
#include "TestCanvas.h"

namespace {

// One page per property, each template holding "@" where the length goes.
class HugeLengths : public ::testing::TestWithParam<const char*> {};

TEST_P(HugeLengths, PagesLayOutAndPaintWithinLimits) {
  for (const char* length : {"99999999999px", "-99999999999px", "99999999999%", "-99999999999%", "99999999999em",
                             "99999999999in", "99999999999"}) {
    std::string html = GetParam();
    for (size_t at = html.find('@'); at != std::string::npos; at = html.find('@')) html.replace(at, 1, length);
    SCOPED_TRACE(html);
    TParsedDocument doc(html);
    TTestCanvas canvas;
    for (int width : {1, 600}) {
      int needed = 0, cursor = 0;
      const int height = doc.Root.LayoutContent(canvas, 0, width, 800, 0, needed, cursor);
      // Sums of limited lengths, far from overflowing.
      EXPECT_GE(height, 0);
      EXPECT_LT(height, std::numeric_limits<int>::max() / 16);
      EXPECT_LT(needed, std::numeric_limits<int>::max() / 16);
      doc.Root.PaintContent(canvas, Rect(0, 0, width, 800), width, 0, 0, 0, 0);
      doc.Root.SetTopOffset(height / 2);
      doc.Root.PaintContent(canvas, Rect(0, 0, width, 800), width, 0, 0, 0, 0);
      doc.Root.SetTopOffset(0);
    }
  }
}

INSTANTIATE_TEST_SUITE_P(
    Properties, HugeLengths,
    ::testing::Values("<div style=\"width:@\">a b c</div>", "<div style=\"height:@\">a</div><p>after</p>",
                      "<p style=\"margin:@\">a b</p><p style=\"margin:@\">c d</p>", "<p style=\"padding:@\">a b</p>",
                      "<div style=\"border:@ solid red\">a</div>", "<p style=\"text-indent:@\">a b c d e f g</p>",
                      "<p style=\"font-size:@\">a b</p><p>c</p>",
                      "<div style=\"font-size:@\"><p style=\"font-size:2em\">a</p><sub>b</sub><sup>c</sup></div>",
                      "<p style=\"line-height:@\">a b c</p>", "<p style=\"letter-spacing:@\">abc def ghi jkl</p>",
                      "<p style=\"letter-spacing:@;text-align:justify\">a b c d e f g h i j k l m n o p</p>",
                      "<div style=\"float:left;width:@;margin-right:@\">f</div>text beside",
                      "<div style=\"position:absolute;left:@;top:@\">x</div>",
                      "<div style=\"position:relative;left:@;top:@\">x</div>",
                      "<ul style=\"margin-left:@\"><li style=\"padding-left:@\">item</li></ul>",
                      "<hr style=\"width:@;margin-left:@\">", "<table><tr><td><hr width=@ size=@></td></tr></table>",
                      "<table style=\"width:@\"><tr><td style=\"padding:@\">x</td><td>y</td></tr></table>",
                      "<p style=\"background-position:@ @;background-color:red\">x</p>"));

}  // namespace
