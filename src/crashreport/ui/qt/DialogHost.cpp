/*
 * Picks the dialog for the kind in force, runs it modally and decides from the shared
 * TCrashDialogData what comes next. Each dialog reports back through that data: DialogShown tells
 * whether it reached the screen, DialogKindInForce which dialog follows, TerminateRequested
 * whether the program is to end. RunDialogs drives ShowDialog, and ShowReproduceRequest reads the
 * DialogFailed that ShowDialog leaves behind, so it belongs after them.
 */
#include "ui/qt/DialogHost.h"

#include <QApplication>

#include "ModalUI.h"
#include "ui/InternalFailure.h"
#include "ui/ProcessServices.h"
#include "ui/qt/DetailedDialog.h"
#include "ui/qt/ReproduceRequestDialog.h"
#include "ui/qt/ShortDialog.h"

namespace crashreport {

namespace {

void MessageBoxOfException(TCrashDialogData& data) {
  ModalUI().MessageBox(data.ExceptionMessage, data.Text(3), TMsgDlgType::mtError, mbOK);
}

// A restart that cannot start is told now, while this helper is on screen:
// the program then ends without one.
void TellRestartProblem(TCrashDialogData& data) {
  // An empty RestartProgram means there is nothing to start; the flag keeps a second dialog round
  // from telling the same problem again.
  if (data.RestartProblemTold || data.RestartProgram.empty()) return;
  const std::string problem = RestartProblem({data.RestartProgram, {}, data.RestartFolder});
  if (problem.empty()) return;
  ModalUI().MessageBox(problem, data.Text(3), TMsgDlgType::mtError, mbOK);
  data.RestartProblemTold = true;
}

}  // namespace

void ShowDialog(TCrashDialogData& data, bool firstCall, const TDialogCallbacks& callbacks) {
  data.DialogFailed = false;
  if (firstCall && data.DialogKindInForce != 1) QApplication::beep();
  for (;;) {
    // Cleared for each round, because the check after the switch relies on this round's dialog
    // setting it.
    data.DialogShown = false;
    switch (data.DialogKindInForce) {
      case 3: {
        TDetailedDialog dialog(data, callbacks.CustomButton);
        ModalUI().ShowModal(dialog);
        // Reset only if the dialog left the kind alone: a short dialog that changed 2 to 3 keeps
        // the 3, and RunDialogs then opens the detailed one.
        if (data.DialogKindInForce == 3) data.DialogKindInForce = 0;
        break;
      }
      case 2: {
        TShortDialog dialog(data, callbacks.CustomButton);
        ModalUI().ShowModal(dialog);
        if (data.DialogKindInForce == 2) data.DialogKindInForce = 0;
        break;
      }
      case 1:
        data.DialogKindInForce = 0;
        data.DialogShown = true;
        MessageBoxOfException(data);
        break;
      default:
        data.DialogShown = true;
        break;
    }
    if (!data.DialogShown) MessageBoxOfException(data);
    bool again = false;
    if (data.TerminateRequested) {
      ClearLastError();
    }
    if (data.TerminateRequested && callbacks.Terminating) {
      data.TerminateRequested = callbacks.Terminating(true);
      // A handler that cancels the termination gets the dialog again.
      again = !data.TerminateRequested;
    }
    // Asked after the terminate event, since a handler that cancels leaves nothing to restart.
    if (data.TerminateRequested && data.TerminateButtonAction == 2) TellRestartProblem(data);
    if (!data.DialogShown) {
      ReportWarning(eeShowError, "Cannot show the DialogBox window.");
      data.DialogKindInForce = 0;
      data.DialogFailed = true;
    }
    if (!again || data.DialogKindInForce == 0) break;
  }
}

void RunDialogs(TCrashDialogData& data, const TDialogCallbacks& callbacks) {
  data.DialogShownAgain = false;
  // With kind 0 nothing is displayed and no beep sounds, but a pending TerminateRequested still
  // reaches the handler.
  ShowDialog(data, data.DialogKindInForce != 0, callbacks);
  while (data.DialogKindInForce != 0) {
    data.DialogShownAgain = true;
    ShowDialog(data, false, callbacks);
  }
}

void ShowReproduceRequest(TCrashDialogData& data, bool windowProgram, bool writeLogFile) {
  if (!(data.LogFlags & 0x02) || !windowProgram || data.DuplicateFound || !(data.SendWanted || writeLogFile) ||
      data.DialogFailed)
    return;
  data.DialogShown = false;
  TReproduceRequestDialog dialog(data);
  ModalUI().ShowModal(dialog);
  data.DialogShown = false;
}

}  // namespace crashreport
