/*
 * Runs the program from the splash screen to the exit code. ProgramMain shows the splash, has the
 * listed forms made, waits out the rest of the hold, then runs the message loop and frees the
 * forms. Each form is reached through a global variable that its factory sets and that is cleared
 * when the form is destroyed, while TApplicationForms holds the pointers used for freeing.
 * Exceptions that leave an event handler stop in notify.
 */
#include "StartUp.h"

#include "ExceptionLog.h"

#include <QWidget>
#include <exception>
#include <functional>

#include "AboutBox.h"
#include "AnalysisCommands.h"
#include "ColorPickers.h"
#include "ContourOptionsDlg.h"
#include "ContourPlotCommand.h"
#include "GamCommand.h"
#include "GamsDlg.h"
#include "SelModelDialog.h"
#include "Application.h"
#include "DetectDlg.h"
#include "EquivalenceDlg.h"
#include "EventDlg.h"
#include "FDRDlg.h"
#include "FilterDlg.h"
#include "FontTableDialog.h"
#include "GamOptionsDlg.h"
#include "GraphPages.h"
#include "HelpCommands.h"
#include "KruskalDlg.h"
#include "LoessCommands.h"
#include "LoessDlg.h"
#include "LADDlg.h"
#include "LSQDlg.h"
#include "PearsonDlg.h"
#include "PlotCommands.h"
#include "PlotDialogs.h"
#include "PolyDlg.h"
#include "PrintForms.h"
#include "RegressionCommands.h"
#include "RenameDlg.h"
#include "ScatterPlotCommand.h"
#include "SeasonDlg.h"
#include "SeasonalCommands.h"
#include "SeasonalDialogs.h"
#include "SetDecimalPlaces.h"
#include "ModalUI.h"
#include "QuilloraneMain.h"
#include "Splashscreen.h"
#include "StatisticsDlg.h"
#include "TrendCommands.h"
#include "TrendDialogs.h"
#include "ZoomGraph.h"

namespace {
struct TStartupForm {
  const char* Variable;
  std::function<QWidget*()> Create;
};

template <class TForm>
std::function<QWidget*()> Make(TForm*& variable) {
  return [&variable]() -> QWidget* {
    // The assignment follows the constructor, so code run inside it cannot yet reach the form
    // through the variable; if it throws, the variable keeps its old value.
    variable = new TForm();
    // The variable never outlives its form.
    QObject::connect(variable, &QObject::destroyed, [&variable]() { variable = nullptr; });
    return variable;
  };
}

// The start-up forms in creation order (the main window first). Forms whose
// commands are not built yet join this list at their place when they are.
const std::vector<TStartupForm>& StartupForms() {
  // Built on the first call and kept. Filling it makes no form: each entry holds a function that
  // will.
  static const std::vector<TStartupForm> forms = {
      {"Main", Make(Main)},
      // Never shown: each double-click on a graph makes a window of its own.
      {"ZoomGraph", Make(ZoomGraph)},
      {"GamsDlg", Make(GamsDlg)},
      {"SetDecimalPlaces", Make(SetDecimalPlaces)},
      {"ScatterplotDlg", Make(ScatterplotDlg)},
      {"LoessDlg", Make(LoessDlg)},
      {"FilterDlg", Make(FilterDlg)},
      {"GamOptionsDlg", Make(GamOptionsDlg)},
      {"SelModelDialog", Make(SelModelDialog)},
      {"RenameDlg", Make(RenameDlg)},
      {"SeasonTrendDlg", Make(SeasonTrendDlg)},
      {"DetectDlg", Make(DetectDlg)},
      {"ContourOptionsDlg", Make(ContourOptionsDlg)},
      {"ColorEditor", Make(ColorEditor)},
      {"SeasonallyAdjustedEquivalenceDlg", Make(SeasonallyAdjustedEquivalenceDlg)},
      {"BoxPlotDlg", Make(BoxPlotDlg)},
      {"CuSumPlotDlg", Make(CuSumPlotDlg)},
      {"AboutBox", Make(AboutBox)},
      {"GAMCriteria", Make(GAMCriteria)},
      {"AttrbEditDlg", Make(AttrbEditDlg)},
      {"EventDlg", Make(EventDlg)},
      {"FDRDlg", Make(FDRDlg)},
      {"KendallDlg", Make(KendallDlg)},
      {"AutoCorrelationDlg", Make(AutoCorrelationDlg)},
      {"MannKendallDlg", Make(MannKendallDlg)},
      {"PolyDlg", Make(PolyDlg)},
      {"PrnStatusForm", Make(PrnStatusForm)},
      {"GoPageForm", Make(GoPageForm)},
      {"FontTableDialog", Make(FontTableDialog)},
      {"SeasonDlg", Make(SeasonDlg)},
      {"SeasonPlotDlg", Make(SeasonPlotDlg)},
      {"KruskalDlg", Make(KruskalDlg)},
      {"LADDlg", Make(LADDlg)},
      {"LSQDlg", Make(LSQDlg)},
      {"PearsonDlg", Make(PearsonDlg)},
      {"EquivalenceDlg", Make(EquivalenceDlg)},
      {"StatisticsDlg", Make(StatisticsDlg)},
  };
  return forms;
}
}  // namespace

// The functions listed must all have the same signature, or the loop's list has no single element
// type.
void MarkBuiltCommands(TMain& main) {
  // One function per commands file. A new command binds its menu items in
  // its own file's function; a new commands file adds its function here.
  for (auto mark : {MarkPageCommandsBuilt, BindRegressionCommands, BindLoessCommands, BindScatterPlotCommands,
                    BindTrendCommands, BindAnalysisCommands,
                    BindPlotCommands, BindSeasonalCommands, BindContourCommands, BindGamCommands,
                    MarkHelpCommandsBuilt})
    mark(main);
}

TApplicationForms::~TApplicationForms() { FreeAll(); }

// Takes ownership: FreeAll deletes the form, so nothing else may. Both lists grow together,
// keeping name and form at the same index.
void TApplicationForms::Add(const std::string& variable, QWidget* form) {
  Variables.push_back(variable);
  Forms.push_back(form);
}

void TApplicationForms::FreeAll() {
  // Forms A, B, C go as C, B, A. On an empty list nothing happens, so the destructor may follow an
  // explicit call.
  while (!Forms.empty()) {
    delete Forms.back();
    Forms.pop_back();
    Variables.pop_back();
  }
}

void CreateStartupForms(TApplicationForms& forms) {
  try {
    for (const auto& f : StartupForms()) forms.Add(f.Variable, f.Create());
  } catch (...) {
    // If the third form fails, the second and then the first are freed here; the third was never
    // added.
    forms.FreeAll();
    throw;
  }
}

std::chrono::steady_clock::time_point SplashDeadline(std::chrono::steady_clock::time_point start,
                                                     std::chrono::milliseconds hold) {
  // A start at 10 s with a hold of 4550 ms gives 14.55 s. Forms that took 2 s to make leave about
  // 2.55 s to wait; after 5 s the moment has passed and the default wait returns at once.
  return start + hold;
}

int ProgramMain(QApplication& app, const TStartOptions& options) {
  const auto startTime = options.Now();
  auto* splash = new TSplashscreen();
  Splashscreen = splash;
  splash->show();
  // The message loop is not running yet, so painting and pending events are handled by hand before
  // the long work of making the forms.
  splash->repaint();
  QApplication::processEvents();
  Application::SetTitle("Quillorane");

  TApplicationForms forms;
  try {
    CreateStartupForms(forms);
  } catch (...) {
    // CreateStartupForms has already freed its forms; the splash is not among them and goes here.
    delete splash;
    Splashscreen = nullptr;
    throw;
  }
  // The hold processes no messages.
  options.SleepUntil(SplashDeadline(startTime, options.SplashHold));
  delete splash;
  Splashscreen = nullptr;

  if (options.ShowMainWindow) Main->show();
  const int code = app.exec();
  // Widgets must be gone before the application object, which the caller still holds at this
  // point.
  forms.FreeAll();
  return code;
}

TQuilloraneApplication::TQuilloraneApplication(int& argc, char** argv) : QApplication(argc, argv) {}

bool TQuilloraneApplication::notify(QObject* receiver, QEvent* event) {
  // A failure that a command lets out ends the command here; the crash
  // reporter reports it, and the plain box shows only when it says so.
  try {
    return QApplication::notify(receiver, event);
  } catch (const std::exception& e) {
    if (DeroroLog_HandleCurrentException(1)) MessageDlg(e.what(), TMsgDlgType::mtError, mbOK);
  } catch (...) {
    if (DeroroLog_HandleCurrentException(1)) MessageDlg("Unknown failure", TMsgDlgType::mtError, mbOK);
  }
  // Reached only after a caught exception: the sender is told that the event was not handled.
  return false;
}
