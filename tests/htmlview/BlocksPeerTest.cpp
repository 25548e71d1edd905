// The viewer's block boxes beside a browser engine: the border boxes that
// headless Chromium gave for the same cases
// (tests/reference/htmlview/block_geometry.py). Cases marked "differs" are
// laid out otherwise on purpose; the test keeps those notes true as well.
#include <gtest/gtest.h>

#include <fstream>
#include <map>
#include <regex>
#include <sstream>

#include "BlocksSupport.h"

namespace {

std::string DataFile(const std::string& name) { return std::string(QUILL_TEST_DATA_DIR) + "/htmlview/blocks/" + name; }

// Expected is consulted only for cases that differ; the others are held to the browser's boxes.
struct TPeerCase {
  std::string Name, Html;
  bool Differs = false;
  std::map<std::string, std::string> Expected;  // id -> "left top width height"
};

// Each line starts with a keyword, and lines with any other first word are skipped. An "html" or
// "expect" line must follow a "case" line, because it fills in the last case added.
std::vector<TPeerCase> ReadCases() {
  std::vector<TPeerCase> cases;
  std::ifstream in(DataFile("geometry_cases.txt"));
  for (std::string line; std::getline(in, line);) {
    std::istringstream words(line);
    std::string word;
    words >> word;
    if (word == "case") {
      cases.emplace_back();
      std::string mark;
      words >> cases.back().Name >> mark;
      cases.back().Differs = mark == "differs";
    } else if (word == "html") {
      // Cuts off "html " and keeps the rest of the line as it stands, spaces included.
      cases.back().Html = line.substr(5);
    } else if (word == "expect") {
      std::string id, rest;
      words >> id;
      std::getline(words, rest);
      // The rest of the line still starts with the space after the id, and substr(1) drops it. An
      // id with nothing after it would throw here.
      cases.back().Expected[id] = rest.substr(1);
    }
  }
  return cases;
}

std::map<std::string, std::string> ReadBrowserBoxes() {
  std::map<std::string, std::string> boxes;  // "case id" -> box
  std::ifstream in(DataFile("chromium_blocks.txt"));
  for (std::string line; std::getline(in, line);) {
    std::istringstream words(line);
    std::string name, id, rest;
    words >> name >> id;
    std::getline(words, rest);
    boxes[name + " " + id] = rest.substr(1);
  }
  return boxes;
}

// Lays a case out and answers the border box of every block with an id.
std::map<std::string, std::string> ViewerBoxes(const std::string& html) {
  // The markup is scanned for tags only: text between them is ignored, and a tag whose attributes
  // are not all in double quotes is not matched. An "x" tag passes its h value to Text and opens
  // no block, so its closing tag must not call Close.
  TBlockDoc d;
  std::map<std::string, TBlock*> blocks;
  const std::regex tag(R"(<(/?)(\w+)((?:\s+\w+="[^"]*")*)>)"), attribute(R"lit((\w+)="([^"]*)")lit");
  for (std::sregex_iterator t(html.begin(), html.end(), tag), end; t != end; ++t) {
    // The attributes need a named string, since the inner iterator points into it while it runs.
    const std::string name = (*t)[2], attributes = (*t)[3];
    std::map<std::string, std::string> values;
    for (std::sregex_iterator a(attributes.begin(), attributes.end(), attribute); a != end; ++a)
      values[(*a)[1]] = (*a)[2];
    if (name == "x") {
      if ((*t)[1].length() == 0) d.Text(std::stoi(values["h"]));
    } else if ((*t)[1].length() > 0) {
      d.Close();
    } else {
      TBlock& b = d.Open(name, values["style"]);
      // The pointer is read after Layout, so the document must keep its blocks in place until
      // then.
      if (values.count("id")) blocks[values["id"]] = &b;
    }
  }
  d.Layout(600);
  std::map<std::string, std::string> boxes;
  for (const auto& [id, b] : blocks) {
    const TBoxValues& v = b->BoxValues;
    // InnerLeft and AnchorTop mark the content's corner, so padding and border are taken off to
    // reach the border box. The sizes add both sides: a content width of 100 with padding 10 and
    // border 2 on each side gives 124.
    int left = b->InnerLeft - v[piPaddingLeft] - v[piBorderLeftWidth];
    int top = b->AnchorTop - v[piPaddingTop] - v[piBorderTopWidth];
    const int width = b->ContentWidth + v[piPaddingLeft] + v[piPaddingRight] + v[piBorderLeftWidth] +
                      v[piBorderRightWidth];
    const int height = b->InnerBottom - b->AnchorTop + v[piPaddingTop] + v[piPaddingBottom] +
                       v[piBorderTopWidth] + v[piBorderBottomWidth];
    // The layout fields hold the position before the relative shift, so the offsets are added
    // here; the size is unaffected.
    if (b->PositionKind == posRelative) {
      left += b->LeftOffset;
      top += b->TopOffset;
    }
    std::ostringstream box;
    // A browser reports an all-zero rectangle for an element that has no box.
    if (b->NotDisplayed) box << "0 0 0 0";
    else box << left << " " << top << " " << width << " " << height;
    boxes[id] = box.str();
  }
  return boxes;
}

TEST(BlocksBesideABrowser, BorderBoxes) {
  const auto cases = ReadCases();
  const auto browser = ReadBrowserBoxes();
  // A data file that cannot be opened gives no cases, and without this check the loop would pass
  // having compared nothing.
  ASSERT_GE(cases.size(), 16u);
  for (const TPeerCase& c : cases) {
    const auto viewer = ViewerBoxes(c.Html);
    ASSERT_FALSE(viewer.empty()) << c.Name;
    for (const auto& [id, box] : viewer) {
      const auto peer = browser.find(c.Name + " " + id);
      // The lookup with at() further down relies on every viewer id having been found here.
      ASSERT_NE(peer, browser.end()) << c.Name << " " << id;
      if (!c.Differs) {
        EXPECT_EQ(box, peer->second) << c.Name << " " << id;
      } else {
        // A differing case needs an "expect" line for every id in its markup, or at() throws.
        EXPECT_EQ(box, c.Expected.at(id)) << c.Name << " " << id;
      }
    }
    if (c.Differs) {
      // One differing box is enough to keep the mark; if all of them match the browser, the test
      // fails.
      bool anyDiffers = false;
      for (const auto& [id, box] : viewer) anyDiffers |= box != browser.at(c.Name + " " + id);
      EXPECT_TRUE(anyDiffers) << c.Name << ": the browser now agrees; drop the note";
    }
  }
}

}  // namespace
