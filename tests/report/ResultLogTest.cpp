#include "ResultLog.h"

#include <gtest/gtest.h>

#include "ReportFixture.h"
#include "ReportText.h"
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
  EXPECT_EQ(Doc.HtmlLines()[0], "<p align=center><font color=#FF0000><b>curve</b></font></p>");
  EXPECT_EQ(Doc.HtmlLines()[1], "<p align=right><font color=#FF0000><b>n</b></font></p>");
  EXPECT_EQ(Doc.RtfLines()[1], "{\\f2\\fs20\\li897\\cf2\\qr\\b n} \\par");
  EXPECT_EQ(Doc.HtmlLines()[3], "<tr><th class=\"tealtable\" > x</th><th class=\"tealtable\" > y</th></tr>");
  EXPECT_EQ(Doc.HtmlLines().back(), "</table>");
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
  EXPECT_EQ(html[body], "<p align=left><font color=#000000><b>Variable pH|a~b+c&amp;d</b></font></p>");
  EXPECT_EQ(html[body + 2], "<tr><th class=\"tealtable\" > Group</th><th class=\"tealtable\" > pH|a~b+c&amp;d</th>"
                            "<th class=\"tealtable\" > R<sup>2</sup></th></tr>");
  EXPECT_EQ(html[body + 3], "<tr><td class=\"bodytable\" > {\\super x}\\{y}</td><td class=\"bodytable\" > 1</td>"
                            "<td class=\"bodytable\" > 0.5</td></tr>");
  const std::vector<std::string> rtf = Doc.RtfDocumentLines();
  const std::size_t rtfBody = TTextTable::RtfHead().size();
  EXPECT_EQ(rtf[rtfBody], "{\\f2\\fs20\\li900\\cf0\\ql\\b Variable pH|a~b+c&d} \\par");
  EXPECT_EQ(rtf.end()[-4], "{\\intbl   Group\\cell pH|a~b+c&d\\cell R{\\super 2}\\cell\\row}");
  EXPECT_EQ(rtf.end()[-3], "{\\intbl   \\{\\\\super x\\}\\\\\\{y\\}\\cell 1\\cell 0.5\\cell\\row}");
  EXPECT_EQ(Doc.ClipboardText(), "Variable pH|a~b+c&d\r\nGroup\tpH|a~b+c&d\tR2\r\n{\\super x}\\{y}\t1\t0.5\r\n");
  EXPECT_EQ(Doc.PlainText(), "Variable pH|a~b+c&d \r\n  Group\tpH|a~b+c&d\tR2\r\n  {\\super x}\\{y}\t1\t0.5\r\n\r\n ");
}
