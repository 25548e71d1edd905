#include "CellValues.h"

#include <gtest/gtest.h>

#include "AllDefs.h"
#include "DateTime.h"

namespace {
// Day numbers of the calendar dates below, as a spreadsheet program counts
// them from the same day 0 (30 December 1899): 15 March 2001 is 36965.
constexpr double March15of2001 = 36965;

class CellDates : public ::testing::Test {
protected:
  void SetUp() override { ResetSharedSettings(); }
  void TearDown() override { ResetSharedSettings(); }
};
}  // namespace

TEST_F(CellDates, CalendarArithmetic) {
  struct Case {
    int Y, M, D;
    double Day;
  };
  for (const auto& c : std::vector<Case>{{1899, 12, 30, 0},
                                         {1899, 12, 29, -1},
                                         {1900, 1, 1, 2},
                                         {1900, 3, 1, 61},
                                         {2001, 3, 15, March15of2001},
                                         {2000, 2, 29, 36585},
                                         {9999, 12, 31, 2958465},
                                         {1, 1, 1, -693593}}) {
    EXPECT_EQ(EncodeDate(c.Y, c.M, c.D), c.Day);
    int y = 0, m = 0, d = 0;
    DecodeDate(c.Day + 0.75, y, m, d);
    EXPECT_EQ(y * 10000 + m * 100 + d, c.Y * 10000 + c.M * 100 + c.D);
  }
  double date = 123;
  EXPECT_FALSE(TryEncodeDate(2001, 4, 31, date));
  EXPECT_FALSE(TryEncodeDate(1900, 2, 29, date));
  EXPECT_FALSE(TryEncodeDate(2001, 13, 1, date));
  EXPECT_EQ(date, 123);
  EXPECT_EQ(DaysInMonth(2024, 2), 29);

  EXPECT_EQ(DateToStr(March15of2001), "15/03/01");
  ShortDateFormat = "mm/d/yyyy";
  DateSeparator = '-';
  EXPECT_EQ(DateToStr(March15of2001 + 0.5), "03-15-2001");
  ShortDateFormat = "d mmm yy";
  EXPECT_EQ(DateToStr(EncodeDate(2009, 9, 5)), "5 Sep 09");
}

TEST_F(CellDates, DayFirst) {
  struct Case {
    const char* Text;
    double Expected;
  };
  const double none = 0;
  for (const auto& c : std::vector<Case>{
           {"15/03/2001", March15of2001},
           {"15-Mar-01", March15of2001},
           {"15-march-2001", March15of2001},
           // Blank-separated dates are normalised to "/".
           {"15 March 2001 10:30", March15of2001 + 0.4375},
           {"  15/03/2001  ", March15of2001},
           {"15/03/95", EncodeDate(1995, 3, 15)},
           {"15/03/19", EncodeDate(2019, 3, 15)},
           {"15/03/5", EncodeDate(2005, 3, 15)},
           {"15/03/2001 10:30pm", March15of2001 + 22.5 / 24},
           {"15/03/2001 10:30 p", March15of2001 + 22.5 / 24},
           {"15/03/2001 10:30 a.m.", March15of2001 + 10.5 / 24},
           {"15/03/2001 12:15 AM", March15of2001 + 0.25 / 24},
           {"15/03/2001 13:05:30.500", March15of2001 + (13 * 3600 + 5 * 60 + 30.5) / 86400},
           // The digits after the point are a fraction of a second (".5"
           // read as 5 milliseconds made 8:30:15.5 from R 8:30:15.005).
           {"15/03/2001 13:05:30.5", March15of2001 + (13 * 3600 + 5 * 60 + 30.5) / 86400},
           {"15/03/2001 13:05:30.05", March15of2001 + (13 * 3600 + 5 * 60 + 30.05) / 86400},
           {"15/03/2001 13:05:30.5000", none},
           // Dots, as German spreadsheets write dates, whatever the
           // separator of the session.
           {"15.03.2001", March15of2001},
           {"15.3.01", March15of2001},
           {"02.01.2001", EncodeDate(2001, 1, 2)},
           {"15.03.2001 10:30", March15of2001 + 0.4375},
           {"1.2.3", none},  // a sample code
           {"15.03.201", none},
           {"15.03", none},
           {"15/03/201", none},
           {"2001-03-15", none},  // 2001 is no day
           {"15/03/2001 25:00", none},
           {"15/03/2001 13:00 PM", none},
           {"", none},
           {"abc", none},
       }) {
    ResetSharedSettings();
    EXPECT_DOUBLE_EQ(ParseDateCell(c.Text), c.Expected) << c.Text;
    EXPECT_EQ(DateSeparator, '/') << c.Text;
  }
}

TEST_F(CellDates, TwoDigitYearsUpToThisOneAreThisCenturys) {
  // Monitoring data lie in the past: "21" in a file read in 2026 is 2021,
  // not 1921; a year after the present one is the last century's.
  int year = 0, month = 0, day = 0;
  DecodeDate(Today(), year, month, day);
  ASSERT_GE(year, 2020);
  ASSERT_LT(year, 2099);
  const auto twoDigits = [](int y) {
    const std::string t = std::to_string(y % 100);
    return t.size() == 1 ? "0" + t : t;
  };
  for (auto [text, expected] : std::vector<std::pair<std::string, double>>{
           {"15/03/20", EncodeDate(2020, 3, 15)},
           {"15/03/" + twoDigits(year), EncodeDate(year, 3, 15)},
           {"15/03/" + twoDigits(year + 1), EncodeDate(year + 1 - 100, 3, 15)},
           {"15/03/99", EncodeDate(1999, 3, 15)},
       }) {
    ResetSharedSettings();
    EXPECT_DOUBLE_EQ(ParseDateCell(text), expected) << text;
  }
}

TEST_F(CellDates, DatesWrittenReadBackAsTheSameYear) {
  // A year that two digits would give back as another century's is
  // written whole; the years of the window keep their two digits.
  const int start = TwoDigitYearWindowStart();
  struct Case {
    int Year;
    bool TwoDigits;
  };
  for (const char* format : {"d/mm/yy", "mm/d/yy", "d mmm yy"})
    for (const Case& c : std::vector<Case>{{1875, false},
                                           {start - 1, false},
                                           {start, true},
                                           {2001, true},
                                           {start + 99, true},
                                           {start + 100, false},
                                           {2030, start + 99 >= 2030}}) {
      ResetSharedSettings();
      ShortDateFormat = format;
      const TDateTime date = EncodeDate(c.Year, 7, 1);
      const std::string text = DateToStr(date);
      const std::string year = std::to_string(c.Year);
      // The year field is the text's last run of digits.
      EXPECT_EQ(text.substr(text.find_last_not_of("0123456789") + 1), c.TwoDigits ? year.substr(2) : year) << text;
      EXPECT_EQ(ParseDateCell(text), date) << format << " " << text;
      EXPECT_EQ(YearOfTwoDigits(c.Year % 100) == c.Year, c.TwoDigits) << c.Year;
    }
  // "yyyy" is always whole.
  EXPECT_EQ(FormatDate(EncodeDate(2001, 3, 15), "d/m/yyyy"), "15/3/2001");
}

TEST_F(CellDates, MonthFirst) {
  for (auto [text, expected] : std::vector<std::pair<const char*, double>>{
           {"03/15/2001", March15of2001},
           {"March 15 2001", March15of2001},
           {"mar-15-01", March15of2001},
           {"3/15/2001 10:30", March15of2001 + 0.4375},
           {"03.15.2001", March15of2001},
           {"03/2001", 0},
           {"2001-03-15", 0},
           {"15/03/2001", 0},
       }) {
    ResetSharedSettings();
    ShortDateFormat = "mm/d/yy";
    EXPECT_DOUBLE_EQ(ParseDateCell(text), expected) << text;
  }
}

// Texts of the form of a date that name no real date used to raise a
// conversion error out of the column review; they are simply not dates.
TEST_F(CellDates, ImpossibleDatesAreNotDatesAndRaiseNothing) {
  for (const char* text : {"31/04/2001", "0/04/2001", "29/02/2001", "03/2001", "7", "12", "1.5/03/2001",
                           "15/1e0/2001", "15/03/0000"}) {
    ResetSharedSettings();
    EXPECT_NO_THROW(EXPECT_EQ(ParseDateCell(text), 0) << text);
  }
  EXPECT_EQ(ParseDateCell("29/02/2000"), EncodeDate(2000, 2, 29));
}

// Reading a date text used to leave its separator as the one every date
// was written with afterwards, so the same file showed "1-02-20" or
// "1/02/20" by what had been typed before it.
TEST_F(CellDates, ReadingADateChangesNeitherWritingNorReading) {
  const TDateTime day = EncodeDate(2020, 2, 1);
  EXPECT_EQ(DateToStr(day), "1/02/20");
  for (const char* text : {"1-2-2020", "1 Feb 2020", "31-04-2001", "hello"}) {
    ParseDateCell(text);
    EXPECT_EQ(DateToStr(day), "1/02/20") << text;
    EXPECT_EQ(FormatDate(day, "d/mm/yyyy"), "1/02/2020") << text;
  }
  // A text without "-", "/" or blanks is read with the set separator,
  // whatever was read before it.
  DateSeparator = '.';
  EXPECT_EQ(ParseDateCell("15.03.2001"), March15of2001);
  EXPECT_EQ(ParseDateCell("15/03/2001"), March15of2001);
  EXPECT_EQ(ParseDateCell("15.03.2001"), March15of2001);
  EXPECT_EQ(DateSeparator, '.');
}

TEST_F(CellDates, SeparatorGuessAndNormalisers) {
  DateSeparator = '.';
  EXPECT_EQ(GuessDateSeparator("1.2.3"), '.');
  EXPECT_EQ(GuessDateSeparator("a b c"), ' ');
  EXPECT_EQ(GuessDateSeparator("1-2-3 4:5"), '-');
  EXPECT_EQ(GuessDateSeparator("1/2/3 a b"), '/');
  EXPECT_EQ(GuessDateSeparator("1-2-3-4"), '.');

  std::string work = "15-Mar-01", cell = "15-Mar-01", format = "d/mm/yy";
  double time = -1;
  ASSERT_TRUE(ParseDayMonthDate(work, cell, time, format));
  EXPECT_EQ(cell, "15-3-2001");
  EXPECT_EQ(format, "d/mmm/yy");
  EXPECT_EQ(time, 0);

  work = cell = "March 15 2001 9:00";
  format = "mm/d/yy";
  ASSERT_TRUE(ParseMonthDayDate(work, cell, time, format));
  EXPECT_EQ(cell, "3/15/2001");
  EXPECT_EQ(format, "mmmm/d/yy");
  EXPECT_DOUBLE_EQ(time, 9.0 / 24);
}
