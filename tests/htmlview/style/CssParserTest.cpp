/*
 * Checks what the style sheet parser leaves behind: the keys of the rules it makes, the single
 * properties that a shorthand fills, the place where reading stops and the URLs it completes. Most
 * tests are tables whose rows go as sheet text into a style list, from which keys or rule
 * properties are read back and compared as text. Declarations also go through ParseInlineStyle
 * into a bare TProperties, so the sheet and the STYLE attribute are held to the same results. The
 * malformed rows carry a sound rule at their end that shows whether reading recovered.
 */
#include "CssParser.h"

#include <gtest/gtest.h>

#include "StyleList.h"
#include "StyleTestDoc.h"

namespace {

// The keys of the rules a sheet makes in an empty style list.
std::string Keys(const std::string& css) {
  // Initialize is not called here, unlike in LinkedSheetResolvesUrls, so the count covers just
  // what css adds.
  TStyleList styles;
  ParseStyleSheetText(styles, css, "");
  std::string out;
  // The keys come out in the list's own sorted order, not in that of the sheet: "h3, .p1" gives
  // [.p1][h3].
  for (int i = 0; i < styles.Count(); ++i) out += "[" + styles.Key(i) + "]";
  return out;
}

// Gives a property as text whichever type the variant holds, so one table can mix words and
// numbers. Colours and IntNull are stored as integers and appear as decimal numbers; a value that
// is none of the three types gives "-".
std::string Text(const TProperties& p, int index) {
  const TPropValue& v = p.Props[index];
  if (auto s = std::get_if<std::string>(&v)) return *s;
  if (auto i = std::get_if<int32_t>(&v)) return std::to_string(*i);
  if (auto d = std::get_if<double>(&v)) return std::to_string(*d);
  return "-";
}

// Keys is the bracketed list that the function of the same name returns, empty when the sheet
// makes no rule. The malformed table reuses this type but appends a further rule to Css before
// parsing.
struct KeyCase {
  const char* Css;
  const char* Keys;
};

// A key starts with the element the rule is for, in lower case and with its classes sorted, and
// the ancestors follow from the nearest outwards: "ul li a" becomes "a 210li ul". The digits
// belong to the key and must match too. A block for print alone adds no key, while "print, screen"
// is read because one of its media fits.
TEST(CssParser, SelectorKeysTable) {
  const KeyCase cases[] = {
      {"h3, .p1 { color: red }", "[.p1][h3]"},
      {"div p { color: red }", "[p 110div]"},
      {"div > p { color: red }", "[p 110div>]"},
      {"div>p{color:red}", "[p 110div>]"},
      {"* .x { color: red }", "[.x]"},
      {".tealtable td, .tealtable th { color: red }", "[td 110.tealtable][th 111.tealtable]"},
      {"ul li a { color: red }", "[a 210li ul]"},
      {"P.B.A { color: red }", "[p.a.b]"},
      {"a:hover { color: red }", "[a:hover]"},
      {"a#top.x:hover { color: red }", "[a.x#top:hover]"},
      {"div.b.a > p { color: red }", "[p 110div.a.b>]"},
      {"p { color: red", "[p]"},
      {"p color: red }", ""},
      {"<!-- p { color: red } -->", "[p]"},
      {"p /* a comment */ { color /* another */ : red }", "[p]"},
      {"@import url(x.css); p { color: red }", "[p]"},
      {"@media print { p { color: red } h1 { x: y } } h2 { color: red }", "[h2]"},
      {"@media print, screen { p { color: red } }", "[p]"},
      {"@media screen { @font-face { a: b } p { color: red } } h2 { color: blue }", "[h2][p]"},
  };
  for (const auto& c : cases) EXPECT_EQ(Keys(c.Css), c.Keys) << c.Css;
}

// Each key is looked up by itself, so a parser that gave the block to just one selector of the
// list would fail here.
TEST(CssParser, CommaListGivesBothTagsTheDeclarations) {
  TStyleTestDoc doc("h3, p { color: #00ff00; font-weight: bold }");
  for (const char* key : {"h3", "p"}) {
    const TProperties& rule = doc.Styles.Rule(doc.Styles.IndexOf(key));
    EXPECT_EQ(rule.Props[piColor], TPropValue(RGBColor(0, 255, 0))) << key;
    EXPECT_EQ(Text(rule, piFontWeight), "bold") << key;
  }
}

// Expected names only the properties worth checking in a row; the others are not compared. A row
// that must show a property left unset lists it with IntNull, as "border-left" does for the top
// width.
struct ShorthandCase {
  const char* Declaration;
  std::vector<std::pair<int, std::string>> Expected;
};

// One to four values go round the box as top, right, bottom, left, and a missing one is taken from
// the opposite side: "1px 2px 3px" leaves 2px for the left. For border-style the first value also
// lands in piBorderStyle, and in font the part after the slash becomes the line height.
TEST(CssParser, ShorthandsTable) {
  // Colours are kept as integers, so the expected text has to be the decimal form of the packed
  // colour, not its name.
  const auto red = std::to_string(RGBColor(255, 0, 0));
  const auto blue = std::to_string(RGBColor(0, 0, 255));
  const ShorthandCase cases[] = {
      {"margin: 5px", {{piMarginTop, "5px"}, {piMarginRight, "5px"}, {piMarginBottom, "5px"}, {piMarginLeft, "5px"}}},
      {"margin: 1px 2px", {{piMarginTop, "1px"}, {piMarginRight, "2px"}, {piMarginBottom, "1px"}, {piMarginLeft, "2px"}}},
      {"margin: 1px 2px 3px", {{piMarginTop, "1px"}, {piMarginRight, "2px"}, {piMarginBottom, "3px"}, {piMarginLeft, "2px"}}},
      {"padding: 1px 2px 3px 4px",
       {{piPaddingTop, "1px"}, {piPaddingRight, "2px"}, {piPaddingBottom, "3px"}, {piPaddingLeft, "4px"}}},
      {"margin: ; color: red", {{piMarginTop, std::to_string(IntNull)}, {piColor, red}}},
      {"border-width: thin thick", {{piBorderTopWidth, "thin"}, {piBorderRightWidth, "thick"}, {piBorderLeftWidth, "thick"}}},
      {"border-style: solid none", {{piBorderTopStyle, "solid"}, {piBorderRightStyle, "none"}, {piBorderStyle, "solid"}}},
      {"border-color: red blue", {{piBorderTopColor, red}, {piBorderRightColor, blue}, {piBorderBottomColor, red}}},
      {"border: 2px solid red",
       {{piBorderTopWidth, "2px"}, {piBorderLeftWidth, "2px"}, {piBorderStyle, "solid"}, {piBorderBottomStyle, "solid"},
        {piBorderColor, red}, {piBorderLeftColor, red}}},
      {"border: rgb(0, 0, 255) 1px dashed", {{piBorderColor, blue}, {piBorderRightWidth, "1px"}, {piBorderTopStyle, "dashed"}}},
      {"border-left: medium dotted", {{piBorderLeftWidth, "medium"}, {piBorderLeftStyle, "dotted"}, {piBorderTopWidth, std::to_string(IntNull)}}},
      {"border-top: 3px #0000ff", {{piBorderTopWidth, "3px"}, {piBorderTopColor, blue}}},
      {"font: italic bold 12pt/14pt Arial",
       {{piFontStyle, "italic"}, {piFontWeight, "bold"}, {piFontSize, "12pt"}, {piLineHeight, "14pt"}, {piFontFamily, "arial"}}},
      {"font: 700 10pt 'Courier New'", {{piFontWeight, "-"}, {piFontSize, "10pt"}, {piFontFamily, "'courier new'"}}},
      {"font: small-caps larger Times New Roman", {{piFontVariant, "small-caps"}, {piFontSize, "larger"}, {piFontFamily, "roman"}}},
      {"background: url(b.png) no-repeat fixed 10px 20px",
       {{piBackgroundImage, "url(b.png)"}, {piBackgroundRepeat, "no-repeat"}, {piBackgroundAttachment, "fixed"},
        {piBackgroundPosition, "10px 20px"}}},
      {"background: #ff0000", {{piBackgroundColor, red}}},
      {"background: rgb(0,0,255) repeat-x", {{piBackgroundColor, blue}, {piBackgroundRepeat, "repeat-x"}}},
      {"background: none", {{piBackgroundImage, "none"}, {piBackgroundColor, std::to_string(clNone)}}},
      {"list-style: square url(dot.gif)", {{piListStyleType, "square"}, {piListStyleImage, "url(dot.gif)"}}},
      {"COLOR: Red; Font-Family: \"Verdana\"", {{piColor, red}, {piFontFamily, "verdana"}}},
      {"text-align: center; unknown-prop: 3; width: 50%", {{piTextAlign, "center"}, {piWidth, "50%"}}},
  };
  for (const auto& c : cases) {
    // Through a sheet and through a STYLE attribute alike.
    TStyleTestDoc doc(std::string("div { ") + c.Declaration + " }");
    const TProperties& rule = doc.Styles.Rule(doc.Styles.IndexOf("div"));
    TProperties inline_;
    ParseInlineStyle(c.Declaration, inline_);
    for (const auto& [index, expected] : c.Expected) {
      // Both results are compared with the same text, so a shorthand that only one of the two
      // paths expands correctly is caught, and the "inline:" prefix tells which path failed.
      EXPECT_EQ(Text(rule, index), expected) << c.Declaration << " property " << PropertyName(index);
      EXPECT_EQ(Text(inline_, index), expected) << "inline: " << c.Declaration << " property " << PropertyName(index);
    }
  }
}

TEST(CssParser, StyleElementStopsAtTheEndTag) {
  // The source is the document after <STYLE>; the parser stops at the "<"
  // of the end tag, which it returns (upper-cased) in Ch.
  const std::string source = "\n<!--\n h3 { color: red }\n p {margin-left: 8px}\n-->\n</style><p>";
  // The parser takes its current character from ch and the following ones from the callback, so ch
  // holds source[0] and the callback starts at 1. The callback returns a null character once the
  // text is used up.
  size_t at = 1;
  char ch = source[0];
  TStyleTestDoc doc;
  ParseStyleSheet(doc.Styles, ch, [&]() -> char { return at < source.size() ? source[at++] : '\0'; }, false, "");
  EXPECT_EQ(ch, '<');
  // The callback had already moved past the bracket when it handed it over, so at points to the
  // slash that follows.
  EXPECT_EQ(source.substr(at, 6), "/style");
  EXPECT_GE(doc.Styles.IndexOf("h3"), 0);
  // The rules stand between HTML comment marks, which must be skipped as marks without hiding what
  // is between them; the 8px shows that the p rule was read.
  EXPECT_EQ(Text(doc.Styles.Rule(doc.Styles.IndexOf("p")), piMarginLeft), "8px");
}

// The last argument is the folder that relative URLs are joined to. The result is stored as
// url(...) without the quotes of the source, and a path that starts with a slash stays as written.
TEST(CssParser, LinkedSheetResolvesUrls) {
  TStyleList styles;
  styles.Initialize({});
  ParseStyleSheetText(styles,
                      "body { background-image: url('img/b.png') }\n"
                      "h1 { background: url(/abs/h.png) }\n"
                      "ul { list-style-image: url(\"dots/d.gif\") }",
                      "/home/user/report/");
  EXPECT_EQ(std::get<std::string>(styles.Rule(styles.IndexOf("body")).Props[piBackgroundImage]),
            "url(/home/user/report/img/b.png)");
  EXPECT_EQ(std::get<std::string>(styles.Rule(styles.IndexOf("h1")).Props[piBackgroundImage]), "url(/abs/h.png)");
  EXPECT_EQ(std::get<std::string>(styles.Rule(styles.IndexOf("ul")).Props[piListStyleImage]),
            "url(/home/user/report/dots/d.gif)");

  // With a web address as the base, "../i/p.png" climbs out of the css folder and ends up in i
  // directly under the host, while a complete address is left alone.
  TStyleList web;
  web.Initialize({});
  ParseStyleSheetText(web, "p { background-image: url(../i/p.png) } div { background-image: url(http://x.org/d.png) }",
                      "http://host/css/");
  EXPECT_EQ(std::get<std::string>(web.Rule(web.IndexOf("p")).Props[piBackgroundImage]), "url(http://host/i/p.png)");
  EXPECT_EQ(std::get<std::string>(web.Rule(web.IndexOf("div")).Props[piBackgroundImage]), "url(http://x.org/d.png)");
}

// Classes are sorted and come before the id, which comes before the pseudo-class, so selectors
// that differ only in the order of these parts share one key.
TEST(CssParser, CanonicalSelectorOrder) {
  EXPECT_EQ(CanonicalSelector("p:hover#id.b.a"), "p.a.b#id:hover");
  EXPECT_EQ(CanonicalSelector(".b.a"), ".a.b");
  EXPECT_EQ(CanonicalSelector("div.x>"), "div.x>") << "the child marker stays last";
}

// Malformed sheets end (nothing hangs) and leave what follows them as a
// browser would, mostly: a rule after a damaged one is read unless the damage
// left a block or a comment open, or made the next selector invalid. Inline
// styles take the declaration after any damage.
TEST(CssParser, MalformedInputAndTheRuleAfterIt) {
  const KeyCase cases[] = {
      {"{{{{", ""},                                   // blocks left open take the rest
      {"}}}}", ""},                                   // "}}}} i" is no selector
      {"@", ""},
      {"/*", ""},                                     // a comment left open takes the rest
      {"p {", "[p]"},                                 // the rest goes into p's block
      {"p { color", "[p]"},
      {"@media screen {", "[i]"},                     // the open block applies to the screen
      {"@media screen { p { color: red }", "[i][p]"},
      {"p { : ; : }", "[i]"},                         // an empty rule makes no key
      {"a,,,b{}", "[i]"},
      {"p { font: / }", "[i][p]"},
      {"p{background:url(}", "[i][p]"},
      {"<", "[i]"},
      {">>>", "[i]"},
      {":::", "[i 110:::]"},                          // an ancestor that nothing matches
  };
  for (const auto& c : cases) {
    // The appended i rule is the probe: [i] in the result means that the parser found its way back
    // to a rule start. "p { font: / }" gives both keys, since the closing brace ends the damage.
    EXPECT_EQ(Keys(std::string(c.Css) + "\ni { color: red }"), c.Keys) << c.Css;
    TProperties declared;
    ParseInlineStyle(std::string(c.Css) + "; color: red", declared);
    EXPECT_EQ(Text(declared, piColor), std::to_string(clRed)) << c.Css;
  }
}

}  // namespace
