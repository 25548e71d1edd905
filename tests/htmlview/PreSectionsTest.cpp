// Preformatted sections, page breaks and rule lines.
#include <gtest/gtest.h>

#include "PreSections.h"
#include "TextSectionSupport.h"

namespace {

// Checks how preformatted text, page breaks and horizontal rules lay themselves out and paint,
// using a test canvas whose text and calls can be compared as strings. The text tests take their
// document and properties from a fixture, and this helper gives them a section already holding its
// text but not yet added to the document. The page break and rule tests build a bare section list
// instead, lay the section out, then paint it and look at what it left in the document.
std::unique_ptr<TPreFormated> Pre(TTextFixture& f, const std::u16string& text) {
  auto s = std::make_unique<TPreFormated>(&f.Doc, true, &f.Doc, nullptr, f.Props, nullptr);
  f.Append(*s, text);
  return s;
}

TEST(PreFormated, KeepsSpacesAndDoesNotWrap) {
  TTextFixture f;
  f.Add(Pre(f, u"  a  b"));
  f.Add(Pre(f, u""));  // an empty source line
  f.Add(Pre(f, u"c"));
  ASSERT_EQ(f.Doc.Count(), 3);
  auto& first = static_cast<TPreFormated&>(*f.Doc.Sections[0]);
  EXPECT_EQ(first.Text, u"  a  b ");
  EXPECT_EQ(first.BreakTable, "nnnnnnny");
  int needed = 0, cursor = 0;
  // Three lines of 16 make the height of 48. The needed width is 6 characters of 8 pixels, so the
  // closing space is not counted in it.
  EXPECT_EQ(f.Doc.LayoutContent(f.Canvas, 0, 24, 0, 0, needed, cursor), 48);
  EXPECT_EQ(needed, 48);  // the whole line, wider than the 24 given
  // The cursor advances by each section's length including its closing space: 7 for the first, 1
  // for the empty line, 2 for "c".
  EXPECT_EQ(cursor, 7 + 1 + 2);
  EXPECT_EQ(DumpLines(first), "\"  a  b \" x=0 h=0/16/0\n");
  EXPECT_EQ(f.Doc.Sections[1]->FlowTop, 16);  // the empty line keeps its height
  EXPECT_EQ(f.Doc.Sections[2]->FlowTop, 32);
  // The closing space takes the position after the last character.
  EXPECT_EQ(first.SourcePosOf(6), 6);
}

TEST(PreFormated, WidthsAndBreakWord) {
  TTextFixture f;
  auto wide = Pre(f, std::u16string(875, u'x'));  // 7000 pixels
  // This section is never added to f.Doc, so the test finishes its text itself before measuring.
  wide->FinishText(0);
  int mn = 0, mx = 0;
  wide->MeasureWidths(f.Canvas, mn, mx);
  EXPECT_EQ(mx, 7000);
  // The minimum stops at 6000 although the unbroken line needs 875 * 8 = 7000; the maximum is not
  // capped.
  EXPECT_EQ(mn, 6000);

  // Set before the next section is built, because its constructor is handed f.Props.
  f.Props.AssignString(piWordWrap, "break-word");
  auto wrapping = Pre(f, u"abcdef");
  wrapping->FinishText(0);
  IndentManager indents;
  indents.SetEdges(0, 32);
  int needed = 0, cursor = 0;
  EXPECT_EQ(wrapping->Layout(f.Canvas, 0, 0, 0, 0, 32, 0, 0, indents, needed, cursor), 32);
  // The 32 pixels hold four characters of 8, so the word splits after "abcd"; "ef" and the closing
  // space go to a second line, giving the height of 32.
  EXPECT_EQ(DumpLines(*wrapping), "\"abcd\" x=0 h=0/16/0\n\"ef \" x=0 h=0/16/0\n");
}

TEST(PageBreak, EndsAPrintedPageOnlyBelowItsTop) {
  // Each pair is the break's distance below the page top at 100 and the page bottom expected after
  // painting. At 103 the bottom stays 600; at 110 it moves up to the break.
  for (const auto& [below, pageBottom] : std::vector<std::pair<int, int>>{{3, 600}, {10, 110}}) {
    TSectionList doc;
    doc.Printing = true;
    doc.YOff = 100;
    doc.PageBottom = 600;
    TPage page(&doc);
    TTestCanvas canvas;
    int needed = 0, cursor = 0;
    page.Layout(canvas, 0, 100 + below, 0, 0, 500, 0, 0, doc.OwnIndents, needed, cursor);
    // Paint returns the break's own position, so the break takes up no height.
    EXPECT_EQ(page.Paint(canvas, Rect(0, 0, 500, 500), doc.OwnIndents, 0, 0, 0), 100 + below);
    EXPECT_EQ(doc.PageBottom, pageBottom) << below;
  }
}

TAttributeList RuleAttributes(std::initializer_list<TAttribute> items) {
  TAttributeList list;
  for (const TAttribute& a : items) list.Add(a);
  return list;
}

TEST(HorzLine, AttributesAndProperties) {
  TSectionList doc;
  {
    TProperties p;
    auto attrs = RuleAttributes({{sym::Size, "SIZE", 30, "30", 0}, {sym::Align, "ALIGN", 0, "Right", 0},
                                 {sym::Width, "WIDTH", 50, "50%", 0}});
    THorzLine line(&doc, p, &attrs);
    // A SIZE of 30 is not taken over: the rule is 2 thick, and that 2 is also what goes into the
    // height property.
    EXPECT_EQ(line.Thickness, 2);
    EXPECT_EQ(line.LineAlign, 3);
    EXPECT_EQ(std::get<std::string>(p.Props[piWidth]), "50%");
    EXPECT_EQ(std::get<int32_t>(p.Props[piHeight]), 2);
  }
  {
    TProperties p;
    auto attrs = RuleAttributes({{sym::Size, "SIZE", 5, "5", 0}, {sym::Width, "WIDTH", 300, "300", 0},
                                 {sym::Color, "COLOR", 0, "red", 0}, {sym::Align, "ALIGN", 0, "middle", 0}});
    THorzLine line(&doc, p, &attrs);
    EXPECT_EQ(line.Thickness, 5);
    EXPECT_EQ(line.LineAlign, 2);
    EXPECT_EQ(line.RuleColor, clRed);
    EXPECT_EQ(std::get<int32_t>(p.Props[piWidth]), 300);
    EXPECT_EQ(std::get<int32_t>(p.Props[piColor]), clRed);
  }
  {
    // A style's colour and alignment win.
    TProperties p;
    p.SetAttribute(piColor, int32_t{clBlue});
    p.AssignString(piTextAlign, "left");
    // Without an attribute list, colour and alignment come from the properties alone.
    THorzLine line(&doc, p, nullptr);
    EXPECT_EQ(line.RuleColor, clBlue);
    EXPECT_EQ(line.LineAlign, 1);
  }
}

TEST(HorzLine, LayoutAndPainting) {
  struct Case {
    std::vector<TAttribute> attrs;
    std::string drawn;
  };
  const Case cases[] = {
      // A sunken groove on a white page: silver below and right, shadow above and left.
      {{}, "Polyline 199,10 199,11 10,11 pen=C0C0C0/1\nPolyline 10,11 10,10 199,10 pen=A0A0A0/1\n"},
      {{{sym::NoShade, "NOSHADE", 0, "", 0}},
       "Polyline 199,10 199,11 10,11 pen=000000/1\nPolyline 10,11 10,10 199,10 pen=000000/1\n"},
      {{{sym::Color, "COLOR", 0, "#00FF00", 0}, {sym::Size, "SIZE", 4, "4", 0}},
       "FillRect 10,10,200,14 brush=00FF00\n"},
  };
  for (const Case& c : cases) {
    TSectionList doc;
    TProperties p;
    TAttributeList attrs;
    for (const TAttribute& a : c.attrs) attrs.Add(a);
    THorzLine line(&doc, p, &attrs);
    IndentManager indents;
    indents.SetEdges(0, 300);
    // The left indent of 10 leaves 200 - 10 = 190 for the rule, so it covers x from 10 to 199.
    indents.PushLeft(10, 0);
    TTestCanvas canvas;
    int needed = 0, cursor = 0;
    EXPECT_EQ(line.Layout(canvas, 0, 10, 0, 0, 200, 0, 0, indents, needed, cursor), line.Thickness);
    EXPECT_EQ(line.LineIndent, 10);
    EXPECT_EQ(line.LineWidth, 190);
    EXPECT_EQ(needed, 190);
    line.Paint(canvas, Rect(0, 0, 300, 300), indents, 10, 0, 0);
    EXPECT_EQ(canvas.Dump(), c.drawn);
    // Painting a rule marks the page as used.
    EXPECT_FALSE(doc.PageEmpty);
  }
}

}  // namespace
