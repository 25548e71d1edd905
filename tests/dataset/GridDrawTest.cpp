// Drawing through the test canvas (fixed metrics: 13-pixel lines, 6 pixels
// per character for the default 10-point font).
#include <gtest/gtest.h>

#include <algorithm>

#include "TestCanvas.h"
#include "TestGrid.h"

namespace {
// Columns 30 wide, rows 20 high, one-pixel lines: cell (1, 1) is 31..61 x
// 21..41 and its text box 33..59 x 23..39.
void Layout(TTestGrid& g) {
  g.SetDefaultColWidth(30);
  g.SetDefaultRowHeight(20);
  g.SetClientSize(200, 120);
}

std::vector<std::string> Painted(TTestGrid& g) {
  TTestCanvas canvas;
  g.Paint(canvas, TRect{0, 0, g.ClientWidth(), g.ClientHeight()});
  return canvas.Calls;
}

bool Has(const std::vector<std::string>& calls, const std::string& start) {
  return std::any_of(calls.begin(), calls.end(), [&](const std::string& s) { return s.rfind(start, 0) == 0; });
}
}  // namespace

TEST(GridDraw, BrushesOfFixedNormalAndSelectedCells) {
  TTestGrid g;
  Layout(g);
  g.SetSelection(TGridRect{2, 2, 3, 2});
  g.HasFocus = false;
  auto calls = Painted(g);
  // The header cell draws with the fixed-cell brush, a data cell with the grid's.
  EXPECT_TRUE(Has(calls, "FillRect 31,0,61,20 brush=8000000F"));
  EXPECT_TRUE(Has(calls, "FillRect 31,21,61,41 brush=80000005"));
  EXPECT_TRUE(Has(calls, "FillRect 62,42,92,62 brush=80000002"));  // selected
  g.BrushFixedCol(1).SetColor(clYellow);
  g.SetDrawSelection(false);
  calls = Painted(g);
  EXPECT_TRUE(Has(calls, "FillRect 31,0,61,20 brush=00FFFF"));
  EXPECT_TRUE(Has(calls, "FillRect 62,42,92,62 brush=80000005"));
}

TEST(GridDraw, TextAlignmentWrapEllipsisAndLineBreaks) {
  TTestGrid g;
  Layout(g);
  g.SetCells(1, 1, "ab");
  g.AlignCell(1, 1, alRight);
  g.SetCells(2, 1, "ab");
  g.AlignCell(2, 1, alCenter);
  g.SetCells(1, 2, "aaa bbb");
  g.CellRecordSlot(1, 2).Wordwrap = ww_wordwrap;
  g.SetCells(2, 2, "abcdefghij");
  g.CellRecordSlot(2, 2).Wordwrap = ww_ellipsis;
  g.SetCells(3, 2, "x\r\ny");
  auto calls = Painted(g);
  EXPECT_TRUE(Has(calls, "Text 47,23 \"ab\"")) << "right-aligned";
  EXPECT_TRUE(Has(calls, "Text 71,23 \"ab\"")) << "centred";
  EXPECT_TRUE(Has(calls, "Text 33,44 \"aaa\""));
  EXPECT_TRUE(Has(calls, "Text 33,57 \"bbb\""));
  EXPECT_TRUE(Has(calls, "Text 64,44 \"a...\""));
  EXPECT_TRUE(Has(calls, "Text 95,44 \"x\""));
  EXPECT_TRUE(Has(calls, "Text 95,57 \"y\""));
  // Text is drawn on a transparent background.
  for (const std::string& s : calls) {
    if (s.rfind("Text ", 0) == 0) {
      EXPECT_NE(s.find("brush=clear"), std::string::npos) << s;
    }
  }
}

// A data cell too narrow for its text showed a shorter value (10.25 as
// 10.2, a date as "12/0"): the cut is marked. Headers clip as they did.
TEST(GridDraw, ATextCutAtADataCellsEdgeShowsTheCut) {
  TTestGrid g;
  Layout(g);  // a text box of 26 pixels: four characters
  g.SetCells(1, 1, "10.25");
  g.SetCells(2, 1, "10.5");
  g.SetCells(3, 1, "12/05/2020");
  g.AlignCell(3, 1, alRight);
  g.SetCells(1, 0, "Nitrate");
  const auto calls = Painted(g);
  EXPECT_TRUE(Has(calls, "Text 33,23 \"1...\""));
  EXPECT_TRUE(Has(calls, "Text 64,23 \"10.5\""));
  EXPECT_TRUE(Has(calls, "Text 97,23 \"1...\""));
  EXPECT_TRUE(Has(calls, "Text 33,2 \"Nitrate\""));
}

TEST(GridDraw, OwnerDrawingAndMissingLines) {
  TTestGrid g;
  Layout(g);
  g.SetOptions(DefaultGridOptions & ~static_cast<unsigned>(goVertLine));
  std::vector<std::string> drawn;
  g.OnDrawCell = [&](TObject*, int c, int r, const TRect& rect, unsigned state) {
    if (c == 1 && r == 1)
      drawn.push_back(std::to_string(rect.Right) + "," + std::to_string(rect.Bottom) + "/" +
                      std::to_string(state));
  };
  Painted(g);
  // Without vertical lines the rectangle handed on grows at the bottom.
  ASSERT_EQ(drawn.size(), 1u);
  EXPECT_EQ(drawn[0], "61,42/2");  // the focused current cell
  g.DefaultDrawing = false;
  EXPECT_FALSE(Has(Painted(g), "FillRect 31,21,61,41"));
}

TEST(GridDraw, DescendantsDrawTheTextOfTheirCells) {
  struct TUpperGrid : TTestGrid {
    std::vector<std::string> Texts;
    void DrawCellText(int col, int row, unsigned state, const TRect& rect) override {
      Texts.push_back(std::to_string(col) + "," + std::to_string(row) + " " + std::to_string(rect.Bottom));
      TTestGrid::DrawCellText(col, row, state, rect);
    }
  } g;
  Layout(g);
  g.SetColCount(2);
  g.SetRowCount(2);
  g.SetOptions(DefaultGridOptions & ~static_cast<unsigned>(goVertLine));
  g.SetCells(1, 1, "v");
  const auto calls = Painted(g);
  // Every cell, with the rectangle as the background left it (no vertical
  // line: one pixel more at the bottom of a data cell).
  EXPECT_EQ(g.Texts, (std::vector<std::string>{"0,0 20", "1,0 20", "0,1 41", "1,1 42"}));
  EXPECT_TRUE(Has(calls, "Text 33,23 \"v\""));
}

TEST(GridDraw, OneScreenCostsTheSameWhateverTheRowCount) {
  auto callsFor = [](int rows, int top) {
    TTestGrid g;
    Layout(g);
    g.SetRowCount(rows);
    for (int r = top; r < top + 10; ++r) g.SetCells(1, r, "v" + std::to_string(r % 7));
    g.FocusCell(1, top);  // the same focused cell on both screens
    g.SetTopRow(top);
    int compared = 0;
    g.OnDrawCell = [&](TObject*, int, int, const TRect&, unsigned) { ++compared; };
    const auto calls = Painted(g);
    return std::make_pair(calls.size(), compared);
  };
  const auto small = callsFor(100, 1);
  const auto huge = callsFor(1000000, 999000);
  EXPECT_EQ(small, huge);
  EXPECT_LT(small.second, 60);
}

// A field of megabytes is measured and drawn only as far as a cell can show
// it (every repaint used to measure and draw the whole text: minutes for a
// 100 MB field); the cell keeps its whole text.
TEST(GridDraw, AHugeCellIsMeasuredAndDrawnOnlyAsFarAsItShows) {
  struct TCountingCanvas : TTestCanvas {
    size_t Measured = 0;
    TSize TextExtent(const std::string& text) override {
      Measured += text.size();
      return TTestCanvas::TextExtent(text);
    }
  };
  const size_t huge = size_t(10) << 20;
  std::string words;
  while (words.size() < huge) words += "ab ";
  std::string lines;
  while (lines.size() < huge) lines += "v\r\n";
  const struct {
    const char* Name;
    std::string Text;
    TMyAlign Align;
    T_Wordwrap Wrap;
  } cases[] = {
      {"one line", std::string(huge, 'x'), alLeft, ww_none},
      {"right-aligned", std::string(huge, 'x'), alRight, ww_none},
      {"ellipsis", std::string(huge, 'x'), alLeft, ww_ellipsis},
      {"word wrap", words, alLeft, ww_wordwrap},
      {"line breaks", lines, alLeft, ww_none},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.Name);
    TTestGrid g;
    Layout(g);
    g.SetCells(1, 1, c.Text);
    g.AlignCell(1, 1, c.Align);
    g.CellRecordSlot(1, 1).Wordwrap = c.Wrap;
    TCountingCanvas canvas;
    g.Paint(canvas, TRect{0, 0, g.ClientWidth(), g.ClientHeight()});
    EXPECT_LT(canvas.Measured, size_t(1) << 20);
    size_t drawn = 0;
    for (const std::string& call : canvas.Calls)
      if (call.rfind("Text ", 0) == 0) drawn += call.size();
    EXPECT_LT(drawn, size_t(1) << 20);
    EXPECT_EQ(g.Cells(1, 1).size(), c.Text.size());
  }
  // The start that shows is drawn as before.
  TTestGrid g;
  Layout(g);
  g.SetCells(1, 1, "abcdefghij" + std::string(huge, 'x'));
  g.CellRecordSlot(1, 1).Wordwrap = ww_ellipsis;
  EXPECT_TRUE(Has(Painted(g), "Text 33,23 \"a...\""));
  // Column auto-size measures as far as a cell shows too, and sizes the
  // column no wider than the view.
  EXPECT_EQ(g.CellTextExtent(1, 1).cx, int(kShownCellBytes) * 6 + 4);
  g.AutoSizeCol(1);
  EXPECT_EQ(g.ColWidths(1), g.AutoSizeLimit(1));
  EXPECT_LT(g.ColWidths(1), g.ClientWidth());
}

TEST(GridDraw, TheShownStartOfACellTextEndsAtACharacter) {
  EXPECT_EQ(ShownCellText("abc", 3), "abc");
  EXPECT_EQ(ShownCellText("abcd", 3), "abc");
  EXPECT_EQ(ShownCellText("a\xC3\xA9" "b", 2), "a");  // not half of "é"
  EXPECT_EQ(ShownCellText("a\xE2\x82\xAC", 3), "a");
  EXPECT_EQ(ShownCellText("a\xE2\x82\xAC", 4), "a\xE2\x82\xAC");
}

TEST(GridDraw, GeometryAndScrolling) {
  TTestGrid g;
  Layout(g);
  g.SetRowCount(1000);
  EXPECT_EQ(g.CellRect(1, 1), (TRect{31, 21, 61, 41}));
  EXPECT_EQ(g.MouseCoord(40, 30), (TPoint{1, 1}));
  EXPECT_EQ(g.VisibleRowCount(), 4);  // 120 high: header 21 + 4 x 21 = 105
  g.FocusCell(1, 500);
  EXPECT_EQ(g.TopRow(), 497);
  EXPECT_EQ(g.CellRect(1, 500).Top, 21 + 3 * 21);
  EXPECT_EQ(g.CellRect(1, 10), TRect{});
  EXPECT_EQ(g.MaxTopRow(), 996);
}

TEST(GridDraw, ScrollingColumnsIntoView) {
  TTestGrid g;
  Layout(g);
  g.SetColCount(100);
  g.SetColWidths(48, 60);
  EXPECT_EQ(g.VisibleColCount(), 5);  // 200 wide: record column 31 + 5 x 31 = 186
  g.FocusCell(50, 1);
  EXPECT_EQ(g.LeftCol(), 47);  // columns 47 to 50: 31 + 61 + 31 + 30 = 153 of the 169 beside it
  EXPECT_EQ(g.MaxLeftCol(), 95);
  g.FocusCell(3, 1);
  EXPECT_EQ(g.LeftCol(), 3);
}

// The scroll range of a grid with sizes at the ends of the int range, or
// with a billion columns and rows, comes out right and at once: the sizes
// are summed in 64 bits (an int sum overflowed, which the sanitizers
// report), and the columns of the default size are counted as a run (one
// by one, a billion columns took seconds at every size set).
TEST(GridDraw, ScrollRangeOfHugeSizesAndCounts) {
  constexpr int Billion = 1'000'000'000;
  struct TCase {
    const char* Name;
    int Count, DefaultSize, LineWidth, SetIndex, SetSize;
    int MaxFirst;  // MaxLeftCol and MaxTopRow, in a view 200 by 200
  };
  const TCase cases[] = {
      {"sizes near the int range", 10, 1'700'000'000, 1, -1, 0, 9},
      {"one size near the int range", 10, 30, 1, 9, 2'000'000'000, 9},
      {"a billion of no size", Billion, 0, 0, -1, 0, 1},
      // 99 of size 1 and their 98 lines fit in the 198 beside the fixed one.
      {"a billion of size 1", Billion, 1, 1, -1, 0, Billion - 99},
      {"a billion of no size, one too wide", Billion, 0, 0, 5, 250, 6},
  };
  for (const TCase& c : cases) {
    SCOPED_TRACE(c.Name);
    TTestGrid g;
    g.SetClientSize(200, 200);
    g.SetGridLineWidth(c.LineWidth);
    g.SetColCount(c.Count);
    g.SetRowCount(c.Count);
    g.SetDefaultColWidth(c.DefaultSize);
    g.SetDefaultRowHeight(c.DefaultSize);
    if (c.SetIndex >= 0) {
      g.SetColWidths(c.SetIndex, c.SetSize);
      g.SetRowHeights(c.SetIndex, c.SetSize);
    }
    EXPECT_EQ(g.MaxLeftCol(), c.MaxFirst);
    EXPECT_EQ(g.MaxTopRow(), c.MaxFirst);
  }
}
