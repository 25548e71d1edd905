// The viewer on the main window's Results page and the place the main
// window remembers from it.
#include <QApplication>
#include <QKeyEvent>
#include <QTabWidget>
#include <QTest>
#include <gtest/gtest.h>

#include "AllDefs.h"
#include "HtmlPane.h"
#include "LayoutSupport.h"
#include "MemorySettingsStore.h"
#include "QuilloraneMain.h"
#include "TestModalUI.h"

namespace {

// Sends events to the pane and reads back ResultScrollPos. It is set to 0 before each step, so a
// value left by the step before can't pass for a new one.
TEST(ResultViewer, PointerAndKeysRememberWhereNewResultsShow) {
  TScopedMemorySettings settings;
  TTestModalUI ui;
  ResetSharedSettings();
  TMain main;
  ASSERT_NE(main.HtmlPane1, nullptr);
  THtmlPane& pane = *main.HtmlPane1;
  EXPECT_EQ(pane.parentWidget(), main.ResultSheet);
  EXPECT_EQ(pane.DefBackground, clWhite);
  EXPECT_TRUE(pane.NoSelect);
  // Ignores the markup and adds 30 sections 100 high, so the document's height is 3000 whatever is
  // loaded.
  pane.Parser = [](THtmlPane&, TSectionList& root, const std::string&, bool) {
    for (int i = 0; i < 30; ++i) root.Add(std::make_unique<TFixedSection>(&root, 100, u"line", i), 0);
    return TParseResult{};
  };
  pane.resize(400, 300);
  TMemoryStream html(std::string("<p>"));
  pane.LoadFromMemoryStream(html, "");
  // The remembered place lies beyond the last scroll position: 2702 + 282 - 16 = 2968, against a
  // maximum of 2702.
  const int expected = pane.GetVerticalMaximum() + pane.VScrollBar->LargeChange() - pane.VScrollBar->SmallChange();
  EXPECT_EQ(expected, (3000 - 298) + (298 - 16) - 16);
  main.ResultScrollPos = 0;
  QKeyEvent up(QEvent::KeyRelease, Qt::Key_End, Qt::NoModifier);
  // sendEvent returns after delivery, so the result can be checked at once. Only the release is
  // sent, which shows that it alone stores the place.
  QCoreApplication::sendEvent(&pane, &up);
  EXPECT_EQ(main.ResultScrollPos, expected);
  main.ResultScrollPos = 0;
  main.HtmlPane1MouseMove(nullptr, 0, 5, 5);
  EXPECT_EQ(main.ResultScrollPos, expected);
  // Page Down scrolls a page; its release remembers the place again.
  main.ResultScrollPos = 0;
  // Starts from the top, so one page down must land exactly on LargeChange. The place remembered
  // on release is still the one near the end, not the position scrolled to.
  pane.SetVerticalPosition(0);
  QKeyEvent pageDown(QEvent::KeyPress, Qt::Key_PageDown, Qt::NoModifier);
  QKeyEvent pageDownUp(QEvent::KeyRelease, Qt::Key_PageDown, Qt::NoModifier);
  QCoreApplication::sendEvent(&pane, &pageDown);
  QCoreApplication::sendEvent(&pane, &pageDownUp);
  EXPECT_EQ(pane.GetVerticalPosition(), pane.VScrollBar->LargeChange());
  EXPECT_EQ(main.ResultScrollPos, expected);
  // Ctrl+End stays inert.
  QKeyEvent ctrlEnd(QEvent::KeyPress, Qt::Key_End, Qt::ControlModifier);
  QCoreApplication::sendEvent(&pane, &ctrlEnd);
  EXPECT_EQ(pane.GetVerticalPosition(), pane.VScrollBar->LargeChange());
  // The main window's rebuild: load, then the remembered place, clamped.
  pane.LoadFromMemoryStream(html, "");
  // 2968 is past the end, so this also checks that the pane limits the position to its maximum.
  pane.SetVerticalPosition(main.ResultScrollPos);
  EXPECT_EQ(pane.GetVerticalPosition(), pane.GetVerticalMaximum());
}

// Clicks the paint panel and then types to whichever widget has the focus, so the keys reach the
// pane only if the click moved the focus there.
TEST(ResultViewer, AClickIntoTheReportGivesItTheScrollKeys) {
  TScopedMemorySettings settings;
  TTestModalUI ui;
  ResetSharedSettings();
  TMain main;
  THtmlPane& pane = *main.HtmlPane1;
  pane.Parser = [](THtmlPane&, TSectionList& root, const std::string&, bool) {
    for (int i = 0; i < 60; ++i) root.Add(std::make_unique<TFixedSection>(&root, 100, u"line", i), 0);
    return TParseResult{};
  };
  main.show();
  main.MainPage->setCurrentWidget(main.ResultSheet);
  main.activateWindow();
  // Keyboard focus needs an active window, so the test stops here if the window doesn't become
  // active.
  ASSERT_TRUE(QTest::qWaitForWindowActive(&main));
  TMemoryStream html(std::string("<p>"));
  pane.LoadFromMemoryStream(html, "");
  pane.SetVerticalPosition(0);
  QTest::mouseClick(pane.PaintPanel, Qt::LeftButton, {}, QPoint(40, 40));
  ASSERT_EQ(QApplication::focusWidget(), &pane);
  const int max = pane.GetVerticalMaximum();
  // With more than two pages to scroll, the first page down isn't cut short, and a page up from
  // the end stops at a different place than a page down from the top.
  ASSERT_GT(max, 2 * pane.VScrollBar->LargeChange());
  struct TCase {
    Qt::Key Key;
    Qt::KeyboardModifiers Mods;
    int Expected;
  };
  // The cases build on each other and their order matters: with page L and step S the position
  // goes from 0 to L, L + S, max, max - L and back to 0.
  for (const TCase& c : {TCase{Qt::Key_PageDown, {}, pane.VScrollBar->LargeChange()},
                         TCase{Qt::Key_Down, {}, pane.VScrollBar->LargeChange() + pane.VScrollBar->SmallChange()},
                         TCase{Qt::Key_End, {}, max}, TCase{Qt::Key_PageUp, {}, max - pane.VScrollBar->LargeChange()},
                         TCase{Qt::Key_Home, {}, 0}}) {
    QTest::keyClick(QApplication::focusWidget(), c.Key, c.Mods);
    EXPECT_EQ(pane.GetVerticalPosition(), c.Expected) << c.Key;
  }
}

}  // namespace

int main(int argc, char** argv) {
  // The tests create widgets, which need the application object to exist first.
  QApplication app(argc, argv);
  ::testing::InitGoogleTest(&argc, argv);
  return RUN_ALL_TESTS();
}
