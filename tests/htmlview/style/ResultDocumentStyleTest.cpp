// The cascade over the HTML that the result document writes for a
// realistic report: its two kinds of STYLE elements read by the CSS
// parser, then every element opened the way the element parser opens it.
// The dump (computed font, colours and box values of each text run and
// block) is compared with tests/data/htmlview/style/report_styles.txt.
#include <gtest/gtest.h>

#include <fstream>
#include <sstream>

#include "AllDefs.h"
#include "CssValues.h"
#include "DateTime.h"
#include "ResultLog.h"
#include "StringList.h"
#include "StyleTestDoc.h"
#include "TestModalUI.h"
#include "TextTable.h"
#include "Tolerance.h"

namespace {

// Replays a small result log into a text document and returns its HTML as one string. The log
// mixes a heading, a warning, two tables, a formatted line and a rule, so that the cascade meets
// many kinds of element.
std::string ReportHtml() {
  TTestModalUI ui;
  // Settings are shared by the whole process; without the reset the HTML could depend on tests
  // that ran earlier.
  ResetSharedSettings();
  TTextTable doc;
  // A fixed day keeps the output the same on every run, as the comparison with a stored file
  // requires.
  doc.Today = [] { return EncodeDate(2024, 3, 5); };
  doc.Caption = "Quillorane";
  doc.SetFilename("");
  const std::pair<int, std::string> lines[] = {
      {0, std::string("Mann-Kendall trend test") + HeadingSuffix},
      {0, "Value = 3 mg/L & x{\\super 2}"},
      {0, std::string("Warning: 3 missing values") + WarningSuffix},
      {1, "BeginTable|1"},
      {2, "Site~N~P"},
      {2, "A~12~0.05"},
      {3, "EndTable"},
      {1, "BeginTable|1|1"},
      {2, "Season~Tau"},
      {2, "Winter~0.31"},
      {3, "EndTable"},
      {0, "Sulphate SO{\\sub 4}|clNavy|clYellow|taCenter|[fsItalic]|720"},
      {5, "first point"},
      {4, "rule"},
      {0, "Done."},
  };
  TStringList log(true);
  // The number travels as the object attached to the line, and the replay gets it from there
  // together with the text.
  for (const auto& [kind, text] : lines) log.AddObject(text, NewInteger(kind));
  ReplayResultLog(doc, log);
  std::string html;
  for (const std::string& line : doc.HtmlDocumentLines()) html += line + "\n";
  return html;
}

// The cast is needed because tolower is undefined for negative values, which a plain char can hold
// for bytes above 127.
std::string LowerCopy(std::string s) {
  for (char& c : s) c = static_cast<char>(std::tolower(static_cast<unsigned char>(c)));
  return s;
}

// Attributes of a tag as lower-case names and raw values.
std::vector<std::pair<std::string, std::string>> Attributes(const std::string& tag) {
  // Expects the text between the angle brackets, without them; everything up to the first white
  // space is the tag's name. A tag with no white space has no attributes and gives an empty list.
  std::vector<std::pair<std::string, std::string>> attrs;
  size_t i = tag.find_first_of(" \t\n");
  while (i != std::string::npos && i < tag.size()) {
    while (i < tag.size() && std::isspace(static_cast<unsigned char>(tag[i]))) ++i;
    size_t j = i;
    while (j < tag.size() && tag[j] != '=' && !std::isspace(static_cast<unsigned char>(tag[j]))) ++j;
    // No name can be read here, either at the end of the tag or at a stray "=". Without this exit
    // the loop would stay at the same place for ever.
    if (j == i) break;
    std::string name = LowerCopy(tag.substr(i, j - i)), value;
    i = j;
    if (i < tag.size() && tag[i] == '=') {
      ++i;
      if (tag[i] == '"' || tag[i] == '\'') {
        const size_t close = tag.find(tag[i], i + 1);
        value = tag.substr(i + 1, close - i - 1);
        i = close + 1;
      } else {
        // A value without quotes runs to the next white space.
        j = i;
        while (j < tag.size() && !std::isspace(static_cast<unsigned char>(tag[j]))) ++j;
        value = tag.substr(i, j - i);
        i = j;
      }
    }
    // An attribute without "=" is kept too, with an empty value.
    attrs.emplace_back(name, value);
  }
  return attrs;
}

// Starts at 1 because entry 0 is the root with the defaults and stands for no element. A P of
// class small in BODY gives "/body/p.small".
std::string Path(const TPropStack& stack) {
  std::string path;
  for (int i = 1; i < stack.Count(); ++i) {
    path += "/" + stack[i].PropTag;
    if (!stack[i].PropClass.empty()) path += "." + stack[i].PropClass;
  }
  return path;
}

// Writes the sides in the order top, right, bottom, left. The vertical margins come from
// GetVMargins, which also tells whether they are defaults, marked with a "d"; the other values are
// worked out for a container of 600 by 400.
std::string BoxDump(TProperties& p) {
  int top, bottom;
  bool topDefault, bottomDefault;
  p.GetVMargins(0, top, topDefault, bottom, bottomDefault);
  TBoxProps props;
  p.GetBoxProps(props);
  TBoxValues v{};
  int autos;
  GetBoxValues(props, 600, 400, p.EmSize, p.ExSize, v, autos);
  std::ostringstream out;
  out << "margin=" << top << (topDefault ? "d" : "") << "," << v[piMarginRight] << "," << bottom
      << (bottomDefault ? "d" : "") << "," << v[piMarginLeft] << " padding=" << v[piPaddingTop] << ","
      << v[piPaddingRight] << "," << v[piPaddingBottom] << "," << v[piPaddingLeft];
  return out.str();
}

// Walks the document: STYLE content goes to the CSS parser; tags open and
// close elements (a P closes an open P, as paragraphs do); every text run
// and every block start writes a line.
std::string Walk(const std::string& html) {
  // The index i is the single cursor over the document, and the style parser moves it as well
  // through its callback.
  TStyleTestDoc doc;
  std::string dump;
  size_t i = 0;
  while (i < html.size()) {
    if (html[i] == '<') {
      const size_t close = html.find('>', i);
      const std::string tag = html.substr(i + 1, close - i - 1);
      i = close + 1;
      const std::string name = LowerCopy(tag.substr(0, tag.find_first_of(" \t\n")));
      if (name == "style") {
        // The parser reads from the character after the tag and stops at
        // the "<" of the end tag.
        char ch = html[i++];
        ParseStyleSheet(doc.Styles, ch, [&]() -> char { return i < html.size() ? html[i++] : '\0'; }, false, "");
        // The cursor is one past the opening bracket of the end tag, so the search starts at that
        // bracket and goes on behind the whole tag. The end tag is therefore not handled as a
        // closing element.
        i = html.find('>', i - 1) + 1;
        continue;
      }
      // These tags open no entry, so they appear in no path. An end tag of BODY is not among them
      // and closes its entry below.
      if (name.empty() || name[0] == '!' || name == "html" || name == "head" || name == "title" || name == "meta" ||
          name == "br" || name == "/html" || name == "/head" || name == "/title")
        continue;
      if (name[0] == '/') {
        const std::string end = name.substr(1);
        // Looks for the nearest open element of that name and closes it with everything opened
        // inside it. An end tag that matches nothing is ignored, and the root at 0 is never
        // reached.
        for (int k = doc.Stack.Last(); k >= 1; --k)
          if (doc.Stack[k].PropTag == end) {
            while (doc.Stack.Last() >= k) doc.Pop();
            break;
          }
        continue;
      }
      // LI behaves like P here: a new one first closes the open one and all that is inside it.
      if (name == "p" || name == "li")
        for (int k = doc.Stack.Last(); k >= 1; --k)
          if (doc.Stack[k].PropTag == name) {
            while (doc.Stack.Last() >= k) doc.Pop();
            break;
          }
      std::string cls, id, style;
      std::vector<std::pair<std::string, std::string>> attrs = Attributes(tag);
      for (const auto& [n, v] : attrs) {
        // Class and id are lower-cased because rule keys are in lower case; the style text stays
        // raw for the parser, which accepts either case.
        if (n == "class") cls = LowerCopy(v);
        if (n == "id") id = LowerCopy(v);
        if (n == "style") style = v;
      }
      // Push runs the cascade, so the attributes have to come afterwards: SetAttribute must see
      // which properties a rule has already set.
      TProperties& p = doc.Push(name, cls, id, "", style);
      for (const auto& [n, v] : attrs) {
        TColor color;
        // Passing false accepts a FONT colour whose hexadecimal digits have no "#".
        if (name == "font" && n == "color" && ColorFromString(v, false, color)) p.SetAttribute(piColor, color);
        if (n == "align") p.SetAttribute(piTextAlign, LowerCopy(v));
      }
      if (name == "hr") {
        dump += Path(doc.Stack) + " | " + BoxDump(p) + "\n";
        // HR has no end tag, so its entry is closed at once; otherwise what follows would count as
        // its content.
        doc.Pop();
      } else if (name != "font" && name != "b" && name != "i" && name != "sup" && name != "sub") {
        // FONT, B, I, SUP and SUB write no box line; their effect shows in the lines of the text
        // runs inside them.
        dump += Path(doc.Stack) + " | " + BoxDump(p) + "\n";
      }
      continue;
    }
    const size_t next = html.find('<', i);
    std::string text = html.substr(i, next - i);
    // After the last tag next is npos, which takes the rest as text and ends the loop.
    i = next;
    const size_t a = text.find_first_not_of(" \n");
    if (a == std::string::npos || doc.Stack.Count() < 2) continue;  // blank, or the head's title
    text = text.substr(a, text.find_last_not_of(" \n") - a + 1);
    TProperties& top = doc.Stack.Top();
    // The property holds a string once an alignment is set; otherwise the line shows "-".
    const std::string align = std::holds_alternative<std::string>(top.Props[piTextAlign])
                                  ? std::get<std::string>(top.Props[piTextAlign])
                                  : "-";
    dump += Path(doc.Stack) + " | \"" + text + "\" " + FontDump(top) + " align=" + align + "\n";
  }
  return dump;
}

TEST(ResultDocumentStyle, CascadeOverAReport) {
  const std::string dump = Walk(ReportHtml());
  // If the file cannot be opened, the expected text is empty and the comparison fails. On a
  // difference the message prints the whole new dump.
  std::ifstream in(TestDataPath("htmlview/style/report_styles.txt"));
  std::stringstream expected;
  expected << in.rdbuf();
  EXPECT_EQ(dump, expected.str()) << "the cascade over the report changed:\n" << dump;
}

}  // namespace
