// The path from the data set to an analysis: complete rows, their matrix,
// the missing-value count and the groups, without a window.
#include <gtest/gtest.h>

#include "AnalysisData.h"
#include "SomData.h"
#include "StringList.h"
#include "TableCells.h"
#include "TestModalUI.h"

namespace {
// Site (text), nitrate (numeric with limits), date, flow (numeric).
const TTableCells kRiver({
    {"Record", "Site", "Nitrate", "Date", "Flow"},
    {"1", "Waipa", "3", "12/03/2001", "10"},
    {"2", "waipa", "7.5", "15/06/2004", ""},   // blank flow
    {"3", "Tarawera", "<5", "", "12"},         // no date
    {"4", "Waipa", ">5", "1/02/2006", ""},     // blank flow
    {"5", "", "", "3/03/2003", "9"},           // blank nitrate, empty site
    {"6", "Tarawera", "12", "5/05/2000", "4"},
});
constexpr int Site = 1, Nitrate = 2, Date = 3, Flow = 4;

class AnalysisDataTest : public ::testing::Test {
protected:
  void SetUp() override {
    ResetSharedSettings();
    ReviewColumns(kRiver, Kinds);
    for (const char* n : {"Record", "Site", "Nitrate", "Date", "Flow"}) Names.AddObject(n, NewInteger(Names.Count()));
    for (int r = 1; r < kRiver.RowCount(); ++r) {
      Filtered.SetLength(r);
      Filtered[r - 1] = r;
    }
  }
  TAnalysisData Gather(TAnalysisRequest request) {
    return GatherAnalysisData({kRiver, Kinds, Filtered, Names}, request);
  }
  static std::vector<int> Vec(const TDynamicIntegerArray& a) { return std::vector<int>(a.begin(), a.end()); }
  static std::vector<std::string> GroupNames(const TAnalysisData& d) {
    std::vector<std::string> names;
    for (int g = 0; g < d.GroupCount(); ++g) names.push_back((*d.Groups)[g]);
    return names;
  }
  TTestModalUI Ui;
  TColumnKinds Kinds;
  TStringList Names{true};
  TDynamicIntegerArray Filtered;
};

TEST_F(AnalysisDataTest, KeepsRowsCompleteInTheChosenColumnsAndCountsTheOthers) {
  struct TCase {
    TDynamicIntegerArray Columns;
    std::vector<int> Rows;
    int Missing;
  };
  const TCase cases[] = {
      {{Date, Nitrate}, {1, 2, 4, 6}, 2},   // row 3 has no date, row 5 no nitrate
      {{Nitrate, Flow}, {1, 3, 6}, 3},      // row 5 lacks both and counts once
      {{Site}, {1, 2, 3, 4, 5, 6}, 0},      // text columns drop nothing
  };
  for (const TCase& c : cases) {
    const TAnalysisData d = Gather({c.Columns});
    EXPECT_EQ(Vec(d.Rows), c.Rows);
    EXPECT_EQ(d.MissingCount, c.Missing);
    EXPECT_EQ(d.Matrix->NObs, static_cast<int>(c.Rows.size()));
    EXPECT_EQ(d.Matrix->NVar, c.Columns.Length());
  }
  // Only the filtered rows are looked at.
  Filtered = {6, 3, 1};
  const TAnalysisData d = Gather({{Nitrate, Date}});
  EXPECT_EQ(Vec(d.Rows), (std::vector<int>{6, 1}));
  EXPECT_EQ(d.MissingCount, 1);
}

TEST_F(AnalysisDataTest, MatrixHoldsTheColumnsInRequestOrder) {
  const TAnalysisData d = Gather({{Nitrate, Date}});
  ASSERT_EQ(d.Matrix->NObs, 4);
  EXPECT_DOUBLE_EQ(d.Matrix->Data[0][0], 3);
  EXPECT_DOUBLE_EQ(d.Matrix->Data[0][1], 36962);  // 12 March 2001
  EXPECT_DOUBLE_EQ(d.Matrix->Data[3][0], 12);
  EXPECT_EQ(d.Transform, nullptr);
}

TEST_F(AnalysisDataTest, WithoutAGroupColumnEveryRowIsInOneUnnamedGroup) {
  const TAnalysisData d = Gather({{Nitrate}});
  EXPECT_EQ(GroupNames(d), std::vector<std::string>{""});
  EXPECT_EQ(d.RowGroup, std::vector<int>(5, 0));
  EXPECT_EQ(d.GroupMatrix(0)->NObs, 5);
}

TEST_F(AnalysisDataTest, GroupsAreExactTextsInFirstAppearanceOrSorted) {
  const TAnalysisData d = Gather({{Date}, Site});  // rows 1, 2, 4, 5, 6
  // Letter case tells groups apart, and an empty cell is a group of its own.
  EXPECT_EQ(GroupNames(d), (std::vector<std::string>{"Waipa", "waipa", "", "Tarawera"}));
  EXPECT_EQ(d.RowGroup, (std::vector<int>{0, 1, 0, 2, 3}));
  const std::unique_ptr<TSomData> waipa = d.GroupMatrix(0);
  ASSERT_EQ(waipa->NObs, 2);
  EXPECT_EQ(waipa->NVar, 1);
  EXPECT_DOUBLE_EQ(waipa->Data[0][0], 36962);
  EXPECT_EQ(d.GroupMatrix(2)->NObs, 1);

  const TAnalysisData sorted = Gather({{Date}, Site, true});
  EXPECT_EQ(GroupNames(sorted), (std::vector<std::string>{"", "Tarawera", "Waipa", "waipa"}));
  EXPECT_EQ(sorted.RowGroup, (std::vector<int>{2, 3, 2, 0, 1}));
}

TEST_F(AnalysisDataTest, IgnoringCaseARowJoinsTheFirstGroupThatMatches) {
  TAnalysisRequest request{{Date}, Site};
  request.GroupsIgnoreCase = true;
  const TAnalysisData d = Gather(request);
  // "waipa" stays a group name, but its row joins "Waipa".
  EXPECT_EQ(GroupNames(d), (std::vector<std::string>{"Waipa", "waipa", "", "Tarawera"}));
  EXPECT_EQ(d.RowGroup, (std::vector<int>{0, 0, 0, 2, 3}));
  EXPECT_EQ(d.GroupMatrix(1)->NObs, 0);
}

TEST_F(AnalysisDataTest, IncompleteRowsKeptWithBlanksAsMissing) {
  TAnalysisRequest request{{Nitrate, Flow}};
  request.KeepIncompleteRows = true;
  TAnalysisData d = Gather(request);
  EXPECT_EQ(Vec(d.Rows), (std::vector<int>{1, 2, 3, 4, 5, 6}));
  EXPECT_EQ(d.MissingCount, 0);
  EXPECT_DOUBLE_EQ(d.Matrix->Data[1][1], MissingValue);  // row 2's blank flow
  EXPECT_DOUBLE_EQ(d.Matrix->Data[4][0], MissingValue);  // row 5's blank nitrate

  // A required column still drops the rows without a value in it.
  request.RequiredColumn = Date;
  d = Gather(request);
  EXPECT_EQ(Vec(d.Rows), (std::vector<int>{1, 2, 4, 5, 6}));
  // Without rows there is one unnamed group.
  Filtered = {3};
  request.GroupColumn = Site;
  d = Gather(request);
  EXPECT_TRUE(d.Rows.Empty());
  EXPECT_EQ(GroupNames(d), std::vector<std::string>{""});
}

TEST_F(AnalysisDataTest, TransformAppliesToTheRequestedColumns) {
  TAnalysisRequest request{{Nitrate, Date}};
  request.TransformCode = 7;  // squares
  const TAnalysisData d = Gather(request);
  ASSERT_NE(d.Transform, nullptr);
  EXPECT_DOUBLE_EQ(d.Matrix->Data[0][0], 9);
  EXPECT_DOUBLE_EQ(d.Matrix->Data[0][1], 36962);  // dates are never transformed
}

TEST(MissingValuesText, SingularAndPlural) {
  EXPECT_EQ(MissingValuesText(1), "1 missing value");
  EXPECT_EQ(MissingValuesText(3), "3 missing values");
}
}  // namespace
