#pragma once
// The help library of the system, as the program's help calls use it: show a
// help file at a context number in a help window, bring that window to the
// front, close every help window of the process. The program installs the
// window of src/app; tests install TRecordingHelpLibrary. Until one is
// installed the library counts as not loaded and help calls show nothing.
//
// Besides the library, the application's help handler lives here: controls
// pass their help requests (a context, a keyword) to it, and the option
// dialogs ask for their help context through ShowHelpContext, which the
// program's help system answers.
#include <cstdint>
#include <functional>
#include <string>

namespace help {

// A help window as the library names it; 0 is no window.
using THelpWindow = std::uintptr_t;

class IHelpLibrary {
public:
  virtual ~IHelpLibrary() = default;
  // Shows the help file at context; answers the window that shows it, or 0
  // when nothing could be shown. A context the file does not know opens
  // the file's contents.
  virtual THelpWindow ShowContext(const std::string& helpFile, int context) = 0;
  // Brings the window to the front and gives it the input focus.
  virtual void BringToFront(THelpWindow window) = 0;
  // Closes every help window; nothing happens when none is open.
  virtual void CloseAll() = 0;
};

// The library in force, nullptr while none is loaded.
IHelpLibrary* HelpLibrary();
// Installs library (not owned; nullptr unloads). Returns the previous one.
IHelpLibrary* SetHelpLibrary(IHelpLibrary* library);

// The commands of a help request, by their numbers.
enum THelpCommand : int {
  HELP_CONTEXT = 1,
  HELP_QUIT = 2,
  HELP_INDEX = 3,  // also HELP_CONTENTS
  HELP_HELPONHELP = 4,
  HELP_SETINDEX = 5,  // also HELP_SETCONTENTS
  HELP_CONTEXTPOPUP = 8,
  HELP_FORCEFILE = 9,
  HELP_CONTEXTMENU = 10,
  HELP_FINDER = 11,
  HELP_WM_HELP = 12,
  HELP_SETPOPUP_POS = 13,
  HELP_KEY = 257,
  HELP_COMMAND = 258,
  HELP_PARTIALKEY = 261,
  HELP_MULTIKEY = 513,
  HELP_SETWINPOS = 515,
};

// The application's help handler: it gets every help request of the
// program's controls and clears callHelp when it handled the request
// itself; callHelp left true lets the application's own handling run.
using THelpHandler = std::function<bool(int command, std::intptr_t data, bool& callHelp)>;
// Installs handler (empty: none); returns the previous one.
THelpHandler SetApplicationHelpHandler(THelpHandler handler);
// A control's help request (F1 in the data grid asks HELP_KEY with its
// keyword). The handler runs first; when it leaves callHelp true, the
// application's own handling runs, which has no help file of its own and
// shows nothing. Answers true when the request was handled.
bool ApplicationHelpCommand(int command, std::intptr_t data);

// The option dialogs' Help buttons: shows the program's help at context
// through the handler the help system installs. Answers that handler's
// result (0 shown, 1 help not installed), or 1 while none is installed.
using THelpContextHandler = std::function<int(int context)>;
THelpContextHandler SetHelpContextHandler(THelpContextHandler handler);
int ShowHelpContext(int context);

}  // namespace help
