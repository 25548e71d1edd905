#include "ProgressDlg.h"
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
  TQtPrinter printer(ProgramQPrinter());
  SetPrinter(&printer);
  const int code = ProgramMain(app);
  SetPrinter(nullptr);
  SetSettingsStore(nullptr);
  SetModalUI(nullptr);
  return code;
}
