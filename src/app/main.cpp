#include "ProgressDlg.h"
#include "QtModalUI.h"
#include "QtSettingsStore.h"
#include "StartUp.h"

int main(int argc, char** argv) {
  TQuilloraneApplication app(argc, argv);
  TQtModalUI ui;
  SetModalUI(&ui);
  TQtSettingsStore settings;
  SetSettingsStore(&settings);
  InstallProgressWindows();
  const int code = ProgramMain(app);
  SetSettingsStore(nullptr);
  SetModalUI(nullptr);
  return code;
}
