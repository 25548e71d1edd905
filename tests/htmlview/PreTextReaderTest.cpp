// The reader's preformatted runs: white space kept, references read, and
// the run ending at every "<", line end and control character.
#include <gtest/gtest.h>

#include "CodePages.h"
#include "HtmlReader.h"

namespace {

// The runs ReadPreText delivers, "|" between them, "^" for a character it
// leaves to the caller (which then reads past it).
std::string PreRuns(const std::string& text) {
  THtmlReader r;
  r.Begin(text);
  std::string out;
  while (r.Ch != 0) {
    if (r.ReadPreText()) {
      out += WideToUtf8(r.TextToken.WideText());
    } else {
      out += "^";
      r.ReadChar();
    }
    out += "|";
  }
  return out;
}

TEST(PreTextReader, KeepsWhiteSpaceAndStopsAtMarkupAndLineEnds) {
  struct TCase {
    const char* Text;
    const char* Runs;
  };
  const TCase cases[] = {
      {"a  b\tc", "a  b c|"},                    // blanks stay, a tab is one blank
      {"x\ry", "x|^|y|"},                         // the line end is the caller's
      {"a&lt;b", "a|<|b|"},                       // a reference is a run of its own
      {"1 &amp 2", "1 |&| 2|"},                   // and read without its semicolon
      {"p<b>", "p|^|b>|"},                        // "<" is the caller's
      {"a\x01" "b", "a|^|b|"},                  // so is a control character
      {"&zz;", "&zz|;|"},                         // an unknown name stays text
  };
  for (const TCase& c : cases) EXPECT_EQ(PreRuns(c.Text), c.Runs) << c.Text;
}

TEST(PreTextReader, PositionsAreSourceOffsets) {
  THtmlReader r;
  r.Begin("ab&amp;c");
  ASSERT_TRUE(r.ReadPreText());
  EXPECT_EQ(r.TextToken.PositionAt(1), 1);
  ASSERT_TRUE(r.ReadPreText());
  EXPECT_EQ(r.TextToken.CharAt(0), u'&');
  EXPECT_EQ(r.TextToken.PositionAt(0), 2);
  ASSERT_TRUE(r.ReadPreText());
  EXPECT_EQ(r.TextToken.PositionAt(0), 7);
}

}  // namespace
