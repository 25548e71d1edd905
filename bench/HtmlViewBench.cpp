// Tokenizing 5 MB of report HTML, beside the floor (a plain pass over the
// same bytes) and Python's html.parser on the same text; and pathological
// inputs (an unclosed comment, a tag with many attributes), which must stay
// linear in their length.
//
// The viewer on a long report (20,000 result-log lines): parsing and laying
// it out at the width of a window, beside Qt's own rich-text layout of the
// same HTML (QTextDocument::setHtml and a layout at the same width) in the
// same run, each with its peak memory; and repainting one screen after a
// scroll, at the start, in the middle and at the end of short and long
// documents. Documents made to exhaust the viewer (a huge cell span, deep
// nesting) load like any other.
#include <benchmark/benchmark.h>

#include <QPixmap>
#include <cstdlib>

#include <cstdio>
#include <filesystem>
#include <fstream>
#include <memory>
#include <numeric>
#include <string>

#include "BenchSupport.h"
#include "HtmlPane.h"
#include "HtmlReader.h"
#include "HtmlViewCases.h"
#include "HtmlViewReport.h"
#include "Streams.h"
#include "TextTable.h"

namespace {

constexpr size_t TargetBytes = 5u << 20;

// The result document's HTML for a long log of analyses: headings,
// sentences with references, tables of results.
const std::string& ReportHtml() {
  static const std::string html = [] {
    TTextTable doc;
    doc.SetFilename("data.csv");
    std::string text;
    for (int a = 0; text.size() < TargetBytes; ++a) {
      for (int k = 0; k < 50; ++k, ++a) {
        doc.AddLine("Mann-Kendall trend test " + std::to_string(a));
        doc.AddLine("Variable: Total P (mg/L) & flow-adjusted, period 1990 to 2010");
        doc.BeginTable(1);
        doc.AddLine("Site~N~S~Tau~P~Slope~Lower~Upper");
        for (int r = 0; r < 20; ++r)
          doc.AddLine("Site " + std::to_string(r) + "~120~-345~-0.12~0.0312~-0.0041~-0.0082~0.0003");
        doc.EndTable();
      }
      auto stream = doc.HTMLStream();
      text = stream->DataString();
    }
    return text;
  }();
  return html;
}

int CountSymbols(const std::string& text) {
  THtmlReader reader;
  reader.Begin(text);
  int n = 0;
  do {
    reader.NextSymbol();
    ++n;
  } while (reader.Sym != sym::Eof);
  return n;
}

void BM_PlainPass(benchmark::State& state) {
  const std::string& text = ReportHtml();
  for (auto _ : state) {
    // The floor: every byte looked at once, as the reader does.
    unsigned sum = 0;
    for (unsigned char c : text) sum += c == '<' ? 1u : 0u;
    benchmark::DoNotOptimize(sum);
  }
  state.SetBytesProcessed(static_cast<int64_t>(state.iterations() * text.size()));
}
BENCHMARK(BM_PlainPass)->Unit(benchmark::kMillisecond);

void BM_TokenizeReport(benchmark::State& state) {
  const std::string& text = ReportHtml();
  int symbols = 0;
  for (auto _ : state) symbols = CountSymbols(text);
  state.counters["symbols"] = symbols;
  state.SetBytesProcessed(static_cast<int64_t>(state.iterations() * text.size()));
}
BENCHMARK(BM_TokenizeReport)->Unit(benchmark::kMillisecond);

void BM_PythonHtmlParser(benchmark::State& state) {
  const std::string& text = ReportHtml();
  const auto file = std::filesystem::temp_directory_path() / "quill_htmlview_bench.htm";
  std::ofstream(file, std::ios::binary) << text;
  const std::string command = std::string("/usr/bin/python3 ") + QUILL_BENCH_PEER + " " + file.string() + " 1";
  for (auto _ : state) {
    FILE* p = popen(command.c_str(), "r");
    double seconds = 0;
    int symbols = 0;
    if (!p || std::fscanf(p, "%lf %d", &seconds, &symbols) != 2) {
      if (p) pclose(p);
      state.SkipWithError("python3 with html.parser is not available");
      break;
    }
    pclose(p);
    state.SetIterationTime(seconds);
    state.counters["symbols"] = symbols;
  }
  state.SetBytesProcessed(static_cast<int64_t>(state.iterations() * text.size()));
  std::filesystem::remove(file);
}
BENCHMARK(BM_PythonHtmlParser)->UseManualTime()->Iterations(3)->Unit(benchmark::kMillisecond);

// A comment that never ends: read to the end once, then the parse error.
void BM_UnclosedComment(benchmark::State& state) {
  const std::string text = "<p>start<!-- " + std::string(static_cast<size_t>(state.range(0)), 'x');
  for (auto _ : state) {
    try {
      CountSymbols(text);
    } catch (const EParseError&) {
    }
  }
  state.SetBytesProcessed(static_cast<int64_t>(state.iterations() * text.size()));
  state.SetComplexityN(state.range(0));
}
BENCHMARK(BM_UnclosedComment)->RangeMultiplier(4)->Range(1 << 16, 1 << 22)->Complexity(benchmark::oN);

// One tag with n attributes.
void BM_ManyAttributes(benchmark::State& state) {
  std::string text = "<p";
  for (int i = 0; i < state.range(0); ++i) text += " a" + std::to_string(i) + "=\"v" + std::to_string(i) + "\"";
  text += ">x";
  for (auto _ : state) benchmark::DoNotOptimize(CountSymbols(text));
  state.SetBytesProcessed(static_cast<int64_t>(state.iterations() * text.size()));
  state.SetComplexityN(state.range(0));
}
BENCHMARK(BM_ManyAttributes)->RangeMultiplier(4)->Range(1 << 10, 1 << 16)->Complexity(benchmark::oN);

// --- The viewer on a long report ---------------------------------------------------------

constexpr int LongReportLines = 20000;
constexpr int ViewHeight = ReportViewHeight;

const std::string& LongReportHtml(int lines) { return ReportHtmlOf(LongResultLog, lines); }

// range(0) result-log lines: 20,000 and four times as many.
void BM_ViewerLoadLongReport(benchmark::State& state) {
  ViewerLoadCase(state, LongReportHtml(static_cast<int>(state.range(0))));
}
BENCHMARK(BM_ViewerLoadLongReport)->Arg(LongReportLines)->Arg(4 * LongReportLines)->Iterations(3)
    ->Unit(benchmark::kMillisecond);

// Qt's rich-text engine on the same HTML at the viewer's content width.
void BM_QTextDocumentLongReport(benchmark::State& state) {
  TextDocumentLoadCase(state, LongReportHtml(static_cast<int>(state.range(0))));
}
BENCHMARK(BM_QTextDocumentLongReport)->Arg(LongReportLines)->Arg(4 * LongReportLines)->Iterations(3)
    ->Unit(benchmark::kMillisecond);

// One screen painted after the view moved: range(0) result-log lines,
// range(1) the place (0 start, 1 middle, 2 end).
void BM_ViewerRepaintAfterScroll(benchmark::State& state) {
  const std::string& html = LongReportHtml(static_cast<int>(state.range(0)));
  auto pane = MakeReportViewer();
  TMemoryStream stream(html);
  pane->LoadFromMemoryStream(stream, "");
  const int top = static_cast<int>(static_cast<long long>(pane->GetVerticalMaximum()) * state.range(1) / 2);
  int step = 0;
  pane->PaintPanel->grab();  // fonts and caches made once, as on the screen
  const int layouts = pane->LayoutRuns;
  for (auto _ : state) {
    // Each paint at a new place, a page apart, so nothing is reused.
    pane->SetVerticalPosition(std::max(0, top - (++step % 4) * ViewHeight));
    QPixmap shot = pane->PaintPanel->grab();
    benchmark::DoNotOptimize(shot);
  }
  state.counters["doc_height_px"] = pane->DocumentHeight;
  // Scrolling must not lay the document out again.
  state.counters["layouts"] = pane->LayoutRuns - layouts;
}
BENCHMARK(BM_ViewerRepaintAfterScroll)
    ->ArgsProduct({{1000, LongReportLines}, {0, 1, 2}})
    ->Unit(benchmark::kMillisecond);

// Documents made to exhaust the viewer, loaded as the Results page loads a
// report: one cell spanning two billion columns (and rows), rows of cells
// that span past each other, 200,000 nested DIVs around a line of text
// and 200,000 nested lists.
// Each must load in well under a second and a few tens of MB at most,
// whatever their numbers say.
void BM_ViewerLoadHugeSpan(benchmark::State& state) {
  ViewerLoadCase(state, "<table border=1><tr><td colspan=2000000000 rowspan=2000000000>a<td>b<tr><td>c</table>");
}
BENCHMARK(BM_ViewerLoadHugeSpan)->Unit(benchmark::kMillisecond);

// 1,000 rows of one cell spanning 1,000 columns and 1,000 rows (45 KB):
// each row's cell lands past the spans above, so the spans would cover a
// billion places. range(0) copies of that table in one document.
void BM_ViewerLoadSpanRows(benchmark::State& state) {
  std::string table = "<table border=1>";
  for (int r = 0; r < 1000; ++r) table += "<tr><td colspan=1000 rowspan=1000>" + std::to_string(r) + "</td></tr>\n";
  table += "</table>";
  std::string html;
  for (int copy = 0; copy < state.range(0); ++copy) html += table;
  ViewerLoadCase(state, html);
}
BENCHMARK(BM_ViewerLoadSpanRows)->Arg(1)->Arg(40)->Unit(benchmark::kMillisecond);

// 73 small tables (45 KB), each a row of ten cells spanning 1,000 columns
// and every row below, then 25 empty rows: each alone asks for about as
// many fillers as the document may make in all.
void BM_ViewerLoadSmallSpanTables(benchmark::State& state) {
  std::string html;
  for (int t = 0; t < 73; ++t) {
    html += "<table border=1><tr>";
    for (int c = 0; c < 10; ++c) html += "<td colspan=1000 rowspan=1000>" + std::to_string(c) + "</td>";
    for (int r = 0; r < 25; ++r) html += "<tr></tr>";
    html += "</table>\n";
  }
  ViewerLoadCase(state, html);
}
BENCHMARK(BM_ViewerLoadSmallSpanTables)->Unit(benchmark::kMillisecond);

// A host that answers an include directive with 4 MB of text holding
// 200,000 directives of its own, each answered with a word.
void BM_ViewerLoadManyIncludes(benchmark::State& state) {
  std::string big;
  for (int i = 0; i < 200000; ++i) big += "<!--#word-->" + std::string(8, ' ');
  TPeakMemory peak;
  int height = 0;
  for (auto _ : state) {
    auto pane = MakeReportViewer();
    pane->OnInclude = [&big](THtmlPane&, const std::string& command, const std::vector<std::string>&,
                             std::string& text) { text = command == "all" ? big : std::string("w "); };
    TMemoryStream stream(std::string("<p>a<!--#all-->b</p>"));
    pane->LoadFromMemoryStream(std::move(stream), "");
    height = pane->DocumentHeight;
  }
  peak.Report(state);
  state.counters["height_px"] = height;
  state.counters["include_MB"] = static_cast<double>(big.size()) / (1 << 20);
}
BENCHMARK(BM_ViewerLoadManyIncludes)->Unit(benchmark::kMillisecond);

void BM_ViewerLoadDeepDivs(benchmark::State& state) {
  std::string html;
  for (int i = 0; i < 200000; ++i) html += "<div>";
  html += "deep";
  for (int i = 0; i < 200000; ++i) html += "</div>";
  ViewerLoadCase(state, html);
}
BENCHMARK(BM_ViewerLoadDeepDivs)->Unit(benchmark::kMillisecond);

// 200,000 nested lists of one item each: past the parser's deepest level
// the items stand side by side in the deepest list, below 512 blocks that
// each lay them out within their own width.
void BM_ViewerLoadDeepLists(benchmark::State& state) {
  std::string html;
  for (int i = 0; i < 200000; ++i) html += "<ul><li>x";
  ViewerLoadCase(state, html);
}
BENCHMARK(BM_ViewerLoadDeepLists)->Unit(benchmark::kMillisecond);

}  // namespace
