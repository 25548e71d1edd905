// Block boxes: box values from the cascade, margin collapsing, widths,
// floats, positioning and painting, from dumps of box geometry on the
// fixed-metrics test canvas.
#include <gtest/gtest.h>

#include <limits>

#include "BlocksSupport.h"
#include "ImageObj.h"
#include "Pictures.h"

namespace {

// Margins, paddings, borders and size of a block as laid out, one line.
std::string BoxDump(const TBlock& b) {
  const TBoxValues& v = b.BoxValues;
  // The four sides of a group must be consecutive property indexes beginning with the top one,
  // because only the first is passed in. Reordering that enumeration would still compile but print
  // the wrong sides.
  auto side = [&](int first) {
    return std::to_string(v[first]) + "," + std::to_string(v[first + 1]) + "," + std::to_string(v[first + 2]) + "," +
           std::to_string(v[first + 3]);
  };
  // Width and height describe the content box alone, so padding and border show up only in their
  // own groups.
  return "margin=" + side(piMarginTop) + " padding=" + side(piPaddingTop) + " border=" + side(piBorderTopWidth) +
         " width=" + std::to_string(b.ContentWidth) + " height=" + std::to_string(b.InnerBottom - b.AnchorTop);
}

// Two positive margins collapse to the larger (10 and 20 give 20) and two negative ones to the
// lower (-4 and -10 give -10). Mixed signs are added, so 10 and -4 give 6, and -5 and 3 give -2.
TEST(BlockMargins, CollapseBetweenNeighbours) {
  struct Case {
    const char* first;
    const char* second;
    int gap;  // from the first block's content bottom to the second's content top
  } cases[] = {
      {"", "", 14},  // two paragraphs with the default spacing: 14, not 28
      {"margin-bottom:10px", "margin-top:-4px", 6},
      {"margin-bottom:-4px", "margin-top:-10px", -10},
      {"margin-bottom:10px", "margin-top:20px", 20},
      {"margin-bottom:30px", "margin-top:0", 30},
      {"margin-bottom:-5px", "margin-top:3px", -2},
  };
  for (const Case& c : cases) {
    // A new document for each case keeps the blocks of an earlier case from becoming the neighbour
    // before the first paragraph.
    TBlockDoc d;
    TBlock& a = d.Open("p", c.first);
    d.Text();
    d.Close();
    TBlock& b = d.Open("p", c.second);
    d.Text();
    d.Close();
    d.Layout();
    // Neither paragraph has padding or a border, so the distance between the two content boxes is
    // exactly the collapsed margin.
    EXPECT_EQ(b.AnchorTop - a.InnerBottom, c.gap) << c.first << " / " << c.second;
    EXPECT_EQ(a.MarginBottom(), 0);  // taken over by the later block
  }
}

// The first paragraph's content starts at 20, right at its parent's content top. The second one's
// starts at 54: the first ends at 40, and 14 and 8 collapse to 14. Its own bottom margin of 14
// then takes the parent to 88. The empty block collapses 20 with its 10 and sits at 108, and the
// paragraph after it collapses 10 with 14 and starts at 122.
TEST(BlockMargins, ParentChildEmptyBlocksAndLists) {
  TBlockDoc d;
  d.Open("div", "margin-top:20px;margin-bottom:20px");
  d.Open("p");  // first in its parent: the default top margin goes
  d.Text();
  d.Close();
  d.Open("p", "margin-top:8px");  // explicit: collapses with the paragraph before
  d.Text();
  d.Close();
  d.Close();
  d.Open("div", "margin-top:10px;margin-bottom:10px");  // empty
  d.Close();
  d.Block("p");
  // The list that follows still collapses with the paragraph: that one ends at 142, and the list's
  // content starts at 156, which is 14 lower. The positioned block itself is reported at 0..0.
  d.Open("div", "position:absolute");  // skipped when looking for the block before
  d.Close();
  d.Open("ul");
  // Open only makes a plain TBlock, so a list item is built by hand. Push opens its style and Add
  // makes its content the current cell, which together match what Close undoes.
  d.Add(std::make_unique<TBlockLI>(&d.Doc, nullptr, 1, 1, 0, false, sym::UL, d.Cell, d.Styles.Push("li")));
  d.Text();
  // It gets no top margin: the item's text ends at 176 and the nested list starts there. Its
  // bottom margin of 14 still counts and takes the item to 190.
  d.Open("ul");  // a nested list right after the item's text
  d.Close();
  d.Close();
  d.Close();
  d.Layout();
  EXPECT_EQ(DumpBlocks(d.Doc),
            "div. flow=0..88 content=0,20 w=600 inner=88 paint=88\n"
            "  p. flow=20..40 content=0,20 w=600 inner=40 paint=40\n"
            "  p. flow=40..88 content=0,54 w=600 inner=74 paint=74\n"
            "div. flow=88..108 content=0,108 w=600 inner=108 paint=108\n"
            "p. flow=108..142 content=0,122 w=600 inner=142 paint=142\n"
            "div. flow=0..0 content=0,0 w=600 inner=0 paint=0\n"
            "ul. flow=142..204 content=35,156 w=565 inner=190 paint=190\n"
            "  li. flow=156..190 content=35,156 w=565 inner=190 paint=190\n"
            "    ul. flow=176..190 content=70,176 w=530 inner=176 paint=176\n");
}

TEST(BlockMargins, FirstBlockInTheBodyLosesTheBodyMargin) {
  TBlockDoc d;
  // The body takes the bottom entry of the style stack and pushes none of its own. It is left open
  // for that reason: Close would pop an entry that was never pushed for it.
  TBodyBlock& body = d.Add(std::make_unique<TBodyBlock>(&d.Doc, nullptr, d.Cell, d.Styles.Stack[0]));
  TBlock& h = d.Open("h1");  // 19 explicit, less the body's 5
  d.Text();
  d.Close();
  TBlock& p = d.Block("p");
  // These margins are checked before Layout, so collapsing has already happened by the time the
  // blocks are opened and closed.
  EXPECT_EQ(h.MarginTop(), 14);
  EXPECT_EQ(p.MarginTop(), 19);
  d.Layout(600);
  // The height adds up as 14 + 20 for the heading, 19 + 20 for the paragraph and 14 for the
  // paragraph's bottom margin, 87 in all. The width is 600 less the two side margins of 10.
  EXPECT_EQ(BoxDump(body), "margin=5,10,5,10 padding=0,0,0,0 border=0,0,0,0 width=580 height=87");
  EXPECT_EQ(h.InnerLeft, 10);
  EXPECT_EQ(h.AnchorTop, 19);
}

// Content wider than a given width widens the block before the margins are shared out: 300 in a
// 200 block leaves 150 on each side. Clipping keeps the given width instead. Without a width the
// block fills the line and auto margins become 0. With a width, text-align moves the block itself,
// while a float shrinks to its content but stops at the 600 available.
TEST(BlockWidths, AutoAndGivenWidths) {
  struct Case {
    const char* style;
    int content;
    const char* expect;  // left margin, width, right margin
  } cases[] = {
      {"width:200px;margin-left:auto;margin-right:auto", 50, "200 200 200"},
      {"width:200px;margin-left:auto;margin-right:auto", 300, "150 300 150"},
      {"width:50%", 50, "0 300 0"},
      {"padding:5px;border:2px solid", 50, "0 586 0"},
      {"width:200px;margin-left:auto", 50, "400 200 0"},
      {"width:200px;margin-right:auto", 50, "0 200 400"},
      {"width:200px;text-align:center", 50, "200 200 200"},
      {"width:200px;text-align:right", 50, "400 200 0"},
      {"width:100px", 300, "0 300 0"},
      {"width:100px;overflow:hidden", 300, "0 100 0"},
      {"width:20px;overflow:hidden", 300, "0 300 0"},  // 20 is not above the threshold
      {"margin-left:auto;margin-right:auto", 50, "0 600 0"},
      {"margin-left:30px;margin-right:auto", 50, "30 570 0"},
      {"float:left", 300, "0 300 0"},
      {"float:left", 900, "0 600 0"},
  };
  for (const Case& c : cases) {
    TBlockDoc d;
    TBlock& b = d.Open("div", c.style);
    d.Text(20, c.content);
    d.Close();
    d.Layout(600);
    // The margins are read from the laid-out box values, where auto and percentages have been
    // turned into pixels.
    const std::string got = std::to_string(b.BoxValues[piMarginLeft]) + " " + std::to_string(b.ContentWidth) +
                            " " + std::to_string(b.BoxValues[piMarginRight]);
    EXPECT_EQ(got, c.expect) << c.style << " content " << c.content;
  }
}

// Padding and margins are added to both results: 5 + 5 + 7 turns 100 and 250 into 117 and 267. A
// given width replaces both, yet is raised to the content's minimum unless the block clips, so 50
// becomes 100 but a clipped 30 stays 30. Blocks out of the flow or not displayed ask for nothing.
TEST(BlockWidths, MeasureWidths) {
  struct Case {
    const char* style;
    int min, max;
  } cases[] = {
      {"", 100, 250},
      {"padding:5px;margin-left:7px", 117, 267},
      {"width:150px", 150, 150},
      {"width:50px", 100, 100},
      {"width:30px;overflow:hidden", 30, 30},
      {"position:absolute", 0, 0},
      {"display:none", 0, 0},
  };
  for (const Case& c : cases) {
    TBlockDoc d;
    TBlock& b = d.Open("div", c.style);
    d.Text(20, 250).MinWidth = 100;  // breaks down to 100
    d.Close();
    // Starting from -1 tells a result of 0 that was really written from one left untouched, which
    // matters for the last two cases.
    int mn = -1, mx = -1;
    b.MeasureWidths(d.Canvas, mn, mx);
    EXPECT_EQ(mn, c.min) << c.style;
    EXPECT_EQ(mx, c.max) << c.style;
  }
}

// Every block lays out after its ancestors measured it with its content;
// content whose widths cannot change is measured once a layout, not again
// at each of 100 nested blocks, and every block still gets its width.
// Content that may change (a picture, a table) is measured each time.
TEST(BlockWidths, NestedBlocksMeasureFixedContentOncePerLayout) {
  // Counts how often its widths are asked for. The answer of WidthsAreFixed is switchable, so the
  // same line can stand for fixed content and for content that may change.
  struct TCountedLine : TLineSection {
    using TLineSection::TLineSection;
    int Measured = 0;
    bool Fixed = true;
    void MeasureWidths(TCanvas& canvas, int& minWidth, int& maxWidth) override {
      ++Measured;
      TLineSection::MeasureWidths(canvas, minWidth, maxWidth);
    }
    bool WidthsAreFixed() const override { return Fixed; }
  };
  constexpr int Depth = 100;
  for (bool fixed : {true, false}) {
    TBlockDoc d;
    std::vector<TBlock*> blocks;
    // Open makes the new block's content the current cell, so each float ends up inside the one
    // before it.
    for (int i = 0; i < Depth; ++i) blocks.push_back(&d.Open("div", "float:left"));
    auto line = std::make_unique<TCountedLine>(&d.Doc, 20, u"text", 0);
    line->Width = 250;
    line->Fixed = fixed;
    // The reference is taken before the pointer is moved into the cell, which then owns the line
    // and keeps it alive for the counts below.
    TCountedLine& counted = *line;
    d.Cell->Add(std::move(line), 0);
    for (int i = 0; i < Depth; ++i) d.Close();
    d.Layout();
    EXPECT_EQ(counted.Measured, fixed ? 1 : Depth) << fixed;
    // Floats shrink to their content: each is as wide as the line.
    for (TBlock* b : blocks) EXPECT_EQ(b->ContentWidth, 250) << fixed;
    // The second layout must measure again: a fixed line goes from 1 to 2, so a remembered width
    // lasts for one layout only, and a changeable line goes from 100 to 200.
    d.Layout();
    EXPECT_EQ(counted.Measured, fixed ? 2 : 2 * Depth) << fixed;
  }
}

// The content is 80 high. A height of 50 gives way to it unless overflow is hidden, and a height
// of 120 leaves room below it.
TEST(BlockHeights, GivenHeightIsAMinimumUnlessClipped) {
  TBlockDoc d;
  TBlock& grow = d.Block("div", "height:50px", 80);
  TBlock& clip = d.Block("div", "height:50px;width:100px;overflow:hidden", 80);
  TBlock& tall = d.Block("div", "height:120px", 80);
  d.Layout();
  EXPECT_EQ(grow.InnerBottom - grow.AnchorTop, 80);
  EXPECT_EQ(clip.InnerBottom - clip.AnchorTop, 50);
  EXPECT_EQ(tall.InnerBottom - tall.AnchorTop, 120);
  // The clipped content is painted inside a clip of the content box.
  const std::string calls = d.Paint();
  // The clipped block follows the first one, which is 80 high, so its box runs from 80 to 130 and
  // is 100 wide. The line break in the searched text requires the content to be the very next call
  // after the clip.
  EXPECT_NE(calls.find("Clip 0,80,100,130\nText 0,80"), std::string::npos) << calls;
  // Clips are device pixels: under a printer's mapping the box is scaled.
  TMapping printer;
  // Doubling the viewport extent doubles each edge of the clip: 0,80,100,130 becomes
  // 0,160,200,260.
  printer.ViewportExt = {2, 2};
  d.Canvas.SetMapping(printer);
  const std::string printed = d.Paint();
  EXPECT_NE(printed.find("Clip 0,160,200,260\n"), std::string::npos) << printed;
}

TEST(BlockFloats, FloatsTakeNoRoomAndClearMovesBelowThem) {
  TBlockDoc d;
  TBlock& left = d.Block("div", "float:left;width:100px;height:50px", 20);
  TBlock& right = d.Block("div", "float:right;width:80px;height:30px;margin-right:10px", 20);
  TBlock& p = d.Open("div");
  TFixedSection& line = d.Text(20);
  d.Close();
  TBlock& cleared = d.Block("div", "clear:left", 20);
  TBlock& both = d.Block("div", "clear:both", 10);
  // The line ends at 20. The left float ends at 50, so the first clearing block moves down by 30
  // and ends at 70. That is already below both floats, so the second one stays at 70, and its
  // height of 10 makes 80.
  EXPECT_EQ(d.Layout(), 80);
  EXPECT_EQ(left.FlowHeight, 0);
  EXPECT_EQ(p.FlowTop, 0);  // starts where the floats start
  EXPECT_EQ(line.Left, 100);
  EXPECT_EQ(line.Right, 510);
  // The float's content starts at 600 - 10 - 80 = 510, taking its right margin and its width from
  // the line's end. The text line stops at the same place.
  EXPECT_EQ(right.InnerLeft, 510);
  EXPECT_EQ(cleared.AnchorTop, 50);  // at the left float's bottom
  EXPECT_EQ(cleared.ClearOffset, 30);
  EXPECT_EQ(both.AnchorTop, 70);
  EXPECT_EQ(left.StackOrder, 1);
}

// The parent's content runs from 40 to 540. The first float takes 440 to 540, and the second finds
// room to its left, from 340 to 440, at the same height range.
TEST(BlockFloats, RightFloatInsideAnIndentedBlockStaysInsideIt) {
  TBlockDoc d;
  d.Open("div", "padding-left:40px;padding-right:60px");
  TBlock& first = d.Block("div", "float:right;width:100px", 40);
  TBlock& second = d.Block("div", "float:right;width:100px", 40);
  d.Close();
  d.Layout(600);
  EXPECT_EQ(first.InnerLeft, 440);   // ends at the parent's content edge, 540
  EXPECT_EQ(second.InnerLeft, 340);  // beside the first
}

// A relative block keeps its 20 pixels in the flow and is only painted 5 right and 10 down. An
// absolute one takes no height, so the block after it starts at 20, straight below the relative
// one.
TEST(BlockPositioning, RelativeAndAbsolute) {
  TBlockDoc d;
  TBlock& rel = d.Block("div", "position:relative;top:10px;left:5px", 20, 50, u"rel");
  TBlock& abs = d.Block("div", "position:absolute;top:30px;left:40px;width:100px", 20, 50, u"abs");
  TBlock& after = d.Block("div", "", 20, 50, u"after");
  d.Layout();
  EXPECT_EQ(rel.FlowBottom, 20);  // its place in the flow does not move
  EXPECT_EQ(abs.FlowHeight, 0);
  EXPECT_EQ(abs.PaintHeight, 0);
  EXPECT_EQ(abs.InnerLeft, 40);
  EXPECT_EQ(abs.AnchorTop, 30);
  EXPECT_EQ(abs.ContentWidth, 100);
  EXPECT_EQ(abs.StackOrder, 1);
  EXPECT_EQ(after.FlowTop, 20);
  const std::string calls = d.Paint();
  EXPECT_NE(calls.find("Text 5,10 \"rel\""), std::string::npos) << calls;
  EXPECT_NE(calls.find("Text 40,30 \"abs\""), std::string::npos) << calls;
  EXPECT_NE(calls.find("Text 0,20 \"after\""), std::string::npos) << calls;
}

TEST(BlockPositioning, AbsoluteRightPlacesTheLeftEdge) {
  TBlockDoc d;
  TBlock& abs = d.Block("div", "position:absolute;right:20px;width:100px;padding:5px");
  d.Layout(600);
  // The offset is that of the outer box, which is 100 + 2 * 5 = 110 wide: 600 - 20 - 110 = 470.
  // The content begins after the padding, at 475.
  EXPECT_EQ(abs.LeftOffset, 470);
  EXPECT_EQ(abs.InnerLeft, 475);
}

TEST(BlockPainting, DrawOrderFollowsTheStackOrder) {
  TBlockDoc d;
  TBlock& outer = d.Open("div");
  d.Text(20, 50, u"normal");
  d.Block("div", "float:left;width:50px", 20, 50, u"float");
  d.Block("div", "position:relative;z-index:-1", 20, 50, u"below");
  d.Close();
  d.Layout();
  // The three entries are the text line and the two blocks. This is an ASSERT because the checks
  // below index into the list.
  ASSERT_EQ(outer.DrawOrder.size(), 3u);
  TBlockDoc huge;
  // A z-index is scaled by ten, as -1 giving -10 shows. The largest 32-bit value would overflow
  // when scaled, so it is held at INT32_MAX and does not wrap to a negative order.
  EXPECT_EQ(huge.Block("div", "position:relative;z-index:2147483647").StackOrder, INT32_MAX);
  EXPECT_EQ(outer.DrawOrder[0]->StackOrder, -10);
  EXPECT_EQ(outer.DrawOrder[2]->StackOrder, 1);
  // Painting follows the same order: the negative block first, then the text in the flow, then the
  // float with its order of 1.
  const std::string calls = d.Paint();
  const auto below = calls.find("\"below\""), normal = calls.find("\"normal\""), flt = calls.find("\"float\"");
  EXPECT_LT(below, normal);
  EXPECT_LT(normal, flt);
}

// With a border of 3 and padding of 4 the content starts at 7,7. The fill covers the padding box,
// from 3,3 to 3 + 4 + 100 + 4 = 111 and 3 + 4 + 20 + 4 = 31. The outer box is 34 high, which gives
// the left border's polygon its corners.
TEST(BlockPainting, BackgroundContentBorderInThatOrder) {
  TBlockDoc d;
  d.Block("div", "background-color:#ff0000;border:3px solid #0000ff;padding:4px;width:100px", 20, 50, u"x");
  d.Layout();
  const std::string calls = d.Paint();
  // Colours print as the canvas holds them (blue, green, red bytes).
  const auto fill = calls.find("FillRect 3,3,111,31 brush=0000FF");
  const auto text = calls.find("Text 7,7 \"x\"");
  // The search starts at the text's position, so finding the polygon also proves that the border
  // comes after the content.
  const auto border = calls.find("Polygon 0,34 0,0 3,3 3,31 pen=clear brush=FF0000", text);
  EXPECT_NE(fill, std::string::npos) << calls;
  EXPECT_LT(fill, text) << calls;
  EXPECT_NE(border, std::string::npos) << calls;
}

TEST(BlockPainting, EveryBorderStyleDraws) {
  for (const char* style : {"solid", "inset", "outset", "groove", "ridge", "dashed", "dotted", "double"}) {
    TBlockDoc d;
    TBlock& b = d.Open("div", std::string("border:4px ") + style + " #008000;width:100px");
    d.Text(20, 50, u"x");
    d.Close();
    d.Layout();
    EXPECT_NE(b.BorderKind, 0) << style;
    const std::string calls = d.Paint();
    const auto after = calls.find("\"x\"");
    // The line break found here ends the text's own entry. If it were also the last character of
    // the dump, no border call would have followed.
    EXPECT_NE(calls.find('\n', after), calls.size() - 1) << style << ": nothing after the content\n" << calls;
  }
  // A style of none and a hidden block must both leave out the border, whichever of the two kinds
  // of call would draw it.
  for (const char* style : {"border:4px none #008000", "border:4px solid;visibility:hidden"}) {
    TBlockDoc d;
    d.Open("div", style);
    d.Text(20, 50, u"x");
    d.Close();
    d.Layout();
    const std::string calls = d.Paint();
    EXPECT_EQ(calls.find("Polygon"), std::string::npos) << style << "\n" << calls;
    EXPECT_EQ(calls.find("Line"), std::string::npos) << style << "\n" << calls;
  }
}

// The declared height of 40 is ignored too, so the next block starts at 0 and the whole document
// is 20 high.
TEST(BlockDisplayNone, TakesNoRoomAndAnswersNothing) {
  TBlockDoc d;
  TBlock& none = d.Block("div", "display:none;height:40px", 20, 50, u"gone");
  TBlock& next = d.Block("div", "", 20, 50, u"next");
  EXPECT_EQ(d.Layout(), 20);
  EXPECT_EQ(none.FlowHeight, 0);
  EXPECT_EQ(next.FlowTop, 0);
  // Starting from 1 shows that the call writes a 0 and does not just leave the variable alone.
  int mn = 1, mx = 1;
  none.MeasureWidths(d.Canvas, mn, mx);
  EXPECT_EQ(mx, 0);
  EXPECT_EQ(none.FindText(0, u"gone", false), -1);
  EXPECT_EQ(d.Paint().find("gone"), std::string::npos);
}

TEST(BlockVisibility, HiddenKeepsItsSpace) {
  TBlockDoc d;
  d.Block("div", "visibility:hidden;background-color:#ff0000", 30, 50, u"hidden");
  TBlock& next = d.Block("div", "", 20, 50, u"next");
  d.Layout();
  EXPECT_EQ(next.FlowTop, 30);
  // The whole dump is compared, so neither the hidden text nor its block's background may leave a
  // call behind.
  EXPECT_EQ(d.Paint(), "Text 0,30 \"next\" font=Arial/10/0/000000 brush=FFFFFF\n");
}

// Printing: where a page ends around blocks with page-break settings.
TEST(BlockPageBreaks, BeforeAfterAndInside) {
  {
    TBlockDoc d;
    d.Block("div", "", 100, 50, u"one");
    TBlock& two = d.Block("div", "page-break-before:always", 100, 50, u"two");
    d.Block("div", "", 100, 50, u"three");
    d.Layout();
    // Layout is the same for screen and print. Page ends are decided while painting, so this
    // switch is set between the two.
    d.Doc.Printing = true;
    std::string page = d.Paint(0, 1000);
    // The page ends at 100, where the second block begins, although the page has room for 1000
    // rows.
    EXPECT_EQ(d.Doc.PageBottom, two.LayoutTop);
    EXPECT_EQ(page.find("two"), std::string::npos);
    EXPECT_EQ(page.find("three"), std::string::npos);  // the block after is skipped too
    // The next page starts where the last one ended, which is how a printing loop would use
    // PageBottom.
    page = d.Paint(d.Doc.PageBottom, d.Doc.PageBottom + 1000);
    // First on its page: painted, so no endless empty pages.
    EXPECT_NE(page.find("two"), std::string::npos) << page;
    EXPECT_NE(page.find("three"), std::string::npos) << page;
  }
  {
    TBlockDoc d;
    TBlock& one = d.Block("div", "page-break-after:always", 100, 50, u"one");
    d.Block("div", "", 100, 50, u"two");
    d.Layout();
    d.Doc.Printing = true;
    d.Paint(0, 1000);
    // The page ends just after the first block, at 100, and not at the full 1000 rows.
    EXPECT_EQ(d.Doc.PageBottom, one.FlowBottom);
  }
  {
    // The second block would run from 500 to 1100 and cross the page end at 1000. It is moved
    // whole, so the page ends at 500.
    TBlockDoc d;
    d.Block("div", "", 500, 50, u"one");
    TBlock& two = d.Block("div", "page-break-inside:avoid", 600, 50, u"two");
    d.Layout();
    d.Doc.Printing = true;
    std::string page = d.Paint(0, 1000);
    EXPECT_EQ(d.Doc.PageBottom, two.LayoutTop);
    EXPECT_EQ(page.find("two"), std::string::npos);
    // Not printing, the same block paints where it is.
    d.Doc.Printing = false;
    EXPECT_NE(d.Paint(0, 1000).find("two"), std::string::npos);
  }
}

TEST(BlockSearch, ForwardsToTheContent) {
  TBlockDoc d;
  TBlock& b = d.Open("p", "", "note");
  d.Text(20, 50, u"abc");
  d.Text(20, 50, u"def");
  d.Close();
  d.Layout();
  EXPECT_EQ(b.TagAndClass, "p.note");
  EXPECT_EQ(b.StartIndex, 0);
  EXPECT_EQ(b.Length, 6);
  int x = 0, y = 0;
  // Index 4 is the second character of the second line, because the lines share one numbering: 0
  // to 2 for the first, 3 to 5 for the next. Its caret is therefore at the second line's top, 20.
  EXPECT_TRUE(b.CaretPoint(nullptr, 4, x, y));
  EXPECT_EQ(y, 20);
  // A paragraph ends its copied text with a line break.
  d.Doc.SelFirst = 1;
  // The selection ends past the block's six characters, so the paragraph's end is inside it and
  // the line break is copied after "bcdef".
  d.Doc.SelEnd = 7;
  char16_t buffer[20];
  d.Doc.CopySelection(buffer, 20);
  EXPECT_EQ(std::u16string(buffer), u"bcdef\r\n");
}

TEST(BlockSearch, IdsScrollToTheContentTopAndTitlesShowOverTheBorderBox) {
  TBlockDoc d;
  d.Block("div", "", 30);
  TAttributeList attributes;
  attributes.Add({sym::ID, "id", 0, "Results", 0});
  attributes.Add({sym::Title, "title", 0, "The results", 0});
  TProperties& props = d.Styles.Push("div", "", "", "", "padding:6px;border:2px solid;width:100px");
  TBlock& b = d.Add(std::make_unique<TBlock>(&d.Doc, &attributes, d.Cell, props));
  d.Text(20);
  d.Close();
  d.Layout();
  d.Paint();
  // The content top is 30 + 2 + 6 = 38. The id was written "Results", so finding it as "results"
  // shows that names are looked up regardless of that capital.
  EXPECT_EQ(d.Doc.NameTable->Find("results")->AnchorY(), 38);
  // The border box is 100 + 2 * 8 = 116 wide and 20 + 2 * 8 = 36 high, so it runs from 30 to 66.
  EXPECT_EQ(b.TitleRect, Rect(0, 30, 116, 66));
  std::unique_ptr<TUrlTarget> target;
  TFormControlObj* control = nullptr;
  std::string title;
  // The point 110,60 lies outside the content, which ends at 108,58, but still in the padding, so
  // the title must be found there too.
  EXPECT_EQ(d.Doc.HitLink(d.Canvas, 110, 60, target, control, title), unsigned{hitTitle});
  EXPECT_EQ(title, "The results");
  title.clear();
  EXPECT_EQ(d.Doc.HitLink(d.Canvas, 120, 60, target, control, title), 0u);  // beside the box
}

TEST(BlockCopy, PrintCopyKeepsTheBoxAndDropsTheBackgroundPicture) {
  TBlockDoc d;
  d.Block("div", "margin-top:12px;background-image:url(tile.png);position:absolute");
  auto* source = static_cast<TBlock*>(d.Doc.Sections[0].get());
  EXPECT_EQ(source->BackgroundSource, "tile.png");
  auto copy = TSectionList::CreateCopy(d.Doc);
  auto* block = dynamic_cast<TBlock*>(copy->Sections[0].get());
  ASSERT_NE(block, nullptr);
  EXPECT_EQ(block->MarginTop(), 12);
  EXPECT_TRUE(block->BackgroundSource.empty());
  // A positioned block keeps its own set of indents, and the copy must have one as well.
  ASSERT_NE(block->OwnIndents, nullptr);
  EXPECT_EQ(block->ContentCell->Count(), 1);
  // The copied content has to point at the copied document. A pointer to the source would tie it
  // to the wrong offsets and printing state.
  EXPECT_EQ(block->ContentCell->Sections[0]->Document, copy.get());
  // With table backgrounds printed, the copy keeps it (the copy's switches
  // are set before its sections are copied).
  d.Doc.PrintTableBackgrounds = true;
  // The assignment releases the first copy, so the block pointer taken from it must not be used
  // from here on.
  copy = TSectionList::CreateCopy(d.Doc);
  EXPECT_EQ(static_cast<TBlock&>(*copy->Sections[0]).BackgroundSource, "tile.png");
}

TEST(BlockBoxProps, BlocksWithTheSameStyleShareOneSetAndChangesStayTheirOwn) {
  TBlockDoc d;
  TBlock& a = d.Block("p");
  TBlock& b = d.Block("p");
  TBlock& c = d.Block("p", "margin-left:3px");
  // Compares the addresses of the sets, not their values: two blocks pass only if they really
  // share one object.
  auto set = [](const TBlock& block) { return &static_cast<const TBoxProps&>(block.BoxProps); };
  EXPECT_EQ(set(a), set(b));
  EXPECT_NE(set(a), set(c));
  // Setting a value a block already has copies nothing; a new value goes
  // into the block's own copy.
  b.BoxProps.Set(piMarginLeft, a.BoxProps[piMarginLeft]);
  EXPECT_EQ(set(a), set(b));
  b.BoxProps.Set(piMarginLeft, int32_t{7});
  EXPECT_NE(set(a), set(b));
  EXPECT_EQ(b.BoxProps[piMarginLeft], TPropValue(int32_t{7}));
  EXPECT_NE(a.BoxProps[piMarginLeft], TPropValue(int32_t{7}));
  // A print copy shares its source's set until it changes one.
  auto copy = TSectionList::CreateCopy(d.Doc);
  auto& copied = static_cast<TBlock&>(*copy->Sections[0]);
  EXPECT_EQ(set(copied), set(a));
  // The change goes into the copy's own set, so printing adjustments cannot alter the document on
  // screen.
  copied.BoxProps.Set(piPaddingTop, int32_t{9});
  EXPECT_NE(a.BoxProps[piPaddingTop], TPropValue(int32_t{9}));
}

// The kind is compared before the value, so the integer 1 and the double 1.0 differ. Doubles are
// compared by their bits, unlike with ==: 0.0 and -0.0 differ, and a NaN equals itself.
TEST(BlockBoxProps, SameValuesAreOfOneKindAndNumbersBitForBit) {
  const double nan = std::numeric_limits<double>::quiet_NaN();
  struct Case {
    TPropValue a, b;
    bool same;
  } cases[] = {
      {std::monostate{}, std::monostate{}, true},  {int32_t{1}, int32_t{1}, true},
      {int32_t{1}, 1.0, false},                    {0.0, -0.0, false},
      {nan, nan, true},                            {std::string("1em"), std::string("1em"), true},
      {std::string("1em"), std::string("1ex"), false}, {std::monostate{}, int32_t{0}, false},
  };
  for (const Case& c : cases) EXPECT_EQ(SamePropValue(c.a, c.b), c.same) << c.a.index() << " " << c.b.index();
}

// Centring gives (100 - 30) / 2 = 35, and repeating steps from there both ways until the box is
// covered, back to -25. Half of the spare 69 is 34.5, cut to 34. An offset of -80 is held at -30,
// one picture before the box; plain steps of 30 from -80 would reach -20 instead.
TEST(BlockBackground, TileOrigins) {
  struct Case {
    TBackgroundKind kind;
    int value;
    bool repeat;
    int box, picture;
    std::vector<int> origins;
  } cases[] = {
      {bpLeft, 0, true, 100, 30, {0, 30, 60, 90}},
      {bpCenter, 0, false, 100, 30, {35}},
      {bpCenter, 0, true, 100, 30, {-25, 5, 35, 65, 95}},
      {bpRight, 0, false, 100, 30, {70}},
      {bpPercent, 50, false, 100, 31, {34}},
      {bpPixels, 250, false, 100, 30, {100}},  // clamped to the box
      {bpPercent, 2000000000, false, 100, 30, {100}},
      {bpPixels, -80, true, 100, 30, {-30, 0, 30, 60, 90}},
  };
  for (const Case& c : cases) {
    TBackgroundAxis axis;
    axis.Kind = c.kind;
    axis.Value = c.value;
    axis.Repeat = c.repeat;
    EXPECT_EQ(BackgroundTileOrigins(axis, c.box, c.picture), c.origins) << int(c.kind) << " " << c.value;
  }
}

// Pictures come from the host: a 30 x 20 one for "tile", none for others.
void ServePictures(TSectionList& doc) {
  doc.PicturesOn = true;
  // An unknown name leaves the bitmap pointer as it was, which is how the host reports that it has
  // no picture.
  doc.GetBitmap = [](const std::string& name, std::shared_ptr<TBitmap>& bitmap, TColor&) {
    if (name == "tile") bitmap = std::make_shared<TBitmap>(30, 20, 0xFF336699u);
  };
}

// Counts the places where the text occurs. The callers pass "Image " with its trailing space to
// match the drawing call.
int Count(const std::string& text, const std::string& what) {
  int n = 0;
  for (size_t p = text.find(what); p != std::string::npos; p = text.find(what, p + 1)) ++n;
  return n;
}

TEST(BlockBackground, TilesCoverThePaddingBoxRowsInView) {
  TBlockDoc d;
  ServePictures(d.Doc);
  d.Open("div", "background-image:url(tile);background-color:#ffffff;width:100px;height:200px;padding:5px");
  d.Close();
  d.Layout();
  // The padding box is 110 by 210. Columns of 30 need 4 tiles and rows of 20 need 11, the last row
  // starting at 200.
  std::string calls = d.Paint(0, 1000);
  // 4 columns (0, 30, 60, 90) by 11 rows, after the colour, clipped to the box.
  EXPECT_EQ(Count(calls, "Image "), 44) << calls;
  EXPECT_LT(calls.find("FillRect 0,0,110,210"), calls.find("Clip 0,0,110,210\nImage 0,0,30,20 30x20")) << calls;
  // Scrolled so that only rows 100 .. 130 show: the rows of tiles 100 and 120.
  calls = d.Paint(100, 130);
  EXPECT_EQ(Count(calls, "Image "), 8) << calls;
  // Canvas rows are relative to the scroll offset, so the tile at document row 100 is drawn at 0.
  EXPECT_NE(calls.find("Image 0,0,30,20"), std::string::npos) << calls;
}

TEST(BlockBackground, PlacedOnceWithoutRepeat) {
  TBlockDoc d;
  ServePictures(d.Doc);
  d.Open("div", "background-image:url(tile);background-repeat:no-repeat;background-position:center;"
                "width:100px;height:50px");
  d.Close();
  d.Layout();
  const std::string calls = d.Paint();
  EXPECT_EQ(Count(calls, "Image "), 1) << calls;
  // The spare room is halved on both axes: (100 - 30) / 2 = 35 across and (50 - 20) / 2 = 15 down.
  EXPECT_NE(calls.find("Image 35,15,65,35 30x20"), std::string::npos) << calls;
}

TEST(BlockBackground, APictureThatFailsIsDropped) {
  TBlockDoc d;
  ServePictures(d.Doc);
  TBlock& b = d.Open("div", "background-image:url(missing);background-color:#ff0000;height:30px");
  d.Close();
  d.Layout();
  EXPECT_EQ(b.BackgroundImage, nullptr);
  // Clearing the name marks the picture as failed. With pictures switched off the name stays, so
  // the two cases can be told apart.
  EXPECT_TRUE(b.BackgroundSource.empty());
  const std::string calls = d.Paint();
  EXPECT_EQ(calls, "FillRect 0,0,600,30 brush=0000FF\n");
  // Pictures switched off: the picture is not asked for at all.
  TBlockDoc off;
  TBlock& c = off.Open("div", "background-image:url(tile)");
  off.Close();
  off.Layout();
  EXPECT_EQ(c.BackgroundImage, nullptr);
  EXPECT_EQ(c.BackgroundSource, "tile");
}

}  // namespace
