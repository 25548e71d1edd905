// Next-cell rules, the in-place editing protocol, keys, clipboard and sorting.
#include <gtest/gtest.h>

#include <cstdio>
#include <pthread.h>

#include <random>

#include <functional>

#include "ModalUI.h"
#include "TestGrid.h"
#include "TestModalUI.h"

namespace {
// A grid in editing mode whose events are logged as "before 2,3" etc.
struct TEditing {
  TTestGrid g;
  std::vector<std::string> log;
  bool accept = true;

  TEditing() {
    auto logged = [this](const char* what) {
      return [this, what](TObject*, int c, int r) {
        log.push_back(std::string(what) + " " + std::to_string(c) + "," + std::to_string(r));
      };
    };
    g.OnBeforeEdit = logged("before");
    g.OnAfterEdit = logged("after");
    g.OnCancelEdit = logged("cancel");
    g.OnValidateEdit = [this](TObject*, int c, int r, bool& ok) {
      log.push_back("validate " + std::to_string(c) + "," + std::to_string(r));
      ok = accept;
    };
    g.SetOptions(DefaultGridOptions | goEditing | goAlwaysShowEditor | goTabs);
  }
  // Moves to a cell and forgets what the move logged.
  void StartAt(int c, int r) {
    g.FocusCell(c, r);
    g.DispatchPostedMessages();
    log.clear();
  }
};
}  // namespace

TEST(NextCell, StepsWrapsAndEndRules) {
  struct Case {
    T_nextcell dir;
    T_lastcell rule;
    int col, row;
    int toCol, toRow;
    int cols, rows;  // counts afterwards
  } cases[] = {
      // 4 x 4 grid, one fixed row and column.
      {nc_rightdown, lc_stop, 2, 2, 3, 2, 4, 4},
      {nc_rightdown, lc_stop, 3, 2, 1, 3, 4, 4},
      {nc_rightdown, lc_newcolrow, 3, 3, 1, 4, 4, 5},
      {nc_rightdown, lc_stop, 3, 3, -1, -1, 4, 4},
      {nc_rightdown, lc_first, 3, 3, 1, 1, 4, 4},
      {nc_downright, lc_stop, 2, 3, 3, 1, 4, 4},
      {nc_downright, lc_newcolrow, 3, 3, 4, 1, 5, 4},
      {nc_downright, lc_first, 3, 3, 1, 1, 4, 4},
      {nc_leftdown, lc_stop, 1, 2, 3, 3, 4, 4},
      {nc_leftdown, lc_newcolrow, 1, 3, 3, 4, 4, 5},
      {nc_leftdown, lc_first, 1, 3, 3, 1, 4, 4},
      {nc_downleft, lc_stop, 2, 3, 1, 1, 4, 4},
      {nc_downleft, lc_newcolrow, 1, 3, 1, 1, 5, 4},
      {nc_downleft, lc_first, 1, 3, 3, 1, 4, 4},
      {nc_leftup, lc_stop, 1, 2, 3, 1, 4, 4},
      {nc_leftup, lc_newcolrow, 1, 1, 3, 1, 4, 5},
      {nc_leftup, lc_first, 1, 1, 3, 3, 4, 4},
      {nc_upleft, lc_stop, 2, 1, 1, 3, 4, 4},
      {nc_upleft, lc_newcolrow, 1, 1, 1, 3, 5, 4},
      {nc_upleft, lc_first, 1, 1, 3, 3, 4, 4},
      {nc_rightup, lc_stop, 3, 2, 1, 1, 4, 4},
      {nc_rightup, lc_newcolrow, 3, 1, 1, 1, 4, 5},
      {nc_rightup, lc_first, 3, 1, 1, 3, 4, 4},
      {nc_upright, lc_stop, 2, 1, 3, 3, 4, 4},
      {nc_upright, lc_newcolrow, 3, 1, 4, 3, 5, 4},
      {nc_upright, lc_first, 3, 1, 1, 3, 4, 4},
  };
  for (const Case& c : cases) {
    TTestGrid g;
    g.SetColCount(4);
    g.SetRowCount(4);
    int col = c.col, row = c.row;
    g.NextCell(c.dir, c.rule, col, row);
    EXPECT_EQ(col, c.toCol) << int(c.dir) << "/" << int(c.rule) << " from " << c.col << "," << c.row;
    EXPECT_EQ(row, c.toRow) << int(c.dir) << "/" << int(c.rule) << " from " << c.col << "," << c.row;
    EXPECT_EQ(g.ColCount(), c.cols);
    EXPECT_EQ(g.RowCount(), c.rows);
  }
  TTestGrid g;
  int col = 4, row = 4;
  g.NextCell(nc_rightdown, lc_exit, col, row);
  EXPECT_EQ(col, -1);
  EXPECT_EQ(g.FocusMovedOn, 1);
}

TEST(NextCell, NextEditableCellSkipsReadOnlyCells) {
  TTestGrid g;
  g.EditCol(2, false);
  g.EditCol(3, false);
  int col = 1, row = 1;
  g.NextEditableCell(col, row);
  EXPECT_EQ(col, 4);
  EXPECT_EQ(row, 1);
  // Nothing editable anywhere: the walk comes back to where it started.
  TTestGrid none;
  none.SetEditable(false);
  none.SetAfterLastCellEdit(lc_first);
  col = 2;
  row = 2;
  none.NextEditableCell(col, row);
  EXPECT_EQ(col, 2);
  EXPECT_EQ(row, 2);
}

// The walks for the next editable cell and the next tab stop used to run
// forever when they started in a fixed cell of a grid with nothing to stop
// at; they are bounded and end.
TEST(NextCell, WalksFromAFixedCellEndWithNothingToStopAt) {
  for (const T_lastcell rule : {lc_first, lc_stop, lc_newcolrow}) {
    TTestGrid none;
    none.SetEditable(false);
    none.SetAfterLastCellEdit(rule);
    int col = 0, row = 0;
    none.NextEditableCell(col, row);  // returns: the test would hang otherwise
    EXPECT_LE(none.RowCount(), 6) << rule;  // at most one row appended
  }
  TEditing e;
  for (int c = 0; c < e.g.ColCount(); ++c) e.g.SetTabStops(c, false);
  e.g.FocusCell(1, 1);
  int key = vkTab;
  e.g.KeyDown(key, 0);
  key = vkTab;
  e.g.KeyDown(key, ssShift);
  EXPECT_GE(e.g.Col(), 0);
}

TEST(InplaceEdit, EnterInTheLastCellAppendsARowAndContinues) {
  TEditing e;
  e.g.SetAutoEditNextCell(true);
  e.StartAt(4, 4);
  EXPECT_TRUE(e.g.Visible);
  e.g.Type("x");
  e.g.EditorKey(13);
  e.g.DispatchPostedMessages();
  EXPECT_EQ(e.g.RowCount(), 6);
  EXPECT_EQ(e.g.Col(), 1);
  EXPECT_EQ(e.g.Row(), 5);
  EXPECT_TRUE(e.g.Visible);
  EXPECT_EQ(e.g.Editor().Col, 1);
  EXPECT_EQ(e.g.Editor().Row, 5);
  EXPECT_TRUE(e.g.Editing());
  EXPECT_EQ(e.g.Cells(4, 4), "x");
  EXPECT_EQ(e.log, (std::vector<std::string>{"validate 4,4", "after 4,4", "before 1,5"}));
}

TEST(InplaceEdit, RefusedValidationKeepsTheUserInTheCell) {
  TEditing e;
  e.g.SetAutoEditNextCell(true);
  e.g.SetCells(2, 2, "12");
  e.StartAt(2, 2);
  e.g.Type("1x");
  e.accept = false;
  e.g.EditorKey(13);
  e.g.DispatchPostedMessages();
  EXPECT_EQ(e.g.Col(), 2);
  EXPECT_EQ(e.g.Row(), 2);
  EXPECT_TRUE(e.g.Visible);
  EXPECT_TRUE(e.g.Editing());
  for (const auto& s : e.log) EXPECT_EQ(s.rfind("after", 0), std::string::npos) << s;
  // Escape still brings back the text the cell had before the edit.
  e.g.EditorKey(27);
  e.g.DispatchPostedMessages();
  EXPECT_EQ(e.g.Cells(2, 2), "12");
}

TEST(InplaceEdit, EscapeRestoresAndCancels) {
  TEditing e;
  e.g.SetCells(3, 2, "old");
  e.StartAt(3, 2);
  EXPECT_EQ(e.g.EditText, "old");
  e.g.Type("new");
  EXPECT_EQ(e.g.Cells(3, 2), "new");
  e.g.EditorKey(27);
  e.g.DispatchPostedMessages();
  EXPECT_EQ(e.g.Cells(3, 2), "old");
  EXPECT_EQ(e.g.EditText, "old");
  EXPECT_FALSE(e.g.Editing());
  EXPECT_EQ(e.log, (std::vector<std::string>{"cancel 3,2"}));
  // Escape in a cell of row 0 of a grid without fixed rows restores that
  // cell's own text, not another's.
  TEditing f;
  f.g.SetFixedRows(0);
  f.g.SetFixedCols(0);
  f.g.SetCells(0, 0, "mine");
  f.StartAt(0, 0);
  f.g.Type("typed");
  f.g.EditorKey(27);
  EXPECT_EQ(f.g.Cells(0, 0), "mine");
}

TEST(InplaceEdit, LeavingACellEndsItsEdit) {
  TEditing e;
  e.StartAt(1, 1);
  e.g.Type("5");
  e.g.FocusCell(2, 1);
  e.g.DispatchPostedMessages();
  EXPECT_EQ(e.log, (std::vector<std::string>{"before 2,1", "validate 1,1", "after 1,1"}));
  // Focus leaving the grid with a refused edit takes the focus back.
  e.accept = false;
  e.g.Type("bad");
  EXPECT_TRUE(e.g.FocusLeaving());
  EXPECT_EQ(e.g.FocusTaken, 1);
  EXPECT_TRUE(e.g.Visible);
  e.accept = true;
  EXPECT_FALSE(e.g.FocusLeaving());
  EXPECT_FALSE(e.g.EditorMode());
}

// The selection the editor had when the focus left comes back with the
// focus, once, and only to the same cell still holding the same text; a
// selection kept longer came back on later cells, so a typed value replaced
// part of another ("4.125" retyped as 5 became 4.15).
TEST(InplaceEdit, TheFocusBringsBackAnEditorSelectionOnlyToItsOwnEdit) {
  struct TCase {
    const char* Name;
    std::function<void(TEditing&)> Meanwhile;  // while the focus is away
    int Start, Length;                          // the selection then
  };
  const TCase cases[] = {
      {"the same cell and text", [](TEditing&) {}, 3, 2},
      {"another cell", [](TEditing& e) { e.g.FocusCell(3, 2); }, 0, 6},
      {"the text changed", [](TEditing& e) { e.g.SetCells(2, 2, "12.345"); }, 0, 6},
      {"a click on the cell",
       [](TEditing& e) {
         const TRect r = e.g.CellRect(2, 2);
         e.g.MouseDown(TMouseButton::mbLeft, 0, r.Left + 2, r.Top + 2);
       },
       0, 5},
  };
  for (const TCase& c : cases) {
    SCOPED_TRACE(c.Name);
    TEditing e;
    e.g.SetClientSize(400, 300);
    e.g.SetCells(2, 2, "4.125");
    e.g.SetCells(3, 2, "12.345");
    e.StartAt(2, 2);
    e.g.SelStart = 3;
    e.g.SelLength = 2;
    e.g.HasFocus = false;
    EXPECT_FALSE(e.g.FocusLeaving());
    c.Meanwhile(e);
    e.g.HasFocus = true;
    e.g.FocusEntered();
    e.g.DispatchPostedMessages();
    ASSERT_TRUE(e.g.Visible);
    EXPECT_EQ(e.g.SelStart, c.Start);
    EXPECT_EQ(e.g.SelLength, c.Length);
    // Once: the next return of the focus shows the whole text selected.
    e.g.HideEditor();
    e.g.FocusEntered();
    e.g.DispatchPostedMessages();
    ASSERT_TRUE(e.g.Visible);
    EXPECT_EQ(e.g.SelStart, 0);
    EXPECT_EQ(e.g.SelLength, int(e.g.EditText.size()));
  }
}

// A key that commits a value typed in the last row moves into a new row
// (which goes again when it is left empty), never onto the value just
// typed; from an untouched last cell it stays, its edit ended.
TEST(InplaceEdit, KeysPastTheLastRowAddARowOnlyForATypedValue) {
  for (const int key : {int(vkDown), int(vkTab), int(vkReturn)}) {
    SCOPED_TRACE(key);
    TEditing e;
    e.g.SetAutoEditNextCell(true);
    e.g.SetNextCellEdit(nc_downright);
    e.g.SetAfterLastCellTab(lc_stop);
    std::vector<int> added;
    e.g.OnRowAdded = [&](TObject*, int, int row) { added.push_back(row); };
    const auto press = [&] {
      if (key == vkReturn) {
        e.g.EditorKey(13);
      } else {
        int k = key;
        e.g.KeyDown(k, 0);
      }
      e.g.DispatchPostedMessages();
    };
    e.StartAt(4, 4);
    press();  // untouched: stays, the edit ended
    EXPECT_EQ(e.g.RowCount(), 5);
    EXPECT_EQ(e.g.Row(), 4);
    EXPECT_EQ(e.g.Col(), 4);
    EXPECT_FALSE(e.g.Editor().Started);
    e.g.ShowEditor();
    e.g.Type("5.5");
    press();
    EXPECT_EQ(e.g.RowCount(), 6);
    EXPECT_EQ(e.g.Row(), 5);
    EXPECT_EQ(e.g.Col(), key == vkTab ? 1 : 4);
    EXPECT_EQ(added, std::vector<int>{5});
    EXPECT_EQ(e.g.Cells(4, 4), "5.5");
    EXPECT_EQ(e.g.DataRowCount(), 5);  // no record while nothing is typed in it
    // Left empty, the new row goes; with a value it stays.
    e.g.FocusCell(2, 2);
    e.g.DispatchPostedMessages();
    EXPECT_EQ(e.g.RowCount(), 5);
    e.g.FocusCell(4, 4);
    e.g.DispatchPostedMessages();
    e.g.ShowEditor();
    e.g.Type("6");
    press();
    e.g.ShowEditor();
    e.g.Type("7");
    e.g.FocusCell(2, 2);
    e.g.DispatchPostedMessages();
    EXPECT_EQ(e.g.RowCount(), 6);
    EXPECT_EQ(e.g.DataRowCount(), 6);
    EXPECT_EQ(e.g.Cells(key == vkTab ? 1 : 4, 5), "7");
  }
}

TEST(InplaceEdit, TypingOpensTheEditorOnlyOnEditableCells) {
  TTestGrid g;
  g.SetOptions(DefaultGridOptions | goEditing);
  g.FocusCell(2, 2);
  EXPECT_FALSE(g.Visible);
  EXPECT_TRUE(g.KeyPress(U'7'));
  EXPECT_TRUE(g.Visible);
  g.HideEditor();
  g.EditCell(3, 2, false);
  g.FocusCell(3, 2);
  EXPECT_FALSE(g.KeyPress(U'7'));
  EXPECT_FALSE(g.Visible);
}

TEST(GridKeys, TabWrapsToTheFirstAndShiftTabToTheLastCell) {
  TEditing e;
  e.StartAt(4, 4);
  int key = vkTab;
  EXPECT_TRUE(e.g.KeyDown(key, 0));
  EXPECT_EQ(e.g.Col(), 1);
  EXPECT_EQ(e.g.Row(), 1);
  key = vkTab;
  e.g.KeyDown(key, ssShift);
  EXPECT_EQ(e.g.Col(), 4);
  EXPECT_EQ(e.g.Row(), 4);
  // Columns that are not tab stops are stepped over.
  e.g.SetTabStops(2, false);
  e.g.FocusCell(1, 1);
  key = vkTab;
  e.g.KeyDown(key, 0);
  EXPECT_EQ(e.g.Col(), 3);
}

TEST(GridKeys, ArrowsAndRangeSelection) {
  TTestGrid g;
  g.SetColCount(10);
  g.SetRowCount(10);
  g.FocusCell(2, 2);
  int key = vkDown;
  g.KeyDown(key, ssShift);
  key = vkRight;
  g.KeyDown(key, ssShift);
  EXPECT_EQ(g.Selection(), (TGridRect{2, 2, 3, 3}));
  key = vkEnd;
  g.KeyDown(key, ssCtrl);
  EXPECT_EQ(g.Row(), 9);
  EXPECT_EQ(g.Selection(), (TGridRect{3, 9, 3, 9}));
  // OnKeyDown sees the key first and may swallow it.
  g.OnKeyDown = [](TObject*, int& k, unsigned) { k = 0; };
  key = vkUp;
  g.KeyDown(key, 0);
  EXPECT_EQ(g.Row(), 9);
}

TEST(Clipboard, PasteIntoASelectionChecksItsShape) {
  TTestModalUI ui;
  const std::string copyText = "a\tb\tc\r\nd\te\tf\r\n";  // as the grid's own copy writes it
  struct Case {
    const char* name;
    std::string text;
    TGridRect selection;
    bool fits;
  } cases[] = {
      {"3 x 2 selection", copyText, {1, 1, 3, 2}, true},
      {"2 x 2 selection", copyText, {1, 1, 2, 2}, false},
      {"without the final line end", "a\tb\tc\r\nd\te\tf", {1, 1, 3, 2}, false},
      {"LF line ends", "a\tb\tc\nd\te\tf\n", {1, 1, 3, 2}, true},
      {"CR line ends", "a\tb\tc\rd\te\tf\r", {1, 1, 3, 2}, true},
  };
  for (const Case& c : cases) {
    TTestGrid g;
    g.Clipboard = c.text;
    g.SetSelection(c.selection);
    ui.Messages.clear();
    g.ClipboardPaste();
    if (c.fits) {
      EXPECT_TRUE(ui.Messages.empty()) << c.name;
      EXPECT_EQ(Dump(g, 1, 1, 3, 2), "a|b|c\nd|e|f\n") << c.name;
    } else {
      ASSERT_EQ(ui.Messages.size(), 1u) << c.name;
      EXPECT_EQ(ui.Messages[0].Text, "Cut and paste sizes are different");
      EXPECT_EQ(ui.Messages[0].Kind, TMsgDlgType::mtError);
      EXPECT_EQ(ui.Messages[0].Buttons, unsigned(mbOK));
      EXPECT_EQ(Dump(g, 1, 1, 3, 2), "||\n||\n") << c.name;
    }
  }
}

TEST(Clipboard, PasteStartsAndGrows) {
  TTestModalUI ui;
  // Without ClipboardToSelection the paste starts in the header row.
  TTestGrid g;
  g.SetClipboardToSelection(false);
  g.SetSelection(TGridRect{3, 3, 3, 3});
  g.Clipboard = "x\t\tz\r\n";
  g.ClipboardPaste();
  EXPECT_EQ(Dump(g, 1, 0, 3, 0), "x||z\n");  // two TABs leave the middle cell empty
  // A single column pasted below the last row grows the grid for every line.
  TTestGrid h;
  h.SetRowCount(3);
  h.SetSelection(TGridRect{1, 2, 1, 2});
  h.Clipboard = "1\n2\n3\n4\n";
  h.ClipboardPaste();
  EXPECT_EQ(h.RowCount(), 6);
  EXPECT_EQ(Dump(h, 1, 2, 1, 5), "1\n2\n3\n4\n");
  // More fields than columns add columns.
  TTestGrid w;
  w.SetSelection(TGridRect{4, 1, 4, 1});
  w.Clipboard = "p\tq\tr";
  w.ClipboardPaste();
  EXPECT_EQ(w.ColCount(), 7);
  EXPECT_EQ(w.Cells(6, 1), "r");
  // An empty line empties its cell; a NUL ends the text.
  TTestGrid n;
  n.SetCells(1, 2, "old");
  n.SetSelection(TGridRect{1, 1, 1, 1});
  n.Clipboard = std::string("a\r\n\rb\0c\nd", 9);
  n.ClipboardPaste();
  EXPECT_EQ(Dump(n, 1, 1, 1, 4), "a\n\nb\n\n");
  EXPECT_EQ(n.RowCount(), 5);
  // No text on the clipboard: nothing happens.
  TTestGrid e;
  e.ClipboardPaste();
  EXPECT_EQ(e.RowCount(), 5);
  EXPECT_TRUE(ui.Messages.empty());
}

// A spreadsheet quotes a copied cell that holds a TAB, a line end or a
// quote; the paste reads such fields as the delimited reader reads quoted
// fields, and the grid's own copy quotes a cell that starts with a quote.
// A TAB or a line break inside a quoted field went into the cell, where
// "2.5" with its line break showed 2.5 and was not numeric: they become
// blanks, none left at the ends.
TEST(Clipboard, QuotedFieldsArePastedWithoutTheirQuotes) {
  TTestModalUI ui;
  struct Case {
    const char* name;
    std::string text;
    std::string cells;  // rows 1 and 2, columns 1 and 2
  } cases[] = {
      {"a comma and a blank", "\"x, y\"\r\n", "x, y|\n|\n"},
      {"doubled quotes", "\"\"\"x, y\"\"\"\tb\r\n", "\"x, y\"|b\n|\n"},
      {"a TAB inside", "\"a\tb\"\tc\r\nd\te\r\n", "a b|c\nd|e\n"},
      {"line ends inside", "\"one\r\ntwo\"\tz\nnext\r\n", "one two|z\nnext|\n"},
      {"one number with its line break", "\"2.5\r\n\"\r\n", "2.5|\n|\n"},
      {"a number with its line break", "\"2.5\n\"\t\"\t3\r\n\"\r\n", "2.5|3\n|\n"},
      {"an empty quoted field", "\"\"\tq\r\n", "|q\n|\n"},
      {"a quote inside a field", "say \"hi\"\t\"ok\"\r\n", "say \"hi\"|ok\n|\n"},
      {"a quote that never closes", "\"open\tb\r\nc\td\r\n", "\"open|b\nc|d\n"},
  };
  for (const Case& c : cases) {
    TTestGrid g;
    g.SetSelection(TGridRect{1, 1, 1, 1});
    g.Clipboard = c.text;
    g.ClipboardPaste();
    EXPECT_EQ(Dump(g, 1, 1, 2, 2), c.cells) << c.name;
    EXPECT_EQ(g.RowCount(), 5) << c.name;
  }
  // The shape of a multi-cell selection counts only the separating TABs
  // and line ends.
  TTestGrid s;
  s.SetSelection(TGridRect{1, 1, 2, 2});
  s.Clipboard = "\"a\tb\"\tc\r\n\"d\r\ne\"\tf\r\n";
  s.ClipboardPaste();
  EXPECT_TRUE(ui.Messages.empty());
  EXPECT_EQ(Dump(s, 1, 1, 2, 2), "a b|c\nd e|f\n");
  // Copied and pasted back, a cell that starts with a quote keeps it.
  TTestGrid r;
  r.SetCells(1, 1, "\"Alder\" site");
  r.SetCells(2, 1, "plain \"quoted\"");
  r.SetSelection(TGridRect{1, 1, 2, 1});
  r.ClipboardCopy();
  EXPECT_EQ(r.Clipboard, "\"\"\"Alder\"\" site\"\tplain \"quoted\"\r\n");
  r.SetSelection(TGridRect{1, 2, 2, 2});
  r.ClipboardPaste();
  EXPECT_EQ(Dump(r, 1, 2, 2, 2), "\"Alder\" site|plain \"quoted\"\n");
  EXPECT_TRUE(ui.Messages.empty());
}

TEST(Clipboard, EditorTakesASingleLinePaste) {
  TEditing e;
  e.StartAt(2, 2);
  e.g.EditorHasFocus = true;
  e.g.Clipboard = "12.5";
  e.g.ClipboardPaste();
  EXPECT_EQ(e.g.EditorActions, (std::vector<std::string>{"paste"}));
  // Several lines go to the grid even while the editor has the focus.
  e.g.Clipboard = "1\r\n2\r\n";
  e.g.ClipboardPaste();
  EXPECT_EQ(e.g.EditorActions.size(), 1u);
  EXPECT_EQ(e.g.Cells(2, 3), "2");
}

// A copied cell pasted onto several selected cells was refused as "Cut
// and paste sizes are different": one value fills the selection, quoted
// or not, with or without its line end; a block still has to fit.
TEST(Clipboard, OneValuePastedOntoASelectionFillsIt) {
  TTestModalUI ui;
  const struct {
    const char* Clip;
    const char* Filled;  // nullptr: the sizes message
  } cases[] = {
      {"9.99\r\n", "9.99"},
      {"9.99", "9.99"},
      {"\"a b\"\r\n", "a b"},
      {"9.99\r\n\r\n", nullptr},
      {"1\t2\r\n", nullptr},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.Clip);
    TTestGrid g;
    g.SetCells(3, 3, "keep");
    g.Clipboard = c.Clip;
    g.SetSelection(TGridRect{1, 1, 2, 2});
    ui.Messages.clear();
    g.ClipboardPaste();
    if (c.Filled) {
      const std::string f = c.Filled;
      EXPECT_EQ(Dump(g, 1, 1, 3, 3), f + "|" + f + "|\n" + f + "|" + f + "|\n||keep\n");
      EXPECT_TRUE(ui.Messages.empty());
    } else {
      EXPECT_EQ(ui.MessageTexts(), std::vector<std::string>{"Cut and paste sizes are different"});
      EXPECT_EQ(Dump(g, 1, 1, 2, 2), "|\n|\n");
    }
  }
}

// A block pasted into the editor while its value was being edited (F2,
// the caret moved) overwrote the cells to the right and below without a
// word. One value goes into the text at the caret; a block asks first,
// No the default. An editor untouched since it opened is a selected cell,
// and its paste fills cells as before.
TEST(Clipboard, APasteWhileAValueIsEditedBelongsToItsText) {
  TTestModalUI ui;
  const auto editing = [](TEditing& e) {
    e.g.SetCells(2, 2, "y");
    e.g.SetCells(3, 2, "mg/L");
    e.StartAt(2, 2);
    e.g.EditorHasFocus = true;
    int f2 = vkF2;
    e.g.KeyDown(f2, 0);
    e.g.SelStart = 1;  // End
    e.g.SelLength = 0;
  };
  {
    TEditing e;
    editing(e);
    e.g.Clipboard = "9.99\r\n";
    e.g.ClipboardPaste();
    EXPECT_EQ(e.g.EditText, "y9.99");
    EXPECT_EQ(e.g.Cells(2, 2), "y9.99");
    EXPECT_EQ(e.g.Cells(2, 3), "");
    EXPECT_TRUE(e.g.Visible);
    EXPECT_TRUE(ui.Messages.empty());
  }
  for (const int answer : {mrNo, mrYes}) {
    SCOPED_TRACE(answer == mrYes ? "Yes" : "No");
    TEditing e;
    editing(e);
    e.g.Clipboard = "p\tq\r\nr\ts\r\n";
    ui.Messages.clear();
    ui.AnswerMessage(answer);
    EXPECT_TRUE(e.g.EditorPaste());
    ASSERT_EQ(ui.Messages.size(), 1u);
    EXPECT_EQ(ui.Messages[0].Text, "Paste the copied rows and columns over the cells from this one on?");
    EXPECT_EQ(ui.Messages[0].DefaultButton, unsigned(mbNo));
    EXPECT_EQ(Dump(e.g, 2, 2, 3, 3), answer == mrYes ? "p|q\nr|s\n" : "y|mg/L\n|\n");
  }
  // Opened by a click and untouched: the block fills the cells at once.
  TEditing e;
  e.g.SetCells(2, 2, "y");
  e.StartAt(2, 2);
  e.g.EditorHasFocus = true;
  e.g.Clipboard = "p\tq\r\n";
  ui.Messages.clear();
  EXPECT_TRUE(e.g.EditorPaste());
  EXPECT_TRUE(ui.Messages.empty());
  EXPECT_EQ(Dump(e.g, 2, 2, 3, 2), "p|q\n");
}

// A value typed or pasted into a column too narrow for it was shown cut
// (10.25 as 10.2). With WidenColsToText the column widens to it, no wider
// than the view, and never narrows.
TEST(InplaceEdit, TypedAndPastedValuesWidenTheirColumn) {
  TEditing e;
  TTestGrid& g = e.g;
  g.SetDefaultColWidth(30);  // 6 pixels a character: "10.5" fits, "10.25" does not
  g.SetClientSize(200, 120);
  g.WidenColsToText = true;
  e.StartAt(1, 1);
  g.Type("10.25");
  EXPECT_EQ(g.ColWidths(1), 5 * 6 + 4);
  g.SelLength = -1;
  g.Type("1");
  EXPECT_EQ(g.ColWidths(1), 5 * 6 + 4) << "never narrower";
  g.Clipboard = "12/05/2020\t7\r\n";
  g.SetSelection(TGridRect{2, 3, 2, 3});
  g.ClipboardPaste();
  EXPECT_EQ(g.ColWidths(2), 10 * 6 + 4);
  EXPECT_EQ(g.ColWidths(3), 30);
  g.Clipboard = std::string(100, 'x');
  g.SetSelection(TGridRect{4, 1, 4, 1});
  g.ClipboardPaste();
  EXPECT_EQ(g.ColWidths(4), g.AutoSizeLimit(4));
  // Off, as for the grids of the dialogs, nothing widens.
  TTestGrid other;
  other.SetDefaultColWidth(30);
  other.Clipboard = "12/05/2020\r\n";
  other.SetSelection(TGridRect{1, 1, 1, 1});
  other.ClipboardPaste();
  EXPECT_EQ(other.ColWidths(1), 30);
}

TEST(Clipboard, CopyCutAndPasteMessages) {
  TTestGrid g;
  for (int r = 1; r <= 2; ++r)
    for (int c = 1; c <= 2; ++c) g.SetCells(c, r, std::to_string(c * 10 + r));
  g.SetSelection(TGridRect{1, 1, 2, 2});
  g.ClipboardCopy();
  EXPECT_EQ(g.Clipboard, "11\t21\r\n12\t22\r\n");
  g.Clipboard.reset();
  // Cut needs range selection.
  g.SetOptions(DefaultGridOptions & ~static_cast<unsigned>(goRangeSelect));
  g.ClipboardCut();
  EXPECT_FALSE(g.Clipboard);
  EXPECT_EQ(g.Cells(1, 1), "11");
  g.SetOptions(DefaultGridOptions);
  g.SetSelection(TGridRect{1, 1, 2, 2});
  g.ClipboardCut();
  EXPECT_EQ(g.Clipboard, "11\t21\r\n12\t22\r\n");
  EXPECT_EQ(Dump(g, 1, 1, 2, 2), "|\n|\n");
  // The paste message imports into the selection with detection.
  g.Clipboard = "a,b\r\nc,d\r\n";
  g.SetSelection(TGridRect{1, 1, 2, 2});
  g.PasteMessage();
  EXPECT_EQ(Dump(g, 1, 1, 2, 2), "a|b\nc|d\n");
  // Also into a grid that keeps other texts, blank-separated or not.
  TTestGrid p;
  p.SetCells(3, 3, "keep");
  p.SetSelection(TGridRect{1, 1, 2, 2});
  p.Clipboard = "  x   y \r\nz  w\r\n";
  p.PasteMessage();
  EXPECT_EQ(Dump(p, 1, 1, 3, 3), "x|y|\nz|w|\n||keep\n");
  p.Clipboard = "1\t2\r\n3\t4\r\n";
  p.PasteMessage();
  EXPECT_EQ(Dump(p, 1, 1, 3, 3), "1|2|\n3|4|\n||keep\n");
  // Ctrl+Insert copies.
  g.Clipboard.reset();
  int key = vkInsert;
  g.KeyDown(key, ssCtrl);
  EXPECT_EQ(g.Clipboard, "a\tb\r\nc\td\r\n");
}

TEST(Sorting, QuickSortOrderTiesAndRecords) {
  TTestGrid g;
  g.SetColCount(3);
  const char* keys[] = {"b", "a", "c", "a"};
  for (int r = 1; r <= 4; ++r) {
    g.SetCells(1, r, keys[r - 1]);
    g.SetCells(2, r, std::to_string(r));
  }
  g.AlignRow(1, alCenter);
  g.AlignCell(2, 3, alRight);
  g.SortColRow(1, 1, 4, true, true);
  // The order of the two a's is the one this quicksort gives.
  EXPECT_EQ(Dump(g, 1, 1, 2, 4), "a|2\na|4\nb|1\nc|3\n");
  EXPECT_EQ(g.RecordAt(g.PropRow, 3)->Alignment, alCenter);
  EXPECT_EQ(g.CellRecord(2, 4)->Alignment, alRight);
  g.SortColRow(1, 1, 4, true, false);
  EXPECT_EQ(Dump(g, 1, 1, 1, 4), "c\nb\na\na\n");
  // Character codes: upper case before lower case.
  g.SetCells(1, 2, "B");
  g.SortColRow(1, 1, 4, true, true);
  EXPECT_EQ(Dump(g, 1, 1, 1, 4), "B\na\na\nc\n");
}

// The sort loops on the larger side and recurses on the smaller one; its
// result, ties and carried cells included, must be the plain recursive
// quicksort's with the same pivot and partition, transcribed here apart.
TEST(Sorting, LoopedQuickSortGivesThePlainRecursionsOrder) {
  std::mt19937 random(11);
  for (int n : {2, 3, 17, 64, 300}) {
    for (const bool ascending : {true, false}) {
      std::vector<std::pair<std::string, int>> rows;  // key, original row
      TTestGrid g;
      g.SetColCount(3);
      g.SetRowCount(n + 1);
      for (int r = 1; r <= n; ++r) {
        const std::string key(1, static_cast<char>('a' + random() % 4));  // many ties
        rows.emplace_back(key, r);
        g.SetCells(1, r, key);
        g.SetCells(2, r, std::to_string(r));
      }
      // The oracle over rows[lo..hi] (0-based): pivot the last element.
      const auto wanted = [ascending](const std::string& a, const std::string& b) {
        return ascending ? a < b : a > b;
      };
      std::function<void(int, int)> quick = [&](int lo, int hi) {
        if (hi - lo <= 0) return;
        int i = lo, j = hi - 1;
        while (true) {
          while (wanted(rows[i].first, rows[hi].first)) ++i;
          while (wanted(rows[hi].first, rows[j].first) && j != lo) --j;
          if (i >= j) break;
          std::swap(rows[i], rows[j]);
          ++i;
          --j;
        }
        std::swap(rows[i], rows[hi]);
        quick(lo, i - 1);
        quick(i + 1, hi);
      };
      quick(0, n - 1);
      g.SortColRow(1, 1, n, true, ascending);
      for (int r = 1; r <= n; ++r) {
        ASSERT_EQ(g.Cells(1, r), rows[r - 1].first) << n << " " << r;
        ASSERT_EQ(g.Cells(2, r), std::to_string(rows[r - 1].second)) << n << " " << r;
      }
    }
  }
}

// Sorted data made the quicksort recurse once per row and exhaust the
// stack; it now recurses only into the smaller side. The sort runs on a
// thread with a small stack, which one level per row would overflow.
TEST(Sorting, SortedColumnsDoNotExhaustTheStack) {
  constexpr int kRows = 5000;
  constexpr size_t kStackBytes = 256 * 1024;  // room for a few hundred levels, not for kRows
  TTestGrid g;
  g.SetColCount(2);
  g.SetRowCount(kRows + 1);
  char key[16];
  for (int r = 1; r <= kRows; ++r) {
    std::snprintf(key, sizeof key, "%05d", r);
    g.SetCells(1, r, key);
  }
  struct TJob {
    TTestGrid* Grid;
    static void* Run(void* self) {
      TTestGrid& grid = *static_cast<TJob*>(self)->Grid;
      grid.SortColRow(1, 1, kRows, true, true);   // already in order
      grid.SortColRow(1, 1, kRows, true, false);  // exactly reversed
      return nullptr;
    }
  } job{&g};
  pthread_attr_t attributes;
  pthread_attr_init(&attributes);
  pthread_attr_setstacksize(&attributes, kStackBytes);
  pthread_t thread;
  ASSERT_EQ(pthread_create(&thread, &attributes, &TJob::Run, &job), 0);
  pthread_join(thread, nullptr);
  pthread_attr_destroy(&attributes);
  EXPECT_EQ(g.Cells(1, 1), "05000");
  EXPECT_EQ(g.Cells(1, kRows), "00001");
}

TEST(Sorting, ColumnsAndReplacedComparison) {
  TTestGrid g;
  g.SetColCount(5);
  const char* keys[] = {"30", "4", "100", "5"};
  for (int c = 1; c <= 4; ++c) g.SetCells(c, 1, keys[c - 1]);
  g.SortColRow(1, 1, 4, false, true);
  EXPECT_EQ(Dump(g, 1, 1, 4, 1), "100|30|4|5\n");
  g.OnCompareRow = [&g](TObject*, int key, int a, int b) {
    const int x = std::stoi(g.Cells(a, key)), y = std::stoi(g.Cells(b, key));
    return x < y ? rel_less : x == y ? rel_equal : rel_greater;
  };
  g.SortColRow(1, 1, 4, false, true);
  EXPECT_EQ(Dump(g, 1, 1, 4, 1), "4|5|30|100\n");
  // The sort entry can be replaced.
  int calls = 0;
  g.SortEntry = [&calls](int, int, int, bool, bool) { ++calls; };
  g.SortColRow(1, 1, 4, false, false);
  EXPECT_EQ(calls, 1);
}

// "Modified" followed every write, so a cell typed back to its text, an
// edit cancelled and a blank row added for typing and taken back all
// counted as changes. A mark sees what the cells hold.
TEST(GridChangeMarks, OnlyWhatTheCellsHoldCounts) {
  TTestGrid g;
  g.SetColCount(3);
  g.SetRowCount(4);
  g.SetCells(1, 1, "a");
  g.SetChangeMark(0);
  g.SetChangeMark(1);
  const auto changed = [&g] { return g.ChangedSinceMark(0); };
  g.SetCells(1, 1, "b");
  EXPECT_TRUE(changed());
  g.SetCells(1, 1, "B");
  g.SetCells(1, 1, "a");  // back as it was
  EXPECT_FALSE(changed());
  g.SetCells(2, 0, "Renamed");
  g.SetCells(2, 0, "");
  EXPECT_FALSE(changed());
  // Rows past the marked data count while they hold a record.
  g.InsertRow(g.RowCount());
  g.SetCells(0, 4, "4");  // its record number, no record yet
  EXPECT_TRUE(changed());  // a blank row that is no typing row is a record
  g.RemoveRow(4);
  EXPECT_FALSE(changed());
  // A row inserted, removed or moved among the data, a column more, stays
  // a change whatever follows; the other mark is independent.
  g.InsertRow(2);
  g.RemoveRow(2);
  EXPECT_TRUE(changed());
  g.SetChangeMark(0);
  EXPECT_FALSE(changed());
  EXPECT_TRUE(g.ChangedSinceMark(1));
  g.SetColCount(4);
  g.SetColCount(3);
  EXPECT_TRUE(changed());
  // Past the cells followed one by one, changes count for good.
  g.SetRowCount(70001);
  g.SetChangeMark(0);
  for (int r = 2; r <= 70000; ++r) g.SetCells(1, r, "x");
  for (int r = 2; r <= 70000; ++r) g.SetCells(1, r, "");
  EXPECT_TRUE(changed());
}
