// The element parser: which blocks and sections a document makes, where
// constructs end, the fonts of overlapping inline elements, FONT sizes,
// links and anchors.
#include <gtest/gtest.h>

#include "Canvas.h"
#include "Colors.h"
#include "ImageObj.h"
#include "ParserSupport.h"
#include "ScreenInfo.h"
#include "StyleFonts.h"
#include "TestCanvas.h"

namespace {

struct TOutlineCase {
  const char* Html;
  const char* Outline;
};

void ExpectOutlines(const std::vector<TOutlineCase>& cases) {
  for (const TOutlineCase& c : cases) {
    TParsedDocument doc(c.Html);
    EXPECT_EQ(Outline(doc.Root), c.Outline) << c.Html;
  }
}

TEST(ElementParser, BodyAndParagraphs) {
  ExpectOutlines({
      // Without BODY the set-up's body block and first section stay.
      {"hello", "body\n  \"hello \"\n"},
      // Only the first BODY counts.
      {"<body>a<body>b", "body\n  \"ab \"\n"},
      // P tags in a row make one paragraph.
      {"<p><p></p><p>text", "body\n  p\n    \"text \"\n"},
      // Text before a P ends there.
      {"a<p>b", "body\n  \"a \"\n  p\n    \"b \"\n"},
      {"<p>one</p>two", "body\n  p\n    \"one \"\n  \"two \"\n"},
      // A lone blank between blocks is dropped.
      {"<p>a</p> <p>b</p>", "body\n  p\n    \"a \"\n  p\n    \"b \"\n"},
  });
}

TEST(ElementParser, HeadingsEndAtBlockLevelTags) {
  ExpectOutlines({
      // The heading keeps its text and takes the paragraph in.
      {"<h2>Title<p>para", "body\n  h2\n    \"Title \"\n    p\n      \"para \"\n"},
      {"<h2>T</h2>x", "body\n  h2\n    \"T \"\n  \"x \"\n"},
      // A list ends it.
      {"<h2>T<ul><li>x</ul>", "body\n  h2\n    \"T \"\n  ul\n    li\n      \"x \"\n"},
  });
}

TEST(ElementParser, ListsAndItems) {
  ExpectOutlines({
      {"<ul><li>a<li>b</ul>after", "body\n  ul\n    li\n      \"a \"\n    li\n      \"b \"\n  \"after \"\n"},
      // An empty item shows its bullet beside a no-break space.
      {"<ul><li></ul>", "body\n  ul\n    li\n      \"_ \"\n"},
      {"<ul></ul>x", "body\n  ul\n  \"x \"\n"},
      {"<dl><dt>term<dd>meaning</dl>", "body\n  dl\n    dt\n      \"term \"\n    dd\n      \"meaning \"\n"},
      {"<ol><li>a<ol><li>b</ol><li>c</ol>",
       "body\n  ol\n    li\n      \"a \"\n      ol\n        li\n          \"b \"\n    li\n      \"c \"\n"},
  });
}

TEST(ElementParser, ListItemNumbers) {
  TParsedDocument doc("<ol start=5><li>a<li value=9>b<li>c</ol><ul><li>x</ul>");
  const TBlock& body = dynamic_cast<const TBlock&>(*doc.Root.Sections[0]);
  const TBlock& ol = dynamic_cast<const TBlock&>(*body.ContentCell->Sections[0]);
  ASSERT_EQ(ol.ContentCell->Count(), 3);
  std::vector<int> numbers;
  for (const auto& s : ol.ContentCell->Sections) numbers.push_back(dynamic_cast<const TBlockLI&>(*s).ItemNumber);
  EXPECT_EQ(numbers, (std::vector<int>{5, 9, 10}));
}

TEST(ElementParser, PreformattedText) {
  ExpectOutlines({
      // Line ends make lines, the empty one too (each ends in its closing
      // space).
      {"<pre>a\n\nb</pre>", "body\n  pre\n    pre \"a \"\n    pre \" \"\n    pre \"b \"\n"},
      // White space stays; tags other than the listed ones are ignored.
      {"<pre>x  <tt>y</tt><unknown>z</pre>after", "body\n  pre\n    pre \"x  yz \"\n  \"after \"\n"},
      // A "<" that starts no tag and references are text.
      {"<pre>1 < 2 &amp; 3</pre>", "body\n  pre\n    pre \"1 < 2 & 3 \"\n"},
      // BR ends the line; the line end right after it makes no empty line.
      {"<pre>a<br>\nb</pre>", "body\n  pre\n    pre \"a \"\n    pre \"b \"\n"},
      // PRE WRAP is normal text in PRE's font.
      {"<pre wrap>a   b</pre>", "body\n  \"a b \"\n"},
  });
}

TEST(ElementParser, BreaksRulesAndBlockElements) {
  ExpectOutlines({
      // The break ends the section (a break at its end is not kept).
      {"a<br>b", "body\n  \"a \"\n  \"b \"\n"},
      {"a<hr>b", "body\n  \"a \"\n  hr\n    section\n  \"b \"\n"},
      {"<div>x</div>y", "body\n  div\n    \"x \"\n  \"y \"\n"},
      {"<center>x</center>y", "body\n  \"x \"\n  \"y \"\n"},
      {"<blockquote>q</blockquote>r", "body\n  blockquote\n    \"q \"\n  \"r \"\n"},
      {"a<page>b", "body\n  \"a \"\n  page\n  \"b \"\n"},
      // Stray end tags and unknown tags change nothing.
      {"a</b></ul><foo>b", "body\n  \"ab \"\n"},
  });
}

const THRBlock* FirstRule(const TCellBasic& cell) {
  for (const auto& s : cell.Sections) {
    if (auto* r = dynamic_cast<const THRBlock*>(s.get())) return r;
    if (auto* b = dynamic_cast<const TBlock*>(s.get()))
      if (const THRBlock* r = FirstRule(*b->ContentCell)) return r;
  }
  return nullptr;
}

TEST(ElementParser, RuleAlignmentComesFromItsOwnAttributeOrStyle) {
  struct Case {
    const char* Html;
    int Align;  // 1 left, 2 center, 3 right
  };
  const Case cases[] = {
      // The text alignment around the rule does not move it from its ALIGN.
      {"<div style=\"text-align:left\"><hr align=center width=50%></div>", 2},
      {"<div align=right><hr align=left width=50%></div>", 1},
      {"<p style=\"text-align:left\">a</p><hr align=right>", 3},
      // Without ALIGN it follows that alignment; its own style wins over ALIGN.
      {"<div align=right><hr width=50%></div>", 3},
      {"<hr align=left width=50% style=\"text-align:right\">", 3},
  };
  for (const Case& c : cases) {
    TParsedDocument doc(c.Html);
    const THRBlock* rule = FirstRule(doc.Root);
    ASSERT_NE(rule, nullptr) << c.Html;
    EXPECT_EQ(rule->RuleAlign, c.Align) << c.Html;
  }
  // Laid out, the centred rule stands in the middle of the room a left one
  // leaves beside it.
  const auto placed = [](const char* html) {
    TParsedDocument doc(html);
    TTestCanvas canvas;
    int needed = 0, cursor = 0;
    doc.Root.LayoutContent(canvas, 0, 400, 600, 0, needed, cursor);
    const THorzLine& line = *FirstRule(doc.Root)->Rule;
    return std::pair{line.LineIndent, line.LineWidth};
  };
  const auto [leftX, width] = placed("<hr align=left width=50%>");
  const auto [centreX, centreWidth] = placed(cases[0].Html);
  EXPECT_EQ(centreWidth, width);
  EXPECT_GT(width, 100);
  EXPECT_NEAR(centreX - leftX, width / 2, 1);
}

// The font style of each run of the first text section found in the cell.
std::string RunStyles(const TSection& s) {
  std::string out;
  for (const auto& run : s.FontRuns.Runs) {
    out += std::to_string(run->StartAt) + ":";
    out += run->RunFont().Style & fsBold ? "B" : "";
    out += run->RunFont().Style & fsItalic ? "I" : "";
    out += " ";
  }
  return out;
}

TEST(ElementParser, OverlappingInlineElementsKeepTheInnerOne) {
  // After </b> the text is italic and not bold; after </i> neither.
  TParsedDocument doc("<b>x<i>y</b>z</i>w");
  EXPECT_EQ(SectionText(FirstText(doc.Root)), "xyzw ");
  EXPECT_EQ(RunStyles(FirstText(doc.Root)), "0:B 1:BI 2:I 3: ");
}

TEST(ElementParser, FontSizesFollowTheBaseSize) {
  // Default size 12 points: FONT SIZE 1 to 7 give 8, 10, 12, 14, 18, 24, 36.
  struct TCase {
    const char* Html;
    int Points;
  };
  const TCase cases[] = {
      {"<font size=+2>x</font>", 18},            // 3 + 2 = 5
      {"<font size=9>x</font>", 36},             // limited to 7
      {"<font size=-5>x</font>", 8},             // limited to 1
      {"<basefont size=2><font size=+1>x", 12},  // 2 + 1 = 3
      {"<font size=1>x</font>", 8},
  };
  for (const TCase& c : cases) {
    TParsedDocument doc(c.Html);
    const TSection& s = FirstText(doc.Root);
    ASSERT_FALSE(s.FontRuns.Runs.empty()) << c.Html;
    EXPECT_EQ(s.FontRuns.Runs.front()->RunFont().Height, -((c.Points * ScreenPixelsPerInch() + 36) / 72)) << c.Html;
  }
}

TEST(ElementParser, FontColourAndFaceAreAttributeValues) {
  TParsedDocument doc("<font color=red face=\"Nowhere, Arial\">x</font>");
  const htmlview::TMyFont& f = FirstText(doc.Root).FontRuns.Runs.front()->RunFont();
  EXPECT_EQ(ColorToRGB(f.Color) & 0xFFFFFF, 0x0000FFu);
  EXPECT_EQ(f.Name, "Arial");
}

TEST(ElementParser, LinksAndAnchors) {
  TParsedDocument doc("<p>see <a href=\"x.htm\" target=_blank>there</a> and <a name=\"#Here\">here</a>");
  const TSection& s = FirstText(doc.Root);
  ASSERT_EQ(doc.Root.LinkRuns.size(), 1u);
  const TUrlTarget& t = *doc.Root.LinkRuns[0];
  EXPECT_EQ(t.Url, "x.htm");
  EXPECT_EQ(t.Target, "_blank");
  // The link's source range ends after its end tag.
  const std::string html = "<p>see <a href=\"x.htm\" target=_blank>there</a>";
  EXPECT_EQ(t.Last, static_cast<int>(html.size()));
  // The link's text has the four link fonts, blue by default.
  const TFontObj* linkRun = nullptr;
  for (const auto& run : s.FontRuns.Runs)
    if (run->Target().Url == "x.htm") linkRun = run.get();
  ASSERT_NE(linkRun, nullptr);
  ASSERT_NE(linkRun->LinkFonts(), nullptr);
  EXPECT_EQ(ColorToRGB(linkRun->LinkFonts()->Ar[0].iColor) & 0xFFFFFF, 0xFF0000u);
  EXPECT_TRUE(s.HoldsAnchor);
  EXPECT_NE(doc.Root.NameTable->Find("HERE"), nullptr);
  // A second A with HREF ends the first.
  TParsedDocument two("<a href=a>1<a href=b>2</a>");
  ASSERT_EQ(two.Root.LinkRuns.size(), 2u);
  EXPECT_EQ(two.Root.LinkRuns[0]->Url, "a");
  EXPECT_EQ(two.Root.LinkRuns[1]->Url, "b");
}

TEST(ElementParser, ImagesTakeTheirPlaceAndStyle) {
  TParsedDocument doc("<p>a<img src=\"missing.png\" alt=\"graph\" style=\"width: 40px\">b");
  const TSection& s = FirstText(doc.Root);
  EXPECT_EQ(SectionText(s), "a#b ");
  ASSERT_EQ(s.Pictures().Count(), 1);
  const TFloatingObj& image = *s.Pictures().Items[0];
  EXPECT_EQ(image.AltText, "graph");
  EXPECT_EQ(image.WantedWidth, 40);  // from the STYLE attribute
}

TEST(ElementParser, ParagraphBlockRegistersItsOwnId) {
  // The block of a paragraph is the one its id names, not the element that
  // follows the paragraph's start tag.
  TParsedDocument doc("<p id=para><b id=bold>x</b></p><h3 id=head><i id=it>y</i></h3>");
  const TBlock& body = dynamic_cast<const TBlock&>(*doc.Root.Sections[0]);
  const TSectionBase* p = body.ContentCell->Sections[0].get();
  const TSectionBase* h = body.ContentCell->Sections[1].get();
  EXPECT_EQ(doc.Root.NameTable->Find("para"), p);
  EXPECT_EQ(doc.Root.NameTable->Find("head"), h);
  EXPECT_NE(doc.Root.NameTable->Find("bold"), p);
  EXPECT_NE(doc.Root.NameTable->Find("it"), h);
}

TEST(ElementParser, StyleSheetAndStyleAttributesReachTheText) {
  TParsedDocument doc(
      "<style>p { color: #00ff00 } .big { font-size: 20pt }</style>"
      "<p class=big>a<span style=\"color: #0000ff\">b</span>c");
  const TSection& s = FirstText(doc.Root);
  ASSERT_EQ(s.FontRuns.Runs.size(), 3u);
  EXPECT_EQ(s.FontRuns.Runs[0]->RunFont().Color & 0xFFFFFF, 0x00FF00u);
  EXPECT_EQ(s.FontRuns.Runs[1]->RunFont().Color & 0xFFFFFF, 0xFF0000u);
  EXPECT_EQ(s.FontRuns.Runs[2]->RunFont().Color & 0xFFFFFF, 0x00FF00u);
  EXPECT_EQ(s.FontRuns.Runs[0]->RunFont().Height, -((20 * ScreenPixelsPerInch() + 36) / 72));
}

TEST(ElementParser, NoBreakMarksTheBreakTable) {
  TParsedDocument doc("a b<nobr>c d</nobr>e f");
  const TSection& s = FirstText(doc.Root);
  EXPECT_EQ(SectionText(s), "a bc de f ");
  // The blank inside NOBR may not end a line; the others may.
  EXPECT_EQ(s.BreakTable[1], 'y');
  EXPECT_EQ(s.BreakTable[4], 'n');
  EXPECT_EQ(s.BreakTable[7], 'y');
}

TEST(ElementParser, UnclosedElementsAtTheEndLeaveNothingBehind) {
  // Every construct still open at the end is closed (PRE ends the heading
  // and the item); a comment left open ends the parse with what was built
  // until then.
  TParsedDocument doc("<ul><li><h1><pre>x");
  EXPECT_EQ(Outline(doc.Root), "body\n  ul\n    li\n      h1\n    pre\n      pre \"x \"\n");
  TParsedDocument comment("<p>kept</p><b>lost<!-- never closed");
  EXPECT_EQ(Outline(comment.Root), "body\n  p\n    \"kept \"\n");
}

}  // namespace
