// Delimiter detection, import into the grid, export and files.
#include "DelimitedText.h"

#include <gtest/gtest.h>
#include <unistd.h>

#include <filesystem>
#include <random>

#include "Exceptions.h"
#include "ParallelWork.h"
#include "ProgressHook.h"
#include "Streams.h"
#include "TestGrid.h"
#include "Tolerance.h"

namespace {
std::unique_ptr<TStringList> Lines(const std::string& text) {
  auto list = std::make_unique<TStringList>();
  list->SetText(text);
  return list;
}

std::string TempFile(const std::string& name) {
  return (std::filesystem::temp_directory_path() / ("quill_grid_" + std::to_string(::getpid()) + "_" + name)).string();
}

// Imports text both ways (string list and line buffer) and checks that they agree.
std::string Imported(const std::string& text, int cols, int rows, TGridRect rect = {-1, -1, -1, -1}) {
  TTestGrid viaList;
  auto listOwned = Lines(text);
  TStringList& list = *listOwned;
  viaList.ImportStrings(list, '\t', rect);
  TTestGrid viaLines;
  TTextLines lines(text);
  viaLines.ImportLines(lines, '\t', rect);
  const std::string a = Dump(viaList, 1, 0, cols, rows - 1);
  EXPECT_EQ(a, Dump(viaLines, 1, 0, cols, rows - 1)) << text;
  EXPECT_EQ(viaList.RowCount(), viaLines.RowCount());
  EXPECT_EQ(viaList.ColCount(), viaLines.ColCount());
  return a;
}

class TRecordingProgress : public TProgressWindow {
public:
  explicit TRecordingProgress(std::vector<std::string>& log) : Log(log) {}
  ~TRecordingProgress() override { Log.push_back("closed"); }
  void SetCaption(const std::string& caption) override { Log.push_back("caption " + caption); }
  void SetDescription(const std::string& text) override { Log.push_back("description " + text); }
  void SetRange(int, int) override {}
  void SetPosition(int position) override { Log.push_back("position " + std::to_string(position)); }
  void Show() override { Log.push_back("show"); }
  std::vector<std::string>& Log;
};
}  // namespace

TEST(Delimiter, DetectionCases) {
  struct Case {
    const char* name;
    const char* text;
    char start;
    bool found;
    char delimiter;
  } cases[] = {
      {"commas", "Site,Date,Value\n1,2,3\n4,5,6\n", '\t', true, ','},
      {"single blanks", "Site Date Value\n1 2 3\n4 5 6\n", '\t', true, ' '},
      {"TAB with a two-word header", "Site name\tDate\tValue\nA\t1\t2\nB\t3\t4\n", '\t', true, '\t'},
      {"TAB ties words, TAB wins", "Site\tValue\nA\t1\nB\t2\n", ',', true, '\t'},
      {"comma and blank ties, comma wins", "a, b, c\n1, 2, 3\n4, 5, 6\n", '\t', true, ','},
      {"commas without blanks", "a,b,c\n1,2,3\n", '\t', true, ','},
      {"only the last line is not blank", "\n  \t\nabc def", '\t', true, ' '},
      {"comma and TAB equally regular keep the default", "a,b\tc\n1,2\t3\n", ',', true, ','},
      {"comma and TAB equally regular keep TAB", "a,b\tc\n1,2\t3\n", '\t', true, '\t'},
      {"every line blank", " \n\t\n", '\t', false, '\t'},
      {"nothing regular gives the blank", "a,b\n1;2;3\nx y z w\n", '\t', true, ' '},
  };
  for (const Case& c : cases) {
    auto listOwned = Lines(c.text);
  TStringList& list = *listOwned;
    char d = c.start;
    EXPECT_EQ(DetectDelimiter(list, d), c.found) << c.name;
    EXPECT_EQ(d, c.delimiter) << c.name;
  }
}

TEST(Delimiter, DetectionLooksAtLinesUpToIndexFifty) {
  // Fifty-one regular comma lines, then blank-separated ones: only the first count.
  std::string text = "a,b\n";
  for (int i = 1; i <= 50; ++i) text += "1,2\n";
  for (int i = 0; i < 100; ++i) text += "1 2 3\n";
  auto listOwned = Lines(text);
  TStringList& list = *listOwned;
  char d = '\t';
  ASSERT_TRUE(DetectDelimiter(list, d));
  EXPECT_EQ(d, ',');
}

TEST(Delimiter, BlankWinnerCollapsesEveryLine) {
  auto listOwned = Lines("x  y\n   1   2  \n");
  TStringList& list = *listOwned;
  char d = '\t';
  ASSERT_TRUE(DetectDelimiter(list, d));
  EXPECT_EQ(d, ' ');
  EXPECT_EQ(list[0], "x y");
  EXPECT_EQ(list[1], "1 2");
}

// A text whose header and rows fall into different numbers of fields, or
// whose lines are separated by semicolons only, is found out; files read as
// they were written (a last value left empty, quoted commas and line ends,
// semicolons inside values) are not.
TEST(FieldCounts, TheHeaderAndTheRowsAreCompared) {
  struct Case {
    const char* name;
    std::string text;
    bool differ, semicolons;
    int headerLine, headerCount, rowLine, rowCount;
  } cases[] = {
      {"commas", "Site,Date,Flow\nA,1/1/08,3\nB,2/1/08,4\n", false, false, 0, 3, 1, 3},
      {"a last value left empty", "Site,Date,Flow\nA,1/1/08,\nB,,4\n", false, false, 0, 3, 1, 3},
      {"quoted commas and line ends", "Site,Note,Flow\n\"A, upper\",\"two\nlines\",3\nB,x,4\n", false, false, 0, 3,
       1, 3},
      {"a row with an extra field", "Site,Flow\nA,3\nB,4,9\nC,5\n", true, false, 0, 2, 2, 3},
      // The row named is the one whose extra field holds a value, not the
      // first that merely ends with a comma.
      {"a value after a row that ends with a comma", "Site,Flow\nA,3\nB,4, \nC,5,x\n", true, false, 0, 2, 3, 3},
      {"a short row after rows that end with a comma", "Site,Flow\nA,3,\nB,4,\nC\nD,5\n", true, false, 0, 2, 3, 1},
      {"a row short of a field", "\n\nSite\tDate\tFlow\nA\t1\t2\n\nB\t3\n", true, false, 2, 3, 5, 2},
      {"semicolons in TAB-separated values", "Site\tMethod\nA\tfiltered;acidified\nB\tx;y\n", false, false, 0, 2, 1,
       2},
      {"semicolons and decimal commas", "Station;Date;Flow\nAlder Creek;06/01/2008;16,73\nBirch;x;3,1\n", true,
       true, 0, 1, 1, 2},
      // Every row holds a decimal comma: told by the header alone.
      {"semicolons with a decimal comma in every row", "Site;Value;Date\nA;1,5;01/02/2020\n", false, true, 0, 1, 1, 1},
      {"semicolons alone", "Station;Date;Flow\nAlder;06/01/2008;16.73\nBirch;07/01/2008;3.1\n", false, true, 0, 1, 1,
       1},
      {"blanks", "Site Date Flow\nA  1/1/08 3\nB 2/1/08   4\n", false, false, 0, 3, 1, 3},
      {"a missing value between blanks", "Site Date Flow\nA 1/1/08 3\nB 4\nC 2/1/08 5\n", true, false, 0, 3, 2, 2},
      {"one column", "Flow\n3\n4\n", false, false, 0, 1, 1, 1},
      {"a header alone", "Site;Flow\n", false, true, 0, 1, -1, 0},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    TTextLines lines(c.text);
    const TFieldCountCheck check = CheckFieldCounts(lines, ChooseDelimiter(lines, '\t'));
    EXPECT_EQ(check.Differ, c.differ);
    EXPECT_EQ(check.Semicolons, c.semicolons);
    EXPECT_EQ(check.HeaderLine, c.headerLine);
    EXPECT_EQ(check.HeaderCount, c.headerCount);
    EXPECT_EQ(check.RowLine, c.rowLine);
    if (check.Suspect()) {
      EXPECT_EQ(check.RowCount, c.rowCount);
    }
  }
  // A large text is searched in parts; the first differing row is found
  // whichever part holds it, and a quoted comma-separated text is read
  // record by record.
  {
    const TParallelLoad old = SetParallelLoad(TParallelLoad{4, 0, 1});
    // Line 1 + i holds row i; rows 250 and 390 have a field too many.
    auto rows = [](int quotedAt, bool extra) {
      std::string text = "Site,Flow\n";
      for (int i = 0; i < 400; ++i) {
        if (i == quotedAt) text += "\"x,\ny\",3\n";
        text += (extra && (i == 250 || i == 390) ? "A,1,2\n" : "A,1\n");
      }
      return text;
    };
    TTextLines lines(rows(-1, true));
    TFieldCountCheck check = CheckFieldCounts(lines, TDelimiterChoice{true, ',', false});
    EXPECT_TRUE(check.Differ);
    EXPECT_EQ(check.RowLine, 251);
    TTextLines quoted(rows(100, true));
    check = CheckFieldCounts(quoted, TDelimiterChoice{true, ',', false});
    EXPECT_TRUE(check.Differ);
    EXPECT_EQ(check.RowLine, 253);
    TTextLines even(rows(100, false));
    EXPECT_FALSE(CheckFieldCounts(even, TDelimiterChoice{true, ',', false}).Differ);
    // Rows that end with a comma in every part, a value in the third.
    std::string ends = "Site,Flow\n";
    for (int i = 0; i < 400; ++i) ends += i == 250 ? "A,1,2\n" : "A,1,\n";
    TTextLines ending(ends);
    check = CheckFieldCounts(ending, TDelimiterChoice{true, ',', false});
    EXPECT_EQ(check.RowLine, 251);
    SetParallelLoad(old);
  }
  // The message names the file and shows the fields as they were read:
  // at most six of them, long ones cut.
  TTextLines lines(ReadFileBytes(TestDataPath("dataset/semicolons.csv")));
  const TDelimiterChoice choice = ChooseDelimiter(lines, '\t');
  EXPECT_EQ(choice.Delimiter, ' ');
  EXPECT_EQ(FieldCountWarning("/data/semicolons.csv", CheckFieldCounts(lines, choice), choice.Delimiter),
            "/data/semicolons.csv may not be read as it was written:\r"
            "its header holds semicolons, but a semicolon separates no fields.\r"
            "line 2 has 1 field more than the header: extra fields are read into columns of their own.\r"
            "The header (line 1) is read as 1 field: Station;Date;Flow;Nitrate;Note\r"
            "Line 2 is read as 2 fields: Alder | Creek;06/01/2008;16,73;0,52;\r"
            "Fields are separated by commas, TABs or blanks; this file is read as separated by blanks.\r"
            "Check the data before saving over the file.");
  std::string wide = "h" + std::string(50, 'x');
  for (int i = 1; i < 10; ++i) wide += ",h" + std::to_string(i);
  TTextLines many(wide + "\n1,2\n");
  const TFieldCountCheck check = CheckFieldCounts(many, TDelimiterChoice{true, ',', false});
  EXPECT_EQ(check.HeaderCount, 10);
  EXPECT_EQ(FieldCountWarning("w.csv", check, ','),
            "w.csv may not be read as it was written:\r"
            "line 2 has 8 fields fewer than the header: missing fields are left blank.\r"
            "The header (line 1) is read as 10 fields: h" +
                std::string(39, 'x') +
                "... | h1 | h2 | h3 | h4 | h5 | ...\r"
                "Line 2 is read as 2 fields: 1 | 2\r"
                "Fields are separated by commas, TABs or blanks; this file is read as separated by commas.\r"
                "Check the data before saving over the file.");
}

// A quote never closed took every later line into one cell without a word
// (R warns). The load tells the line where it opened; a quote closed on a
// later line, or closed and opened again, is told by the line of the one
// left open.
TEST(FieldCounts, AQuoteNeverClosedIsToldByItsLine) {
  struct Case {
    const char* name;
    std::string text;
    bool commaFile;
    int openLine;  // from 1; 0: none
  } cases[] = {
      {"closed on the next line", "Site,Note\nA,\"two\nlines\"\nB,x\n", true, 0},
      {"never closed", "Site,Note\nA,x\nB,\"open\nC,y\nD,z\n", true, 3},
      {"closed, then another opened", "Site,Note\nA,\"a\nb\",\"c\nD,z\n", true, 3},
      {"one column", "Site\nA\n\"open\nB\n", true, 3},
      // A TAB file's quoted field holds line ends too, as R reads it.
      {"TABs", "Site\tNote\nA\t\"open\nB\tx\n", false, 2},
      {"TABs, closed on the next line", "Site\tNote\nA\t\"two\nlines\"\nB\tx\n", false, 0},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    TTextLines lines(c.text);
    const TFieldCountCheck check = CheckFieldCounts(lines, ChooseFileDelimiter(lines, c.commaFile));
    EXPECT_EQ(check.OpenQuoteLine + 1, c.openLine);
    EXPECT_EQ(check.Suspect(), c.openLine > 0);
  }
  TTextLines lines(cases[1].text);
  const TFieldCountCheck check = CheckFieldCounts(lines, ChooseFileDelimiter(lines, true));
  EXPECT_EQ(FieldCountWarning("q.csv", check, ','),
            "q.csv may not be read as it was written:\r"
            "the quote opened in line 3 is never closed: every line after it is read into one cell.\r"
            "The header (line 1) is read as 2 fields: Site | Note\r"
            "Line 2 is read as 2 fields: A | x\r"
            "Fields are separated by commas, TABs or blanks; this file is read as separated by commas.\r"
            "Check the data before saving over the file.");
  // A spreadsheet's semicolon export is told what a save does with it.
  TTextLines semicolons(ReadFileBytes(TestDataPath("dataset/lo_semicolons.csv")));
  const TDelimiterChoice choice = ChooseFileDelimiter(semicolons, true);
  EXPECT_TRUE(choice.OneField && choice.Verbatim);
  const std::string told = FieldCountWarning("lo.csv", CheckFieldCounts(semicolons, choice), ',');
  EXPECT_NE(told.find("Line 2 is read as 1 field: \"L1\";2021-02-11;2.37;23.7;5.6;6.92;\"ok\";...\r"),
            std::string::npos)
      << told;
  EXPECT_NE(told.find("A save writes every line back as it was read, and a line whose cell you change as the "
                      "cell's text.\r"),
            std::string::npos)
      << told;
}

TEST(GridImport, FieldRules) {
  struct Case {
    const char* name;
    const char* text;
    int cols;
    int rows;
    const char* cells;
  } cases[] = {
      {"adjacent commas give an empty cell, a final comma none", "a,b,c,d\n1,,3,\n", 4, 2, "a|b|c|d\n1||3|\n"},
      {"two lines that do not match are one field each", "a,b,c\n1,,3,\n", 2, 2, "a,b,c|\n1,,3,|\n"},
      {"fields are trimmed", "a,b\n  1 ,\t2\t\n", 2, 2, "a|b\n1|2\n"},
      {"blank lines are skipped, lines of other characters are rows", "a,b\n \t \n\xC3\xA9\xC3\xA9\n1,2\n", 2, 3,
       "a|b\n\xC3\xA9\xC3\xA9|\n1|2\n"},
      {"TAB-separated, no ASCII letter in a row", "a\tb\n\xCE\x98\xCE\xAE\xCE\xB2\xCE\xB1\t\xCE\x92\n1\t2\n", 2, 3,
       "a|b\n\xCE\x98\xCE\xAE\xCE\xB2\xCE\xB1|\xCE\x92\n1|2\n"},
      {"blank-separated with runs of blanks", "x y\n   1   2\n", 2, 2, "x|y\n1|2\n"},
      // A quoted comma-separated field is one cell: its commas, line ends
      // (as LF) and doubled quotes are text, its blanks kept.
      {"quoted fields", "\"a,b\",c\n\" x \",\"say \"\"hi\"\"\"\n", 2, 2, "a,b|c\n x |say \"hi\"\n"},
      {"a quoted line end", "a,b\n\"1\r\n2\",3\n4,5\n", 2, 3, "a|b\n1\n2|3\n4|5\n"},
      {"quotes inside an unquoted field are text", "a,b\n5\" pipe,x\"y\n", 2, 2, "a|b\n5\" pipe|x\"y\n"},
      {"TAB-separated quotes are text", "\"a\tb\"\tc\n1\t2\t3\n", 3, 2, "\"a|b\"|c\n1|2|3\n"},
      {"CR and LF line ends", "a,b\r1,2\n3,4\r\n5,6", 2, 4, "a|b\n1|2\n3|4\n5|6\n"},
  };
  for (const Case& c : cases) EXPECT_EQ(Imported(c.text, c.cols, c.rows), c.cells) << c.name;
  // Text read from a file or the clipboard ends at a NUL.
  TTextLines lines(std::string("a,b\n1,2\n\0\n3,4\n", 15));
  EXPECT_EQ(lines.Count(), 2);
}

TEST(GridImport, GridGrowsAndRectangleLimits) {
  TTestGrid g;  // 5 x 5
  auto wideOwned = Lines("a,b,c,d,e,f,g\n1,2,3,4,5,6,7\n");
  TStringList& wide = *wideOwned;
  g.ImportStrings(wide, '\t', TGridRect{-1, -1, -1, -1});
  EXPECT_EQ(g.ColCount(), 8);
  EXPECT_EQ(g.RowCount(), 5);  // never shrinks
  EXPECT_EQ(g.Cells(7, 1), "7");
  TTestGrid narrow;
  auto againOwned = Lines("a,b,c,d,e,f,g\n1,2,3,4,5,6,7\n");
  TStringList& again = *againOwned;
  narrow.ImportStrings(again, '\t', TGridRect{1, 1, 3, -1});
  EXPECT_EQ(Dump(narrow, 0, 0, 4, 2), "||||\n|a|b|c|\n|1|2|3|\n");
  EXPECT_EQ(narrow.ColCount(), 5);
  // A bottom side stops the import.
  TTestGrid shallow;
  auto rowsOwned = Lines("a\nb\nc\nd\n");
  TStringList& rows = *rowsOwned;
  shallow.ImportStrings(rows, '\t', TGridRect{1, 1, 1, 2});
  EXPECT_EQ(Dump(shallow, 1, 1, 1, 3), "a\nb\n\n");
}

TEST(GridImport, RowsBeyondTheDetectionWindowAreRead) {
  std::string text = "Site,Value\n";
  for (int i = 1; i < 60; ++i) text += "s" + std::to_string(i) + "," + std::to_string(i) + "\n";
  text += "last,60\n";
  TTestGrid g;
  TTextLines lines(text);
  g.ImportLines(lines, '\t', TGridRect{-1, -1, -1, -1});
  EXPECT_EQ(g.RowCount(), 61);
  EXPECT_EQ(g.Cells(1, 60), "last");
  EXPECT_EQ(g.Cells(2, 60), "60");
}

TEST(GridImport, RespectEditableLeavesReadOnlyCells) {
  TTestGrid g;
  g.SetCells(2, 1, "keep");
  g.EditCol(2, false);
  g.SetRespectEditable(true);
  auto linesOwned = Lines("a,b\n1,2\n");
  TStringList& lines = *linesOwned;
  g.ImportStrings(lines, '\t', TGridRect{-1, -1, -1, -1});
  // The header cell is fixed: the column's record does not apply to it.
  EXPECT_EQ(Dump(g, 1, 0, 2, 1), "a|b\n1|keep\n");
}

TEST(GridImport, ImportOverExistingTextKeepsUnwrittenCells) {
  TTestGrid g;
  g.SetCells(3, 3, "old");
  g.SetCells(1, 0, "replaced");
  TTextLines lines("x,y\n5,6\n");
  g.ImportLines(lines, '\t', TGridRect{-1, -1, -1, -1});
  EXPECT_EQ(g.Cells(1, 0), "x");
  EXPECT_EQ(g.Cells(3, 3), "old");
  // A second file on top: cells of the first import stay readable.
  TTextLines more("p,q\n7,8\n");
  g.ImportLines(more, '\t', TGridRect{-1, 2, -1, -1});
  EXPECT_EQ(Dump(g, 1, 0, 3, 3), "x|y|\n5|6|\np|q|\n7|8|old\n");
}

TEST(GridExport, LinesAndRectangles) {
  TTestGrid g;
  g.SetColCount(3);
  g.SetRowCount(2);
  const char* texts[2][3] = {{"Record", "a", "b"}, {"1", "x y", ""}};
  for (int r = 0; r < 2; ++r)
    for (int c = 0; c < 3; ++c) g.SetCells(c, r, texts[r][c]);
  EXPECT_EQ(g.ExportToStream('\t', TGridRect{-1, -1, -1, -1})->DataString(), "Record\ta\tb\r\n1\tx y\t\r\n");
  EXPECT_EQ(g.ExportToStream(',', TGridRect{1, 1, 2, 1})->DataString(), "x y,\r\n");
  // An inverted right or bottom side means as far as the grid goes.
  EXPECT_EQ(g.ExportToStream(';', TGridRect{1, 1, 0, 0})->DataString(), "x y;\r\n");
  auto rows = g.RowsToStrings(TGridRect{-1, -1, -1, -1});
  ASSERT_EQ(rows->Count(), 2);
  EXPECT_EQ((*rows)[0], "Record\ta\tb");
  EXPECT_EQ((*rows)[1], "1\tx y\t");
  // A TAB or line break inside a cell (a worksheet cell can hold them)
  // would split its field or row: written as blanks.
  TTestGrid broken;
  broken.SetCells(1, 1, "two\r\nlines");
  broken.SetCells(2, 1, "a\tb");
  EXPECT_EQ(broken.ExportToStream('\t', TGridRect{1, 1, 2, 1})->DataString(), "two  lines\ta b\r\n");
  EXPECT_EQ((*broken.RowsToStrings(TGridRect{1, 1, 2, 1}))[0], "two  lines\ta b");

  const std::string file = TempFile("save.txt");
  WriteFileBytes(file, "previous content that is longer than the new one");
  g.SaveToFile(file);
  EXPECT_EQ(ReadFileBytes(file), "Record\ta\tb\r\n1\tx y\t\r\n");
  std::filesystem::remove(file);
}

TEST(GridExport, CommaSeparatedFieldsAreQuotedAndReadBackTheSame) {
  TTestGrid g;
  g.SetColCount(5);
  g.SetRowCount(2);
  const char* texts[2][5] = {{"Record", "Site", "Note", "Pad", "Plain"},
                             {"1", "Smith, J.", "5\" pipe", " left", "x y"}};
  for (int r = 0; r < 2; ++r)
    for (int c = 0; c < 5; ++c) g.SetCells(c, r, texts[r][c]);
  const std::string bytes = g.ExportToStream(',', TGridRect{1, 0, 4, 1})->DataString();
  EXPECT_EQ(bytes, "Site,Note,Pad,Plain\r\n\"Smith, J.\",\"5\"\" pipe\",\" left\",x y\r\n");
  const std::string file = TempFile("quoted.csv");
  WriteFileBytes(file, bytes);
  TTestGrid back;
  back.LoadFromFile(file);
  EXPECT_EQ(back.FileDelimiter(), ',');
  EXPECT_EQ(Dump(back, 1, 0, 4, 1), "Site|Note|Pad|Plain\nSmith, J.|5\" pipe| left|x y\n");
  EXPECT_EQ(back.ExportToStream(',', TGridRect{1, 0, 4, 1})->DataString(), bytes);
  // A line end in a cell (a worksheet cell may hold one) stays in quotes.
  TTestGrid broken;
  broken.SetCells(1, 1, "two\r\nlines");
  EXPECT_EQ(broken.ExportToStream(',', TGridRect{1, 1, 1, 1})->DataString(), "\"two\r\nlines\"\r\n");
  std::filesystem::remove(file);
}

TEST(GridFile, OnlyBytesThatAreNotUtf8AreReadAsCodePage1252) {
  // One stray byte used to turn the whole file into code page 1252, so the
  // valid "São" came out as "SÃ£o".
  TTextLines lines = TTextLines::FromFileBytes(ReadFileBytes(TestDataPath("dataset/badutf8.csv")));
  ASSERT_EQ(lines.Count(), 7);
  EXPECT_EQ(lines.Line(1), "S\xC3\xA3o,1");
  EXPECT_EQ(lines.Line(2), "bad\xC3\x83(,2");        // a lead byte without its continuation: Ã
  EXPECT_EQ(lines.Line(3), "trunc\xC3\xA2\xE2\x80\x9A,3");  // E2 82 cut short: â‚
  EXPECT_EQ(lines.Line(5), "lone\xE2\x82\xAC\xC3\xBF,5");  // 80 FF: €ÿ
  EXPECT_EQ(lines.Encoding, TTextFileEncoding::Utf8);
  EXPECT_EQ(lines.NulAt, -1);
  // A file without any UTF-8 sequence is code page 1252 throughout.
  EXPECT_EQ(TTextLines::FromFileBytes("M\xFCnster").Encoding, TTextFileEncoding::Windows1252);
  EXPECT_EQ(TTextLines::FromFileBytes(std::string("a,b\n1,2\0\n3", 10)).NulAt, 7);
}

// The bytes of a literal that holds NUL characters.
template <size_t N>
std::string Bytes(const char (&literal)[N]) {
  return std::string(literal, N - 1);
}

TEST(GridFile, EncodingsAndProgress) {
  std::vector<std::string> log;
  const TProgressFactory old = SetProgressFactory([&] { return std::make_unique<TRecordingProgress>(log); });
  struct Case {
    const char* name;
    std::string bytes;
    const char* cells;
  } cases[] = {
      {"utf-8", "Site,Temp\nM\xC3\xBCnster,4\n", "Site|Temp\nM\xC3\xBCnster|4\n"},
      {"utf-8 with byte-order mark", "\xEF\xBB\xBFSite,Temp\nA,4\n", "Site|Temp\nA|4\n"},
      {"windows-1252", "Site,Temp\nM\xFCnster,4\xB0\n", "Site|Temp\nM\xC3\xBCnster|4\xC2\xB0\n"},
      // A spreadsheet's "Unicode text": its NUL bytes used to end the text
      // after the first letter. A surrogate pair is one character.
      {"utf-16 little-endian", Bytes("\xFF\xFES\0,\0T\0\n\0\x4C\x01,\0\x3D\xD8\x00\xDE\n\0"),
       "S|T\n\xC5\x8C|\xF0\x9F\x98\x80\n"},
      {"utf-16 big-endian", Bytes("\xFE\xFF\0S\0,\0T\0\n\x01\x4C\0,\0" "4"), "S|T\n\xC5\x8C|4\n"},
  };
  for (const Case& c : cases) {
    const std::string file = TempFile("load.csv");
    WriteFileBytes(file, c.bytes);
    TTestGrid g;
    log.clear();
    g.LoadFromFile(file);
    EXPECT_EQ(Dump(g, 1, 0, 2, 1), c.cells) << c.name;
    // Written back as it was read (with CR LF line ends).
    if (std::string(c.name).rfind("utf-16", 0) == 0) {
      EXPECT_EQ(EncodeTextFile(g.ExportToStream('\t', TGridRect{1, 0, 2, 1})->DataString(), g.FileEncoding()),
                c.name[7] == 'l' ? Bytes("\xFF\xFES\0\t\0T\0\r\0\n\0\x4C\x01\t\0\x3D\xD8\x00\xDE\r\0\n\0")
                                 : Bytes("\xFE\xFF\0S\0\t\0T\0\r\0\n\x01\x4C\0\t\0" "4\0\r\0\n"));
    }
    ASSERT_GE(log.size(), 4u);
    EXPECT_EQ(log[0], "caption Reading data file " + file);
    EXPECT_EQ(log[1], "show");
    EXPECT_EQ(log[2], "position 0");
    EXPECT_EQ(log.back(), "closed");
    EXPECT_EQ(Progress, nullptr);
    std::filesystem::remove(file);
  }
  // A file that cannot be read: the window is gone before the error arrives.
  TTestGrid g;
  log.clear();
  EXPECT_THROW(g.LoadFromFile(TempFile("does-not-exist.csv")), EStreamError);
  EXPECT_EQ(log.back(), "closed");
  EXPECT_EQ(Progress, nullptr);
  SetProgressFactory(old);
}

TEST(GridFile, ProgressFollowsTheLines) {
  std::vector<std::string> log;
  const TProgressFactory old = SetProgressFactory([&] { return std::make_unique<TRecordingProgress>(log); });
  std::string text = "a,b\n";
  for (int i = 0; i < 999; ++i) text += "1,2\n";
  const std::string file = TempFile("progress.csv");
  WriteFileBytes(file, text);
  TTestGrid g;
  g.LoadFromFile(file);
  std::vector<int> positions;
  for (const std::string& s : log)
    if (s.rfind("position ", 0) == 0) positions.push_back(std::stoi(s.substr(9)));
  // Each percentage once, in order, from 0 to the last line's.
  ASSERT_GE(positions.size(), 100u);
  EXPECT_TRUE(std::is_sorted(positions.begin(), positions.end()));
  EXPECT_EQ(positions.back(), 100);
  EXPECT_EQ(g.RowCount(), 1000);
  std::filesystem::remove(file);
  SetProgressFactory(old);
}

namespace {
// A file's text loaded as File > Open reads it: the grid's cells from
// column 1 of row 0 to the last column and row, and the warning's
// sentence that says why, if any.
struct TLoadedFile {
  std::string Cells, Told;
  int Cols = 0, Rows = 0;
};
TLoadedFile LoadAs(TTestGrid& g, const std::string& name, const std::string& text) {
  const std::string file = TempFile(name);
  WriteFileBytes(file, text);
  // As small as the grid goes, so that it grows to the text.
  g.SetColCount(2);
  g.SetRowCount(1);
  g.LoadFromFile(file);
  TLoadedFile loaded;
  TTextLines lines = TTextLines::FromFileBytes(text);
  const TDelimiterChoice choice = ChooseFileDelimiter(lines, name.ends_with(".csv"));
  EXPECT_EQ(choice.Delimiter, g.FileDelimiter());
  const TFieldCountCheck check = CheckFieldCounts(lines, choice);
  if (check.Suspect()) {
    const std::string warning = FieldCountWarning(name, check, choice.Delimiter);
    const size_t from = warning.find('\r') + 1;
    loaded.Told = warning.substr(from, warning.find('\r', from) - from);
  }
  loaded.Cols = g.ColCount() - 1;
  loaded.Rows = g.RowCount();
  loaded.Cells = Dump(g, 1, 0, loaded.Cols, loaded.Rows - 1);
  std::filesystem::remove(file);
  return loaded;
}

// A file's shape: its text, the cells it gives, why it is told (if it is)
// and how it is saved.
struct TShape {
  const char* name;
  std::string text, cells, told, saved;
};

// Loads the shape under fileName and checks what it gives; answers the
// saved text. The grid's empty columns (those of the fields after the last
// one with text) are left out, as the data set drops them.
std::string CheckShape(const TShape& c, const std::string& fileName, char delimiter) {
  SCOPED_TRACE(c.name);
  TTestGrid g;
  const TLoadedFile loaded = LoadAs(g, fileName, c.text);
  EXPECT_EQ(g.FileDelimiter(), delimiter);
  int cols = loaded.Cols;
  while (cols > 0 && g.Cells(cols, 0).empty() && g.Cells(cols, 1).empty()) --cols;
  EXPECT_EQ(Dump(g, 1, 0, cols, loaded.Rows - 1), c.cells);
  EXPECT_EQ(loaded.Told, c.told);
  const std::string saved = g.ExportDataFile(delimiter, TGridRect{1, 0, cols, loaded.Rows - 1});
  EXPECT_EQ(saved, c.saved);
  return saved;
}
}  // namespace

// Everyday CSV shapes whose rows and header differ in their fields (rows
// that end with a comma, rows that leave their empty last fields out, a
// header alone) were read as one column of whole lines without a word,
// and a save then wrote every line as one quoted field. They are read
// comma-separated, the difference is told, and a save writes every line
// back as it was read (a header gained a comma, and every line the
// trailing commas of the longest).
TEST(GridFile, CsvShapesAreReadAndSavedByTheirFields) {
  const TShape cases[] = {
      {"rows that end with a comma", "Site,Value\nA,1,\nB,2,\n", "Site|Value\nA|1\nB|2\n",
       "line 2 has 1 field more than the header, an empty one at its end.", "Site,Value\r\nA,1,\r\nB,2,\r\n"},
      {"a header and rows that end with a comma", "Site,Value,\nZ,1,\n", "Site|Value\nZ|1\n", "",
       "Site,Value,\r\nZ,1,\r\n"},
      {"a blank in a name, rows that end with a comma", "Site name,Value\nLake A,1,\nLake B,2,\n",
       "Site name|Value\nLake A|1\nLake B|2\n", "line 2 has 1 field more than the header, an empty one at its end.",
       "Site name,Value\r\nLake A,1,\r\nLake B,2,\r\n"},
      {"rows without their empty last field", "Site,Value,Note\nA,1\nB,2\n", "Site|Value|Note\nA|1|\nB|2|\n",
       "line 2 has 1 field fewer than the header: missing fields are left blank.",
       "Site,Value,Note\r\nA,1\r\nB,2\r\n"},
      {"numbered headers, short rows", "C000,C001,C002\n1,2\n3,4\n", "C000|C001|C002\n1|2|\n3|4|\n",
       "line 2 has 1 field fewer than the header: missing fields are left blank.",
       "C000,C001,C002\r\n1,2\r\n3,4\r\n"},
      {"a header alone", "Site,Value\n", "Site|Value\n", "", "Site,Value\r\n"},
      {"a row with a value too many", "Site,Value\nA,1,x\nB,2\n", "Site|Value|\nA|1|x\nB|2|\n",
       "line 2 has 1 field more than the header: extra fields are read into columns of their own.",
       "Site,Value\r\nA,1,x\r\nB,2\r\n"},
      // The quoted text "NA" of a site code is a text like any other.
      {"quoted NA", "Site,Value\n\"NA\",1\nA,NA\n", "Site|Value\nNA|1\nA|NA\n", "", "Site,Value\r\n\"NA\",1\r\nA,NA\r\n"},
  };
  for (const TShape& c : cases) CheckShape(c, "shape.csv", ',');
  // A .txt keeps the detection as it was: the comma is preferred for .csv
  // files only, the TAB for every file.
  TTestGrid txt;
  EXPECT_EQ(LoadAs(txt, "shape.txt", "Site name,Value\nLake A,1,\nLake B,2,\n").Cells,
            "Site|name,Value\nLake|A,1,\nLake|B,2,\n");
}

namespace {
// The cells of a loaded grid up to its last column with text, as the data
// set keeps them (it drops the columns of empty or blank fields at the
// ends of rows).
std::string KeptCells(const TTestGrid& g, int& cols) {
  cols = g.ColCount() - 1;
  auto empty = [&](int c) {
    for (int r = 0; r < g.RowCount(); ++r)
      if (!TrimText(g.Cells(c, r)).empty()) return false;
    return true;
  };
  while (cols > 1 && empty(cols)) --cols;
  return Dump(g, 1, 0, cols, g.RowCount() - 1);
}

// A save of the loaded grid as the program writes it: a .csv stays
// comma-separated unless it was read TAB-separated, other files are
// TAB-separated.
std::string SavedAs(const TTestGrid& g, const std::string& name, int cols) {
  const char delimiter = name.ends_with(".csv") && g.FileDelimiter() != '\t' ? ',' : '\t';
  return g.ExportDataFile(delimiter, TGridRect{1, 0, cols, g.RowCount() - 1});
}

// A saved text opened again gives the cells it was saved from, and a save
// of those writes the same bytes.
void ExpectReadsBack(const std::string& name, const std::string& saved, const std::string& cells) {
  TTestGrid back;
  LoadAs(back, name, saved);
  int cols = 0;
  EXPECT_EQ(KeptCells(back, cols), cells) << saved;
  EXPECT_EQ(SavedAs(back, name, cols), saved);
}
}  // namespace

// A file saved and opened again gives the cells it was saved with, and a
// second save writes the same bytes, whatever the separator the file is
// read with. A .csv of one column read blank-separated was saved with CSV
// quotes around a cell holding a comma, which nothing unquotes in such a
// file: the quotes stayed in the cell and it grew at every save.
TEST(GridFile, SavedFilesReadBackAsTheSameCells) {
  struct Case {
    const char* name;
    std::string file, text;
    int col = 0, row = 0;  // a typed cell (col 0: none)
    std::string typed;
    std::string saved;  // the first save's bytes, where they matter
  } cases[] = {
      {"semicolons, one column", "semi.csv", "Site;Value;Date\nA;1,5;01/02/2020\nB;2,25;02/02/2020\n", 0, 0, "",
       "Site;Value;Date\r\nA;1,5;01/02/2020\r\nB;2,25;02/02/2020\r\n"},
      {"one column, a value with blanks and quotes typed", "semi.csv", "Site;Value\nA;1,5\nB;2,25\n", 1, 2,
       "\"Lake\" B, 2", "Site;Value\r\nA;1,5\r\n\"\"\"Lake\"\" B, 2\"\r\n"},
      {"one column, a leading quote typed", "one.csv", "Value\n1,5\n2\n", 1, 1, "\"x", ""},
      {"one column, a leading blank typed", "one.csv", "Value\n1,5\n2\n", 1, 2, " 2", ""},
      {"one column, a comma in its name", "one.csv", "Value\n1\n2\n", 1, 0, "Value,mg", ""},
      {"one column of a .txt, a value emptied", "one.txt", "Value\n1\n2\n3\n", 1, 2, "", ""},
      {"one column of a .txt, a comma in its name", "one.txt", "Value\n1,5\n2,5\n", 1, 0, "a,b", ""},
      {"one column, a non-ASCII value", "one.txt", "Site\nA\nB\n", 1, 1, "\xC3\xA9", ""},
      {"commas, RFC 4180", "c.csv", "Site,Note\n\"Lake, A\",\"say \"\"hi\"\"\"\nB;1, x \n", 2, 2, " ;\"q\" ",
       "Site,Note\r\n\"Lake, A\",\"say \"\"hi\"\"\"\r\nB;1,\" ;\"\"q\"\" \"\r\n"},
      {"blanks in a .csv", "b.csv", "Site Value\nA 1,5\nB 2,25\n", 0, 0, "", "Site,Value\r\nA,\"1,5\"\r\nB,\"2,25\"\r\n"},
      {"TABs, leading quote and blanks", "t.txt", "Site\tNote\nA\tx\nB\ty\n", 2, 1, " \"q\" ", ""},
      {"TABs, a blank at an end", "t.txt", "Site\tNote\nA\tx\nB\ty\n", 1, 2, "B ", ""},
      {"TABs, a row emptied", "t.txt", "Site\tNote\nA\t\nB\ty\n", 1, 1, "", "Site\tNote\r\n\"\"\t\r\nB\ty\r\n"},
      {"TABs, a row of non-ASCII", "t.txt", "Site\tNote\nA\t\xC3\xBC\nB\ty\n", 1, 1, "\xC3\xA9", ""},
      {"a .csv read by its TABs", "t.csv", "Site\tNote\nA\tx, y\n", 2, 1, "\"a\", b", ""},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    TTestGrid g;
    LoadAs(g, c.file, c.text);
    if (c.col > 0) g.SetCells(c.col, c.row, c.typed);
    int cols = 0;
    const std::string cells = KeptCells(g, cols);
    const std::string saved = SavedAs(g, c.file, cols);
    if (!c.saved.empty()) {
      EXPECT_EQ(saved, c.saved);
    }
    ExpectReadsBack(c.file, saved, cells);
  }
}

// Grids of one to three columns whose cells are made of the awkward
// pieces (blanks, commas, quotes, semicolons, non-ASCII), saved
// comma-separated and TAB-separated: each reads back as it was saved. A
// column of blanks alone is no data (a load drops it), so grids without
// other text are left out.
TEST(GridFile, SavedGridsOfAwkwardCellsReadBackAsTheyWere) {
  const char* const pieces[] = {"a", " ", ",", "\"", ";", "\xC3\xA9", "b"};
  std::mt19937 random(20261214);
  auto below = [&](int n) { return static_cast<int>(random() % static_cast<unsigned>(n)); };
  for (int grid = 0; grid < 300; ++grid) {
    const int cols = 1 + below(3), rows = 2 + below(3);
    TTestGrid g;
    g.SetColCount(cols + 1);
    g.SetRowCount(rows);
    bool text = false;
    for (int r = 0; r < rows; ++r)
      for (int c = 1; c <= cols; ++c) {
        std::string cell;
        for (int k = below(4); k > 0; --k) cell += pieces[below(7)];
        text = text || !TrimText(cell).empty();
        g.SetCells(c, r, cell);
      }
    if (!text) continue;
    for (const std::string_view name : {"grid.csv", "grid.txt"}) {
      int kept = 0;
      const std::string cells = KeptCells(g, kept);
      const std::string saved = g.ExportDataFile(name == "grid.csv" ? ',' : '\t', TGridRect{1, 0, kept, rows - 1});
      ExpectReadsBack(std::string(name), saved, cells);
    }
  }
}

// A file whose header is a single name is one column whatever its rows
// hold: another program's quoted texts were read blank-separated, their
// quotes kept and "Lake A" split into two columns without a word. Each line
// is read as one field, unquoted as the file's kind is, and saved so again.
// tests/reference/dataset/r_one_column.R made the R files.
TEST(GridFile, OneColumnFilesAreReadALineToAField) {
  const std::string rCells = "Site\nLake A\nBirch, Creek\nsay \"hi\"\n\nNA\nC\n";
  const TShape csv[] = {
      {"R's write.csv", ReadFileBytes(TestDataPath("dataset/r_one_column.csv")), rCells, "",
       "\"Site\"\r\n\"Lake A\"\r\n\"Birch, Creek\"\r\n\"say \"\"hi\"\"\"\r\n\"\"\r\nNA\r\n\"C\"\r\n"},
      {"pandas' to_csv", "x\na b\n\"c,d\"\n", "x\na b\nc,d\n", "", "x\r\na b\r\n\"c,d\"\r\n"},
      {"a quoted name with a blank", "\"Site name\"\nLake A\n", "Site name\nLake A\n", "",
       "\"Site name\"\r\nLake A\r\n"},
      {"a text over two lines", "x\n\"a\nb\"\nc\n", "x\na\nb\nc\n", "", "x\r\n\"a\nb\"\r\nc\r\n"},
      {"semicolons, a blank in a row", "Site;Value\nLake A;1,5\n", "Site;Value\nLake A;1,5\n",
       "its header holds semicolons, but a semicolon separates no fields.", "Site;Value\r\nLake A;1,5\r\n"},
      // Without a blank a cell was written bare, so other programs split
      // "c,d" and took the lone quote for the start of a quoted field.
      {"commas and quotes, no blank", "x\nz\n\"c,d\"\n\"e\"\"f\"\n", "x\nz\nc,d\ne\"f\n", "",
       "x\r\nz\r\n\"c,d\"\r\n\"e\"\"f\"\r\n"},
      {"semicolons, decimal commas", "Site;Value\nA;1,5\n", "Site;Value\nA;1,5\n",
       "its header holds semicolons, but a semicolon separates no fields.", "Site;Value\r\nA;1,5\r\n"},
  };
  for (const TShape& c : csv) ExpectReadsBack("one.csv", CheckShape(c, "one.csv", ','), c.cells);
  const TShape txt[] = {
      {"R's write.table", ReadFileBytes(TestDataPath("dataset/r_one_column.txt")),
       "Site\nLake A\nBirch, Creek\n\nNA\nC\n", "",
       "\"Site\"\r\n\"Lake A\"\r\n\"Birch, Creek\"\r\n\"\"\r\nNA\r\n\"C\"\r\n"},
      // Rows that start with a row name (R's write.table of one column) hold
      // two fields under the one name: R's reading.
      {"R's write.table with row names", ReadFileBytes(TestDataPath("dataset/r_one_column_rownames.txt")),
       "|x\n1|1.5\n2|2\n", "", "\"x\"\r\n\"1\"\t1.5\r\n\"2\"\t2\r\n"},
  };
  for (const TShape& c : txt) ExpectReadsBack("one.txt", CheckShape(c, "one.txt", '\t'), c.cells);
  // Blank-separated (R's default), the same rows are read as R reads them.
  TTestGrid g;
  const TLoadedFile blank =
      LoadAs(g, "one.txt", ReadFileBytes(TestDataPath("dataset/r_one_column_rownames_blank.txt")));
  EXPECT_EQ(blank.Cells, "|x\n1|1.5\n2|2\n");
  EXPECT_EQ(blank.Told, "");
}

namespace {
// A text with CR LF line ends, as a save ends every line.
std::string WithCrLf(const std::string& text) {
  std::string out;
  for (const char c : text) {
    if (c == '\n') out += '\r';
    out += c;
  }
  return out;
}
}  // namespace

// R's write.table(sep = "\t") writes a header one field short (the row
// names have none) and quotes its texts: it was read blank-separated with
// the quotes in the cells, and saved with blanks for TABs; a save now
// writes it back as it was.
// tests/reference/dataset/r_write_table_tab.R made the file.
TEST(GridFile, RsTabExportIsReadByItsColumnsAndSavedBack) {
  TTestGrid g;
  const TLoadedFile loaded = LoadAs(g, "r.txt", ReadFileBytes(TestDataPath("dataset/r_write_table.txt")));
  EXPECT_EQ(g.FileDelimiter(), '\t');
  // As R reads it (read.delim with na.strings = character(0)): the row
  // names first, under a blank name.
  EXPECT_EQ(loaded.Cells, "|Site|Value|Date\n1|Lake A|1.5|01/02/2020\n2|NA|NA|02/02/2020\n3|Birch Creek|3|NA\n");
  EXPECT_EQ(loaded.Told, "");
  EXPECT_EQ(g.ExportDataFile('\t', TGridRect{1, 0, 4, 3}),
            WithCrLf(ReadFileBytes(TestDataPath("dataset/r_write_table.txt"))));

  // A first row whose last value is empty: R writes it "" (or, unquoted,
  // ends the row with a TAB), and it was taken for a row that merely ends
  // with a TAB, so every column moved one name to the right and a save
  // made that permanent. tests/reference/dataset/r_write_table_tab_empty.R
  // made the files.
  for (const char* name : {"dataset/r_write_table_empty.txt", "dataset/r_write_table_empty_unquoted.txt"}) {
    SCOPED_TRACE(name);
    TTestGrid e;
    const TLoadedFile read = LoadAs(e, "r.txt", ReadFileBytes(TestDataPath(name)));
    EXPECT_EQ(read.Cells, "|Site|Value|Note\n1|A|1.5|\n2|B|2|x\n");
    EXPECT_EQ(read.Told, "");
    EXPECT_EQ(e.ExportDataFile('\t', TGridRect{1, 0, 4, 2}), WithCrLf(ReadFileBytes(TestDataPath(name))));
  }

  const TShape cases[] = {
      // A row that merely ends with a TAB has no row name.
      {"rows that end with a TAB", "Site\tValue\nA\t1\t\n", "Site|Value\nA|1\n",
       "line 2 has 1 field more than the header, an empty one at its end.", "Site\tValue\r\nA\t1\t\r\n"},
      // Quotes doubled inside a quoted field, a TAB inside one, and quotes
      // inside a field (not at its start) are text.
      {"quotes", "a\tb\tc\n\"x \"\"y\"\"\"\t\"p\tq\"\top\"en\n5\" pipe\t\"\"\t\"a\" b\n",
       "a|b|c\nx \"y\"|p\tq|op\"en\n5\" pipe||\"a\" b\n", "",
       "a\tb\tc\r\n\"x \"\"y\"\"\"\t\"p\tq\"\top\"en\r\n5\" pipe\t\"\"\t\"a\" b\r\n"},
      // The header's TABs decide, however the rows fall in words.
      {"a header with a two-word name and R's rows", "\"Site name\"\t\"Value\"\n\"1\"\t\"A\"\t2\n\"2\"\t\"B\"\t3\n",
       "|Site name|Value\n1|A|2\n2|B|3\n", "",
       "\"Site name\"\t\"Value\"\r\n\"1\"\t\"A\"\t2\r\n\"2\"\t\"B\"\t3\r\n"},
  };
  for (const TShape& c : cases) {
    // What was saved reads back as the same cells.
    const std::string saved = CheckShape(c, "tabs.txt", '\t');
    CheckShape(TShape{c.name, saved, c.cells, c.told, saved}, "back.txt", '\t');
  }
}

// A save over a file wrote every line anew: R's row-name files gained a
// header field and lost their quotes (R then read the row names as a
// column), a header gained the trailing comma of its rows, a spreadsheet's
// semicolon lines became one quoted field each, and R's blank-separated
// default was read with its quotes and "A B" in two columns. Each file is
// read as R reads it; after one typed value, the lines not changed are
// written as they were, the changed one in its line's shape (its fields,
// its quotes), a row added as the last one. The R and LibreOffice files
// come from tests/reference/dataset/r_saved_shapes.R and lo_semicolons.sh.
TEST(GridFile, ASaveWritesTheLinesNotChangedAsTheyWereRead) {
  struct Case {
    const char* name;
    std::string file, text, cells;
    int col, row;  // the typed cell (row past the last: a row added)
    std::string typed;
    std::string from, to;  // the line as read and as saved
  } cases[] = {
      {"R's TAB export with row names", "m.txt", ReadFileBytes(TestDataPath("dataset/r_mtcars_tab.txt")), "", 2, 1,
       "22", "\"Mazda RX4\"\t21\t", "\"Mazda RX4\"\t22\t"},
      {"its header renamed", "m.txt", ReadFileBytes(TestDataPath("dataset/r_mtcars_tab.txt")), "", 2, 0, "MPG",
       "\"mpg\"\t\"cyl\"", "\"MPG\"\t\"cyl\""},
      {"R's TAB export, a first row whose last value is \"\"", "e.txt",
       ReadFileBytes(TestDataPath("dataset/r_write_table_empty.txt")), "|Site|Value|Note\n1|A|1.5|\n2|B|2|x\n", 3, 1,
       "9", "\"1\"\t\"A\"\t1.5\t\"\"", "\"1\"\t\"A\"\t9\t\"\""},
      {"R's TAB export, a row added", "e.txt", ReadFileBytes(TestDataPath("dataset/r_write_table_empty.txt")), "", 2, 3,
       "C", "\"2\"\t\"B\"\t2\t\"x\"\n", "\"2\"\t\"B\"\t2\t\"x\"\n\"\"\t\"C\"\t\t\"\"\n"},
      {"rows that end with a comma", "trail.csv", "Site,Value\nA,1,\nB,2,\n", "Site|Value\nA|1\nB|2\n", 2, 2, "5",
       "B,2,", "B,5,"},
      // A changed line of a file of semicolons keeps its decimal comma bare,
      // as read.csv2 reads it.
      {"semicolons, a value typed", "semi.csv", "Site;Value\nA;1,5\nB;2,25\n", "Site;Value\nA;1,5\nB;2,25\n", 1,
       2, "B;2,5", "B;2,25", "B;2,5"},
      {"a row with a field more", "extra.csv", "Site,Value\nA,1,x\nB,2\n", "Site|Value|\nA|1|x\nB|2|\n", 2, 2, "5",
       "B,2\n", "B,5\n"},
      {"a spreadsheet's semicolons, every text quoted", "lo.csv",
       ReadFileBytes(TestDataPath("dataset/lo_semicolons.csv")), "", 1, 2,
       "\"L2\";2021-02-12;9.99;12.7;8.5;7.75;\"high flow\";\"Ann\"", "\"L2\";2021-02-12;1.33;",
       "\"L2\";2021-02-12;9.99;"},
      {"R's blank-separated default", "b.txt", ReadFileBytes(TestDataPath("dataset/r_blank.txt")),
       "|Value|Site\n1|1.5|A B\n2|2.5|C\n3|NA|D\n", 2, 1, "9", "\"1\" 1.5 \"A B\"", "\"1\" 9 \"A B\""},
      {"R's blank-separated default, a text typed", "b.txt", ReadFileBytes(TestDataPath("dataset/r_blank.txt")), "", 3,
       2, "E \"F\"", "\"2\" 2.5 \"C\"", "\"2\" 2.5 \"E \\\"F\\\"\""},
      {"R's blank-separated default of one column", "b1.txt",
       ReadFileBytes(TestDataPath("dataset/r_blank_one_column.txt")), "|x\n1|a\n2|b c\n3|say \"hi\"\n", 2, 1, "d e",
       "\"1\" \"a\"", "\"1\" \"d e\""},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    TTestGrid g;
    const TLoadedFile loaded = LoadAs(g, c.file, c.text);
    if (!c.cells.empty()) {
      EXPECT_EQ(loaded.Cells, c.cells);
    }
    if (c.row >= g.RowCount()) g.SetRowCount(c.row + 1);
    g.SetCells(c.col, c.row, c.typed);
    int cols = 0;
    const std::string cells = KeptCells(g, cols);
    const std::string saved = g.ExportDataFile(g.SaveDelimiter(c.file.substr(c.file.rfind("."))),
                                               TGridRect{1, 0, cols, g.RowCount() - 1});
    std::string expected = c.text;
    ASSERT_NE(expected.find(c.from), std::string::npos);
    expected.replace(expected.find(c.from), c.from.size(), c.to);
    EXPECT_EQ(saved, WithCrLf(expected));
    // Read back, the file gives the cells it was saved from.
    TTestGrid back;
    LoadAs(back, c.file, saved);
    int backCols = 0;
    EXPECT_EQ(KeptCells(back, backCols), cells);
  }
}

// The records follow their rows: a blank row removed (as every load's
// review does), rows exchanged (a sort) or inserted left every row below
// it compared with another row's record, so a save rewrote them all in
// that record's shape (its quotes, its trailing comma). A row inserted
// takes the shape of the record above it.
TEST(GridFile, TheLinesAsReadFollowTheirRows) {
  TTestGrid g;
  LoadAs(g, "rows.csv", "Site,Value\n\"A\",1\n,\nB,2,\n\"C\",3\nD,4\n");
  ASSERT_EQ(g.RowCount(), 6);
  g.RemoveRows({0, 0, 1});  // the blank row
  g.ExchangeRows(3, 4);     // "C" above D
  g.InsertRow(2);
  g.SetCells(1, 2, "E");
  g.SetCells(2, 2, "5");
  EXPECT_EQ(g.ExportDataFile(',', TGridRect{1, 0, 2, g.RowCount() - 1}),
            "Site,Value\r\n\"A\",1\r\n\"E\",5\r\nB,2,\r\nD,4\r\n\"C\",3\r\n");
  g.MoveRow(5, 1);
  EXPECT_EQ(g.ExportDataFile(',', TGridRect{1, 0, 2, g.RowCount() - 1}),
            "Site,Value\r\n\"C\",3\r\n\"A\",1\r\n\"E\",5\r\nB,2,\r\nD,4\r\n");
}

// Bytes that are not UTF-8 in a UTF-8 file are shown as code page 1252
// characters; a save wrote those characters in UTF-8, so cells nobody
// edited changed their bytes ("bad\xC3(" saved as "bad\xC3\x83("). They are
// written back as they were read; an edited cell is written in UTF-8.
TEST(GridFile, BytesThatAreNotUtf8AreSavedAsTheyWereRead) {
  struct Case {
    const char* name;
    std::string bytes;
    int col, row;  // the cell edited (col 0: none)
    const char* typed;
    std::string saved;
  } cases[] = {
      {"stray and cut sequences, one value edited", ReadFileBytes(TestDataPath("dataset/badutf8.csv")), 2, 4, "44",
       "Name,Value\r\nS\xC3\xA3o,1\r\nbad\xC3(,2\r\ntrunc\xE2\x82,3\r\nover\xF0(\x8C\xBC,44\r\nlone\x80\xFF,5\r\n"
       "surr\xED\xA0\x80,6\r\n"},
      // The mark is no part of the first name, and is written again.
      {"a byte-order mark", "\xEF\xBB\xBFName,Note\nS\xC3\xA3o,4\xB0\n", 0, 0, "",
       "\xEF\xBB\xBFName,Note\r\nS\xC3\xA3o,4\xB0\r\n"},
      {"an edited cell", "Name,Note\nS\xC3\xA3o,lone\x80\n", 2, 1, "lone\xE2\x82\xAC!",
       "Name,Note\r\nS\xC3\xA3o,lone\xE2\x82\xAC!\r\n"},
      // One text from two byte forms: which a save should write is unknown.
      {"one text from valid and stray bytes", "Name\nbad\xC3\x83(\nbad\xC3(\n", 0, 0, "",
       "Name\r\nbad\xC3\x83(\r\nbad\xC3\x83(\r\n"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    TTestGrid g;
    const TLoadedFile loaded = LoadAs(g, "mixed.csv", c.bytes);
    EXPECT_EQ(g.Cells(1, 0).substr(0, 4), "Name");
    if (c.col > 0) g.SetCells(c.col, c.row, c.typed);
    EXPECT_EQ(EncodeTextFile(g.ExportDataFile(',', TGridRect{1, 0, loaded.Cols, loaded.Rows - 1}), g.FileEncoding()),
              c.saved);
  }
}

namespace {
struct TTyped {
  int Col, Row;
  std::string Text;
};

// Loads a file's text under name, types the cells (the grid growing as a
// paste or the last row's Enter grows it) and saves it as a save to a
// file named saveAs (the file itself when empty) writes it.
std::string EditedAndSaved(TTestGrid& g, const std::string& name, const std::string& text,
                           const std::vector<TTyped>& typed, std::string saveAs = {}) {
  LoadAs(g, name, text);
  for (const TTyped& t : typed) {
    if (t.Row >= g.RowCount()) g.SetRowCount(t.Row + 1);
    if (t.Col >= g.ColCount()) g.SetColCount(t.Col + 1);
    g.SetCells(t.Col, t.Row, t.Text);
  }
  int cols = 0;
  KeptCells(g, cols);
  if (saveAs.empty()) saveAs = name;
  return g.ExportDataFile(g.SaveDelimiter(saveAs.substr(saveAs.rfind('.'))), TGridRect{1, 0, cols, g.RowCount() - 1});
}
}  // namespace

// A file of semicolons read a line to a field whose quoted text holds a
// line break: R's write.csv2 of a two-line note (tests/reference/dataset/
// r_csv2_note_break.R) and pandas' to_csv(sep=";") of "b<LF>c"
// (pandas_semicolon_break.py). After one line changed, every record the
// user did not touch is written as read, the line break inside its quotes
// included (CR LF there is another text), and the two halves of the
// note's record stay one record: R's read.csv2 and pandas read the saved
// files (the *_saved.csv fixtures, read back in those scripts) as the
// records they had. The halves keep their own rows, a line to a field.
TEST(GridFile, AQuotedLineBreakInALineToAFieldFileStaysOneRecord) {
  struct Case {
    const char* name;
    std::string file;
    int row;
    std::string typed;
  } cases[] = {
      {"R's write.csv2, a value changed", "r_csv2_note_break.csv", 5, "\"4\";\"D\";9,5;\"x\""},
      {"pandas' semicolons, a value changed", "pandas_semicolon_break.csv", 4, "3;z"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    const std::string text = ReadFileBytes(TestDataPath(std::string("dataset/") + c.file));
    const std::string expected =
        ReadFileBytes(TestDataPath("dataset/" + c.file.substr(0, c.file.size() - 4) + "_saved.csv"));
    TTestGrid g;
    const std::string saved = EditedAndSaved(g, c.file, text, {{1, c.row, c.typed}});
    EXPECT_EQ(saved, expected);
    // Saved again unchanged, it stays so.
    TTestGrid back;
    EXPECT_EQ(EditedAndSaved(back, c.file, saved, {}), expected);
  }
}

// R's notes with line breaks were read with blanks for the breaks, and an
// edit elsewhere in the record wrote the flattened text back, so the file
// held both forms. The break is the cell's, a changed line keeps the field
// as it was read, and a new TAB file quotes it. The files come from
// tests/reference/dataset/r_notes_units_greek.R.
TEST(GridFile, LineBreaksInQuotedFieldsAreKeptAndWrittenBack) {
  for (const char* name : {"r_notes.csv", "r_notes_tab.txt"}) {
    SCOPED_TRACE(name);
    const char d = std::string(name).ends_with(".csv") ? ',' : '\t';
    TTestGrid g;
    const std::string saved =
        EditedAndSaved(g, name, ReadFileBytes(TestDataPath(std::string("dataset/") + name)), {{3, 3, "3.8"}});
    EXPECT_EQ(g.Cells(2, 2), "two\nlines");
    EXPECT_EQ(g.Cells(2, 3), "three\nline\nnote");
    const std::string s(1, d);
    EXPECT_EQ(saved, "\"Site\"" + s + "\"Note\"" + s + "\"Conc\"\r\n\"A\"" + s + "\"plain\"" + s + "1.25\r\n\"B\"" + s +
                         "\"two\nlines\"" + s + "2.5\r\n\"C\"" + s + "\"three\nline\nnote\"" + s + "3.8\r\n");
    TTestGrid back;
    LoadAs(back, name, saved);
    EXPECT_EQ(back.Cells(2, 3), "three\nline\nnote");
    EXPECT_EQ(back.RowCount(), 4);
  }
  // R's TAB export with its row names.
  {
    TTestGrid r;
    const std::string saved = EditedAndSaved(
        r, "rn.txt", ReadFileBytes(TestDataPath("dataset/r_notes_tab_rownames.txt")), {{4, 3, "3.8"}});
    EXPECT_EQ(r.Cells(3, 0), "Note");
    EXPECT_EQ(r.Cells(3, 3), "three\nline\nnote");
    EXPECT_EQ(saved, "\"Site\"\t\"Note\"\t\"Conc\"\r\n\"1\"\t\"A\"\t\"plain\"\t1.25\r\n\"2\"\t\"B\"\t\"two\nlines\"\t2.5\r\n"
                     "\"3\"\t\"C\"\t\"three\nline\nnote\"\t3.8\r\n");
  }
  // Written anew (a workbook's cells, a new TAB file), a cell with a break
  // or a TAB is quoted and reads back as itself.
  TTestGrid g;
  g.SetColCount(3);
  g.SetRowCount(2);
  g.SetCells(1, 0, "Note");
  g.SetCells(2, 0, "N");
  g.SetCells(1, 1, "two\nlines\tand a TAB");
  g.SetCells(2, 1, "1");
  for (const char* name : {"new.txt", "new.csv"}) {
    SCOPED_TRACE(name);
    const std::string saved = g.ExportDataFile(name == std::string("new.txt") ? '\t' : ',', TGridRect{1, 0, 2, 1});
    EXPECT_NE(saved.find("\"two\nlines\tand a TAB\""), std::string::npos) << saved;
    TTestGrid back;
    LoadAs(back, name, saved);
    EXPECT_EQ(back.Cells(1, 1), "two\nlines\tand a TAB");
    EXPECT_EQ(back.Cells(2, 1), "1");
  }
}

// A changed line was rebuilt from the grid: blanks around a value trimmed,
// a quoted text written as the grid holds it. Only the changed fields take
// the program's form; a TAB file's field holding a quote is quoted (R's
// read.delim read a "b" as a b); blank lines between records stay.
TEST(GridFile, TheFieldsOfAChangedLineThatWereNotChangedStayAsRead) {
  struct Case {
    const char* name;
    std::string file, text;
    std::vector<TTyped> typed;
    std::string saved;
  } cases[] = {
      {"blanks around a value", "v.csv", "Site,Value,Note\nA, 4 ,x\n", {{3, 1, "y"}}, "Site,Value,Note\r\nA, 4 ,y\r\n"},
      {"quoted texts, a value typed", "q.csv", "\"Site\",\"Note\",\"N\"\n\"A\",\" odd \"\"one\"\" \",1\n", {{3, 1, "2"}},
       "\"Site\",\"Note\",\"N\"\r\n\"A\",\" odd \"\"one\"\" \",2\r\n"},
      {"a text typed where the record quoted", "q.csv", "\"Site\",\"N\"\n\"A\",1\n", {{1, 1, "B, C"}},
       "\"Site\",\"N\"\r\n\"B, C\",1\r\n"},
      {"a TAB file's quoted field", "t.txt", "Site\tNote\tN\nA\t\"say \"\"hi\"\"\"\t 4 \n", {{1, 1, "B"}},
       "Site\tNote\tN\r\nB\t\"say \"\"hi\"\"\"\t 4 \r\n"},
      {"a quote typed into a TAB file", "t.txt", "Site\tNote\nA\tx\n", {{2, 1, "a \"b\""}},
       "Site\tNote\r\nA\t\"a \"\"b\"\"\"\r\n"},
      {"blank lines between records", "b.csv", "Site,Value\nA,1\n\n \nB,2\n", {{2, 2, "3"}},
       "Site,Value\r\nA,1\r\n\r\n \r\nB,3\r\n"},
      {"blank lines, nothing changed", "b.txt", "\nSite\tValue\n\nA\t1\n", {}, "\r\nSite\tValue\r\n\r\nA\t1\r\n"},
      // R reads the changed line with the same fields, a row of one
      // semicolon-separated text as its neighbours.
      {"a file of semicolons read as one column", "semi.csv", "Site;Date;Value;Note\nA;15/05/2015;0,2;\n",
       {{1, 1, "O'Neil Run;15/05/2015;0,2;ice, thin"}},
       "Site;Date;Value;Note\r\nO'Neil Run;15/05/2015;0,2;ice, thin\r\n"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    TTestGrid g;
    const std::string saved = EditedAndSaved(g, c.file, c.text, c.typed);
    EXPECT_EQ(saved, c.saved);
    int cols = 0;
    const std::string cells = KeptCells(g, cols);
    TTestGrid back;
    LoadAs(back, c.file, saved);
    EXPECT_EQ(KeptCells(back, cols), cells);
  }
  // A column whose every cell is empty, which the data set drops, keeps
  // its field in every line, a changed one too.
  TTestGrid g;
  LoadAs(g, "gap.csv", "a,,b\n1,,2\n3,,4\n");
  g.RemoveCol(2);
  g.SetCells(2, 1, "5");
  EXPECT_EQ(g.ExportDataFile(',', TGridRect{1, 0, 2, 2}), "a,,b\r\n1,,5\r\n3,,4\r\n");
}

// Rows of Greek names in R's TAB file without quotes held no ASCII
// letter, were skipped at the load, and a save dropped them from the file.
TEST(GridFile, RowsOfOtherCharactersAreRowsAndSaved) {
  const std::string text = ReadFileBytes(TestDataPath("dataset/r_greek_tab.txt"));
  TTestGrid g;
  const std::string saved = EditedAndSaved(g, "greek.txt", text, {{2, 1, "BL"}});
  ASSERT_EQ(g.RowCount(), 5);
  EXPECT_EQ(g.Cells(1, 4), "\xCE\x98\xCE\xAE\xCE\xB2\xCE\xB1");
  std::string expected = text;
  expected.replace(expected.find("BS"), 2, "BL");
  EXPECT_EQ(saved, WithCrLf(expected));
}

// A TAB file saved under a new .csv name was written with TABs, so R read
// one column and pandas stopped. A save writes the form its name's kind
// says; one to a name of the file's own kind keeps the file's shape.
TEST(GridFile, ASaveUnderANewNameWritesTheFormOfItsKind) {
  TTestGrid g;
  LoadAs(g, "rivers.txt", ReadFileBytes(TestDataPath("dataset/r_rivers_tab.txt")));
  EXPECT_EQ(g.SaveDelimiter(".txt"), '\t');
  EXPECT_EQ(g.SaveDelimiter(".tsv"), '\t');
  ASSERT_EQ(g.SaveDelimiter(".csv"), ',');
  const std::string csv = g.ExportDataFile(',', TGridRect{1, 0, 2, 3});
  EXPECT_EQ(csv, "River,Flow\r\n\"Rhine, Basel\",1050\r\nRhone,340.5\r\nAare,560\r\n");
  // Once saved so, the data are that .csv's: later saves stay comma-separated.
  g.FileSaved(".csv", ',');
  EXPECT_EQ(g.SaveDelimiter(".csv"), ',');
  g.SetCells(2, 2, "341");
  EXPECT_EQ(g.ExportDataFile(',', TGridRect{1, 0, 2, 3}),
            "River,Flow\r\n\"Rhine, Basel\",1050\r\nRhone,341\r\nAare,560\r\n");
  // A .csv read TAB-separated stays so under its own kind, and a .csv of
  // commas saved as .txt is written with TABs.
  TTestGrid t;
  LoadAs(t, "tabs.csv", "a\tb\n1\t2\n");
  EXPECT_EQ(t.SaveDelimiter(".csv"), '\t');
  TTestGrid c;
  LoadAs(c, "c.csv", "a,b\n1,2\n");
  EXPECT_EQ(c.SaveDelimiter(".txt"), '\t');
  EXPECT_EQ(c.ExportDataFile('\t', TGridRect{1, 0, 2, 1}), "a\tb\r\n1\t2\r\n");
}

// A row of three fields pasted into a file of two columns was saved with
// more fields than the header, which R refused ("more columns than column
// names") or read with every name one column over. The header gains the
// name the grid shows for each new column, R's row-name header staying
// one field short, and every record gets the new field.
TEST(GridFile, AColumnAddedGivesTheHeaderItsName) {
  // Every line of the mtcars file one TAB longer, the first row's "z".
  const std::string mtcars = ReadFileBytes(TestDataPath("dataset/r_mtcars_tab.txt"));
  std::string mtcarsSaved;
  for (size_t at = 0, k = 0; at < mtcars.size(); ++k) {
    const size_t eol = mtcars.find('\n', at);
    mtcarsSaved += mtcars.substr(at, eol - at) + (k == 1 ? "\tz" : "\t") + "\n";
    at = eol + 1;
  }
  struct Case {
    const char* name;
    std::string file, text;
    std::vector<TTyped> typed;
    std::string saved;
  } cases[] = {
      {"a plain .csv", "p.csv", "Site,Value\nA,1\nB,2\n", {{1, 1, "x"}, {2, 1, "y"}, {3, 1, "z"}},
       "Site,Value,\nx,y,z\nB,2,\n"},
      {"a named column", "p.csv", "Site,Value\nA,1\nB,2\n", {{3, 0, "Note"}, {3, 2, "n"}},
       "Site,Value,Note\nA,1,\nB,2,n\n"},
      {"R's write.csv", "r.csv", "\"Site\",\"Value\"\n\"A\",1\n", {{3, 1, "z"}}, "\"Site\",\"Value\",\n\"A\",1,z\n"},
      {"a TAB file", "t.txt", "Site\tValue\nA\t1\n", {{3, 1, "z"}}, "Site\tValue\t\nA\t1\tz\n"},
      {"R's row names", "m.txt", mtcars, {{13, 1, "z"}}, mtcarsSaved},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    TTestGrid g;
    const std::string saved = EditedAndSaved(g, c.file, c.text, c.typed);
    EXPECT_EQ(saved, WithCrLf(c.saved));
    // The header names as many fields as the longest row.
    TTextLines lines(saved);
    const TFieldCountCheck check = CheckFieldCounts(lines, ChooseFileDelimiter(lines, c.file.ends_with(".csv")));
    EXPECT_FALSE(check.Differ && !check.ExtraFieldsEmpty && check.RowCount > check.HeaderCount)
        << check.RowCount << " " << check.HeaderCount;
  }
}

// A column added past the last one was written after each record's own
// last field while the header named the field after its own: a logger's
// rows that end with a comma the header lacks put the values in an
// unnamed field, a record of an extra field gave its value to the new
// column, short records put it under Flag or Conc, and R's row-name files
// (the header one field short) were read with every name shifted. A value
// is written in the field of the column the grid shows it under, the
// header names that field, and every record gets it; the saved file reads
// back with the values under their names and no warning.
// tests/reference/dataset/r_new_columns_and_blanks.R made the R files.
TEST(GridFile, AColumnAddedPastTheLastOneIsWrittenUnderItsName) {
  const std::string tab = ReadFileBytes(TestDataPath("dataset/r_airquality8_tab.txt"));
  const std::string blank = ReadFileBytes(TestDataPath("dataset/r_airquality8_blank.txt"));
  // R's files with the Note of record 7 added: every line one field longer.
  auto withNote = [](const std::string& text, const std::string& empty, char d) {
    std::string out;
    for (size_t at = 0, k = 0; at < text.size(); ++k) {
      const size_t eol = text.find('\n', at);
      out += text.substr(at, eol - at) + d + (k == 0 ? "Note" : k == 7 ? "late" : empty) + "\n";
      at = eol + 1;
    }
    return out;
  };
  struct Case {
    const char* name;
    std::string file, text;
    int emptyCol;  // the column of empty fields the load's review drops (0: none)
    std::vector<TTyped> typed;
    std::string saved;
    int noteCol;  // where the new column is read back
  } cases[] = {
      {"a logger's rows end with a comma", "logger.csv", "Date,Level,Temp\n2020-01-01,1.2,5.5,\n2020-01-02,1.3,5.6,\n",
       4, {{4, 0, "Cond"}, {4, 1, "101"}},
       "Date,Level,Temp,Cond\n2020-01-01,1.2,5.5,101\n2020-01-02,1.3,5.6,\n", 4},
      {"a record of an extra field", "extra.csv", "Site,Value\nA,1\nB,2,EXTRA\nC,3\n", 0,
       {{4, 0, "NEW"}, {4, 1, "n1"}, {4, 3, "n3"}}, "Site,Value,,NEW\nA,1,,n1\nB,2,EXTRA,\nC,3,,n3\n", 4},
      {"records cut short", "short.csv", "Site,Year,Conc,Flag\nS1,2001,1.5,a\nS2,2001,1.75\nS1,2003\n", 0,
       {{5, 0, "Note"}, {5, 2, "n2"}, {5, 3, "n3"}},
       "Site,Year,Conc,Flag,Note\nS1,2001,1.5,a,\nS2,2001,1.75,,n2\nS1,2003,,,n3\n", 5},
      {"R's TAB row names", "aq.txt", tab, 0, {{8, 0, "Note"}, {8, 7, "late"}}, withNote(tab, "", '\t'), 8},
      {"R's blank-separated row names", "aq.txt", blank, 0, {{8, 0, "Note"}, {8, 7, "late"}},
       withNote(blank, "\"\"", ' '), 8},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    TTestGrid g;
    LoadAs(g, c.file, c.text);
    if (c.emptyCol > 0) g.RemoveCol(c.emptyCol);
    for (const TTyped& t : c.typed) {
      if (t.Col >= g.ColCount()) g.SetColCount(t.Col + 1);
      g.SetCells(t.Col, t.Row, t.Text);
    }
    const std::string saved =
        g.ExportDataFile(g.SaveDelimiter(c.file.substr(c.file.rfind('.'))), TGridRect{1, 0, g.ColCount() - 1, g.RowCount() - 1});
    EXPECT_EQ(saved, WithCrLf(c.saved));
    TTestGrid back;
    const TLoadedFile loaded = LoadAs(back, c.file, saved);
    EXPECT_EQ(loaded.Told, "");
    EXPECT_EQ(back.RowCount(), g.RowCount());
    EXPECT_EQ(back.Cells(c.noteCol, 0), g.Cells(c.noteCol, 0));
    for (const TTyped& t : c.typed) EXPECT_EQ(back.Cells(c.noteCol, t.Row), t.Text);
  }
  // A file of one column of semicolons gets the column after a semicolon
  // on every line (it was rewritten with commas, every line quoted).
  TTestGrid semi;
  LoadAs(semi, "semi.csv", "Site;Value\nA;1,5\nB;2,25\n");
  semi.SetColCount(3);
  semi.SetCells(2, 0, "Note");
  semi.SetCells(2, 1, "ice; thin");
  EXPECT_EQ(semi.ExportDataFile(',', TGridRect{1, 0, 2, 2}), "Site;Value;Note\r\nA;1,5;\"ice; thin\"\r\nB;2,25;\r\n");
}

// A column added past the last one filled every line that was already
// short with empty fields, lines the user never touched: they are written
// as read, since R's read.csv/read.delim and pandas fill them the same way
// (tests/reference/dataset/short_lines_new_column.py). A line as long as
// the file's longest record still gets the field, so a file whose lines
// were all alike stays so; a short line the new column has a value in
// gets its fields.
TEST(GridFile, ShortLinesAColumnAddedDoesNotReachStayAsRead) {
  struct Case {
    const char* name;
    std::string file, text;
    std::vector<TTyped> typed;
    std::string saved;
  } cases[] = {
      {"a .csv", "short.csv", "Site,Year,Conc,Flag\nS1,2001,1.5,a\nS2,2001,1.75\nS1,2003\n",
       {{5, 0, "Note"}, {5, 1, "n1"}}, "Site,Year,Conc,Flag,Note\nS1,2001,1.5,a,n1\nS2,2001,1.75\nS1,2003\n"},
      {"a TAB file", "short.txt", "Site\tYear\tConc\tFlag\nS1\t2001\t1.5\ta\nS2\t2001\t1.75\nS1\t2003\n",
       {{5, 0, "Note"}, {5, 1, "n1"}}, "Site\tYear\tConc\tFlag\tNote\nS1\t2001\t1.5\ta\tn1\nS2\t2001\t1.75\nS1\t2003\n"},
      {"full lines filled", "regular.csv", "Site,Year,Conc\nS1,2001,1.5\nS2,2001\nS3,2002,2.5\n",
       {{4, 0, "Note"}, {4, 3, "n3"}}, "Site,Year,Conc,Note\nS1,2001,1.5,\nS2,2001\nS3,2002,2.5,n3\n"},
      {"a short line with a value", "short.csv", "Site,Year,Conc,Flag\nS1,2001,1.5,a\nS2,2001,1.75\nS1,2003\n",
       {{5, 0, "Note"}, {5, 3, "n3"}}, "Site,Year,Conc,Flag,Note\nS1,2001,1.5,a,\nS2,2001,1.75\nS1,2003,,,n3\n"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    TTestGrid g;
    const TLoadedFile before = LoadAs(g, c.file, c.text);
    for (const TTyped& t : c.typed) {
      if (t.Col >= g.ColCount()) g.SetColCount(t.Col + 1);
      g.SetCells(t.Col, t.Row, t.Text);
    }
    const std::string saved =
        g.ExportDataFile(g.SaveDelimiter(c.file.substr(c.file.rfind('.'))), TGridRect{1, 0, g.ColCount() - 1, 3});
    EXPECT_EQ(saved, WithCrLf(c.saved));
    // Read back: the cells as edited, and no more said about the lines'
    // fields than of the file as it was.
    TTestGrid back;
    const TLoadedFile loaded = LoadAs(back, c.file, saved);
    EXPECT_EQ(loaded.Cells, Dump(g, 1, 0, g.ColCount() - 1, 3));
    EXPECT_EQ(loaded.Told.empty(), before.Told.empty()) << loaded.Told;
  }
}

// One line of millions of fields made a column of each and took memory
// without bound. A record's fields beyond the most columns a data set has
// are not read, the load says which line, and a save over the file keeps
// the line whole, a changed one too.
TEST(GridFile, FieldsBeyondTheColumnLimitAreLeftOutAndKept) {
  std::string wide = "1";
  for (int i = 2; i <= 20000; ++i) wide += "," + std::to_string(i);
  const std::string text = "a,b\n" + wide + "\n3,4\n";
  TTestGrid g;
  LoadAs(g, "wide.csv", text);
  EXPECT_EQ(g.ColCount(), 1 + TCellGridModel::kMaxDataColumns);
  EXPECT_EQ(g.CutLine(), 1);
  EXPECT_EQ(g.Cells(TCellGridModel::kMaxDataColumns, 1), std::to_string(TCellGridModel::kMaxDataColumns));
  const TGridRect all{1, 0, g.ColCount() - 1, 2};
  EXPECT_EQ(g.ExportDataFile(',', all), WithCrLf(text));
  g.SetCells(1, 1, "9");
  EXPECT_EQ(g.ExportDataFile(',', all), WithCrLf("a,b\n9" + wide.substr(1) + "\n3,4\n"));
  EXPECT_EQ(ColumnsCutWarning("wide.csv", g.CutLine(), g.CutColumns()),
            "wide.csv holds more fields in line 2 than the 16,384 columns a data set can have: only the first "
            "16,384 fields of such a line are read.\rCheck the data before saving over the file.");
  TTestGrid narrow;
  LoadAs(narrow, "narrow.csv", "a,b\n1,2\n");
  EXPECT_EQ(narrow.CutLine(), -1);
  // In a file of many lines, every column costs a cell a line: the
  // columns beyond the header's are bounded by those cells.
  std::string many = "a,b\n" + wide + "\n";
  for (int i = 0; i < 10000; ++i) many += "3,4\n";
  TTestGrid g2;
  const std::string file = TempFile("many.csv");
  WriteFileBytes(file, many);
  g2.LoadFromFile(file);
  std::filesystem::remove(file);
  const int columns = 2 + static_cast<int>(TCellGridModel::kMaxExtraColumnCells / 10002);
  EXPECT_EQ(g2.CutColumns(), columns);
  EXPECT_EQ(g2.ColCount(), 1 + columns);
  EXPECT_EQ(g2.CutLine(), 1);
  EXPECT_EQ(g2.ExportDataFile(',', TGridRect{1, 0, g2.ColCount() - 1, g2.RowCount() - 1}), WithCrLf(many));
  EXPECT_EQ(ColumnsCutWarning("many.csv", 1, g2.CutColumns(), 10002),
            "many.csv holds more fields in line 2 than the " + std::to_string(columns / 1000) + "," +
                std::to_string(columns % 1000) + " columns a data set of 10,002 lines can have: only the first " +
                std::to_string(columns / 1000) + "," + std::to_string(columns % 1000) +
                " fields of such a line are read.\rCheck the data before saving over the file.");
}

// Rows without a value, which the load's review leaves out of the data
// set, stay lines of the file at a save over it.
TEST(GridFile, TheLinesOfRowsTheReviewLeavesOutStay) {
  TTestGrid g;
  LoadAs(g, "rows.csv", "Site,Value\nA,1\n\n,\nNA,NA\nB,2\n,\nNA,NA\n");
  g.RemoveRows({0, 0, 1, 1, 0, 1, 1}, true);
  ASSERT_EQ(g.RowCount(), 3);
  g.SetCells(2, 2, "3");
  // Those after the last row too (they were dropped).
  EXPECT_EQ(g.ExportDataFile(',', TGridRect{1, 0, 2, 2}),
            "Site,Value\r\nA,1\r\n\r\n,\r\nNA,NA\r\nB,3\r\n,\r\nNA,NA\r\n");
  // pandas' records of missing values, one in the middle and two at the
  // end (tests/reference/dataset/pandas_empty_records.py): seven records.
  const std::string pandas = ReadFileBytes(TestDataPath("dataset/pandas_empty_records.csv"));
  TTestGrid p;
  LoadAs(p, "pandas.csv", pandas);
  p.RemoveRows({0, 0, 0, 1, 0, 0, 1, 1}, true);
  ASSERT_EQ(p.RowCount(), 5);
  p.SetCells(2, 1, "1.75");
  std::string expected = pandas;
  expected.replace(expected.find("1.5"), 3, "1.75");
  EXPECT_EQ(p.ExportDataFile(',', TGridRect{1, 0, 3, p.RowCount() - 1}), WithCrLf(expected));
  // Saved in the program's own form (under another kind), the data alone.
  p.FileSaved(".txt", '\t');
  EXPECT_EQ(p.ExportDataFile('\t', TGridRect{1, 0, 3, p.RowCount() - 1}),
            "Site\tValue\tNote\r\nA\t1.75\tx\r\nB\t2.0\t\r\nC\t3.25\ty\r\nD\t4.0\t\r\n");
  // Without keepLines, the rows' lines go with them.
  TTestGrid d;
  LoadAs(d, "rows.csv", "Site,Value\nA,1\nC,3\nB,2\n");
  d.RemoveRows({0, 0, 1});
  EXPECT_EQ(d.ExportDataFile(',', TGridRect{1, 0, 2, 2}), "Site,Value\r\nA,1\r\nB,2\r\n");
}

// R's quoted "  x  " is a text with its blanks (R, pandas and LibreOffice
// read it so): it is a cell of its own that a save writes quoted, and
// changed to "x" it is a change, which a save over the file writes (it
// was taken for the field as read and left as it was).
// tests/reference/dataset/r_new_columns_and_blanks.R made the files.
TEST(GridFile, AQuotedFieldKeepsTheBlanksItsQuotesHold) {
  TTestGrid csv;
  LoadAs(csv, "b.csv", ReadFileBytes(TestDataPath("dataset/r_blank_ends.csv")));
  EXPECT_EQ(csv.Cells(1, 1), "  x  ");
  csv.SetCells(1, 1, "x");
  EXPECT_EQ(csv.ExportDataFile(',', TGridRect{1, 0, 2, 3}), "\"Site\",\"Value\"\r\n\"x\",1\r\n\"y\",2\r\n\" z\",3\r\n");
  TTestGrid tab;
  LoadAs(tab, "b.txt", ReadFileBytes(TestDataPath("dataset/r_blank_ends_tab.txt")));
  EXPECT_EQ(tab.Cells(1, 3), " z");
  EXPECT_EQ(tab.ExportDataFile(',', TGridRect{1, 0, 2, 3}), "Site,Value\r\n\"  x  \",1\r\ny,2\r\n\" z\",3\r\n");
}
