// The variable lists of the analysis dialogs: the moves between lists, the
// button rules, and the one-entry toggle with its refusal.
#include <gtest/gtest.h>

#include <QApplication>
#include <QListWidget>
#include <QPushButton>
#include <memory>

#include "StringList.h"
#include "TestModalUI.h"
#include "VariableLists.h"

namespace {
// Columns 1..n named "c1".."cn", their objects owned by the fixture.
struct TListsFixture : ::testing::Test, TVariableLists {
  std::vector<std::unique_ptr<TInteger>> Objects;
  QListWidget Source, Target;
  QPushButton Button;
  TListsFixture() {
    Source.setSelectionMode(QAbstractItemView::ExtendedSelection);
    Target.setSelectionMode(QAbstractItemView::ExtendedSelection);
  }
  void Fill(QListWidget& list, std::initializer_list<int> columns) {
    for (int c : columns) {
      Objects.push_back(std::make_unique<TInteger>());
      Objects.back()->Value = c;
      AddEntry(&list, "c" + std::to_string(c), Objects.back().get());
    }
  }
  void Select(QListWidget& list, std::initializer_list<int> rows) {
    list.clearSelection();
    for (int r : rows) list.item(r)->setSelected(true);
  }
  static std::vector<std::string> Names(const QListWidget& list) { return ListNames(&list); }
  static std::vector<int> Selected(const QListWidget& list) {
    std::vector<int> rows;
    for (int i = 0; i < list.count(); ++i)
      if (list.item(i)->isSelected()) rows.push_back(i);
    return rows;
  }
};
}  // namespace

TEST_F(TListsFixture, MoveSkipsVariablesAlreadyThereAndReselectsTheNeighbour) {
  Fill(Source, {1, 2, 3, 4});
  Fill(Target, {3});
  Select(Source, {1, 2});
  MoveAndReselect(&Source, &Target);
  // A multi-selection arrives reversed; c3 was already there and only leaves.
  EXPECT_EQ(Names(Source), (std::vector<std::string>{"c1", "c4"}));
  EXPECT_EQ(Names(Target), (std::vector<std::string>{"c3", "c2"}));
  EXPECT_EQ(Selected(Source), std::vector<int>{1});
  // Moving the last entry selects the new last one; an empty list nothing.
  Select(Source, {1});
  MoveAndReselect(&Source, &Target);
  EXPECT_EQ(Selected(Source), std::vector<int>{0});
  Select(Source, {0});
  MoveAndReselect(&Source, &Target);
  EXPECT_EQ(Source.count(), 0);
  // Back in the column list's order once the list is no longer sorted.
  Target.selectAll();
  MoveSelected(&Target, &Source);
  SortList(&Source, false);
  EXPECT_EQ(Names(Source), (std::vector<std::string>{"c1", "c2", "c3", "c4"}));
}

// A variable moved back went to the end of the column list, not to its
// column's place; in a sorted list it takes its place by text. A list of
// chosen variables still takes them in the order chosen.
TEST_F(TListsFixture, AnEntryMovedBackTakesItsColumnsPlace) {
  KeepColumnOrder(&Source);
  Fill(Source, {1, 3, 5});
  Fill(Target, {4, 2, 6});
  Select(Target, {0, 1});
  MoveAndReselect(&Target, &Source);
  EXPECT_EQ(Names(Source), (std::vector<std::string>{"c1", "c2", "c3", "c4", "c5"}));
  Select(Source, {4});
  MoveSelected(&Source, &Target);
  Select(Source, {0});
  MoveSelected(&Source, &Target);
  EXPECT_EQ(Names(Target), (std::vector<std::string>{"c6", "c5", "c1"}));
  // Sorted by text: "c10" before "c2", wherever its column stands.
  SortList(&Source, true);
  Fill(Target, {10});
  Select(Target, {3});
  MoveSelected(&Target, &Source);
  EXPECT_EQ(Names(Source), (std::vector<std::string>{"c10", "c2", "c3", "c4"}));
  SortList(&Source, false);
  Select(Target, {0, 2});
  MoveSelected(&Target, &Source);
  EXPECT_EQ(Names(Source), (std::vector<std::string>{"c1", "c2", "c3", "c4", "c6", "c10"}));
}

TEST_F(TListsFixture, ButtonRules) {
  struct Case {
    TButtonRule Rule;
    int SourceCount, TargetCount;
    bool WasEnabled;
    bool Enabled;
    const char* Text;  // null: the rule leaves the caption
  } cases[] = {
      {TButtonRule::Move, 1, 0, false, true, nullptr},
      {TButtonRule::Move, 0, 1, true, false, nullptr},
      {TButtonRule::MoveOne, 1, 0, false, true, nullptr},
      {TButtonRule::MoveOne, 1, 1, true, false, nullptr},
      {TButtonRule::Toggle, 1, 0, false, true, ">"},
      {TButtonRule::Toggle, 0, 0, true, false, ">"},
      {TButtonRule::Toggle, 0, 1, false, true, "<"},
      {TButtonRule::ToggleKeepState, 0, 1, false, false, "<"},
      {TButtonRule::ToggleKeepState, 0, 1, true, true, "<"},
      {TButtonRule::ToggleKeepState, 2, 0, false, true, ">"},
  };
  for (const Case& c : cases) {
    TVariableLists lists;
    lists.AddButton(nullptr, &Source, &Target, TButtonRule::Move);  // a form without that button
    lists.AddButton(&Button, &Source, &Target, c.Rule);
    Source.clear();
    Target.clear();
    for (int i = 0; i < c.SourceCount; ++i) Fill(Source, {i + 1});
    for (int i = 0; i < c.TargetCount; ++i) Fill(Target, {i + 10});
    Button.setEnabled(c.WasEnabled);
    Button.setText("?");
    lists.SetButtons();
    SCOPED_TRACE(static_cast<int>(c.Rule));
    EXPECT_EQ(Button.isEnabled(), c.Enabled) << c.SourceCount << " " << c.TargetCount;
    EXPECT_EQ(Button.text().toStdString(), c.Text ? c.Text : "?");
  }
}

TEST_F(TListsFixture, ToggleTakesOneAcceptedEntryAndGivesItBack) {
  TTestModalUI ui;
  AddButton(&Button, &Source, &Target, TButtonRule::Toggle);
  Fill(Source, {1, 2, 3});
  auto even = [](int column) { return column % 2 == 0; };
  Select(Source, {0, 1});
  ToggleMove(&Source, &Target, even, "Not even");
  EXPECT_EQ(ui.MessageTexts(), std::vector<std::string>{"Not even"});
  EXPECT_EQ(Target.count(), 0);
  // Only the first selected entry goes in, though two are selected.
  Select(Source, {1, 2});
  ToggleMove(&Source, &Target, even, "Not even");
  EXPECT_EQ(Names(Target), std::vector<std::string>{"c2"});
  EXPECT_EQ(Names(Source), (std::vector<std::string>{"c1", "c3"}));
  EXPECT_EQ(Selected(Source), std::vector<int>{1});
  EXPECT_EQ(Button.text(), "<");
  // Back with nothing selected in the target: its only entry goes.
  Target.clearSelection();
  ToggleMove(&Source, &Target, even, "Not even");
  EXPECT_EQ(Target.count(), 0);
  EXPECT_EQ(Names(Source), (std::vector<std::string>{"c1", "c3", "c2"}));
  EXPECT_EQ(Button.text(), ">");
  EXPECT_EQ(ui.Messages.size(), 1u);
}

TEST_F(TListsFixture, IncludeIfRefusesOnTheFirstSelectedEntry) {
  TTestModalUI ui;
  Fill(Source, {1, 2});
  Select(Source, {0, 1});
  IncludeIf(&Source, &Target, [](int column) { return column != 1; }, "Refused");
  EXPECT_EQ(ui.MessageTexts(), std::vector<std::string>{"Refused"});
  EXPECT_EQ(Target.count(), 0);
  Source.clearSelection();
  IncludeIf(&Source, &Target, [](int) { return false; }, "Refused");  // nothing selected: no question
  EXPECT_EQ(ui.Messages.size(), 1u);
}

// An entry keeps its column by value: the column list's objects go with a
// load while the dialogs keep their lists (under AddressSanitizer a read of
// a freed object fails here). After the new column list is made, an entry
// stays only where it names a column of it (same name, same place) that
// the caller accepts.
TEST_F(TListsFixture, EntriesOutliveTheColumnListAndKeepOnlyTheColumnsNamedAnew) {
  Fill(Target, {1, 2, 3, 4});
  Objects.clear();  // the load frees the old column list
  EXPECT_EQ(ListColumns(&Target).ToVector(), (std::vector<int>{1, 2, 3, 4}));
  EXPECT_EQ(FirstColumn(&Target), 1);
  TStringList columns(false);
  std::vector<std::unique_ptr<TInteger>> objects;
  // c1 and c2 where they were, c3 moved to column 5, "d4" in column 4.
  for (const auto& [name, place] : std::vector<std::pair<std::string, int>>{
           {"Record", 0}, {"c1", 1}, {"c2", 2}, {"d4", 4}, {"c3", 5}}) {
    objects.push_back(std::make_unique<TInteger>());
    objects.back()->Value = place;
    columns.AddObject(name, objects.back().get());
  }
  EXPECT_TRUE(StillNamesAColumn(&Target, columns));
  EXPECT_TRUE(KeepNamedColumns(&Target, columns, [](int column) { return column != 2; }));
  EXPECT_EQ(Names(Target), std::vector<std::string>{"c1"});
  EXPECT_FALSE(KeepNamedColumns(&Target, columns));
  Target.clear();
  EXPECT_EQ(FirstColumn(&Target), -1);
  EXPECT_FALSE(StillNamesAColumn(&Target, columns));
}

int main(int argc, char** argv) {
  QApplication app(argc, argv);
  ::testing::InitGoogleTest(&argc, argv);
  return RUN_ALL_TESTS();
}
