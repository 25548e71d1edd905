// The float and indent manager, the section lists and the document root,
// from text dumps of section geometry.
#include <gtest/gtest.h>

#include "IndentManager.h"
#include "LayoutSupport.h"
#include "SectionList.h"
#include "TestCanvas.h"

namespace {

TEST(IndentManager, LimitsFollowIndentsAndFloats) {
  IndentManager m;
  m.SetEdges(0, 500);
  EXPECT_EQ(m.LeftLimit(10), 0);
  EXPECT_EQ(m.RightLimit(10), 500);

  int parent = 0, child = 0;
  m.CurrentOwner = &parent;
  // The returned handles are kept because PopLeft and PopRight need them to take these indents
  // away again.
  int l = m.PushLeft(20, 0);
  int r = m.PushRight(480, 0);
  EXPECT_EQ(m.LeftLimit(5), 20);
  EXPECT_EQ(m.RightLimit(5), 480);
  // A child block does not see its parent's indents...
  m.CurrentOwner = &child;
  EXPECT_EQ(m.LeftLimit(5), 0);
  // ...but a float placed inside it is seen by the parent's later lines.
  TFloatPlacement image{TFloatPlacement::Left, 100, 50, 2, 3, 0, 0};
  m.PlaceFloatingImage(10, &image);
  // The child's left limit is 0, so the picture starts after its own margin of 2, not at the
  // parent's 20. The limit beside it becomes 2 + 100 + 3 = 105.
  EXPECT_EQ(image.Indent, 2);
  m.CurrentOwner = &parent;
  EXPECT_EQ(m.LeftLimit(30), 105);
  // The band is open at the bottom.
  EXPECT_EQ(m.LeftLimit(60), 20);
  // A second float at the same Y goes right of the first.
  TFloatPlacement second{TFloatPlacement::Left, 40, 10, 0, 0, 0, 0};
  m.PlaceFloatingImage(10, &second);
  EXPECT_EQ(second.Indent, 105);
  TFloatPlacement right{TFloatPlacement::Right, 30, 20, 5, 5, 0, 0};
  m.PlaceFloatingImage(10, &right);
  // Counted from the parent's right indent: 480 less the margin of 5 and the width of 30 gives
  // 445, and the other margin brings the limit for text to 440.
  EXPECT_EQ(right.Indent, 445);
  EXPECT_EQ(m.RightLimit(15), 440);
  m.PopLeft(l);
  m.PopRight(r);
  // Popping the indents leaves the floats in place. The first picture is the lowest, ending at 10
  // + 50 = 60.
  EXPECT_EQ(m.FloatBottom(), 60);
  int cl, cr;
  m.ClearLevels(cl, cr);
  // Each side clears to one past its own lowest float: 60 + 1 on the left, 10 + 20 + 1 on the
  // right.
  EXPECT_EQ(cl, 61);
  EXPECT_EQ(cr, 31);
}

TEST(IndentManager, NextFloatEnd) {
  IndentManager m;
  m.SetEdges(0, 300);
  m.ReserveFloat(0, 100, 5, 120);  // left float to 120
  m.ReserveFloat(0, 50, 6, 80);    // right float to 80
  // The nearest float end below the given Y wins, whichever side it is on. At 100 the right float
  // is already over, so the left one's 120 is next; at 130 no float is left and the Y comes back
  // unchanged.
  EXPECT_EQ(m.NextFloatEndY(50), 80);
  EXPECT_EQ(m.NextFloatEndY(100), 120);
  EXPECT_EQ(m.NextFloatEndY(130), 130);
  EXPECT_EQ(m.LeftLimit(10), 100);
  EXPECT_EQ(m.RightLimit(10), 250);
  m.ReserveFloat(0, 50, 7, 80);  // any other side records nothing
  EXPECT_EQ(m.RightList.size(), 1u);
}

// source is the source position of the first character. Tests may leave gaps between sections, so
// that source positions and cursor indexes differ and a mix-up of the two shows.
std::unique_ptr<TFixedSection> Fixed(TSectionList& doc, int height, std::u16string text, int source) {
  return std::make_unique<TFixedSection>(&doc, height, std::move(text), source);
}

TEST(SectionList, LayoutStacksSectionsAndCountsCursorPositions) {
  TSectionList doc;
  doc.Add(Fixed(doc, 30, u"Hello", 0), 0);
  doc.Add(Fixed(doc, 50, u"world!", 10), 0);
  doc.Add(nullptr, 0);  // ignored
  auto wide = Fixed(doc, 20, u"", 20);
  wide->Width = 700;
  doc.Add(std::move(wide), 0);
  TTestCanvas canvas;
  int needed = 0, cursor = 0;
  int h = doc.LayoutContent(canvas, 0, 400, 300, 0, needed, cursor);
  // Heights add up (30 + 50 + 20), the needed width is that of the widest section even though only
  // 400 is available, and the cursor counts 5 + 6 + 0 characters.
  EXPECT_EQ(h, 100);
  EXPECT_EQ(needed, 700);
  EXPECT_EQ(cursor, 11);
  EXPECT_EQ(Dump(doc),
            "top=0 bottom=30 index=0+5 left=0 right=400\n"
            "top=30 bottom=80 index=5+6 left=0 right=400\n"
            "top=80 bottom=100 index=11+0 left=0 right=400\n");
  EXPECT_EQ(doc.LayoutCount, 1);
  ASSERT_EQ(doc.PositionTable.size(), 3u);

  int y = 0, index = 0;
  // Y 45 falls in the second section, which covers 30 to 80; y returns that section's top and
  // index its place in the list.
  EXPECT_EQ(doc.FindSectionAtPosition(45, y, index), doc.PositionTable[1]);
  EXPECT_EQ(y, 30);
  EXPECT_EQ(index, 1);
  EXPECT_EQ(doc.FindSectionAtPosition(-1, y, index), nullptr);

  // Source positions and caret points.
  EXPECT_EQ(doc.SourceToIndex(12, false), 7);
  EXPECT_EQ(doc.SourceToIndex(99, false), 11);  // after the document: its length
  int cx = 0, cy = 0;
  ASSERT_TRUE(doc.CaretPoint(nullptr, 6, cx, cy));
  EXPECT_EQ(cx, 10);
  EXPECT_EQ(cy, 30);
  // No section claims index 11, since the last one is empty. The point is taken from index 10, at
  // (10 - 5) * 10 = 50, plus 15.
  ASSERT_TRUE(doc.CaretPoint(nullptr, 11, cx, cy));
  EXPECT_EQ(cx, 65);  // the last character's point, 15 pixels on
  // A name registered by position scrolls to its caret point.
  doc.NameTable->AddPositionObject("second", 13);
  // Source 13 lies in the second section, whose top is 30. The lookup ignores case.
  EXPECT_EQ(doc.NameTable->Find("SECOND")->AnchorY(), 30);
}

TEST(SectionList, SelectionIsCountedAndCopied) {
  TSectionList doc;
  doc.Add(Fixed(doc, 10, u"abc", 0), 0);
  doc.Add(Fixed(doc, 10, u"defg", 3), 0);
  doc.Add(Fixed(doc, 10, u"hi", 7), 0);
  TTestCanvas canvas;
  int needed = 0, cursor = 0;
  doc.LayoutContent(canvas, 0, 100, 0, 0, needed, cursor);
  doc.SelFirst = doc.SelEnd = 2;
  EXPECT_EQ(doc.SelectionLength(), 0);
  doc.SelFirst = 2;
  doc.SelEnd = 6;
  // SelEnd is exclusive: indexes 2 to 5 are the "c" of the first section and "def" of the second,
  // with nothing from the third.
  EXPECT_EQ(doc.SelectionLength(), 4);
  char16_t buffer[10];
  // The returned count includes the terminating zero, hence one more than SelectionLength().
  EXPECT_EQ(doc.CopySelection(buffer, 10), 5);
  EXPECT_EQ(std::u16string(buffer), u"cdef");
}

TEST(SectionList, PaintingSubtractsTheTopOffset) {
  TSectionList doc;
  for (int i = 0; i < 5; ++i) doc.Add(Fixed(doc, 100, u"s" + std::u16string(1, u'0' + i), i * 2), 0);
  TTestCanvas canvas;
  int needed = 0, cursor = 0;
  doc.LayoutContent(canvas, 0, 200, 0, 0, needed, cursor);
  doc.SetTopOffset(150);
  EXPECT_TRUE(doc.TopOffsetChanged);
  int bottom = doc.PaintContent(canvas, Rect(0, 0, 200, 120), 6000, 0, 0, 0, 0);
  // The bottom returned is that of the whole document, 5 * 100, while PageBottom is the end of the
  // visible part, 150 + 120.
  EXPECT_EQ(bottom, 500);
  EXPECT_EQ(doc.PageBottom, 270);
  EXPECT_FALSE(doc.TopOffsetChanged);
  // With the offset of 150 the sections start at -150, -50, 50, 150 and 250, so just the second
  // and third overlap the clip from 0 to 120.
  ASSERT_EQ(canvas.Calls.size(), 2u);
  EXPECT_EQ(canvas.Calls[0].rfind("Text 0,-50 \"s1\"", 0), 0u) << canvas.Calls[0];
  EXPECT_EQ(canvas.Calls[1].rfind("Text 0,50 \"s2\"", 0), 0u) << canvas.Calls[1];
}

TEST(SectionList, InlineEdgesMapToCursorIndexes) {
  TSectionList doc;
  doc.Add(Fixed(doc, 10, u"abcdef", 100), 0);
  TTestCanvas canvas;
  int needed = 0, cursor = 0;
  doc.LayoutContent(canvas, 0, 100, 0, 0, needed, cursor);
  TInlineBox box;
  // The second argument pairs a start with its end, so edges of nested boxes may arrive
  // interleaved. FirstIndex and LastIndex take the box's place in the list instead, in order of
  // opening.
  doc.InlineBoxes->AddInlineEdge(101, 7, box, true);
  doc.InlineBoxes->AddInlineEdge(104, 8, box, true);
  doc.InlineBoxes->AddInlineEdge(104, 8, box, false);  // start and end at the same index
  doc.InlineBoxes->AddInlineEdge(103, 7, box, false);
  EXPECT_EQ(doc.InlineBoxes->FirstIndex(0), 1);
  EXPECT_EQ(doc.InlineBoxes->LastIndex(0), 3);
  // Both edges of this box map to index 4; its start is moved back by one so that the box is not
  // empty.
  EXPECT_EQ(doc.InlineBoxes->FirstIndex(1), 3);
  EXPECT_EQ(doc.InlineBoxes->LastIndex(1), 4);
  // Asking for a box that does not exist gives an index beyond the text instead of failing.
  EXPECT_EQ(doc.InlineBoxes->FirstIndex(5), 99999999);
}

TEST(SectionList, PrintCopySharesButDoesNotRegister) {
  TSectionList doc;
  doc.Add(Fixed(doc, 40, u"abc", 0), 0);
  doc.PrintBackgrounds = true;
  doc.Background = clYellow;
  auto copy = TSectionList::CreateCopy(doc);
  EXPECT_TRUE(copy->PrintCopy);
  // The same inline box list is shared, whereas the sections are cloned through CreateCopy and
  // must point to the copy as their document.
  EXPECT_EQ(copy->InlineBoxes, doc.InlineBoxes);
  EXPECT_EQ(copy->Background, clYellow);
  ASSERT_EQ(copy->Count(), 1);
  EXPECT_EQ(copy->Sections[0]->Document, copy.get());
  TTestCanvas canvas;
  int needed = 0, cursor = 0;
  EXPECT_EQ(copy->LayoutContent(canvas, 0, 300, 0, 0, needed, cursor), 40);
  // Laying out the copy gives the same height but leaves its position table unfilled, unlike a
  // layout of the original.
  EXPECT_TRUE(copy->PositionTable.empty());
}

TEST(SectionList, ClearEmptiesTheDocument) {
  TSectionList doc;
  doc.Add(Fixed(doc, 40, u"abc", 0), 0);
  doc.NameTable->AddPositionObject("x", 1);
  doc.SetBackgroundSource("bg.png", {});
  doc.SelEnd = 3;
  doc.Clear();
  EXPECT_EQ(doc.Count(), 0);
  EXPECT_EQ(doc.NameTable->Count(), 0);
  EXPECT_TRUE(doc.BackgroundSource.empty());
  EXPECT_EQ(doc.SelEnd, 0);
  int changes = 0;
  // The handler is attached after Clear, so the count covers SetDefaults alone.
  doc.OnBackgroundChange = [&](TSectionList&) { ++changes; };
  TDocumentDefaults d;
  d.PreFontName = std::string(40, 'x');
  d.Background = clWhite;
  doc.SetDefaults(d);
  EXPECT_EQ(changes, 1);
  // The 40-character font name is cut to 32.
  EXPECT_EQ(doc.PreformattedFont.size(), 32u);
  EXPECT_EQ(doc.Background, clWhite);
}

}  // namespace
