/*
 * Checks the conversions between the report's own markup and its HTML, RTF and plain text forms,
 * and the reader that turns RTF back into text. The larger tests run tables of input and expected
 * output and print the input of a failing case. They share no state, so they can run in any order.
 */
#include "ReportText.h"

#include <gtest/gtest.h>

#include <fstream>

#include "Encoding.h"
#include "RtfToText.h"
#include "Tolerance.h"

namespace {
std::string Utf8(char32_t cp) {
  std::string s;
  AppendUtf8(s, cp);
  return s;
}

struct TTextCase {
  std::string In;
  std::string Out;
};
}  // namespace

// A group converts only with its exact lower-case name and a closing brace. Characters beyond
// Latin-1 become one decimal reference for the whole code point, even above U+FFFF. "\xC2\x85" is
// valid UTF-8, so it gives 133 and is not read as two code page 1252 bytes.
TEST(EncodeHtml, EscapesAndConvertsGroups) {
  const std::vector<TTextCase> cases = {
      {"a & b / c < d > e \"q\"", "a &amp; b / c &lt; d &gt; e \"q\""},
      {"x{\\super 2}", "x<sup>2</sup>"},
      {"H{\\sub0} and {\\sub  i}", "H<sub>0</sub> and <sub>i</sub>"},
      {"a{\\super 1}b{\\super 2}", "a<sup>1</sup>b<sup>2</sup>"},
      {"{\\b bold} {\\Super 2}", "{\\b bold} {\\Super 2}"},  // other groups and other case stay
      {"{\\super open", "{\\super open"},                      // no closing brace
      {"mg/L 15/01/05", "mg/L 15/01/05"},
      {"\xC2\xB5g \xE2\x82\xAC 5 \xF0\x9F\x98\x80", "&micro;g &#8364; 5 &#128512;"},
      {"\x80 \xE9", "&#8364; &eacute;"},  // bytes that are not UTF-8 read as code page 1252
      {"\xC2\x85", "&#133;"},             // a C1 control is referenced too
  };
  for (const auto& c : cases) EXPECT_EQ(EncodeHtml(c.In), c.Out) << c.In;
}

TEST(EncodeHtml, NamesLatin1CharactersAsPythonsTableDoes) {
  // Expected names: tests/reference/report/latin1_entities.py.
  std::ifstream in(TestDataPath("report/latin1_entities.txt"));
  int code = 0, count = 0;
  std::string name;
  while (in >> code >> name) {
    EXPECT_EQ(EncodeHtml(Utf8(static_cast<char32_t>(code))), "&" + name + ";") << code;
    ++count;
  }
  // Without this count a file that is absent or stops parsing early would pass, as the loop would
  // just end. 96 is U+00A0 to U+00FF: 255 - 160 + 1.
  EXPECT_EQ(count, 96);
}

// Blanks at the ends of the unwrapped text go too: "{\b bold }text" loses "{\b", then both blanks
// around "bold".
TEST(StripRtfGroup, UnwrapsTheFirstGroupOnly) {
  const std::vector<TTextCase> cases = {
      {"x{\\super 2}", "x2"},
      {"H{\\sub0}", "H"},  // "{\sub" and one more character go
      {"H{\\sub 0}", "H0"},
      {"R{\\super 2} and s{\\sub i}", "R2 and s{\\sub i}"},
      {"{\\b bold }text", "boldtext"},  // other groups lose "{", "\" and one character
      {"{\\bf x}", "f x"},
      {"plain { text }", "plain { text }"},
      {"a}b{\\super 2}", "a}b2"},       // the brace closing the group is the one after it
      {"open {\\super 2", "open {\\super 2"},
      {"", ""},
  };
  for (const auto& c : cases) EXPECT_EQ(StripRtfGroup(c.In), c.Out) << c.In;
}

TEST(EscapeReportText, RoundTripsAndReservesItsRange) {
  const std::string data = "a|b~c+d&e\\f{g}h \xC3\xA9";
  const std::string escaped = EscapeReportText(data);
  for (char c : std::string("|~+&\\{}")) EXPECT_EQ(escaped.find(c), std::string::npos) << c;
  EXPECT_EQ(UnescapeReportText(escaped), data);
  // The data's own reserved characters cannot pose as escapes.
  EXPECT_EQ(UnescapeReportText(EscapeReportText(Utf8(0xE001))), Utf8(0xFFFD));
  // U+E010 lies outside the range used for escapes and survives, whereas U+E001 lies inside it and
  // comes back as U+FFFD.
  EXPECT_EQ(UnescapeReportText(EscapeReportText(Utf8(0xE010))), Utf8(0xE010));
}

TEST(OutputText, EachOutputWritesEscapesAndNonAsciiItsOwnWay) {
  const std::string line = "{\\super 2} " + EscapeReportText("&{}\\|") + " \xC3\xA9\xE2\x82\xAC\xCE\xB1\xF0\x9F\x98\x80";
  EXPECT_EQ(HtmlOutputText(line), "{\\super 2} &amp;{}\\| &eacute;&#8364;&#945;&#128512;");
  EXPECT_EQ(RtfOutputText(line), "{\\super 2} &\\{\\}\\\\| \\'e9\\'80\\u945?\\u-10179?\\u-8704?");
  EXPECT_EQ(PlainOutputText(line), "{\\super 2} &{}\\| \xC3\xA9\xE2\x82\xAC\xCE\xB1\xF0\x9F\x98\x80");
}

TEST(RtfToPlainText, ReadsWhatTheDocumentWrites) {
  const std::vector<TTextCase> cases = {
      {"{\\rtf1{\\fonttbl{\\f0 Arial;}}{\\colortbl;\\red0;}{\\info{\\author A}}{\\f2\\ql x{\\super 2}} \\par} tail",
       "x2 \r\n"},
      {"{\\rtf1{\\intbl   A\\cell 12\\cell \\cell\\row}\r\n{\\intbl b\\cell c\\cell\\row}}", "  A\t12\t\r\nb\tc\r\n"},
      {"{\\rtf1{\\fonttbl{\\f1\\froman\\fcharset2 Symbol;}}{\\*\\pn\\pnlvlblt{\\pntxtb\\'b7}}{\\pntext\\f1\\'b7\\tab}"
       "item \\par}",
       "\xE2\x80\xA2\titem \r\n"},
      {"{\\rtf1 caf\\'e9 \\'80 \\u945?\\u-10179?\\u-8704? \\uc2\\u8364\\'80\\'80!\\\\\\{\\}\\~}",
       "caf\xC3\xA9 \xE2\x82\xAC \xCE\xB1\xF0\x9F\x98\x80 \xE2\x82\xAC!\\{}\xC2\xA0"},
      {"a\\par\r\nb\\line c\\tab d", "a\r\nb\r\nc\td"},
  };
  for (const auto& c : cases) EXPECT_EQ(RtfToPlainText(c.In), c.Out) << c.In;
}
