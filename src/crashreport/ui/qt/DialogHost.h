#pragma once
// The dialog loop of one handling, as the pipeline runs it: the dialog of
// DialogKindInForce (message box, short or detailed), again while a dialog
// asks for the next one ("click here." leads from the short dialog to the
// detailed one), the terminate event, the no-dialog fallback, and the
// reproduce request after a detailed dialog. Every dialog is shown through
// the modal interface (ModalUI), so tests answer them from a script.
#include <functional>

#include "ui/CrashDialogData.h"

namespace crashreport {

struct TDialogCallbacks {
  // The custom button's event; true closes the dialog.
  std::function<bool()> CustomButton;
  // The terminate event (action 8); returns the Execute answer.
  std::function<bool(bool execute)> Terminating;
};

// One call of the show-dialog entry.
void ShowDialog(TCrashDialogData& data, bool firstCall, const TDialogCallbacks& callbacks = {});
// The pipeline's loop: ShowDialog until DialogKindInForce is 0.
void RunDialogs(TCrashDialogData& data, const TDialogCallbacks& callbacks = {});
// The reproduce request when LogFlags 0x02, a window program, no
// duplicate, sending or the log file wanted, and no failed dialog.
void ShowReproduceRequest(TCrashDialogData& data, bool windowProgram, bool writeLogFile);

}  // namespace crashreport
