// Text sections: filling and finishing, the source map, line breaking
// against the indent manager, alignment, painting, hit tests, search and
// copying, from dumps of their lines on the fixed-metrics canvas.
#include <gtest/gtest.h>

#include <functional>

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
  EXPECT_TRUE(t.FontRuns.Runs[1]->RunFont.Style & fsBold);
  EXPECT_EQ(t.FontRuns.Runs[2]->Target.Url, "next.htm");
  EXPECT_EQ(t.FontRuns.Runs[3]->StartAt, 15);
  EXPECT_TRUE(t.FontRuns.Runs[3]->Target.Url.empty());
  ASSERT_EQ(f.Doc.LinkRuns.size(), 1u);
  EXPECT_EQ(f.Doc.LinkRuns[0], &t.FontRuns.Runs[2]->Target);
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
  EXPECT_EQ(s->FontRuns.Runs[1]->RunFont.Height, -12);  // 9 points
  EXPECT_EQ(s->FontRuns.Runs[2]->StartAt, 5);
  EXPECT_EQ(s->FontRuns.Runs[2]->RunFont.Height, -16);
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
       [](TTextFixture& f) { return f.Raw(u"\u4e00\u4e01\u4e02\u4e03\u4e04\u4e05\u4e06\u4e07\u4e08\u4e09\u4e0a\u4e0b"); },
       "\"\u4e00\u4e01\u4e02\u4e03\u4e04\u4e05\u4e06\u4e07\u4e08\u4e09\" x=0 h=0/16/0\n\"\u4e0a\u4e0b \" x=0 h=0/16/0\n"},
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
    auto s = f.Raw(u"aa bb cc dd ee ff");
    s->FinishText(f.SourcePos);
    LayoutAlone(f, *s, 80);
    EXPECT_EQ(DumpLines(*s), lines) << align;
  }
  // A justified line without spaces is not spread.
  TTextFixture f;
  f.Props.AssignString(piTextAlign, "justify");
  auto s = f.Raw(u"abcdefghijkl mn");
  s->FinishText(f.SourcePos);
  LayoutAlone(f, *s, 80);
  EXPECT_EQ(DumpLines(*s), "\"abcdefghijkl \" x=0 h=0/16/0\n\"mn \" x=0 h=0/16/0\n");
}

TEST(TextSectionLayout, IndentAndLineHeight) {
  const std::pair<const char*, std::string> indents[] = {
      {"16px", "\"aa bb cc \" x=16 h=0/16/0\n\"dd \" x=0 h=0/16/0\n"},
      {"20%", "\"aa bb cc \" x=16 h=0/16/0\n\"dd \" x=0 h=0/16/0\n"},  // of 80
  };
  for (const auto& [indent, lines] : indents) {
    TTextFixture f;
    f.Props.AssignString(piTextIndent, indent);
    auto s = f.Raw(u"aa bb cc dd");
    s->FinishText(f.SourcePos);
    LayoutAlone(f, *s, 80);
    EXPECT_EQ(DumpLines(*s), lines) << indent;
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
