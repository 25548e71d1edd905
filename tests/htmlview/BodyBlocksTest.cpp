// The body, list-item and rule blocks: list labels, the body's background
// and margins, the widths and alignment of rules.
#include <gtest/gtest.h>

#include "BlocksSupport.h"
#include "Pictures.h"
#include "PreSections.h"

namespace {

// A label holds at most seven characters, sign and dot included. The seven digits of 1234567 push
// out the dot, and -1000000 loses its last digit.
TEST(ListLabels, TextOfNumberedLabels) {
  struct Case {
    int style, number;
    const char* text;
  } cases[] = {
      {lsDecimal, 1, "1."},
      {lsDecimal, 123456, "123456."},
      {lsDecimal, 1234567, "1234567"},   // the dot no longer fits
      {lsDecimal, 12345678, "1234567"},  // cut to seven characters
      {lsDecimal, 0, "0."},
      {lsDecimal, -12, "-12."},
      {lsLowerAlpha, 1, "a."},
      {lsLowerAlpha, 26, "z."},
      {lsLowerAlpha, 27, "z."},  // every number above 26 shows z
      {lsUpperAlpha, 2, "B."},
      {lsLowerRoman, 4, "iv."},
      {lsLowerRoman, 20, "xx."},
      {lsLowerRoman, 21, "xx."},  // and above 20, xx
      {lsUpperRoman, 9, "IX."},
      {lsUpperRoman, 18, "XVIII."},
      // Below 1 there is no letter or numeral: the decimal form.
      {lsLowerRoman, 0, "0."},
      {lsUpperRoman, -3, "-3."},
      {lsLowerAlpha, 0, "0."},
      {lsUpperAlpha, -1000000, "-100000"},
  };
  for (const Case& c : cases) EXPECT_EQ(ListLabelText(c.style, c.number), c.text) << c.style << " " << c.number;
}

// Bullets go disc, circle, square by nesting level, and level 4 is a disc again. A plain list has
// no bullet, a type letter picks the numbering, and a list-style-type from the style sheet wins
// over both level and letter.
TEST(ListItems, StyleFromTheListAndItsNesting) {
  struct Case {
    THtmlSymbol list;
    int level;
    char type;
    bool plain;
    const char* css;
    int kind, style;
  } cases[] = {
      {sym::UL, 1, 0, false, "", lkBulleted, lsDisc},
      {sym::UL, 2, 0, false, "", lkBulleted, lsCircle},
      {sym::Dir, 3, 0, false, "", lkBulleted, lsSquare},
      {sym::Menu, 4, 0, false, "", lkBulleted, lsDisc},
      {sym::UL, 1, 0, true, "", lkBulleted, lsNone},
      {sym::UL, 1, 0, false, "list-style-type:square", lkBulleted, lsSquare},
      {sym::OL, 1, 'A', false, "", lkOrdered, lsUpperAlpha},
      {sym::OL, 1, 'I', false, "", lkOrdered, lsUpperRoman},
      {sym::OL, 1, 'a', false, "", lkOrdered, lsLowerAlpha},
      {sym::OL, 1, 'i', false, "", lkOrdered, lsLowerRoman},
      {sym::OL, 1, '1', false, "", lkOrdered, lsDecimal},
      {sym::OL, 1, 'i', false, "list-style-type:upper-alpha", lkOrdered, lsUpperAlpha},
      {sym::DL, 1, 0, false, "", lkDefinition, lsDisc},
      {sym::P, 0, 0, false, "", lkOutside, lsDisc},
  };
  for (const Case& c : cases) {
    TBlockDoc d;
    d.Styles.Push(c.list == sym::OL ? "ol" : "ul");  // its list-style-type "blank" leaves the style alone
    // The item is only constructed, not added to the cell or laid out, because its kind and style
    // are settled in the constructor.
    TBlockLI li(&d.Doc, nullptr, c.level, 7, c.type, c.plain, c.list, d.Cell, d.Styles.Push("li", "", "", "", c.css));
    EXPECT_EQ(li.ListKind, c.kind) << int(c.list) << " " << c.level;
    EXPECT_EQ(li.LabelStyle, c.style) << int(c.list) << " " << c.level << " " << c.css;
    EXPECT_EQ(li.ItemNumber, 7);
  }
}

// Without a list to indent it, an item gets 16 pixels of its own. A left margin given in the style
// replaces that, so the second item starts at 4.
TEST(ListItems, ItemOutsideAListIsIndented) {
  TBlockDoc d;
  TBlockLI& li =
      d.Add(std::make_unique<TBlockLI>(&d.Doc, nullptr, 0, 1, 0, false, sym::P, d.Cell, d.Styles.Push("li")));
  d.Text();
  d.Close();
  TBlockLI& given = d.Add(std::make_unique<TBlockLI>(&d.Doc, nullptr, 0, 1, 0, false, sym::P, d.Cell,
                                                     d.Styles.Push("li", "", "", "", "margin-left:4px")));
  d.Text();
  d.Close();
  d.Layout();
  EXPECT_EQ(li.InnerLeft, 16);
  EXPECT_EQ(given.InnerLeft, 4);
}

// Paints one item of the given list, number and style and answers the
// label's drawing calls.
std::string LabelCalls(THtmlSymbol list, int level, int number, char type, const std::string& css = "") {
  TBlockDoc d;
  d.Open("ol", "padding-left:40px");
  d.Add(std::make_unique<TBlockLI>(&d.Doc, nullptr, level, number, type, false, list, d.Cell,
                                   d.Styles.Push("li", "", "", "", css)));
  d.Text(20, 50, u"item");
  d.Close();
  d.Close();
  d.Layout();
  std::string calls = d.Paint();
  // The label follows the item's text.
  calls.erase(0, calls.find('\n', calls.find("\"item\"")) + 1);
  return calls;
}

// The test's text line is 20 high and records its baseline 4 above its bottom. Numbers are placed
// at x 30, 10 left of the content, on that baseline. The disc and the square fill 25,10 to 30,15,
// and the hollow circle is one pixel larger on each side. The item's colour is used for both the
// bullet's outline and its filling.
TEST(ListItems, LabelsSitOnTheFirstBaseline) {
  // The content starts at x 40; the line's baseline is at 16.
  EXPECT_EQ(LabelCalls(sym::OL, 1, 3, '1'),
            "Text 30,16 \"3.\" font=Times New Roman/12/0/000000/h-16 brush=clear align=26\n");
  EXPECT_EQ(LabelCalls(sym::OL, 1, 21, 'i'),
            "Text 30,16 \"xx.\" font=Times New Roman/12/0/000000/h-16 brush=clear align=26\n");
  EXPECT_EQ(LabelCalls(sym::OL, 1, 0, 'I'),
            "Text 30,16 \"0.\" font=Times New Roman/12/0/000000/h-16 brush=clear align=26\n");
  EXPECT_EQ(LabelCalls(sym::UL, 1, 1, 0), "Ellipse 25,10,30,15 pen=000000/1 brush=000000\n");
  EXPECT_EQ(LabelCalls(sym::UL, 2, 1, 0), "Ellipse 24,9,31,16 pen=000000/1 brush=clear\n");
  EXPECT_EQ(LabelCalls(sym::UL, 3, 1, 0), "FillRect 25,10,30,15 brush=000000\n");
  EXPECT_EQ(LabelCalls(sym::UL, 1, 1, 0, "color:#ff0000"), "Ellipse 25,10,30,15 pen=0000FF/1 brush=0000FF\n");
  EXPECT_EQ(LabelCalls(sym::UL, 1, 1, 0, "list-style-type:none"), "");
  // A definition item has a disc as its style all the same; it is its list kind that keeps the
  // label away.
  EXPECT_EQ(LabelCalls(sym::DL, 1, 1, 0), "");
}

TEST(ListItems, NoLabelWithoutALineOrWhenHidden) {
  TBlockDoc d;
  TBlockLI& empty =
      d.Add(std::make_unique<TBlockLI>(&d.Doc, nullptr, 1, 1, 0, false, sym::UL, d.Cell, d.Styles.Push("li")));
  d.Close();
  d.Add(std::make_unique<TBlockLI>(&d.Doc, nullptr, 1, 1, 0, false, sym::UL, d.Cell,
                                   d.Styles.Push("li", "", "", "", "visibility:hidden")));
  d.Text();
  d.Close();
  d.Layout();
  // The baseline is recorded by a line of text during layout. This item has none, so the value
  // stays 0 and no bullet is drawn.
  EXPECT_EQ(empty.FirstBaseline, 0);
  EXPECT_EQ(d.Paint(), "");
  EXPECT_EQ(d.Doc.FirstBaselineRequest, nullptr);  // put back after the layout
}

// The item is the document's last block, but the margin belongs to the paragraph inside it, so the
// call has to go down into the item's content. Afterwards a paragraph directly in the document is
// the last block, and its own margin is dropped.
TEST(ListItems, DroppingTheLastMarginLooksInsideTheItem) {
  TBlockDoc d;
  TBlockLI& li =
      d.Add(std::make_unique<TBlockLI>(&d.Doc, nullptr, 1, 1, 0, false, sym::UL, d.Cell, d.Styles.Push("li")));
  TBlock& p = d.Block("p");
  d.Close();
  EXPECT_EQ(p.MarginBottom(), 14);
  EXPECT_TRUE(d.Doc.DropLastBottomMargin());  // answered from inside the item
  EXPECT_EQ(p.MarginBottom(), 0);
  (void)li;
  TBlock& q = d.Open("p");
  d.Close();
  EXPECT_TRUE(d.Doc.DropLastBottomMargin());
  EXPECT_EQ(q.MarginBottom(), 0);
}

TEST(BodyBlock, GivesItsBackgroundToTheDocumentAndPaintsNone) {
  TBlockDoc d;
  TProperties& props = d.Styles.Push("body", "", "", "",
                                     "background-color:#00ff00;background-image:url(paper.png);"
                                     "background-position:center;margin:8px;border:2px solid");
  TBodyBlock& body = d.Add(std::make_unique<TBodyBlock>(&d.Doc, nullptr, d.Cell, props));
  d.Text(20, 50, u"hello");
  d.Close();
  // The document has the background as soon as the body is built; no layout is needed first.
  EXPECT_EQ(d.Doc.Background, TColor(0x00FF00));
  EXPECT_EQ(d.Doc.BackgroundSource, "paper.png");
  EXPECT_EQ(d.Doc.BackgroundPlacement.X.Kind, bpCenter);
  EXPECT_TRUE(body.BackgroundSource.empty());
  EXPECT_EQ(d.Layout(600), 8 + 2 + 20 + 2 + 8);
  EXPECT_EQ(body.InnerLeft, 10);
  EXPECT_EQ(body.ContentWidth, 580);
  // The border takes up its 2 pixels in the layout, yet comparing the whole dump shows that
  // neither it nor the background is painted by the body.
  EXPECT_EQ(d.Paint(), "Text 10,10 \"hello\" font=Arial/10/0/000000 brush=FFFFFF\n");
}

TEST(BodyBlock, IgnoresFloatPositionAndWidth) {
  TBlockDoc d;
  TBodyBlock& body = d.Add(std::make_unique<TBodyBlock>(
      &d.Doc, nullptr, d.Cell,
      d.Styles.Push("body", "", "", "", "float:left;position:absolute;width:100px;height:300px;margin:0")));
  TFixedSection& line = d.Text();
  d.Close();
  // The given height of 300 is ignored as well, so the document is only as high as its one line.
  EXPECT_EQ(d.Layout(600), 20);
  EXPECT_EQ(body.ContentWidth, 600);
  EXPECT_EQ(line.Right, 600);
}

// Alignment 1 is left, 2 centred and 3 right, and it works by setting the left margin. Padding
// counts as used room: a 300 rule with 10 of padding is centred at (600 - 300 - 10) / 2 = 145. An
// odd remainder is cut, 399 / 2 = 199. A width of 900 is limited to the 600 available.
TEST(RuleBlock, WidthAndAlignment) {
  struct Case {
    const char* css;
    int align;
    int left, width;
  } cases[] = {
      {"", 1, 0, 600},
      {"width:200px", 2, 200, 200},
      {"width:200px", 3, 400, 200},
      {"width:50%;padding:0 5px", 2, 145, 300},
      {"width:201px", 2, 199, 201},  // the spare room halves downward
      {"width:900px", 2, 0, 600},
      {"margin-left:295px;margin-right:295px", 1, 295, 15},  // never narrower than 15
      {"width:200px;position:absolute", 3, 0, 200},          // positioned rules stay left
  };
  for (const Case& c : cases) {
    TBlockDoc d;
    THRBlock& hr = d.Add(std::make_unique<THRBlock>(&d.Doc, nullptr, d.Cell, d.Styles.Push("hr", "", "", "", c.css)));
    // The alignment is set on the finished block, and must be set before Layout, which turns it
    // into a margin.
    hr.RuleAlign = static_cast<uint8_t>(c.align);
    d.Close();
    d.Layout(600);
    EXPECT_EQ(hr.BoxValues[piMarginLeft], c.left) << c.css << " " << c.align;
    EXPECT_EQ(hr.ContentWidth, c.width) << c.css << " " << c.align;
  }
}

TEST(RuleBlock, TheRuleTakesTheBlockHeightAsItsThickness) {
  // A size of 0 stands for no size attribute, which gives the default thickness of 2.
  for (int size : {0, 5}) {
    TBlockDoc d;
    TAttributeList attributes;
    if (size) attributes.Add({sym::Size, "size", size, std::to_string(size), 0});
    TProperties& props = d.Styles.Push("hr");
    auto line = std::make_unique<THorzLine>(&d.Doc, props, &attributes);
    // The plain pointer is taken before the line moves into the cell. The cell owns the line, and
    // the block's Rule only refers to it.
    THorzLine* rule = line.get();
    THRBlock& hr = d.Add(std::make_unique<THRBlock>(&d.Doc, &attributes, d.Cell, props));
    hr.Rule = rule;
    // Add has made the rule block's content the current cell, so the line lands inside that block.
    d.Cell->Add(std::move(line), 0);
    d.Close();
    d.Layout();
    const int thickness = size ? size : 2;
    EXPECT_EQ(rule->Thickness, thickness);
    EXPECT_EQ(hr.InnerBottom - hr.AnchorTop, thickness);
    auto copy = TSectionList::CreateCopy(d.Doc);
    auto* copied = dynamic_cast<THRBlock*>(copy->Sections[0].get());
    ASSERT_NE(copied, nullptr);
    // The copy's Rule must point at the copy's own line. Carrying over the old pointer would leave
    // it referring to the source document, and dangling once that is gone.
    EXPECT_EQ(copied->Rule, copied->ContentCell->Sections[0].get());
  }
}

TEST(ListItems, ALabelPictureReplacesTheBullet) {
  TBlockDoc d;
  d.Doc.PicturesOn = true;
  // Only "dot" is served. Another name leaves the bitmap unset, which the second item relies on to
  // fail.
  d.Doc.GetBitmap = [](const std::string& name, std::shared_ptr<TBitmap>& bitmap, TColor&) {
    if (name == "dot") bitmap = std::make_shared<TBitmap>(8, 6);
  };
  d.Open("ul", "padding-left:40px");
  TBlockLI& li = d.Add(std::make_unique<TBlockLI>(&d.Doc, nullptr, 1, 1, 0, false, sym::UL, d.Cell,
                                                  d.Styles.Push("li", "", "", "", "list-style-image:url(dot)")));
  d.Text(20, 50, u"item");
  d.Close();
  TBlockLI& bad = d.Add(std::make_unique<TBlockLI>(&d.Doc, nullptr, 1, 2, 0, false, sym::UL, d.Cell,
                                                   d.Styles.Push("li", "", "", "", "list-style-image:url(nothing)")));
  d.Text(20, 50, u"item");
  d.Close();
  d.Close();
  d.Layout();
  ASSERT_NE(li.LabelImage, nullptr);
  EXPECT_EQ(bad.LabelImage, nullptr);  // failed: the bullet is drawn instead
  const std::string calls = d.Paint();
  // The 8 by 6 picture stands on the first item's baseline: its bottom is at 16 and its top at 10.
  // The second item's line starts 20 lower, so its bullet is at 30 to 35 where the first item's
  // would be at 10 to 15.
  EXPECT_NE(calls.find("Image 24,10,32,16 8x6"), std::string::npos) << calls;
  EXPECT_NE(calls.find("Ellipse 25,30,30,35"), std::string::npos) << calls;
}

}  // namespace
