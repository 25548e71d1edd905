// The viewer's cascade and colour reader beside a browser engine: the
// computed colours and font sizes that headless Chromium reported for the
// same sheets and elements (tests/reference/htmlview/computed_styles.py).
// Cases marked "differs" are where the viewer intentionally computes
// otherwise; the test keeps those notes true as well.
#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <fstream>
#include <map>
#include <sstream>

#include "CssValues.h"
#include "StyleTestDoc.h"
#include "Tolerance.h"

namespace {

// Empty fields are kept so that column numbers stay put: "a,,b" split by "," gives "a", "" and
// "b". An empty string gives one empty part, so the result has a first element whatever the input.
// sep must not be empty, or from would never advance.
std::vector<std::string> Split(const std::string& s, const std::string& sep) {
  std::vector<std::string> parts;
  size_t from = 0;
  for (size_t at; (at = s.find(sep, from)) != std::string::npos; from = at + sep.size())
    parts.push_back(s.substr(from, at - from));
  parts.push_back(s.substr(from));
  return parts;
}

std::string TrimmedCopy(const std::string& s) {
  const size_t a = s.find_first_not_of(" \t\r\n");
  if (a == std::string::npos) return "";
  return s.substr(a, s.find_last_not_of(" \t\r\n") - a + 1);
}

// A file that can't be opened records a failure and yields an empty list, which also makes the
// callers' closing counts fail. Lines are returned untrimmed, and "#" marks a remark only in the
// first column.
std::vector<std::string> DataLines(const std::string& file) {
  std::ifstream in(TestDataPath("htmlview/style/" + file));
  EXPECT_TRUE(in.good()) << file;
  std::vector<std::string> lines;
  for (std::string line; std::getline(in, line);)
    if (!TrimmedCopy(line).empty() && line[0] != '#') lines.push_back(line);
  return lines;
}

// clNone is caught first because it is no colour to take channels from. The rest is compared as
// text with the browser's columns, so the format must match exactly, as in "255,0,0".
std::string Rgb(TColor c) {
  if (c == clNone) return "none";
  return std::to_string(GetRValue(c)) + "," + std::to_string(GetGValue(c)) + "," + std::to_string(GetBValue(c));
}

// "tag.b.a#id" opened the way the element parser does: classes sorted and
// joined by ".".
TProperties& Open(TStyleTestDoc& doc, const std::string& step) {
  std::string tag = step, id;
  if (const size_t hash = tag.find('#'); hash != std::string::npos) {
    id = tag.substr(hash + 1);
    tag.erase(hash);
  }
  // The id is already cut off: "p.b.a#x" has become "p.b.a", which gives tag "p" and classes
  // "a.b".
  std::vector<std::string> parts = Split(tag, ".");
  tag = parts[0];
  std::vector<std::string> classes(parts.begin() + 1, parts.end());
  std::sort(classes.begin(), classes.end());
  std::string cls;
  for (const std::string& c : classes) cls += (cls.empty() ? "" : ".") + c;
  return doc.Push(tag, cls, id);
}

TEST(BrowserPeer, ComputedColoursAndFontSizes) {
  // Keyed by case id; columns 1 to 5 hold text colour, background, pixel size, weight and font
  // style, so each line needs six fields.
  std::map<std::string, std::vector<std::string>> browser;
  for (const std::string& line : DataLines("chromium_computed.txt")) {
    const auto f = Split(line, "\t");
    browser[f[0]] = f;
  }
  int same = 0, differing = 0;
  for (const std::string& line : DataLines("computed_cases.txt")) {
    const auto f = Split(line, " | ");
    ASSERT_EQ(f.size(), 4u) << line;
    const std::string id = TrimmedCopy(f[0]);
    ASSERT_TRUE(browser.count(id)) << id;
    const auto& b = browser[id];
    TStyleTestDoc doc(TrimmedCopy(f[1]));
    TProperties* p = nullptr;
    // Each step is pushed onto the same document, so p ends at the last element of the path, the
    // one compared.
    for (const std::string& step : Split(TrimmedCopy(f[2]), "/")) p = &Open(doc, step);
    const ThtFontInfo font = p->GetFontInfo();
    // Points to pixels at 96 dpi: 12 points give 16 pixels.
    const double px = font.iSize * 96 / 72;
    const bool sizeSame = std::fabs(px - std::stod(b[3])) < 0.01;
    const bool colorSame = Rgb(font.iColor) == b[1];
    const bool bgSame = Rgb(p->GetBackgroundColor()) == b[2];
    const bool boldSame = ((font.iStyle & fsBold) != 0) == (std::stoi(b[4]) >= 600);
    const bool italicSame = ((font.iStyle & fsItalic) != 0) == (b[5] == "italic");
    const bool allSame = sizeSame && colorSame && bgSame && boldSame && italicSame;
    const std::string detail = id + ": viewer " + Rgb(font.iColor) + " bg " + Rgb(p->GetBackgroundColor()) + " " +
                               std::to_string(px) + "px, browser " + b[1] + " bg " + b[2] + " " + b[3] + "px";
    if (TrimmedCopy(f[3]) == "same") {
      EXPECT_TRUE(allSame) << detail;
      ++same;
    } else {
      // One mismatch among the five properties is enough to keep the note true.
      EXPECT_FALSE(allSame) << "noted as differing, but agrees: " << detail;
      ++differing;
    }
  }
  // Keeps the test from passing on empty or shortened data: at least 16 agreeing and 11 differing
  // cases must have run.
  EXPECT_GT(same, 15);
  EXPECT_GT(differing, 10);
}

TEST(BrowserPeer, EveryColourNameAsTheBrowserReadsIt) {
  int names = 0;
  for (const std::string& line : DataLines("chromium_colors.txt")) {
    const auto f = Split(line, "\t");
    TColor color = clNone;
    ASSERT_TRUE(ColorFromString(f[0], true, color)) << f[0];
    EXPECT_EQ(Rgb(color), f[1]) << f[0];
    ++names;
  }
  EXPECT_EQ(names, 147);
}

}  // namespace
