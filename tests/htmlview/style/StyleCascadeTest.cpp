/*
 * Checks what an element's properties become once style rules, inline styles, attributes and
 * inheritance have been combined. A TStyleTestDoc holds the parsed sheet and a stack of open
 * elements; Push opens an element inside the top one and runs the cascade, Pop closes it, so the
 * order of these calls is the document's nesting. Later tests leave the cascade and call the
 * getters directly, on hand-set properties or on elements with inline styles, for fonts, box
 * values and background positions.
 */
#include "StyleList.h"

#include <gtest/gtest.h>

#include "CssValues.h"
#include "StyleTestDoc.h"
#include "Tolerance.h"

namespace {

// The expected colours are numbers. Green matches the CSS name, which is 128 and not 255.
const TColor Red = RGBColor(255, 0, 0);
const TColor Blue = RGBColor(0, 0, 255);
const TColor Green = RGBColor(0, 128, 0);

// A colour is stored as an integer; std::get throws if the property holds another type, which
// fails the test.
TColor ColorOf(const TProperties& p) { return std::get<int32_t>(p.Props[piColor]); }

// The class rule stands first in the sheet and still wins, so it is not the order in the text that
// decides here.
TEST(StyleCascade, ClassRuleBeatsTagRule) {
  TStyleTestDoc doc(".x { color: red } p { color: blue }");
  EXPECT_EQ(ColorOf(doc.Push("p", "x")), Red);
  doc.Pop();
  EXPECT_EQ(ColorOf(doc.Push("p")), Blue);
}

TEST(StyleCascade, WithTwoClassesTheTagRuleIsAppliedAgainLast) {
  // Each class's pass applies the tag's rules again, so the p rule wins
  // when only it and the .x rule set the colour.
  TStyleTestDoc doc("p { color: blue } .x { color: red } .y { font-style: italic }");
  // An element with several classes gets them joined by dots.
  TProperties& p = doc.Push("p", "x.y");
  EXPECT_EQ(ColorOf(p), Blue);
  EXPECT_EQ(std::get<std::string>(p.Props[piFontStyle]), "italic");
  // A rule for both classes together applies to the element.
  TStyleTestDoc both("p { color: blue } .x.y { color: red }");
  // Here red does win over the tag's blue, unlike above, where .x was a rule of its own.
  EXPECT_EQ(ColorOf(both.Push("p", "x.y")), Red);
}

TEST(StyleCascade, DescendantAndChildSelectors) {
  TStyleTestDoc doc("div p { color: red } div > span { color: green }");
  doc.Push("div");
  doc.Push("blockquote");
  EXPECT_EQ(ColorOf(doc.Push("p")), Red) << "a descendant at any depth";
  doc.Pop();
  EXPECT_NE(ColorOf(doc.Push("span")), Green) << "not a child of the div";
  // Closes the SPAN and then the BLOCKQUOTE, so that the next SPAN opens directly in the DIV.
  doc.Pop();
  doc.Pop();
  EXPECT_EQ(ColorOf(doc.Push("span")), Green) << "the div's child";
  doc.Pop();
  doc.Pop();
  EXPECT_EQ(ColorOf(doc.Push("p")), clBlack) << "no div around it";
}

// The TR between table and cell does not prevent the match, since a blank in a selector allows any
// depth. The documents are separate so that no open element of one case can serve as an ancestor
// in another.
TEST(StyleCascade, ContextualRulesNeedAncestorClassesAndIds) {
  TStyleTestDoc doc(".tealtable td { color: red } #main .note { color: blue } ul.menu li a { color: green }");
  doc.Push("table", "tealtable");
  doc.Push("tr");
  EXPECT_EQ(ColorOf(doc.Push("td")), Red);
  // The same rule with a table of another class: the cell must keep the default black.
  TStyleTestDoc other(".tealtable td { color: red }");
  other.Push("table", "bodytable");
  other.Push("tr");
  EXPECT_EQ(ColorOf(other.Push("td")), clBlack);
  TStyleTestDoc ids("#main .note { color: blue } ul.menu li a { color: green }");
  ids.Push("div", "", "main");
  EXPECT_EQ(ColorOf(ids.Push("p", "note")), Blue);
  ids.Pop();
  // The rule asks only for the class menu; the further class big must not prevent the match.
  ids.Push("ul", "big.menu");
  ids.Push("li");
  EXPECT_EQ(ColorOf(ids.Push("a", "", "", "link")), Green);
}

// From weakest to strongest the order is attribute, rule, inline style. Attributes are set after
// Push, when the cascade is done, and give way to any property that a rule has set.
TEST(StyleCascade, InlineStyleBeatsRulesAndAttributesDoNot) {
  TStyleTestDoc doc("p { color: red } #a { color: green } font { color: blue }");
  EXPECT_EQ(ColorOf(doc.Push("p", "", "a", "", "color: #ffff00")), RGBColor(255, 255, 0));
  doc.Pop();
  TProperties& font = doc.Push("font");
  font.SetAttribute(piColor, RGBColor(1, 2, 3));
  EXPECT_EQ(ColorOf(font), Blue) << "a FONT COLOR attribute does not override a rule for FONT";
  TProperties& b = doc.Push("b");
  b.SetAttribute(piColor, RGBColor(1, 2, 3));
  EXPECT_EQ(ColorOf(b), RGBColor(1, 2, 3)) << "without a rule the attribute sets it";
}

// The four link fonts are, by index, the plain link, the visited link, the link under the mouse
// and the visited link under the mouse.
TEST(StyleCascade, LinkColoursAndLinkFonts) {
  TStyleTestDoc doc(":link { color: red } :visited { color: green }");
  TProperties& a = doc.Push("a", "", "", "link");
  // Stops here on failure, because the next line follows the LinkFonts pointer.
  ASSERT_TRUE(a.HasLinkFonts);
  const auto& f = a.LinkFonts->Ar;
  EXPECT_EQ(f[0].iColor, Red) << "link";
  EXPECT_EQ(f[1].iColor, Green) << "visited";
  EXPECT_EQ(f[2].iColor, Green) << ":link sets the hover colour, and the later :visited again";
  EXPECT_EQ(f[3].iColor, Green);
  TStyleTestDoc linkOnly(":link { color: red }");
  const auto& l = linkOnly.Push("a", "", "", "link").LinkFonts->Ar;
  for (const auto& info : l) EXPECT_EQ(info.iColor, Red) << ":link sets the visited and hover colours too";
  EXPECT_TRUE(f[0].iStyle & fsUnderline);
  // Hover fonts exist without any hover rule, but hover handling stays off.
  EXPECT_FALSE(doc.HoverLinksOn);

  TStyleTestDoc hover("a:hover { color: #ff00ff; font-weight: bold } a:visited { font-style: italic }");
  EXPECT_TRUE(hover.HoverLinksOn) << "a hover rule switches hover handling on";
  TProperties& h = hover.Push("a", "", "", "link");
  const auto& g = h.LinkFonts->Ar;
  const TColor fuchsia = RGBColor(255, 0, 255);
  // The sheet gives no colour to links at rest, so these two show the default blue and purple.
  EXPECT_EQ(g[0].iColor, Blue);
  EXPECT_EQ(g[1].iColor, clPurple);
  EXPECT_EQ(g[2].iColor, fuchsia);
  EXPECT_EQ(g[3].iColor, fuchsia);
  // The bold belongs to the hover rule and must show only in the hover fonts, just as the italic
  // of the visited rule shows only at 1 and 3. The last font combines both rules.
  EXPECT_EQ(g[2].iStyle & fsBold, fsBold);
  EXPECT_EQ(g[0].iStyle & (fsBold | fsItalic), 0u);
  EXPECT_EQ(g[1].iStyle & fsItalic, fsItalic);
  EXPECT_EQ(g[2].iStyle & fsItalic, 0u);
  EXPECT_EQ(g[3].iStyle & fsItalic, fsItalic);
  EXPECT_EQ(hover.Stack.Count(), 2) << "the temporary entries are gone";

  // Rules for elements inside the link change all four link fonts.
  TStyleTestDoc inner("b { color: red; font-size: 20pt }");
  // The B takes over link fonts from the A around it, and its own rule is then applied to each of
  // them. The bold does not come from the rule in this sheet but from the default one.
  inner.Push("a", "", "", "link");
  TProperties& b = inner.Push("b");
  ASSERT_TRUE(b.HasLinkFonts);
  for (const auto& info : b.LinkFonts->Ar) {
    EXPECT_EQ(info.iColor, Red);
    EXPECT_DOUBLE_EQ(info.iSize, 20);
    EXPECT_TRUE(info.iStyle & fsBold);
  }
}

// The page sheet is empty, so the sizes, faces and margins all come from the defaults. The H1
// margin is not reported as a default while that of P is, which lets a caller treat the two
// differently.
TEST(StyleCascade, DefaultSheet) {
  TStyleTestDoc doc;
  TProperties& h1 = doc.Push("h1");
  EXPECT_EQ(FontDump(h1), "Times New Roman 24pt b color=#000000 bg=none");
  int top, bottom;
  bool topDefault, bottomDefault;
  h1.GetVMargins(0, top, topDefault, bottom, bottomDefault);
  EXPECT_EQ(top, 19);
  EXPECT_EQ(bottom, 19);
  EXPECT_FALSE(topDefault);
  doc.Pop();
  TProperties& p = doc.Push("p");
  p.GetVMargins(0, top, topDefault, bottom, bottomDefault);
  EXPECT_EQ(top, 14);
  EXPECT_TRUE(topDefault);
  doc.Push("b");
  TProperties& code = doc.Push("code");
  // 9.996 is 12 * 0.833. The bold is inherited from the B around the CODE.
  EXPECT_EQ(FontDump(code), "Courier New 9.996pt b color=#000000 bg=none");
  doc.Pop();
  doc.Pop();
  doc.Pop();
  // The stack is back at the root here, so that the P below has only the PRE around it.
  doc.Push("pre");
  TProperties& pInPre = doc.Push("p");
  pInPre.GetVMargins(0, top, topDefault, bottom, bottomDefault);
  EXPECT_EQ(top, 0) << "a paragraph inside PRE has no top margin";
  EXPECT_EQ(bottom, 14);
}

TEST(StyleCascade, PropertyDumpsTable) {
  // Computed font and colours along element paths, with the default sheet
  // at 12 points and a page sheet.
  TStyleTestDoc doc(
      "body { font-family: Arial; color: #333333 } h2 { color: navy; font-size: 150% } "
      ".small { font-size: smaller } em { font-style: normal; color: maroon } "
      "sup { color: rgb(0, 128, 0) } .hl { background-color: #ffff00 } p.c2 { text-decoration: underline }");
  // Path lists the elements from the outside in, with an empty string for no class.
  struct Case {
    std::vector<std::pair<const char*, const char*>> Path;  // tag, class
    const char* Expected;
  };
  const Case cases[] = {
      {{{"body", ""}}, "Arial 12pt color=#333333 bg=none"},
      {{{"body", ""}, {"h2", ""}}, "Arial 18pt b color=#000080 bg=none"},
      {{{"body", ""}, {"p", "small"}}, "Arial 9pt color=#333333 bg=none"},
      {{{"body", ""}, {"p", "small"}, {"em", ""}}, "Arial 9pt color=#800000 bg=none"},
      {{{"body", ""}, {"p", ""}, {"sup", ""}}, "Arial 9pt color=#008000 bg=none"},
      {{{"body", ""}, {"p", ""}, {"big", ""}, {"small", ""}}, "Arial 11.25pt color=#333333 bg=none"},
      {{{"body", ""}, {"span", "hl"}, {"b", ""}}, "Arial 12pt b color=#333333 bg=#ffff00"},
      {{{"body", ""}, {"p", "c2"}, {"i", ""}}, "Arial 12pt iu color=#333333 bg=none"},
      {{{"body", ""}, {"pre", ""}, {"tt", ""}}, "Courier New 8.33pt color=#333333 bg=none"},
  };
  // Each row begins with the root alone on the stack, and top ends up at the innermost element,
  // the only one whose font is compared.
  for (const auto& c : cases) {
    while (doc.Stack.Count() > 1) doc.Pop();
    TProperties* top = nullptr;
    std::string path;
    for (const auto& [tag, cls] : c.Path) {
      top = &doc.Push(tag, cls);
      path += std::string("/") + tag;
    }
    EXPECT_EQ(FontDump(*top), c.Expected) << path;
  }
}

// SPAN hands all tested properties on to its content, while DIV passes on word-wrap but neither
// background nor margin. Here IntNull marks a margin that was never set, and a TABLE starts again
// with normal wrapping.
TEST(StyleProperties, InheritanceBelowSpanTbodyAndTable) {
  TStyleTestDoc doc("span { background-color: #ff0000; margin-left: 7px } tbody { color: green }");
  TProperties& span = doc.Push("span");
  TProperties& inSpan = doc.Push("b");
  EXPECT_EQ(inSpan.GetBackgroundColor(), span.GetBackgroundColor());
  EXPECT_EQ(std::get<std::string>(inSpan.Props[piMarginLeft]), "7px") << "even margins come from a SPAN";
  doc.Pop();
  doc.Pop();
  TProperties& div = doc.Push("div", "", "", "", "background-color: blue; margin-left: 7px; word-wrap: break-word");
  TProperties& inDiv = doc.Push("b");
  EXPECT_EQ(inDiv.GetBackgroundColor(), clNone);
  EXPECT_EQ(inDiv.Props[piMarginLeft], TPropValue(IntNull));
  EXPECT_EQ(std::get<std::string>(inDiv.Props[piWordWrap]), "break-word");
  EXPECT_EQ(std::get<std::string>(doc.Push("table").Props[piWordWrap]), "normal");
  (void)div;

  TStyleTestDoc rows("tbody { color: green }");
  rows.Push("table");
  rows.Push("tbody");
  TProperties& tr = rows.Push("tr");
  // This flag is the reason why the attribute set on the row below is ignored: it marks the colour
  // as given by a style.
  EXPECT_TRUE(tr.Assigned[piColor]) << "the row takes the group's flags";
  tr.SetAttribute(piColor, Red);
  EXPECT_EQ(ColorOf(tr), Green) << "a row attribute does not override the group's style";
}

TEST(StyleProperties, UpdateAfterAnOverlappingClose) {
  // <b><i>text</b>more</i>: closing B leaves I open, now without bold.
  TStyleTestDoc doc;
  doc.Push("b");
  doc.Push("i");
  EXPECT_EQ(FontDump(doc.Stack.Top()), "Times New Roman 12pt bi color=#000000 bg=none");
  // Takes the B out from under the I, which moves from index 2 to index 1. Its properties still
  // contain the inherited bold until Update computes them again from the new parent at 0.
  doc.Stack.Delete(1);
  doc.Stack[1].Update(doc.Stack[0], doc.Styles, doc.Stack, 1);
  EXPECT_EQ(FontDump(doc.Stack[1]), "Times New Roman 12pt i color=#000000 bg=none");
}

// Works on a bare TProperties without sheet or parent, so each getter sees just what was assigned
// before it.
TEST(StyleProperties, ValueSettersAndGetters) {
  TProperties p;
  p.AssignString(piVisibility, "hidden");
  EXPECT_EQ(p.GetVisibility(), 1);
  p.AssignString(piVisibility, "visible");
  EXPECT_EQ(p.GetVisibility(), 2);
  p.AssignString(piVisibility, "collapse");
  EXPECT_EQ(p.GetVisibility(), 2) << "other text changes nothing";
  p.AssignString(piClear, "both");
  int clear = -1;
  EXPECT_TRUE(p.GetClear(clear));
  EXPECT_EQ(clear, 3);
  EXPECT_FALSE(p.GetClear(clear)) << "clear applies to its first reader only";
  p.AssignString(piColor, "nonsense");
  // An unreadable text colour falls back to black, an unreadable background colour to none.
  EXPECT_EQ(ColorOf(p), clBlack);
  p.AssignString(piBackgroundColor, "nonsense");
  EXPECT_EQ(p.GetBackgroundColor(), clNone);
  p.AssignString(piBorderBottomStyle, "double");
  EXPECT_EQ(p.GetBorderStyle(), bssDouble);
  p.AssignString(piTextTransform, "uppercase");
  EXPECT_EQ(p.GetTextTransform(), 1);
  p.AssignString(piFontVariant, "bogus");
  EXPECT_EQ(p.GetFontVariant(), "normal");
  p.AssignString(piLineHeight, "1.5");
  // A bare number multiplies the argument: 1.5 * 20 = 30.
  EXPECT_EQ(p.GetLineHeight(20), 30);
  p.AssignString(piLineHeight, "120%");
  p.EmSize = 10;
  // A percentage uses EmSize instead of the argument: 120% of 10 is 12, not 24. That is why EmSize
  // is set just before.
  EXPECT_EQ(p.GetLineHeight(20), 12);
  p.AssignString(piZIndex, "7");
  EXPECT_EQ(p.GetZIndex(), 7);
  bool percent;
  p.AssignString(piTextIndent, "10%");
  // The number comes back without its unit, and percent tells the caller how to read it.
  EXPECT_EQ(p.GetTextIndent(percent), 10);
  EXPECT_TRUE(percent);
  p.AssignString(piListStyleType, "upper-roman");
  EXPECT_EQ(p.GetListStyleType(), 9);
  std::string url;
  p.AssignString(piBackgroundImage, "url( 'a b.png' )");
  // The blanks and quotes inside url() are removed, but the blank within the file name stays.
  EXPECT_TRUE(p.GetBackgroundImage(url));
  EXPECT_EQ(url, "a b.png");

  // The value 31 is not kept as the character set; it becomes 238 with a code page of its own.
  // Each later call replaces the code page again.
  p.AssignCharset(31);
  EXPECT_EQ(p.CodePage, 28592);
  EXPECT_EQ(p.Charset, 238);
  p.AssignCharset(204);
  EXPECT_EQ(p.CodePage, 1251);
  p.SetUTF8();
  EXPECT_EQ(p.CodePage, 65001);
}

// One keyword settles its own axis and leaves the other centred, and "top left" shows that the
// vertical word may come first. A single length counts as the horizontal position.
TEST(StyleProperties, BackgroundPositionTable) {
  struct Case {
    const char* Text;
    TBackgroundKind XKind;
    int XValue;
    TBackgroundKind YKind;
    int YValue;
  };
  const Case cases[] = {
      {"top", bpCenter, 0, bpTop, 0},          {"left", bpLeft, 0, bpCenter, 0},
      {"50% 20%", bpPercent, 50, bpPercent, 20}, {"10px", bpPixels, 10, bpCenter, 0},
      {"top left", bpLeft, 0, bpTop, 0},       {"right bottom", bpRight, 0, bpBottom, 0},
      {"center", bpCenter, 0, bpCenter, 0},
  };
  for (const auto& c : cases) {
    TProperties p;
    p.AssignString(piBackgroundPosition, c.Text);
    const TBackgroundPosition pos = p.GetBackgroundPos(16, 8);
    EXPECT_EQ(pos.X.Kind, c.XKind) << c.Text;
    EXPECT_EQ(pos.Y.Kind, c.YKind) << c.Text;
    // Relies on the order of the enumeration: the kinds before bpPercent are plain keywords, whose
    // value is not compared.
    if (c.XKind >= bpPercent) {
      EXPECT_EQ(pos.X.Value, c.XValue) << c.Text;
    }
    if (c.YKind >= bpPercent) {
      EXPECT_EQ(pos.Y.Value, c.YValue) << c.Text;
    }
  }
  // With nothing assigned the image repeats in both directions; repeat-x switches off the vertical
  // one only, and fixed applies to both axes.
  TProperties none;
  const TBackgroundPosition pos = none.GetBackgroundPos(16, 8);
  EXPECT_EQ(pos.X.Kind, bpPixels);
  EXPECT_TRUE(pos.X.Repeat && pos.Y.Repeat);
  none.AssignString(piBackgroundRepeat, "repeat-x");
  none.AssignString(piBackgroundAttachment, "fixed");
  const TBackgroundPosition rx = none.GetBackgroundPos(16, 8);
  EXPECT_TRUE(rx.X.Repeat);
  EXPECT_FALSE(rx.Y.Repeat);
  EXPECT_TRUE(rx.X.Fixed && rx.Y.Fixed);
}

// The container is 400 wide and 200 high, with an em of 16. The padding of 5% is 20 and the width
// of 20em is 320.
TEST(StyleProperties, BoxValuesTable) {
  TStyleTestDoc doc(
      "div.a { margin: 10px auto; padding: 5%; border: 3px solid red; width: 50%; height: 50% }"
      "div.b { border-width: thick; border-style: none dotted; width: 20em; left: 10px }"
      "div.c { border-style: solid; height: 40px }");
  // Opens a DIV of the given class directly under the root and returns its computed values.
  // autoCount receives the number of horizontal values left to be worked out; an auto top position
  // is not counted.
  auto values = [&](const char* cls, int& autoCount) {
    while (doc.Stack.Count() > 1) doc.Pop();
    TProperties& p = doc.Push("div", cls);
    TBoxProps props;
    p.GetBoxProps(props);
    TBoxValues v{};
    GetBoxValues(props, 400, 200, 16, 8, v, autoCount);
    return v;
  };
  int autos;
  TBoxValues a = values("a", autos);
  EXPECT_EQ(autos, 2) << "both horizontal margins";
  EXPECT_EQ(a[piMarginRight], Auto);
  EXPECT_EQ(a[piPaddingLeft], 20);
  EXPECT_EQ(a[piBorderTopWidth], 3);
  EXPECT_EQ(a[piBorderLeftColor], Red);
  EXPECT_EQ(a[piBorderTopStyle], bssSolid);
  EXPECT_EQ(a[piWidth], 200);
  // The height starts as 50% of 200, which is 100, and 54 remain once the paddings and borders are
  // taken off.
  EXPECT_EQ(a[piHeight], 100 - 20 - 20 - 3 - 3) << "a percentage height less paddings and borders";
  EXPECT_EQ(a[piTop], Auto);
  TBoxValues b = values("b", autos);
  EXPECT_EQ(autos, 0);
  // The sheet says thick for all sides, but a side with style none takes no space. The dotted
  // right side keeps its 6 pixels.
  EXPECT_EQ(b[piBorderTopWidth], 0) << "no style, no width";
  EXPECT_EQ(b[piBorderRightWidth], 6);
  EXPECT_EQ(b[piBorderRightStyle], bssDotted);
  EXPECT_EQ(b[piWidth], 320);
  EXPECT_EQ(b[piLeft], 10);
  EXPECT_EQ(b[piBackgroundColor], clNone);
  TBoxValues c = values("c", autos);
  EXPECT_EQ(autos, 1) << "the width";
  EXPECT_EQ(c[piBorderTopWidth], 4) << "a style without a width is medium";
  EXPECT_EQ(c[piHeight], 40);
  EXPECT_EQ(c[piWidth], Auto);
}

// The first family in the list that can be found is used; when none can, the default face stays.
// Bold starts at a weight of 600, so 599 is the last value that remains normal.
TEST(StyleFonts, FontNamesWeightsAndSymbolFaces) {
  struct Case {
    const char* Css;
    const char* Expected;
  };
  const Case cases[] = {
      {"font-family: nosuchface, serif", "Times New Roman 12pt"},
      {"font-family: 'Courier New'", "Courier New 12pt"},
      {"font-family: nosuchface, other", "Times New Roman 12pt"},
      {"font-family: Helvetica", "Arial 12pt"},
      {"font-family: monospace", "Courier New 12pt"},
      {"font-weight: 600", "Times New Roman 12pt b"},
      {"font-weight: 599", "Times New Roman 12pt"},
      {"font-weight: bolder", "Times New Roman 12pt b"},
      {"font-weight: lighter", "Times New Roman 12pt"},
      {"font-style: oblique; text-decoration: line-through", "Times New Roman 12pt is"},
  };
  for (const auto& c : cases) {
    TStyleTestDoc doc;
    TProperties& p = doc.Push("span", "", "", "", c.Css);
    const std::string dump = FontDump(p);
    // Only face, size and style flags are under test, so the dump is cut off before the colours.
    EXPECT_EQ(dump.substr(0, dump.find(" color=")), c.Expected) << c.Css;
  }

  TStyleTestDoc doc;
  TProperties& symbol = doc.Push("font", "", "", "", "font-family: symbol");
  symbol.AssignCharset(204);
  EXPECT_EQ(symbol.GetFont()->Charset, SymbolCharset) << "a symbol face keeps the symbol set";
  TProperties& arial = doc.Push("font", "", "", "", "font-family: arial; font-size: 12pt; letter-spacing: 2px");
  arial.AssignCharset(204);
  const auto font = arial.GetFont();
  EXPECT_EQ(font->Charset, 204);
  // The minus sign follows the Windows convention by which a negative height is that of the
  // characters and not of the whole line.
  EXPECT_EQ(font->Height, -16) << "12 points at 96 pixels per inch";
  EXPECT_EQ(font->CharExtra, 2);
  EXPECT_EQ(arial.EmSize, 16);
  EXPECT_EQ(arial.ExSize, 8);
}

}  // namespace
