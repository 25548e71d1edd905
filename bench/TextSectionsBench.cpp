// Line breaking and painting of text sections: paragraphs of the prose a
// result log holds (sentences with numbers, a bold run and a link in
// each), laid out at a screen's width on a Qt canvas with the viewer's Qt
// font measurement, beside QTextDocument laying out and painting the same
// paragraphs from HTML in the same run. A single paragraph of growing
// length shows that breaking a section into lines stays linear.
#include <benchmark/benchmark.h>

#include <QGuiApplication>
#include <QTextDocument>
#include <map>
#include <memory>
#include <string>

#include "QtFontMeasurer.h"
#include "SectionList.h"
#include "StyleProperties.h"
#include "TextSection.h"
#include "Tokens.h"
#include "ViewerScreens.h"

namespace {

std::string Sentence(int i) {
  return "The seasonal Kendall test of total phosphorus at site " + std::to_string(i) +
         " found a monotonic trend of -0.0041 mg/L per year (tau = -0.12, p = 0.0312, n = 120), "
         "with the 95% confidence interval of the Sen slope from -0.0082 to 0.0003. ";
}

TokenObj Token(const std::string& text) {
  TokenObj t;
  const WideString w = Utf8ToWide(text);
  for (size_t i = 0; i < w.size(); ++i) t.AddWide(w[i], static_cast<int>(i));
  return t;
}

// Paragraphs as the element parser fills them: plain text, a bold run, a
// link, plain text again.
struct TViewerText {
  TSectionList Doc;
  TProperties Plain, Bold;
  TViewerText(int paragraphs, int sentences) {
    Plain.DefFontName = "Times New Roman";
    Bold.Inherit("b", Plain);
    Bold.Props[piFontWeight] = std::string("bold");
    TUrlTarget link;
    link.Url = "graph.htm";
    for (int p = 0; p < paragraphs; ++p) {
      auto s = std::make_unique<TSection>(&Doc, true, &Doc, nullptr, Plain, nullptr);
      for (int k = 0; k < sentences; ++k) {
        s->AppendToken(Token(Sentence(p + k)));
        s->StartFontRun(Bold);
        s->AppendToken(Token("Significant."));
        s->StartFontRun(Plain);
        s->AppendToken(Token(" See "));
        s->SetLink(sym::A, Plain, link);
        s->AppendToken(Token("the graph"));
        s->SetLink(sym::AEnd, Plain, TUrlTarget());
        s->AppendToken(Token(". "));
      }
      Doc.Add(std::move(s), 0);
    }
  }
};

std::string ParagraphsHtml(int paragraphs, int sentences) {
  std::string html = "<html><body>";
  for (int p = 0; p < paragraphs; ++p) {
    html += "<p>";
    for (int k = 0; k < sentences; ++k)
      html += Sentence(p + k) + "<b>Significant.</b> See <a href=\"graph.htm\">the graph</a>. ";
    html += "</p>";
  }
  return html + "</body></html>";
}

template <class T, class Make>
T& Cached(int n, Make make) {
  static std::map<int, std::unique_ptr<T>> items;
  auto& item = items[n];
  if (!item) item = make(n);
  return *item;
}

TViewerText& Paragraphs(int n) {
  return Cached<TViewerText>(n, [](int k) { return std::make_unique<TViewerText>(k, 1); });
}

QTextDocument& TextDocument(int n) {
  return Cached<QTextDocument>(n, [](int k) {
    auto d = std::make_unique<QTextDocument>();
    d->setDefaultFont(QFont("Liberation Serif", 12));
    d->setHtml(QString::fromStdString(ParagraphsHtml(k, 1)));
    return d;
  });
}

void ViewerLayout(benchmark::State& state) {
  const int n = static_cast<int>(state.range(0));
  TViewerText& text = Paragraphs(n);
  TScreen screen;
  int width = ScreenWidth, height = 0;
  for (auto _ : state) {
    int needed = 0, cursor = 0;
    height = text.Doc.LayoutContent(screen.Canvas, 0, width ^= 1, 0, 0, needed, cursor);
  }
  state.counters["height_px"] = height;
  state.SetItemsProcessed(state.iterations() * n);
  state.SetComplexityN(n);
}

void TextDocumentLayout(benchmark::State& state) {
  const int n = static_cast<int>(state.range(0));
  RelayoutTextDocument(state, TextDocument(n));
  state.SetItemsProcessed(state.iterations() * n);
  state.SetComplexityN(n);
}

// One screen after a scroll, screens running down the whole document.
void ViewerPaintScreen(benchmark::State& state) {
  TScreen screen;
  PaintScreens(state, Paragraphs(static_cast<int>(state.range(0))).Doc, screen);
}

void TextDocumentPaintScreen(benchmark::State& state) {
  PaintTextDocumentScreens(state, TextDocument(static_cast<int>(state.range(0))));
}

// One paragraph of n sentences: the cost of breaking it grows with n.
void ViewerLongParagraph(benchmark::State& state) {
  const int n = static_cast<int>(state.range(0));
  TViewerText& text = Cached<TViewerText>(n, [](int k) { return std::make_unique<TViewerText>(1, k); });
  TScreen screen;
  int width = ScreenWidth;
  for (auto _ : state) {
    int needed = 0, cursor = 0;
    text.Doc.LayoutContent(screen.Canvas, 0, width ^= 1, 0, 0, needed, cursor);
  }
  state.SetComplexityN(n);
}

}  // namespace

// A 20,000-line layout takes longer than the minimum time, so it would run
// once: five repetitions give its median.
BENCHMARK(ViewerLayout)->Arg(5000)->Arg(20000)->Unit(benchmark::kMillisecond)->Repetitions(5)->Complexity(benchmark::oN);
BENCHMARK(TextDocumentLayout)->Arg(5000)->Arg(20000)->Unit(benchmark::kMillisecond)->Repetitions(5)->Complexity(benchmark::oN);
BENCHMARK(ViewerPaintScreen)->Arg(20000)->Unit(benchmark::kMicrosecond);
BENCHMARK(TextDocumentPaintScreen)->Arg(20000)->Unit(benchmark::kMicrosecond);
BENCHMARK(ViewerLongParagraph)->Arg(100)->Arg(400)->Arg(1600)->Unit(benchmark::kMillisecond)
    ->Complexity(benchmark::oN);

int main(int argc, char** argv) {
  qputenv("QT_QPA_PLATFORM", "offscreen");
  QGuiApplication app(argc, argv);
  InstallQtFontMeasurer();
  benchmark::Initialize(&argc, argv);
  benchmark::RunSpecifiedBenchmarks();
  benchmark::Shutdown();
  return 0;
}
