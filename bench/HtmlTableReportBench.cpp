// A long report of trend results, each a small table, as users build it:
// the Mann-Kendall command run through the main window on 40 sites writes
// the result log once (9 lines and a table of 9 columns x 2 rows per
// site); its lines are repeated to 1,000, 5,000 and 20,000 lines, each copy
// with other numbers in its result rows.
//   BM_ReportReplay         the log replayed into the result document and
//                           written as HTML, as the Results page does;
//   BM_ReportViewerLoad     the viewer parsing and laying out that HTML at
//                           the width of a window, with its peak memory;
//   BM_ReportQTextDocument  Qt's rich-text layout of the same HTML;
//   BM_ResultsPageShown     what the user waits for after a result was
//                           added: the Results page rebuilt from the whole
//                           log and its first screen painted;
//   BM_ResultAddedByCommand the whole command adding 40 results to such a
//                           report (0 lines: to an empty one).
//
// With --dump=FILE [--lines=N] the program writes instead what the viewer
// made of the N-line report: the document height, each top-level section's
// place and a hash of every screen painted from the top to the bottom, so
// that a change meant to leave layout and painting alone can be checked
// against the dump of the code before it.
#include <benchmark/benchmark.h>

#include <QAction>
#include <QApplication>
#include <QImage>
#include <QListWidget>
#include <QTabWidget>
#include <QTemporaryDir>
#include <algorithm>
#include <cstdio>
#include <cstdlib>
#include <fstream>
#include <memory>
#include <ostream>
#include <string>
#include <typeinfo>

#include "BenchSupport.h"
#include "Blocks.h"
#include "HtmlPane.h"
#include "HtmlViewCases.h"
#include "HtmlViewReport.h"
#include "QuilloraneMain.h"
#include "SeasonDlg.h"
#include "SectionList.h"
#include "Streams.h"
#include "Table.h"
#include "TestModalUI.h"
#include "TrendDialogs.h"
#include "ViewerParser.h"

namespace {

constexpr int Sites = 40;
constexpr int Months = 240;  // 20 years of monthly samples per site

// The main window with a data set of Sites sites open and the Mann-Kendall
// command's answers scripted.
struct TMainWindow {
  QTemporaryDir Folder;
  TTestModalUI Ui;
  TMain Main;
  TMainWindow() {
    std::string text = "Site,Date,Value\n";
    char line[96];
    for (int s = 0; s < Sites; ++s)
      for (int m = 0; m < Months; ++m) {
        const double v = 10 + 0.01 * m * (s % 3 - 1) + 2 * Uniform(11, static_cast<uint64_t>(s) * Months + m);
        const int n = std::snprintf(line, sizeof line, "S%02d,15/%02d/%04d,%.3f\n", s, m % 12 + 1, 1990 + m / 12, v);
        text.append(line, static_cast<size_t>(n));
      }
    const std::string path = Folder.filePath("sites.csv").toStdString();
    WriteFileBytes(path, text);
    MannKendallDlg = new TMannKendallDlg();
    SeasonDlg = new TSeasonDlg();
    Ui.AnswerOpen(path);
    Main.OpenItem->trigger();
    Main.resize(1280, 1000);
    Main.show();
  }
  ~TMainWindow() {
    delete MannKendallDlg;
    delete SeasonDlg;
    MannKendallDlg = nullptr;
    SeasonDlg = nullptr;
  }
  // Value by Site: one result per site added to the log.
  void RunMannKendall() {
    Ui.AnswerModal([](TModalForm& form) {
      auto& d = static_cast<TMannKendallDlg&>(form);
      for (auto [name, button] :
           {std::pair{"Value", &TTrendOptionsDlg::YBtnClick}, {"Site", &TTrendOptionsDlg::GrpBtnClick}}) {
        auto items = d.VarList->findItems(name, Qt::MatchExactly);
        if (items.isEmpty()) continue;  // chosen in an earlier run
        d.VarList->clearSelection();
        items[0]->setSelected(true);
        (d.*button)();
      }
      return static_cast<int>(mrOk);
    });
    Main.MannKendalltrendtest1->trigger();
  }
  // The log holds the command's lines repeated to at least lineCount lines.
  void FillLog(int lineCount);
};

// Made on first use, closed before the application ends.
std::unique_ptr<TMainWindow> Window;

TMainWindow& MainWindow() {
  if (!Window) Window = std::make_unique<TMainWindow>();
  return *Window;
}

// The lines one run of the command writes for the Sites sites.
const TResultLogLines& CommandLines() {
  static const TResultLogLines lines = [] {
    TMainWindow& w = MainWindow();
    w.Main.ResultLog->Clear();
    w.RunMannKendall();
    TResultLogLines made;
    for (int i = 0; i < w.Main.ResultLog->Count(); ++i)
      made.emplace_back(w.Main.ResultLog->Kind(i), (*w.Main.ResultLog)[i]);
    return made;
  }();
  return lines;
}

// A result row of copy k of the command's lines: other numbers, as other
// data would give (the labels and the headings' texts repeat as they do).
std::string OtherNumbers(const std::string& row, uint64_t k) {
  std::string out;
  size_t from = 0;
  for (uint64_t field = 0;; ++field) {
    const size_t end = std::min(row.find('~', from), row.size());
    const std::string text = row.substr(from, end - from);
    char* stop = nullptr;
    const double v = std::strtod(text.c_str(), &stop);
    if (field > 0 && !text.empty() && *stop == '\0') {
      char number[32];
      std::snprintf(number, sizeof number, "%.4g", v * (0.5 + Uniform(k, field)));
      out += number;
    } else {
      out += text;
    }
    if (end == row.size()) return out;
    out += '~';
    from = end + 1;
  }
}

TResultLogLines TrendReportLog(int lineCount) {
  const TResultLogLines& one = CommandLines();
  TResultLogLines lines;
  for (uint64_t k = 0; !one.empty() && static_cast<int>(lines.size()) < lineCount; ++k)
    for (size_t i = 0; i < one.size(); ++i) {
      const bool resultRow = one[i].first == rlTableRow && i > 0 && one[i - 1].first == rlTableRow;
      lines.emplace_back(one[i].first, k > 0 && resultRow ? OtherNumbers(one[i].second, k) : one[i].second);
    }
  return lines;
}

void TMainWindow::FillLog(int lineCount) {
  const TResultLogLines lines = TrendReportLog(lineCount);
  Main.ResultLog->Clear();
  // The stored lines are escaped already.
  for (const auto& [kind, text] : lines)
    Main.ResultLog->Add(TReportLine::Markup(text), static_cast<TResultLineKind>(kind));
}

const std::string& TrendReportHtml(int lineCount) { return ReportHtmlOf(TrendReportLog, lineCount); }

void BM_ReportReplay(benchmark::State& state) {
  const TResultLogLines lines = TrendReportLog(static_cast<int>(state.range(0)));
  TTextTable doc;
  TPeakMemory peak;
  size_t bytes = 0;
  for (auto _ : state) bytes = ResultDocumentHtml(lines, doc).size();
  peak.Report(state);
  state.counters["lines"] = static_cast<double>(lines.size());
  state.counters["html_MB"] = static_cast<double>(bytes) / (1 << 20);
}

void BM_ReportViewerLoad(benchmark::State& state) {
  ViewerLoadCase(state, TrendReportHtml(static_cast<int>(state.range(0))));
}

void BM_ReportQTextDocument(benchmark::State& state) {
  TextDocumentLoadCase(state, TrendReportHtml(static_cast<int>(state.range(0))));
}

void BM_ResultsPageShown(benchmark::State& state) {
  TMainWindow& w = MainWindow();
  w.FillLog(static_cast<int>(state.range(0)));
  w.Main.MainPage->setCurrentWidget(w.Main.ResultSheet);
  TPeakMemory peak;
  for (auto _ : state) {
    w.Main.MainPageChange();
    QImage screen = w.Main.HtmlPane1->PaintPanel->grab().toImage();
    benchmark::DoNotOptimize(screen);
  }
  peak.Report(state);
  state.counters["lines"] = w.Main.ResultLog->Count();
  state.counters["height_px"] = w.Main.HtmlPane1->DocumentHeight;
}

// The whole Mann-Kendall command on the 40 sites added to a report of
// range(0) lines (0: the first results), as the user runs it: the analyses,
// the trend plots, and the Results page rebuilt from the whole log.
void BM_ResultAddedByCommand(benchmark::State& state) {
  TMainWindow& w = MainWindow();
  TPeakMemory peak;
  int layouts = 0;
  for (auto _ : state) {
    state.PauseTiming();
    w.FillLog(static_cast<int>(state.range(0)));
    w.Main.MainPage->setCurrentWidget(w.Main.ResultSheet);
    const int before = w.Main.HtmlPane1->LayoutRuns;
    state.ResumeTiming();
    w.RunMannKendall();
    layouts = w.Main.HtmlPane1->LayoutRuns - before;
  }
  peak.Report(state);
  state.counters["lines"] = w.Main.ResultLog->Count();
  state.counters["layouts"] = layouts;
}

void ReportSizes(benchmark::internal::Benchmark* b) {
  b->Arg(1000)->Arg(5000)->Arg(20000)->Unit(benchmark::kMillisecond);
}
BENCHMARK(BM_ReportReplay)->Apply(ReportSizes);
BENCHMARK(BM_ReportViewerLoad)->Apply(ReportSizes)->Iterations(2);
BENCHMARK(BM_ReportQTextDocument)->Apply(ReportSizes)->Iterations(2);
BENCHMARK(BM_ResultsPageShown)->Apply(ReportSizes)->Iterations(2);
BENCHMARK(BM_ResultAddedByCommand)->Arg(0)->Apply(ReportSizes)->Iterations(2);

// FNV-1a over the screen's pixels.
uint64_t ScreenHash(const QImage& image) {
  uint64_t h = 0xcbf29ce484222325ull;
  for (int y = 0; y < image.height(); ++y) {
    const uchar* row = image.constScanLine(y);
    for (qsizetype i = 0; i < image.bytesPerLine(); ++i) h = (h ^ row[i]) * 0x100000001b3ull;
  }
  return h;
}

void DumpSections(std::ostream& out, const TCellBasic& cell, int depth);

void DumpSection(std::ostream& out, const TSectionBase& s, int depth) {
  out << std::string(static_cast<size_t>(depth), ' ') << typeid(s).name() << " top " << s.LayoutTop << " flow "
      << s.FlowTop << ' ' << s.FlowBottom << ' ' << s.FlowHeight << " paint " << s.PaintBottom << ' '
      << s.PaintHeight << " text " << s.StartIndex << ' ' << s.Length << "\n";
  if (const auto* block = dynamic_cast<const TBlock*>(&s); block && block->ContentCell)
    DumpSections(out, *block->ContentCell, depth + 1);
  if (const auto* table = dynamic_cast<const ThtmlTable*>(&s)) {
    out << std::string(static_cast<size_t>(depth), ' ') << "columns";
    for (int w : table->ColumnWidths) out << ' ' << w;
    out << " rows";
    for (int h : table->RowHeights) out << ' ' << h;
    out << "\n";
    for (const auto& row : table->Rows)
      for (const auto& cell : row->Cells)
        if (cell && cell->Content) DumpSections(out, *cell->Content, depth + 1);
  }
}

void DumpSections(std::ostream& out, const TCellBasic& cell, int depth) {
  for (const auto& section : cell.Sections) DumpSection(out, *section, depth);
}

int DumpReport(const std::string& file, int lineCount) {
  std::ofstream out(file);
  const std::string& html = TrendReportHtml(lineCount);
  auto pane = MakeReportViewer();
  TMemoryStream stream(html);
  pane->LoadFromMemoryStream(stream, "");
  out << "lines " << lineCount << " html_bytes " << html.size() << " height " << pane->DocumentHeight << "\n";
  DumpSections(out, *pane->SectionList, 0);
  for (int top = 0;; top += ReportViewHeight / 2) {
    pane->SetVerticalPosition(top);
    out << "screen " << pane->GetVerticalPosition() << ' ' << ScreenHash(pane->PaintPanel->grab().toImage()) << "\n";
    if (pane->GetVerticalPosition() < top) break;
  }
  return out ? 0 : 1;
}

}  // namespace

int main(int argc, char** argv) {
  setenv("QT_QPA_PLATFORM", "offscreen", 0);
  QApplication app(argc, argv);
  InstallDocumentParser();
  std::string dump;
  int lines = 20000;
  for (int i = 1; i < argc; ++i) {
    const std::string arg = argv[i];
    if (arg.rfind("--dump=", 0) == 0) dump = arg.substr(7);
    else if (arg.rfind("--lines=", 0) == 0) lines = std::atoi(arg.c_str() + 8);
  }
  int result = 0;
  if (!dump.empty()) {
    result = DumpReport(dump, lines);
  } else {
    benchmark::Initialize(&argc, argv);
    if (benchmark::ReportUnrecognizedArguments(argc, argv)) return 1;
    benchmark::RunSpecifiedBenchmarks();
    benchmark::Shutdown();
  }
  Window.reset();
  return result;
}
