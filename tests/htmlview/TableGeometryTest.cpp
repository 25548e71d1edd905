// Result tables laid out by the viewer beside a browser engine's layout of
// the same tables (tests/reference/htmlview/table_geometry.py wrote the
// browser's cell rectangles). Cells hold blocks of fixed size, so the two
// compare table layout alone.
#include <gtest/gtest.h>

#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <fstream>
#include <map>
#include <sstream>

#include "TableBlock.h"
#include "TableSupport.h"

namespace {

// Reads hand-written table cases and a browser's cell rectangles from two text files, then checks
// each case against the browser. ReadCases fills these structs, and the test builds each one
// through TTableFixture, wraps the table in a block, lays it out and paints it. Both sides become
// text, one line per row, matched by a key of case name, row and cell. A case also says whether
// the two sides should agree, so known differences are checked too.
struct TGeometryCase {
  std::string Name;
  bool Same = true;
  std::string Reason;
  std::string Table;
  struct TCell {
    int W, H;
    std::string Attributes;
  };
  std::vector<std::vector<TCell>> Rows;
};

std::string DataPath(const std::string& name) {
  return std::string(QUILL_TEST_DATA_DIR) + "/htmlview/tables/" + name;
}

// Each line adds to the latest case or row, so "case" must come before "table" and "row", and
// "row" before its "td" or "th" lines; back() on an empty vector is undefined.
std::vector<TGeometryCase> ReadCases() {
  std::vector<TGeometryCase> cases;
  std::ifstream in(DataPath("geometry_cases.txt"));
  std::string line;
  while (std::getline(in, line)) {
    if (line.empty() || line[0] == '#') continue;
    std::istringstream words(line);
    std::string word;
    words >> word;
    std::string rest;
    std::getline(words, rest);
    if (!rest.empty() && rest[0] == ' ') rest.erase(0, 1);
    if (word == "case") {
      TGeometryCase c;
      std::istringstream r(rest);
      std::string kind;
      r >> c.Name >> kind;
      // Any word other than "same" marks a case expected to differ. The rest of the line, leading
      // space included, is the reason.
      c.Same = kind == "same";
      std::getline(r, c.Reason);
      cases.push_back(c);
    } else if (word == "table") {
      cases.back().Table = rest;
    } else if (word == "row") {
      cases.back().Rows.emplace_back();
    } else if (word == "td" || word == "th") {
      TGeometryCase::TCell cell{};
      std::istringstream r(rest);
      std::string size;
      r >> size;
      std::getline(r, cell.Attributes);
      std::sscanf(size.c_str(), "%dx%d", &cell.W, &cell.H);
      cases.back().Rows.back().push_back(cell);
    }
  }
  return cases;
}

// "<case> <row> <cell>" -> rectangle rounded to whole pixels.
std::map<std::string, TRect> ReadBrowserCells() {
  std::map<std::string, TRect> cells;
  std::ifstream in(DataPath("chromium_cells.txt"));
  std::string name;
  int r, c;
  double left, top, width, height;
  while (in >> name >> r >> c >> left >> top >> width >> height) {
    const int l = static_cast<int>(std::lround(left)), t = static_cast<int>(std::lround(top));
    // Edges are rounded rather than sizes, so neighbours sharing an edge still meet: left 10.4 and
    // width 20.3 give 10 to 31, 21 wide, though 20.3 alone rounds to 20.
    cells[name + " " + std::to_string(r) + " " + std::to_string(c)] =
        Rect(l, t, static_cast<int>(std::lround(left + width)), static_cast<int>(std::lround(top + height)));
  }
  return cells;
}

std::string RectText(const TRect& r) {
  return std::to_string(r.Left) + "," + std::to_string(r.Top) + " " + std::to_string(r.Width()) + "x" +
         std::to_string(r.Height());
}

TEST(TableGeometry, ResultTablesBesideABrowser) {
  const auto browser = ReadBrowserCells();
  const auto cases = ReadCases();
  ASSERT_FALSE(cases.empty());
  for (const TGeometryCase& c : cases) {
    TTableFixture f(c.Table);
    for (const auto& row : c.Rows) {
      f.Row();
      for (const auto& cell : row) f.Cell(cell.W, cell.W, cell.H, cell.Attributes);
    }
    // Into a table block, as the parser puts it, on a page 800 wide.
    TProperties props;
    TAttributeList attributes = MakeAttributes(c.Table);
    // Ownership moves from the document to the block, but the object stays the same, so f.Table
    // still points to it below.
    std::unique_ptr<ThtmlTable> table(static_cast<ThtmlTable*>(f.Doc.Sections[0].release()));
    f.Doc.Sections.clear();
    f.Doc.Add(std::make_unique<TTableBlock>(&f.Doc, &attributes, std::move(table), &f.Doc, props), 0);
    int needed = 0, cursor = 0;
    f.Doc.LayoutContent(f.Canvas, 0, 800, 0, 0, needed, cursor);
    f.Doc.PaintContent(f.Canvas, Rect(0, 0, 800, 2000), 800, 0, 0, 0, 0);

    std::string ours, theirs;
    for (size_t r = 0; r < f.Table->Rows.size(); ++r) {
      int k = 0;
      for (auto& cell : f.Table->Rows[r]->Cells) {
        if (!cell || cell->IsFiller()) continue;
        // k counts real cells only, not grid columns: a cell standing right of a row span's filler
        // is cell 0 of its row.
        const std::string key = c.Name + " " + std::to_string(r) + " " + std::to_string(k++);
        const auto it = browser.find(key);
        ASSERT_NE(it, browser.end()) << key;
        ours += RectText(cell->Content->CellRect) + "  ";
        theirs += RectText(it->second) + "  ";
      }
      ours += "\n";
      theirs += "\n";
    }
    if (getenv("QUILL_SHOW_GEOMETRY")) std::printf("%s\nviewer:\n%sbrowser:\n%s", c.Name.c_str(), ours.c_str(), theirs.c_str());
    // A case marked as differing fails once the two layouts agree.
    if (c.Same)
      EXPECT_EQ(ours, theirs) << c.Name;
    else
      EXPECT_NE(ours, theirs) << c.Name << " was to differ:" << c.Reason;
  }
}

}  // namespace
