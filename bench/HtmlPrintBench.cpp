// Counting and printing the pages of a long report: the result document of
// 20,000 result-log lines (the viewer's report benchmark's, replayed into
// the result document as the main window does), laid out in the viewer,
// its pages counted (a layout at the printer's width and a pass over every
// page that measures text without drawing it) and printed into a PDF file.
// Loading the report on the screen is shown beside them for scale.
#include <benchmark/benchmark.h>

#include <QApplication>
#include <QPageSize>
#include <QPrinter>
#include <filesystem>
#include <memory>
#include <string>
#include <unistd.h>

#include "BenchSupport.h"
#include "HtmlPane.h"
#include "HtmlViewReport.h"
#include "QtPrinter.h"
#include "Streams.h"
#include "ViewerParser.h"

namespace {

constexpr int ReportLines = 20000;

std::string ReportHtml() {
  TTextTable doc;
  doc.SetFilename("data.csv");
  return ResultDocumentHtml(LongResultLog(ReportLines), doc);
}

// The viewer with the report, and the program's printer writing a PDF file.
struct TReport {
  std::string Html = ReportHtml();
  THtmlPane Pane;
  QPrinter Device{QPrinter::HighResolution};
  std::unique_ptr<TQtPrinter> Printer;
  std::string File =
      (std::filesystem::temp_directory_path() / (std::to_string(getpid()) + "-quill_htmlprint_bench.pdf")).string();
  TReport() {
    Pane.resize(900, 700);
    Device.setOutputFormat(QPrinter::PdfFormat);
    Device.setOutputFileName(QString::fromStdString(File));
    Device.setPageSize(QPageSize(QPageSize::A4));
    Printer = std::make_unique<TQtPrinter>(Device);
    SetPrinter(Printer.get());
    Load();
  }
  void Load() {
    TMemoryStream stream(Html);
    Pane.LoadFromMemoryStream(stream, "");
  }
};

TReport& Report() { return BenchFixture<TReport>(); }

void BM_LoadReportOnScreen(benchmark::State& state) {
  TReport& r = Report();
  TPeakMemory peak;
  for (auto _ : state) r.Load();
  peak.Report(state);
  state.counters["height"] = r.Pane.DocumentHeight;
}
BENCHMARK(BM_LoadReportOnScreen)->Unit(benchmark::kMillisecond)->Iterations(3);

void BM_CountPrintPages(benchmark::State& state) {
  TReport& r = Report();
  TPeakMemory peak;
  int pages = 0;
  double ratio = 0;
  for (auto _ : state) pages = r.Pane.CountPrintPages(ratio);
  peak.Report(state);
  state.counters["pages"] = pages;
}
BENCHMARK(BM_CountPrintPages)->Unit(benchmark::kMillisecond)->Iterations(3);

void BM_PrintPagesToPdf(benchmark::State& state) {
  TReport& r = Report();
  double ratio = 0;
  const int pages = r.Pane.CountPrintPages(ratio);
  TPeakMemory peak;
  for (auto _ : state) r.Pane.PrintPages(1, pages);
  peak.Report(state);
  state.counters["pages"] = r.Pane.PrintPageNumber;
  state.counters["pdf_MB"] = static_cast<double>(std::filesystem::file_size(r.File)) / (1 << 20);
}
BENCHMARK(BM_PrintPagesToPdf)->Unit(benchmark::kMillisecond)->Iterations(3);

}  // namespace

int main(int argc, char** argv) {
  qputenv("QT_QPA_PLATFORM", "offscreen");
  QApplication app(argc, argv);
  InstallDocumentParser();
  benchmark::Initialize(&argc, argv);
  benchmark::RunSpecifiedBenchmarks();
  SetPrinter(nullptr);
  DropBenchFixtures();
  benchmark::Shutdown();
  return 0;
}
