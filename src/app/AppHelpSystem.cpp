/*
 * Routes the application's help requests to the help library for as long as the object lives. The
 * constructor installs two handlers and keeps the previous ones, which the destructor puts back;
 * context requests from both end in HelpContext.
 */
#include "AppHelpSystem.h"

#include "HelpFuncs.h"

TAppHelpSystem::TAppHelpSystem(const std::string& chmFile, int hostType, const std::string& winDef)
    : ChmFile(chmFile), WinDef(winDef), HostType(hostType) {
  // Both handlers capture this, so they must not outlive the object.
  PreviousHandler = help::SetApplicationHelpHandler(
      [this](int command, std::intptr_t data, bool& callHelp) { return HelpHook(command, data, callHelp); });
  PreviousContextHandler = help::SetHelpContextHandler([this](int context) { return HelpContext(context); });
  DebugOut("TAppHelpSystem.Create(\"" + ChmFile + "\",\"" + WinDef + "\", " + std::to_string(HostType) + ")");
}

TAppHelpSystem::~TAppHelpSystem() {
  if (HostType == 0) HHCloseAll();
  help::SetHelpContextHandler(std::move(PreviousContextHandler));
  help::SetApplicationHelpHandler(std::move(PreviousHandler));
  DebugOut("TAppHelpSystem.Destroy");
}

int TAppHelpSystem::HelpContext(int context) {
  const int result = HHHelpContext(ChmFile, context, WinDef, HostType);
  HHShowError(result);
  return result;
}

bool TAppHelpSystem::HelpHook(int command, std::intptr_t data, bool& callHelp) {
  DebugOut("TAppHelpSystem.HelpHook(" + HelpCommandText(command) + ", " + std::to_string(data) + ")");
  callHelp = false;
  switch (command) {
    case help::HELP_CONTEXT:
    case help::HELP_CONTEXTPOPUP:
      HelpContext(static_cast<int>(data));
      break;
    case help::HELP_SETPOPUP_POS:
      // Each coordinate is 16 bits: data 0x00640032 gives x 50 and y 100.
      PopupX = static_cast<int>(data & 0xFFFF);
      PopupY = static_cast<int>((data >> 16) & 0xFFFF);
      break;
    default:
      callHelp = true;
  }
  return true;
}
