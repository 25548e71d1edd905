#pragma once
// Cases the viewer's benchmarks share: a report's HTML loaded by the viewer
// as the Results page loads it, and the same HTML laid out by Qt's
// QTextDocument at the viewer's content width, each with its peak memory.
#include <benchmark/benchmark.h>

#include <QString>
#include <string>

#include "BenchSupport.h"
#include "HtmlViewReport.h"

inline void ViewerLoadCase(benchmark::State& state, const std::string& html) {
  TPeakMemory peak;
  int height = 0;
  for (auto _ : state) height = ViewerReportHeight(html);
  peak.Report(state);
  state.counters["height_px"] = height;
  state.counters["html_MB"] = static_cast<double>(html.size()) / (1 << 20);
  state.SetBytesProcessed(static_cast<int64_t>(state.iterations() * html.size()));
}

inline void TextDocumentLoadCase(benchmark::State& state, const std::string& html) {
  const QString text = QString::fromUtf8(html.data(), static_cast<qsizetype>(html.size()));
  TPeakMemory peak;
  double height = 0;
  for (auto _ : state) height = TextDocumentReportHeight(text);
  peak.Report(state);
  state.counters["height_px"] = height;
  state.SetBytesProcessed(static_cast<int64_t>(state.iterations() * html.size()));
}
