// The viewer answering the user, through real Qt events: scroll keys, the
// wheel and wheel mode, drag and word selection, drag auto-scroll, links
// (hover, clicks, anchors, visits, history) on the fake clock of the
// auto-scroll steps.
#include <QApplication>
#include <QKeyEvent>
#include <QMouseEvent>
#include <QTest>
#include <QWheelEvent>
#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <tuple>

#include "FontRuns.h"
#include "HtmlPane.h"
#include "ImageObj.h"
#include "LayoutSupport.h"
#include "TempPath.h"
#include "Tolerance.h"
#include "ViewerParser.h"

namespace {
// A shown 400 x 300 viewer with a document already laid out and painted. Tests send events to it
// and compare positions; time passes only through Step, so the auto-scroll tests do not depend on
// how fast the machine is.
struct TPane {
  THtmlPane Pane;
  long long Now = 1000000;
  explicit TPane(const std::string& html, bool noSelect = false) {
    InstallDocumentParser();
    Pane.resize(400, 300);
    Pane.SetNoSelect(noSelect);
    // Reads Now at each call, so a change made by Step is seen at once.
    Pane.Clock = [this] { return Now; };
    Pane.show();
    Load(html);
  }
  void Load(const std::string& html) {
    TMemoryStream s(html);
    Pane.LoadFromMemoryStream(s, "");
    Settle();
  }
  void LoadFile(const std::string& name) {
    Pane.LoadFileAs(name, 0);
    Settle();
  }
  // Text is hit where it was last painted.
  void Settle() {
    // repaint() paints before it returns; processEvents() then delivers what the load and the
    // paint have posted.
    Pane.PaintPanel->repaint();
    QCoreApplication::processEvents();
  }
  QWidget* Panel() { return Pane.PaintPanel; }
  // The panel point in the middle of the character at a cursor index.
  QPoint PointOf(int index) {
    // Averages the caret positions before and after the character: carets at x 40 and 48 give 44.
    // The index should have its successor on the same line, or the average falls somewhere else.
    // CaretPoint counts y from the top of the document, so the scroll offset is taken off, and 8
    // more pixels lead from the line's top into its text.
    int x = 0, y = 0, x2 = 0, y2 = 0;
    WithScreenCanvas([&](TCanvas& canvas) {
      Pane.SectionList->CaretPoint(&canvas, index, x, y);
      Pane.SectionList->CaretPoint(&canvas, index + 1, x2, y2);
    });
    return QPoint((x + x2) / 2, y - Pane.SectionList->YOff + 8);
  }
  void Send(QEvent::Type type, QPoint at, Qt::MouseButton button, Qt::MouseButtons held) {
    // button is the one that changed, held the ones that are down. A move therefore passes
    // NoButton as the first, and a held left button is what makes it a drag. sendEvent delivers
    // before it returns, so results can be checked right away.
    QMouseEvent e(type, at, Panel()->mapToGlobal(at), button, held, Qt::NoModifier);
    QCoreApplication::sendEvent(Panel(), &e);
  }
  void Drag(QPoint from, QPoint to) {
    QTest::mousePress(Panel(), Qt::LeftButton, {}, from);
    Send(QEvent::MouseMove, to, Qt::NoButton, Qt::LeftButton);
    QTest::mouseRelease(Panel(), Qt::LeftButton, {}, to);
  }
  void Wheel(int delta) {
    // The delta goes in as the angle, where 120 is one notch and negative values scroll down; the
    // pixel delta stays empty.
    QWheelEvent e(QPointF(50, 50), Pane.mapToGlobal(QPointF(50, 50)), QPoint(), QPoint(0, delta), Qt::NoButton,
                  Qt::NoModifier, Qt::NoScrollPhase, false);
    QCoreApplication::sendEvent(&Pane, &e);
  }
  // One pass of the auto-scroll timer, ms later on the fake clock.
  void Step(int ms) {
    // The clock moves first, so that the step sees the time as passed.
    Now += ms;
    Pane.AutoScrollStep();
  }
  int Pos() { return Pane.GetVerticalPosition(); }
};

std::string Lines(int n) {
  std::string html;
  for (int i = 0; i < n; ++i) html += "<p>line " + std::to_string(i) + "</p>";
  return html;
}
}  // namespace

TEST(PaneKeys, ScrollKeysAndTheirModifiers) {
  TPane t(Lines(200));
  auto& bar = *t.Pane.VScrollBar;
  const int max = t.Pane.GetVerticalMaximum();
  // Leaves room for a page and a line, so the expected positions below are not cut off at the end.
  ASSERT_GT(max, 1000);
  struct Case {
    int Key;
    Qt::KeyboardModifiers Mods;
    int Expected;
  };
  // The keys act one after another on the same pane, and Expected is the position after all of
  // them so far, not the distance of one key. An ignored key therefore repeats the value of the
  // row before it.
  const Case cases[] = {
      {Qt::Key_PageDown, {}, bar.LargeChange()},
      {Qt::Key_Down, {}, bar.LargeChange() + bar.SmallChange()},
      {Qt::Key_Up, {}, bar.LargeChange()},
      {Qt::Key_PageDown, Qt::ShiftModifier, bar.LargeChange()},  // a held modifier: nothing more
      {Qt::Key_End, Qt::ShiftModifier, bar.LargeChange()},
      {Qt::Key_End, Qt::ControlModifier | Qt::AltModifier, bar.LargeChange()},
      {Qt::Key_Down, Qt::ControlModifier, bar.LargeChange()},
      {Qt::Key_End, {}, max},
      {Qt::Key_PageDown, {}, max},
      {Qt::Key_Home, {}, 0},
      {Qt::Key_PageUp, {}, 0},
      {Qt::Key_End, Qt::ControlModifier, 0},
  };
  for (const Case& c : cases) {
    QTest::keyClick(&t.Pane, Qt::Key(c.Key), c.Mods);
    EXPECT_EQ(t.Pos(), c.Expected) << c.Key;
  }
}

TEST(PaneWheel, SixteenPixelsPerLineAndPartialNotchesAddUp) {
  TPane t(Lines(200));
  ASSERT_EQ(QApplication::wheelScrollLines(), 3);
  // One notch is 3 lines of 16 pixels, 48 in all. Half a notch moves nothing until the second half
  // completes it, at 96, and two notches back give 0.
  t.Wheel(-120);
  EXPECT_EQ(t.Pos(), 48);
  t.Wheel(-60);
  EXPECT_EQ(t.Pos(), 48);
  t.Wheel(-60);
  EXPECT_EQ(t.Pos(), 96);
  t.Wheel(240);
  EXPECT_EQ(t.Pos(), 0);
  // Added to the options already set. The pane is at the top here, so the notch goes down, where a
  // scroll would show.
  t.Pane.SetHtOptions(t.Pane.htOptions | htNoWheelMouse);
  t.Wheel(-120);
  EXPECT_EQ(t.Pos(), 0);
}

TEST(PaneWheelMode, DistanceFromTheStartSetsTheSpeed) {
  TPane t(Lines(200));
  const QPoint start(100, 100);
  QTest::mouseClick(t.Panel(), Qt::MiddleButton, {}, start);
  ASSERT_TRUE(t.Pane.WheelModeOn);  // a click that did not move keeps it
  EXPECT_EQ(t.Panel()->cursor().shape(), Qt::SizeVerCursor);
  struct Case {
    int Dy, Wait, Moved;
  };
  // Dy is measured from the start point, not from the row before; Moved is the change within one
  // row. The position runs 0, 8, 8, 16, 48, 16, 8, so the upward rows never meet the top of the
  // document, which would shorten their steps. Rows with 50 and 51 belong together: only their
  // sum, 101, passes the interval.
  const Case cases[] = {
      {20, 200, 0},   // within 20 pixels: nothing
      {30, 0, 8},     // the first step at once
      {30, 50, 0},    // then one every 100 ms
      {30, 51, 8},
      {61, 101, 32},  // past 60 pixels: faster
      {-61, 101, -32},
      {-21, 101, -8},
  };
  for (const Case& c : cases) {
    const int before = t.Pos();
    t.Send(QEvent::MouseMove, start + QPoint(0, c.Dy), Qt::NoButton, Qt::NoButton);
    QCoreApplication::processEvents();  // the posted start of the loop
    // A wait of 0 makes no step at all, so what moved came from the posted start alone.
    if (c.Wait) t.Step(c.Wait);
    EXPECT_EQ(t.Pos() - before, c.Moved) << c.Dy << " after " << c.Wait;
  }
  // The last row left the pointer above the start, hence the upward arrow.
  EXPECT_EQ(t.Panel()->cursor().shape(), Qt::UpArrowCursor);
  QTest::keyClick(&t.Pane, Qt::Key_A);  // any key leaves wheel mode
  EXPECT_FALSE(t.Pane.WheelModeOn);
  EXPECT_EQ(t.Panel()->cursor().shape(), Qt::IBeamCursor);
}

TEST(PaneSelection, DragAndDoubleClickSelect) {
  TPane t("<p>alpha beta gamma</p>");
  auto& root = *t.Pane.SectionList;
  // Three pixels outward from the middle of a character put each end nearer to its outer edge:
  // before index 0 and after index 9. The end is exclusive, which gives 0 and 10 for ten
  // characters.
  t.Drag(t.PointOf(0) - QPoint(3, 0), t.PointOf(9) + QPoint(3, 0));
  EXPECT_EQ(root.SelFirst, 0);
  EXPECT_EQ(root.SelEnd, 10);
  EXPECT_EQ(t.Pane.SelectionText(), u"alpha beta");
  QTest::mouseDClick(t.Panel(), Qt::LeftButton, {}, t.PointOf(12));
  EXPECT_EQ(t.Pane.SelectionText(), u"gamma");
  // Shift extends from the anchor.
  QTest::mouseClick(t.Panel(), Qt::LeftButton, {}, t.PointOf(7) - QPoint(3, 0));
  // The anchor is before index 7 and the new end before index 1, so the selection runs backwards
  // over characters 1 to 6.
  QTest::mouseClick(t.Panel(), Qt::LeftButton, Qt::ShiftModifier, t.PointOf(1) - QPoint(3, 0));
  EXPECT_EQ(t.Pane.SelectionText(), u"lpha b");
  EXPECT_EQ(t.Panel()->cursor().shape(), Qt::IBeamCursor);
}

TEST(PaneSelection, NoSelectNeitherSelectsNorRepaints) {
  TPane t("<p>alpha beta gamma</p>", true);
  int doubles = 0;
  // Counts the double clicks, to show that the event did arrive although nothing was selected.
  t.Pane.OnMouseDouble = [&](THtmlPane&, Qt::MouseButton, Qt::KeyboardModifiers, int, int) { ++doubles; };
  t.Drag(t.PointOf(0), t.PointOf(9));
  EXPECT_EQ(t.Pane.SectionList->SelFirst, t.Pane.SectionList->SelEnd);
  QTest::mouseDClick(t.Panel(), Qt::LeftButton, {}, t.PointOf(12));
  EXPECT_EQ(doubles, 1);
  EXPECT_TRUE(t.Pane.SelectionText().empty());
}

TEST(PaneSelection, DragAboveTheViewScrollsEightLinesAStep) {
  TPane t(Lines(200));
  // Away from both ends, so that the steps up and down are not cut off.
  t.Pane.SetVerticalPosition(1000);
  const QPoint inside(20, 100);
  // Not released until all cases are through: the drag has to go on for the scrolling to continue.
  QTest::mousePress(t.Panel(), Qt::LeftButton, {}, inside);
  struct Case {
    int Y, Moved;
  };
  const int line = t.Pane.VScrollBar->SmallChange();
  int steps = 2;  // the posted start steps at once, then the timer
  // The side the pointer leaves by gives the direction, the distance the speed: 16 pixels outside
  // scroll eight lines, 5 or 2 pixels one line.
  for (const Case& c : {Case{-16, -8 * line}, Case{-5, -line}, Case{t.Panel()->height() + 16, 8 * line},
                        Case{t.Panel()->height() + 2, line}}) {
    const int before = t.Pos();
    t.Send(QEvent::MouseMove, QPoint(20, c.Y), Qt::NoButton, Qt::LeftButton);
    QCoreApplication::processEvents();
    t.Step(101);
    // In the first case the start and the timer add up to 16 lines; each later case makes one
    // step.
    EXPECT_EQ(t.Pos() - before, steps * c.Moved) << c.Y;
    steps = 1;  // the loop runs on while the pointer stays out
  }
  EXPECT_GT(t.Pane.SectionList->SelEnd, t.Pane.SectionList->SelFirst);
  QTest::mouseRelease(t.Panel(), Qt::LeftButton, {}, QPoint(20, t.Panel()->height() + 2));
  const int released = t.Pos();
  // Long enough for another step, so an unchanged position shows that the release ended the loop.
  t.Step(200);
  EXPECT_EQ(t.Pos(), released);
}

TEST(PaneLinks, HoverAndAnchorLinksWhateverTheCase) {
  const auto dir = TempTestPath("pane_anchor");
  std::filesystem::create_directories(dir);
  const std::string page = (dir / "page.htm").string();
  // The temporary stream closes at the end of the statement, so the file is complete before it is
  // loaded. The 100 lines put the anchor well below the view, and the 30 after it leave room to
  // scroll it up.
  std::ofstream(page) << "<p><a href=\"#Far\">go</a> text</p>" + Lines(100) + "<p><a name=\"FAR\">far</a></p>" +
                             Lines(30);
  TPane t("");
  t.LoadFile(page);
  std::vector<std::string> covered;
  t.Pane.OnHotSpotCovered = [&](THtmlPane&, const std::string& url) { covered.push_back(url); };
  int histories = 0;
  t.Pane.OnHistoryChange = [&](THtmlPane&) { ++histories; };
  // Taken while the page is at the top. Each later click on this point needs the position set back
  // to 0 first.
  const QPoint link = t.PointOf(0);
  t.Send(QEvent::MouseMove, link, Qt::NoButton, Qt::NoButton);
  EXPECT_EQ(t.Pane.PointerURL, "#Far");
  EXPECT_EQ(t.Pane.PointerLinkText, u"go");
  EXPECT_EQ(t.Panel()->cursor().shape(), Qt::PointingHandCursor);
  EXPECT_TRUE(t.Pane.HoverTimer->isActive());
  EXPECT_NE(t.Pane.SectionList->HoverLink, nullptr);
  // Index 4 lies in the word after the link. Leaving the link reports an empty URL, the second
  // entry expected in covered.
  t.Send(QEvent::MouseMove, t.PointOf(4), Qt::NoButton, Qt::NoButton);
  EXPECT_EQ(t.Panel()->cursor().shape(), Qt::IBeamCursor);
  EXPECT_EQ(covered, (std::vector<std::string>{"#Far", ""}));
  QTest::mouseClick(t.Panel(), Qt::LeftButton, {}, link);
  EXPECT_GT(t.Pos(), 1000);
  EXPECT_EQ(histories, 0);  // the Results page keeps no history
  ASSERT_FALSE(t.Pane.VisitedLinks.empty());
  EXPECT_EQ(t.Pane.VisitedLinks.front(), t.Pane.LoadedFile + "#Far");
  // With a history: one entry for the jump.
  t.Pane.SetHistoryMaxCount(5);
  t.Pane.SetVerticalPosition(0);
  QTest::mouseClick(t.Panel(), Qt::LeftButton, {}, link);
  EXPECT_EQ(histories, 1);
  EXPECT_EQ(t.Pane.HistoryFiles.size(), 1u);
  // Every run of a visited link shows the visited style.
  t.Pane.SetVerticalPosition(0);
  EXPECT_TRUE(t.Pane.SectionList->LinkFonts.front()->ShowVisited);
  std::filesystem::remove_all(dir);
}

TEST(PaneLinks, PictureLinksOpenThePictureOtherKindsDoNothing) {
  const auto dir = TempTestPath("pane_links");
  std::filesystem::create_directories(dir);
  std::filesystem::copy_file(TestDataPath("htmlview/png/t2d8i0.png"), dir / "shot.PnG");
  std::ofstream(dir / "notes.txt") << "notes";
  const std::string page = (dir / "page.htm").string();
  std::ofstream(page) << "<p><a href=\"notes.txt\">notes</a></p><p><a href=\"shot.PnG\">shot</a></p>";
  TPane t("");
  t.LoadFile(page);
  ASSERT_EQ(t.Pane.LoadedFileType, 0);
  QTest::mouseClick(t.Panel(), Qt::LeftButton, {}, t.PointOf(1));
  EXPECT_EQ(t.Pane.LoadedFileType, 0);
  // An index found by search, because it counts on from the first paragraph.
  const int shot = t.Pane.SectionList->FindText(0, u"shot", true);
  t.Send(QEvent::MouseMove, t.PointOf(shot), Qt::NoButton, Qt::NoButton);
  EXPECT_EQ(t.Pane.PointerURL, "shot.PnG");
  QTest::mouseClick(t.Panel(), Qt::LeftButton, {}, t.PointOf(shot));
  EXPECT_EQ(t.Pane.LoadedFileType, 2);
  std::filesystem::remove_all(dir);
}

TEST(PaneImages, OverClickAndRightClickReportWhatIsUnderThePointer) {
  const auto dir = TempTestPath("pane_images");
  std::filesystem::create_directories(dir);
  std::filesystem::copy_file(TestDataPath("htmlview/png/t2d8i0.png"), dir / "shot.png");
  const std::string page = (dir / "page.htm").string();
  // The fixed 40 x 40 box makes the point (12, 34) used below lie inside the picture.
  std::ofstream(page) << "<p><a href=\"next.htm\" target=\"side\"><img src=\"shot.png\" width=40 height=40 "
                         "border=0></a> hello world</p>";
  TPane t("");
  t.LoadFile(page);
  TImageObj* image = nullptr;
  std::vector<std::tuple<TImageObj*, int, int>> over, clicked;
  t.Pane.OnImageOver = [&](THtmlPane&, TImageObj* picture, Qt::KeyboardModifiers, int x, int y) {
    over.emplace_back(picture, x, y);
  };
  t.Pane.OnImageClick = [&](THtmlPane&, TImageObj* picture, Qt::MouseButton, Qt::KeyboardModifiers, int x, int y) {
    clicked.emplace_back(picture, x, y);
  };
  std::vector<THtmlPane::TRightClickParameters> rights;
  t.Pane.OnRightClick = [&](THtmlPane& pane, THtmlPane::TRightClickParameters& p) {
    // The hover timer rests while the host handles the right click and runs again afterwards, as
    // checked below.
    EXPECT_FALSE(pane.HoverTimer->isActive());
    rights.push_back(p);
  };
  // Find the picture from its placement.
  TImageObj* hit = nullptr;
  int ix = 0, iy = 0;
  // Tries points from the top left until one hits; both loops stop on hit, so image keeps the
  // first picture found.
  for (int y = 0; y < 80 && !hit; ++y)
    for (int x = 0; x < 80 && !hit; ++x)
      if (t.Pane.SectionList->HitImage(x, y, hit, ix, iy)) image = hit;
  ASSERT_NE(image, nullptr);
  // Placement is in document coordinates, the mouse in panel ones, hence the scroll offset.
  // Unequal 12 and 34 would show swapped axes.
  const QPoint at(image->PlacedLeft + 12, image->PlacedTop + 34 - t.Pane.SectionList->YOff);
  t.Send(QEvent::MouseMove, at, Qt::NoButton, Qt::NoButton);
  ASSERT_EQ(over.size(), 1u);
  EXPECT_EQ(over[0], std::make_tuple(image, 12, 34));
  EXPECT_EQ(t.Panel()->cursor().shape(), Qt::PointingHandCursor);  // the link's hand wins
  QTest::mouseClick(t.Panel(), Qt::RightButton, {}, at);
  ASSERT_EQ(rights.size(), 1u);
  EXPECT_EQ(rights[0].Picture, image);
  EXPECT_EQ(std::make_pair(rights[0].PictureX, rights[0].PictureY), std::make_pair(12, 34));
  EXPECT_EQ(rights[0].LinkURL, "next.htm");
  EXPECT_EQ(rights[0].LinkTarget, "side");
  EXPECT_TRUE(t.Pane.HoverTimer->isActive());
  EXPECT_EQ(clicked.size(), 1u);  // a right click is an image click too
  // On a word: the word, no picture, no link.
  const int world = t.Pane.SectionList->FindText(0, u"world", true);
  QTest::mouseClick(t.Panel(), Qt::RightButton, {}, t.PointOf(world + 2));
  ASSERT_EQ(rights.size(), 2u);
  EXPECT_EQ(rights[1].Word, u"world");
  EXPECT_EQ(rights[1].Picture, nullptr);
  EXPECT_TRUE(rights[1].LinkURL.empty());
  EXPECT_EQ(clicked.size(), 1u);
  // A left click on the picture reports it before the link is followed.
  t.Pane.OnHotSpotClick = [](THtmlPane&, const std::string&, bool& handled) { handled = true; };
  // The host has marked the click as handled, so the page stays loaded and image can still be
  // compared.
  QTest::mouseClick(t.Panel(), Qt::LeftButton, {}, at);
  ASSERT_EQ(clicked.size(), 2u);
  EXPECT_EQ(clicked[1], std::make_tuple(image, 12, 34));
  std::filesystem::remove_all(dir);
}

TEST(PaneLinks, VisitedListKeepsTheNewest) {
  TPane t("<p>x</p>");
  t.Pane.SetVisitedMaxCount(2);
  // The newest stands first and a repeated address moves up instead of being added twice: a; b a;
  // c b, with a dropped at the limit of 2; then b c.
  for (const char* url : {"a", "b", "c", "b"}) t.Pane.RememberVisit(url);
  EXPECT_EQ(t.Pane.VisitedLinks, (std::vector<std::string>{"b", "c"}));
  // A limit of 0 empties the list and keeps later visits out of it.
  t.Pane.SetVisitedMaxCount(0);
  t.Pane.RememberVisit("d");
  EXPECT_TRUE(t.Pane.VisitedLinks.empty());
  EXPECT_TRUE(t.Pane.ScrollToAnchor("") == false);
}

int main(int argc, char** argv) {
  // Qt needs the application object before the first widget, so it is made ahead of the tests and
  // outlives them.
  QApplication app(argc, argv);
  ::testing::InitGoogleTest(&argc, argv);
  return RUN_ALL_TESTS();
}
