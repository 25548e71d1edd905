// The document's character set before parsing: charset names, zero bytes,
// the UTF-8 signature and Japanese text read as Shift_JIS (against iconv,
// tests/reference/htmlview/japanese.py).
#include "DocumentCharset.h"

#include <gtest/gtest.h>

#include <fstream>
#include <sstream>

namespace {

std::string FromHex(const std::string& hex) {
  // Two digits make one byte; an odd digit at the end is ignored, and stoi throws on a pair that
  // does not start with a hex digit.
  std::string out;
  for (size_t i = 0; i + 1 < hex.size(); i += 2)
    out.push_back(static_cast<char>(std::stoi(hex.substr(i, 2), nullptr, 16)));
  return out;
}

TEST(DocumentCharset, NamesInContentTypes) {
  struct TCase {
    const char* Text;
    int Charset;  // -1: none
  } cases[] = {
      {"text/html; charset=windows-1251", 204}, {"text/html; charset=ISO-8859-15", 0},
      {"text/html; charset=iso-8859-2", 31},    {"text/html; charset=EUC-JP", 30},
      {"text/html; charset=Shift_JIS", 128},    {"text/html; charset=big5", 136},
      {"text/html; charset=utf-8", -1},         {"text/html", -1},
  };
  for (const TCase& c : cases) {
    int charset = -1;
    bool found = CharsetOfName(c.Text, charset);
    // A name without a charset must return false; the number is compared only after a hit.
    EXPECT_EQ(found, c.Charset >= 0) << c.Text;
    if (found) {
      EXPECT_EQ(charset, c.Charset) << c.Text;
    }
  }
}

TEST(DocumentCharset, ZeroBytesAndSignature) {
  // The explicit length keeps the zero byte, where a plain literal would end at "a".
  std::string text = std::string("a\0b", 3);
  ReplaceZeroBytes(text);
  EXPECT_EQ(text, "a b");
  std::string many(150, '\0');
  many.insert(0, "x");
  ReplaceZeroBytes(many);
  // Of the 150 zeros the first 100 become blanks and the text is cut there, leaving 101
  // characters.
  EXPECT_EQ(many, "x" + std::string(100, ' '));
  std::string doc = "\xEF\xBB\xBF<p>";
  EXPECT_TRUE(StripUtf8Signature(doc));
  EXPECT_EQ(doc, "<p>");
  std::string bare = "\xEF\xBB\xBF";  // not longer than the signature
  EXPECT_FALSE(StripUtf8Signature(bare));
}

TEST(DocumentCharset, JapaneseAsShiftJisMatchesIconv) {
  std::ifstream in(std::string(QUILL_TEST_DATA_DIR) + "/htmlview/japanese.txt");
  ASSERT_TRUE(in) << "missing fixture";
  std::string kind, source, sjis;
  int n = 0;
  // Each record is three blank-separated fields: the encoding, the source bytes in hex and the
  // expected Shift_JIS in hex.
  while (in >> kind >> source >> sjis) {
    ++n;
    std::string text = FromHex(source);
    if (kind == "EUC-JP") {
      // This conversion rewrites its argument, while the ISO-2022-JP one below returns a new
      // string.
      EucJpToShiftJis(text);
      EXPECT_EQ(text, FromHex(sjis)) << source;
    } else {
      EXPECT_TRUE(IsIso2022Jp(text));
      EXPECT_EQ(Iso2022JpToShiftJis(text), FromHex(sjis)) << source;
    }
  }
  // Without the count, an empty or shortened fixture would pass with nothing compared.
  EXPECT_EQ(n, 4);
  // A lone lead byte at the end is not read past.
  std::string cut = "a\xC6";
  EucJpToShiftJis(cut);
  EXPECT_EQ(cut, "a");
  // The two-byte escape stands at the very end with no character after it, and such a text is not
  // taken for ISO-2022-JP.
  EXPECT_FALSE(IsIso2022Jp("\x1B(Bplain\x1B$B"));
}

TEST(DocumentCharset, FontSizeTables) {
  TFontSizeTables t = MakeFontSizeTables(12);
  EXPECT_EQ(t.Normal[1], 8);
  EXPECT_EQ(t.Normal[3], 12);
  EXPECT_EQ(t.Normal[7], 36);
  EXPECT_EQ(t.Pre[5], 15);
  TFontSizeTables ten = MakeFontSizeTables(10);
  // Sizes scale with the base and are not rounded: 10 * 10 / 12 is about 8.33.
  EXPECT_DOUBLE_EQ(ten.Normal[2], 10.0 * 10 / 12);
}

}  // namespace
