// Code-page conversions against the iconv program's own output
// (tests/reference/htmlview/codepages.py), and source positions through
// multibyte text.
#include "CodePages.h"

#include <gtest/gtest.h>

#include <fstream>
#include <sstream>

#include "NameList.h"
#include "Tokens.h"

namespace {

std::string FromHex(const std::string& hex) {
  std::string out;
  for (size_t i = 0; i + 1 < hex.size(); i += 2) out.push_back(static_cast<char>(std::stoi(hex.substr(i, 2), nullptr, 16)));
  return out;
}

WideString UnitsFromHex(const std::string& hex) {
  WideString out;
  for (size_t i = 0; i + 3 < hex.size(); i += 4) out.push_back(static_cast<char16_t>(std::stoi(hex.substr(i, 4), nullptr, 16)));
  return out;
}

TEST(CodePages, ConversionsMatchIconv) {
  std::ifstream in(std::string(QUILL_TEST_DATA_DIR) + "/htmlview/codepages.txt");
  ASSERT_TRUE(in) << "missing fixture";
  std::string line;
  int n = 0;
  while (std::getline(in, line)) {
    std::istringstream fields(line);
    int codePage;
    std::string bytesHex, unitsHex;
    fields >> codePage >> bytesHex >> unitsHex;
    const std::string bytes = FromHex(bytesHex);
    const WideString units = UnitsFromHex(unitsHex);
    EXPECT_EQ(MultiToWide(codePage, bytes), units) << "to wide, code page " << codePage;
    EXPECT_EQ(WideToMulti(codePage, units), bytes) << "from wide, code page " << codePage;
    ++n;
  }
  EXPECT_EQ(n, 12);
}

TEST(CodePages, FallbacksAndBadText) {
  // A code page iconv lacks reads as Windows-1252, one character per byte.
  EXPECT_FALSE(CodePageAvailable(12345));
  EXPECT_EQ(MultiToWide(12345, "a\xE9"), u"a\u00e9");
  // Code page 0 is the system's 8-bit page; its holes keep their numbers.
  EXPECT_EQ(MultiToWide(0, "\x80\x81"), u"\u20ac\u0081");
  // Broken UTF-8 shows replacement characters; a cut-off character at the
  // end stops there instead of reading past it.
  EXPECT_EQ(MultiToWide(CP_UTF8, "a\xFF" "b"), u"a\uFFFD" u"b");
  EXPECT_EQ(MultiToWide(932, "a\x93"), u"a\uFFFD");
  // A character the page lacks becomes "?".
  EXPECT_EQ(WideToMulti(1252, u"a\u65e5b"), "a?b");
  EXPECT_EQ(WideToMulti(1252, u"\U0001F600"), "?");
  EXPECT_EQ(WideToUtf8(u"\U0001F600x"), "\xF0\x9F\x98\x80x");
}

TEST(CodePages, CharLengths) {
  const std::string utf8 = "a\xC3\xA9\xE6\x97\xA5\xF0\x9F\x98\x80";
  EXPECT_EQ(CharLengthAt(CP_UTF8, utf8, 0), 1);
  EXPECT_EQ(CharLengthAt(CP_UTF8, utf8, 1), 2);
  EXPECT_EQ(CharLengthAt(CP_UTF8, utf8, 3), 3);
  EXPECT_EQ(CharLengthAt(CP_UTF8, utf8, 6), 4);
  EXPECT_EQ(CharLengthAt(CP_UTF8, utf8, 10), 0);
  EXPECT_EQ(CharLengthAt(932, "\x93\xFA" "a", 0), 2);
  EXPECT_EQ(CharLengthAt(932, "\x93\xFA" "a", 2), 1);
  EXPECT_EQ(CharLengthAt(1252, "\xE9", 0), 1);
}

TEST(Tokens, CollectionsKeepSourcePositions) {
  TCharCollection c;
  const int positions[] = {10, 11, 12, 20};
  const std::string bytes = "\xC3\xA9xy";
  for (int i = 0; i < 4; ++i) c.AddByte(bytes[i], positions[i]);
  TokenObj utf8;
  utf8.AddCollection(c, CP_UTF8);
  EXPECT_EQ(utf8.WideText(), u"\u00e9xy");
  EXPECT_EQ(utf8.SourcePositions(), (std::vector<int>{10, 12, 20}));
  TokenObj single;
  single.AddCollection(c, 1252);
  EXPECT_EQ(single.Length(), 4);
  EXPECT_EQ(single.SourcePositions(), (std::vector<int>{10, 11, 12, 20}));

  // Shift_JIS: two-byte and one-byte characters mixed.
  TCharCollection sjis;
  const std::string s = "\x93\xFA" "a\x96\x7B";
  for (int i = 0; i < 5; ++i) sjis.AddByte(s[i], 100 + i);
  TokenObj t;
  t.AddCollection(sjis, 932);
  EXPECT_EQ(t.WideText(), u"\u65e5a\u672c");
  EXPECT_EQ(t.SourcePositions(), (std::vector<int>{100, 102, 103}));

  // Both halves of a character outside the basic plane share its position.
  TCharCollection emoji;
  const std::string e = "\xF0\x9F\x98\x80z";
  for (int i = 0; i < 5; ++i) emoji.AddByte(e[i], i);
  TokenObj te;
  te.AddCollection(emoji, CP_UTF8);
  EXPECT_EQ(te.SourcePositions(), (std::vector<int>{0, 0, 4}));

  te.ClearToken();
  EXPECT_TRUE(te.WideText().empty());
  te.AddWide(u'q', 7);
  EXPECT_EQ(te.WideText(), u"q");
}

TEST(NameList, LastRegistrationWinsWithoutRegardToCase) {
  TIDNameList names(nullptr);
  names.AddPositionObject("Intro", 5);
  names.AddPositionObject("INTRO", 9);
  EXPECT_EQ(names.Count(), 1);
  auto* p = dynamic_cast<TChPosObj*>(names.Find("intro"));
  ASSERT_NE(p, nullptr);
  EXPECT_EQ(p->SourcePos, 9);
  // Without a laid-out document the position answers 0.
  EXPECT_EQ(p->AnchorY(), 0);
  names.Clear();
  EXPECT_EQ(names.Find("intro"), nullptr);
}

}  // namespace
