// The result document rebuilt from a long result log, as at every
// activation of the Results page, and the outputs built from it.
#include <benchmark/benchmark.h>

#include <string>

#include "AllDefs.h"
#include "BenchSupport.h"
#include "ReportText.h"
#include "ResultLog.h"
#include "Streams.h"
#include "StringList.h"
#include "TextTable.h"

namespace {
// A log of n analyses, each a heading, two sentences and a 20-row table.
void FillLog(TStringList& log, int analyses) {
  for (int a = 0; a < analyses; ++a) {
    log.AddObject("Mann-Kendall trend test " + std::to_string(a) + HeadingSuffix, NewInteger(rlText));
    log.AddObject("Variable: " + EscapeReportText("Total P (mg/L)"), NewInteger(rlText));
    log.AddObject("Period 1990 to 2010, R{\\super 2} = 0.5", NewInteger(rlText));
    log.AddObject("BeginTable|1", NewInteger(rlTableStart));
    log.AddObject("Site~N~S~Tau~P~Slope+~Lower~Upper", NewInteger(rlTableRow));
    for (int r = 0; r < 20; ++r)
      log.AddObject("Site " + std::to_string(r) + "~120~-345~-0.12~0.0312~-0.0041~~-0.0082~0.0003",
                    NewInteger(rlTableRow));
    log.AddObject("EndTable", NewInteger(rlTableEnd));
  }
}

void BM_ReplayAndStream(benchmark::State& state) {
  TStringList log(true);
  FillLog(log, static_cast<int>(state.range(0)));
  TTextTable doc;
  doc.SetFilename("data.csv");
  const TPeakMemory memory;
  for (auto _ : state) {
    doc.Clear();
    ReplayResultLog(doc, log);
    benchmark::DoNotOptimize(doc.HTMLStream());
  }
  memory.Report(state);
  state.SetItemsProcessed(state.iterations() * log.Count());
}
BENCHMARK(BM_ReplayAndStream)->Arg(10)->Arg(100)->Arg(1000);

// The RTF document as written to a file or the clipboard, and the plain
// text converted from it, each timed on its own.
void BM_RtfAndPlainText(benchmark::State& state) {
  TStringList log(true);
  FillLog(log, static_cast<int>(state.range(0)));
  TTextTable doc;
  ReplayResultLog(doc, log);
  const TPeakMemory memory;
  for (auto _ : state) {
    benchmark::DoNotOptimize(doc.RtfText());
    benchmark::DoNotOptimize(doc.PlainText());
  }
  memory.Report(state);
  state.SetItemsProcessed(state.iterations() * log.Count());
}
BENCHMARK(BM_RtfAndPlainText)->Arg(10)->Arg(100)->Arg(1000);

void BM_RtfText(benchmark::State& state) {
  TStringList log(true);
  FillLog(log, static_cast<int>(state.range(0)));
  TTextTable doc;
  ReplayResultLog(doc, log);
  for (auto _ : state) benchmark::DoNotOptimize(doc.RtfText());
  state.SetItemsProcessed(state.iterations() * log.Count());
}
BENCHMARK(BM_RtfText)->Arg(10)->Arg(100)->Arg(1000);

}  // namespace

BENCHMARK_MAIN();
