// The GAM command end to end on 10 years of daily values (3,653 rows):
// DO on smooths of three predictors (3 df) and a 4-level factor, every one
// of the 15 subsets fitted, with the comparison table, the last model's
// report and its partial-effect graphs (BM_GamAllSubsetsCommand). BM_RPeer
// fits the same 15 models with R's gam package, the program's df mapped
// ((DF + 0.5) / 1.25) and its default convergence settings (R times itself;
// skipped without Rscript and the gam package).
#include <benchmark/benchmark.h>

#include <QAction>
#include <QApplication>
#include <QCheckBox>
#include <QListWidget>
#include <QPushButton>
#include <QRadioButton>
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <string>

#include "BenchSupport.h"
#include "DateTime.h"
#include "GamsDlg.h"
#include "MemorySettingsStore.h"
#include "QuilloraneMain.h"
#include "ResultLog.h"
#include "StartUp.h"
#include "Streams.h"
#include "TestModalUI.h"
#include "ui_GamsDlg.h"

namespace {
// Ten years of 365 days plus the leap days of 2000, 2004 and 2008: 3,650 + 3 = 3,653.
constexpr int Days = 3653;  // 2000-01-01 to 2009-12-31

const std::string& BenchFile() {
  static const std::string name = [] {
    const std::string path = (std::filesystem::temp_directory_path() / "quill_gam_bench_10y.csv").string();
    std::string text = "Site,Temp,Flow,Cond,DO\n";
    const char* sites[] = {"North", "East", "South", "West"};
    char line[128];
    for (int d = 0; d < Days; ++d) {
      const double temp = 12 + 8 * std::sin(2 * M_PI * d / 365.25) + 2 * Normal(41, d);
      // The exponential keeps the flow above zero, which the logarithm in the response below
      // needs.
      const double flow = std::exp(1 + 0.6 * Normal(42, d));
      const double cond = 200 + 50 * Uniform(43, d);
      const int site = d % 4;
      // Each predictor has a share in the response: temperature through a line and a sine, flow
      // through its logarithm, conductivity linearly, and the site as a step from 0 (North) to 0.9
      // (West).
      const double y = 12 - 0.25 * temp + 0.6 * std::sin(temp / 4) + 0.8 * std::log(flow) + 0.002 * cond +
                       0.3 * site + 0.4 * Normal(44, d);
      const int n = std::snprintf(line, sizeof line, "%s,%.2f,%.3f,%.1f,%.3f\n", sites[site], temp, flow, cond, y);
      text.append(line, static_cast<size_t>(n));
    }
    WriteFileBytes(path, text);
    return path;
  }();
  return name;
}

// The members' order matters: the settings are in place before the forms are made and, as
// destruction runs backwards, are released after them. The file name is queued before the Open
// action is triggered, because the dialog asks for it during that call.
struct TLoaded {
  TScopedMemorySettings Settings;
  TTestModalUI Ui;
  TApplicationForms Forms;
  TLoaded() {
    ResetSharedSettings();
    CreateStartupForms(Forms);
    Ui.AnswerOpen(BenchFile());
    Main->OpenItem->trigger();
  }
};

TLoaded& Loaded() { return BenchFixture<TLoaded>(); }

// Selects the item with exactly this text and makes it current. The selection is cleared first, so
// an unknown text leaves nothing selected.
void Select(QListWidget* list, const char* text) {
  list->clearSelection();
  for (int i = 0; i < list->count(); ++i)
    if (list->item(i)->text() == text) {
      list->item(i)->setSelected(true);
      list->setCurrentRow(i, QItemSelectionModel::Select);
    }
}

void BM_GamAllSubsetsCommand(benchmark::State& state) {
  TLoaded& l = Loaded();
  const TPeakMemory peak;
  for (auto _ : state) {
    // Emptied in each round, so the rows counted after the loop come from the last run alone.
    Main->ResultLog->Clear();
    l.Ui.AnswerModal([](TModalForm& form) {
      Ui::TGamsDlg& f = *static_cast<TGamsDlg&>(form).Form();
      // The script stands in for showing the form, so it calls the preparation and, further down,
      // the close query itself.
      form.BeforeShow();
      // The choices are made only once: a second click on the subsets box would switch it off
      // again.
      if (f.YList->count() == 0) {  // chosen in an earlier run
        Select(f.VarList, "DO");
        f.IncludeYBtn->click();
        for (const char* p : {"Temp", "Flow", "Cond", "Site"}) {
          Select(f.VarList, p);
          f.IncludeXbtn->click();
        }
        f.GaussBtn->click();
        f.AllSubsetsChk->click();
      }
      f.OKBtn->click();
      // A refused close is returned as a cancel.
      return form.CloseQuery(mrOk) ? int(mrOk) : int(mrCancel);
    });
    Main->GAMs1->trigger();
  }
  // Four predictors give 4 + 6 + 4 + 1 = 15 subsets, so fewer than 15 table rows, or any message
  // shown, counts as a failure.
  int rows = 0;
  for (int i = 0; i < Main->ResultLog->Count(); ++i) rows += Main->ResultLog->Kind(i) == rlTableRow;
  if (!l.Ui.Messages.empty() || rows < 15) state.SkipWithError("the command did not fit every subset");
  state.counters["rows"] = Days;
  peak.Report(state);
}
BENCHMARK(BM_GamAllSubsetsCommand)->Unit(benchmark::kMillisecond)->Iterations(3);

void BM_RPeer(benchmark::State& state) {
  // R builds the same subsets with combn for sizes 1 to 4. The df of 2.8 is (3 + 0.5) / 1.25. Only
  // the fitting loop is inside system.time, so starting R and reading the file are left out of the
  // printed seconds.
  const std::string script =
      "/usr/bin/Rscript -e 'suppressMessages(library(gam)); d <- read.csv(\"" + BenchFile() +
      "\"); ctl <- gam.control(epsilon = 1e-5, bf.epsilon = 1e-5, maxit = 30, bf.maxit = 40); "
      "terms <- c(\"s(Temp, df = 2.8)\", \"s(Flow, df = 2.8)\", \"s(Cond, df = 2.8)\", \"Site\"); "
      "subsets <- unlist(lapply(1:4, function(k) combn(4, k, simplify = FALSE)), recursive = FALSE); "
      "t <- system.time(for (s in subsets) { f <- gam(as.formula(paste(\"DO ~\", paste(terms[s], collapse = \" + \"))), "
      "data = d, control = ctl); deviance(f) }); cat(t[[\"elapsed\"]])' 2>/dev/null";
  double seconds = 0;
  for (auto _ : state) {
    // Error output is discarded, so a missing Rscript or package shows up here as output without a
    // number.
    FILE* p = popen(script.c_str(), "r");
    if (!p || std::fscanf(p, "%lf", &seconds) != 1) {
      if (p) pclose(p);
      state.SkipWithError("Rscript with the gam package is not available");
      return;
    }
    pclose(p);
  }
  // This counter is the figure to compare; the benchmark's own time also includes starting R.
  state.counters["R_ms"] = seconds * 1000;
}
BENCHMARK(BM_RPeer)->Iterations(1)->Unit(benchmark::kMillisecond);
}  // namespace

int main(int argc, char** argv) {
  // The 0 keeps a platform that is already set in the environment. It has to come before the
  // application object, which reads it.
  setenv("QT_QPA_PLATFORM", "offscreen", 0);
  QApplication app(argc, argv);
  benchmark::Initialize(&argc, argv);
  benchmark::RunSpecifiedBenchmarks();
  // The forms are widgets and must be gone before the application object is destroyed at the
  // return.
  DropBenchFixtures();
  return 0;
}
