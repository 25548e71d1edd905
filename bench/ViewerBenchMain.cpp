// The entry of the viewer's benchmark programs: the viewer needs a GUI
// application (no screen) and the document parser before any case runs.
#include <benchmark/benchmark.h>

#include <QApplication>
#include <cstdlib>

#include "ViewerParser.h"

int main(int argc, char** argv) {
  setenv("QT_QPA_PLATFORM", "offscreen", 0);
  QApplication app(argc, argv);
  InstallDocumentParser();
  benchmark::Initialize(&argc, argv);
  if (benchmark::ReportUnrecognizedArguments(argc, argv)) return 1;
  benchmark::RunSpecifiedBenchmarks();
  benchmark::Shutdown();
  return 0;
}
