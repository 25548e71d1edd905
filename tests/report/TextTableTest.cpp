#include "TextTable.h"

#include <gtest/gtest.h>

#include "ReportFixture.h"
#include "ReportText.h"
#include "Streams.h"
#include "TestModalUI.h"

namespace {
const std::string kTable = "<table  border=1 rules=none frame=box CellSpacing=1 CellPadding=4 >";
const std::string kRowStart =
    "\\trowd \\trgaph108\\trleft-108\\trkeep \\trbrdrt\\brdrs\\brdrw10 \\trbrdrl\\brdrs\\brdrw10 \\f2\\fs20";
const std::string kKeptRowStart = "\\trowd \\trgaph108\\trleft-108\\trkeep \\trkeepfollow \\trbrdrt\\brdrs\\brdrw10 "
                                     "\\trbrdrl\\brdrs\\brdrw10 \\f2\\fs20";
const std::string kBorders =
    "\\trbrdrb\\brdrs\\brdrw10 \\trbrdrr\\brdrs\\brdrw10 \\trbrdrh\\brdrs\\brdrw10 \\trbrdrv\\brdrs\\brdrw10 ";
std::string CellX(int x) {
  return "\\clvertalt\\clbrdrt\\brdrs\\brdrw10 \\clbrdrl\\brdrs\\brdrw10 \\clbrdrb\\brdrs\\brdrw10 "
         "\\clbrdrr\\brdrs\\brdrw10 \\cltxlrtb \\cellx" +
         std::to_string(x);
}
const std::string kTableEnd = "\\pard \\widctlpar\\adjustright {\\par } ";
std::string Th(const std::string& text, int span = 1) {
  return "<th class=\"tealtable\"" + (span > 1 ? " ColSpan=" + std::to_string(span) : std::string()) + " > " +
         text + "</th>";
}
std::string Td(const std::string& text, int span = 1, const std::string& cls = "bodytable") {
  return "<td class=\"" + cls + "\"" + (span > 1 ? " ColSpan=" + std::to_string(span) : std::string()) + " > " +
         text + "</td>";
}
std::string Tr(const std::string& cells) { return "<tr>" + cells + "</tr>"; }

class TextTableTest : public ::testing::Test {
protected:
  void SetUp() override { SetUpDocument(Doc); }
  TTestModalUI UI;
  TTextTable Doc;
};
}  // namespace

TEST_F(TextTableTest, WorkedExampleGivesHtmlTabAndRtfLines) {
  Replay(Doc, WorkedExample());
  EXPECT_EQ(Doc.HtmlLines(),
            (std::vector<std::string>{
                // A heading (a bold line) and the line above a table stay
                // on the page of what follows them in a print, and the
                // heading rows are the table's THEAD.
                "<p style=\"page-break-after:avoid\" align=left><font color=#000000><b>Mann-Kendall trend test</b>"
                "</font></p>",
                "<p style=\"page-break-after:avoid\">Value = 3 mg/L &amp; x<sup>2</sup></p>",
                kTable,
                "<thead>" + Tr(Th("Site") + Th("N") + Th("P")),
                "</thead>" + Tr(Td("A") + Td("12") + Td("0.05")),
                Tr(Td("B", 2) + Td("7")),
                "</table>",
            }));
  EXPECT_EQ(Doc.TabLines(), (std::vector<std::string>{"Mann-Kendall trend test", "Value = 3 mg/L & x2", "Site~N~P",
                                                       "A~12~0.05", "B~~7"}));
  // The test metrics make the average character 6 pixels wide: the margin
  // of 10 characters is 60 pixels, 900 twips at 96 pixels per inch. Column
  // widths are 2 + longest word + 2 + 1 characters: 9, 7 and 9.
  EXPECT_EQ(Doc.AverageCharWidth(), 6);
  EXPECT_EQ(Doc.RtfLines(), (std::vector<std::string>{
                                // In the RTF too: the heading, the line above the
                                // table and, as the table fits on a page, every
                                // row but its last keep with the next paragraph
                                // or row (\\keepn in the line's group, which the
                                // paragraphs after it do not take).
                                "{\\keepn\\f2\\fs20\\li900\\cf0\\ql\\b Mann-Kendall trend test \\par}",
                                "{\\keepn\\f2\\fs20\\cf0\\ql Value = 3 mg/L & x{\\super 2} \\par}",
                                // Each row with its whole definition.
                                kKeptRowStart, kBorders, CellX(810), CellX(1440), CellX(2250),
                                "{\\intbl\\keepn   Site\\cell N\\cell P\\cell\\row}",
                                kKeptRowStart, kBorders, CellX(810), CellX(1440), CellX(2250),
                                "{\\intbl\\keepn   A\\cell 12\\cell 0.05\\cell\\row}",
                                kRowStart, kBorders, CellX(810), CellX(1440), CellX(2250),
                                "{\\intbl   B\\cell \\cell 7\\cell\\row}",
                                kTableEnd,
                            }));
  EXPECT_EQ(Doc.RawLines().back(), " ");  // the table end's own blank line
  EXPECT_EQ(Doc.TableColumns(), 0);
}

// A table that fits on a page keeps its rows together with its heading: a
// regression by 15 groups set by LibreOffice began page 2 with the last
// row of a coefficient table, alone. A table longer than a page keeps its
// heading row with the first row and its last row with the one before;
// the rows between may part. So does a row whose cells wrap to many lines.
TEST_F(TextTableTest, RowsKeepTogetherWhereTheTableFitsOnAPage) {
  const auto kept = [this](int rows, const std::string& label) {
    Doc.Clear();
    std::vector<TLogLine> log{{1, "BeginTable|1"}, {2, "Term~Coefficient"}};
    for (int r = 0; r < rows; ++r) log.push_back({2, label + std::to_string(r) + "~1.25"});
    log.push_back({3, "EndTable"});
    Replay(Doc, log);
    std::vector<int> keeping;
    int row = 0;
    for (const std::string& line : Doc.RtfLines()) {
      if (line.rfind("{\\intbl", 0) != 0) continue;
      if (line.rfind("{\\intbl\\keepn", 0) == 0) keeping.push_back(row);
      ++row;
    }
    int follow = 0;
    for (const std::string& line : Doc.RtfLines()) follow += line.find("\\trkeepfollow ") != std::string::npos;
    EXPECT_EQ(follow, static_cast<int>(keeping.size())) << rows;
    return keeping;
  };
  EXPECT_EQ(kept(5, "x"), (std::vector<int>{0, 1, 2, 3, 4}));
  // 40 rows of 10 points (about 13 points each) fill most of a page.
  EXPECT_EQ(kept(40, "x").size(), 40u);
  EXPECT_EQ(kept(60, "x"), (std::vector<int>{0, 59}));
  // Labels of many words wrap in their narrow column: 12 such rows are
  // more than a page.
  std::string words;
  for (int w = 0; w < 60; ++w) words += "word ";
  EXPECT_EQ(kept(12, words), (std::vector<int>{0, 11}));
}

// A blank line between a heading and what follows keeps with the next too:
// "Group: S08" stood alone at a page's foot, kept with the blank line only.
TEST_F(TextTableTest, BlankLineAfterAHeadingPassesItsKeepOn) {
  Replay(Doc, {{0, "Group: S08|clBlack|clWhite|taLeftjustify|[fsBold]|0"}, {0, ""}, {0, "Dependent variable"},
               {0, ""}, {0, "after"}});
  const std::vector<std::string>& rtf = Doc.RtfLines();
  ASSERT_EQ(rtf.size(), 5u);
  for (int i = 0; i < 5; ++i) EXPECT_EQ(rtf[i].rfind("{\\keepn", 0) == 0, i < 2) << rtf[i];
  const std::vector<std::string>& html = Doc.HtmlLines();
  ASSERT_EQ(html.size(), 5u);
  for (int i = 0; i < 5; ++i) EXPECT_EQ(html[i].find("page-break-after:avoid") != std::string::npos, i < 2) << html[i];
}

TEST_F(TextTableTest, EmptyLogStreamsHeadAndOneEmptyLine) {
  std::vector<std::string> expected = DefaultHead();
  expected.insert(expected.end(), {"", "</p>", "</body>", "</html>"});
  const auto stream = Doc.HTMLStream();
  EXPECT_EQ(stream->DataString(), Joined(expected, "\n"));
  EXPECT_EQ(Doc.HtmlLines().size(), 1u);  // the empty line stays
  EXPECT_EQ(UI.WaitCount, 1);
}

TEST_F(TextTableTest, HeadShowsTheTrimmedFileNameEscaped) {
  Doc.SetFilename("  /data/R&D <2024>.csv ");
  EXPECT_EQ(Doc.HeadLines(), DefaultHead("<p><b>File: /data/R&amp;D &lt;2024&gt;.csv</b></p>"));
}

TEST_F(TextTableTest, HeadFollowsTheTextAppearance) {
  TFont text{"Times New Roman", 14, clNavy, fsBold | fsItalic};
  TFont table{"Courier New", 8, clBlack, 0};
  Doc.HTMLIndent = 30;
  Doc.SetHTMLStyle(text, table, clYellow, clMaroon, clBlue, clWindow);
  const auto& h = Doc.HeadLines();
  EXPECT_EQ(h[7], "{line-height:120%;text-align:left; font-face:Times New Roman; font-family:Times New Roman;  "
                  "color:#000080; font-size:17pt; font-style:italic ; font-weight:bold}");
  EXPECT_EQ(h[25], "{font-family:Courier New; background-color:#0000FF; color:#FFFF00; font-size:8pt;} ");
  // System colours are written as the desktop's values (window: white).
  EXPECT_EQ(h[31], "{font-family:Courier New; background-color:FFFFFF; color:#800000; font-size:8pt;} ");
  EXPECT_EQ(h[43], "   { padding-left: 30pt} ");
}

// Lines and tables of the log, each with the HTML body and the tab lines it
// must give.
struct TDocumentCase {
  const char* Name;
  std::vector<TLogLine> Log;
  std::vector<std::string> Html;
  std::vector<std::string> Tab;
};

TEST_F(TextTableTest, LinesAndTablesGiveTheirHtmlAndText) {
  const std::vector<TDocumentCase> cases = {
      {"four bars are plain text", {{0, "a|b|c|d|e"}}, {"<p>a|b|c|d|e</p>"}, {"a|b|c|d|e"}},
      {"empty text line", {{0, ""}}, {"<p></p>"}, {""}},
      {"subscript", {{0, "H{\\sub0}"}}, {"<p>H<sub>0</sub></p>"}, {"H"}},
      {"superscript with blanks", {{2, "R{\\super  2} = 0.5"}}, {"<p>R<sup>2</sup> = 0.5</p>"}, {"R2 = 0.5"}},
      {"plus and ampersand in a table started with 1",
       {{1, "BeginTable|1"}, {2, "a+b~c"}, {2, "x&y~z"}, {3, "EndTable"}, {0, "x&y"}},
       {kTable, "<thead>" + Tr(Th("ab", 2) + Th("c")), "</thead>" + Tr(Td("x+y") + Td("z")), "</table>", "<p>x&amp;y</p>"},
       {"a~b~c", "x+y~z", "x&y"}},
      {"blank group", {{1, "BeginTable|1"}, {2, "H1~H2~H3"}, {2, "a~  ~c"}, {3, "EndTable"}},
       {kTable, "<thead>" + Tr(Th("H1") + Th("H2") + Th("H3")), "</thead>" + Tr(Td("a") + Td("&nbsp;") + Td("c")),
        "</table>"},
       {"H1~H2~H3", "a~  ~c"}},
      {"table started with 0: plus separates only in the first row",
       {{1, "BeginTable|0"}, {2, "a+b~c"}, {2, "d+e~f"}, {2, "g&h~i"}, {3, "EndTable"}},
       {kTable, Tr(Td("ab", 2) + Td("c")), Tr(Td("d+ef", 2) + Td("&nbsp;")), Tr(Td("g&amp;h") + Td("i")),
        "</table>"},
       {"a~b~c", "d+e~f", "g&h~i"}},
      {"two heading rows of their own and a bold column",
       {{1, "BeginTable|2|1"}, {2, "H1~H2"}, {2, "U1~U2"}, {2, "a~b"}, {3, "EndTable"}},
       {kTable, "<thead>" + Tr(Th("H1") + Th("H2")), Tr(Th("U1") + Th("U2")),
        "</thead>" + Tr(Td("a", 1, "boldtable") + Td("b")), "</table>"},
       {"H1~H2", "U1~U2", "a~b"}},
      {"two heading rows merged",
       {{1, "BeginTable|2"}, {2, "Year~Mean"}, {2, "~(per year)"}, {2, "1990~3.5"}, {3, "EndTable"}},
       {kTable, "<thead>" + Tr(Th("Year") + Th("Mean (per year)")), "</thead>" + Tr(Td("1990") + Td("3.5")), "</table>"},
       {"Year ~Mean (per year)", "1990~3.5"}},
      {"merge never completed keeps the raw row",
       {{1, "BeginTable|2"}, {2, "Year~Mean"}, {3, "EndTable"}},
       {kTable, "Year~Mean", "</table>"},
       {"Year~Mean"}},
      {"formatted table row wraps every cell",
       {{1, "BeginTable|1"}, {2, "Site~N|clRed|clWhite|taCenter|[fsItalic]|0"}, {3, "EndTable"}},
       {kTable,
        "<thead>" + Tr(Th("<p align=center><font color=#FF0000><i>Site</i></font></p>") +
                       Th("<p align=center><font color=#FF0000><i>N</i></font></p>")),
        "</thead></table>"},
       {"Site~N"}},
      {"formatted lines: alignment, indent, styles",
       {{0, "r|clBlue|clWhite|TARIGHTJUSTIFY|[fsBold,fsItalic]|120"},
        {0, "u|$0000FF|clWhite|taLeftjustify|[fsUnderline,fsBold]|0"}},
       {"<p style=\"page-break-after:avoid\" class=\"indented\";align=right><font color=#0000FF><b><i>r</i></b>"
        "</font></p>",
        "<p align=left><font color=#FF0000>u</font></p>"},
       {"r", "u"}},
      {"rule, bullet and pictures",
       {{4, "----"}, {5, "point <1>"}, {6, "/tmp/~a.emf"}, {6, "/tmp/~b.emf| Quillorane graph"}, {6, "/tmp/c.emf|"}},
       {"<hr />", "<ul><li> point <1></ul>", "<img src=\"/tmp/~a.emf\" alt=\"Missing picture\" >",
        "<img src=\"/tmp/~b.emf\" alt=\" Quillorane graph\" >", "<img src=\"/tmp/c.emf\" alt=\"\" >"},
       {"----", "point <1>"}},
      {"other kinds are skipped", {{7, "seven"}, {-2, "minus two"}}, {}, {}},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.Name);
    Doc.Clear();
    Replay(Doc, c.Log);
    std::vector<std::string> html;  // as the page shows them
    for (const auto& line : Doc.HtmlLines()) html.push_back(HtmlOutputText(line));
    EXPECT_EQ(html, c.Html);
    EXPECT_EQ(Doc.TabLines(), c.Tab);
  }
  EXPECT_TRUE(UI.Messages.empty());
}

TEST_F(TextTableTest, EmptyPlainTextIsKeptAsOneBlankRawLine) {
  Doc.AddLine("");
  Doc.AddFormattedLine("", clBlack, clWhite, taLeftJustify, 0, 0);
  Doc.AddBullet("");
  EXPECT_EQ(Doc.RawLines(), (std::vector<std::string>{" ", "", ""}));
  EXPECT_EQ(Doc.Count(), 3);
}

TEST_F(TextTableTest, WideRowIsWrittenInFullWhileColumnsStopAt21) {
  std::string row = "c0";
  for (int i = 1; i < 25; ++i) row += "~c" + std::to_string(i);
  Replay(Doc, {{1, "BeginTable|0"}, {2, row}});
  const std::string html = Doc.HtmlLines().back();
  EXPECT_NE(html.find(Td("c24")), std::string::npos);
  EXPECT_EQ(Doc.TableColumns(), 21);
  Replay(Doc, {{3, "EndTable"}});
  int cellLines = 0;
  for (const auto& l : Doc.RtfLines()) cellLines += l.find("\\cellx") != std::string::npos;
  EXPECT_EQ(cellLines, 21);
}

TEST_F(TextTableTest, RtfOfFormattedLinesBulletsAndMergedHeadings) {
  Doc.AddFormattedLine("both", clRed, clWhite, taCenter, fsBold | fsItalic, 0);
  Doc.AddFormattedLine("struck", clGreen, clWhite, taRightJustify, fsStrikeOut, 240);
  Doc.AddFormattedLine("grey", clGray, clWhite, taLeftJustify, fsItalic, 0);
  Doc.AddBullet("first");
  Doc.AddBullet("second");
  Doc.AddLine("after");
  Doc.BeginTable(2);
  Doc.AddLine("Year~Mean");
  Doc.AddLine("~(per year)");
  Doc.AddLine("1990~3.5");
  Doc.EndTable();
  EXPECT_EQ(Doc.RtfLines(),
            (std::vector<std::string>{
                "{\\keepn\\f2\\fs20\\li900\\cf2\\qc\\b\\i both \\par}",
                "{\\f2\\fs20\\li1140\\cf3\\qr struck} \\par",
                "{\\f2\\fs20\\li900\\cf4\\ql\\i grey} \\par",
                "\\pard\\li1100\\fi-200{\\*\\pn\\pnlvlblt\\pnf1\\pnindent200{\\pntxtb\\'b7}}\\plain\\f2\\fs20\\cf0 "
                "{\\pntext\\f1\\'b7\\tab}first \\par",
                "{\\pntext\\f1\\'b7\\tab}second \\par",
                "\\pard\\f2\\li900\\fs20\\cf0\\ql",
                "{\\keepn\\f2\\fs20\\cf0\\ql after \\par}",
                // 3 rows, 2 merged: two rows, each with its definition.
                // Widths from the rows as written: "Year" and "1990" give
                // 2+4+2+1; "(per " (with its blank) and "year)" give 2+5+2+1.
                // The merged heading is one row, kept with the next.
                kKeptRowStart, kBorders, CellX(810), CellX(1710),
                "{\\intbl\\keepn   Year\\cell Mean (per year)\\cell\\row}",
                kRowStart, kBorders, CellX(810), CellX(1710),
                "{\\intbl   1990\\cell 3.5\\cell\\row}",
                kTableEnd,
            }));
  EXPECT_TRUE(Doc.ParagraphOpen());
}

TEST_F(TextTableTest, DocumentFontShapesRtfAndCourierHtml) {
  Doc.SetFont(TFont{"Courier", 12, clBlue, 0});
  Doc.AddLine("x");
  Doc.AddFormattedLine("y", clBlack, clWhite, taLeftJustify, fsBold, 5);
  Doc.AddFormattedLine("z", clBlack, clWhite, taCenter, 0, 0);
  // Test metrics: 12 pt is 16 pixels high, characters 8 wide; margin 80 px.
  EXPECT_EQ(Doc.RtfLines()[0], "{\\f4\\fs24\\cf1\\ql x} \\par");
  EXPECT_EQ(Doc.RtfLines()[1], "{\\keepn\\f4\\fs24\\li1205\\cf0\\ql\\b y \\par}");
  EXPECT_EQ(Doc.HtmlLines()[1],
            "<p style=\"page-break-after:avoid\" class=\"p1\";align=left><font color=#000000><tt><b>y</tt></b>"
            "</font></p>");
  EXPECT_EQ(Doc.HtmlLines()[2], "<p class=\"p1\"; align=center><font color=#000000><tt>z</tt></font></p>");
}

TEST_F(TextTableTest, FontThatCannotBeMeasuredCountsSixteenPixels) {
  struct TZeroMetrics : TFixedFontMetrics {
    TSize TextExtent(const TFont&, const std::string&) override { return {0, 0}; }
  } zero;
  TTextTable doc(&zero);
  doc.SetFont(TFont{});
  EXPECT_EQ(UI.MessageTexts(), std::vector<std::string>{" Cannot access font"});
  EXPECT_EQ(doc.AverageCharWidth(), 16);
}

TEST_F(TextTableTest, TableWithoutRowsLeavesEarlierTextAlone) {
  // A table start and end with nothing between used to put the table
  // definitions in front of the text written before the table.
  Doc.AddLine("before");
  Doc.BeginTable(1);
  Doc.EndTable();
  EXPECT_EQ(Doc.RtfLines(), (std::vector<std::string>{"{\\f2\\fs20\\cf0\\ql before} \\par", kTableEnd}));
  EXPECT_EQ(Doc.HtmlLines(), (std::vector<std::string>{"<p>before</p>", kTable, "</table>"}));
}

TEST_F(TextTableTest, ClearKeepsHeadAndEmptiesBody) {
  Replay(Doc, WorkedExample());
  Doc.AddPicture("/tmp/p.emf");
  Doc.BeginTable(1);
  Doc.Clear();
  EXPECT_EQ(Doc.Count(), 0);
  EXPECT_TRUE(Doc.HtmlLines().empty() && Doc.RtfLines().empty() && Doc.TabLines().empty());
  EXPECT_TRUE(Doc.PictureFiles().empty());
  EXPECT_EQ(Doc.TableColumns(), 0);
  EXPECT_EQ(Doc.HeadLines(), DefaultHead());
}
