// A page of 2,000 form controls of every kind in a table: loading (parse,
// widgets, layout), a layout alone, one paint of the view, scrolling a page
// (which repaints and places the controls in view), and the memory a load
// holds.
#include <QCoreApplication>
#include <benchmark/benchmark.h>

#include <string>

#include "BenchSupport.h"
#include "HtmlPane.h"
#include "Streams.h"

namespace {
constexpr int Controls = 2000;
// Controls must stay a multiple of this: the page gets Controls / PerRow = 250 table rows, and the
// load case expects exactly 2,000 controls from them.
constexpr int PerRow = 8;  // one of each kind a row

// Built on the first call and kept, so later cases reuse the same text. The row number in each
// name keeps the controls distinct; each radio button is a group of its own.
const std::string& FormPage() {
  static const std::string page = [] {
    std::string html = "<form action=\"/x\"><table border=1>";
    for (int i = 0; i < Controls / PerRow; ++i) {
      const std::string n = std::to_string(i);
      html += "<tr><td><input name=e" + n + " value=\"value " + n + "\"></td><td><input type=password name=p" + n +
              "></td><td><input type=checkbox name=c" + n + " checked></td><td><input type=radio name=r" + n +
              "></td><td><select name=s" + n + "><option>one<option>two<option>three</select></td><td><select "
              "multiple size=3 name=m" + n + "><option>a<option>b<option>c<option>d</select></td><td><textarea "
              "name=t" + n + " rows=2 cols=12>text " + n + "</textarea></td><td><input type=submit value=\"Send " +
              n + "\"></td></tr>";
    }
    return html + "</table></form>";
  }();
  return page;
}

std::unique_ptr<THtmlPane> LoadedPane() {
  auto pane = std::make_unique<THtmlPane>();
  pane->resize(900, 700);
  pane->show();
  TMemoryStream stream(FormPage());
  pane->LoadFromMemoryStream(stream, "");
  QCoreApplication::processEvents();  // the shown window places its scroll bars
  return pane;
}

// Times creating and showing the pane as well as the load itself, since each pass starts from a
// new one.
void BM_FormsLoad(benchmark::State& state) {
  TPeakMemory peak;
  for (auto _ : state) {
    auto pane = LoadedPane();
    if (pane->SectionList->FormControls.size() != Controls) state.SkipWithError("controls missing");
    state.PauseTiming();
    pane.reset();  // freeing 2,000 widgets is not the load's
    state.ResumeTiming();
  }
  peak.Report(state);
}
BENCHMARK(BM_FormsLoad)->Unit(benchmark::kMillisecond);

void BM_FormsLayout(benchmark::State& state) {
  auto pane = LoadedPane();
  for (auto _ : state) pane->Relayout();
}
BENCHMARK(BM_FormsLayout)->Unit(benchmark::kMillisecond);

void BM_FormsPaint(benchmark::State& state) {
  auto pane = LoadedPane();
  for (auto _ : state) {
    // repaint() draws at once, where update() would only queue a paint that Qt may merge with
    // others.
    pane->PaintPanel->repaint();
    QCoreApplication::processEvents();
  }
}
BENCHMARK(BM_FormsPaint)->Unit(benchmark::kMillisecond);

void BM_FormsScrollPage(benchmark::State& state) {
  auto pane = LoadedPane();
  const int page = pane->PaintPanel->height();
  // The largest scroll position: the document's height less the one view that stays visible.
  const int last = pane->DocumentHeight - page;
  if (last <= page) state.SkipWithError("the page does not scroll");
  int y = 0;
  for (auto _ : state) {
    // Steps a full page and returns to the top when the next step would pass the end. With page
    // 700 and last 2000, y runs 700, 1400, 0, so each pass really moves the view.
    y = y + page > last ? 0 : y + page;
    pane->SetVerticalPosition(y);
    pane->PaintPanel->repaint();
    QCoreApplication::processEvents();
    if (pane->GetVerticalPosition() != y) {
      state.SkipWithError("did not scroll");
      // SkipWithError does not leave a range-for loop by itself.
      break;
    }
  }
  state.counters["pages"] = double(last / page);
}
BENCHMARK(BM_FormsScrollPage)->Unit(benchmark::kMillisecond);

void BM_FormsHeld(benchmark::State& state) {
  TPeakMemory held;
  auto pane = LoadedPane();
  for (auto _ : state) benchmark::DoNotOptimize(pane.get());
  held.ReportHeld(state, "held_MB");
}
// The load happens before the loop, so one pass is enough; a fixed count also keeps the library
// from calling the function again to find one.
BENCHMARK(BM_FormsHeld)->Iterations(1);
}  // namespace
