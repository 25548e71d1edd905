// Table layout: spans, column widths by pixel widths and by percentages,
// row heights, placing, painting, printing and hit tests, from text dumps
// of the laid-out grid.
#include <gtest/gtest.h>

#include <array>
#include <vector>

#include "StyleProperties.h"
#include "TableSupport.h"

namespace {

struct TCellSpec {
  int Min, Max;
  std::string Attributes;
};

// The worked width examples: columns of known content widths (no padding,
// spacing or border, so a column's minimum and maximum are its content's)
// shared out over the width given. Expected values by hand from the two
// width rules; "fixed" is the width a table block imposes.
TEST(TableWidths, CasesOfBothMethods) {
  struct TCase {
    const char* Name;
    std::vector<TCellSpec> Cells;  // one row
    int Width;
    int Fixed;
    const char* Expected;
  } cases[] = {
      // min + MulDiv(max - min, W - TotalMin, TotalMax - TotalMin)
      {"between min and max", {{50, 150, ""}, {100, 300, ""}}, 300, 0, "100,200"},
      {"narrower than the minimums", {{50, 150, ""}, {100, 300, ""}}, 100, 0, "50,100"},
      {"wider than the maximums, no widths", {{50, 150, ""}, {100, 300, ""}}, 600, 0, "200,400"},
      // A pixel WIDTH: the absolute method, the cell's minimum = maximum = 120.
      {"pixel width", {{50, 150, "WIDTH=120"}, {100, 300, ""}}, 300, 0, "120,180"},
      {"pixel width, room to spare", {{50, 150, "WIDTH=120"}, {100, 300, ""}}, 500, 0, "120,300"},
      // Percentages: natural width max(100 * 1000 / 500, 100 * 1000 / 500) = 200.
      {"percent at natural width", {{20, 100, "WIDTH=50%"}, {20, 100, ""}}, 600, 0, "100,100"},
      // Natural 1200 > 200: the 25% column's share 50 is its min = max.
      {"percent narrower than natural", {{20, 300, "WIDTH=25%"}, {20, 100, ""}}, 200, 0, "50,150"},
      // Share 50 below the minimum 150: the percentage is dropped.
      {"percent below the minimum", {{150, 300, "WIDTH=25%"}, {20, 100, ""}}, 200, 0, "170,30"},
      // 100% beside another column: scaled to 960 tenths so 480 + 20 fit.
      {"percentages taking everything", {{20, 100, "WIDTH=100%"}, {20, 50, ""}}, 500, 0, "480,20"},
      // Fixed width: 50% of 400; the room 160 by the spare 40 : 20.
      {"fixed, room by spare", {{20, 100, "WIDTH=50%"}, {20, 60, ""}, {20, 40, ""}}, 400, 400, "200,127,73"},
      // Spare 7 is less than a quarter of 160: equal shares.
      {"fixed, room equally", {{20, 100, "WIDTH=50%"}, {20, 25, ""}, {20, 22, ""}}, 400, 400, "200,100,100"},
      {"fixed, all percentages", {{20, 100, "WIDTH=20%"}, {20, 100, "WIDTH=30%"}}, 400, 400, "160,240"},
      // 240 + 150 is 90 too wide: taken from the percentage column.
      {"fixed, overflow", {{20, 100, "WIDTH=80%"}, {150, 200, ""}}, 300, 300, "150,150"},
      // Both minimums beat their shares, so every column is frozen and the
      // room cannot go by percentages (a division by zero): it is spread.
      {"fixed, every column frozen", {{60, 100, "WIDTH=10%"}, {60, 100, "WIDTH=10%"}}, 200, 200, "100,100"},
  };
  for (const TCase& c : cases) {
    TTableFixture f;
    f.Row();
    for (const TCellSpec& cell : c.Cells) f.Cell(cell.Min, cell.Max, 10, cell.Attributes);
    f.Table->FixedWidth = c.Fixed;
    f.Layout(c.Width);
    EXPECT_EQ(f.Widths(), c.Expected) << c.Name;
  }
}

TEST(TableWidths, WidthAttributesAndStyles) {
  TTableFixture f;
  f.Row();
  EXPECT_EQ(f.Cell(1, 1, 1, "WIDTH=50%").WantedWidth, 500);
  EXPECT_TRUE(f.Table->Rows[0]->Cells[0]->WidthIsPercent);
  EXPECT_EQ(f.Cell(1, 1, 1, "WIDTH=100%").WantedWidth, 1000);
  EXPECT_EQ(f.Cell(1, 1, 1, "WIDTH=150%").WantedWidth, 0);
  EXPECT_EQ(f.Cell(1, 1, 1, "WIDTH=80").WantedWidth, 80);
  // In the style a width of 100% is no use to a cell; 40% and pixels are.
  const auto styled = [&](const std::string& width) -> TCellObj& {
    TProperties p;
    p.AssignString(piWidth, width);
    return f.Cell(1, 1, 1, "WIDTH=30%", &p);
  };
  TCellObj& full = styled("100%");
  EXPECT_EQ(full.WantedWidth, 300);
  EXPECT_TRUE(full.WidthIsPercent);
  TCellObj& forty = styled("40%");
  EXPECT_EQ(forty.WantedWidth, 400);
  TCellObj& pixels = styled("70px");
  EXPECT_EQ(pixels.WantedWidth, 70);
  EXPECT_FALSE(pixels.WidthIsPercent);
}

TEST(TableWidths, TableAttributesAreClamped) {
  struct TCase {
    const char* Attributes;
    int Border, Padding, Spacing;
  } cases[] = {
      {"", 0, 1, 2},
      {"BORDER", 1, 1, 2},
      {"BORDER=500 CELLPADDING=80 CELLSPACING=90", 100, 50, 40},
      {"CELLPADDING=-3 CELLSPACING=-1", 0, 1, -1},
      {"CELLSPACING=-5", 0, 1, 2},
  };
  for (const TCase& c : cases) {
    TTableFixture f(c.Attributes);
    EXPECT_EQ(f.Table->Border, c.Border) << c.Attributes;
    EXPECT_EQ(f.Table->CellPadding, c.Padding) << c.Attributes;
    EXPECT_EQ(f.Table->CellSpacing, c.Spacing) << c.Attributes;
  }
  TProperties collapse;
  collapse.AssignString(piBorderCollapse, "collapse");
  TSectionList doc;
  EXPECT_EQ(ThtmlTable(&doc, &collapse, nullptr).CellSpacing, -1);
}

// Guarded: a table without any column used to share its width by the
// number of columns.
TEST(TableWidths, TablesWithoutColumnsLayOut) {
  TTableFixture empty("CELLSPACING=3");
  EXPECT_EQ(empty.Layout(300), 3);
  EXPECT_EQ(empty.Table->TotalWidth, 3);
  TTableFixture rowsOnly;
  rowsOnly.Row();
  rowsOnly.Row();
  EXPECT_EQ(rowsOnly.Layout(300), 0);
  EXPECT_EQ(rowsOnly.Table->ColumnCount, 0);
  int mn = -1, mx = -1;
  rowsOnly.Table->MeasureWidths(rowsOnly.Canvas, mn, mx);
  EXPECT_EQ(mn, 0);
  EXPECT_EQ(mx, 0);
}

TEST(TableWidths, SpanningCellsWidenTheirColumns) {
  // Measuring: the spanning cell's 100 goes to its columns in proportion
  // to their minimums 20 : 20 and maximums 30 : 60.
  TTableFixture f;
  f.Row();
  f.Cell(100, 100, 10, "COLSPAN=2");
  f.Row();
  f.Cell(20, 30);
  f.Cell(20, 60);
  int mn = 0, mx = 0;
  f.Table->MeasureWidths(f.Canvas, mn, mx);
  EXPECT_EQ(mn, 100);
  EXPECT_EQ(mx, 117);  // maximums 33 and 67, the first raised to its minimum 50
  // Pixel widths: the same cell wants 150.
  TTableFixture p;
  p.Row();
  p.Cell(100, 100, 10, "COLSPAN=2 WIDTH=150");
  p.Row();
  p.Cell(20, 30, 10, "WIDTH=25");
  p.Cell(20, 60);
  p.Layout(400);
  // The cell's 150 against minimums 25 + 20: 25 + MulDiv(25, 105, 45) and
  // 20 + MulDiv(20, 105, 45); its 150 against maximums 25 + 60 gives the
  // second 60 + MulDiv(60, 65, 85). There is room for the maximums.
  EXPECT_EQ(p.Widths(), "83,106");
}

TEST(TableGrid, SpansResolveIntoFillers) {
  struct TCase {
    const char* Name;
    std::vector<std::vector<std::string>> Rows;  // attributes of each cell
    const char* Grid;
  } cases[] = {
      {"row span", {{"ROWSPAN=2", ""}, {""}}, "1x2 1x1 \n- 1x1 \n"},
      {"column and row span", {{"COLSPAN=2 ROWSPAN=2", ""}, {""}, {"", "", ""}},
       "2x2 - 1x1 \n- - 1x1 \n1x1 1x1 1x1 \n"},
      // A third column that only the filler reaches is dropped again.
      {"span past the last column", {{"COLSPAN=3"}, {"", ""}}, "2x1 - \n1x1 1x1 \n"},
      {"row span past the last row", {{"ROWSPAN=5", ""}, {""}}, "1x2 1x1 \n- 1x1 \n"},
      // A shorter row below a spanning cell in the third column.
      {"short row under a span", {{"", "", "ROWSPAN=2"}, {}}, "1x1 1x1 1x2 \n- - - \n"},
  };
  for (const TCase& c : cases) {
    TTableFixture f;
    for (const auto& row : c.Rows) {
      f.Row();
      for (const std::string& a : row) f.Cell(10, 10, 10, a);
    }
    f.Table->Initialize();
    EXPECT_EQ(f.Grid(), c.Grid) << c.Name;
  }
}

// Twenty-five rows of one cell spanning 1000 columns and every row below:
// each row pushes its cell past the spans above, so the grid would need
// over 300,000 fillers. Spans stop at the bound, and the grid stays sound:
// every row keeps its cell and every row a cell still spans holds a filler
// in its column.
TEST(TableGrid, SpansMakeABoundedNumberOfFillers) {
  TTableFixture f;
  std::vector<TCellObj*> cells;
  for (int r = 0; r < 25; ++r) {
    f.Row();
    cells.push_back(&f.Cell(10, 10, 10, "COLSPAN=1000 ROWSPAN=1000"));
  }
  f.Table->Initialize();
  size_t fillers = 0;
  for (int r = 0; r < 25; ++r) {
    const TCellList& row = *f.Table->Rows[r];
    int own = 0;
    for (int col = 0; col < row.Count(); ++col) {
      const TCellObj& c = *row.Cells[col];
      if (c.IsFiller()) {
        ++fillers;
        continue;
      }
      ++own;
      for (int below = r + 1; below < r + c.RowSpanCount; ++below) {
        ASSERT_GT(f.Table->Rows[below]->Count(), col);
        EXPECT_TRUE(f.Table->Rows[below]->Cells[col]->IsFiller()) << r << "," << col << " over " << below;
      }
    }
    EXPECT_EQ(own, 1) << "row " << r;
  }
  EXPECT_LE(fillers, MaxSpanFillers);
  // The first 22 rows' spans fill the bound until the 23rd row's covered
  // columns would pass it; their row spans end there, and later cells
  // span again with what is left.
  EXPECT_EQ(cells[0]->ColumnSpan, 1000);
  EXPECT_EQ(cells[0]->RowSpanCount, 22);
  EXPECT_EQ(cells[20]->RowSpanCount, 2);
  EXPECT_EQ(cells[22]->ColumnSpan, 1000);
  EXPECT_EQ(cells[22]->RowSpanCount, 3);
  EXPECT_EQ(f.Table->ColumnCount, 21001);
}

TEST(TableGrid, ColElementsGiveCellsTheirWidths) {
  TTableFixture f;
  f.Table->AddColSpec(60, false, "right", cvaTop);
  f.Table->AddColSpec(300, true, "", 0);
  f.Row();
  f.Cell(10, 20);
  f.Cell(10, 20);
  f.Table->Initialize();
  EXPECT_TRUE(f.Table->HasPixelWidths);
  EXPECT_EQ(f.Table->Rows[0]->Cells[0]->WantedWidth, 60);
  EXPECT_TRUE(f.Table->Rows[0]->Cells[1]->WidthIsPercent);
  EXPECT_TRUE(f.Table->ColumnSpecs.empty());
}

// Cells share their box (padding, borders, background) with the cells that
// have the same one; a cell whose box the table completes or whose row fills
// it takes another, and a box goes with its last cell.
TEST(TableGrid, CellsWithTheSameBoxShareIt) {
  // The default box is made once and kept while nothing holds it: each new
  // cell starts with it and neither makes nor frees a box for that.
  { const TInterned<TCellBox> first; }
  const size_t before = TInterned<TCellBox>::Count();
  {
    const TInterned<TCellBox> again;
    EXPECT_EQ(TInterned<TCellBox>::Count(), before);
  }
  {
    TTableFixture f("BORDER=1 CELLPADDING=3");
    f.Row();
    TCellObj& a = f.Cell(10, 10);
    TCellObj& b = f.Cell(10, 10);
    f.Row("BGCOLOR=#ff0000");
    TCellObj& c = f.Cell(10, 10);
    TCellObj& d = f.Cell(10, 10, 10, "BGCOLOR=#00ff00");
    EXPECT_EQ(&a.Box(), &c.Box());  // nothing told them apart yet
    f.Table->Initialize();
    EXPECT_EQ(&a.Box(), &b.Box());
    EXPECT_NE(&a.Box(), &c.Box());
    EXPECT_NE(&c.Box(), &d.Box());
    for (const TCellObj* cell : {&a, &c, &d}) {
      EXPECT_EQ(cell->Box().Padding, (std::array<int, 4>{3, 3, 3, 3}));
      EXPECT_EQ(cell->Box().BorderWidths, (std::array<int, 4>{1, 1, 1, 1}));
      EXPECT_EQ(cell->Box().HorzExtra, 8);
      EXPECT_EQ(cell->Box().VertExtra, 8);
    }
    EXPECT_FALSE(a.Box().HasBackground);
    EXPECT_EQ(c.Box().BackgroundColor, RGBColor(0xff, 0, 0));
    EXPECT_EQ(d.Box().BackgroundColor, RGBColor(0, 0xff, 0));
    EXPECT_EQ(TInterned<TCellBox>::Count(), before + 3);
  }
  EXPECT_EQ(TInterned<TCellBox>::Count(), before);
}

TEST(TableHeights, RowsTakeTheirTallestCellAndSpansSpreadTheRest) {
  TTableFixture f;
  f.Row();
  f.Cell(10, 10, 10);
  f.Cell(10, 10, 50, "ROWSPAN=2");
  f.Row();
  f.Cell(10, 10, 20);
  f.Layout(100);
  EXPECT_EQ(f.Heights(), "20,30");  // 10 and 20, lacking 20 for the spanning cell
  EXPECT_EQ(f.Table->TotalHeight, 50);
  // Padding, border and spacing count.
  TTableFixture g("BORDER=1 CELLPADDING=2 CELLSPACING=3");
  g.Row();
  g.Cell(10, 10, 10);
  EXPECT_EQ(g.Layout(100), 10 + 2 * 2 + 2 * 1 + 3 + 3);
}

TEST(TableHeights, AGivenHeightIsShared) {
  struct TCase {
    const char* Name;
    std::vector<std::string> Rows;  // row attributes
    int Avail;
    const char* Expected;
  } cases[] = {
      {"rows without heights share the rest", {"", ""}, 100, "50,50"},
      {"a row with a height keeps it", {"HEIGHT=30", ""}, 100, "30,70"},
      // Every row asks: scaled by 100 / (30 + 20).
      {"every row with a height", {"HEIGHT=30", "HEIGHT=20"}, 100, "60,40"},
      {"needed height beyond the room", {"", ""}, 15, "10,10"},
      {"a percentage is asked for", {"HEIGHT=50%", ""}, 60, "30,30"},
      // 90% of 60 asks 54 where 10 is needed: 10 + 44 * (60 - 20) / 44.
      {"requests beyond the room", {"HEIGHT=90%", ""}, 60, "50,10"},
  };
  for (const TCase& c : cases) {
    TTableFixture f;
    for (const std::string& a : c.Rows) {
      f.Row(a);
      f.Cell(10, 10, 10);
    }
    f.Layout(100, c.Avail);
    EXPECT_EQ(f.Heights(), c.Expected) << c.Name;
  }
}

TEST(TableLayout, CellsArePlacedByVerticalAlignment) {
  TTableFixture f("CELLPADDING=1 CELLSPACING=2");
  f.Row();
  f.Cell(10, 10, 40);
  TCellObj& middle = f.Cell(10, 10, 10);
  TCellObj& top = f.Cell(10, 10, 10, "VALIGN=top");
  top.VertAlign = cvaTop;
  TCellObj& bottom = f.Cell(10, 10, 10);
  bottom.VertAlign = cvaBottom;
  f.Layout(2 + 4 * (10 + 2 + 2));
  // Row: 40 + 2 padding + 2 spacing = 44; the free 30 of a 10 high cell.
  EXPECT_EQ(middle.ContentShift, 15);
  EXPECT_EQ(top.ContentShift, 0);
  EXPECT_EQ(bottom.ContentShift, 30);
  EXPECT_EQ(middle.Content->Sections[0]->FlowTop, 2 + 1 + 15);
  auto* s = static_cast<TSizedSection*>(middle.Content->Sections[0].get());
  EXPECT_EQ(s->LaidWidth, 10);
  EXPECT_EQ(f.Table->TotalWidth, 2 + 4 * (10 + 2 + 2));
}

TEST(TableLayout, ATableAnswersAFirstBaselineRequestWithItsBottom) {
  TTableFixture f;
  f.Row();
  f.Cell(10, 10, 25);
  int baseline = 0;
  f.Doc.FirstBaselineRequest = &baseline;
  f.Layout(100);
  EXPECT_EQ(baseline, 25);
  EXPECT_EQ(f.Doc.FirstBaselineRequest, &baseline);
  EXPECT_EQ(f.Doc.TableDepth, 0);
}

int Count(const TTestCanvas& canvas, const std::string& prefix) {
  int n = 0;
  for (const std::string& c : canvas.Calls) n += c.rfind(prefix, 0) == 0;
  return n;
}

TEST(TablePaint, BordersFramesAndBackgrounds) {
  // A bordered table frames its cells, but not an empty one.
  TTableFixture f("BORDER=1 CELLSPACING=2 CELLPADDING=1");
  f.Row();
  f.Cell(10, 10, 10);
  f.Table->Rows[0]->Add(std::make_unique<TCellObj>(&f.Doc, nullptr, nullptr, cvaMiddle));
  f.Layout(100);
  IndentManager indents;
  f.Table->Paint(f.Canvas, Rect(0, 0, 500, 500), indents, 0, 0, 0);
  EXPECT_EQ(Count(f.Canvas, "Line"), 4) << f.Canvas.Dump();

  // Without spacing the backgrounds of neighbouring cells meet.
  TTableFixture g;
  g.Row("BGCOLOR=#ff0000");
  g.Cell(30, 30, 10);
  g.Cell(20, 20, 10, "BGCOLOR=#00ff00");
  g.Layout(50);
  g.Table->Paint(g.Canvas, Rect(0, 0, 500, 500), indents, 5, 0, 0);
  EXPECT_EQ(g.Canvas.Dump(),
            "FillRect 5,0,35,10 brush=0000FF\n"
            "Clip 5,0,35,10\nText 5,0 \"c\" font=Arial/10/0/000000 brush=FFFFFF\nNoClip\n"
            "FillRect 35,0,55,10 brush=00FF00\n"
            "Clip 35,0,55,10\nText 35,0 \"c\" font=Arial/10/0/000000 brush=FFFFFF\nNoClip\n");
}

TEST(TablePaint, RowsOutsideTheClipAreSkipped) {
  TTableFixture f;
  for (int i = 0; i < 100; ++i) {
    f.Row();
    f.Cell(10, 10, 20);
  }
  f.Layout(100);
  f.Doc.YOff = 1000;
  IndentManager indents;
  f.Table->Paint(f.Canvas, Rect(0, 0, 100, 60), indents, 0, 0, 0);
  EXPECT_EQ(Count(f.Canvas, "Text"), 3);  // rows 50, 51 and 52
  EXPECT_EQ(f.Table->PaintedY, 0);
}

TEST(TablePrint, RowsAreNotCutAcrossPagesUnlessTall) {
  struct TCase {
    int RowHeight;
    int ExpectedPageBottom;
    int Painted;
  } cases[] = {
      {30, 90, 3},    // the fourth row (90..120) crosses 100: the page ends above it
      {120, 100, 1},  // a row taller than 100 is painted and cut
  };
  for (const TCase& c : cases) {
    TTableFixture f;
    for (int i = 0; i < 5; ++i) {
      f.Row();
      f.Cell(10, 10, c.RowHeight);
    }
    f.Layout(100);
    f.Doc.Printing = true;
    f.Doc.PageBottom = 100;
    IndentManager indents;
    f.Table->Paint(f.Canvas, Rect(0, 0, 100, 100), indents, 0, 0, 0);
    EXPECT_EQ(f.Doc.PageBottom, c.ExpectedPageBottom) << c.RowHeight;
    EXPECT_EQ(Count(f.Canvas, "Text"), c.Painted) << c.RowHeight;
  }
}

TEST(TablePrint, HeaderRowsRepeatThroughTheStageRecord) {
  TTableFixture f;
  for (int i = 0; i < 10; ++i) {
    f.Row();
    f.Cell(10, 10, 20);
    if (i == 0) f.Table->Rows.back()->RowKind = TCellList::rkHeader;
  }
  f.Layout(100);
  EXPECT_TRUE(f.Table->HasHeadFoot);
  EXPECT_EQ(f.Table->HeaderHeight, 20);
  f.Doc.Printing = true;
  f.Doc.PageBottom = 100;
  IndentManager indents;
  f.Table->Paint(f.Canvas, Rect(0, 0, 100, 100), indents, 0, 0, 0);
  // The page keeps 5 pixels under the body; rows 0..3 fit above 95.
  EXPECT_EQ(Count(f.Canvas, "Text"), 4);
  EXPECT_EQ(f.Doc.PageTable, f.Table);
  EXPECT_EQ(f.Table->StageRec.Stage, tpHeader);
  EXPECT_EQ(f.Table->StageRec.StageHeight, 20);
  EXPECT_EQ(f.Table->BodyPageEnd, 80);
  // The next page: the header rows, then the body from where it stopped.
  f.Canvas.Calls.clear();
  f.Doc.YOff = 0;
  f.Table->Paint(f.Canvas, Rect(0, 0, 100, 20), indents, 0, 0, 0);
  EXPECT_EQ(Count(f.Canvas, "Text"), 1);
  EXPECT_EQ(f.Table->StageRec.Stage, tpBody1);
  EXPECT_EQ(f.Table->StageRec.StageStart, 79);
}

TEST(TableHits, TheCellUnderThePointAnswers) {
  TTableFixture f("CELLSPACING=0");
  f.Row();
  f.Cell(40, 40, 20);
  f.Cell(40, 40, 20, "HREF=next.htm TARGET=_top TITLE=Next");
  f.Layout(80);
  // The print copy's cells answer the same.
  TSectionList printDoc;
  auto copy = f.Table->CreateCopy(&printDoc);
  auto& printed = static_cast<ThtmlTable&>(*copy);
  IndentManager edges;
  edges.SetEdges(0, 80);
  int needed = 0, cursor = 0;
  printed.Layout(f.Canvas, 0, 0, 0, 0, 80, 0, 0, edges, needed, cursor);
  for (ThtmlTable* table : {f.Table, &printed}) {
    IndentManager indents;
    table->Paint(f.Canvas, Rect(0, 0, 200, 200), indents, 10, 0, 0);
    std::unique_ptr<TUrlTarget> target;
    TFormControlObj* control = nullptr;
    std::string title;
    EXPECT_EQ(table->HitLink(f.Canvas, 20, 5, target, control, title), 0u);
    EXPECT_EQ(table->HitLink(f.Canvas, 60, 5, target, control, title), unsigned{hitLink | hitTitle});
    ASSERT_TRUE(target);
    EXPECT_EQ(target->Url, "next.htm");
    EXPECT_EQ(target->Target, "_top");
    EXPECT_EQ(title, "Next");
    EXPECT_EQ(table->HitLink(f.Canvas, 95, 5, target, control, title), 0u);  // right of the table
  }
}

TEST(TableCopy, ThePrintCopyKeepsTheGridAndDropsBackgrounds) {
  TTableFixture f;
  f.Row("BGCOLOR=red");
  f.Cell(10, 20, 10, "COLSPAN=2");
  f.Layout(100);
  TSectionList printDoc;
  auto copy = f.Table->CreateCopy(&printDoc);
  auto& t = static_cast<ThtmlTable&>(*copy);
  ASSERT_EQ(t.Rows.size(), 1u);
  EXPECT_EQ(t.Rows[0]->Count(), 1);  // the filler column was dropped at initialisation
  EXPECT_FALSE(t.Rows[0]->Cells[0]->Box().HasBackground);
  EXPECT_TRUE(f.Table->Rows[0]->Cells[0]->Box().HasBackground);  // the copy's box is its own
  EXPECT_EQ(t.Rows[0]->Cells[0]->Content->Count(), 1);
  int needed = 0, cursor = 0;
  IndentManager indents;
  indents.SetEdges(0, 100);
  EXPECT_EQ(t.Layout(f.Canvas, 0, 0, 0, 0, 100, 0, 0, indents, needed, cursor), 10);
}

}  // namespace

namespace {
// The print copy of a document copied its sections before its own print
// switches were set, so a table read an unset PrintTableBackgrounds.
TEST(TableCopy, APrintCopyOfTheDocumentKeepsBackgroundsWhenAsked) {
  for (bool keep : {false, true}) {
    TTableFixture f;
    f.Doc.PrintTableBackgrounds = keep;
    f.Row("BGCOLOR=red");
    f.Cell(10, 20, 10);
    f.Table->Initialize();
    auto copy = TSectionList::CreateCopy(f.Doc);
    auto& t = static_cast<ThtmlTable&>(*copy->Sections[0]);
    EXPECT_EQ(t.Rows[0]->Cells[0]->Box().HasBackground, keep);
    EXPECT_EQ(t.Document, copy.get());
  }
}
}  // namespace
