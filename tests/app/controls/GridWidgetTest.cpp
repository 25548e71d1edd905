// The grid widget under the offscreen platform: painting, typing into the
// in-place editor, Enter and Escape, Tab, the clipboard and the progress
// window.
#include <gtest/gtest.h>
#include <unistd.h>

#include <QApplication>
#include <QImage>
#include <QLineEdit>
#include <QProgressBar>
#include <QScrollBar>
#include <QStyle>
#include <QStyleOptionSlider>
#include <QTest>
#include <algorithm>
#include <filesystem>
#include <functional>
#include <vector>

#include "Clipboard.h"
#include "CellPropGrid.h"
#include "ProgressDlg.h"
#include "QtCanvas.h"
#include "Streams.h"
#include "TestModalUI.h"

namespace {
int argc = 1;
char appName[] = "GridWidgetTest";
char* argv[] = {appName, nullptr};

// One application for the whole binary, never destroyed: tearing it down
// among the other static objects at exit is not safe.
QApplication& App() {
  static QApplication* app = new QApplication(argc, argv);
  return *app;
}

// A shown 400 x 300 grid, columns 60 wide and rows 24 high, in editing mode.
struct TShownGrid {
  bool appReady = (App(), true);  // before any widget, whichever test runs first
  QWidget window;
  TCellPropGrid* grid;
  std::vector<std::string> log;

  TShownGrid() {
    App();
    grid = new TCellPropGrid(&window);
    grid->setGeometry(0, 0, 400, 300);
    grid->SetDefaultColWidth(60);
    grid->SetOptions(DefaultGridOptions | goEditing | goAlwaysShowEditor | goTabs);
    grid->OnAfterEdit = [this](TObject*, int c, int r) { log.push_back("after " + Cell(c, r)); };
    grid->OnCancelEdit = [this](TObject*, int c, int r) { log.push_back("cancel " + Cell(c, r)); };
    window.resize(400, 300);
    window.show();
    grid->setFocus();
    QApplication::processEvents();
  }
  static std::string Cell(int c, int r) { return std::to_string(c) + "," + std::to_string(r); }
  // The centre of a cell in viewport coordinates.
  QPoint Centre(int c, int r) const {
    const TRect rect = grid->CellRect(c, r);
    return QPoint((rect.Left + rect.Right) / 2, (rect.Top + rect.Bottom) / 2);
  }
  void Settle() {
    for (int i = 0; i < 3; ++i) QApplication::processEvents();
  }
};
}  // namespace

TEST(GridWidget, ConstructsWithPublishedProperties) {
  App();
  TCellPropGrid grid;
  EXPECT_TRUE(grid.setProperty("ColCount", 3));
  EXPECT_TRUE(grid.setProperty("FixedCols", 0));
  EXPECT_TRUE(grid.setProperty("Editable", false));
  EXPECT_TRUE(grid.setProperty("HCol", QStringList{"Plotting value", "Model variable"}));
  EXPECT_EQ(grid.ColCount(), 3);
  EXPECT_EQ(grid.FixedCols(), 0);
  EXPECT_FALSE(grid.Editable());
  EXPECT_EQ(grid.Cells(1, 0), "Model variable");
  EXPECT_EQ(grid.property("Alignment").toInt(), int(alLeft));
}

TEST(GridWidget, PaintsThroughTheCanvas) {
  TShownGrid s;
  s.grid->SetCells(1, 1, "value");
  s.grid->SelectedColorCell(2, 2, clRed);
  s.grid->SetSelection(TGridRect{2, 2, 2, 3});
  const QImage image = s.grid->viewport()->grab().toImage();
  // A header cell in the fixed colour, a selected cell in its own colour.
  EXPECT_EQ(image.pixelColor(s.Centre(2, 0)), ToQColor(clBtnFace));
  EXPECT_EQ(image.pixelColor(s.Centre(2, 2).x(), s.grid->CellRect(2, 2).Top + 1), ToQColor(clRed));
}

TEST(GridWidget, TypingEnterAndEscape) {
  TShownGrid s;
  s.grid->SetCells(2, 2, "old");
  QTest::mouseClick(s.grid->viewport(), Qt::LeftButton, {}, s.Centre(2, 2));
  s.Settle();
  // Leaving the first cell ended its edit.
  EXPECT_EQ(s.log, (std::vector<std::string>{"after 1,1"}));
  s.log.clear();
  ASSERT_NE(s.grid->InplaceEdit(), nullptr);
  ASSERT_TRUE(s.grid->InplaceEdit()->isVisible());
  EXPECT_EQ(s.grid->InplaceEdit()->text(), "old");
  QTest::keyClicks(s.grid->InplaceEdit(), "42");  // replaces the selected text
  EXPECT_EQ(s.grid->Cells(2, 2), "42");
  QTest::keyClick(s.grid->InplaceEdit(), Qt::Key_Return);
  s.Settle();
  EXPECT_EQ(s.log, (std::vector<std::string>{"after 2,2"}));
  // Escape restores the text the cell had when the edit began.
  s.log.clear();
  QTest::keyClick(s.grid->InplaceEdit(), Qt::Key_Down);
  s.Settle();
  EXPECT_EQ(s.grid->Row(), 3);
  s.log.clear();
  QTest::keyClicks(s.grid->InplaceEdit(), "typed");
  QTest::keyClick(s.grid->InplaceEdit(), Qt::Key_Escape);
  s.Settle();
  EXPECT_EQ(s.grid->Cells(2, 3), "");
  EXPECT_EQ(s.log, (std::vector<std::string>{"cancel 2,3"}));
}

TEST(GridWidget, TabMovesAndTypingOpensTheEditor) {
  TShownGrid s;
  s.grid->FocusCell(4, 4);
  s.Settle();
  QWidget* target = s.grid->InplaceEdit() && s.grid->InplaceEdit()->isVisible()
                        ? static_cast<QWidget*>(s.grid->InplaceEdit())
                        : static_cast<QWidget*>(s.grid);
  QTest::keyClick(target, Qt::Key_Tab);
  s.Settle();
  EXPECT_EQ(s.grid->Col(), 1);
  EXPECT_EQ(s.grid->Row(), 1);
  // Without the editor showing, a typed character opens it with that character.
  TShownGrid t;
  t.grid->SetOptions(DefaultGridOptions | goEditing);
  t.grid->FocusCell(3, 2);
  t.grid->setFocus();
  t.Settle();
  QTest::keyClick(t.grid, Qt::Key_7);
  t.Settle();
  ASSERT_NE(t.grid->InplaceEdit(), nullptr);
  EXPECT_TRUE(t.grid->InplaceEdit()->isVisible());
  EXPECT_EQ(t.grid->Cells(3, 2), "7");
}

// Alt+X with the grid focused used to type "x" into the selected cell,
// which a later save then wrote to the user's file. A key held with Alt,
// Ctrl or the system key never reaches a cell as text, with or without
// the editor showing; AltGr characters still type.
TEST(GridWidget, AcceleratorsNeverTypeIntoACell) {
  TShownGrid s;
  s.grid->SetOptions(DefaultGridOptions | goEditing);
  s.grid->SetCells(3, 2, "4");
  s.grid->FocusCell(3, 2);
  s.grid->setFocus();
  s.Settle();
  for (const Qt::KeyboardModifiers mods : {Qt::KeyboardModifiers(Qt::AltModifier),
                                           Qt::KeyboardModifiers(Qt::ControlModifier), Qt::KeyboardModifiers(Qt::MetaModifier)}) {
    QTest::keyClick(s.grid, Qt::Key_J, mods);  // not a clipboard key (Ctrl+X cuts)
    s.Settle();
    EXPECT_EQ(s.grid->Cells(3, 2), "4") << mods.toInt();
  }
  // In the editor.
  QTest::keyClick(s.grid, Qt::Key_5);
  s.Settle();
  ASSERT_NE(s.grid->InplaceEdit(), nullptr);
  ASSERT_TRUE(s.grid->InplaceEdit()->isVisible());
  QTest::keyClick(s.grid->InplaceEdit(), Qt::Key_X, Qt::AltModifier);
  EXPECT_EQ(s.grid->Cells(3, 2), "5");
  QTest::keyClick(s.grid->InplaceEdit(), Qt::Key_X, Qt::GroupSwitchModifier);
  EXPECT_EQ(s.grid->Cells(3, 2), "5x");
}

TEST(GridWidget, ClipboardCopyAndPasteWithLinuxLineEnds) {
  TShownGrid s;
  s.grid->SetOptions(DefaultGridOptions);
  s.grid->SetCells(1, 1, "a");
  s.grid->SetCells(2, 1, "b");
  s.grid->SetSelection(TGridRect{1, 1, 2, 1});
  s.grid->setFocus();
  s.grid->ClipboardCopy();
  EXPECT_EQ(Clipboard().GetFormat(TClipboardFormat::Text), "a\tb\r\n");
  Clipboard().SetContent({{TClipboardFormat::Text, "1\t2\n3\t4\n"}});
  s.grid->SetSelection(TGridRect{1, 2, 2, 3});
  TTestModalUI ui;
  s.grid->ClipboardPaste();
  EXPECT_TRUE(ui.Messages.empty());
  EXPECT_EQ(s.grid->Cells(1, 3), "3");
  EXPECT_EQ(s.grid->Cells(2, 3), "4");
}

// Ctrl+V in an open cell editor put a copied block, TABs and line ends
// included, into that one cell; saved TAB-separated, it shifted the row's
// fields and split the row in two. A cell now never holds a TAB or a line
// end: a block pasted into the editor fills the cells from the edited one.
TEST(GridWidget, PastesIntoTheEditorKeepFieldsInTheirCells) {
  TShownGrid s;
  TTestModalUI ui;
  s.grid->SetCells(2, 2, "old");
  QTest::mouseClick(s.grid->viewport(), Qt::LeftButton, {}, s.Centre(2, 2));
  s.Settle();
  QLineEdit* edit = s.grid->InplaceEdit();
  ASSERT_NE(edit, nullptr);
  ASSERT_TRUE(edit->isVisible());
  // A single value goes into the edited text, and into the cell.
  Clipboard().SetContent({{TClipboardFormat::Text, "<0.5"}});
  QTest::keyClick(edit, Qt::Key_V, Qt::ControlModifier);
  EXPECT_EQ(s.grid->Cells(2, 2), "<0.5");
  // A block from another program, with LF line ends, into the value now
  // being edited: it asks before it fills the cells, and No leaves them.
  Clipboard().SetContent({{TClipboardFormat::Text, "1.5\t2.5\n3.5\t4.5\n"}});
  QTest::keyClick(edit, Qt::Key_V, Qt::ControlModifier);
  EXPECT_EQ(ui.MessageTexts(), std::vector<std::string>{"Paste the copied rows and columns over the cells from this one on?"});
  EXPECT_EQ(s.grid->Cells(2, 2), "<0.5");
  EXPECT_EQ(s.grid->Cells(3, 2), "");
  ui.Messages.clear();
  ui.AnswerMessage(mrYes);
  QTest::keyClick(edit, Qt::Key_V, Qt::ControlModifier);
  s.Settle();
  ui.Messages.clear();
  EXPECT_EQ(s.grid->Cells(2, 2), "1.5");
  EXPECT_EQ(s.grid->Cells(3, 2), "2.5");
  EXPECT_EQ(s.grid->Cells(2, 3), "3.5");
  EXPECT_EQ(s.grid->Cells(3, 3), "4.5");
  // Escape afterwards does not bring back the text from before the paste.
  QTest::keyClick(s.grid->InplaceEdit()->isVisible() ? static_cast<QWidget*>(edit) : s.grid, Qt::Key_Escape);
  s.Settle();
  EXPECT_EQ(s.grid->Cells(2, 2), "1.5");
  // The Paste command with the editor open: one line of two fields.
  s.grid->FocusCell(4, 4);
  s.grid->ShowEditor();
  s.Settle();
  ASSERT_TRUE(edit->isVisible());
  edit->setFocus();
  Clipboard().SetContent({{TClipboardFormat::Text, "7\t8"}});
  s.grid->SetClipboardToSelection(true);
  s.grid->ClipboardPaste();
  EXPECT_EQ(s.grid->Cells(4, 4), "7");
  EXPECT_EQ(s.grid->Cells(5, 4), "8");
  // Text dropped into the editor loses its TABs and line ends.
  s.grid->FocusCell(1, 4);
  s.grid->ShowEditor();
  s.Settle();
  edit->setFocus();
  edit->selectAll();
  QTest::keyClicks(edit, "a");
  edit->insert("b\tc\r\nd");
  EXPECT_EQ(s.grid->Cells(1, 4), "ab c  d");
  EXPECT_TRUE(ui.Messages.empty());
  // The Cut command in the editor takes the selected text out of the cell.
  edit->setSelection(0, 2);
  s.grid->ClipboardCut();
  EXPECT_EQ(Clipboard().GetFormat(TClipboardFormat::Text), "ab");
  EXPECT_EQ(s.grid->Cells(1, 4), " c  d");
}

// The editor held at most 32767 characters: typing into a cell with a
// longer text (a long field note) cut off the rest of it.
TEST(GridWidget, TypingKeepsALongTextWhole) {
  TShownGrid s;
  const std::string note(40000, 'n');
  s.grid->SetCells(2, 2, note);
  QTest::mouseClick(s.grid->viewport(), Qt::LeftButton, {}, s.Centre(2, 2));
  s.Settle();
  ASSERT_TRUE(s.grid->InplaceEdit()->isVisible());
  s.grid->InplaceEdit()->end(false);
  QTest::keyClick(s.grid->InplaceEdit(), Qt::Key_X);
  EXPECT_EQ(s.grid->Cells(2, 2), note + "x");
}

TEST(GridWidget, ScrollBarsFollowTheRows) {
  TShownGrid s;
  s.grid->SetRowCount(1000);
  s.Settle();
  QScrollBar* v = s.grid->verticalScrollBar();
  EXPECT_EQ(v->minimum(), 1);
  EXPECT_EQ(v->maximum(), s.grid->MaxTopRow());
  v->setValue(500);
  EXPECT_EQ(s.grid->TopRow(), 500);
  s.grid->FocusCell(1, 10);
  EXPECT_EQ(v->value(), 10);
}

// With only a few rows and columns hidden each thumb took most of its bar,
// and the bare rest read as the thumb: at row 1 it seemed to sit at the far
// end and to run against the mouse. Each thumb is the short part of its bar
// now, starts at the first row (column), and dragged to the far end it
// scrolls there.
TEST(GridWidget, ThumbsOverAFewHiddenRowsAreShortAndFollowTheMouse) {
  TShownGrid s;
  s.grid->SetRowCount(14);
  s.grid->SetColCount(9);
  s.Settle();
  TCellPropGrid& g = *s.grid;
  struct TBar {
    const char* Name;
    QScrollBar* Bar;
    std::function<int()> First;
    int Last;
  };
  for (const TBar& b : {TBar{"rows", g.verticalScrollBar(), [&g] { return g.TopRow(); }, g.MaxTopRow()},
                        TBar{"columns", g.horizontalScrollBar(), [&g] { return g.LeftCol(); }, g.MaxLeftCol()}}) {
    SCOPED_TRACE(b.Name);
    const bool vertical = b.Bar->orientation() == Qt::Vertical;
    ASSERT_TRUE(b.Bar->isVisible());
    ASSERT_GT(b.Last, b.First());
    auto part = [&](QStyle::SubControl control) {
      QStyleOptionSlider o;
      o.initFrom(b.Bar);
      o.orientation = b.Bar->orientation();
      o.minimum = b.Bar->minimum();
      o.maximum = b.Bar->maximum();
      o.sliderPosition = o.sliderValue = b.Bar->sliderPosition();
      o.singleStep = b.Bar->singleStep();
      o.pageStep = b.Bar->pageStep();
      o.subControls = QStyle::SC_All;
      return b.Bar->style()->subControlRect(QStyle::CC_ScrollBar, &o, control, b.Bar);
    };
    const QRect thumb = part(QStyle::SC_ScrollBarSlider), groove = part(QStyle::SC_ScrollBarGroove);
    auto start = [vertical](const QRect& r) { return vertical ? r.top() : r.left(); };
    auto length = [vertical](const QRect& r) { return vertical ? r.height() : r.width(); };
    EXPECT_EQ(start(thumb), start(groove));
    EXPECT_LE(2 * length(thumb), length(groove));
    // Pressed in the thumb and dragged past the bar's end.
    auto mouse = [&](QEvent::Type type, QPoint at, Qt::MouseButton button, Qt::MouseButtons held) {
      QMouseEvent e(type, at, b.Bar->mapToGlobal(at), button, held, Qt::NoModifier);
      QApplication::sendEvent(b.Bar, &e);
    };
    QPoint at = thumb.center();
    mouse(QEvent::MouseButtonPress, at, Qt::LeftButton, Qt::LeftButton);
    for (int step = 0; step < 10; ++step) {
      at += vertical ? QPoint(0, length(groove) / 8) : QPoint(length(groove) / 8, 0);
      mouse(QEvent::MouseMove, at, Qt::NoButton, Qt::LeftButton);
    }
    mouse(QEvent::MouseButtonRelease, at, Qt::LeftButton, Qt::NoButton);
    EXPECT_EQ(b.First(), b.Last);
  }
}

// Whatever shrank the scroll range left the first scrolled column and row
// where they were: columns stayed hidden to the left (rows above) with no way
// to scroll back to them, and the bars disagreed with the view. A view at the
// far end stays at the new far end.
TEST(GridWidget, AShrinkingScrollRangeKeepsTheViewWithinIt) {
  struct TCase {
    const char* Name;
    std::function<void(TCellPropGrid&)> Shrink;
  };
  const TCase cases[] = {
      {"view enlarged", [](TCellPropGrid& g) { g.resize(900, 700); }},
      {"columns and rows narrowed",
       [](TCellPropGrid& g) {
         for (int c = 1; c < g.ColCount(); ++c) g.SetColWidths(c, 25);
         for (int r = 1; r < g.RowCount(); ++r) g.SetRowHeights(r, 12);
       }},
      {"default sizes narrowed",
       [](TCellPropGrid& g) {
         g.SetDefaultColWidth(25);
         g.SetDefaultRowHeight(12);
       }},
      {"columns auto-sized",
       [](TCellPropGrid& g) {
         for (int c = 0; c < g.ColCount(); ++c) g.SetCells(c, 1, "7");
         g.AutoSizeColumns();
       }},
      {"rows and columns removed",
       [](TCellPropGrid& g) {
         for (int i = 0; i < 20; ++i) g.RemoveCol(1);
         std::vector<char> rows(g.RowCount(), 0);
         std::fill(rows.begin() + 1, rows.begin() + 26, 1);
         g.RemoveRows(rows);
       }},
      {"counts cut",
       [](TCellPropGrid& g) {
         g.SetColCount(9);
         g.SetRowCount(14);
       }},
  };
  for (const TCase& c : cases) {
    SCOPED_TRACE(c.Name);
    TShownGrid s;
    TCellPropGrid& g = *s.grid;
    g.SetColCount(30);
    g.SetRowCount(40);
    s.Settle();
    g.SetLeftCol(g.MaxLeftCol());
    g.SetTopRow(g.MaxTopRow());
    const int left = g.LeftCol(), top = g.TopRow();
    c.Shrink(g);
    s.Settle();
    ASSERT_TRUE(g.MaxLeftCol() < left || g.MaxTopRow() < top);
    EXPECT_EQ(g.LeftCol(), g.MaxLeftCol());
    EXPECT_EQ(g.TopRow(), g.MaxTopRow());
    for (QScrollBar* bar : {g.horizontalScrollBar(), g.verticalScrollBar()})
      EXPECT_EQ(bar->value(), bar->maximum()) << (bar == g.horizontalScrollBar() ? "columns" : "rows");
  }
}

TEST(GridWidget, ProgressWindowDuringALoad) {
  App();
  InstallProgressWindows();
  const std::string file = (std::filesystem::temp_directory_path() / ("quill_grid_widget_" + std::to_string(::getpid()) + ".csv")).string();
  WriteFileBytes(file, "Site,Value\nA,1\nB,2\n");
  TCellPropGrid grid;
  std::string caption;
  bool shown = false;
  grid.OnSetEditText = nullptr;
  // Look at the window while the import runs, through the progress hook.
  TProgressFactory installed = SetProgressFactory(nullptr);
  SetProgressFactory([&] {
    auto window = installed();
    auto* progress = static_cast<TProgress*>(window.get());
    auto* bar = progress->findChild<QProgressBar*>("ProgressBar1");
    QObject::connect(bar, &QProgressBar::valueChanged, [&, progress](int) {
      caption = progress->windowTitle().toStdString();
      shown = progress->isVisible();
    });
    return window;
  });
  grid.LoadFromFile(file);
  EXPECT_EQ(caption, "Reading data file " + file);
  EXPECT_TRUE(shown);
  EXPECT_EQ(Progress, nullptr);
  EXPECT_EQ(grid.Cells(2, 2), "2");
  SetProgressFactory(nullptr);
  std::filesystem::remove(file);
}
