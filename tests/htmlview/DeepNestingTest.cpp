// Documents built to exhaust the viewer: block elements nested far deeper
// than the parser descends, and cells spanning more columns or rows than a
// table takes. The nested documents are parsed, laid out and painted in a
// child process first, so one that runs the parser off the stack fails its
// test instead of ending the run.
#include <gtest/gtest.h>

#include <cstdlib>
#include <functional>
#include <string>

#include "ParserSupport.h"
#include "Table.h"
#include "TableBlock.h"
#include "TableParseSupport.h"
#include "TableParser.h"
#include "TestCanvas.h"

namespace {

std::string Repeat(const std::string& s, int n) {
  std::string out;
  out.reserve(s.size() * static_cast<size_t>(n));
  for (int i = 0; i < n; ++i) out += s;
  return out;
}

// What the viewer does with a document: parse, lay out, paint its top.
void ParseLayOutAndPaint(const std::string& html) {
  TParsedDocument doc(html);
  TTestCanvas canvas;
  int needed = 0, cursor = 0;
  doc.Root.LayoutContent(canvas, 0, 600, 400, 0, needed, cursor);
  doc.Root.PaintContent(canvas, Rect(0, 0, 600, 400), 600, 0, 0, 0, 0);
}

// The deepest nesting of blocks below the root, and the texts at that
// depth.
void Deepest(const TCellBasic& cell, int depth, int& deepest, std::string& texts) {
  for (const auto& s : cell.Sections) {
    if (auto* block = dynamic_cast<const TBlock*>(s.get())) {
      Deepest(*block->ContentCell, depth + 1, deepest, texts);
    } else if (auto* text = dynamic_cast<const TSection*>(s.get()); text && !SectionText(*text).empty()) {
      if (depth > deepest) texts.clear();
      if (depth >= deepest) {
        deepest = depth;
        texts += SectionText(*text);
      }
    }
  }
}

// The text of the body's last block when it is a paragraph ("" otherwise):
// where text after a nest that closed again goes.
std::string LastParagraphOfTheBody(const TSectionList& root) {
  const auto* body = root.Sections.empty() ? nullptr : dynamic_cast<const TBodyBlock*>(root.Sections.front().get());
  if (!body || body->ContentCell->Sections.empty()) return "";
  const auto* p = dynamic_cast<const TBlock*>(body->ContentCell->Sections.back().get());
  if (!p || p->TagAndClass.rfind("p", 0) != 0 || p->ContentCell->Sections.empty()) return "";
  const auto* text = dynamic_cast<const TSection*>(p->ContentCell->Sections.front().get());
  return text ? SectionText(*text) : "";
}

TEST(DeepNesting, ElementsBelowTheDepthLimitAreContentOfTheDeepestBlock) {
  // Each nest is closed again and followed by a paragraph.
  auto nest = [](const char* open, const char* close, int levels, const std::string& inner) {
    return Repeat(open, levels) + inner + Repeat(close, levels) + "<p>after";
  };
  struct TCase {
    std::string Html;
    int Depth;  // blocks below the root where the text ends up
    const char* Text;
  } cases[] = {
      // The body, then one block per level; the heading in the deepest
      // block is passed over, its text runs on in the block.
      {nest("<div>", "</div>", 200000, "deep <h2>heading</h2> words"), 1 + MaxBlockNesting, "deep heading words"},
      {nest("<blockquote>", "</blockquote>", 200000, "deep words"), 1 + MaxBlockNesting, "deep words"},
      // CENTER takes a level but makes no block.
      {nest("<center><div>", "</div></center>", 100000, "deep words"), 1 + MaxBlockNesting / 2, "deep words"},
      // A list and its item are a level each. An item start past the limit
      // closes the item before it, so each pair beyond it is one more item
      // of the deepest list.
      {nest("<ul><li>", "</li></ul>", 2000, "deep words"), 1 + MaxBlockNesting, "deep words"},
      {nest("<dl><dd>", "</dd></dl>", 2000, "deep words"), 1 + MaxBlockNesting, "deep words"},
      // A table past the limit is flattened into the deepest block.
      {nest("<div>", "</div>", 600, "<table><tr><td>deep </td><td>words</td></tr></table>"), 1 + MaxBlockNesting,
       "deep words"},
  };
  for (const TCase& c : cases) {
    const std::string start = c.Html.substr(0, 24);
    ASSERT_EXIT(
        {
          ParseLayOutAndPaint(c.Html);
          std::exit(0);
        },
        ::testing::ExitedWithCode(0), "")
        << start;
    TParsedDocument doc(c.Html);
    int deepest = 0;
    std::string texts;
    Deepest(doc.Root, 0, deepest, texts);
    EXPECT_EQ(deepest, c.Depth) << start;
    EXPECT_NE(texts.find(c.Text), std::string::npos) << start << texts.substr(0, 80);
    EXPECT_EQ(doc.Parser->BlockDepth, 0) << start;
    // What follows the nest is the body's again.
    EXPECT_EQ(LastParagraphOfTheBody(doc.Root), "after ") << start;
  }
}

TEST(DeepNesting, ANestAtTheLimitIsKeptWhole) {
  // MaxBlockNesting DIVs: every one is a block, and the end tags close them
  // in order, so the text after the nest is the body's again.
  const std::string html = Repeat("<div>", MaxBlockNesting - 1) + "<ul><li>x" +
                           Repeat("</div>", MaxBlockNesting - 1) + "<p>after";
  TParsedDocument doc(html);
  int deepest = 0;
  std::string texts;
  Deepest(doc.Root, 0, deepest, texts);
  EXPECT_EQ(deepest, 1 + MaxBlockNesting);  // the body, the DIVs, the list; the item is one too many
  EXPECT_EQ(texts, "x ");
  EXPECT_EQ(LastParagraphOfTheBody(doc.Root), "after ");
}

TEST(HugeSpans, ColumnAndRowSpansAreCapped) {
  // The caps hold before anything is set up: a span of two billion would
  // make two billion filler cells.
  struct TCase {
    const char* Attributes;
    int ColumnSpan, RowSpan;
  } cases[] = {
      {"colspan=2000000000 rowspan=2000000000", MaxColumnSpan, MaxRowSpan},
      {"colspan=1001 rowspan=65535", MaxColumnSpan, MaxRowSpan},
      {"colspan=1000 rowspan=65534", 1000, 65534},
      {"colspan=999 rowspan=3", 999, 3},
  };
  for (const TCase& c : cases) {
    TParsedDocument doc(std::string("<table><tr><td ") + c.Attributes + ">a<td>b<tr><td>c<td>d</table>");
    const std::vector<ThtmlTable*> tables = Tables(doc.Root);
    ASSERT_EQ(tables.size(), 1u);
    const TCellObj& cell = *tables[0]->Rows[0]->Cells[0];
    ASSERT_EQ(cell.ColumnSpan, c.ColumnSpan) << c.Attributes;
    ASSERT_EQ(cell.RowSpanCount, c.RowSpan) << c.Attributes;
  }
  // Laid out, the widest cell spans its 1000 columns and the next cell
  // stands in the column after them; the row span ends with the table.
  TParsedDocument doc("<table border=1><tr><td colspan=2000000000 rowspan=2000000000>a<td>b<tr><td>c</table>");
  TTestCanvas canvas;
  int needed = 0, cursor = 0;
  doc.Root.LayoutContent(canvas, 0, 600, 400, 0, needed, cursor);
  ThtmlTable& table = *Tables(doc.Root)[0];
  EXPECT_EQ(table.ColumnCount, MaxColumnSpan + 1);
  EXPECT_EQ(table.Rows[0]->Cells[0]->RowSpanCount, 2);
  // With COL elements the parser tracks the columns each row takes, for
  // every row a span reaches.
  TParsedDocument cols("<table><col><col><tr><td rowspan=2000000000 colspan=2000000000>a</table>");
  ASSERT_EQ(Tables(cols.Root).size(), 1u);
  EXPECT_EQ(Tables(cols.Root)[0]->Rows[0]->Cells[0]->ColumnSpan, 2);  // no more than the COLs give
}

}  // namespace
