// A result table of up to 50,000 rows x 8 columns: laid out (the time must
// grow with the number of cells, no faster) and painted one screen at a
// time, beside QTextDocument laying out and painting the same table from
// its HTML in the same run.
//
// The viewer's table is built as the parser would build it: a table block
// holding the table, each cell holding one run of its text measured with
// the real fonts through the Qt canvas (the text itself is measured and
// drawn here by a small run of one word, so the figures are those of the
// table layout and not of line breaking).
#include <benchmark/benchmark.h>

#include <QGuiApplication>
#include <QTextDocument>
#include <map>
#include <memory>
#include <string>

#include "Attributes.h"
#include "BenchSupport.h"
#include "SectionList.h"
#include "StyleProperties.h"
#include "TableBlock.h"
#include "ViewerScreens.h"

namespace {

constexpr int Columns = 8;

std::string CellText(int row, int col) {
  static const char* words[Columns] = {"Site ", "120", "-345", "-0.12", "0.0312", "-0.0041", "-0.0082", "0.0003"};
  return col == 0 ? words[0] + std::to_string(row) : words[col];
}

// The HTML the result document writes for such a table.
std::string TableHtml(int rows) {
  std::string html = "<html><body><table border=1 CellSpacing=1 CellPadding=4 ><tr>";
  for (int c = 0; c < Columns; ++c) html += "<th class=\"tealtable\" > H" + std::to_string(c) + "</th>";
  html += "</tr>";
  for (int r = 0; r < rows; ++r) {
    html += "<tr>";
    for (int c = 0; c < Columns; ++c)
      html += std::string("<td class=\"") + (c == 0 ? "boldtable" : "bodytable") + "\" > " + CellText(r, c) + "</td>";
    html += "</tr>";
  }
  return html + "</table></body></html>";
}

// One word of text in a cell.
class TWordRun : public TSectionBase {
public:
  TWordRun(TSectionList* document, std::string text) : TSectionBase(document), Text(std::move(text)) {}
  std::string Text;
  int Width = -1;
  void MeasureWidths(TCanvas& canvas, int& minWidth, int& maxWidth) override {
    if (Width < 0) Width = canvas.TextWidth(Text);
    minWidth = maxWidth = Width;
  }
  int Layout(TCanvas& canvas, int x, int y, int originX, int originY, int availWidth, int availHeight,
             int blockHeight, IndentManager& indents, int& neededWidth, int& cursor) override {
    FlowHeight = canvas.TextHeight(Text);
    TSectionBase::Layout(canvas, x, y, originX, originY, availWidth, availHeight, blockHeight, indents, neededWidth,
                         cursor);
    Length = static_cast<int>(Text.size());
    cursor += Length;
    return FlowHeight;
  }
  int Paint(TCanvas& canvas, const TRect& clip, IndentManager& indents, int x, int originX, int originY) override {
    const int top = LayoutTop - Document->YOff;
    if (top < clip.Bottom && top + FlowHeight > clip.Top) canvas.TextOut(x, top, Text);
    return TSectionBase::Paint(canvas, clip, indents, x, originX, originY);
  }
};

TAttributeList TableAttributes() {
  TAttributeList list;
  const auto add = [&list](THtmlSymbol symbol, const std::string& value) {
    TAttribute a;
    a.Symbol = symbol;
    a.Value = value;
    a.Number = std::stoi(value);
    list.Add(a);
  };
  add(sym::Border, "1");
  add(sym::CellSpacing, "1");
  add(sym::CellPadding, "4");
  return list;
}

struct TViewerTable {
  TSectionList Doc;
  TProperties Props;
  explicit TViewerTable(int rows) {
    TAttributeList attributes = TableAttributes();
    auto table = std::make_unique<ThtmlTable>(&Doc, &Props, &attributes);
    for (int r = -1; r < rows; ++r) {
      auto row = std::make_unique<TCellList>(nullptr, nullptr);
      if (r < 0) row->RowKind = TCellList::rkHeader;
      for (int c = 0; c < Columns; ++c) {
        auto cell = std::make_unique<TCellObj>(&Doc, nullptr, nullptr, cvaMiddle);
        cell->Content->Add(std::make_unique<TWordRun>(&Doc, r < 0 ? "H" + std::to_string(c) : CellText(r, c)), 0);
        row->Add(std::move(cell));
      }
      table->AddRow(std::move(row));
    }
    Doc.Add(std::make_unique<TTableBlock>(&Doc, &attributes, std::move(table), &Doc, Props), 0);
  }
};

// Built once per size; the cases time layout and painting only.
TViewerTable& ViewerTable(int rows) {
  static std::map<int, std::unique_ptr<TViewerTable>> tables;
  auto& t = tables[rows];
  if (!t) t = std::make_unique<TViewerTable>(rows);
  return *t;
}

QTextDocument& TextDocument(int rows) {
  static std::map<int, std::unique_ptr<QTextDocument>> docs;
  auto& d = docs[rows];
  if (!d) {
    d = std::make_unique<QTextDocument>();
    d->setDefaultFont(QFont("Arial", 10));
    d->setHtml(QString::fromStdString(TableHtml(rows)));
  }
  return *d;
}

void ViewerLayout(benchmark::State& state) {
  const int rows = static_cast<int>(state.range(0));
  TViewerTable& t = ViewerTable(rows);
  TScreen screen("Arial", 10);  // the report's table font
  int height = 0;
  for (auto _ : state) {
    int needed = 0, cursor = 0;
    height = t.Doc.LayoutContent(screen.Canvas, 0, ScreenWidth, 0, 0, needed, cursor);
  }
  state.counters["height_px"] = height;
  state.SetItemsProcessed(state.iterations() * rows * Columns);
  state.SetComplexityN(rows);
}

void TextDocumentLayout(benchmark::State& state) {
  const int rows = static_cast<int>(state.range(0));
  RelayoutTextDocument(state, TextDocument(rows));
  state.SetItemsProcessed(state.iterations() * rows * Columns);
  state.SetComplexityN(rows);
}

void ViewerPaintScreen(benchmark::State& state) {
  TScreen screen("Arial", 10);
  PaintScreens(state, ViewerTable(static_cast<int>(state.range(0))).Doc, screen);
}

void TextDocumentPaintScreen(benchmark::State& state) {
  PaintTextDocumentScreens(state, TextDocument(static_cast<int>(state.range(0))));
}

}  // namespace

BENCHMARK(ViewerLayout)->Arg(5000)->Arg(10000)->Arg(25000)->Arg(50000)->Unit(benchmark::kMillisecond)
    ->Complexity(benchmark::oN);
BENCHMARK(TextDocumentLayout)->Arg(5000)->Arg(10000)->Arg(25000)->Arg(50000)->Unit(benchmark::kMillisecond)
    ->Complexity(benchmark::oN);
BENCHMARK(ViewerPaintScreen)->Arg(50000)->Unit(benchmark::kMicrosecond);
BENCHMARK(TextDocumentPaintScreen)->Arg(50000)->Unit(benchmark::kMicrosecond);

int main(int argc, char** argv) {
  qputenv("QT_QPA_PLATFORM", "offscreen");
  QGuiApplication app(argc, argv);
  benchmark::Initialize(&argc, argv);
  benchmark::RunSpecifiedBenchmarks();
  benchmark::Shutdown();
  return 0;
}
