// Text sections: filling and finishing, the source map, line breaking
// against the indent manager, alignment, painting, hit tests, search and
// copying, from dumps of their lines on the fixed-metrics canvas.
#include <gtest/gtest.h>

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

TEST(TextSectionLayout, BreaksAtSpacesAndKeepsLongWordsWhole) {
  TTextFixture f;
  TSection* s = f.Add(u"aaa bbb ccccccccccccc dd");
  // 10 characters to a line.
  EXPECT_EQ(f.Layout(80), 48);
  EXPECT_EQ(DumpLines(*s),
            "\"aaa bbb \" x=0 h=0/16/0\n"
            "\"ccccccccccccc \" x=0 h=0/16/0\n"
            "\"dd \" x=0 h=0/16/0\n");
}

}  // namespace
