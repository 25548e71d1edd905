// The data set engine without a window: normalisation rules, column review,
// the filter, row selection, distinct values, observation matrices with
// their transforms and the non-numeric search.
#include <gtest/gtest.h>

#include <cstdio>
#include <string>
#include <vector>

#include "CsvFixture.h"
#include "DataSet.h"
#include "Exceptions.h"
#include "RowSelection.h"
#include "SomData.h"
#include "StringList.h"
#include "TableCells.h"
#include "TestModalUI.h"
#include "Tolerance.h"

namespace {
// Day numbers (day 0 = 30 December 1899).
constexpr double k12Mar2001 = 36962, k14May2002 = 37390, k1Jan2005 = 38353;

// A small monitoring table: site (text), nitrate (numeric with limits),
// sample date, year.
TTableCells RiverTable() {
  // Row 0 holds the headers and column 0 the record numbers, so table row r is record r and the
  // expected row lists in the tests below read directly as table rows. Several tests share these
  // cells: the blanks in rows 3 to 6 and the limits <5 and >5 decide their expectations, so a
  // change here shifts the rows expected in the filter and the row selection tests alike.
  return TTableCells({
      {"Record", "Site", "Nitrate", "Date", "Year"},
      {"1", "Waipa", "3", "12/03/2001", "2001"},
      {"2", "WAIKATO", "7.5", "15/06/2004", "2004"},
      {"3", "Tarawera", "<5", "", "2005"},
      {"4", "", ">5", "1/02/2006", "2006"},
      {"5", "Rangitaiki", "", "", "2003"},
      {"6", "Waikato", "", "20/11/2006", "2006"},
      {"7", "Tarawera", "12", "5/05/2000", "2000"},
  });
}

// The review fills its result through a reference. Returning it lets a test keep the kinds const,
// or read one field of a temporary directly.
TColumnKinds Reviewed(const TDataCells& cells) {
  TColumnKinds kinds;
  ReviewColumns(cells, kinds);
  return kinds;
}

// Copying into a standard vector lets EXPECT_EQ compare with a braced list and print the elements
// when they differ.
std::vector<int> Vec(const TDynamicIntegerArray& a) { return std::vector<int>(a.begin(), a.end()); }

// GoogleTest makes a new fixture object for each test, so every test starts with its own ui and no
// messages. A test that expects silence checks that ui.Messages is still empty at its end.
class ScriptedTest : public ::testing::Test {
protected:
  // The settings are shared by the whole process. ReviewFollowsTheDateFormatPreference changes
  // ShortDateFormat and does not put it back; without this reset the next test would read its
  // dates month first.
  void SetUp() override { ResetSharedSettings(); }
  TTestModalUI ui;
};
}  // namespace

// --- Normalisation rules -----------------------------------------------------------

TEST(Normalisation, AnalysesReadNotAvailableAsMissing) {
  // Only a cell that is NA as a whole, after trimming and in either case, becomes empty. Other
  // cells come back with their blanks: " 7.5 " is not trimmed here, and "NaN" and "N A" are
  // ordinary texts.
  const std::pair<const char*, const char*> cases[] = {
      {" na ", ""}, {"NA", ""}, {"\tnA\r", ""}, {"Nantes", "Nantes"}, {"Canal", "Canal"},
      {"NaN", "NaN"}, {" 7.5 ", " 7.5 "}, {"", ""}, {"N A", "N A"},
  };
  for (const auto& [in, out] : cases) EXPECT_EQ(DataValue(in), out) << "[" << in << "]";
  // Trimming takes the control character \x01 off together with the blanks, so more than spaces
  // and TABs count as blank at the ends of a cell.
  EXPECT_EQ(TrimCell("  7.5 \x01"), "7.5");
}

TEST(Normalisation, CutsShortBracketedHeaderSuffixes) {
  // A suffix goes when its brackets end the name and hold at most two characters: (m3) goes, (25C)
  // stays with three. In "a(b)c)" three characters lie between the first bracket and the last, so
  // it stays too. The blank before a bracket is kept, and a name that is all suffix becomes empty.
  const std::pair<const char*, const char*> cases[] = {
      {"Nitrate(2)", "Nitrate"}, {"Cu(mg)", "Cu"}, {"Flow (m3)", "Flow "}, {"pH (25C)", "pH (25C)"},
      {"pH(x)", "pH"},           {"ab)", "ab)"},   {"Zn(2)", "Zn"},         {"()", ""},
      {"Temp", "Temp"},          {"", ""},         {"a(b)c)", "a(b)c)"},    {"(12)", ""},
  };
  for (const auto& [in, out] : cases) EXPECT_EQ(StripHeaderSuffix(in), out) << in;
}

TEST(Normalisation, NumbersEqualHeadersInOrder) {
  struct Case {
    std::vector<std::string> In, Out;
  } cases[] = {
      {{"Record", "Cl", "Cl", "Cl"}, {"Record", "Cl", "Cl(2)", "Cl(3)"}},
      // Zn(2) lost its suffix first: the first column keeps the plain name.
      {{"Record", "Zn", "Zn"}, {"Record", "Zn", "Zn(2)"}},
      {{"Record", "", "x", "", ""}, {"Record", "", "x", "(2)", "(3)"}},
      {{"Record", "cl", "Cl"}, {"Record", "cl", "Cl"}},
      {{"Record", "Record"}, {"Record", "Record"}},  // the record column takes no part
  };
  for (auto& c : cases) {
    // The headers are renumbered in place, so c.In holds the result afterwards and the loop needs
    // a reference that is not const. Numbers start at 2 for the second equal name; case matters,
    // and empty names are numbered like others.
    NumberEqualHeaders(c.In);
    EXPECT_EQ(c.In, c.Out);
  }
}

TEST(Normalisation, NumbersEqualHeadersAsComparingEveryPairDoes) {
  // The literal procedure: each column numbers the later columns equal to
  // it as they stand then. Names that a suffix turns into another column's
  // name ("a(2)") cascade.
  auto literal = [](std::vector<std::string> h) {
    // Starting at 1 leaves the record column out, and writing the bound as c + 1 < size avoids an
    // unsigned subtraction that would wrap for an empty list. An example of the cascade: a, a,
    // a(2) becomes a, a(2), a(2) when c is 1, and then a, a(2), a(2)(2) when c is 2.
    for (size_t c = 1; c + 1 < h.size(); ++c) {
      // The count starts again for each column c, since it numbers the repeats of that column's
      // name alone.
      int k = 2;
      for (size_t d = c + 1; d < h.size(); ++d)
        if (h[d] == h[c]) h[d] += "(" + std::to_string(k++) + ")";
    }
    return h;
  };
  const std::vector<std::string> names{"a", "a(2)", "a(3)", "a(2)(2)", "b", ""};
  // A fixed seed gives the same 2000 header lists in every run, so a failure can be repeated.
  unsigned seed = 46;
  for (int trial = 0; trial < 2000; ++trial) {
    std::vector<std::string> headers{"Record"};
    // Lists have 1 to 12 data columns drawn from six names, so from seven columns on at least one
    // name must repeat.
    const int n = 1 + trial % 12;
    for (int i = 0; i < n; ++i) {
      seed = seed * 1103515245u + 12345u;
      // The upper bits are used because the low bits of such a generator repeat after short
      // periods. The unsigned product may overflow: it wraps by definition.
      headers.push_back(names[(seed >> 16) % names.size()]);
    }
    // The copy keeps the drawn headers as they were, for the literal procedure and for the message
    // of a failure.
    std::vector<std::string> fast = headers;
    NumberEqualHeaders(fast);
    ASSERT_EQ(fast, literal(headers)) << ::testing::PrintToString(headers);
  }
}

TEST(Normalisation, BlankRowsHaveOnlyEmptyDataCells) {
  const TTableCells cells({{"Record", "A", "B"}, {"1", "", ""}, {"2", "", " "}, {"3", "x", ""}});
  // The record number in column 0 does not count as data: this row holds "1" there and is still
  // blank.
  EXPECT_TRUE(RowIsBlank(cells, 1));
  EXPECT_FALSE(RowIsBlank(cells, 2));  // not trimmed here: the loader trimmed before
  EXPECT_FALSE(RowIsBlank(cells, 3));
}

// --- Column review -------------------------------------------------------------------

TEST_F(ScriptedTest, ReviewClassifiesColumnsAndRecordsRanges) {
  const TTableCells cells({
      {"Record", "Num", "TextLate", "TextEarly", "Dates", "DateThenText", "TextThenDate", "Empty", "Signs",
       "NumThenDate"},
      {"1", "1", "1", "x", "12/03/2001", "12/03/2001", "abc", "", ">10", ""},
      {"2", "2", "2", "1", "2001", "abc", "12/03/2001", "", "", "5"},
      {"3", "<0.5", "x", "2", "14/05/2002", "", "", " ", "-3e1", "12/03/2001"},
      {"4", "4", "", "", "", "", "", "", "", "6"},
  });
  const TColumnKinds k = Reviewed(cells);
  // Each expected column carries exactly one of the three flags. Column 0 is flagged as dates
  // although it holds record numbers, and a column of blank cells counts as numeric. One text cell
  // makes a column text wherever it stands, before or after numbers or dates.
  struct Expect {
    int Col;
    bool Numeric, Date, Text;
  } kinds[] = {{0, false, true, false}, {1, true, false, false}, {2, false, false, true},
               {3, false, false, true}, {4, false, true, false}, {5, false, false, true},
               {6, false, false, true}, {7, true, false, false}, {8, true, false, false},
               {9, false, false, true}};  // a date after a number makes text
  for (const auto& e : kinds) {
    EXPECT_EQ(k.NumericColumns[e.Col], e.Numeric) << e.Col;
    EXPECT_EQ(k.DateColumns[e.Col], e.Date) << e.Col;
    EXPECT_EQ(k.TextColumns[e.Col], e.Text) << e.Col;
  }
  EXPECT_DOUBLE_EQ(k.NumericMin[1], 0.45);  // <0.5 with the default lower factor
  EXPECT_EQ(k.NumericMax[1], 4);
  EXPECT_EQ(k.DateMin[4], k12Mar2001);  // the cell 2001 is ignored
  EXPECT_EQ(k.DateMax[4], k14May2002);
  // A minimum above the maximum thus marks a numeric column in which no value was found.
  EXPECT_EQ(k.NumericMin[7], 1e30);  // no value: the start ranges stay
  EXPECT_EQ(k.NumericMax[7], -1e30);
  // >10 is raised by the upper factor to 11, and -3e1 in the same column is read with its exponent
  // as -30.
  EXPECT_DOUBLE_EQ(k.NumericMax[8], 11);
  EXPECT_EQ(k.NumericMin[8], -30);
  EXPECT_TRUE(ui.Messages.empty());
}

TEST_F(ScriptedTest, ReviewReportsEachCellWithBothSignsAndGoesOn) {
  const TTableCells cells({{"Record", "A"}, {"1", ">1<5"}, {"2", "3"}, {"3", ">1<5"}});
  const TColumnKinds k = Reviewed(cells);
  // One message comes for each bad cell, not one for the column. The review still reads the 3
  // between them, and the bad cells do not turn the column into text.
  EXPECT_EQ(ui.MessageTexts(), (std::vector<std::string>{"Invalid data with < and >", "Invalid data with < and >"}));
  EXPECT_TRUE(k.NumericColumns[1]);
}

TEST_F(ScriptedTest, ReviewFollowsTheDateFormatPreference) {
  const TTableCells cells({{"Record", "D"}, {"1", "03/12/2001"}});
  // The format must be set before the review, which parses the dates. Month first, 03/12/2001 is
  // 12 March; in the day-first order of the other tests it would be 3 December.
  ShortDateFormat = "mm/d/yy";
  EXPECT_EQ(Reviewed(cells).DateMin[1], k12Mar2001);
}

TEST(ColumnList, ListsVisibleColumnsWithTheirGridColumn) {
  const TTableCells cells({{"Record", "A", "B", "C"}});
  TStringList list(true);
  // The function gives each column's width, and a width of 1 counts as hidden. B is left out, so
  // list position 2 holds C while its object holds grid column 3: a caller must take the column
  // from the object, not from the position.
  AddColumnEntries(cells, [](int c) { return c == 2 ? 1 : 64; }, list);
  ASSERT_EQ(list.Count(), 3);
  EXPECT_EQ(list[0], "Record");
  EXPECT_EQ(list[2], "C");
  EXPECT_EQ(dynamic_cast<TInteger*>(list.Objects(2))->Value, 3);
}

// --- Wildcards and the filter ---------------------------------------------------------

TEST(Wildcard, MatchesWholeTextWithoutRegardToCase) {
  // The less plain cases: "a*bc" on "abcbc" needs the star to grow past the first "bc"; "?" takes
  // exactly one character, so it fails on an empty text; a range ignores case as letters do; and a
  // bracket never closed is matched as a plain character.
  struct Case {
    const char* Text;
    const char* Pattern;
    bool Match;
  } cases[] = {
      {"Waipa", "Wai*", true},     {"WAIKATO", "wai*", true},   {"Tarawera", "Wai*", false},
      {"", "*", true},             {"", "?", false},            {"abc", "a?c", true},
      {"abc", "a?", false},        {"abc", "*c", true},         {"abcbc", "a*bc", true},
      {"b1", "[a-c][0-9]", true},  {"d1", "[a-c]?", false},     {"D1", "[a-c]?", false},
      {"B1", "[a-c]?", true},      {"x", "[!a-c]", true},       {"b", "[!a-c]", false},
      {"[ab", "[ab", true},        {"a", "[ab", false},         {"site 1", "site*1", true},
      {"abc", "ABC", true},        {"ab", "abc", false},        {"aXbXc", "*X*X*", true},
  };
  for (const auto& c : cases)
    EXPECT_EQ(MatchesWildcard(c.Text, c.Pattern), c.Match) << c.Text << " ~ " << c.Pattern;
}

TEST_F(ScriptedTest, FilterConditionsSelectRows) {
  const TTableCells cells = RiverTable();
  const TColumnKinds kinds = Reviewed(cells);
  // The operators carry a leading blank, and so do the joiners. A date column is compared with
  // Date and the other kinds with Value, so a condition fills the one its column needs.
  auto cond = [](int col, const char* op, const char* value, double date = 0) {
    TFilterCondition c;
    c.Column = col;
    c.Comparison = op;
    c.Value = value;
    c.Date = date;
    return c;
  };
  // A second condition given as {} is a default one, which the empty joiner leaves out. An order
  // comparison with a pattern ("200?") keeps every row, and so does a condition on column -1.
  struct Case {
    const char* Name;
    TFilterCondition First, Second;
    const char* Joiner;
    std::vector<int> Rows;
  } cases[] = {
      // Blank and non-numeric Nitrate cells fail; >5 reads as 5.5.
      {"nitrate above 5", cond(2, " >", "5"), {}, "", {2, 4, 7}},
      // <5 counts as 4.5 in the cell and in the value field.
      {"limit on both sides", cond(2, " =", "<5"), {}, "", {3}},
      {"site pattern", cond(1, " =", "Wai*"), {}, "", {1, 2, 6}},
      {"site not pattern", cond(1, " <>", "Wai*"), {}, "", {3, 4, 5, 7}},
      {"text order comparison", cond(1, " >", "x"), {}, "", {}},
      // Earlier dates pass; a blank date is no date before any other.
      {"date before", cond(3, " <", "", k1Jan2005), {}, "", {1, 2, 7}},
      {"or", cond(2, " >", "10"), cond(4, " =", "2001"), " or", {1, 7}},
      {"and", cond(1, " =", "Tarawera"), cond(4, " >", "2001"), " and", {3}},
      {"empty joiner ignores the second", cond(1, " =", "Tarawera"), cond(4, " >", "2001"), "", {3, 7}},
      {"numeric pattern", cond(4, " >", "200?"), {}, "", {1, 2, 3, 4, 5, 6, 7}},
      {"numeric pattern digits", cond(4, " =", "*6"), {}, "", {4, 6}},
      {"no variable chosen", cond(-1, " =", "x"), {}, "", {1, 2, 3, 4, 5, 6, 7}},
  };
  for (const auto& c : cases) {
    TFilterSettings s;
    s.Active = true;
    s.First = c.First;
    s.Second = c.Second;
    s.Joiner = c.Joiner;
    EXPECT_EQ(Vec(FilterRows(cells, kinds, s, {})), c.Rows) << c.Name;
  }
  EXPECT_TRUE(ui.Messages.empty());
}

// A blank date passed every date condition, compared as day 0: a row of
// August was analysed under "Date < 1/07/73". It fails every comparison,
// as a blank number does (rows 3 and 5 have no date).
TEST_F(ScriptedTest, ABlankDateFailsEveryDateComparison) {
  const TTableCells cells = RiverTable();
  const TColumnKinds kinds = Reviewed(cells);
  // Taking row 2's own date tells < from <= and > from >=. Each operator and its opposite together
  // give rows 1, 2, 4, 6 and 7, so the undated rows appear in neither.
  constexpr double k15Jun2004 = 38153;  // the date of row 2
  const struct {
    const char* Op;
    std::vector<int> Rows;
  } cases[] = {
      {" <", {1, 7}},       {" >", {4, 6}},     {" =", {2}},
      {" <>", {1, 4, 6, 7}}, {" <=", {1, 2, 7}}, {" >=", {2, 4, 6}},
  };
  for (const auto& c : cases) {
    TFilterSettings s;
    s.Active = true;
    s.First.Column = 3;
    s.First.Comparison = c.Op;
    s.First.Date = k15Jun2004;
    EXPECT_EQ(Vec(FilterRows(cells, kinds, s, {})), c.Rows) << c.Op;
  }
}

// An order comparison on a text column held for every row: "Site <= S030"
// on 60,000 rows of the sites S001 to S200 kept them all, and an analysis
// said it ran on the filtered data. Texts compare in order, letters without
// regard to case as "=" reads them; a blank cell fails. The rows are R's
// (tests/reference/dataset/text_order_filter.R).
TEST_F(ScriptedTest, AnOrderComparisonOnATextColumnComparesTheTexts) {
  const TTableCells river = RiverTable();
  std::vector<std::vector<std::string>> rows{{"Record", "Site", "Value"}};
  for (int i = 0; i < 60000; ++i) {
    char site[8];
    // Each of the 200 sites occurs 300 times, so 29 sites before S030 give 8,700 rows and 30 up to
    // it give 9,000. The padding with zeros makes the order of the texts that of the numbers.
    std::snprintf(site, sizeof site, "S%03d", i % 200 + 1);
    rows.push_back({std::to_string(i + 1), site, std::to_string(i % 7)});
  }
  const TTableCells sites(std::move(rows));
  const struct {
    // A reference avoids copying the table of 60,000 rows into each case; both tables are declared
    // before the cases and outlive them.
    const TTableCells& Cells;
    const char* Op;
    const char* Value;
    std::vector<int> Rows;  // or only their number
    int Count;
  } cases[] = {
      {river, " <", "waikato", {3, 5, 7}, 3},       {river, " <=", "waikato", {2, 3, 5, 6, 7}, 5},
      {river, " >", "waikato", {1}, 1},             {river, " >=", "waikato", {1, 2, 6}, 3},
      {sites, " <", "S030", {}, 8700},              {sites, " <=", "S030", {}, 9000},
      {sites, " >", "S030", {}, 51000},             {sites, " >=", "S030", {}, 51300},
      {sites, " <=", "s030", {}, 9000},
  };
  for (const auto& c : cases) {
    const TColumnKinds kinds = Reviewed(c.Cells);
    // The comparison of texts applies to text columns only, so the case would prove nothing if the
    // review had put the column in another kind.
    ASSERT_TRUE(ColumnIs(kinds.TextColumns, 1));
    TFilterSettings s;
    s.Active = true;
    s.First.Column = 1;
    s.First.Comparison = c.Op;
    s.First.Value = c.Value;
    const TDynamicIntegerArray kept = FilterRows(c.Cells, kinds, s, {});
    EXPECT_EQ(kept.Length(), c.Count) << c.Op << c.Value;
    if (!c.Rows.empty()) {
      EXPECT_EQ(Vec(kept), c.Rows) << c.Op << c.Value;
    }
  }
}

TEST_F(ScriptedTest, InactiveOrDisabledFilterPassesEveryRowAndRetainedFilterNarrows) {
  const TTableCells cells = RiverTable();
  const TColumnKinds kinds = Reviewed(cells);
  TFilterSettings s;
  s.First.Column = 1;
  s.First.Comparison = " =";
  s.First.Value = "nothing";
  // No site matches "nothing", so an applied filter would keep no row; all seven show that it was
  // not applied.
  EXPECT_EQ(FilterRows(cells, kinds, s, {}).Length(), 6 + 1);  // not active
  s.Active = true;
  s.First.Enabled = false;
  EXPECT_EQ(FilterRows(cells, kinds, s, {}).Length(), 7);

  // Retaining the previous filter applies the second condition to the rows
  // that passed before, in their order.
  TFilterSettings retained;
  retained.Active = true;
  retained.RetainPrevious = true;
  retained.First.Enabled = false;
  retained.Joiner = " and";
  retained.Second.Column = 4;
  retained.Second.Comparison = " >";
  retained.Second.Value = "2003";
  // Row 7 (year 2000) drops out of the previous rows, and row 6 would pass but was not among them.
  // With an empty previous list, as in the next check, the whole table is filtered and row 6
  // appears. The second condition applies although the first is disabled.
  EXPECT_EQ(Vec(FilterRows(cells, kinds, retained, TDynamicIntegerArray{7, 2, 3, 4})), (std::vector<int>{2, 3, 4}));
  EXPECT_EQ(Vec(FilterRows(cells, kinds, retained, {})), (std::vector<int>{2, 3, 4, 6}));
}

// A value with a limit sign counts as a number, and a pattern is accepted since it is matched
// against the cell's text. An empty value is refused.
TEST(FilterValue, NumericValueMustBeANumberOrAPattern) {
  EXPECT_TRUE(NumericFilterValueValid("5"));
  EXPECT_TRUE(NumericFilterValueValid("<5"));
  EXPECT_TRUE(NumericFilterValueValid("20*"));
  EXPECT_FALSE(NumericFilterValueValid("five"));
  EXPECT_FALSE(NumericFilterValueValid(""));
}

// --- Row selection and distinct values -----------------------------------------------------

TEST_F(ScriptedTest, CompleteRowsDropRowsWithoutANumberOrDate) {
  const TTableCells cells = RiverTable();
  const TColumnKinds kinds = Reviewed(cells);
  const TDynamicIntegerArray all{1, 2, 3, 4, 5, 6, 7};
  struct Case {
    std::vector<int> Columns;
    bool Drop;
    std::vector<int> Rows;
    int Missing;
  } cases[] = {
      {{2, 1}, true, {1, 2, 3, 4, 7}, 2},  // the blank site of row 4 does not count
      {{2, 3}, true, {1, 2, 4, 7}, 3},     // row 5, missing in both, counts once
      {{3}, true, {1, 2, 4, 6, 7}, 2},
      {{2, 3}, false, {1, 2, 3, 4, 5, 6, 7}, 0},
  };
  for (const auto& c : cases) {
    // Starting at -1 shows that the count is written even when nothing is dropped, where 0 is
    // expected.
    int missing = -1;
    const auto rows = CompleteRows(cells, kinds, all, TDynamicIntegerArray::FromVector(
                                                          std::vector<int32_t>(c.Columns.begin(), c.Columns.end())),
                                   c.Drop, missing);
    EXPECT_EQ(Vec(rows), c.Rows);
    EXPECT_EQ(missing, c.Missing);
  }
  // The same rule for a single column: a blank counts as missing in a number or date column, while
  // a text column passes all seven rows, the blank site of row 4 included.
  EXPECT_EQ(Vec(RowsWithValue(cells, kinds, all, 2)), (std::vector<int>{1, 2, 3, 4, 7}));
  EXPECT_EQ(Vec(RowsWithValue(cells, kinds, all, 3)), (std::vector<int>{1, 2, 4, 6, 7}));
  EXPECT_EQ(Vec(RowsWithValue(cells, kinds, all, 1)).size(), 7u);
}

TEST_F(ScriptedTest, DistinctValuesOfColumns) {
  const TTableCells cells({{"Record", "N", "T", "D"},
                           {"1", "3", "b", "1/01/2001"},
                           {"2", "1", "A", "2/01/2001"},
                           {"3", "3", "a", ""},
                           {"4", "2", "A", ""},
                           {"5", "3.0", "b", ""}});
  const TColumnKinds kinds = Reviewed(cells);
  // Values are told apart by their text but numbers are sorted by value, so "3" and "3.0" both
  // stay, side by side. Unsorted texts merge "A" and "a" under the first one met; sorted texts
  // keep both. The date column gives a single empty text, although both rows hold dates.
  struct Case {
    int Column;
    bool Sorted;
    std::vector<int> Rows;
    std::vector<std::string> Values;
  } cases[] = {
      {1, true, {1, 2, 3, 4}, {"1", "2", "3"}},
      {1, false, {1, 2, 3, 4}, {"3", "1", "2"}},
      {1, true, {1, 2, 3, 4, 5}, {"1", "2", "3", "3.0"}},  // equal numbers, new text
      {2, false, {1, 2, 3}, {"b", "A"}},
      {2, true, {1, 2, 3, 4}, {"A", "a", "b"}},  // character codes: upper case first
      {3, true, {1, 2}, {""}},
  };
  for (const auto& c : cases) {
    TDynamicStringArray values;
    const int n = DistinctColumnValues(cells, kinds, values, c.Column, c.Sorted,
                                       TDynamicIntegerArray::FromVector(std::vector<int32_t>(c.Rows.begin(), c.Rows.end())));
    EXPECT_EQ(n, static_cast<int>(c.Values.size()));
    EXPECT_EQ(std::vector<std::string>(values.begin(), values.end()), c.Values) << c.Column << c.Sorted;
  }

  const TTableCells groups({{"Record", "G"}, {"1", "b"}, {"2", "a"}, {"3", "b"}, {"4", "A"}, {"5", ""}});
  TStringList list;
  DistinctGroupValues(groups, list, {1, 2, 3, 4, 5}, 1);
  // Groups keep the order in which they are first met, with case significant and the blank cell a
  // group of its own. Each entry ends with CR LF, so the last pair alone is the empty group.
  EXPECT_EQ(list.Text(), "b\r\na\r\nA\r\n\r\n");
}

// An entry counts as shared only if both its text and the column number in its object agree.
TEST(ListsAreDisjoint, SameTextAndColumnMeetsTheOtherList) {
  TStringList predictors(true), response(true);
  predictors.AddObject("Flow", NewInteger(2));
  predictors.AddObject("Temp", NewInteger(3));
  response.AddObject("Flow", NewInteger(5));
  EXPECT_TRUE(ListsAreDisjoint(predictors, response));  // same name, other column
  response.AddObject("Temp", NewInteger(3));
  EXPECT_FALSE(ListsAreDisjoint(predictors, response));
}

// --- Observation matrices ------------------------------------------------------------------

namespace {
// Kinds is computed from Cells while the fixture is constructed, and members are initialised in
// the order they are declared, so Cells must stay above Kinds. Data and Transform live through the
// whole test, so a second Build meets what the first one left.
struct MatrixFixture : ScriptedTest {
  TTableCells Cells{{{"Record", "X", "Y", "Date", "Site"},
                     {"1", "2.5", "10", "1/01/1900", "a"},
                     {"2", "4", "0", "", "b"},
                     {"3", "<1.1111111111111112", "-2", "12/03/2001", "  "},
                     {"4", "7.25", "5", "14/05/2002", "c"},
                     {"5", "3", "8", "1/01/2005", "d"}}};
  TColumnKinds Kinds = Reviewed(Cells);
  TStringList Names{true};
  TDynamicIntegerArray Selected;
  std::unique_ptr<TSomData> Data;
  std::unique_ptr<TTransformdata> Transform;
  MatrixFixture() {
    // The count is read before the name is added, so each name's object holds its own column
    // number: 0 for Record, 4 for Site.
    for (const char* n : {"Record", "X", "Y", "Date", "Site"}) Names.AddObject(n, NewInteger(Names.Count()));
  }
  void Build(int code, TDynamicIntegerArray columns, TDynamicIntegerArray rows, bool blanks = false) {
    Selected = columns;
    BuildMatrix({Cells, Kinds, Selected, Names}, code, columns, Data, Transform, rows, blanks);
  }
};
}  // namespace

TEST_F(MatrixFixture, CellsBecomeNumbersDatesOrZeros) {
  // The matrix follows the lists given, not the table: Data[1][0] is the second listed row (3) and
  // the first listed column (X).
  Build(0, {1, 3, 4}, {1, 3});
  ASSERT_EQ(Data->NObs, 2);
  ASSERT_EQ(Data->NVar, 3);
  EXPECT_EQ(Data->Data[0][0], 2.5);
  EXPECT_EQ(Data->Data[0][1], 2.0);  // 1 January 1900
  EXPECT_EQ(Data->Data[0][2], 0.0);  // text column
  EXPECT_NEAR_REL(Data->Data[1][0], 1.0, 1e-15);  // <x times the lower factor
  EXPECT_EQ(Data->Data[1][1], k12Mar2001);

  // Without rows the matrix is still made, and it keeps its number of variables.
  Build(0, {1, 2}, {});
  EXPECT_EQ(Data->NObs, 0);
  EXPECT_EQ(Data->NVar, 2);
}

TEST_F(MatrixFixture, BlanksBecomeTheMissingValueWhenKept) {
  // Row 2 has no date and row 3 has blanks for its site, so each gives one missing value. The text
  // "b" of row 2 is present and gives 0 as any text does.
  Build(0, {1, 3, 4}, {2, 3}, true);
  EXPECT_EQ(Data->Data[0][1], MissingValue);  // blank date cell
  EXPECT_EQ(Data->Data[1][2], MissingValue);  // text cell of blanks only
  EXPECT_EQ(Data->Data[0][2], 0.0);
  Build(0, {3}, {2}, false);
  EXPECT_EQ(Data->Data[0][0], 0.0);  // without blanks kept, a blank date is day 0
}

TEST_F(MatrixFixture, TransformsMatchTheReference) {
  const TCsvTable expected = ReadCsvFixture("dataset/transforms.csv");
  const TDynamicIntegerArray rows{1, 2, 3, 4, 5};
  // Each code transforms X and Y; the date column is left alone.
  for (const auto& r : expected.Rows) {
    // A line of the fixture holds the code, the observation counted from 0, and the expected X and
    // Y. The matrix is built anew for each line, so no transform is applied to values already
    // transformed.
    const int code = static_cast<int>(r[0]), obs = static_cast<int>(r[1]);
    Build(code, {1, 2, 3}, rows);
    EXPECT_NEAR_REL(Data->Data[obs][0], r[2], 1e-12) << "code " << code << " obs " << obs;
    EXPECT_NEAR_REL(Data->Data[obs][1], r[3], 1e-12) << "code " << code << " obs " << obs;
  }
  Build(6, {1, 2, 3}, rows);
  EXPECT_EQ(Data->Data[4][2], k1Jan2005);  // dates are never changed
  ASSERT_TRUE(Transform);
  EXPECT_EQ(Transform->Mean.Length(), 3);
  // The record keeps the range of Y as read, -2 to 10, not that of the transformed values.
  EXPECT_EQ(Transform->Minimum[1], -2);
  EXPECT_EQ(Transform->Maximum[1], 10);
  EXPECT_EQ(Transform->Mean[2], 0);  // not written for a date variable
  EXPECT_EQ(Transform->SD[0], 1);    // 1 for codes other than 1 and 4
  Build(4, {1, 2}, rows);
  EXPECT_NEAR_REL(Transform->SD[1], 5.1185935568278911, 1e-14);  // sd(c(10,0,-2,5,8)) in R
  // Freeing the record first makes the next Build start a new one, so the 0 checked below cannot
  // be a value left by an earlier code.
  Transform.reset();
  Build(1, {1, 2, 3}, rows);
  EXPECT_EQ(Transform->SD[2], 0);  // codes 1 and 4 write no scale for a date variable
  EXPECT_TRUE(ui.Messages.empty());

  Build(0, {1}, rows);
  EXPECT_FALSE(Transform);  // code 0 frees the transform record
}

TEST_F(MatrixFixture, ConstantVariableIsNotTransformed) {
  struct Case {
    int Code;
    std::vector<int> Rows;
    std::string Message;
  } cases[] = {
      {4, {2}, "No variation in X data\rData not transformed"},  // one observation
      {5, {2, 3}, "No variation in Y data\rData not transformed"},  // maximum 0: no division
  };
  for (const auto& c : cases) {
    // The cases share one ui, so the messages of the case before must go first.
    ui.Messages.clear();
    Build(c.Code, {1, 2}, TDynamicIntegerArray::FromVector(std::vector<int32_t>(c.Rows.begin(), c.Rows.end())));
    ASSERT_EQ(ui.MessageTexts(), std::vector<std::string>{c.Message});
    EXPECT_EQ(ui.Messages[0].Kind, TMsgDlgType::mtError);
    // In the second case only Y is at fault, yet X, which varies (4 and 1), is unchanged too: one
    // variable that cannot be transformed leaves the whole matrix as read.
    EXPECT_EQ(Data->Data[0][0], 4);  // untouched
  }
}

// --- Search ------------------------------------------------------------------------------------

TEST(Search, FindsCellsThatAreNotNumbersButNeverBlanksOrTheHeader) {
  std::vector<std::vector<std::string>> rows{{"Record", "Nitrate"}};
  for (int r = 1; r <= 10; ++r) rows.push_back({std::to_string(r), std::to_string(r)});
  // Row r first holds the number r. Three rows then get texts to be found (3, 7 and 9), row 5 gets
  // blanks and row 6 a limit, which counts as a number.
  rows[7][1] = "n/a";
  rows[9][1] = "x";
  rows[3][1] = "high";
  rows[5][1] = "   ";
  rows[6][1] = "<0.5";
  const TTableCells cells(rows);
  // Going back from row 2 ends in -1, not at the header text in row 0. A start past the end (99)
  // searches back from the last row and finds 9. From 4 forward and from 6 backward, the blanks of
  // row 5 are passed over.
  struct Case {
    int Start;
    bool Forward;
    int Found;
  } cases[] = {{0, true, 3}, {1, true, 3}, {4, true, 7}, {8, true, 9}, {10, true, -1},
               {6, false, 3}, {10, false, 9}, {2, false, -1}, {99, false, 9}};
  for (const auto& c : cases) EXPECT_EQ(FindNonNumericRow(cells, 1, c.Start, c.Forward), c.Found) << c.Start;
}

