// The column-editing grid and the legend page of the graph options dialog,
// driven with keys and clicks as a user would.
#include <gtest/gtest.h>

#include <algorithm>

#include <QApplication>
#include <QHeaderView>
#include <QStyle>
#include <QTest>
#include <QVBoxLayout>

#include "AllDefs.h"
#include "Axes.h"
#include "ColorPickers.h"
#include "DateTime.h"
#include "GamOptionsDlg.h"
#include "Graph.h"
#include "TestCanvas.h"
#include "TestModalUI.h"
#include "XStringGrid.h"

namespace {

// A shown window with a grid of three columns and four rows, row 0 being the headers. Column 1 has
// an in-place editor and the texts "cell 1" to "cell 3"; the other columns have no editor until a
// test gives them one.
struct XGrid : ::testing::Test {
  static void SetUpTestSuite() {
    static int argc = 1;
    static char name[] = "LegendGridTest";
    static char* argv[] = {name, nullptr};
    // Runs once for each suite, and the legend page's suite inherits it, so the second run finds
    // an application already there. Qt allows just one at a time.
    if (!QApplication::instance()) new QApplication(argc, argv);
  }
  void SetUp() override {
    window.resize(500, 300);
    auto* layout = new QVBoxLayout(&window);
    // The window owns the grid and the editor, so the fixture keeps plain pointers and deletes
    // neither.
    grid = new TXStringGrid(&window);
    grid->setObjectName("Grid1");
    layout->addWidget(grid);
    grid->SetColCount(3);
    grid->SetRowCount(4);
    edit = new TEditCellEditor(&window);
    edit->setObjectName("EditCellEditor1");
    grid->Column(1).SetEditor(edit);
    // Records write-backs from an editor as "col,row=text". Cells set by code do not arrive here:
    // the texts filled in below are absent from the exact lists the tests compare.
    grid->OnSetEditText = [this](int col, int row, const QString& value) {
      written.push_back(std::to_string(col) + "," + std::to_string(row) + "=" + value.toStdString());
    };
    for (int r = 1; r < 4; ++r) grid->SetCells(1, r, QString("cell %1").arg(r));
    window.show();
    window.activateWindow();
    (void)QTest::qWaitForWindowActive(&window);
    // Comes after the activation, because Qt gives keyboard focus to a widget in the active
    // window.
    grid->setFocus();
  }
  QWidget window;
  TXStringGrid* grid = nullptr;
  TEditCellEditor* edit = nullptr;
  std::vector<std::string> written;
};

TEST_F(XGrid, ATypedCharacterOpensTheEditorWithItAndDownWritesBackAndMoves) {
  grid->ImmediateEditMode = true;
  grid->SetCurrent(1, 1);
  QTest::keyClick(grid, Qt::Key_Q);
  ASSERT_EQ(grid->ActiveEditor, edit);
  EXPECT_EQ(edit->Edit()->text(), "q");
  // The typed letter replaces the old text, and the cursor stands behind it without a selection.
  // Otherwise the next letters would overwrite the "q" instead of making "qrs".
  EXPECT_EQ(edit->Edit()->cursorPosition(), 1);
  EXPECT_TRUE(edit->Edit()->isVisible());
  QTest::keyClicks(edit->Edit(), "rs");
  QTest::keyClick(edit->Edit(), Qt::Key_Down);
  EXPECT_EQ(grid->ActiveEditor, nullptr);
  EXPECT_FALSE(edit->Edit()->isVisible());
  // One entry for the whole edit, not one for each key.
  EXPECT_EQ(written, std::vector<std::string>{"1,1=qrs"});
  EXPECT_EQ(grid->Cells(1, 1), "qrs");
  EXPECT_EQ(grid->Row(), 2);
  EXPECT_EQ(grid->Col(), 1);

  // Without immediate editing a typed key only moves about; F2 opens the
  // cell's text, all selected.
  grid->ImmediateEditMode = false;
  QTest::keyClick(grid, Qt::Key_Z);
  EXPECT_EQ(grid->ActiveEditor, nullptr);
  QTest::keyClick(grid, Qt::Key_F2);
  ASSERT_EQ(grid->ActiveEditor, edit);
  EXPECT_EQ(edit->Edit()->selectedText(), "cell 2");
  // Left in the middle of the text stays in the edit; Enter writes back.
  QTest::keyClick(edit->Edit(), Qt::Key_End);
  // Moves from behind the last character to just before it, so the cursor has not run into an end
  // of the text and the key belongs to the edit.
  QTest::keyClick(edit->Edit(), Qt::Key_Left);
  EXPECT_EQ(grid->ActiveEditor, edit);
  QTest::keyClick(edit->Edit(), Qt::Key_Return);
  EXPECT_EQ(grid->ActiveEditor, nullptr);
  // Enter writes back even though the text was not changed, and unlike Down it leaves the row as
  // it is.
  EXPECT_EQ(written.back(), "1,2=cell 2");
  EXPECT_EQ(grid->Row(), 2);
}

TEST_F(XGrid, AClickElsewhereHidesTheEditorAndWritesTheTextBack) {
  for (bool always : {false, true}) {
    written.clear();
    // Switched off while the editor is opened and set to the tested value afterwards, so both
    // rounds begin with the same typed key.
    grid->AlwaysShowEditor = false;
    grid->ImmediateEditMode = true;
    grid->SetCurrent(1, 1);
    grid->setFocus();
    QTest::keyClick(grid, Qt::Key_X);
    ASSERT_EQ(grid->ActiveEditor, edit);
    grid->AlwaysShowEditor = always;
    // Column 0 has no editor, so the click cannot open another one and hide what became of the
    // first.
    const QRect other = grid->CellRect(0, 3);
    QTest::mouseClick(grid->viewport(), Qt::LeftButton, {}, other.center());
    EXPECT_FALSE(edit->Edit()->isVisible()) << always;
    EXPECT_EQ(written, std::vector<std::string>{"1,1=x"}) << always;
    EXPECT_EQ(grid->Row(), 3);
  }
}

TEST_F(XGrid, AnEditorTakesItsColumnsColourAndFontWhenItInheritsThem) {
  grid->Column(1).Color = clYellow;
  grid->Column(1).Font = QFont("Courier New", 15);
  grid->Column(1).EditorInheritsCellProps = true;
  grid->SetCurrent(1, 2);
  QTest::keyClick(grid, Qt::Key_F2);
  ASSERT_EQ(grid->ActiveEditor, edit);
  EXPECT_EQ(edit->Edit()->palette().color(QPalette::Base), QColor(255, 255, 0));
  EXPECT_EQ(edit->Edit()->font().pointSize(), 15);
  // The edit covers its cell exactly; both rectangles are in the coordinates of the grid's
  // viewport.
  EXPECT_EQ(edit->Edit()->geometry(), grid->CellRect(1, 2));
}

TEST_F(XGrid, ADropDownListOpenedOnAnUnknownTextShowsItsDefault) {
  auto* combo = new TComboCellEditor(&window);
  combo->setObjectName("ComboCellEditor1");
  combo->SetStyle(TComboStyle::csDropDownList);
  combo->SetItems({"circle", "plus", "square"});
  grid->Column(2).SetEditor(combo);
  grid->SetCells(2, 1, "hexagon");
  grid->SetCurrent(2, 1);
  QTest::keyClick(grid, Qt::Key_F2);
  ASSERT_EQ(grid->ActiveEditor, combo);
  // A fixed list cannot show a text it does not contain, so nothing is selected while DefaultText
  // is empty.
  EXPECT_EQ(combo->Combo()->currentIndex(), -1);
  combo->DefaultText = "square";
  // The default is looked up when the editor opens, so it has to be closed and opened again to
  // show it.
  combo->ExitEdit();
  grid->setFocus();
  QTest::keyClick(grid, Qt::Key_F2);
  EXPECT_EQ(combo->Combo()->currentText(), "square");
  // Up and Down choose in the list rather than leave it; Right leaves it.
  QTest::keyClick(combo->Combo(), Qt::Key_Up);
  EXPECT_EQ(grid->ActiveEditor, combo);
  EXPECT_EQ(combo->Combo()->currentText(), "plus");
  QTest::keyClick(combo->Combo(), Qt::Key_Right);
  EXPECT_EQ(grid->ActiveEditor, nullptr);
  EXPECT_EQ(grid->Cells(2, 1), "plus");
}

// Tab leaves either control only when the grid tabs between cells; the
// editor's end-edit event may keep a key in the control or end editing on
// another key (and change the key the grid then gets).
TEST_F(XGrid, TabAndTheEndEditEventDecideWhetherAKeyLeavesTheEditor) {
  grid->SetColCount(4);  // a cell right of each editor's column
  auto* combo = new TComboCellEditor(&window);
  combo->setObjectName("ComboCellEditor1");
  combo->SetStyle(TComboStyle::csDropDown);
  combo->SetItems({"circle", "plus"});
  grid->Column(2).SetEditor(combo);
  // Opens the editor at row 1 of the column and returns the control inside it, which is where the
  // following keys must be sent.
  auto open = [&](int col) {
    grid->SetCurrent(col, 1);
    grid->setFocus();
    QTest::keyClick(grid, Qt::Key_F2);
    return col == 1 ? static_cast<QWidget*>(edit->Edit()) : static_cast<QWidget*>(combo->Combo());
  };
  for (int col : {1, 2}) {
    SCOPED_TRACE(col);
    TCellEditor* editor = col == 1 ? static_cast<TCellEditor*>(edit) : combo;
    grid->Tabbing = false;
    QWidget* control = open(col);
    ASSERT_EQ(grid->ActiveEditor, editor);
    QTest::keyClick(control, Qt::Key_Tab);
    EXPECT_EQ(grid->ActiveEditor, editor);
    EXPECT_EQ(grid->Col(), col);
    // Tab left the editor open, so it is closed here before the second half opens it under the
    // other setting.
    editor->ExitEdit();

    grid->Tabbing = true;
    control = open(col);
    QTest::keyClick(control, Qt::Key_Tab);
    EXPECT_EQ(grid->ActiveEditor, nullptr);
    // Tab moves one cell right in the same row. For column 2 this lands in column 3, the one added
    // at the start.
    EXPECT_EQ(grid->Col(), col + 1);
    EXPECT_EQ(grid->Row(), 1);
  }

  // The event keeps Tab in the edit, and turns Escape into a step down.
  grid->Tabbing = true;
  std::vector<int> asked;
  // The key is passed by reference, so the grid acts on what the handler leaves in it. Tab would
  // leave the edit here, as Tabbing is on, but the handler refuses; Escape becomes Down and ends
  // in row 2.
  edit->AllowEndEditEvent = [&](TCellEditor&, int& key, Qt::KeyboardModifiers, bool& endEdit) {
    asked.push_back(key);
    if (key == Qt::Key_Tab) endEdit = false;
    if (key == Qt::Key_Escape) {
      endEdit = true;
      key = Qt::Key_Down;
    }
  };
  QWidget* control = open(1);
  QTest::keyClick(control, Qt::Key_Tab);
  EXPECT_EQ(grid->ActiveEditor, edit);
  QTest::keyClick(control, Qt::Key_Escape);
  EXPECT_EQ(grid->ActiveEditor, nullptr);
  EXPECT_EQ(grid->Row(), 2);
  EXPECT_EQ(grid->Col(), 1);
  // The handler is asked once for each key, and sees Escape before it is changed.
  EXPECT_EQ(asked, (std::vector<int>{Qt::Key_Tab, Qt::Key_Escape}));
}

TEST_F(XGrid, ColumnItemsFollowTheColumnsAndAnEditorServesOneGrid) {
  grid->Column(0).SetCaption("A");
  grid->Column(0).Color = clAqua;
  grid->SetColCount(5);
  EXPECT_EQ(grid->ColCount(), 5);
  // A column added by growing the grid begins with the default colours and alignment, not with
  // those of a neighbour.
  EXPECT_EQ(grid->Column(4).Color, clWindow);
  EXPECT_EQ(grid->Column(4).HeaderColor, clBtnFace);
  EXPECT_EQ(grid->Column(4).Alignment, Qt::AlignLeft);
  // Takes column 0 out and puts it in at 3, so the order 0,1,2,3,4 becomes 1,2,3,0,4. Colour,
  // caption, editor and cell texts all travel with their column.
  grid->MoveColumn(0, 3);
  EXPECT_EQ(grid->Column(3).Color, clAqua);
  EXPECT_EQ(grid->Column(3).Caption(), "A");
  EXPECT_EQ(grid->Column(0).Editor(), edit);  // the edit column moved left
  EXPECT_EQ(grid->Cells(0, 2), "cell 2");

  TXStringGrid other;
  other.setObjectName("Grid2");
  other.SetColCount(1);
  // Caught by hand rather than with EXPECT_THROW, because the text counts too: it names the editor
  // and its present grid by their object names.
  try {
    other.Column(0).SetEditor(edit);
    ADD_FAILURE() << "no error";
  } catch (const ECellEditorError& e) {
    EXPECT_STREQ(e.what(), "EditCellEditor1 is allready assigned to Grid1");
  }
  grid->Column(4).SetEditor(edit);
  // Two columns of one grid may share an editor: column 0, where the move put it, and column 4.
  // The refused attempt above added nothing to the count.
  EXPECT_EQ(edit->ReferenceCount, 2);

  grid->SetCells(2, 1, "1e-3");
  grid->SetCells(2, 2, "abc");
  EXPECT_EQ(grid->CellAsReal(2, 1), 0.001);
  // Text that is not a number reads as 0 and raises no error.
  EXPECT_EQ(grid->CellAsReal(2, 2), 0);
  grid->SetCellAsReal(2, 3, 3.14159265358979);
  // Written with eight significant digits, so reading the cell back does not give the full value.
  EXPECT_EQ(grid->Cells(2, 3), "3.1415927");
}

// --- The legend page ---------------------------------------------------------------

struct LegendPage : XGrid {
  // Builds on the grid fixture, then opens the options dialog at its legend page for a graph of
  // three series. The sheet and the graph count are set before FormShow, which the tests call by
  // hand to load the controls.
  void SetUp() override {
    XGrid::SetUp();
    // The palette is a global form shared by the colour cells. It is a widget, so it can be made
    // only once the application exists.
    if (!ColorEditor) ColorEditor = new TColorEditor();
    sheet.resize(400, 300);
    graph = new TGraph(&sheet);
    TAxes& a = *graph->Axes;
    a.GraphKind = gkXY;
    a.XValues = TDynamicDoubleArray(3);
    a.YSeries = TDynamicDoubleDoublearray(3);
    for (int s = 0; s < 3; ++s) {
      a.YSeries[s] = TDynamicDoubleArray(3);
      for (int i = 0; i < 3; ++i) a.YSeries[s][i] = i + s;
    }
    for (int i = 0; i < 3; ++i) a.XValues[i] = i;
    // In a symbol code the units are the shape and a ten means unfilled: 13 is an unfilled plus,
    // 15 an unfilled asterisk. A negative code means no marker. The blanks around the name are
    // there to be trimmed.
    a.AddSeries("  Zinc ", clRed, clBlue, 13);
    a.AddSeries("Lead", clGreen, clNone, -2);
    a.AddSeries("Copper", clBlack, clYellow, 15);
    a.AutoScale();
    dlg.GraphSheet = &sheet;
    dlg.GraphCount = 1;
    dlg.SetupFromAxes(a);
    dlg.FormShow();
    dlg.show();
    dlg.PageControl1->setCurrentWidget(dlg.LegendSheet);
    dlg.activateWindow();
    (void)QTest::qWaitForWindowActive(&dlg);
  }
  void TearDown() override {
    delete ColorEditor;
    // Set to null so that the next SetUp creates a new palette instead of using a deleted one.
    ColorEditor = nullptr;
  }
  TTestModalUI ui;
  QWidget sheet;
  TGraph* graph = nullptr;
  // Declared last and so destroyed first, while the sheet it points to still exists.
  TGamOptionsDlg dlg;
};

TEST_F(LegendPage, MarkersShowByNameAndComeBackWithTheirTensAndNamesTrimmed) {
  TXStringGrid& g = *dlg.LegendGrid;
  EXPECT_TRUE(g.isEnabled());
  // One header row and three series.
  EXPECT_EQ(g.RowCount(), 4);
  EXPECT_EQ(g.Cells(3, 0), "Symbol");
  EXPECT_EQ(g.Cells(3, 1), "plus");
  EXPECT_EQ(g.Cells(3, 2), "none");
  EXPECT_EQ(g.Cells(3, 3), "asterisk");
  EXPECT_EQ(g.Cells(4, 1), "Zinc");
  // The cells' objects carry the real values behind what is shown: the line colour in column 0,
  // the fill in column 1 and the symbol code in column 3.
  EXPECT_EQ(g.Objects(0, 1), static_cast<int>(clRed));
  EXPECT_EQ(g.Objects(1, 2), static_cast<int>(clNone));
  EXPECT_EQ(g.Objects(3, 1), 13);

  // A typed character opens the marker list at the first name it begins.
  g.setFocus();
  g.SetCurrent(3, 3);
  QTest::keyClick(&g, Qt::Key_C);
  ASSERT_EQ(g.ActiveEditor, dlg.ComboCellEditor1);
  EXPECT_EQ(dlg.ComboCellEditor1->Combo()->currentText(), "circle");
  QTest::keyClick(dlg.ComboCellEditor1->Combo(), Qt::Key_Return);
  EXPECT_EQ(g.Cells(3, 3), "circle");
  // Choosing a shape replaces the units and keeps the tens, so 15 becomes 12 and not 2.
  EXPECT_EQ(g.Objects(3, 3), 12);  // still unfilled
  // Any other text in a Symbol cell is the square.
  g.SetCells(3, 1, "hexagon");
  // The text column's editor keeps a typed name as it stands.
  g.SetCurrent(4, 2);
  // The space opens the editor as its first character, which gives " Pb " with the letters that
  // follow. Names are trimmed when loaded, but a typed one keeps its blanks.
  QTest::keyClick(&g, Qt::Key_Space);
  QTest::keyClicks(dlg.EditCellEditor1->Edit(), "Pb ");
  QTest::keyClick(dlg.EditCellEditor1->Edit(), Qt::Key_Up);
  EXPECT_EQ(g.Row(), 1);

  dlg.OKBtn->click();
  // Copies the dialog's state into the axes; the checks below read the axes, not the grid.
  dlg.ApplyToAxes(*graph->Axes, 0);
  const TAxes& a = *graph->Axes;
  EXPECT_EQ(a.LegendSymbols[0], 10);  // "hexagon": the square, unfilled as before
  // An untouched "none" returns as the same negative code it came from.
  EXPECT_EQ(a.LegendSymbols[1], -2);
  EXPECT_EQ(a.LegendSymbols[2], 12);
  EXPECT_EQ(a.LegendNames[0], "Zinc");
  EXPECT_EQ(a.LegendNames[1], " Pb ");
  EXPECT_EQ(a.LegendNames[2], "Copper");
}

TEST_F(LegendPage, ThePaletteSetsAColourOnOKAndEscapeLeavesIt) {
  TXStringGrid& g = *dlg.LegendGrid;
  g.setFocus();
  g.SetCurrent(1, 1);
  QTest::keyClick(&g, Qt::Key_F2);
  ASSERT_EQ(g.ActiveEditor, dlg.EditCellEditor3);
  TEditInplace* edit = dlg.EditCellEditor3->Edit();
  ASSERT_NE(edit->Button, nullptr);
  EXPECT_TRUE(edit->Button->isVisible());
  EXPECT_EQ(edit->Button->text(), "...");

  bool offeredNoFill = false;
  // Registered before the click, because the click opens the palette as a modal form and would
  // otherwise have no one to answer it. The cast to a reference throws if a different form
  // appears.
  ui.AnswerModal([&](TModalForm& form) {
    auto& palette = dynamic_cast<TColorEditor&>(form);
    offeredNoFill = palette.ShowNoFill;
    EXPECT_EQ(palette.Color, clBlue);
    QTest::keyClick(&palette, Qt::Key_Escape);
    return palette.result();
  });
  edit->Button->click();
  EXPECT_TRUE(offeredNoFill);
  // Escape leaves the cell's colour as it was, even though the palette had been opened on it.
  EXPECT_EQ(g.Objects(1, 1), static_cast<int>(clBlue));

  // Stands for a user who picks lime and confirms; this time the colour must reach the cell.
  ui.AnswerModal([&](TModalForm& form) {
    auto& palette = dynamic_cast<TColorEditor&>(form);
    palette.Color = clLime;
    return static_cast<int>(mrOk);
  });
  edit->Button->click();
  EXPECT_EQ(g.Objects(1, 1), static_cast<int>(clLime));

  // The line colour's palette offers no "No fill".
  dlg.EditCellEditor3->ExitEdit();
  g.setFocus();
  g.SetCurrent(0, 2);
  QTest::keyClick(&g, Qt::Key_F2);
  ASSERT_EQ(g.ActiveEditor, dlg.EditCellEditor2);
  ui.AnswerModal([&](TModalForm& form) {
    // The flag still holds true from the fill colour, so the check after the click also proves
    // that the palette was set up anew for a line colour.
    offeredNoFill = dynamic_cast<TColorEditor&>(form).ShowNoFill;
    return static_cast<int>(mrCancel);
  });
  dlg.EditCellEditor2->Edit()->Button->click();
  EXPECT_FALSE(offeredNoFill);
  EXPECT_EQ(g.Objects(0, 2), static_cast<int>(clGreen));
}

TEST_F(LegendPage, TheTextEllipsisAsksForTheLegendText) {
  TXStringGrid& g = *dlg.LegendGrid;
  g.setFocus();
  g.SetCurrent(4, 3);
  QTest::keyClick(&g, Qt::Key_F2);
  ASSERT_EQ(g.ActiveEditor, dlg.EditCellEditor1);
  ui.AnswerModal([](TModalForm& form) {
    auto& box = dynamic_cast<QDialog&>(form);
    EXPECT_EQ(box.windowTitle(), "Legend text");
    // The box has no named field, so its line edit is found by type.
    auto* line = box.findChild<QLineEdit*>();
    EXPECT_EQ(line->text(), "Copper");
    line->setText("Cu");
    return static_cast<int>(mrOk);
  });
  dlg.EditCellEditor1->Edit()->Button->click();
  // The answer goes into the open edit first; the cell receives it when Return writes back.
  EXPECT_EQ(dlg.EditCellEditor1->Edit()->text(), "Cu");
  QTest::keyClick(dlg.EditCellEditor1->Edit(), Qt::Key_Return);
  EXPECT_EQ(g.Cells(4, 3), "Cu");

  // A legend text "none" is not edited in place.
  g.SetCells(4, 2, "none");
  // Selecting the cell by a click is what switches its editor off, and the click on "Zinc" below
  // switches it on again. One editor serves the whole column, so its state has to follow the
  // current row.
  QTest::mouseClick(g.viewport(), Qt::LeftButton, {}, g.CellRect(4, 2).center());
  EXPECT_FALSE(dlg.EditCellEditor1->Edit()->isEnabled());
  QTest::keyClick(&g, Qt::Key_F2);
  EXPECT_EQ(g.ActiveEditor, nullptr);
  QTest::mouseClick(g.viewport(), Qt::LeftButton, {}, g.CellRect(4, 1).center());
  QTest::keyClick(&g, Qt::Key_F2);
  EXPECT_EQ(g.ActiveEditor, dlg.EditCellEditor1);
}

// The headers were cut ("Line colou"): each column is as wide as its
// header's text needs.
TEST_F(LegendPage, ColumnHeadersShowTheirWholeText) {
  TXStringGrid& g = *dlg.LegendGrid;
  QHeaderView& header = *g.horizontalHeader();
  // The style's margin counts twice, once on either side of the text.
  const int margins = 2 * header.style()->pixelMetric(QStyle::PM_HeaderMargin, nullptr, &header);
  for (int c = 0; c < 5; ++c) {
    const QString caption = g.Column(c).Caption();
    EXPECT_GE(header.sectionSize(c), header.fontMetrics().horizontalAdvance(caption) + margins) << caption.toStdString();
  }
}

// The date format item of the graph's own format shows a date in that
// format ("14/02/10" for "d/mm/yy", not "14/2/10").
TEST_F(LegendPage, TheDateFormatItemShowsTheGraphsOwnFormat) {
  TAxes& a = *graph->Axes;
  a.DateAxis = true;
  a.DateFormat = "d/mm/yy";
  // The controls are loaded from the axes by these two calls, so they are repeated after each
  // change of the format.
  dlg.SetupFromAxes(a);
  dlg.FormShow();
  EXPECT_TRUE(dlg.DateFormat0->isChecked());
  EXPECT_EQ(dlg.DateFormat0->text().toStdString(), "14/02/10");
  // An item for another format keeps its own sample of 14 February 2010; the graph's format alters
  // just the item it belongs to.
  EXPECT_EQ(dlg.DateFormat3->text().toStdString(), "2/14/10");
  a.DateFormat = "m/d/yy";
  dlg.SetupFromAxes(a);
  dlg.FormShow();
  EXPECT_TRUE(dlg.DateFormat3->isChecked());
  EXPECT_EQ(dlg.DateFormat0->text().toStdString(), "14/2/10");  // its own text again
  EXPECT_EQ(dlg.DateFormat3->text().toStdString(), "2/14/10");
}

// The axes page's date boxes stand in the data's date order, as the cells
// and every other date box do: 07/08/1973 is 8 July month first and 7
// August day first, and a date that does not exist is refused with a message.
TEST_F(LegendPage, TheAxisDateBoxesFollowTheDataDateOrder) {
  // The date order is a global setting, so it is put back at the end for the tests that follow.
  // The loop uses EXPECT and not ASSERT, which would return before that.
  const std::string kept = ShortDateFormat;
  struct Case {
    const char* format;
    const char* boxFormat;
    QDate typed;
    // 31 April in the order of the case, a date no calendar has.
    const char* noDate;
  } cases[] = {{"mm/d/yy", "MM/d/yyyy", QDate(1973, 7, 8), "04/31/1973"},
               {"d/mm/yy", "d/MM/yyyy", QDate(1973, 8, 7), "31/04/1973"}};
  for (const Case& c : cases) {
    SCOPED_TRACE(c.format);
    ShortDateFormat = c.format;
    TAxes& a = *graph->Axes;
    a.DateAxis = true;
    a.XMin = EncodeDate(1973, 5, 1);
    a.XMax = EncodeDate(1973, 9, 30);
    // Hidden so that the dialog is loaded and shown afresh under the new date order.
    dlg.hide();
    dlg.SetupFromAxes(a);
    dlg.FormShow();
    dlg.show();
    dlg.PageControl1->setCurrentWidget(dlg.AxesSheet);
    (void)QTest::qWaitForWindowExposed(&dlg);
    EXPECT_EQ(dlg.XMinDate->displayFormat().toStdString(), c.boxFormat);
    dlg.XMinDate->setFocus();
    // With everything selected, the typed characters replace the old date instead of mixing with
    // it.
    dlg.XMinDate->selectAll();
    QTest::keyClicks(dlg.XMinDate, "07/08/1973");
    EXPECT_TRUE(dlg.XMinDate->TakeTypedDate());
    EXPECT_EQ(dlg.XMinDate->date(), c.typed);
    dlg.XMaxDate->setFocus();
    dlg.XMaxDate->selectAll();
    // Messages add up over both rounds, so the test looks for growth from here and not for a fixed
    // number.
    const size_t shown = ui.Messages.size();
    QTest::keyClicks(dlg.XMaxDate, c.noDate);
    (void)dlg.CloseQuery(mrOk);
    EXPECT_GT(ui.Messages.size(), shown);
    // The refused text leaves the box at its former date, the axis maximum set above.
    EXPECT_EQ(dlg.XMaxDate->date(), QDate(1973, 9, 30));
  }
  ShortDateFormat = kept;
}

// "Point fill" on an X-Y graph fills every series' markers: the graph
// draws each series with its own fill, so the picker alone changed nothing.
// What the grid held before stays; a fill chosen in the grid after it wins.
TEST_F(LegendPage, PointFillFillsEverySeriesMarkers) {
  // Three different bytes, so a swapped or lost channel would show in the recorded brush.
  constexpr TColor fill = 0x123456;
  TXStringGrid& g = *dlg.LegendGrid;
  // Changed before the fill is picked, to show that the picker rewrites the fill column and leaves
  // other edits alone.
  g.SetCells(4, 2, "Pb");
  dlg.ColorPickPointFill->SetActiveColor(fill);
  for (int row = 1; row <= 3; ++row) EXPECT_EQ(g.Objects(1, row), static_cast<int>(fill)) << row;
  EXPECT_EQ(g.Cells(4, 2), "Pb");
  // Comes after the picker, so for this row the later choice counts.
  g.SetObjects(1, 3, static_cast<int>(clYellow));
  dlg.OKBtn->click();
  TAxes& a = *graph->Axes;
  dlg.ApplyToAxes(a, 0);
  EXPECT_EQ(a.LegendFillColors[0], fill);
  EXPECT_EQ(a.LegendFillColors[1], fill);
  EXPECT_EQ(a.LegendFillColors[2], clYellow);
  EXPECT_EQ(a.LegendNames[1], "Pb");
  // Drawn: the circles of the first series in the chosen fill.
  a.LegendSymbols[0] = 2;
  a.SetShowPoints(true);
  TTestCanvas c;
  a.Draw(c, 0, 0, 400, 300);
  // Looks for a recorded call that begins with "Ellipse " and carries the chosen colour as its
  // brush.
  EXPECT_TRUE(std::any_of(c.Calls.begin(), c.Calls.end(), [](const std::string& call) {
    return call.rfind("Ellipse ", 0) == 0 && call.find("brush=123456") != std::string::npos;
  }));
}

TEST_F(LegendPage, AGraphWithoutSeriesLeavesTheGridDisabled) {
  // Second child of the sheet, hence index 1 below; the sheet owns it.
  TGraph* empty = new TGraph(&sheet);
  empty->Axes->GraphKind = gkXY;
  dlg.GraphCount = 2;
  dlg.FormShow();
  dlg.SelectLegendGraph(1);
  // Just the header row is left when there are no series.
  EXPECT_EQ(dlg.LegendGrid->RowCount(), 1);
  EXPECT_FALSE(dlg.LegendGrid->isEnabled());
  dlg.SelectLegendGraph(0);
  // Going back to the first graph must enable the grid again, as the state belongs to the graph
  // shown and not to the dialog.
  EXPECT_TRUE(dlg.LegendGrid->isEnabled());
}

}  // namespace
