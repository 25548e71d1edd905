#include "ProgressDlg.h"
#include "QtClipboard.h"
#include "QtModalUI.h"
#include "QtPrinter.h"
#include "QtSettingsStore.h"
#include "StartUp.h"

int main(int argc, char** argv) {
  TQuilloraneApplication app(argc, argv);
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
  const int code = ProgramMain(app);
  SetPrinter(nullptr);
  SetClipboard(nullptr);
  SetSettingsStore(nullptr);
  SetModalUI(nullptr);
  return code;
}
