// Text sections: filling and finishing, the source map, line breaking
// against the indent manager, alignment, painting, hit tests, search and
// copying, from dumps of their lines on the fixed-metrics canvas.
#include <gtest/gtest.h>

#include <functional>
#include <random>
#include <string>

#include "TextSectionSupport.h"

namespace {

std::string Visible(const TSection& s) {
  std::u16string t = s.Text;
  for (char16_t& c : t)
    if (c == BreakChar) c = u'|';
  return WideToUtf8(t);
}

TEST(TextSection, FinishingCleansTheText) {
  struct Case {
    std::u16string raw;
    std::string text, breaks;
  };
  const Case cases[] = {
      {u"  two  spaces   here", "two spaces here ", "yyyyyyyyyyyyyyyyy"},
      {u"hy\u00ADphen", "hyphen ", "ysyyyyyy"},
      {u"line \b break\b", "line|break ", "yyyyyyyyyyyy"},
      {u"\b", "|", "yy"},
      {u"ends ", "ends ", "yyyyyy"},
      {u"   ", "", "y"},
  };
  for (const Case& c : cases) {
    TTextFixture f;
    auto s = f.Raw(c.raw);
    s->FinishText(99);
    EXPECT_EQ(Visible(*s), c.text) << WideToUtf8(c.raw);
    EXPECT_EQ(s->BreakTable, c.breaks) << WideToUtf8(c.raw);
    EXPECT_EQ(s->Length, static_cast<int>(s->Text.size()));
  }
}

TEST(TextSection, CollapsedSpacesKeepTheBreakableOne) {
  for (bool noBreakFirst : {true, false}) {
    TTextFixture f;
    auto s = f.Raw(u"a");
    f.Append(*s, u" ", noBreakFirst);
    f.Append(*s, u" b", !noBreakFirst);
    s->FinishText(50);
    EXPECT_EQ(Visible(*s), "a b ");
    EXPECT_EQ(s->BreakTable[1], 'y') << noBreakFirst;
  }
}

// The map keeps a single entry in itself and moves it into its list when a
// second comes: the first entry must survive the move, and a cleared map
// starts over.
TEST(TextSection, SourceMapKeepsItsEntriesAcrossTheMoveToItsList) {
  const auto entries = [](const TSourceMap& map) {
    std::string out;
    for (const IndexObj& e : map) out += std::to_string(e.Index) + ":" + std::to_string(e.Pos) + " ";
    return out;
  };
  TSourceMap map;
  EXPECT_TRUE(map.empty());
  EXPECT_EQ(entries(map), "");
  map.push_back({0, 7});
  EXPECT_EQ(map.size(), 1u);
  EXPECT_EQ(entries(map), "0:7 ");
  map.push_back({3, 20});
  map.push_back({5, 40});
  EXPECT_EQ(map.size(), 3u);
  EXPECT_EQ(entries(map), "0:7 3:20 5:40 ");
  EXPECT_EQ(map[1].Pos, 20);
  const TSourceMap copy = map;
  EXPECT_EQ(entries(copy), "0:7 3:20 5:40 ");
  map.clear();
  EXPECT_TRUE(map.empty());
  map.push_back({0, 9});
  EXPECT_EQ(entries(map), "0:9 ");
  map.push_back({1, 30});
  EXPECT_EQ(entries(map), "0:9 1:30 ");
}

TEST(TextSection, SourceMapFollowsRemovedCharacters) {
  TTextFixture f;
  auto s = f.Raw(u"  ab  cd");  // positions 0..7
  s->FinishText(20);
  ASSERT_EQ(Visible(*s), "ab cd ");
  // "ab" from 2, " " from 4, "cd" from 6, the closing space from 20.
  ASSERT_EQ(s->SourceMap.size(), 3u);
  s->StartIndex = 100;
  EXPECT_EQ(s->SourcePosOf(100), 2);
  EXPECT_EQ(s->SourcePosOf(102), 4);
  EXPECT_EQ(s->SourcePosOf(103), 6);
  EXPECT_EQ(s->SourcePosOf(105), 20);
  EXPECT_EQ(s->SourcePosOf(106), -1);
  EXPECT_EQ(s->IndexOfSourcePos(3, false), 101);
  EXPECT_EQ(s->IndexOfSourcePos(5, false), 103);   // a removed space: the next character
  EXPECT_EQ(s->IndexOfSourcePos(5, true), 102);    // or the one before
  EXPECT_EQ(s->IndexOfSourcePos(0, false), -1);    // before the section
  EXPECT_EQ(s->IndexOfSourcePos(30, false), -1);
  EXPECT_EQ(s->IndexOfSourcePos(30, true), 105);
}

TEST(TextSection, EmptySectionsAreDroppedUnlessTheyClearOrHoldAnAnchor) {
  TTextFixture f;
  EXPECT_EQ(f.Add(u" "), nullptr);
  auto anchored = f.Raw(u"");
  anchored->HoldsAnchor = true;
  EXPECT_NE(f.Add(std::move(anchored)), nullptr);
  // An id of a dropped section leaves the name table.
  TAttributeList attrs;
  attrs.Add({sym::ID, "ID", 0, "here", 0});
  attrs.Add({sym::Clear, "CLEAR", 0, "Left", 0});
  auto cleared = std::make_unique<TSection>(&f.Doc, false, &f.Doc, nullptr, f.Props, &attrs);
  EXPECT_EQ(cleared->ClearBreak, 1);
  EXPECT_EQ(f.Doc.NameTable->Find("HERE"), cleared.get());
  EXPECT_NE(f.Add(std::move(cleared)), nullptr);
  TAttributeList idOnly;
  idOnly.Add({sym::ID, "ID", 0, "gone", 0});
  f.Add(std::make_unique<TSection>(&f.Doc, false, &f.Doc, nullptr, f.Props, &idOnly));
  EXPECT_EQ(f.Doc.NameTable->Find("gone"), nullptr);
}

TEST(TextSection, FontRunsAndLinks) {
  TTextFixture f;
  auto s = f.Raw(u"plain ");
  TProperties bold;
  bold.Inherit("b", f.Props);
  bold.Props[piFontWeight] = std::string("bold");
  s->StartFontRun(bold);
  f.Append(*s, u"bold");
  TUrlTarget link;
  link.Url = "next.htm";
  link.ID = 7;
  s->SetLink(sym::A, f.Props, link);
  f.Append(*s, u" link");
  s->SetLink(sym::AEnd, f.Props, TUrlTarget());
  f.Add(std::move(s));
  TSection& t = static_cast<TSection&>(*f.Doc.Sections[0]);
  // The run after the link holds the closing space.
  ASSERT_EQ(t.FontRuns.Runs.size(), 4u);
  EXPECT_EQ(t.FontRuns.Runs[1]->StartAt, 6);
  EXPECT_TRUE(t.FontRuns.Runs[1]->RunFont().Style & fsBold);
  EXPECT_EQ(t.FontRuns.Runs[2]->Target().Url, "next.htm");
  EXPECT_EQ(t.FontRuns.Runs[3]->StartAt, 15);
  EXPECT_TRUE(t.FontRuns.Runs[3]->Target().Url.empty());
  ASSERT_EQ(f.Doc.LinkRuns.size(), 1u);
  EXPECT_EQ(f.Doc.LinkRuns[0], &t.FontRuns.Runs[2]->Target());
}

TEST(TextSection, TextTransformAndSmallCaps) {
  TTextFixture f;
  f.Props.AssignString(piTextTransform, "uppercase");
  auto up = f.Raw(u"abc");
  up->FinishText(3);
  EXPECT_EQ(Visible(*up), "ABC ");

  TTextFixture g;
  g.Props.AssignString(piFontVariant, "small-caps");
  auto s = g.Raw(u"Ab 1c");
  s->FinishText(5);
  EXPECT_EQ(Visible(*s), "AB 1C ");
  // Normal "A", smaller "B 1C", normal again after the token.
  ASSERT_EQ(s->FontRuns.Runs.size(), 3u);
  EXPECT_EQ(s->FontRuns.Runs[1]->StartAt, 1);
  EXPECT_EQ(s->FontRuns.Runs[1]->RunFont().Height, -12);  // 9 points
  EXPECT_EQ(s->FontRuns.Runs[2]->StartAt, 5);
  EXPECT_EQ(s->FontRuns.Runs[2]->RunFont().Height, -16);
}

}  // namespace

namespace {

// Lays one section out alone against indents; returns its height.
int LayoutAlone(TTextFixture& f, TSection& s, IndentManager& indents, int width, int* needed = nullptr) {
  int n = 0, cursor = 0;
  const int h = s.Layout(f.Canvas, 0, 0, 0, 0, width, 0, 0, indents, n, cursor);
  if (needed) *needed = n;
  return h;
}

int LayoutAlone(TTextFixture& f, TSection& s, int width, int* needed = nullptr) {
  IndentManager indents;
  indents.SetEdges(0, width);
  return LayoutAlone(f, s, indents, width, needed);
}

// The lines of text, finished and laid out alone in width.
std::string LaidOut(TTextFixture& f, const std::u16string& text, int width) {
  auto s = f.Raw(text);
  s->FinishText(f.SourcePos);
  LayoutAlone(f, *s, width);
  return DumpLines(*s);
}

TEST(TextSectionLayout, BreakOpportunities) {
  struct Case {
    const char* name;
    std::function<std::unique_ptr<TSection>(TTextFixture&)> make;
    std::string lines;
  };
  const Case cases[] = {
      {"spaces; a word longer than the line stays whole",
       [](TTextFixture& f) { return f.Raw(u"aaa bbb ccccccccccccc dd"); },
       "\"aaa bbb \" x=0 h=0/16/0\n\"ccccccccccccc \" x=0 h=0/16/0\n\"dd \" x=0 h=0/16/0\n"},
      {"soft hyphen at the line end shows a hyphen",
       [](TTextFixture& f) { return f.Raw(u"abcdefgh\u00ADijkl"); },
       "\"abcdefgh\" x=0 h=0/16/0 hyphen\n\"ijkl \" x=0 h=0/16/0\n"},
      {"soft hyphen inside a line shows nothing",
       [](TTextFixture& f) { return f.Raw(u"ab\u00ADcd"); }, "\"abcd \" x=0 h=0/16/0\n"},
      {"WBR allows a break",
       [](TTextFixture& f) {
         auto s = f.Raw(u"aaaaaa");
         s->AllowBreakHere();
         f.Append(*s, u"bbbbbb");
         return s;
       },
       "\"aaaaaa\" x=0 h=0/16/0\n\"bbbbbb \" x=0 h=0/16/0\n"},
      {"NOBR keeps its text on one line",
       [](TTextFixture& f) {
         auto s = f.Raw(u"x ");
         f.Append(*s, u"aaa bbb ccc", true);
         f.Append(*s, u" y");
         return s;
       },
       "\"x \" x=0 h=0/16/0\n\"aaa bbb ccc \" x=0 h=0/16/0\n\"y \" x=0 h=0/16/0\n"},
      {"break-word cuts a long word where the line ends",
       [](TTextFixture& f) {
         f.Props.AssignString(piWordWrap, "break-word");
         return f.Raw(u"ccccccccccccc");
       },
       "\"cccccccccc\" x=0 h=0/16/0\n\"ccc \" x=0 h=0/16/0\n"},
      {"ideographs break anywhere",
       [](TTextFixture& f) {
         return f.Raw(u"\u4e00\u4e01\u4e02\u4e03\u4e04\u4e05\u4e06\u4e07\u4e08\u4e09\u4e0a\u4e0b");
       },
       "\"\u4e00\u4e01\u4e02\u4e03\u4e04\u4e05\u4e06\u4e07\u4e08\u4e09\" x=0 h=0/16/0\n"
       "\"\u4e0a\u4e0b \" x=0 h=0/16/0\n"},
      {"a forced break ends the line",
       [](TTextFixture& f) { return f.Raw(u"ab\bcd"); }, "\"ab|\" x=0 h=0/16/0\n\"cd \" x=0 h=0/16/0\n"},
  };
  for (const Case& c : cases) {
    TTextFixture f;
    auto s = c.make(f);
    s->FinishText(f.SourcePos);
    LayoutAlone(f, *s, 80);  // ten characters to a line
    EXPECT_EQ(DumpLines(*s), c.lines) << c.name;
  }
}

TEST(TextSectionLayout, LongWordWidensWhatTheSectionNeeds) {
  TTextFixture f;
  auto s = f.Raw(u"ccccccccccccc dd");
  s->FinishText(f.SourcePos);
  int needed = 0;
  LayoutAlone(f, *s, 80, &needed);
  EXPECT_EQ(needed, 104);
}

TEST(TextSectionLayout, AlignmentAndJustification) {
  const std::pair<const char*, std::string> cases[] = {
      {"left", "\"aa bb cc \" x=0 h=0/16/0\n\"dd ee ff \" x=0 h=0/16/0\n"},
      {"center", "\"aa bb cc \" x=8 h=0/16/0\n\"dd ee ff \" x=8 h=0/16/0\n"},
      {"right", "\"aa bb cc \" x=16 h=0/16/0\n\"dd ee ff \" x=16 h=0/16/0\n"},
      // The last line stays ragged.
      {"justify", "\"aa bb cc \" x=0 h=0/16/0 gaps=16/2\n\"dd ee ff \" x=0 h=0/16/0\n"},
  };
  for (const auto& [align, lines] : cases) {
    TTextFixture f;
    f.Props.AssignString(piTextAlign, align);
    EXPECT_EQ(LaidOut(f, u"aa bb cc dd ee ff", 80), lines) << align;
  }
  // A justified line without spaces is not spread.
  TTextFixture f;
  f.Props.AssignString(piTextAlign, "justify");
  EXPECT_EQ(LaidOut(f, u"abcdefghijkl mn", 80), "\"abcdefghijkl \" x=0 h=0/16/0\n\"mn \" x=0 h=0/16/0\n");
}

TEST(TextSectionLayout, IndentAndLineHeight) {
  const std::pair<const char*, std::string> indents[] = {
      {"16px", "\"aa bb cc \" x=16 h=0/16/0\n\"dd \" x=0 h=0/16/0\n"},
      {"20%", "\"aa bb cc \" x=16 h=0/16/0\n\"dd \" x=0 h=0/16/0\n"},  // of 80
  };
  for (const auto& [indent, lines] : indents) {
    TTextFixture f;
    f.Props.AssignString(piTextIndent, indent);
    EXPECT_EQ(LaidOut(f, u"aa bb cc dd", 80), lines) << indent;
  }
  // After a line break the indent does not apply.
  TTextFixture g;
  g.Props.AssignString(piTextIndent, "16px");
  auto later = std::make_unique<TSection>(&g.Doc, false, &g.Doc, nullptr, g.Props, nullptr);
  EXPECT_EQ(later->TextIndent, 0);

  // Leading: half above (rounded toward zero), the rest below.
  const std::pair<const char*, std::string> heights[] = {
      {"21px", "\"ab \" x=0 h=2/16/3\n"},
      {"11px", "\"ab \" x=0 h=-2/16/-3\n"},
  };
  for (const auto& [height, lines] : heights) {
    TTextFixture f;
    f.Props.AssignString(piLineHeight, height);
    auto s = f.Raw(u"ab");
    s->FinishText(f.SourcePos);
    EXPECT_EQ(LayoutAlone(f, *s, 80), std::string(height) == "21px" ? 21 : 11);
    EXPECT_EQ(DumpLines(*s), lines) << height;
  }
}

TEST(TextSectionLayout, WordsThatDoNotFitBesideAFloatGoBelowIt) {
  for (const auto& [text, lines] : std::vector<std::pair<std::u16string, std::string>>{
           {u"aaaaaa bb", "\"\" x=40 h=30/0/0\n\"aaaaaa bb \" x=0 h=0/16/0\n"},
           {u"bb aaaaaa", "\"bb \" x=40 h=0/16/0\n\"\" x=40 h=14/0/0\n\"aaaaaa \" x=0 h=0/16/0\n"}}) {
    TTextFixture f;
    auto s = f.Raw(text);
    s->FinishText(f.SourcePos);
    IndentManager indents;
    indents.SetEdges(0, 80);
    indents.ReserveFloat(0, 40, 5, 30);  // a left float 40 wide down to Y 30
    EXPECT_EQ(LayoutAlone(f, *s, indents, 80), 46);
    EXPECT_EQ(DumpLines(*s), lines);
  }
}

TEST(TextSectionLayout, RecordsTheFirstBaselineWhenAsked) {
  TTextFixture f;
  f.Props.AssignString(piLineHeight, "20px");
  f.Add(u"first");
  f.Add(u"second");
  int baseline = 0;
  f.Doc.FirstBaselineRequest = &baseline;
  f.Layout(200);
  EXPECT_EQ(baseline, 2 + 16 - 4);  // half the leading, the font height, less the descent
}

TEST(TextSectionLayout, ClearBreakStartsBelowTheFloats) {
  TTextFixture f;
  TAttributeList attrs;
  attrs.Add({sym::Clear, "CLEAR", 0, "all", 0});
  auto s = std::make_unique<TSection>(&f.Doc, false, &f.Doc, nullptr, f.Props, &attrs);
  f.Append(*s, u"below");
  s->FinishText(f.SourcePos);
  IndentManager indents;
  indents.SetEdges(0, 80);
  indents.ReserveFloat(0, 40, 5, 30);
  indents.ReserveFloat(0, 20, 6, 50);
  EXPECT_EQ(LayoutAlone(f, *s, indents, 80), 66);
  EXPECT_EQ(DumpLines(*s), "\"\" x=40 h=50/0/0\n\"below \" x=0 h=0/16/0\n");
}

}  // namespace

namespace {

TEST(TextSectionWidths, MinimumAndMaximum) {
  struct Case {
    const char* name;
    std::function<std::unique_ptr<TSection>(TTextFixture&)> make;
    int min, max;
  };
  const Case cases[] = {
      {"widest word", [](TTextFixture& f) { return f.Raw(u"aaa bbbbb cc"); }, 40, 96},
      {"soft hyphen adds the hyphen", [](TTextFixture& f) { return f.Raw(u"abcd\u00ADefg"); }, 40, 56},
      {"hyphen and question mark end words", [](TTextFixture& f) { return f.Raw(u"a-b?c"); }, 16, 40},
      {"no-break text is one word",
       [](TTextFixture& f) {
         auto s = f.Raw(u"");
         f.Append(*s, u"aa bb", true);
         f.Append(*s, u" c");
         return s;
       },
       40, 56},
      {"break-word: the widest character",
       [](TTextFixture& f) {
         f.Props.AssignString(piWordWrap, "break-word");
         return f.Raw(u"abc");
       },
       8, 24},
      {"indent joins the first word",
       [](TTextFixture& f) {
         f.Props.AssignString(piTextIndent, "16px");
         return f.Raw(u"aa bbb");
       },
       32, 64},
      {"widest stretch between forced breaks", [](TTextFixture& f) { return f.Raw(u"aaaa\bbb"); }, 32, 32},
  };
  for (const Case& c : cases) {
    TTextFixture f;
    auto s = c.make(f);
    s->FinishText(f.SourcePos);
    int mn = -1, mx = -1;
    s->MeasureWidths(f.Canvas, mn, mx);
    EXPECT_EQ(mn, c.min) << c.name;
    EXPECT_EQ(mx, c.max) << c.name;
  }
}

// "aaa bbb ccc" at 64 pixels: "aaa bbb " then "ccc ", painted at the top.
struct THitFixture : TTextFixture {
  TSection* S;
  THitFixture() {
    S = Add(u"aaa bbb ccc");
    Layout(64);
    Paint();
  }
};

TEST(TextSectionHits, CursorAtMapsPointsToIndexes) {
  THitFixture f;
  struct Case {
    int x, y, index, caretX, caretY;
    bool inText;
  };
  const Case cases[] = {
      {60, 5, 7, 56, 0, true},    // left half of the line's last space
      {61, 5, 8, 64, 0, false},   // right half: past the line's end
      {-5, 5, 0, 0, 0, false},    // a little left of the line
      {12, 20, 9, 8, 16, true},   // second line
      {35, 20, 12, 32, 16, false},
  };
  for (const Case& c : cases) {
    int cx = -1, cy = -1, ch = -1;
    bool inText = !c.inText;
    EXPECT_EQ(f.S->CursorAt(f.Canvas, c.x, c.y, cx, cy, ch, inText), c.index) << c.x << "," << c.y;
    EXPECT_EQ(cx, c.caretX) << c.x << "," << c.y;
    EXPECT_EQ(cy, c.caretY) << c.x << "," << c.y;
    EXPECT_EQ(ch, 16);
    EXPECT_EQ(inText, c.inText) << c.x << "," << c.y;
  }
  int cx, cy, ch;
  bool inText;
  EXPECT_EQ(f.S->CursorAt(f.Canvas, 70, 5, cx, cy, ch, inText), -1);  // right of the usable width
  EXPECT_EQ(f.S->CursorAt(f.Canvas, 10, 40, cx, cy, ch, inText), -1);  // below

  // Caret points: the first index of the second line starts that line.
  int x = -1, y = -1;
  ASSERT_TRUE(f.S->CaretPoint(&f.Canvas, 8, x, y));
  EXPECT_EQ(x, 0);
  EXPECT_EQ(y, 16);
  ASSERT_TRUE(f.S->CaretPoint(&f.Canvas, 10, x, y));
  EXPECT_EQ(x, 16);
  ASSERT_TRUE(f.S->CaretPoint(nullptr, 10, x, y));
  EXPECT_EQ(x, 0);
  EXPECT_FALSE(f.S->CaretPoint(&f.Canvas, 12, x, y));  // past the end
  char16_t ch16 = 0;
  TSectionBase* owner = nullptr;
  ASSERT_TRUE(f.S->CharAt(8, ch16, owner));
  EXPECT_EQ(ch16, u'c');
  EXPECT_EQ(owner, f.S);
}

TEST(TextSectionHits, LinksAndTitles) {
  TTextFixture f;
  auto s = f.Raw(u"see ");
  TUrlTarget link;
  link.Url = "next.htm";
  TProperties inLink;
  inLink.Inherit("a", f.Props);
  inLink.PropTitle = "the next page";
  s->SetLink(sym::A, inLink, link);
  f.Append(*s, u"next");
  s->SetLink(sym::AEnd, f.Props, TUrlTarget());
  f.Append(*s, u" end");
  TSection* t = f.Add(std::move(s));
  f.Layout(400);
  f.Paint(0);
  std::unique_ptr<TUrlTarget> target;
  TFormControlObj* control = nullptr;
  std::string title;
  EXPECT_EQ(f.Doc.HitLink(f.Canvas, 42, 8, target, control, title), hitLink | hitTitle);
  ASSERT_TRUE(target);
  EXPECT_EQ(target->Url, "next.htm");
  EXPECT_EQ(title, "the next page");
  target.reset();
  EXPECT_EQ(t->HitLink(f.Canvas, 2, 8, target, control, title), 0u);
  EXPECT_EQ(t->HitLink(f.Canvas, 42, 20, target, control, title), 0u);  // below the text
}

TEST(TextSectionSearch, FindsAcrossLineBreaksBothWays) {
  TTextFixture f;
  TSection* s = f.Add(u"The quick brown fox");
  f.Layout(80);
  ASSERT_EQ(s->LineList.size(), 2u);  // "The quick " and "brown fox "
  EXPECT_EQ(f.Doc.FindText(0, u"quick brown", false), 4);
  EXPECT_EQ(f.Doc.FindText(0, u"the", false), 0);
  EXPECT_EQ(f.Doc.FindText(0, u"the", true), -1);
  EXPECT_EQ(f.Doc.FindText(5, u"quick", false), -1);
  EXPECT_EQ(f.Doc.FindTextBack(18, u"o", false), 17);
  EXPECT_EQ(f.Doc.FindTextBack(16, u"o", false), 12);
  EXPECT_EQ(f.Doc.FindTextBack(16, u"fox", false), -1);
}

TEST(TextSectionCopy, SelectionAcrossLinesAndSections) {
  TTextFixture f;
  f.Add(u"The quick brown fox");
  f.Add(u"two");
  f.Layout(80);
  char16_t buffer[64];
  f.Doc.SelFirst = 4;
  f.Doc.SelEnd = 15;
  f.Doc.CopySelection(buffer, 64);
  EXPECT_EQ(std::u16string(buffer), u"quick brown");
  // Into the next section: its closing space stays out, a line break joins them.
  f.Doc.SelFirst = 16;
  f.Doc.SelEnd = 22;
  f.Doc.CopySelection(buffer, 64);
  EXPECT_EQ(std::u16string(buffer), u"fox\r\ntw");
}

}  // namespace

namespace {

TEST(TextSectionPaint, RunsSelectionAndJustification) {
  TTextFixture f;
  f.Props.AssignString(piTextAlign, "justify");
  f.Props.Props[piColor] = int32_t{clNavy};
  auto s = f.Raw(u"ab ");
  TProperties sup;
  sup.Inherit("sup", f.Props);
  sup.AssignString(piVerticalAlign, "super");
  s->StartFontRun(sup);
  f.Append(*s, u"cd");
  s->StartFontRun(f.Props);
  f.Append(*s, u" ef gh ij");
  f.Add(std::move(s));
  f.Layout(96);  // "ab cd ef gh " spread by 8 pixels over three gaps (3, 3, 2), then "ij "
  f.Doc.SelFirst = 1;
  f.Doc.SelEnd = 4;
  f.Canvas.Calls.clear();
  f.Paint(0);
  // The selection shows the text's complement on the text colour; the
  // superscript sits a third of the font height higher; the closing
  // spaces of the lines are not drawn.
  EXPECT_EQ(f.Canvas.Dump(),
            "Text 0,12 \"a\" font=Times New Roman/12/0/800000/h-16 brush=clear align=24\n"
            "Text 8,12 \"b \" font=Times New Roman/12/0/7FFFFF/h-16 brush=800000 align=24\n"
            "Text 27,7 \"c\" font=Times New Roman/12/0/7FFFFF/h-16 brush=800000 align=24\n"
            "Text 35,7 \"d\" font=Times New Roman/12/0/800000/h-16 brush=clear align=24\n"
            "Text 43,12 \" \" font=Times New Roman/12/0/800000/h-16 brush=clear align=24\n"
            "Text 54,12 \"ef \" font=Times New Roman/12/0/800000/h-16 brush=clear align=24\n"
            "Text 80,12 \"gh\" font=Times New Roman/12/0/800000/h-16 brush=clear align=24\n"
            "Text 0,28 \"ij\" font=Times New Roman/12/0/800000/h-16 brush=clear align=24\n");
}

TEST(TextSectionPaint, SelectedTextInASystemColourShowsItsComplement) {
  TTextFixture f;
  f.Props.Props[piColor] = int32_t{clWindowText};  // black in the light theme
  f.Add(u"ab");
  f.Layout(100);
  f.Doc.SelFirst = 0;
  f.Doc.SelEnd = 2;
  f.Paint();
  ASSERT_EQ(f.Canvas.Calls.size(), 1u);
  EXPECT_NE(f.Canvas.Calls[0].find("font=Times New Roman/12/0/FFFFFF/h-16 brush=000000"), std::string::npos)
      << f.Canvas.Calls[0];
}

TEST(TextSectionPaint, PrintedLinesAreNeverCutAcrossPages) {
  TTextFixture f;
  f.Add(u"aa bb cc dd ee ff");  // six lines of 16 pixels at 24 pixels
  f.Layout(24);
  f.Doc.Printing = true;
  // Page 1 (40 high): two lines; the third would cross its bottom.
  f.Paint(0, 40);
  EXPECT_EQ(f.Doc.PageBottom, 32);
  EXPECT_EQ(f.Canvas.Calls.size(), 2u);
  // Page 2 starts at that line.
  f.Canvas.Calls.clear();
  f.Paint(32, 40);
  EXPECT_EQ(f.Doc.PageBottom, 64);
  ASSERT_EQ(f.Canvas.Calls.size(), 2u);
  EXPECT_EQ(f.Canvas.Calls[0].rfind("Text 0,12 \"cc\"", 0), 0u) << f.Canvas.Calls[0];
  // A page cut elsewhere (by a table) lets lines cross it; the device's
  // clip cuts them.
  f.Canvas.Calls.clear();
  f.Doc.SetTopOffset(0);
  f.Doc.PageBottom = 40;
  f.Doc.PageCut = true;
  f.Doc.Sections[0]->Paint(f.Canvas, Rect(0, 0, 1000, 40), f.Doc.OwnIndents, 0, 0, 0);
  EXPECT_EQ(f.Canvas.Calls.size(), 6u);
  EXPECT_EQ(f.Doc.PageBottom, 40);
}

}  // namespace

namespace {

// An IMG of 40 x 30 pixels (pictures off: its box is the size asked for).
TImageObj* AddImage(TTextFixture& f, TSection& s, const char* align = nullptr) {
  TAttributeList attrs;
  attrs.Add({sym::Width, "WIDTH", 40, "40", 0});
  attrs.Add({sym::Height, "HEIGHT", 30, "30", 0});
  if (align) attrs.Add({sym::Align, "ALIGN", 0, align, 0});
  return s.InsertImage(attrs, &f.Doc, f.SourcePos++);
}

TEST(TextSectionImages, InlineImageRaisesItsLine) {
  TTextFixture f;
  auto s = f.Raw(u"ab ");
  TUrlTarget link;
  link.Url = "big.htm";
  s->SetLink(sym::A, f.Props, link);
  TImageObj* image = AddImage(f, *s);
  s->SetLink(sym::AEnd, f.Props, TUrlTarget());
  f.Append(*s, u" cd");
  TSection* t = f.Add(std::move(s));
  EXPECT_EQ(f.Layout(200), 36);
  // Bottom-aligned: the image stands on the baseline, its 1-pixel link
  // border included (42 x 32).
  EXPECT_EQ(DumpLines(*t), "\"ab \4 cd \" x=0 h=20/16/0\n");
  f.Paint();
  EXPECT_EQ(image->PlacedLeft, 24);
  EXPECT_EQ(image->PlacedTop, 0);
  TImageObj* hit = nullptr;
  int ix = 0, iy = 0;
  EXPECT_TRUE(f.Doc.HitImage(30, 10, hit, ix, iy));
  EXPECT_EQ(hit, image);
  std::unique_ptr<TUrlTarget> target;
  TFormControlObj* control = nullptr;
  std::string title;
  EXPECT_EQ(f.Doc.HitLink(f.Canvas, 30, 10, target, control, title), hitLink);
  ASSERT_TRUE(target);
  EXPECT_EQ(target->Url, "big.htm");
  // "cd" follows the image and its border.
  int x = 0, y = 0;
  ASSERT_TRUE(t->CaretPoint(&f.Canvas, 5, x, y));
  EXPECT_EQ(x, 74);
  int mn = 0, mx = 0;
  t->MeasureWidths(f.Canvas, mn, mx);
  EXPECT_EQ(mn, 42);
  EXPECT_EQ(mx, 90);
}

TEST(TextSectionImages, FloatingImagesStandBesideTheLines) {
  TTextFixture f;
  auto s = f.Raw(u"");
  TImageObj* left = AddImage(f, *s, "left");
  f.Append(*s, u" text text aa");
  TImageObj* right = AddImage(f, *s, "right");
  f.Append(*s, u" b");
  TSection* t = f.Add(std::move(s));
  ASSERT_EQ(Visible(*t).substr(0, 2), "\4t");  // no space after a floating image
  int needed = 0, cursor = 0;
  f.Doc.LayoutContent(f.Canvas, 0, 100, 0, 0, needed, cursor);
  // The left image (3 pixels of space each side) is placed with the first
  // line; the right one after "aa" waits until that line ends (and takes
  // the space after it away).
  EXPECT_EQ(DumpLines(*t),
            "\"\4text \" x=46 h=0/16/0\n"
            "\"text \" x=46 h=0/16/0\n"
            "\"aa\4b \" x=0 h=0/16/0\n");
  f.Paint();
  EXPECT_EQ(left->PlacedLeft, 3);
  EXPECT_EQ(left->PlacedTop, 0);
  EXPECT_EQ(right->PlacedLeft, 57);
  EXPECT_EQ(right->PlacedTop, 48);
  int mn = 0, mx = 0;
  t->MeasureWidths(f.Canvas, mn, mx);
  EXPECT_EQ(mn, 92);         // both floats side by side
  EXPECT_EQ(mx, 92 + 104);   // beside all of the text
}

}  // namespace

namespace {

TEST(TextSectionPaint, InlineBordersOpenWhereTheElementGoesOn) {
  TTextFixture f;
  f.Add(u"one two three four");
  TInlineBox box;
  for (int side = 0; side < 4; ++side) {
    box.Values[4 + side] = 1;   // border
    box.Values[8 + side] = 2;   // padding
    box.BorderColors[side] = clRed;
    box.BorderStyles[side] = bssSolid;
  }
  f.Doc.InlineBoxes->AddInlineEdge(4, 1, box, true);    // "two three"
  f.Doc.InlineBoxes->AddInlineEdge(13, 1, box, false);
  f.Layout(64);  // "one two " / "three " / "four "
  f.Paint();
  // Under the text: the first piece has no right side, the second no left.
  EXPECT_EQ(f.Canvas.Dump(),
            "FillRect 29,-3,30,18 brush=0000FF\n"
            "FillRect 29,-3,64,-2 brush=0000FF\n"
            "FillRect 29,18,64,19 brush=0000FF\n"
            "Text 0,12 \"one two\" font=Times New Roman/12/0/000000/h-16 brush=clear align=24\n"
            "FillRect 0,13,43,14 brush=0000FF\n"
            "FillRect 42,13,43,35 brush=0000FF\n"
            "FillRect 0,34,42,35 brush=0000FF\n"
            "Text 0,28 \"three\" font=Times New Roman/12/0/000000/h-16 brush=clear align=24\n"
            "Text 0,44 \"four\" font=Times New Roman/12/0/000000/h-16 brush=clear align=24\n");
}

}  // namespace

namespace {

// Random texts of the characters line breaking cares about, in runs that
// may or may not break, at random widths (a fixed seed): the lines always
// cover the text in order, each holds something, and every index maps to
// a caret point on its line and back.
TEST(TextSectionLayout, LinesCoverAnyTextAtAnyWidth) {
  const char16_t alphabet[] = {u'a', u'b', u' ', u' ', u'-', u'?', SoftHyphen, BreakChar, 0x4e00, 0xA0};
  std::mt19937 random(20261212);
  for (int round = 0; round < 300; ++round) {
    TTextFixture f;
    if (round % 3 == 1) f.Props.AssignString(piWordWrap, "break-word");
    if (round % 4 == 2) f.Props.AssignString(piTextAlign, "justify");
    auto s = f.Raw(u"");
    const int pieces = 1 + static_cast<int>(random() % 6);
    for (int p = 0; p < pieces; ++p) {
      std::u16string text;
      const int n = static_cast<int>(random() % 30);
      for (int k = 0; k < n; ++k) text += alphabet[random() % std::size(alphabet)];
      f.Append(*s, text, random() % 3 == 0);
      if (random() % 5 == 0) s->AllowBreakHere();
    }
    TSection* t = f.Add(std::move(s));
    if (!t) continue;
    const int width = 1 + static_cast<int>(random() % 120);
    f.Layout(width);
    f.Paint();
    int next = 0;
    for (const LineRec& line : t->LineList) {
      EXPECT_EQ(line.FirstChar, next) << round;
      EXPECT_GE(line.Count, 1) << round;
      next += line.Count;
    }
    EXPECT_EQ(next, t->Length) << round;
    for (int i = 0; i < t->Length; ++i) {
      int x = 0, y = 0;
      ASSERT_TRUE(t->CaretPoint(&f.Canvas, i, x, y)) << round;
      // A word wider than the line: clicks past the line's width find
      // nothing; nor do lines of no height (breaks and the closing space).
      const LineRec* line = nullptr;
      for (const LineRec& l : t->LineList)
        if (i >= l.FirstChar && i < l.FirstChar + l.Count) line = &l;
      if (x > line->PaintedX + width || line->Height() == 0) continue;
      int cx, cy, ch;
      bool inText;
      const int back = t->CursorAt(f.Canvas, x, y, cx, cy, ch, inText);
      // Characters of no width share their caret point with the next one.
      EXPECT_TRUE(back == i || (back >= 0 && cx == x)) << round << " index " << i;
    }
  }
}

}  // namespace
