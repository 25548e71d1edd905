// The styles the viewer gives the result document's text, beside those
// headless Chromium computes for the same HTML (getComputedStyle, stored by
// tests/reference/htmlview/chromium_styles.py), and the property dump of
// the worked example against its fixture.
#include <gtest/gtest.h>

#include <cmath>
#include <fstream>
#include <map>
#include <sstream>

#include "Colors.h"
#include "ParserSupport.h"
#include "StyleFonts.h"

namespace {

std::string DataPath(const std::string& name) { return std::string(QUILL_TEST_DATA_DIR) + "/htmlview/" + name; }

std::string ReadFile(const std::string& name) {
  std::ifstream in(DataPath(name), std::ios::binary);
  std::ostringstream s;
  s << in.rdbuf();
  return s.str();
}

// What a character shows in: colour as "r,g,b", pixel size, bold, italic.
struct TCharStyle {
  char16_t Ch;
  std::string Color;
  int Px;
  bool Bold, Italic;
  std::string Text;  // the text it belongs to (Chromium's text node)
};

std::string Rgb(TColor c) {
  c = ColorToRGB(c) & 0xFFFFFF;
  return std::to_string(c & 0xFF) + "," + std::to_string((c >> 8) & 0xFF) + "," + std::to_string((c >> 16) & 0xFF);
}

bool Shown(char16_t c) { return c != u' ' && c != 0xA0 && c > 8; }

void CollectViewer(const TCellBasic& cell, std::vector<TCharStyle>& out) {
  for (const auto& s : cell.Sections) {
    if (auto* b = dynamic_cast<const TBlock*>(s.get())) {
      CollectViewer(*b->ContentCell, out);
      continue;
    }
    auto* t = dynamic_cast<const TSection*>(s.get());
    if (!t) continue;
    for (size_t i = 0; i < t->Text.size(); ++i) {
      if (!Shown(t->Text[i])) continue;
      int overhang = 0;
      const TFontObj* run = t->FontRuns.FontAt(static_cast<int>(i), overhang);
      const htmlview::TMyFont& f = run->RunFont();
      out.push_back({t->Text[i], Rgb(f.Color), -f.Height, (f.Style & fsBold) != 0, (f.Style & fsItalic) != 0, ""});
    }
  }
}

std::vector<TCharStyle> ReadChromium(const std::string& name) {
  std::vector<TCharStyle> out;
  std::istringstream in(ReadFile(name));
  std::string line;
  while (std::getline(in, line)) {
    std::vector<std::string> f;
    std::istringstream fields(line);
    for (std::string x; std::getline(fields, x, '\t');) f.push_back(x);
    if (f.size() < 6) continue;
    const int px = static_cast<int>(std::lround(std::stod(f[3])));
    for (char16_t c : Utf8ToWide(f[0]))
      if (Shown(c)) out.push_back({c, f[1], px, std::stoi(f[4]) >= 600, f[5] == "italic", f[0]});
  }
  return out;
}

// The differences between the viewer's and Chromium's style of each piece
// of text, one line per text and kind of difference.
std::vector<std::string> StyleDifferences(const std::string& page, const std::string& chromium) {
  TSectionList root;
  TDocumentDefaults defaults;
  defaults.Background = clWhite;
  root.SetDefaults(defaults);
  THtmlParser parser(root);
  parser.ParseHTML(ReadFile(page));
  std::vector<TCharStyle> ours;
  CollectViewer(root, ours);
  const std::vector<TCharStyle> theirs = ReadChromium(chromium);
  std::vector<std::string> diffs;
  if (ours.size() != theirs.size()) {
    diffs.push_back("characters: " + std::to_string(ours.size()) + " vs " + std::to_string(theirs.size()));
    return diffs;
  }
  for (size_t i = 0; i < ours.size(); ++i) {
    const TCharStyle &a = ours[i], &b = theirs[i];
    if (a.Ch != b.Ch) {
      diffs.push_back("text differs at " + b.Text);
      return diffs;
    }
    std::string d;
    if (a.Color != b.Color) d += " color " + a.Color + "/" + b.Color;
    if (a.Px != b.Px) d += " px " + std::to_string(a.Px) + "/" + std::to_string(b.Px);
    if (a.Bold != b.Bold) d += a.Bold ? " bold/normal" : " normal/bold";
    if (a.Italic != b.Italic) d += a.Italic ? " italic/normal" : " normal/italic";
    if (!d.empty() && (diffs.empty() || diffs.back() != b.Text + ":" + d)) diffs.push_back(b.Text + ":" + d);
  }
  return diffs;
}

// Colours, sizes, weights and slants of the text outside tables agree
// with Chromium's (the samples are the result documents with their tables
// taken out: table cells are compared by the table tests) but where the
// viewer means to differ: its default sheet draws SUP and SUB at 75 % of
// the text's size, where Chromium's "smaller" gives 83 %.
TEST(ElementStyles, ResultDocumentTextMatchesChromium) {
  EXPECT_EQ(StyleDifferences("result_worked_text.htm", "chromium_worked_text.txt"),
            std::vector<std::string>{"2: px 10/11"});
  EXPECT_EQ(StyleDifferences("result_data_text.htm", "chromium_data_text.txt"),
            (std::vector<std::string>{"4: px 10/11"}));
}

// One line per element the parse opened, in order, with the values it
// closed with: tag and class, font, colours, text alignment, and the box
// values margin, border and padding (top right bottom left) resolved in a
// 600-pixel-wide box.
std::string PropertyDump(const std::string& html) {
  TSectionList root;
  root.SetDefaults(TDocumentDefaults());
  THtmlParser parser(root);
  std::map<int, size_t> slot;
  std::vector<std::string> lines;
  parser.OnElement = [&](const TProperties& props, bool opened) {
    if (props.PropTag == "br") return;
    if (opened) {
      slot[props.ID] = lines.size();
      lines.emplace_back();
      return;
    }
    TProperties& p = const_cast<TProperties&>(props);
    const ThtFontInfo f = p.GetFontInfo();
    TBoxProps raw;
    p.GetBoxProps(raw);
    TBoxValues v;
    v.fill(0);
    int autos = 0;
    GetBoxValues(raw, 600, 600, p.EmSize, p.ExSize, v, autos);
    int top = 0, bottom = 0;
    bool topDefault = false, bottomDefault = false;
    p.GetVMargins(600, top, topDefault, bottom, bottomDefault);
    std::ostringstream s;
    s << props.PropTag << (props.PropClass.empty() ? "" : "." + props.PropClass) << ": " << f.iName << " "
      << f.iSize << "pt" << (f.iStyle & fsBold ? " bold" : "") << (f.iStyle & fsItalic ? " italic" : "")
      << " color " << Rgb(f.iColor);
    const TColor bg = p.GetBackgroundColor();
    if (bg != clNone) s << " background " << Rgb(bg);
    if (const std::string* align = std::get_if<std::string>(&p.Props[piTextAlign])) s << " align " << *align;
    s << " margin " << top << (topDefault ? "*" : "") << " " << v[piMarginRight] << " " << bottom
      << (bottomDefault ? "*" : "") << " " << v[piMarginLeft];
    s << " border " << v[piBorderTopWidth] << " " << v[piBorderRightWidth] << " " << v[piBorderBottomWidth] << " "
      << v[piBorderLeftWidth];
    s << " padding " << v[piPaddingTop] << " " << v[piPaddingRight] << " " << v[piPaddingBottom] << " "
      << v[piPaddingLeft];
    lines[slot[props.ID]] = s.str();
  };
  parser.ParseHTML(html);
  std::string out;
  for (const std::string& l : lines) out += l + "\n";
  return out;
}

TEST(ElementStyles, WorkedExamplePropertyDump) {
  const std::string dump = PropertyDump(ReadFile("result_worked.htm"));
  const std::string expected = ReadFile("worked_properties.txt");
  EXPECT_EQ(dump, expected) << "new dump:\n" << dump;
}

}  // namespace
