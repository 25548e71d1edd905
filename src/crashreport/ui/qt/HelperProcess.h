#pragma once
// The dialogs run in a helper process: the program itself, started with a
// private switch. The crashed thread may be the GUI thread, parked, or in a
// signal handler, and the leak report runs after the program's application
// object is gone, so the dialogs never share the crashed process's event
// loop.
//
// The parent writes the dialog data to a file without a name (the
// versioned format of CrashDialogData.h; nothing is left in the temporary
// folder if either process ends abruptly), hands it to the helper as an
// open descriptor and starts the helper with posix_spawn; the
// helper reports on a pipe, one line each: "SHOWN" when a dialog became
// visible, "CUSTOM" and "TERMINATE" when it needs the parent's event (the
// parent runs it and answers "1" or "0" on a second pipe), and "DONE" once
// the choices are written back into the file. A helper that cannot start,
// dies, or shows nothing leaves the no-dialog path to the caller. The
// dialog helper ends when the answers pipe closes: its program is gone.
//
// Scripted answers: with DEROROLOG_DIALOG_SCRIPT set, the helper answers
// each dialog from it instead of waiting for a person (tests): dialogs are
// separated by ";", steps by ",": "send", "dontsend", "link", "ok",
// "escape", "terminate" (the detailed dialog's button, the short dialog's
// box), "custom", "details", "copy", "noshot" (the screenshot box
// unticked), "email=<text>", "steps=<text>", "page=<n>", "shot=<png
// file>" (the window as shown), "wait=<file>" (until it exists, 20 s at
// most), "typing=<seconds>[/<pause ms>[/tab|space|escape]]" ("3.14" and
// Enter, or the key named, typed at the dialog with that pause, 500 ms
// unless named, as a user typing on into the program's window; then
// "TYPING ended, dialog open|closed" is recorded); the
// dialogs' own message boxes are answered OK. The box of a
// clipboard copy closes at once, or once the file DEROROLOG_CLIPBOARD_HOLD
// names exists.
//
// With DEROROLOG_DIALOG_RECORD naming a file, the helpers append one line
// for each thing they showed, so a test can see what a user would have
// seen: "DIALOG <form> exposed|hidden <caption>[ | <tab>, <tab>...]" for
// each scripted dialog, "PROGRESS SHOWN modal|modeless", "PROGRESS TEXT
// <text>", "PROGRESS POSITION <n>", "PROGRESS CLOSED" for the send window,
// "PROGRESS CANCELLED" when the user cancelled it (the helper then tells
// its parent "CANCEL"; DEROROLOG_PROGRESS_ESCAPE=<ms> types Escape at it
// that long after it came),
// "MESSAGE information|error <caption> | <text>" for a message box (line
// breaks written as "\n"; also one the dialogs raise in a scripted run), "CLIPBOARD <n> bytes" for a clipboard copy
// (followed by its box's MESSAGE line).
#include <sys/types.h>

#include <memory>
#include <string>

#include "delivery/SendProgress.h"
#include "ui/qt/DialogHost.h"

namespace crashreport {

inline constexpr char DialogHelperSwitch[] = "--deroro-dialog-helper";
// The exit code of a helper that found no display (none named, or Qt could
// not reach the one named; Qt's own messages about it are not printed).
constexpr int HelperNoDisplayExit = 4;
// Whether a helper of this process found no display: no further helper is
// started then, and the calls that would start one give up at once.
bool HelperFoundNoDisplay();

// Around the construction of the program's own application object: Qt's
// messages about a display it cannot reach (its platform messages and its
// fatal one) are not printed. Its fatal end still ends the start, and the
// reporter tells, in one line, that no display could show the dialog and
// where the report is kept.
void BeginQuietProgramStart();
void EndQuietProgramStart();

// Parent side: runs the dialog loop (and the reproduce request when asked)
// in a helper started from program. False when no helper ran to its end
// (no display, no program): the no-dialog path is taken then (the warning,
// DialogKindInForce 0, DialogFailed), the choices keep what they had.
bool RunDialogsInHelper(const std::string& program, TCrashDialogData& data, const TDialogCallbacks& callbacks,
                        bool reproduceRequest = false, bool windowProgram = true, bool writeLogFile = false);

// The send-progress window in a helper. Start gives none (and raises
// DialogShown) when the options want no window (SendFlags 0x01, some
// delivery, a window program, no failed dialog); otherwise it starts the
// helper and waits for the window to be ready, at most readyWaitMs: a
// window that never appears no longer holds delivery up. The calls are
// harmless after the helper is gone.
class TSendProgressHelper : public TSendProgressView {
public:
  static std::unique_ptr<TSendProgressHelper> Start(const std::string& program, TCrashDialogData& data, bool modal,
                                                    bool windowProgram, int readyWaitMs = 5000);
  ~TSendProgressHelper() override;
  bool Ready() const { return ReadyFlag; }
  void SetText(const std::string& text) override;
  void SetPosition(int percent) override;
  void Close() override;
  // The window said "CANCEL" (its Cancel, Escape or close box).
  bool CancelRequested() override;

private:
  TSendProgressHelper() = default;
  void Send(const std::string& line);
  int Commands = -1, Events = -1;
  pid_t Child = -1;
  bool ReadyFlag = false;
  bool CancelFlag = false;
  std::string EventsPending;  // read from Events, not yet a whole line
};

// A message box without owner, kept in front of the other windows, with
// the error or the information icon and one OK button; returns once the
// user closed it. False when no helper could show it (no display).
bool ShowMessageInHelper(const std::string& program, const std::string& caption, const std::string& text,
                         bool error);

// Puts text on the desktop's clipboard from a helper, which offers it for
// as long as its box (saying so) is up and hands it to the clipboard
// manager as it exits: an X selection dies with its owner, and the crashed
// program may end at once. Returns once the text is offered; the helper
// goes on on its own. False when no helper ran.
bool CopyTextInHelper(const std::string& program, const std::string& text);

// The crash screenshot, taken by a helper (the crashed process runs no Qt
// code): the visible windows of pid (or the active window), widened to
// whole monitors, the focus framed in red, as the bytes of a PNG file
// (png), which come through a pipe: no file is made, so a program killed
// meanwhile leaves none. False, and png empty, when no picture could be
// taken (no X display, Wayland, no helper).
bool CaptureScreenshotInHelper(const std::string& program, int pid, bool foregroundOnly, std::string& png);

// Helper side: true when argv asks for the helper; RunDialogHelper is then
// the whole program (it makes its own application object).
bool IsDialogHelper(int argc, char** argv);
int RunDialogHelper(int argc, char** argv);

}  // namespace crashreport
