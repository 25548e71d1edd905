// Block boxes: box values from the cascade, margin collapsing, widths,
// floats, positioning and painting, from dumps of box geometry on the
// fixed-metrics test canvas.
#include <gtest/gtest.h>

#include "BlocksSupport.h"

namespace {

TEST(BlockMargins, DefaultParagraphSpacingCollapses) {
  TBlockDoc d;
  d.Open("p");
  d.Text();
  d.Close();
  d.Open("p");
  d.Text();
  d.Close();
  d.Layout();
  EXPECT_EQ(DumpBlocks(d.Doc),
            "p. flow=0..20 content=0,0 w=600 inner=20 paint=20\n"
            "p. flow=20..68 content=0,34 w=600 inner=54 paint=54\n");
}

}  // namespace
