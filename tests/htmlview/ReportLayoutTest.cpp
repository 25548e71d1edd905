// The layout of a long result log (every kind of line the analyses write),
// loaded as the Results page loads it, written out box by box and line by
// line and compared with the layout recorded when this test was written.
// The layout's objects are kept compactly (shared fonts and box
// properties, cells with their content, ...): none of that may move a box.
#include <QApplication>
#include <QFontDatabase>
#include <cstdint>
#include <cstdio>
#include <filesystem>
#include <fstream>
#include <gtest/gtest.h>
#include <string>

#include "Blocks.h"
#include "HtmlPane.h"
#include "HtmlViewReport.h"
#include "Table.h"
#include "TextSection.h"
#include "ViewerParser.h"

namespace {

// Each pair starts with a space, so consecutive calls run together on one line: "top" and 5 append
// " top=5". The hash covers this text, so changing a label, the spacing or the order of the calls
// changes the recorded value though no box has moved.
void Put(std::string& out, const char* name, int value) {
  out += ' ';
  out += name;
  out += '=';
  out += std::to_string(value);
}

// Declared ahead because sections and cells nest: DumpSection and DumpCell call each other.
void DumpCell(std::string& out, const TCellBasic& cell, int depth);

void DumpSection(std::string& out, const TSectionBase& s, int depth) {
  out.append(2 * static_cast<size_t>(depth), ' ');
  // The name comes from the compiler's type information, so renaming a section class also changes
  // the hash.
  out += typeid(s).name();
  Put(out, "top", s.FlowTop);
  Put(out, "bottom", s.FlowBottom);
  Put(out, "paint", s.PaintBottom);
  Put(out, "height", s.FlowHeight);
  Put(out, "index", s.StartIndex);
  Put(out, "length", s.Length);
  Put(out, "anchor", s.AnchorTop);
  out += '\n';
  // The casts also match derived classes, which are written with their base's fields; a section of
  // any other kind gets only the common line above.
  if (auto* text = dynamic_cast<const TSection*>(&s)) {
    for (const LineRec& l : text->LineList) {
      out.append(2 * static_cast<size_t>(depth) + 2, ' ');
      Put(out, "first", l.FirstChar);
      Put(out, "count", l.Count);
      Put(out, "above", l.AboveSpace);
      Put(out, "below", l.BelowSpace);
      Put(out, "text", l.TextHeight);
      Put(out, "paint", l.PaintHeight);
      Put(out, "descent", l.LineDescent);
      Put(out, "x", l.StartOffset);
      Put(out, "usable", l.UsableWidth);
      Put(out, "gaps", l.GapCount);
      Put(out, "gapPixels", l.GapPixels);
      Put(out, "hyphen", l.Hyphen);
      out += '\n';
    }
  } else if (auto* block = dynamic_cast<const TBlock*>(&s)) {
    out.append(2 * static_cast<size_t>(depth) + 2, ' ');
    for (int v : block->BoxValues) Put(out, "box", v);
    Put(out, "content", block->ContentWidth);
    out += '\n';
    DumpCell(out, *block->ContentCell, depth + 1);
  } else if (auto* t = dynamic_cast<const ThtmlTable*>(&s)) {
    out.append(2 * static_cast<size_t>(depth) + 2, ' ');
    for (int w : t->ColumnWidths) Put(out, "column", w);
    for (int h : t->RowHeights) Put(out, "row", h);
    out += '\n';
    for (const auto& row : t->Rows)
      for (const auto& c : row->Cells) {
        // Empty places in a row write nothing, so the dump doesn't show at which index a cell
        // stood.
        if (!c || !c->Content) continue;
        out.append(2 * static_cast<size_t>(depth) + 2, ' ');
        Put(out, "cellWidth", c->SpanWidth);
        Put(out, "cellHeight", c->SpanHeight);
        Put(out, "shift", c->ContentShift);
        Put(out, "contentHeight", c->ContentHeight);
        out += '\n';
        // Two levels deeper, since the cell's own line already takes one: for a table at depth 0
        // the cell line is indented by 2 and its sections by 4.
        DumpCell(out, *c->Content, depth + 2);
      }
  }
}

void DumpCell(std::string& out, const TCellBasic& cell, int depth) {
  for (const auto& s : cell.Sections) DumpSection(out, *s, depth);
}

// Folds in one byte at a time, xor before multiply, so the order of the bytes counts. Overflow
// wraps, as defined for unsigned types, and unsigned char keeps bytes above 127 from being
// sign-extended.
uint64_t Fnv1a(const std::string& text) {
  uint64_t h = 1469598103934665603ull;
  for (unsigned char c : text) h = (h ^ c) * 1099511628211ull;
  return h;
}

// Recorded from the layout before its objects were made compact.
struct TRecorded {
  int Lines;
  int Height;
  uint64_t Hash;
};
constexpr TRecorded Recorded[] = {{20000, 502681, 5245437968202938103ull}};

TEST(ReportLayout, LongReportLaysOutAsRecorded) {
  // Line breaks and heights follow the font metrics, so with substitute fonts the recorded numbers
  // would mean nothing; the test is skipped then, not failed.
  if (!QFontDatabase::hasFamily("Liberation Serif") || !QFontDatabase::hasFamily("Liberation Sans"))
    GTEST_SKIP() << "the Liberation fonts are not installed (scripts/setup)";
  for (const TRecorded& r : Recorded) {
    auto pane = MakeReportViewer();
    TMemoryStream stream(ReportHtmlOf(LongResultLog, r.Lines));
    pane->LoadFromMemoryStream(stream, "");
    std::string dump;
    DumpCell(dump, *pane->SectionList, 0);
    const uint64_t hash = Fnv1a(dump);
    // Printed on success too, which gives the values to record after an intended change of layout.
    std::printf("%d lines: height %d, %zu bytes of layout, hash %llu\n", r.Lines, pane->DocumentHeight, dump.size(),
                static_cast<unsigned long long>(hash));
    // The document height isn't part of the dump, so it is compared on its own; a mismatch doesn't
    // stop the test, and the hash is still checked.
    EXPECT_EQ(pane->DocumentHeight, r.Height) << r.Lines;
    if (hash != r.Hash) {
      const auto file = std::filesystem::temp_directory_path() / ("report_layout_" + std::to_string(r.Lines) + ".txt");
      std::ofstream(file, std::ios::binary) << dump;
      ADD_FAILURE() << r.Lines << " lines: the layout differs from the recorded one; it is in " << file;
    }
  }
}

}  // namespace

int main(int argc, char** argv) {
  // Font queries and widgets need the application object, so it is made before any test runs.
  QApplication app(argc, argv);
  InstallDocumentParser();
  ::testing::InitGoogleTest(&argc, argv);
  return RUN_ALL_TESTS();
}
