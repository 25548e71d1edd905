// Cells, property records and structure of the grid.
#include <gtest/gtest.h>

#include "DelimitedText.h"
#include "TestGrid.h"

namespace {
// A grid of cols x rows whose cell (c, r) reads "c,r".
void Fill(TCellGridModel& g, int cols, int rows) {
  g.SetColCount(cols);
  g.SetRowCount(rows);
  for (int c = 0; c < cols; ++c)
    for (int r = 0; r < rows; ++r) g.SetCells(c, r, std::to_string(c) + "," + std::to_string(r));
}
}  // namespace

TEST(GridModel, CreatedWithItsDefaults) {
  TTestGrid g;
  EXPECT_EQ(g.Alignment(), alLeft);
  EXPECT_EQ(g.Wordwrap(), ww_none);
  EXPECT_TRUE(g.Editable());
  EXPECT_EQ(g.FixedColor(), clBtnFace);
  EXPECT_EQ(g.FixedBrush().Color(), clBtnFace);
  EXPECT_EQ(g.SelectedCellColor(), clActiveCaption);
  EXPECT_EQ(g.SelectedFontColor(), clWhite);
  EXPECT_TRUE(g.ShowCellHints());
  EXPECT_TRUE(g.SelectEditText());
  EXPECT_FALSE(g.EditMultiline());
  EXPECT_FALSE(g.AutoEditNextCell());
  EXPECT_EQ(g.NextCellEdit(), nc_rightdown);
  EXPECT_EQ(g.NextCellTab(), nc_rightdown);
  EXPECT_EQ(g.AfterLastCellEdit(), lc_newcolrow);
  EXPECT_EQ(g.AfterLastCellTab(), lc_first);
  EXPECT_TRUE(g.DrawSelection());
  EXPECT_FALSE(g.AutoAdjustLastCol());
  EXPECT_EQ(g.GridLineWidth(), 1);
  EXPECT_TRUE(g.ClipboardToSelection());
  EXPECT_FALSE(g.RespectEditable());
  EXPECT_FALSE(g.RedrawWhileScroll());
  EXPECT_EQ(g.HCol().Count(), 0);
  const TCellProperties fresh(&g);
  EXPECT_TRUE(fresh.IsDefault());
}

TEST(GridModel, CellsOutsideTheCountsKeepTheirText) {
  TTestGrid g;
  g.SetCells(7, 9, "far");
  EXPECT_EQ(g.Cells(7, 9), "far");
  g.SetRowCount(3);
  g.SetRowCount(12);
  EXPECT_EQ(g.Cells(7, 9), "far");
  g.ClearCells();
  EXPECT_EQ(g.Cells(7, 9), "");
  EXPECT_EQ(g.Cells(-1, 2), "");
}

TEST(GridModel, RewritingCellsKeepsOtherTexts) {
  TTestGrid g;
  // Texts of an imported file (kept in the file's own buffer) and texts
  // written one by one must both survive the compaction of the store.
  TTextLines lines("x,y\nimported,1\n");
  g.ImportLines(lines, '\t', TGridRect{-1, 60, -1, -1});
  Fill(g, 4, 50);
  // Many growing rewrites force the text buffer to compact.
  for (int i = 0; i < 2000; ++i) g.SetCells(1, 1, std::string(100 + i % 50, 'a' + i % 26));
  g.SetCells(2, 2, "short");
  EXPECT_EQ(g.Cells(2, 2), "short");
  EXPECT_EQ(g.Cells(3, 49), "3,49");
  EXPECT_EQ(g.Cells(0, 0), "0,0");
  EXPECT_EQ(g.Cells(1, 1).size(), 100u + 1999 % 50);
  EXPECT_EQ(g.Cells(1, 61), "imported");
  EXPECT_EQ(g.Cells(2, 60), "y");
}

// Texts filled apart (a worksheet read before the grid is touched) are
// taken over whole by an empty grid; a grid that holds texts keeps those
// the store does not replace.
TEST(GridModel, TakenTextsReplaceOnlyTheirOwnCells) {
  for (const bool bare : {true, false}) {
    TTestGrid g;
    if (!bare) Fill(g, 3, 3);
    TGridText read;
    read.Set(1, 1, "read");
    read.Set(4, 7, "far");
    g.TakeTexts(std::move(read));
    EXPECT_EQ(read.Get(1, 1), "");
    EXPECT_EQ(g.Cells(1, 1), "read");
    EXPECT_EQ(g.Cells(4, 7), "far");
    EXPECT_EQ(g.Cells(2, 2), bare ? "" : "2,2");
    EXPECT_EQ(g.Cells(0, 0), bare ? "" : "0,0");
  }
}

TEST(GridModel, PropertyResolutionOrder) {
  TTestGrid g;
  g.SetColCount(6);
  g.SetRowCount(6);
  // Column before row; the cell's own record before both.
  g.AlignCol(2, alCenter);
  g.AlignRow(3, alRight);
  EXPECT_EQ(g.CellAlignment(2, 3), alCenter);
  EXPECT_EQ(g.CellAlignment(4, 3), alRight);
  g.AlignCell(2, 3, alLeft);
  EXPECT_EQ(g.CellAlignment(2, 3), alLeft);
  // A header cell takes FixedAlignCol before FixedAlignRow; AlignCol does not apply.
  EXPECT_EQ(g.CellAlignment(2, 0), alLeft);
  g.FixedAlignRow(0, alRight);
  EXPECT_EQ(g.CellAlignment(2, 0), alRight);
  g.FixedAlignCol(2, alCenter);
  EXPECT_EQ(g.CellAlignment(2, 0), alCenter);
  // Grid defaults "not set" fall back to left and no wrap.
  g.SetAlignment(alDefault);
  g.SetWordwrap(ww_default);
  EXPECT_EQ(g.CellAlignment(5, 5), alLeft);
  EXPECT_EQ(g.CellWordwrap(5, 5), ww_none);
  g.CellRecordSlot(5, 5).Wordwrap = ww_ellipsis;
  EXPECT_EQ(g.CellWordwrap(5, 5), ww_ellipsis);
}

TEST(GridModel, EditabilityByColumnWithCellException) {
  TTestGrid g;
  g.SetColCount(5);
  g.SetRowCount(5);
  g.EditCol(2, false);
  g.EditCell(2, 3, true);
  for (int r = 1; r < 5; ++r) EXPECT_EQ(g.CellEditable(2, r), r == 3) << r;
  EXPECT_TRUE(g.CellEditable(1, 1));
  g.EditRow(4, false);
  EXPECT_FALSE(g.CellEditable(1, 4));
  EXPECT_FALSE(g.CellEditable(2, 4));  // the column record decides before the row
  g.SetEditable(false);
  EXPECT_FALSE(g.CellEditable(1, 1));
  EXPECT_TRUE(g.CellEditable(2, 3));
}

TEST(GridModel, FontsBrushesAndSelectionColours) {
  TTestGrid g;
  g.SetColCount(5);
  g.SetRowCount(5);
  // A header cell draws with the fixed-cell brush unless a record gives another.
  EXPECT_EQ(&g.CellBrush(2, 0), &g.FixedBrush());
  EXPECT_EQ(&g.CellFont(0, 3), &g.FixedFont());
  EXPECT_EQ(&g.CellBrush(2, 2), &g.GridBrush());
  g.BrushFixedCol(2).SetColor(clYellow);
  EXPECT_EQ(g.ColorCell(2, 0), clYellow);
  EXPECT_EQ(&g.CellBrush(2, 1), &g.GridBrush());  // fixed lists only for fixed cells
  // A created object copies the grid's font with its changed flag clear.
  g.Font().SetName("Courier New");
  TMyFont& f = g.FontCol(3);
  EXPECT_EQ(f.Name(), "Courier New");
  EXPECT_FALSE(f.Changed);
  const int before = g.Repaints;
  f.SetColor(clRed);
  EXPECT_TRUE(f.Changed);
  EXPECT_EQ(g.CellFont(3, 2).Color(), clRed);
  EXPECT_GT(g.Repaints + 1, before);  // hooked to the grid's repaint
  // Selection colours: cell, column, row; the fixed lists are not consulted.
  EXPECT_EQ(g.CellSelectedColor(1, 1), clActiveCaption);
  g.SelectedColorRow(1, clGreen);
  g.SelectedColorCol(1, clBlue);
  EXPECT_EQ(g.CellSelectedColor(1, 1), clBlue);
  EXPECT_EQ(g.CellSelectedColor(2, 1), clGreen);
  g.SelectedColorCell(1, 1, clAqua);
  EXPECT_EQ(g.CellSelectedColor(1, 1), clAqua);
  EXPECT_EQ(g.CellSelectedFontColor(1, 1), clWhite);
}

TEST(GridModel, RecordAssignCloneAndDefault) {
  TTestGrid g;
  TCellProperties& a = g.RecordSlot(g.PropCol, 1);
  a.Alignment = alRight;
  a.Editable = 2;
  g.FontCol(1).SetStyle(fsBold);
  std::unique_ptr<TCellProperties> copy = a.Clone();
  EXPECT_EQ(copy->Alignment, alRight);
  EXPECT_EQ(copy->Editable, 2);
  ASSERT_TRUE(copy->Font);
  EXPECT_EQ(copy->Font->Style(), unsigned(fsBold));
  EXPECT_TRUE(copy->Font->Changed);  // follows the source's flag
  EXPECT_NE(copy->Font.get(), a.Font.get());
  copy->AssignRecord(nullptr);
  EXPECT_TRUE(copy->IsDefault());
  EXPECT_FALSE(a.IsDefault());
}

TEST(GridModel, RemoveColShiftsRecordsHintsWidthsAndTexts) {
  TTestGrid g;
  Fill(g, 5, 3);
  for (int c = 0; c < 5; ++c) {
    g.SetColWidths(c, 10 + c);
    g.AlignCol(c, static_cast<TMyAlign>(c % 3));
    g.AlignCell(c, 1, static_cast<TMyAlign>((c + 1) % 3));
    g.FixedAlignCol(c, static_cast<TMyAlign>((c + 2) % 3));
  }
  g.HintCell.resize(5);
  g.HintCell[3] = {std::nullopt, std::string("hint 3")};
  g.SetCol(4);
  g.RemoveCol(2);
  EXPECT_EQ(g.ColCount(), 4);
  EXPECT_EQ(Dump(g, 0, 0, 3, 0), "0,0|1,0|3,0|4,0\n");
  EXPECT_EQ(g.ColWidths(2), 13);
  EXPECT_EQ(g.ColWidths(3), 14);
  EXPECT_EQ(g.PropCol[2]->Alignment, static_cast<TMyAlign>(3 % 3));
  EXPECT_EQ(g.CellRecord(3, 1)->Alignment, static_cast<TMyAlign>(5 % 3));
  EXPECT_EQ(g.CellHint(2, 1), "hint 3");
  // The fixed list is never shifted.
  EXPECT_EQ(g.PropFixedCol[2]->Alignment, static_cast<TMyAlign>(4 % 3));
  EXPECT_EQ(g.Col(), 3);
  // The texts of the old last column are gone, not just hidden.
  g.SetColCount(5);
  EXPECT_EQ(g.Cells(4, 0), "");
  // Fixed, out-of-range and last non-fixed columns are ignored.
  TTestGrid two;
  two.SetColCount(2);
  two.SetCells(1, 1, "x");
  two.RemoveCol(1);
  two.RemoveCol(0);
  two.RemoveCol(5);
  EXPECT_EQ(two.ColCount(), 2);
  EXPECT_EQ(two.Cells(1, 1), "x");
}

TEST(GridModel, InsertAndRemoveRows) {
  TTestGrid g;
  Fill(g, 3, 5);
  g.AlignRow(2, alCenter);
  g.AlignCell(1, 2, alRight);
  g.FixedAlignRow(2, alRight);
  g.SetRow(3);
  // Inserting before the current row keeps the same cell current.
  g.InsertRow(2);
  EXPECT_EQ(g.RowCount(), 6);
  EXPECT_EQ(g.Row(), 4);
  EXPECT_EQ(Dump(g, 1, 1, 1, 5), "1,1\n\n1,2\n1,3\n1,4\n");
  EXPECT_EQ(g.PropRow[3]->Alignment, alCenter);
  EXPECT_EQ(g.CellRecord(1, 3)->Alignment, alRight);
  EXPECT_EQ(g.PropFixedRow[2]->Alignment, alRight);
  // An insert before the fixed rows goes to the first non-fixed row.
  g.InsertRow(0);
  EXPECT_EQ(g.Cells(1, 0), "1,0");
  EXPECT_EQ(g.Cells(1, 1), "");
  g.RemoveRow(1);
  g.RemoveRow(2);
  EXPECT_EQ(Dump(g, 1, 0, 1, 4), "1,0\n1,1\n1,2\n1,3\n1,4\n");
  EXPECT_EQ(g.PropRow[2]->Alignment, alCenter);
}

// Blank-row removal takes every flagged row out in one pass; it must leave
// the grid exactly as removing them one by one from the bottom does.
TEST(GridModel, RemoveRowsMatchesRemovingOneByOne) {
  struct Case {
    const char* Name;
    std::vector<char> Flags;
    int CurrentRow;
  } cases[] = {
      {"scattered", {0, 1, 0, 1, 1, 0, 0, 1}, 6},
      {"current row removed", {0, 0, 1, 1, 0, 0, 0, 0}, 3},
      {"every data row", {0, 1, 1, 1, 1, 1, 1, 1}, 4},
      {"fixed row flagged", {1, 0, 0, 1, 0, 0, 0, 0}, 1},
      {"nothing", {}, 2},
  };
  for (const auto& c : cases) {
    TTestGrid bulk, single;
    for (TTestGrid* g : {&bulk, &single}) {
      Fill(*g, 3, 8);
      g->AlignRow(5, alCenter);
      g->AlignCell(2, 6, alRight);
      g->SetRow(c.CurrentRow);
    }
    bulk.RemoveRows(c.Flags);
    for (int r = static_cast<int>(c.Flags.size()) - 1; r >= 0; --r)
      if (c.Flags[r]) single.RemoveRow(r);
    EXPECT_EQ(bulk.RowCount(), single.RowCount()) << c.Name;
    EXPECT_EQ(Dump(bulk, 0, 0, 2, bulk.RowCount() - 1), Dump(single, 0, 0, 2, single.RowCount() - 1)) << c.Name;
    EXPECT_EQ(bulk.Row(), single.Row()) << c.Name;
    for (int r = 0; r < single.RowCount(); ++r) {
      EXPECT_EQ(bulk.RecordAt(bulk.PropRow, r) != nullptr, single.RecordAt(single.PropRow, r) != nullptr)
          << c.Name << " row " << r;
      EXPECT_EQ(bulk.CellRecord(2, r) != nullptr, single.CellRecord(2, r) != nullptr) << c.Name << " row " << r;
    }
  }
}

TEST(GridModel, ExchangeRowsAndColumnsSwapRecordsNotFixedLists) {
  TTestGrid g;
  Fill(g, 4, 4);
  g.AlignRow(1, alCenter);
  g.AlignCell(2, 3, alRight);
  g.FixedAlignRow(1, alRight);
  g.SetRow(1);
  g.ExchangeRows(1, 3);
  EXPECT_EQ(Dump(g, 0, 1, 3, 1), "0,3|1,3|2,3|3,3\n");
  EXPECT_EQ(g.RecordAt(g.PropRow, 3)->Alignment, alCenter);
  EXPECT_EQ(g.RecordAt(g.PropRow, 1), nullptr);
  EXPECT_EQ(g.CellRecord(2, 1)->Alignment, alRight);
  EXPECT_EQ(g.PropFixedRow[1]->Alignment, alRight);
  EXPECT_EQ(g.Row(), 3);
  g.ExchangeCols(1, 2);
  EXPECT_EQ(Dump(g, 1, 1, 2, 1), "2,3|1,3\n");
  EXPECT_EQ(g.CellRecord(1, 1)->Alignment, alRight);
}

TEST(GridModel, MoveColumnCarriesEverything) {
  TTestGrid g;
  Fill(g, 5, 2);
  g.SetColWidths(1, 11);
  g.AlignCol(1, alCenter);
  g.MoveColumn(1, 3);
  EXPECT_EQ(Dump(g, 0, 0, 4, 0), "0,0|2,0|3,0|1,0|4,0\n");
  EXPECT_EQ(g.ColWidths(3), 11);
  EXPECT_EQ(g.ColWidths(1), g.DefaultColWidth());
  EXPECT_EQ(g.PropCol[3]->Alignment, alCenter);
  g.MoveRow(1, 0);
  EXPECT_EQ(g.Cells(0, 0), "0,1");
}

TEST(GridModel, HeadersFromStringLists) {
  TTestGrid g;
  g.SetColCount(4);
  g.SetRowCount(4);
  g.SetCells(3, 0, "old");
  TStringList h;
  h.Add("Plotting value");
  h.Add("Model variable");
  g.SetHCol(h);
  EXPECT_EQ(Dump(g, 0, 0, 3, 0), "Plotting value|Model variable||\n");
  TStringList rows;
  rows.Add("one");
  g.SetHRow(rows);
  EXPECT_EQ(Dump(g, 0, 1, 0, 3), "one\n\n\n");
  EXPECT_EQ(g.Cells(0, 0), "Plotting value");
}

TEST(GridModel, AutoSizeAndLastColumn) {
  TTestGrid g;  // fixed metrics: 10 points at 96 ppi = 13 px lines, 6 px per character
  g.SetColCount(3);
  g.SetRowCount(3);
  g.SetCells(1, 1, "abc");
  g.SetCells(1, 2, "abcdefgh");
  g.AutoSizeColumns();
  EXPECT_EQ(g.ColWidths(1), 8 * 6 + 4);
  EXPECT_EQ(g.ColWidths(2), 0);  // all-empty column
  EXPECT_EQ(g.ColWidths(0), 0);
  // The last column fills the client; wider columns leave it alone.
  g.SetColWidths(0, 20);
  g.SetColWidths(1, 30);
  g.SetClientSize(200, 100);
  g.SetAutoAdjustLastCol(true);
  EXPECT_EQ(g.ColWidths(2), 200 - 50 - 3);
  g.SetColWidths(1, 300);
  g.SetColWidths(2, 40);
  g.SetClientSize(210, 100);
  EXPECT_EQ(g.ColWidths(2), 40);
  // A client narrower than the other columns never gives the last one a
  // negative width.
  g.SetColWidths(2, 10);
  for (int width : {0, 1, 49, 50, 51}) {
    g.SetClientSize(width, 100);
    EXPECT_GE(g.ColWidths(2), 0) << width;
  }
}

// A huge cell sizes its column to the view at most, so the column's edge
// can still be taken with the mouse once the column is scrolled to the left.
TEST(GridModel, AutoSizeKeepsAColumnWithinTheView) {
  TTestGrid g;
  g.SetOptions(DefaultGridOptions | goColSizing);
  g.SetColCount(4);
  g.SetRowCount(3);
  g.SetCells(0, 1, "1");
  g.SetCells(1, 1, "short");
  g.SetCells(2, 1, std::string(20000, 'x'));
  g.SetClientSize(400, 200);
  g.AutoSizeColumns();
  const int room = 400 - g.ColWidths(0) - 2 * g.GridLineWidth();
  EXPECT_EQ(g.ColWidths(2), room);
  EXPECT_EQ(g.ColWidths(1), 5 * 6 + 4);
  g.SetLeftCol(2);
  const TRect header = g.CellRect(2, 0);
  ASSERT_LE(header.Right, g.ClientWidth());
  g.MouseDown(TMouseButton::mbLeft, 0, header.Right - 1, 5);
  g.MouseMove(0, header.Right - 101, 5);
  g.MouseUp(TMouseButton::mbLeft, 0, header.Right - 101, 5);
  EXPECT_EQ(g.ColWidths(2), room - 100);
}
