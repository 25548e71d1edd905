// The parse entries and the document head: character sets from the UTF-8
// signature, META and Japanese escapes, zero bytes, the link count of the
// first pass, TITLE and BASE, the head's events, linked style sheets and
// plain text.
#include <gtest/gtest.h>

#include <cstdio>
#include <fstream>

#include "Colors.h"
#include "ParserSupport.h"
#include "StyleList.h"

namespace {

std::string Meta(const std::string& charset) {
  return "<meta http-equiv=\"Content-Type\" content=\"text/html; charset=" + charset + "\">";
}

TEST(DocumentHead, CharacterSetOfTheDocument) {
  struct TCase {
    std::string Html;
    const char* Text;
  };
  const TCase cases[] = {
      {Meta("windows-1251") + "\xE9", "\xD0\xB9 "},  // Cyrillic small short i
      {Meta("iso-8859-15") + "\xE9", "\xC3\xA9 "},   // found as 8859-1: Latin e acute
      {Meta("utf-8") + "\xC3\xA9", "\xC3\xA9 "},
      // EUC-JP is read as Shift_JIS: the two bytes B0 A1 are one character.
      {Meta("euc-jp") + "\xB0\xA1", "\xE4\xBA\x9C "},
      // A charset not in the table leaves the code page alone.
      {Meta("x-unknown") + "\xE9", "\xC3\xA9 "},
      // The UTF-8 signature wins over META.
      {"\xEF\xBB\xBF" + Meta("windows-1251") + "\xC3\xA9", "\xC3\xA9 "},
      // ISO-2022-JP escapes: two-byte JIS 30 21 between them.
      {std::string("a\x1B$B\x30\x21\x1B(Bb"), "a\xE4\xBA\x9C" "b "},
  };
  for (const TCase& c : cases) {
    TParsedDocument doc(c.Html);
    EXPECT_EQ(SectionText(FirstText(doc.Root)), c.Text) << c.Html;
  }
}

TEST(DocumentHead, PositionsCountTheSignature) {
  TParsedDocument doc("\xEF\xBB\xBF<p>x");
  const TSection& s = FirstText(doc.Root);
  ASSERT_FALSE(s.SourceMap.empty());
  EXPECT_EQ(s.SourceMap[0].Pos, 6);  // "x" is byte 6 of the text as handed over
}

TEST(DocumentHead, ZeroBytesBecomeBlanksUpToAHundred) {
  TParsedDocument doc(std::string("a\0b", 3));
  EXPECT_EQ(SectionText(FirstText(doc.Root)), "a b ");
  std::string many = "x" + std::string(101, '\0') + "lost";
  TParsedDocument cut(many);
  EXPECT_EQ(SectionText(FirstText(cut.Root)), "x ");
}

TEST(DocumentHead, ManyLinksLoseTheirFocus) {
  auto links = [](int n) {
    std::string s;
    for (int i = 0; i < n; ++i) s += "<a href=\"#" + std::to_string(i) + "\">l</a>";
    return s;
  };
  TParsedDocument few(links(400));
  EXPECT_FALSE(few.Root.ManyLinks);
  TParsedDocument many(links(401));
  EXPECT_TRUE(many.Root.ManyLinks);
  // Anchors without HREF are not counted.
  TParsedDocument names(links(400) + "<a name=x>n</a>");
  EXPECT_FALSE(names.Root.ManyLinks);
}

TEST(DocumentHead, TitleBaseAndEvents) {
  std::vector<std::string> seen;
  TParseEvents events;
  events.OnMeta = [&](const std::string& h, const std::string& n, const std::string& c) {
    seen.push_back("meta " + h + "|" + n + "|" + c);
  };
  events.OnSoundRequest = [&](const std::string& src, int loop, bool terminate) {
    seen.push_back("sound " + src + " " + std::to_string(loop) + (terminate ? " end" : ""));
  };
  events.OnLink = [&](const std::string& rel, const std::string& rev, const std::string& href) {
    seen.push_back("link " + rel + "|" + rev + "|" + href);
  };
  TParsedDocument doc(
      "<html><head><title>Trend &amp; tests</title><base href=\"http://h/x/\" target=main>"
      "<meta name=author content=Quillorane><meta http-equiv=refresh content=\"5; URL=next.htm\">"
      "<bgsound src=ding.wav loop=3><link rel=next href=two.htm></head><body>text",
      false, events);
  EXPECT_EQ(doc.Parser->DocTitle, "Trend & tests");
  EXPECT_EQ(doc.Parser->DocBase, "http://h/x/");
  EXPECT_EQ(doc.Parser->DocBaseTarget, "main");
  // Each fires once: the first pass that counts links fires none.
  EXPECT_EQ(seen, (std::vector<std::string>{"meta |author|Quillorane", "meta refresh||5; URL=next.htm",
                                            "sound ding.wav 3", "link next||two.htm"}));
  EXPECT_EQ(Outline(doc.Root), "body\n  \"text \"\n");
}

TEST(DocumentHead, MetaRefreshContent) {
  struct TCase {
    const char* Content;
    bool Read;
    int Delay;
    const char* Url;
  };
  const TCase cases[] = {
      {"5; URL=next.htm", true, 5, "next.htm"},
      {"0; url=a.htm", true, 1, "a.htm"},  // 0 waits one second
      {"10", true, 10, ""},
      {"soon; url=a.htm", false, 0, ""},
      {"", false, 0, ""},
      {"2147483647", true, 2147483647, ""},
      {"2147483648; url=a.htm", false, 0, ""},  // past 32 bits: no number
      {"99999999999999999999999", false, 0, ""},
  };
  for (const TCase& c : cases) {
    int delay = 0;
    std::string url;
    EXPECT_EQ(ReadMetaRefresh(c.Content, delay, url), c.Read) << c.Content;
    if (!c.Read) continue;
    EXPECT_EQ(delay, c.Delay) << c.Content;
    EXPECT_EQ(url, c.Url) << c.Content;
  }
}

TEST(DocumentHead, LinkedStyleSheets) {
  const std::string sheet = testing::TempDir() + "/parser_sheet.css";
  {
    std::ofstream out(sheet);
    out << "p {\n\tcolor: #ff0000\n}\n";
  }
  std::vector<std::string> links;
  TParseEvents events;
  events.OnLink = [&](const std::string&, const std::string&, const std::string& href) { links.push_back(href); };
  TParsedDocument doc("<link rel=StyleSheet href=\"" + sheet + "\"><p>x", false, events);
  EXPECT_EQ(FirstText(doc.Root).FontRuns.Runs[0]->RunFont().Color & 0xFFFFFF, 0x0000FFu);
  // A missing sheet changes nothing and still fires the event.
  TParsedDocument missing("<link rel=stylesheet href=\"/nonexistent/none.css\"><p>x", false, events);
  EXPECT_EQ(ColorToRGB(FirstText(missing.Root).FontRuns.Runs[0]->RunFont().Color) & 0xFFFFFF, 0u);
  EXPECT_EQ(links, (std::vector<std::string>{sheet, "/nonexistent/none.css"}));
  // A stream request supplies the sheet when the viewer has one.
  events.OnStreamRequest = [](const std::string& src, std::string& data) {
    if (src != "mem.css") return false;
    data = "p { color: #0000ff }";
    return true;
  };
  TParsedDocument streamed("<link rel=stylesheet href=mem.css><p>x", false, events);
  EXPECT_EQ(FirstText(streamed.Root).FontRuns.Runs[0]->RunFont().Color & 0xFFFFFF, 0xFF0000u);
  std::remove(sheet.c_str());
}

TEST(DocumentHead, StyleElementReadsUpToItsEndTag) {
  TParsedDocument doc("<style><!-- h1 { color: #0000ff } --></style><h1>x</h1>");
  EXPECT_EQ(FirstText(doc.Root).FontRuns.Runs[0]->RunFont().Color & 0xFFFFFF, 0xFF0000u);
  EXPECT_EQ(Outline(doc.Root), "body\n  h1\n    \"x \"\n");
}

TEST(DocumentHead, PlainText) {
  TParsedDocument doc("one\n<b>two</b> &amp;\n\n", true);
  // Every line is a preformatted section of one block; nothing is markup.
  EXPECT_EQ(Outline(doc.Root),
            "body\n  pre\n    pre \"one \"\n    pre \"<b>two</b> &amp; \"\n    pre \" \"\n    pre \" \"\n");
  // A long line stays whole, however it was handed over in pieces.
  std::string line(1000, 'x');
  for (size_t i = 0; i < line.size(); i += 7) line[i] = 'y';
  TParsedDocument longLine(line, true);
  EXPECT_EQ(SectionText(FirstText(longLine.Root)), line + " ");
  // UTF-8 characters are not split between pieces.
  std::string accents;
  for (int i = 0; i < 300; ++i) accents += "\xC3\xA9";
  TParsedDocument utf8("\xEF\xBB\xBF" + accents, true);
  EXPECT_EQ(SectionText(FirstText(utf8.Root)), accents + " ");
}

}  // namespace
