// HTML forms on a fake control host: what forms submit, reset and restore,
// radio groups, change events, sizes, keyboard order, and controls in the
// text flow.
#include <gtest/gtest.h>

#include "FormSupport.h"
#include "TestCanvas.h"
#include "TextSection.h"

namespace {
using Lines = std::vector<std::string>;

void Layout(TSectionList& root, int width = 600) {
  TTestCanvas canvas;
  int needed = 0, cursor = 0;
  root.LayoutContent(canvas, 0, width, 400, 0, needed, cursor);
}
}  // namespace

TEST(Forms, MethodAttributesAndWhatAFormSubmits) {
  TFormDocument d(
      "<form method=\"post\" action=\"/go\"><input name=a value=\"x y\"><input type=password name=p value=s>"
      "<input type=hidden name=h value=1><input type=checkbox name=c checked><input type=checkbox name=c "
      "value=two checked><input type=checkbox name=c value=off>"
      "<input type=radio name=r value=1><input type=radio name=r value=2 checked>"
      "<select name=s><option>one<option selected value=\"2\">two</select>"
      "<select name=m multiple><option selected>a<option>b<option selected>c</select>"
      "<textarea name=t>line\r\nnext</textarea><input name=d disabled value=no>"
      "<input type=submit name=go value=Send></form>"
      "<form method=\"postal\"></form>");
  EXPECT_EQ(d.Form(0).FormMethod, "post");
  EXPECT_EQ(d.Form(1).FormMethod, "post");  // the first four characters
  auto* submit = dynamic_cast<TButtonFormControlObj*>(d.Root.FormControls.back());
  ASSERT_NE(submit, nullptr);
  submit->Clicked();
  EXPECT_EQ(d.Submits, 1);
  EXPECT_EQ(d.Action, "/go");
  EXPECT_EQ(d.Method, "post");
  EXPECT_EQ(d.Submitted, (Lines{"a=x y", "p=s", "h=1", "c=on", "c=two", "r=2", "s=2", "m=a", "m=c",
                                "t=line\r\nnext", "go=Send"}));
  // Disabled controls still give their values to the saved states.
  EXPECT_EQ(d.Form(0).CollectValues().back(), "d=no");
  // Reset puts the document's values back.
  d.Window(0).Txt = u"typed";
  d.Window(3).Check = false;
  d.Form(0).ResetForm();
  EXPECT_EQ(d.Window(0).Txt, u"x y");
  EXPECT_TRUE(d.Window(3).Check);
  // Restoring saved states.
  const auto states = d.Root.SaveFormStates();
  d.Window(0).Txt = u"other";
  d.Window(8).Index = 0;
  d.Root.RestoreFormStates(states);
  EXPECT_EQ(d.Window(0).Txt, u"x y");
  EXPECT_EQ(d.Window(8).Index, 1);
}

TEST(Forms, EditCases) {
  // Enter in a field submits once, without a button value; a memo keeps it.
  TFormDocument d("<form><input name=q value=v><textarea name=t></textarea></form>");
  EXPECT_TRUE(d.Control(0).KeyPress(ckReturn));
  EXPECT_EQ(d.Submitted, (Lines{"q=v", "t="}));
  EXPECT_FALSE(d.Control(1).KeyPress(ckReturn));
  EXPECT_EQ(d.Submits, 1);
  // Without a route nothing is submitted.
  TFormDocument quiet("<input name=q value=v>", false);
  EXPECT_TRUE(quiet.Control(0).KeyPress(ckReturn));
  // A control outside any FORM gets a form of its own.
  ASSERT_EQ(quiet.Root.Forms.size(), 1u);
  EXPECT_EQ(quiet.Form().FormMethod, "Get");
}

TEST(Forms, ImageButtonSubmitsThePointAndFileButtonsAskTheHost) {
  TFormDocument d("<form><input type=image src=none.png><input type=image name=map src=none.png></form>"
                  "<form><input type=file name=f value=ignored></form>");
  auto& plain = dynamic_cast<TImageFormControlObj&>(d.Control(0));
  ASSERT_NE(plain.Image, nullptr);
  plain.XTmp = 12;
  plain.YTmp = 34;
  plain.Clicked();
  EXPECT_EQ(d.Submitted, (Lines{"x=12", "y=34"}));
  EXPECT_EQ(plain.XPos, -1);  // forgotten after "y"
  auto& named = dynamic_cast<TImageFormControlObj&>(d.Control(1));
  named.XTmp = 1;
  named.YTmp = 2;
  named.Clicked();
  EXPECT_EQ(d.Submitted, (Lines{"map.x=1", "map.y=2"}));
  // The file input: an edit and a "Browse..." button.
  auto& browse = dynamic_cast<TButtonFormControlObj&>(d.Control(3));
  EXPECT_EQ(browse.Caption, u"Browse...");
  EXPECT_TRUE(browse.ControlName.empty());
  std::vector<std::string> clicks;
  d.Root.ObjectClick = [&](TFormControlObj&, const std::string& text) { clicks.push_back(text); };
  browse.Clicked();  // no browse handler: only the click event
  EXPECT_EQ(clicks.size(), 1u);
  EXPECT_EQ(d.Window(2).Txt, u"ignored");
  d.Root.FileBrowse = [](TFormControlObj&, std::string& name) { name = "/data/" + name; };
  browse.Clicked();
  EXPECT_EQ(d.Window(2).Txt, u"/data/ignored");
}

TEST(Forms, SizesOfSelectsAndFields) {
  std::string twelve;
  for (int i = 0; i < 12; ++i) twelve += "<option>o" + std::to_string(i);
  TFormDocument d("<select multiple>" + twelve + "</select><select multiple></select><select size=3>" + twelve +
                  "</select><input size=\"20\"><input size=\"wide\"><input size=\"a, b\"><input size=\"7 ,1\">"
                  "<input size=2000000000><textarea rows=2000000000 cols=2000000000></textarea>");
  Layout(d.Root);
  auto rows = [&](size_t i) { return dynamic_cast<TListBoxFormControlObj&>(d.Control(i)).VisibleRows; };
  EXPECT_EQ(rows(0), 8);
  EXPECT_EQ(rows(1), 1);
  EXPECT_EQ(rows(2), 3);
  EXPECT_EQ(d.Control(2).Kind(), TControlKind::ListBox);  // SIZE above 1 makes a list
  auto size = [&](size_t i) { return dynamic_cast<TEditFormControlObj&>(d.Control(i)).EditSize; };
  EXPECT_EQ(size(3), 20);
  EXPECT_EQ(size(4), 15);
  EXPECT_EQ(size(5), 20);  // blank and comma, but no number before them
  EXPECT_EQ(size(6), 7);
  EXPECT_EQ(size(7), 2000000000);
  // Sizes that would overflow are cut to the largest window side.
  EXPECT_EQ(d.Window(7).W, MaxControlSide);
  EXPECT_EQ(d.Window(8).W, MaxControlSide);
  EXPECT_EQ(d.Window(8).H, MaxControlSide);
  // A field of 20 characters: 20 average widths and 23.
  const auto& edit = dynamic_cast<TEditFormControlObj&>(d.Control(3));
  EXPECT_EQ(d.Window(3).W, edit.CharWidth * 20 + 23);
}

TEST(Forms, RadioGroups) {
  TFormDocument d("<form><input type=radio name=g value=a checked><input type=radio name=G value=b checked>"
                  "<input type=radio name=g value=c><input type=radio name=other value=x></form>");
  // The later checked button of a group wins; one tab stop per group.
  EXPECT_FALSE(d.Window(0).Check);
  EXPECT_TRUE(d.Window(1).Check);
  EXPECT_FALSE(d.Window(0).Stop);
  EXPECT_FALSE(d.Window(2).Stop);
  EXPECT_TRUE(d.Window(3).Stop);  // alone in its group
  // A click checks the button and clears the rest of the group only.
  d.Window(3).Check = true;
  d.Control(2).Clicked();
  EXPECT_TRUE(d.Window(2).Check);
  EXPECT_FALSE(d.Window(1).Check);
  EXPECT_TRUE(d.Window(3).Check);
  // Arrow keys move through the group and check what they reach, without
  // wrapping.
  EXPECT_TRUE(d.Control(2).KeyDown(ckUp, 0));
  EXPECT_TRUE(d.Window(1).Check);
  EXPECT_TRUE(d.Window(1).Focused);
  EXPECT_FALSE(d.Window(2).Check);
  EXPECT_TRUE(d.Control(2).KeyDown(ckDown, 0));  // the last: nothing further
  EXPECT_EQ(d.Window(2).FocusCount, 0);
  EXPECT_FALSE(d.Control(1).KeyDown('A', 0));  // other keys are the viewer's
  // The form submits the checked one.
  d.Form().SubmitForm(nullptr);
  EXPECT_EQ(d.Submitted, (Lines{"G=b", "other=x"}));
}

TEST(Forms, ChangeEventsComparedWithTheStateAtFocus) {
  TFormDocument d("<input onchange=e1><input type=checkbox onchange=e2><input type=radio onchange=e3>"
                  "<select onchange=e4><option>a<option>b</select><select multiple onchange=e5><option>a"
                  "<option>b</select><textarea onchange=e6></textarea><input>");
  std::vector<std::string> changes;
  d.Root.ObjectChange = [&](TFormControlObj&, const std::string& text) { changes.push_back(text); };
  const std::vector<std::function<void(TFakeWindow&)>> edits = {
      [](TFakeWindow& w) { w.Txt = u"x"; },      [](TFakeWindow& w) { w.Check = true; },
      [](TFakeWindow& w) { w.Check = true; },    [](TFakeWindow& w) { w.Index = 1; },
      [](TFakeWindow& w) { w.Sel[1] = true; },   [](TFakeWindow& w) { w.Txt = u"y"; },
      [](TFakeWindow& w) { w.Txt = u"z"; }};
  for (size_t i = 0; i < edits.size(); ++i) {
    d.Control(i).FocusEntered();
    d.Control(i).FocusLeft();  // unchanged: no event
    d.Control(i).FocusEntered();
    edits[i](d.Window(i));
    d.Control(i).FocusLeft();
  }
  // The last field has no ONCHANGE: no event.
  EXPECT_EQ(changes, (Lines{"e1", "e2", "e3", "e4", "e5", "e6"}));
}

TEST(Forms, TabOrderByIndexThenDocumentOrderAsNumbers) {
  std::string html;
  // Tab indexes past 99,999 and more than 999 requests: the order still
  // counts as numbers.
  html += "<input tabindex=100000 name=big>";
  for (int i = 0; i < 1001; ++i) html += "<input tabindex=5 name=n" + std::to_string(i) + ">";
  html += "<input tabindex=2 name=two><input name=none><input tabindex=0 name=zero>";
  TFormDocument d(html);
  Layout(d.Root);
  ASSERT_EQ(d.Host.TabOrder.size(), 1003u);
  auto nameOf = [&](size_t k) {
    for (TFormControlObj* c : d.Root.FormControls)
      if (c->WinControl.get() == d.Host.TabOrder[k]) return c->ControlName;
    return std::string();
  };
  EXPECT_EQ(nameOf(0), "two");
  EXPECT_EQ(nameOf(1), "n0");
  EXPECT_EQ(nameOf(1000), "n999");
  EXPECT_EQ(nameOf(1001), "n1000");
  EXPECT_EQ(nameOf(1002), "big");
  EXPECT_TRUE(d.Root.TabRequests.empty());  // given once
}

TEST(Forms, ControlsSitInTheTextFlowAndParkUntilPainted) {
  TFormDocument d("<p>Name <input name=a size=10> and <select><option>one</select> end</p>"
                  "<p><input style=\"width:50%\"></p>");
  Layout(d.Root, 400);
  auto& first = d.Window(0);
  EXPECT_EQ(first.L, ParkedControlLeft);
  TTestCanvas canvas;
  d.Root.PaintContent(canvas, Rect(0, 0, 400, 400), 400, 0, 0, 0, 0);
  EXPECT_GT(first.L, 0);
  EXPECT_TRUE(first.Shown);
  EXPECT_GT(d.Window(1).L, first.L + first.W);  // the drop-down follows on the line
  EXPECT_GE(d.Window(1).T, 0);
  // Half the width of the body's content (the page less the body's margins).
  EXPECT_NEAR(d.Window(2).W, (400 - 2 * 10) / 2, 12);
  // A scroll forgets what was shown; a paint that shows nothing parks them.
  d.Root.SetTopOffset(5000);
  d.Root.PaintContent(canvas, Rect(0, 0, 400, 400), 400, 0, 0, 0, 0);
  EXPECT_EQ(first.L, ParkedControlLeft);
}
