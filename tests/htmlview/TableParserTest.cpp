// Table and map parsing: rows, cells, implicit rows, row groups, COL and
// COLGROUP elements, captions, content outside cells, nesting, and MAP.
#include <gtest/gtest.h>

#include <functional>

#include "ElementParser.h"
#include "SectionList.h"
#include "TableBlock.h"
#include "TableParseSupport.h"
#include "TableParser.h"
#include "TestCanvas.h"

namespace {

struct TParsed {
  TSectionList Root;
  std::vector<std::pair<std::string, std::string>> CellAligns;  // tag, text-align as closed
  explicit TParsed(const std::string& html) {
    THtmlParser parser(Root);
    parser.OnElement = [this](const TProperties& p, bool opened) {
      if (opened || (p.PropTag != "td" && p.PropTag != "th")) return;
      const std::string* a = std::get_if<std::string>(&p.Props[piTextAlign]);
      CellAligns.emplace_back(p.PropTag, a ? *a : "");
    };
    parser.ParseHTML(html);
  }
};

// Rows as "kind:cells" ("0:2 1:2 2:1"), cells counted as parsed.
std::string RowShape(const ThtmlTable& t) {
  std::string s;
  for (auto& r : t.Rows) s += (s.empty() ? "" : " ") + std::to_string(r->RowKind) + ":" + std::to_string(r->Count());
  return s;
}

TEST(TableParser, RowsCellsAndImplicitRows) {
  struct TCase {
    const char* Html;
    const char* Shape;
  } cases[] = {
      {"<table><tr><td>a<td>b<tr><td>c</table>", "1:2 1:1"},
      // A cell straight after TABLE starts a row of its own.
      {"<table><td>a</td><td>b</td></table>", "1:2"},
      {"<table><tr><td>a</td></tr><td>b</table>", "1:1 1:1"},
      // Row groups: a header when it comes first, footers after the body
      // wherever they stand.
      {"<table><thead><tr><td>h</td></tr></thead><tfoot><tr><td>f</td></tr></tfoot><tbody><tr><td>b</td></tr>"
       "<tr><td>c</td></tr></tbody></table>",
       "0:1 1:1 1:1 2:1"},
      // Inside an open cell the row-group tags are ignored.
      {"<table><thead><tr><td>h</thead><tfoot><tr><td>f</table>", "0:1 0:1"},
      {"<table><tr><td>b</tr><thead><tr><td>late</table>", "1:1 1:1"},
      {"<table></table>", ""},
  };
  for (const TCase& c : cases) {
    TParsed p(c.Html);
    auto tables = Tables(p.Root);
    ASSERT_EQ(tables.size(), 1u) << c.Html;
    EXPECT_EQ(RowShape(*tables[0]), c.Shape) << c.Html;
  }
}

TEST(TableParser, CaptionsAndTheBlocksAroundTheTable) {
  {
    TParsed p("<table id=t1><caption align=bottom>Table 1</caption><tr><td>x</table>");
    TTableAndCaptionBlock* whole = nullptr;
    Walk(p.Root, [&](TSectionBase& s, int) {
      if (!whole) whole = dynamic_cast<TTableAndCaptionBlock*>(&s);
    });
    ASSERT_TRUE(whole);
    EXPECT_FALSE(whole->CaptionOnTop);
    ASSERT_EQ(whole->ContentCell->Count(), 2);
    EXPECT_EQ(whole->ContentCell->Sections[0].get(), whole->TableBlock);
    EXPECT_EQ(whole->ContentCell->Sections[1].get(), whole->CaptionBlock);
    EXPECT_TRUE(whole->TableBlock->InCaptionBlock);
  }
  {
    TParsed p("<table><tr><td>x</table>");
    bool captionBlock = false, tableBlock = false;
    Walk(p.Root, [&](TSectionBase& s, int) {
      captionBlock = captionBlock || dynamic_cast<TTableAndCaptionBlock*>(&s);
      tableBlock = tableBlock || dynamic_cast<TTableBlock*>(&s);
    });
    EXPECT_FALSE(captionBlock);
    EXPECT_TRUE(tableBlock);
  }
}

TEST(TableParser, ContentBetweenRowsGoesAboveTheTable) {
  TParsed p("<body><table><tr>stray<td>cell</td></tr></table></body>");
  // The stray text is a section of the cell the table stands in, before it.
  int strayDepth = -1, tableDepth = -1, order = 0, strayAt = -1, tableAt = -1;
  Walk(p.Root, [&](TSectionBase& s, int depth) {
    ++order;
    if (dynamic_cast<TTableBlock*>(&s) && tableAt < 0) {
      tableAt = order;
      tableDepth = depth;
    } else if (!dynamic_cast<TBlock*>(&s) && !dynamic_cast<ThtmlTable*>(&s) && s.Length >= 0 && strayAt < 0 &&
               tableAt < 0) {
      strayAt = order;
      strayDepth = depth;
    }
  });
  ASSERT_GE(tableAt, 0);
  ASSERT_GE(strayAt, 0);
  EXPECT_LT(strayAt, tableAt);
  EXPECT_EQ(strayDepth, tableDepth);
}

TEST(TableParser, ColAndColgroupElements) {
  {
    TParsed p("<table><col span=500 width=20><tr><td>a</table>");
    auto t = Tables(p.Root);
    ASSERT_EQ(t.size(), 1u);
    // The COL columns were read (and dropped at initialisation).
    EXPECT_EQ(t[0]->ColumnSpecs.size(), 100u);
  }
  {
    TParsed p("<table><tr><td>a</td><col width=20><td>b</table>");
    EXPECT_TRUE(Tables(p.Root)[0]->ColumnSpecs.empty());
  }
  {
    TParsed p("<table><colgroup width=30% align=right><col><col align=center width=40></colgroup>"
              "<tr><td>a<td>b<td>c</table>");
    auto& specs = Tables(p.Root)[0]->ColumnSpecs;
    ASSERT_EQ(specs.size(), 2u);
    EXPECT_EQ(specs[0].ColWidth, 300);
    EXPECT_TRUE(specs[0].WidthIsPercent);
    EXPECT_EQ(specs[0].Align, "right");
    EXPECT_EQ(specs[1].ColWidth, 40);
    EXPECT_EQ(specs[1].Align, "center");
  }
}

TEST(TableParser, CellAlignment) {
  TParsed p("<table><col align=right><col><tr><th>h<td>d<td align=center>c"
            "<tr><td align=center>e</table>"
            "<table><tr><th>x<td>y</table>");
  // TH centred, TD left, a COL's alignment unless the cell has its own.
  std::vector<std::pair<std::string, std::string>> expected = {
      {"th", "right"}, {"td", "left"}, {"td", "center"}, {"td", "center"}, {"th", "center"}, {"td", "left"}};
  EXPECT_EQ(p.CellAligns, expected);
}

// COL columns count up to 1000 however many COL elements a table has; a
// cell spanning every row below keeps its COL column taken in each of them.
TEST(TableParser, ColumnSpecsAreBoundedAndRowSpansKeepTheirColumns) {
  std::string html = "<table><col align=right>";
  for (int i = 0; i < 20; ++i) html += "<col span=100 align=center>";
  html += "<tr><td rowspan=65534>a<td>b<tr><td>c<tr><td>d</table>";
  TParsed p(html);
  auto t = Tables(p.Root);
  ASSERT_EQ(t.size(), 1u);
  EXPECT_EQ(t[0]->ColumnSpecs.size(), size_t{MaxColumnSpecs});
  std::vector<std::pair<std::string, std::string>> expected = {
      {"td", "right"}, {"td", "center"}, {"td", "center"}, {"td", "center"}};
  EXPECT_EQ(p.CellAligns, expected);
}

// A page of small tables whose spans each fill most of a table's share of
// fillers: a row of ten cells spanning 1000 columns and every row below,
// then 25 empty rows. The tables of a document, those an include brings
// and those nested in cells too, share one budget; every table keeps its
// cells, and a document read anew has the whole budget again.
TEST(TableParser, TheTablesOfADocumentShareOneBudgetOfFillers) {
  std::string spanTable = "<table><tr>";
  for (int c = 0; c < 10; ++c) spanTable += "<td colspan=1000 rowspan=1000>x</td>";
  for (int r = 0; r < 25; ++r) spanTable += "<tr></tr>";
  spanTable += "</table>\n";
  const std::string included = spanTable + "<table><tr><td>" + spanTable + "</td></tr></table>";
  struct TCount {
    size_t Tables = 0, Cells = 0, Fillers = 0;
    int FirstColumns = 0;  // of the first table
  };
  const auto parseAndCount = [&](TSectionList& root) {
    TParseEvents events;
    events.OnInclude = [&](const std::string&, const std::vector<std::string>&, std::string& text) {
      text = included;
    };
    root.Clear();
    root.SetDefaults(TDocumentDefaults());
    THtmlParser parser(root);
    parser.ParseHTML(spanTable + spanTable + "<!--#more-->" + spanTable, events);
    TCount n;
    for (ThtmlTable* t : Tables(root)) {
      t->Initialize();
      ++n.Tables;
      if (n.Tables == 1) n.FirstColumns = t->ColumnCount;
      for (auto& row : t->Rows)
        for (auto& c : row->Cells) (c->IsFiller() ? n.Fillers : n.Cells) += 1;
    }
    return n;
  };
  TSectionList root;
  for (int load = 0; load < 2; ++load) {
    const TCount n = parseAndCount(root);
    EXPECT_EQ(n.Tables, 6u) << load;
    EXPECT_EQ(n.Cells, 5 * 10 + 1u) << load;
    EXPECT_LE(n.Fillers, MaxSpanFillers) << load;
    // The first table still spans all it asks for: its grid keeps
    // 26 x 9,001 - 10 fillers (the last cell's 999 columns that only
    // fillers reach are dropped).
    EXPECT_GE(n.Fillers, 26 * 9001 - 10u) << load;
    EXPECT_EQ(n.FirstColumns, 9001) << load;
  }
}

TEST(TableParser, NowrapYieldsToAPixelWidth) {
  TParsed p("<table><tr><td nowrap width=100>a b c d</td><td nowrap width=50%>a b c d</td>"
            "<td nowrap>a b c d</td></table>");
  auto t = Tables(p.Root);
  ASSERT_EQ(t.size(), 1u);
  TTestCanvas canvas;
  std::vector<bool> wraps;
  for (auto& c : t[0]->Rows[0]->Cells) {
    int mn = 0, mx = 0;
    c->Content->MeasureWidths(canvas, mn, mx);
    wraps.push_back(mn < mx);
  }
  EXPECT_EQ(wraps, (std::vector<bool>{true, false, false}));
}

// Cells paint the border colours and styles of their style: one solid
// colour on every side as a frame, a side's own colour over the border
// colour, and the print copy the same.
TEST(TableParser, CellBordersPaintTheColoursAndStylesOfTheirStyle) {
  TParsed p("<table cellspacing=0 cellpadding=0><tr>"
            "<td style=\"border: 1px solid #ff0000\">a</td>"
            "<td style=\"border: 2px dashed #00ff00; border-top-color: #0000ff; border-left-style: dotted\">b</td>"
            "<td style=\"border-style: solid; border-width: 1px\">c</td></tr></table>");
  TSectionList printDoc;
  std::unique_ptr<TSectionBase> copy = p.Root.Sections.front()->CreateCopy(&printDoc);
  printDoc.Add(std::move(copy), 0);
  for (TSectionList* doc : {&p.Root, &printDoc}) {
    TTestCanvas canvas;
    int needed = 0, cursor = 0;
    doc->LayoutContent(canvas, 0, 300, 200, 0, needed, cursor);
    canvas.Calls.clear();
    doc->PaintContent(canvas, Rect(0, 0, 300, 200), 300, 0, 0, 0, 0);
    EXPECT_EQ(canvas.Dump(),
              "Clip 0,0,10,20\nText 1,14 \"a\" font=/12/0/000000/h-16 brush=clear align=24\nNoClip\n"
              "FillRect 0,0,10,1 brush=0000FF\nFillRect 0,19,10,20 brush=0000FF\n"
              "FillRect 0,0,1,20 brush=0000FF\nFillRect 9,0,10,20 brush=0000FF\n"
              "Clip 10,0,22,20\nText 12,14 \"b\" font=/12/0/000000/h-16 brush=clear align=24\nNoClip\n"
              "Polyline 11,19 11,1 pen=00FF00/2\nPolyline 11,1 21,1 pen=FF0000/2\n"
              "Polyline 21,1 21,19 11,19 pen=00FF00/2\n"
              "Clip 22,0,32,20\nText 23,14 \"c\" font=/12/0/000000/h-16 brush=clear align=24\nNoClip\n"
              "FillRect 22,0,32,1 brush=000000\nFillRect 22,19,32,20 brush=000000\n"
              "FillRect 22,0,23,20 brush=000000\nFillRect 31,0,32,20 brush=000000\n")
        << (doc == &printDoc ? "print copy" : "document");
  }
}

TEST(TableParser, DeepNestingIsFlattened) {
  std::string html;
  for (int i = 0; i < 12; ++i) html += "<table><tr><td>";
  html += "deep";
  for (int i = 0; i < 12; ++i) html += "</td></tr></table>";
  html += "<table><tr><td>sibling</table>";
  TParsed p(html);
  int maxNesting = 0;
  std::function<void(TCellBasic&, int)> nest = [&](TCellBasic& cell, int level) {
    for (auto& s : cell.Sections) {
      if (auto* b = dynamic_cast<TBlock*>(s.get())) nest(*b->ContentCell, level);
      if (auto* t = dynamic_cast<ThtmlTable*>(s.get())) {
        maxNesting = std::max(maxNesting, level + 1);
        for (auto& row : t->Rows)
          for (auto& c : row->Cells)
            if (c && c->Content) nest(*c->Content, level + 1);
      }
    }
  };
  nest(p.Root, 0);
  EXPECT_EQ(maxNesting, MaxTableNesting);
  // The sibling after the flattened tables is a table of its own again.
  EXPECT_EQ(Tables(p.Root).size(), static_cast<size_t>(MaxTableNesting) + 1);
}

TEST(TableParser, ImageMaps) {
  TParsed p("<map name=m1><area shape=rect coords=0,0,10,10 href=a.htm><area shape=circle coords=20,20,5 "
            "href=b.htm></map><map name=open><area coords=1,1,2,2 href=c><b><i><u>text");
  ASSERT_EQ(p.Root.ImageMaps.size(), 1u);
  EXPECT_EQ(p.Root.ImageMaps[0]->MapName, "M1");
  EXPECT_EQ(p.Root.ImageMaps[0]->AreaCount(), 2);
}

}  // namespace

namespace {
// A document that ended inside a comment in a cell left the parser adding
// its last text to the freed cell.
TEST(TableParser, ACommentLeftOpenInACellKeepsTheTable) {
  TParsed p("<table><tr><td>a<td><table><tr><td>inner<!-- never closed");
  auto tables = Tables(p.Root);
  ASSERT_EQ(tables.size(), 2u);
  EXPECT_EQ(RowShape(*tables[0]), "1:2");
  EXPECT_EQ(RowShape(*tables[1]), "1:1");
}
}  // namespace
