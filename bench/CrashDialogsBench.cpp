// Crash to visible dialog: the helper process is started, reads the dialog
// data, shows the short (or detailed) dialog, which is answered at once by
// its script, and writes the choices back. Offscreen, so the figure is the
// program's own cost, not a window manager's.
#include <benchmark/benchmark.h>

#include <cstdlib>

#include "ui/ModuleOptions.h"
#include "ui/qt/HelperProcess.h"

using namespace crashreport;

namespace {

void RunHelper(benchmark::State& state, uint8_t kind) {
  ::setenv("QT_QPA_PLATFORM", "offscreen", 1);
  ::setenv("DEROROLOG_DIALOG_SCRIPT", "escape", 1);
  TDeroroModuleOptions options("");
  TCrashDialogData data;
  FillDialogOptions(data, options);
  data.ExceptionMessage = "Access violation at address 0000555555561234.";
  data.GeneralText = std::string(20000, 'x');
  for (auto _ : state) {
    data.DialogKindInForce = kind;
    if (!RunDialogsInHelper(QUILL_PROGRAM, data, {})) state.SkipWithError("the helper did not run");
  }
}

void BM_HelperShortDialog(benchmark::State& state) { RunHelper(state, 2); }
BENCHMARK(BM_HelperShortDialog)->Unit(benchmark::kMillisecond);
void BM_HelperDetailedDialog(benchmark::State& state) { RunHelper(state, 3); }
BENCHMARK(BM_HelperDetailedDialog)->Unit(benchmark::kMillisecond);

}  // namespace

BENCHMARK_MAIN();
