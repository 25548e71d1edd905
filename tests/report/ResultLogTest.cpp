#include "ResultLog.h"

#include <gtest/gtest.h>

#include "ReportFixture.h"
#include "ReportText.h"
#include "RtfToText.h"
#include "TestModalUI.h"

namespace {
class ResultLogTest : public ::testing::Test {
protected:
  void SetUp() override { SetUpDocument(Doc); }
  TTestModalUI UI;
  TTextTable Doc;
};
}  // namespace

TEST_F(ResultLogTest, UnreadableLinesAreReportedSkippedAndTheReplayGoesOn) {
  // Each bad line shows the message and adds nothing; "ok" after it still
  // arrives. Non-numbers used to stop the whole replay.
  const std::vector<TLogLine> bad = {
      {0, "a|b|c|d|e|f|g"},                             // seven fields
      {2, "a|clBlack|clWhite|taCenter|[]|"},             // empty indentation
      {0, "a|clBlack|clWhite|taCenter|[]|1.5"},          // not a whole number
      {0, "a|clBlck|clWhite|taCenter|[]|0"},             // unknown colour
      {0, "a|clBlack|white|taCenter|[]|0"},              // unknown background
      {1, "BeginTable"},                                 // no number
      {1, "BeginTable|x"},                               // not a number
      {1, "BeginTable|1|2|3"},                           // too many fields
      {1, "BeginTable|2|b"},                             // second not a number
      {6, "a.emf|caption|more"},                         // picture with three fields
  };
  for (const auto& line : bad) {
    SCOPED_TRACE(line.Text);
    Doc.Clear();
    UI.Messages.clear();
    Replay(Doc, {line, {0, "ok"}});
    EXPECT_EQ(UI.MessageTexts(), std::vector<std::string>{"Error defining string array"});
    EXPECT_EQ(Doc.HtmlLines(), std::vector<std::string>{"<p>ok</p>"});
    EXPECT_EQ(Doc.TableColumns(), 0);
    EXPECT_EQ(Doc.PictureFiles().size(), 0u);
  }
}

TEST_F(ResultLogTest, FieldsAreReadAsTheLogWritesThem) {
  Replay(Doc, {
                  {-1, "curve|CLRED|clWhite|tacenter|[fsbold]|0"},          // names in any case
                  {0, "n|255|$00FFFFFF|taRightJustify|[fsBold, fsItalic]|-3"},  // numbers; blank after comma
                  {1, "BeginTable| 1"},                                      // leading blank
                  {2, "x~y"},
                  {3, "anything"},
              });
  EXPECT_TRUE(UI.Messages.empty());
  // Bold lines are headings: printed, each stays with what follows it.
  EXPECT_EQ(Doc.HtmlLines()[0],
            "<p style=\"page-break-after:avoid\" align=center><font color=#FF0000><b>curve</b></font></p>");
  EXPECT_EQ(Doc.HtmlLines()[1], "<p style=\"page-break-after:avoid\" align=right><font color=#FF0000><b>n</b></font></p>");
  EXPECT_EQ(Doc.RtfLines()[1], "{\\keepn\\f2\\fs20\\li897\\cf2\\qr\\b n \\par}");
  EXPECT_EQ(Doc.HtmlLines()[3], "<thead><tr><th class=\"tealtable\" > x</th><th class=\"tealtable\" > y</th></tr>");
  EXPECT_EQ(Doc.HtmlLines().back(), "</thead></table>");
}

TEST_F(ResultLogTest, LinesWithoutKindAreSkipped) {
  TStringList log(true);
  log.Add("no kind");
  log.AddObject("kind 0", NewInteger(rlText));
  ReplayResultLog(Doc, log);
  EXPECT_EQ(Doc.HtmlLines(), std::vector<std::string>{"<p>kind 0</p>"});
}

// Texts from the data: column headers, group names and file names holding
// every markup character. They used to split cells, add formatting fields
// and break the RTF.
TEST_F(ResultLogTest, DataTextsNeverChangeTheDocumentStructure) {
  const std::string header = "pH|a~b+c&d";
  const std::string group = "{\\super x}\\{y}";
  Replay(Doc, {
                  {0, "Variable " + EscapeReportText(header) + HeadingSuffix},
                  {1, "BeginTable|1"},
                  {2, "Group~" + EscapeReportText(header) + "~R{\\super 2}"},
                  {2, EscapeReportText(group) + "~1~0.5"},
                  {3, "EndTable"},
              });
  ASSERT_TRUE(UI.Messages.empty());
  const std::vector<std::string> html = Doc.HtmlDocumentLines();
  const std::size_t body = Doc.HeadLines().size();
  EXPECT_EQ(html[body],
            "<p style=\"page-break-after:avoid\" align=left><font color=#000000><b>Variable pH|a~b+c&amp;d</b></font></p>");
  EXPECT_EQ(html[body + 2], "<thead><tr><th class=\"tealtable\" > Group</th><th class=\"tealtable\" > pH|a~b+c&amp;d</th>"
                            "<th class=\"tealtable\" > R<sup>2</sup></th></tr>");
  EXPECT_EQ(html[body + 3], "</thead><tr><td class=\"bodytable\" > {\\super x}\\{y}</td><td class=\"bodytable\" > 1</td>"
                            "<td class=\"bodytable\" > 0.5</td></tr>");
  const std::vector<std::string> rtf = Doc.RtfDocumentLines();
  const std::size_t rtfBody = TTextTable::RtfHead().size();
  EXPECT_EQ(rtf[rtfBody], "{\\keepn\\f2\\fs20\\li900\\cf0\\ql\\b Variable pH|a~b+c&d \\par}");
  // Each row follows its definition: the row start, borders and three cells.
  EXPECT_EQ(rtf.end()[-9], "{\\intbl\\keepn   Group\\cell pH|a~b+c&d\\cell R{\\super 2}\\cell\\row}");
  EXPECT_EQ(rtf.end()[-3], "{\\intbl   \\{\\\\super x\\}\\\\\\{y\\}\\cell 1\\cell 0.5\\cell\\row}");
  EXPECT_EQ(Doc.ClipboardText(), "Variable pH|a~b+c&d\r\nGroup\tpH|a~b+c&d\tR2\r\n{\\super x}\\{y}\t1\t0.5\r\n");
  EXPECT_EQ(Doc.PlainText(), "Variable pH|a~b+c&d \r\n  Group\tpH|a~b+c&d\tR2\r\n  {\\super x}\\{y}\t1\t0.5\r\n\r\n ");
}

// Lines built as TReportLine from a header and a group name that hold every
// character the markup of the log, HTML or RTF gives a meaning to. Only the
// writer's literals are markup: the document keeps its structure in all
// three outputs, and the data shows as it stands.
TEST_F(ResultLogTest, ReportLinesEscapeEveryTextFromTheData) {
  const std::string header = "pH|a~b+c&d {\\b x}<i>\"q\"";
  const std::string group = "Site <1> & {2}\\";
  TResultLog log;
  log.Add(TReportLine() << "Variable " << header << HeadingSuffix, rlText);
  log.Add("BeginTable|1", rlTableStart);
  log.Add(TReportLine() << "Group~" << TDataText(header) << "~N", rlTableRow);
  log.Add(TReportLine() << group << "~" << 12, rlTableRow);
  log.Add("EndTable", rlTableEnd);
  log.Add(TReportLine() << "Site " << group, rlBullet);
  log.Add(PictureLine("/tmp/" + group + ".emf", header), rlPicture);
  ASSERT_EQ(log.Count(), 7);
  EXPECT_EQ(log.Kind(2), rlTableRow);
  ReplayResultLog(Doc, log);
  ASSERT_TRUE(UI.Messages.empty());
  EXPECT_EQ(Doc.TableColumns(), 0);  // the table closed with its two columns

  const std::string htmlHeader = "pH|a~b+c&amp;d {\\b x}&lt;i&gt;&quot;q&quot;";
  const std::string htmlGroup = "Site &lt;1&gt; &amp; {2}\\";
  const std::vector<std::string> html = Doc.HtmlDocumentLines();
  const std::size_t body = Doc.HeadLines().size();
  EXPECT_EQ(html[body], "<p style=\"page-break-after:avoid\" align=left><font color=#000000><b>Variable " +
                            htmlHeader + "</b></font></p>");
  EXPECT_EQ(html[body + 2], "<thead><tr><th class=\"tealtable\" > Group</th><th class=\"tealtable\" > " +
                                htmlHeader + "</th><th class=\"tealtable\" > N</th></tr>");
  EXPECT_EQ(html[body + 3],
            "</thead><tr><td class=\"bodytable\" > " + htmlGroup + "</td><td class=\"bodytable\" > 12</td></tr>");
  EXPECT_EQ(html[body + 5], "<ul><li> Site " + htmlGroup + "</ul>");
  EXPECT_EQ(html[body + 6], "<img src=\"/tmp/" + htmlGroup + ".emf\" alt=\"" + htmlHeader + "\" >");
  EXPECT_EQ(Doc.PictureFiles(), std::vector<std::string>{"/tmp/" + group + ".emf"});

  // RTF: every brace of the data escaped, so the groups balance.
  const std::string rtf = Doc.RtfText();
  int depth = 0;
  for (std::size_t i = 0; i < rtf.size(); ++i) {
    if (rtf[i] == '\\') {
      ++i;
    } else if (rtf[i] == '{') {
      ++depth;
    } else if (rtf[i] == '}') {
      ASSERT_GT(depth--, 0) << "at " << i;
    }
  }
  EXPECT_EQ(depth, 0);

  // The plain text and the RTF read back show the data as it stands.
  for (const std::string& text : {Doc.PlainText(), RtfToPlainText(rtf)}) {
    EXPECT_NE(text.find("Variable " + header), std::string::npos) << text;
    EXPECT_NE(text.find(header + "\tN"), std::string::npos) << text;
    EXPECT_NE(text.find(group + "\t12"), std::string::npos) << text;
    EXPECT_NE(text.find("Site " + group), std::string::npos) << text;
  }
}

// A heading naming other data waits for the lines under it: a command that
// logs nothing leaves the log as it was, and one whose lines are taken back
// takes the heading with them until the next lines come.
TEST(ResultLogHeadings, AHeadingIsWrittenWithTheLinesUnderIt) {
  TResultLog log;
  const auto lines = [&log] {
    std::vector<std::string> all;
    for (int i = 0; i < log.Count(); ++i) all.push_back(log[i]);
    return all;
  };
  log.NameData("a.csv", TReportLine("File: a.csv"));  // an empty log: no heading
  log.Add(TReportLine("ra"), rlText);
  log.NameData("b.csv", TReportLine("File: b.csv"));
  EXPECT_EQ(lines(), std::vector<std::string>{"ra"});
  const int before = log.Count();
  log.Add(TReportLine("stopped"), rlText);
  log.Truncate(before);
  EXPECT_EQ(lines(), std::vector<std::string>{"ra"});
  log.Add(TReportLine("rb"), rlTableRow);
  EXPECT_EQ(lines(), (std::vector<std::string>{"ra", "File: b.csv", "rb"}));
  EXPECT_EQ(log.Kind(1), rlText);
  log.NameData("b.csv", TReportLine("File: b.csv"));  // the same data: no second heading
  log.NameData("a.csv", TReportLine("File: a.csv"));
  log.NameData("b.csv", TReportLine("File: b.csv"));  // named again before any line
  log.Add(TReportLine("rb2"), rlText);
  EXPECT_EQ(lines(), (std::vector<std::string>{"ra", "File: b.csv", "rb", "rb2"}));
  // A graph's copied lines taken out before the heading keep track of it.
  log.AddCopied(TReportLine("curve"), rlCurveTitle, 7);
  log.NameData("c.csv", TReportLine("File: c.csv"));
  log.Add(TReportLine("rc"), rlText);
  log.RemoveCopied(7);
  log.Truncate(log.Count() - 1);
  log.Add(TReportLine("rc2"), rlText);
  EXPECT_EQ(lines(), (std::vector<std::string>{"ra", "File: b.csv", "rb", "rb2", "File: c.csv", "rc2"}));
  log.Clear();
  log.NameData("d.csv", TReportLine("File: d.csv"));
  log.Add(TReportLine("rd"), rlText);
  EXPECT_EQ(lines(), std::vector<std::string>{"rd"});
}
