// Forms in the viewer with real widgets and QTest's events: typing and
// submitting, lists and drop-downs, hard-wrapped text, reset, radio groups
// by arrows and by Tab, a focused control scrolled into view, controls
// staying on their lines while the page scrolls.
#include <QApplication>
#include <QCheckBox>
#include <QComboBox>
#include <QLineEdit>
#include <QListWidget>
#include <QPlainTextEdit>
#include <QPushButton>
#include <QRadioButton>
#include <QTest>
#include <gtest/gtest.h>

#include "FontRuns.h"
#include "FormControls.h"
#include "FormWidgets.h"
#include "HtmlPane.h"
#include "Streams.h"
#include "ViewerParser.h"

namespace {
struct TFormPane {
  THtmlPane Pane;
  int Submits = 0;
  std::vector<std::string> Lines;
  std::string Method, Action;
  bool InHandler = false;
  explicit TFormPane(const std::string& html) {
    InstallDocumentParser();
    Pane.resize(500, 300);
    Pane.OnFormSubmit = [this](THtmlPane&, const std::string& action, const std::string&, const std::string&,
                               const std::string& method, const std::vector<std::string>& results) {
      ++Submits;
      Action = action;
      Method = method;
      Lines = results;
    };
    Pane.show();
    TMemoryStream s(html);
    Pane.LoadFromMemoryStream(s, "");
    Settle();
  }
  void Settle() {
    Pane.PaintPanel->repaint();
    QCoreApplication::processEvents();
  }
  template <class W>
  W* Widget(size_t i) {
    return qobject_cast<W*>(WidgetOf(*Pane.SectionList->FormControls.at(i)->WinControl));
  }
};
}  // namespace

TEST(FormPane, TypingThenEnterSubmitsOnceAfterTheEvent) {
  TFormPane t("<form action=\"/find\" method=get><p>Site <input name=site value=\"A\"> "
              "<input type=hidden name=k value=7></p></form>");
  auto* edit = t.Widget<QLineEdit>(0);
  ASSERT_NE(edit, nullptr);
  EXPECT_GT(edit->x(), 0);  // placed in its line
  edit->setFocus();
  QTest::keyClicks(edit, "B2");
  QTest::keyClick(edit, Qt::Key_Return);
  EXPECT_EQ(t.Submits, 0);  // the posted message comes after the key's event
  QCoreApplication::processEvents();
  EXPECT_EQ(t.Submits, 1);
  EXPECT_EQ(t.Lines, (std::vector<std::string>{"site=AB2", "k=7"}));
  EXPECT_EQ(t.Action, "/find");
  QCoreApplication::processEvents();
  EXPECT_EQ(t.Submits, 1);
}

TEST(FormPane, ListsDropDownsHardWrapAndReset) {
  TFormPane t("<form><select name=one><option>a<option value=B>b</select>"
              "<select name=many multiple size=3><option>x<option>y<option>z</select>"
              "<textarea name=t wrap=hard cols=8 rows=3>aaaa bbbb cccc</textarea>"
              "<input type=submit value=Go><input type=reset></form>");
  auto* combo = t.Widget<QComboBox>(0);
  auto* list = t.Widget<QListWidget>(1);
  auto* memo = t.Widget<QPlainTextEdit>(2);
  ASSERT_TRUE(combo && list && memo);
  combo->setCurrentIndex(1);
  list->item(0)->setSelected(true);
  list->item(2)->setSelected(true);
  QTest::mouseClick(t.Widget<QPushButton>(3), Qt::LeftButton);
  QCoreApplication::processEvents();
  ASSERT_EQ(t.Submits, 1);
  ASSERT_EQ(t.Lines.size(), 4u);
  EXPECT_EQ(t.Lines[0], "one=B");
  EXPECT_EQ(t.Lines[1], "many=x");
  EXPECT_EQ(t.Lines[2], "many=z");
  // Hard wrapping sends the lines as shown, joined with CR LF.
  const std::string memoLine = t.Lines[3];
  EXPECT_NE(memoLine.find("\r\n"), std::string::npos);
  // Lines break between words (a line keeps the blank it ended at).
  for (size_t p = 0; (p = memoLine.find("\r\n", p)) != std::string::npos; p += 2)
    EXPECT_EQ(memoLine[p - 1], ' ') << memoLine;
  std::string unwrapped = memoLine;
  for (size_t p; (p = unwrapped.find("\r\n")) != std::string::npos;) unwrapped.erase(p, 2);
  EXPECT_EQ(unwrapped, "t=aaaa bbbb cccc");
  // Reset gives the document's values back.
  memo->setPlainText("changed");
  QTest::mouseClick(t.Widget<QPushButton>(4), Qt::LeftButton);
  EXPECT_EQ(combo->currentIndex(), 0);
  EXPECT_EQ(memo->toPlainText(), "aaaa bbbb cccc");
  EXPECT_FALSE(list->item(2)->isSelected());
}

TEST(FormPane, RadioGroupByArrowsAndByTab) {
  TFormPane t("<form><input name=before><input type=radio name=g value=1 checked>"
              "<input type=radio name=g value=2><input type=radio name=g value=3></form>");
  auto* first = t.Widget<QRadioButton>(1);
  auto* second = t.Widget<QRadioButton>(2);
  auto* edit = t.Widget<QLineEdit>(0);
  // Tab from the field reaches the group's checked button and checks nothing new.
  edit->setFocus();
  QTest::keyClick(edit, Qt::Key_Tab);
  EXPECT_TRUE(first->hasFocus());
  EXPECT_TRUE(first->isChecked());
  EXPECT_FALSE(second->isChecked());
  // The arrow moves to the next button of the group and checks it.
  QTest::keyClick(first, Qt::Key_Down);
  EXPECT_TRUE(second->hasFocus());
  EXPECT_TRUE(second->isChecked());
  EXPECT_FALSE(first->isChecked());
  // A click on a checked radio button leaves it checked.
  QTest::mouseClick(second, Qt::LeftButton);
  EXPECT_TRUE(second->isChecked());
}

TEST(FormPane, AFocusedControlBelowTheViewScrollsInAndScrollingKeepsControlsOnTheirLines) {
  std::string html = "<form><input name=top>";
  for (int i = 0; i < 60; ++i) html += "<p>line " + std::to_string(i) + "</p>";
  html += "<input name=low></form>";
  TFormPane t(html);
  auto* low = t.Widget<QLineEdit>(1);
  ASSERT_EQ(t.Pane.GetVerticalPosition(), 0);
  low->setFocus();
  QCoreApplication::processEvents();
  EXPECT_GT(t.Pane.GetVerticalPosition(), 0);
  t.Settle();
  EXPECT_GE(low->y(), 0);
  EXPECT_LT(low->y() + low->height(), t.Pane.PaintPanel->height());
  // The control's line moves with the page.
  auto* top = t.Widget<QLineEdit>(0);
  t.Pane.SetVerticalPosition(0);
  t.Settle();
  const int y0 = top->y();
  t.Pane.SetVerticalPosition(30);
  t.Settle();
  EXPECT_EQ(top->y(), y0 - 30);
  // Out of view, a control is parked out of sight.
  t.Pane.SetVerticalPosition(t.Pane.GetVerticalMaximum());
  t.Settle();
  EXPECT_EQ(top->x(), ParkedControlLeft);
}

TEST(FormPane, TabWalksLinksAndControlsByIndexAndEnterFollowsALink) {
  std::string html = "<p><a href=\"#far\">first</a> <input name=field> <a href=\"#far\" tabindex=1>indexed</a></p>";
  for (int i = 0; i < 60; ++i) html += "<p>line " + std::to_string(i) + "</p>";
  html += "<p><a name=far>far</a></p>";
  TFormPane t(html);
  auto& root = *t.Pane.SectionList;
  ASSERT_EQ(root.LinkFocus.size(), 2u);  // one window per link
  auto windowOf = [&](size_t i) { return WidgetOf(*root.LinkFocus.at(i)->Window); };
  QWidget* first = windowOf(0);
  QWidget* indexed = windowOf(1);
  QWidget* field = t.Widget<QLineEdit>(0);
  // The indexed link comes first, then the rest in document order.
  EXPECT_EQ(indexed->nextInFocusChain(), first);
  EXPECT_EQ(first->nextInFocusChain(), field);
  // Tab from the field... and from the indexed link to the first link.
  indexed->setFocus();
  QCoreApplication::processEvents();
  EXPECT_TRUE(root.LinkFonts.back()->Focused);
  QTest::keyClick(indexed, Qt::Key_Tab);
  EXPECT_TRUE(first->hasFocus());
  EXPECT_FALSE(root.LinkFonts.back()->Focused);
  EXPECT_TRUE(root.LinkFonts.front()->Focused);
  // Enter follows the link once the key's event is over.
  ASSERT_EQ(t.Pane.GetVerticalPosition(), 0);
  QTest::keyClick(first, Qt::Key_Return);
  QCoreApplication::processEvents();
  EXPECT_EQ(t.Pane.PointerURL, "#far");
  EXPECT_GT(t.Pane.GetVerticalPosition(), 0);
}

int main(int argc, char** argv) {
  QApplication app(argc, argv);
  ::testing::InitGoogleTest(&argc, argv);
  return RUN_ALL_TESTS();
}

TEST(FormPane, PanelsAndObjectsShowTheHostsWidgetsOnTheirLines) {
  InstallDocumentParser();
  THtmlPane pane;
  pane.resize(500, 300);
  std::vector<std::string> created, params;
  int destroyed = 0;
  pane.OnPanelCreate = [&](THtmlPane&, const std::string& name, const std::string&, const std::string& src,
                           ThvPanel* panel) {
    created.push_back(name + "|" + src);
    ASSERT_NE(panel, nullptr);
    panel->resize(120, 40);
    new QPushButton(QStringLiteral("Chart"), panel);
  };
  pane.OnObjectTag = [&](THtmlPane&, ThvPanel* panel, const std::vector<std::string>&,
                         const std::vector<std::string>& p, bool& want) {
    ASSERT_NE(panel, nullptr);
    params = p;
    want = true;
  };
  pane.OnPanelDestroy = [&](THtmlPane&, ThvPanel* panel) {
    if (panel) ++destroyed;
  };
  pane.show();
  std::string html = "<p>Flow <panel name=flow src=\"f.dat\"> at the weir</p>"
                     "<p>Map <object width=60 height=30><param name=zoom value=3>no map</object></p>";
  for (int i = 0; i < 40; ++i) html += "<p>line " + std::to_string(i) + "</p>";
  TMemoryStream s(html);
  pane.LoadFromMemoryStream(s, "");
  pane.PaintPanel->repaint();
  QCoreApplication::processEvents();
  EXPECT_EQ(created, (std::vector<std::string>{"flow|f.dat"}));
  EXPECT_EQ(params, (std::vector<std::string>{"zoom=3"}));
  TSectionList& root = *pane.SectionList;
  ASSERT_EQ(root.Panels.size(), 2u);
  ThvPanel* flow = PanelWidgetOf(*root.Panels[0]->Panel);
  ThvPanel* map = PanelWidgetOf(*root.Panels[1]->Panel);
  ASSERT_TRUE(flow && map);
  EXPECT_EQ(flow->parentWidget(), pane.PaintPanel);
  EXPECT_TRUE(flow->isVisible());
  EXPECT_GT(flow->x(), 0);
  EXPECT_EQ(flow->size(), QSize(120, 40));
  EXPECT_EQ(map->size(), QSize(60, 30));
  EXPECT_GT(map->y(), flow->y() + flow->height() - 1);
  root.SelFirst = 0;
  root.SelEnd = 1 << 30;
  EXPECT_EQ(pane.SelectionText().find(u"no map"), std::u16string::npos);
  root.SelFirst = root.SelEnd = 0;
  // Scrolling keeps a panel on its line; scrolled away it hides.
  const int y = flow->y();
  pane.SetVerticalPosition(10);
  pane.PaintPanel->repaint();
  EXPECT_EQ(flow->y(), y - 10);
  pane.SetVerticalPosition(100000);
  pane.PaintPanel->repaint();
  EXPECT_FALSE(flow->isVisible());
  pane.ClearDocument();
  EXPECT_EQ(destroyed, 2);
  EXPECT_TRUE(root.Panels.empty());
}
