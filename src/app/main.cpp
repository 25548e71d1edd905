#include "CrashWatch.h"
#include "ExceptionLog.h"
#include "HelpFuncs.h"
#include "HelpWindow.h"
#include "ProgressDlg.h"
#include "QtClipboard.h"
#include "QtModalUI.h"
#include "QtPrinter.h"
#include "QtSettingsStore.h"
#include "StartUp.h"
#include "UiFactsRecorder.h"
#include "delivery/ReportDelivery.h"
#include "ui/qt/HelperProcess.h"
#include "ui/qt/PipelineDialogHost.h"
#include "ui/qt/PipelineWindowServices.h"

// A window program from the reporter's start on, before the static
// initialisers and Qt: a fault at any point of the start (no display, an
// early exception) shows a dialog or, where none can be shown, keeps the
// report in the log; it is never printed and sent unasked.
extern "C" const bool DeroroWindowProgram = true;

int main(int argc, char** argv) {
  // The crash dialogs' helper is this program started with a private
  // switch; it shows the dialogs and nothing else, and reports nothing (the
  // reporter's start-up, before the static initialisers, skipped it).
  if (crashreport::IsDialogHelper(argc, argv)) return crashreport::RunDialogHelper(argc, argv);
  // The crash reporter started before the static initialisers; start-up
  // ends here.
  crashreport::MarkMainStarted();
  // The crash dialogs and the screenshot run in a helper: this program,
  // started again with the helper switch.
  crashreport::TPipelineDialogHost dialogHost("/proc/self/exe");
  crashreport::SetDialogHost(&dialogHost);
  // "Send Error Report" delivers through the channels the options name;
  // the same service applies the rule for errors that come too often.
  crashreport::TReportDelivery delivery;
  crashreport::SetReportSender(&delivery);
  // Its send window and result message come from the same helper.
  crashreport::TPipelineDeliveryDisplay deliveryDisplay("/proc/self/exe");
  crashreport::SetDeliveryDisplay(&deliveryDisplay);
  // The crashed program's windows and the clipboard copies of a report.
  crashreport::TPipelineWindowServices windowServices("/proc/self/exe");
  crashreport::SetWindowServices(&windowServices);
  // The help's start-up facts and its debug log come first, from the
  // command line as given.
  InitHelpFuncs(argc, argv);
  // Without a display Qt's start ends the program: the reporter's line
  // says so, without Qt's own paragraph about its platform plugins.
  crashreport::BeginQuietProgramStart();
  TQuilloraneApplication app(argc, argv);
  crashreport::EndQuietProgramStart();
  // Keeps the screen, printer, language and active window where a crash
  // report can read them without calling Qt.
  crashreport::TUiFactsRecorder uiFacts;
  TQtModalUI ui;
  SetModalUI(&ui);
  TQtSettingsStore settings;
  SetSettingsStore(&settings);
  InstallProgressWindows();
  // Every copy and paste of the program goes through the clipboard layer.
  TQtClipboard clipboard;
  SetClipboard(&clipboard);
  TQtPrinter printer(ProgramQPrinter());
  SetPrinter(&printer);
  TQtHelpLibrary helpLibrary;
  help::SetHelpLibrary(&helpLibrary);
  InstallFreezeHeartbeat();
  InstallCrashWindowHooks();
  const int code = ProgramMain(app);
  // A report still being sent in a thread of its own is delivered before
  // the program's services go.
  delivery.WaitForSending();
  RemoveCrashWindowHooks();
  RemoveFreezeHeartbeat();
  help::SetHelpLibrary(nullptr);
  SetPrinter(nullptr);
  SetClipboard(nullptr);
  SetSettingsStore(nullptr);
  SetModalUI(nullptr);
  DoneHelpFuncs();
  crashreport::SetWindowServices(nullptr);
  crashreport::SetDeliveryDisplay(nullptr);
  crashreport::SetReportSender(nullptr);
  crashreport::SetDialogHost(nullptr);
  return code;
}
