#pragma once
// The program's help system: one instance in HelpSystem (AllDefs.h), made
// by the main window on the help folder beside the program and freed when
// it closes. It takes over the application's help requests while it lives,
// answers the option dialogs' Help buttons (help::ShowHelpContext), and
// traces what it does into the help debug log.
#include <cstdint>
#include <string>

#include "HelpLibrary.h"

class TAppHelpSystem {
public:
  // Keeps the application's help handler and installs HelpHook in its
  // place. hostType 0 calls the help library directly.
  TAppHelpSystem(const std::string& chmFile, int hostType, const std::string& winDef);
  // Host type 0 closes every help window; the previous handlers come back.
  ~TAppHelpSystem();
  TAppHelpSystem(const TAppHelpSystem&) = delete;
  TAppHelpSystem& operator=(const TAppHelpSystem&) = delete;

  // Shows the help at context: 0 shown, 1 the help is not installed (after
  // the warning that says so).
  int HelpContext(int context);
  // The application's help handler: contexts (HELP_CONTEXT,
  // HELP_CONTEXTPOPUP) are shown, HELP_SETPOPUP_POS keeps the position
  // packed in data (x low word, y high word); any other command leaves
  // callHelp true for the application's own handling. Answers true.
  bool HelpHook(int command, std::intptr_t data, bool& callHelp);

  const std::string ChmFile;
  const std::string WinDef;
  const int HostType;
  int PopupX = 0, PopupY = 0;

private:
  help::THelpHandler PreviousHandler;
  help::THelpContextHandler PreviousContextHandler;
};
