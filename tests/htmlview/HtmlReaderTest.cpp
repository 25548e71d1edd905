// The tokenizer's symbol stream for the edge cases of HTML text: table-driven
// dumps of tags, attributes, text and entities.
#include "HtmlReader.h"

#include <gtest/gtest.h>

#include <fstream>
#include <sstream>

#include "CodePages.h"
#include "NameList.h"

namespace {

// One symbol as text: <tag3 NAME="value"#number>, </tag>, <?> for an
// unrecognised tag, "text" for text, EOF.
std::string SymbolText(THtmlReader& r) {
  // End of input, text and unrecognised tags return early, so the code below deals only with
  // recognised start and end tags.
  if (r.Sym == sym::Eof) return "EOF";
  if (r.Sym == sym::TextSym) return "\"" + WideToUtf8(r.TextToken.WideText()) + "\"";
  if (r.Sym == sym::UnknownTag) return "<?>";
  // EndSymbolName gives an empty string for a symbol that is not an end tag, and that alone picks
  // between the two forms. The name comes without a slash, so the slash is added here.
  std::string end = EndSymbolName(r.Sym);
  std::string s = end.empty() ? "<" + StartSymbolName(r.Sym) : "</" + end;
  // Headings share the name h and the level completes it: level 3 turns <h into <h3, and an end
  // tag gets its digit the same way.
  if (r.HeadingLevel) s += std::to_string(r.HeadingLevel);
  for (int i = 0; i < r.Attributes.Count(); ++i) {
    const TAttribute& a = r.Attributes[i];
    // The ? marks an attribute that has no symbol of its own, so foo=bar prints as FOO?="bar". The
    // value is copied byte for byte, in the document's code page.
    s += " " + a.Name + (a.Symbol == sym::OtherAttribute ? "?" : "") + "=\"" + a.Value + "\"";
    // A zero is left out, so a dump cannot tell a number of 0 from a value that yields no number.
    if (a.Number) s += "#" + std::to_string(a.Number);
  }
  return s + ">";
}

// Reads html with a fresh reader, so no state passes from one case to the next, and joins the
// symbols with |. The final EOF is part of the result.
std::string Dump(const std::string& html, int codePage = 1252) {
  THtmlReader r;
  r.CodePage = codePage;
  r.Begin(html);
  std::string out;
  // The bound stops a reader that never reaches the end. Its dump then lacks the closing EOF, so
  // the comparison fails instead of the test hanging.
  for (int guard = 0; guard < 1000; ++guard) {
    r.NextSymbol();
    out += (out.empty() ? "" : "|") + SymbolText(r);
    if (r.Sym == sym::Eof) break;
  }
  return out;
}

// One table row, filled by position, so the order of the fields matters. Html is a std::string so
// that a row can join pieces: in a single literal, \x01 followed by b would be read as the one
// character 0x1B.
struct TCase {
  const char* What;
  std::string Html;
  std::string Symbols;
};

TEST(HtmlReader, SymbolStreams) {
  const TCase cases[] = {
      {"a lone < before a digit is text", "1<2", "\"1\"|\"<\"|\"2\"|EOF"},
      {"heading level and class", "<H3 CLASS=x>t</h2>", "<h3 CLASS=\"x\">|\"t\"|</h2>|EOF"},
      {"H7 is no tag", "<h7>x", "<?>|\"x\"|EOF"},
      {"end tags of LI and BR are unknown", "</li></br></BUTTON>", "<?>|<?>|<?>|EOF"},
      {"BR with a slash", "a<br/>b", "\"a\"|<br>|\"b\"|EOF"},
      {"doctype, comment and server block leave no trace", "<!DOCTYPE html>a<!-- c -->b<% x %>c",
       "\"abc\"|EOF"},
      {"comment closed by dashes, blank and >", "a<!-- x -- >b", "\"ab\"|EOF"},
      {"comment closed inside a run of dashes", "a<!-- x ---->b<!---->c", "\"abc\"|EOF"},
      {"white space runs become one blank", "a \r\n\t b", "\"a b\"|EOF"},
      {"unknown attribute stays", "<p foo=bar>", "<p FOO?=\"bar\">|EOF"},
      {"quoted value keeps >", "<a title=\"x>y\">", "<a TITLE=\"x>y\">|EOF"},
      {"single quotes", "<a href='u v'>", "<a HREF=\"u v\">|EOF"},
      {"quoted percentage", "<td width=\"50%\">", "<td WIDTH=\"50%\"#50>|EOF"},
      {"unquoted percentage", "<td width=50%>", "<td WIDTH=\"50%\"#50>|EOF"},
      {"bare border is 1", "<table border>", "<table BORDER=\"\"#1>|EOF"},
      {"numbers round half to even", "<td width=2.5 height=\"3.5\">", "<td WIDTH=\"2.5\"#2 HEIGHT=\"3.5\"#4>|EOF"},
      {"a length with a unit gives its number", "<td width=\"12px\">", "<td WIDTH=\"12px\"#12>|EOF"},
      {"line break in ALT is CR LF", "<img alt=\"a\nb\">", "<img ALT=\"a\r\nb\">|EOF"},
      {"line break in other values is dropped", "<a href=\"a\r\nb\">", "<a HREF=\"ab\">|EOF"},
      {"reference in unquoted value", "<a href=a&amp;b>", "<a HREF=\"a&b\">|EOF"},
      {"unclosed tag ends with the text", "<p align=", "<p ALIGN=\"\">|EOF"},
      {"an unclosed quote runs to the end", "<p title=\"abc", "<p TITLE=\"abc\">|EOF"},
      {"processing instruction is an unknown tag", "<?xml version=\"1.0\"?>x", "<?>|\"x\"|EOF"},
      {"attribute without name ends the list", "<p =x align=left>", "<p>|EOF"},
      {"empty end tag", "</>x", "<?>|\"x\"|EOF"},
      {"control character becomes ?", std::string("a\x01") + "b", "\"a\"|\"\"|\"?b\"|EOF"},
      {"SCRIPT stops at its >", "<script>", "<script>|\">\"|EOF"},
  };
  // EXPECT rather than ASSERT, so one failing row does not hide the rows after it. What names the
  // row in the message.
  for (const TCase& c : cases) EXPECT_EQ(Dump(c.Html), c.Symbols) << c.What;
}

TEST(HtmlReader, CharacterReferences) {
  // The expected text is UTF-8 whatever the document's code page, because SymbolText converts text
  // symbols. EF BF BD is U+FFFD, the replacement character, expected for numbers beyond U+10FFFF.
  const TCase cases[] = {
      {"named and numeric ampersands", "&amp;&#38;&#x26;&#X26", "\"&&&&\"|EOF"},
      {"names are case-sensitive", "&AMP; &Eacute;&eacute;", "\"&AMP; \xC3\x89\xC3\xA9\"|EOF"},
      {"apos is the right single quote", "&apos;", "\"\xE2\x80\x99\"|EOF"},
      {"150 is the code page's en dash", "&#150;", "\"\xE2\x80\x93\"|EOF"},
      {"hex marker without digits stays", "&#xg;&#;", "\"&#xg;&#;\"|EOF"},
      {"unknown name stays", "&bogus; &", "\"&bogus; &\"|EOF"},
      {"tab reference is a blank, control references ?", "a&#9;b&#1;", "\"a b?\"|EOF"},
      {"references outside the basic plane", "&#128512;&#x110000;", "\"\xF0\x9F\x98\x80\xEF\xBF\xBD\"|EOF"},
      {"huge numbers do not overflow", "&#99999999999999999999;", "\"\xEF\xBF\xBD\"|EOF"},
  };
  for (const TCase& c : cases) EXPECT_EQ(Dump(c.Html), c.Symbols) << c.What;
  // In a UTF-8 document, 150 still names the en dash, and a quoted value's
  // reference comes out in the document's own code page.
  EXPECT_EQ(Dump("&#150;", CP_UTF8), "\"\xE2\x80\x93\"|EOF");
  // Attribute values are not converted on the way into the dump, so the code page shows: the same
  // reference gives the two bytes C3 A9 here and the single byte E9 under 1252.
  EXPECT_EQ(Dump("<img alt=\"caf&eacute;\">", CP_UTF8), "<img ALT=\"caf\xC3\xA9\">|EOF");
  EXPECT_EQ(Dump("<img alt=\"caf&eacute;\">", 1252), "<img ALT=\"caf\xE9\">|EOF");
  // In attributes a name above 255 needs its ";".
  EXPECT_EQ(Dump("<a title=\"&mdash &mdash;\">", CP_UTF8), "<a TITLE=\"&mdash \xE2\x80\x94\">|EOF");
}

// Every HTML 4 entity gives the code point that Python's html.entities table
// gives it (tests/reference/htmlview/entities.py).
TEST(HtmlReader, EntitiesMatchTheStandardTable) {
  std::ifstream in(std::string(QUILL_TEST_DATA_DIR) + "/htmlview/entities.txt");
  ASSERT_TRUE(in) << "missing fixture";
  std::string name;
  int code = 0, n = 0;
  // The fixture holds pairs of a name and a decimal code point. Reading stops at the first pair
  // that does not parse, and the count checked after the loop exposes a file cut short.
  while (in >> name >> code) {
    ++n;
    EXPECT_EQ(LookupEntity(name), code) << name;
    THtmlReader r;
    r.CodePage = CP_UTF8;
    // Each name is checked twice: directly in the table above, and here as a complete reference
    // read by the tokenizer.
    r.Begin("&" + name + ";");
    r.NextSymbol();
    WideString w = r.TextToken.WideText();
    // ASSERT, because w[0] below needs a character to be there. A reference left undecoded would
    // give its whole text, several characters long.
    ASSERT_EQ(w.size(), 1u) << name;
    EXPECT_EQ(static_cast<int>(w[0]), code) << name;
  }
  EXPECT_EQ(n, 252);
  EXPECT_EQ(EntityCount(), 253);  // and apos
  EXPECT_EQ(LookupEntity("apos"), 8217);
}

// A pair of CR and LF, in either order, counts as one line break, while two equal characters count
// as two. So \r\n and \n\r each give one | and \r\r and \n\n each give two.
TEST(HtmlReader, LineBreaksAndTabsFold) {
  THtmlReader r;
  r.NoComments = true;
  r.Begin("a\r\nb\n\rc\rd\ne\r\rf\n\ng\th");
  // Begin has already loaded the first character into Ch, so it is taken from there; the loop
  // below starts with the second.
  std::string seen(1, r.Ch);
  while (r.ReadChar() != 0) seen += r.Ch == '\r' ? '|' : r.Ch;
  EXPECT_EQ(seen, "a|b|c|d|e||f||g h");
}

TEST(HtmlReader, TextCarriesSourcePositions) {
  THtmlReader r;
  r.Begin("<b>a  b&amp;c</b>");
  r.NextSymbol();
  r.NextSymbol();
  ASSERT_EQ(WideToUtf8(r.TextToken.WideText()), "a b&c");
  // The offsets in the source are < 0, a 3, blanks 4 and 5, b 6, & 7 and c 12. A run of blanks
  // keeps the position of its first blank, and a decoded reference that of its ampersand.
  EXPECT_EQ(r.TextToken.SourcePositions(), (std::vector<int>{3, 4, 6, 7, 12}));
  EXPECT_EQ(r.TagPos, 0);
  r.NextSymbol();
  // TagPos is the offset of a tag's <. It still named the first tag while the text was current,
  // and moves to 13 only with the end tag.
  EXPECT_EQ(r.TagPos, 13);
}

TEST(HtmlReader, SignatureOffsetKeepsPositions) {
  // The parse set-up cuts a UTF-8 signature and starts positions at 2.
  THtmlReader r;
  r.CodePage = CP_UTF8;
  r.Begin("x\xC3\xA9y", 2);
  r.NextSymbol();
  // The second argument of Begin is the position just before the first character, so x is at 3.
  // The accented letter takes the two bytes 4 and 5 but has one entry, which puts y at 6.
  EXPECT_EQ(r.TextToken.SourcePositions(), (std::vector<int>{3, 4, 6}));
}

TEST(HtmlReader, OpenCommentAtEndIsTheOnlyError) {
  THtmlReader r;
  r.Begin("<p>a<!-- never closed");
  r.NextSymbol();
  EXPECT_EQ(r.Sym, sym::P);
  try {
    // The text symbol cannot end before the reader knows what follows the a, so the open comment
    // is met, and the error thrown, while that text is being read.
    r.NextSymbol();
    FAIL() << "no error";
  } catch (const EParseError& e) {
    EXPECT_STREQ(e.what(), "Open Comment at End of HTML File");
  }
  THtmlReader unterminatedDoctype;
  // Begin itself throws here, before any NextSymbol, because it already reads ahead to the first
  // character and so runs into the doctype.
  EXPECT_THROW(unterminatedDoctype.Begin("<!DOCTYPE"), EParseError);
}

TEST(HtmlReader, IncludeDirectiveSplicesText) {
  THtmlReader r;
  std::string command;
  std::vector<std::string> params;
  r.OnInclude = [&](const std::string& c, const std::vector<std::string>& p, std::string& text) {
    command = c;
    params = p;
    text = "<b>in</b>";
  };
  r.Begin("x<!--#Insert file=\"a b.htm\" n=3 -->y");
  std::string out;
  std::vector<int> positions;
  for (r.NextSymbol(); r.Sym != sym::Eof; r.NextSymbol()) {
    out += SymbolText(r);
    for (int p : r.TextToken.SourcePositions()) positions.push_back(p);
  }
  EXPECT_EQ(out, "\"x\"<b>\"in\"</b>\"y\"");
  // The command keeps its spelling, while parameter names are upper-cased and the quotes around
  // values are dropped.
  EXPECT_EQ(command, "Insert");
  EXPECT_EQ(params, (std::vector<std::string>{"FILE=a b.htm", "N=3"}));
  // Included characters do not advance the source position.
  EXPECT_EQ(positions, (std::vector<int>{0, 34, 34, 35}));
}

// The text of every symbol up to the end, with the host's include answers.
std::string ReadAll(THtmlReader& r) {
  // The caller sets OnInclude and calls Begin first. Unlike Dump, this puts no separator between
  // symbols and leaves EOF out.
  std::string out;
  for (r.NextSymbol(); r.Sym != sym::Eof; r.NextSymbol()) out += SymbolText(r);
  return out;
}

// Directives inside included text are answered where they stand, however
// many (50,000 in a megabyte): each answer is read ahead of the rest of its
// text, which is not copied for it. A zero byte in an answer is a blank,
// as in the document, and does not end it.
TEST(HtmlReader, IncludedTextHoldsDirectives) {
  constexpr int Directives = 50000;
  std::string big;
  // Each piece is 23 bytes, 13 for the directive and 10 digits, so the answer to outer comes to
  // 1,150,000 bytes.
  for (int i = 0; i < Directives; ++i) big += "<!--#inner-->0123456789";
  int inner = 0;
  THtmlReader r;
  r.OnInclude = [&](const std::string& command, const std::vector<std::string>&, std::string& text) {
    if (command == "outer") {
      text = big;
    } else if (command == "zero") {
      // The explicit length keeps the zero byte; without it the string would end after the a.
      text = std::string("a\0b", 3);
    } else {
      ++inner;
      text = "|";
    }
  };
  r.Begin("x<!--#zero-->y<!--#outer-->z");
  const std::string out = ReadAll(r);
  EXPECT_EQ(inner, Directives);
  // None of the answers holds a tag, so everything from x to z is one text symbol with a single
  // pair of quotes.
  std::string expected = "\"xa by";
  for (int i = 0; i < Directives; ++i) expected += "|0123456789";
  expected += "z\"";
  EXPECT_EQ(out.size(), expected.size());
  // Compared as a bool so that a failure prints the first 100 characters and not two strings of
  // over half a megabyte.
  EXPECT_TRUE(out == expected) << out.substr(0, 100);
}

// Answers count against MaxIncludedBytes: once the answers spliced reach
// it, further directives are comments. Each 5 MB answer opens with a
// directive, so 13 answers reach the cap at a depth within
// MaxIncludeDepth, all before the first symbol ends (the rest need not be
// read).
TEST(HtmlReader, IncludedBytesStopAtTheirCap) {
  const std::string answer = "<!--#again--><b>" + std::string(size_t(5) << 20, 'x');
  // These tie the expected count of 13 to the reader's limits: 12 answers make 60 MB, under the
  // cap, and 13 make 65 MB. If a limit changes, the test stops compiling instead of checking the
  // wrong number.
  static_assert(13 * (size_t(5) << 20) >= THtmlReader::MaxIncludedBytes);
  static_assert(12 * (size_t(5) << 20) < THtmlReader::MaxIncludedBytes);
  static_assert(13 < THtmlReader::MaxIncludeDepth);
  int asked = 0;
  THtmlReader r;
  r.OnInclude = [&](const std::string&, const std::vector<std::string>&, std::string& text) {
    ++asked;
    text = answer;
  };
  r.Begin("a<!--#again-->b");
  r.NextSymbol();
  EXPECT_EQ(SymbolText(r), "\"a\"");
  // The directive that opens the thirteenth answer goes unanswered, and the <b> after it ends the
  // text symbol a.
  EXPECT_EQ(asked, 13);
  r.NextSymbol();
  EXPECT_EQ(SymbolText(r), "<b>");
}

TEST(HtmlReader, IdsAreRegistered) {
  TIDNameList names(nullptr);
  THtmlReader r;
  r.NameTable = &names;
  r.Begin("<p id=First>a<p ID=\"second\">");
  r.NextSymbol();
  r.NextSymbol();
  r.NextSymbol();
  EXPECT_NE(names.Find("FIRST"), nullptr);
  EXPECT_NE(names.Find("second"), nullptr);
  // Offset 11 is the > that ends the unquoted value, not the start of the tag or of the name. The
  // lookups for FIRST and first show that case does not matter.
  EXPECT_EQ(static_cast<TChPosObj*>(names.Find("first"))->SourcePos, 11);
  // The counting prescan registers nothing.
  TIDNameList none(nullptr);
  THtmlReader pre;
  // Set before Begin, so that it holds for the whole read.
  pre.Prescan = true;
  pre.NameTable = &none;
  pre.Begin("<p id=x>");
  pre.NextSymbol();
  EXPECT_EQ(none.Count(), 0);
}

TEST(HtmlReader, RawTextReaders) {
  THtmlReader r;
  r.NoComments = true;
  r.Begin("if (a<b) x();\r\n</SCRIPT >rest");
  std::vector<std::string> seen;
  for (int i = 0; i < 10; ++i) {
    r.ReadScriptToken();
    seen.push_back(std::to_string(r.Sym) + ":" + r.RawText);
    if (r.Sym == sym::ScriptEnd || r.Sym == sym::Eof) break;
  }
  // Script text breaks at each <, which may open the end tag, and a line break is a token with
  // empty RawText. The end tag's token keeps its blank and >, and the loop stops there, before
  // rest is read.
  EXPECT_EQ(seen, (std::vector<std::string>{"70:if (a", "69:<b) x();", "218:", "154:</SCRIPT >"}));
  // Set to true above; reading up to the script's end tag has switched it off.
  EXPECT_FALSE(r.NoComments);

  THtmlReader t;
  t.Begin("one &lt; two\r<b></TextArea>");
  seen.clear();
  for (int i = 0; i < 10; ++i) {
    t.ReadTextAreaToken();
    seen.push_back(std::to_string(t.Sym) + ":" + t.RawText);
    if (t.Sym == sym::TextAreaEnd || t.Sym == sym::Eof) break;
  }
  // Here a reference is decoded into a token of its own, other tags stay text, and the end tag's
  // RawText stops short of its >.
  EXPECT_EQ(seen, (std::vector<std::string>{"70:one ", "69:<", "70: two", "218:", "69:<b", "70:>",
                                            "107:</TextArea"}));
}

TEST(HtmlReader, ProgressIsReportedWhileReading) {
  THtmlReader r;
  std::vector<int> percents;
  r.ProgressBase = 75;
  r.OnProgress = [&](int p) { percents.push_back(p); };
  r.Begin(std::string(16384, 'x'));
  while (r.Sym != sym::Eof || percents.empty()) r.NextSymbol();
  // ProgressBase is the figure reached at the end of the text. The quarters of 75 are 18.75, 37.5,
  // 56.25 and 75, with the fractions cut off.
  EXPECT_EQ(percents, (std::vector<int>{18, 37, 56, 75}));
}

TEST(HtmlReader, SymbolNames) {
  EXPECT_EQ(StartSymbolName(sym::Table), "table");
  EXPECT_EQ(EndSymbolName(sym::TableEnd), "table");
  EXPECT_EQ(EndSymbolOf(sym::TD), sym::TDEnd);
  // Zero means that the tag has no end symbol, which fits the stream test where </br> is unknown.
  EXPECT_EQ(EndSymbolOf(sym::BR), 0);
  EXPECT_EQ(LookupAttribute("VALUE"), 95);
  EXPECT_EQ(LookupAttribute("SPAN"), sym::Span);
}

}  // namespace
