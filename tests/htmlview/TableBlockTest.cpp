// The blocks around tables: wanted widths, alignment and floating from the
// TABLE attributes, the raised frame of BORDER, and tables with captions.
#include <gtest/gtest.h>

#include "TableBlock.h"
#include "TableSupport.h"

namespace {

// A table of the fixture moved into a table block made from attributes.
struct TBlockFixture : TTableFixture {
  TProperties Props;
  TTableBlock* Block = nullptr;
  TAttributeList Attributes;

  explicit TBlockFixture(const std::string& attributes) : TTableFixture(attributes) {
    Attributes = MakeAttributes(attributes);
  }
  TTableBlock& MakeBlock() {
    std::unique_ptr<ThtmlTable> table(static_cast<ThtmlTable*>(Doc.Sections[0].release()));
    Doc.Sections.clear();
    auto block = std::make_unique<TTableBlock>(&Doc, &Attributes, std::move(table), &Doc, Props);
    Block = block.get();
    Doc.Add(std::move(block), 0);
    return *Block;
  }
  int LayoutDoc(int width) {
    int needed = 0, cursor = 0;
    return Doc.LayoutContent(Canvas, 0, width, 0, 0, needed, cursor);
  }
};

TEST(TableBlock, WidthsFromTheTableAttributes) {
  struct TCase {
    const char* Attributes;
    int Avail;
    int ContentWidth;
    int Left;  // the table's X: the block's content offset
  } cases[] = {
      // No width: the table's maximum (two columns of at most 60) when it fits...
      {"CELLPADDING=0 CELLSPACING=0", 400, 120, 0},
      // ...else the room, not less than the minimum (2 x 30).
      {"CELLPADDING=0 CELLSPACING=0", 100, 100, 0},
      {"CELLPADDING=0 CELLSPACING=0", 40, 60, 0},
      {"CELLPADDING=0 CELLSPACING=0 WIDTH=50%", 400, 200, 0},
      {"CELLPADDING=0 CELLSPACING=0 WIDTH=300", 400, 300, 0},
      // A wanted width below the minimum gives way.
      {"CELLPADDING=0 CELLSPACING=0 WIDTH=20", 400, 60, 0},
      {"CELLPADDING=0 CELLSPACING=0 ALIGN=center", 400, 120, 140},
      // BORDER: a 2-pixel frame around the table.
      {"CELLPADDING=0 CELLSPACING=0 BORDER=2", 400, 124, 2},
  };
  for (const TCase& c : cases) {
    TBlockFixture f(c.Attributes);
    f.Row();
    f.Cell(30, 60);
    f.Cell(30, 60);
    TTableBlock& b = f.MakeBlock();
    f.LayoutDoc(c.Avail);
    EXPECT_EQ(b.ContentWidth, c.ContentWidth) << c.Attributes << " in " << c.Avail;
    EXPECT_EQ(b.ContentOffset, c.Left) << c.Attributes << " in " << c.Avail;
  }
}

TEST(TableBlock, BorderGivesARaisedFrameAndSunkenCells) {
  TBlockFixture f("BORDER=1 CELLSPACING=2 CELLPADDING=1");
  f.Row();
  f.Cell(20, 20, 10);
  TTableBlock& b = f.MakeBlock();
  EXPECT_TRUE(b.TableFrame);
  f.LayoutDoc(200);
  // 1 frame + 2 spacing + 1 cell border + 1 padding + 10 + 1 + 1 + 2 + 1.
  EXPECT_EQ(b.FlowHeight, 20);
  f.Doc.PaintContent(f.Canvas, Rect(0, 0, 200, 200), 200, 0, 0, 0, 0);
  // The raised frame (light top-left) then the cell's sunken one (dark
  // top-left): two bevels of four lines each.
  int lines = 0;
  for (const std::string& call : f.Canvas.Calls) lines += call.rfind("Line", 0) == 0;
  EXPECT_EQ(lines, 8) << f.Canvas.Dump();
}

TEST(TableBlock, AlignLeftAndRightFloat) {
  TBlockFixture right("ALIGN=RIGHT HSPACE=60 CELLPADDING=0 CELLSPACING=0");
  right.Row();
  right.Cell(50, 50);
  TTableBlock& b = right.MakeBlock();
  EXPECT_EQ(b.FloatSide, floatRight);
  EXPECT_TRUE(b.Table->Floating);
  EXPECT_EQ(b.HSpace, 40);  // at most 40
  right.LayoutDoc(300);
  EXPECT_EQ(b.FlowHeight, 0);  // a float takes no room in the flow
  EXPECT_EQ(b.ContentOffset, 300 - 40 - 50);
}

TEST(TableBlock, CaptionBlockSizesAPercentTable) {
  TBlockFixture f("CELLPADDING=0 CELLSPACING=0 WIDTH=50%");
  f.Row();
  f.Cell(30, 60, 10);
  TTableBlock& tb = f.MakeBlock();
  std::unique_ptr<TTableBlock> owned(static_cast<TTableBlock*>(f.Doc.Sections[0].release()));
  f.Doc.Sections.clear();
  TProperties captionProps;
  auto whole = std::make_unique<TTableAndCaptionBlock>(&f.Doc, &tb, nullptr, &f.Doc, f.Props);
  auto caption = std::make_unique<TBlock>(&f.Doc, nullptr, whole->ContentCell.get(), captionProps);
  caption->ContentCell->Add(std::make_unique<TSizedSection>(&f.Doc, 80, 150, 12), 0);
  whole->SetCaption(caption.get());
  EXPECT_TRUE(tb.InCaptionBlock);
  whole->ContentCell->Add(std::move(caption), 0);
  whole->ContentCell->Add(std::move(owned), 0);
  TTableAndCaptionBlock& w = *whole;
  f.Doc.Add(std::move(whole), 0);
  int mn = 0, mx = 0;
  w.MeasureWidths(f.Canvas, mn, mx);
  EXPECT_EQ(mn, 80);  // the caption's minimum beats the table's 30
  EXPECT_EQ(f.LayoutDoc(400), 12 + 10);
  EXPECT_EQ(tb.Table->TotalWidth, 200);  // half of 400
  EXPECT_EQ(tb.ContentWidth, 200);
  EXPECT_EQ(w.ContentWidth, 200);
}

TEST(TableBlock, PrintingMovesAShortTableFromTheLowerThirdToTheNextPage) {
  struct TCase {
    int Top;  // where the table starts on a page 300 high
    bool Moves;
  } cases[] = {{250, true}, {150, false}};
  for (const TCase& c : cases) {
    TBlockFixture f("CELLPADDING=0 CELLSPACING=0");
    f.Row();
    f.Cell(10, 10, 100);
    TTableBlock& b = f.MakeBlock();
    f.LayoutDoc(200);
    b.LayoutTop = c.Top;  // as if text stood above it
    f.Doc.Printing = true;
    f.Doc.PageBottom = 300;
    IndentManager indents;
    b.Paint(f.Canvas, Rect(0, 0, 200, 300), indents, 0, 0, 0);
    EXPECT_EQ(f.Doc.PageBottom, c.Moves ? c.Top : 300) << c.Top;
  }
}

}  // namespace
