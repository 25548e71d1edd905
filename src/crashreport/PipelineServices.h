#pragma once
// What the handling pipeline hands to the parts that show and send a
// report: the exception record every event receives, the dialog state the
// pipeline and the dialogs share, and two installable services, the dialog
// host (the crash dialogs, shown by a helper process) and the report sender
// (delivery). With neither installed the pipeline takes its no-dialog path
// and sends nothing.
//
// Both services are called from the pipeline's handler thread while the
// raising thread waits, never from a signal handler, with the handling lock
// held. They may allocate. A service that fails throws; the pipeline records
// the failure and goes on with its next step.
#include <sys/types.h>

#include <cstdint>
#include <functional>
#include <string>
#include <vector>

#include "report/AttachedFiles.h"
#include "report/ReportText.h"
#include "ui/ProcessServices.h"

namespace crashreport {

class TDeroroModuleOptions;
class TDeroroModulesList;
class TLogManager;

// The record passed (by value) to every event of the reporter.
struct TDeroroExceptionRecord {
  const void* ExceptionObject = nullptr;  // the thrown object, or the EExternal made for a signal
  uintptr_t ExceptionAddress = 0;
  pid_t ThreadId = 0;                     // the raising thread
  const void* OSExceptionRecord = nullptr;  // a siginfo_t for a signal, else null
  const void* Context = nullptr;            // a ucontext_t, or null
  std::string ReportText;
  TDeroroModulesList* Modules = nullptr;
  TDeroroStackList* CallStack = nullptr;
  TDeroroModuleOptions* Options = nullptr;  // the options in force
};

// The moments of the action and error events.
enum TDeroroActionType : uint8_t {
  atShowingExceptionInfo = 0,
  atShowedExceptionInfo = 1,
  atSavingBugReport = 2,
  atSavedBugReport = 3,
  atSendingEmail = 4,
  atSentEmail = 5,
  atSendingWebMessage = 6,
  atSentWebMessage = 7,
  atTerminatingApplication = 8
};

// Dialog kinds of DialogKindInForce.
enum TDialogKind : uint8_t { dkNone = 0, dkMessageBox = 1, dkShortDialog = 2, dkDetailedDialog = 3 };

// State the pipeline and the dialogs share during one handling.
struct TDialogState {
  uint8_t DialogKindInForce = dkNone;  // the dialog to show next; 0 ends the dialog loop
  bool DialogShown = false;
  bool DialogShownAgain = false;
  bool DialogFailed = false;
  bool SendWanted = false;
  bool ScreenshotWanted = false;
  bool CopyWanted = false;
  bool Cancelled = false;
  bool TerminateRequested = false;
  uint8_t RequestedAction = 0;  // 1 terminate, 2 restart (with TerminateRequested)
  bool RestartProblemTold = false;  // the dialogs told why the restart cannot be done
  bool NoDisplay = false;  // no dialog could be shown: there was no display
  TWindowRect DialogWorkArea;
};

// Calls back into the pipeline; each runs its event in the raising thread.
struct TPipelineEvents {
  // Action event; returns the Execute answer (execute as passed in).
  std::function<bool(TDeroroActionType action, bool execute)> ActionNotify;
  // Error event; returns the Retry answer.
  std::function<bool(TDeroroActionType action)> ErrorNotify;
  // Custom button; returns CloseDialog.
  std::function<bool()> CustomButtonClick;
  // Password of the archive; empty when no handler answered.
  std::function<std::string()> PasswordRequest;
  // Names of files to attach, from the OnAttachedFilesRequest handlers.
  std::function<std::vector<std::string>()> AttachedFilesRequest;
  // "Name=Value" web fields from the OnCustomWebFieldsRequest handlers.
  std::function<std::vector<std::string>()> CustomWebFieldsRequest;
  // Terminate (1) or restart (2) requested through the request-action entry.
  std::function<void(uint8_t action)> RequestAction;
};

// One handling as the dialogs and delivery see it.
struct TPipelineContext {
  TDeroroExceptionRecord* Record = nullptr;
  TDeroroModuleOptions* Options = nullptr;  // the working options (may be changed)
  TReportTexts* Texts = nullptr;            // the report; sections may be added
  TDialogState* Dialog = nullptr;
  TLogManager* Log = nullptr;
  TPipelineEvents* Events = nullptr;
  std::string ExceptionMessage;    // cleaned message of step 10
  std::string CustomErrorMessage;  // from a filter, else empty
  std::string ExceptionId;         // four hexadecimal digits
  bool Synchronous = false;        // the pipeline runs in the raising thread
  bool DuplicateFound = false;
  bool ConsoleProgram = false;
  // Exceptions of this process that reached the counting step, this one
  // included (0 before the count: the notify and custom-data events).
  int ExceptionCounter = 0;
  // The threads of the report, the raising thread first, with the facts
  // their call-stack headers show (ID, priority, name, class, main).
  std::vector<TThreadFacts> Threads;
  // Times of the recent reports (date-time numbers as text, "." as the
  // decimal separator), oldest first, at most RepeatCount of them.
  std::vector<std::string>* RepeatTimes = nullptr;
  // Every file the OnAttachedFilesRequest handlers named, collected once
  // the report is built and looked at within AttachmentLookBudget: what
  // the dialogs list (size, tick) and the report names.
  std::vector<TAttachedFile> OfferedFiles;
  // The files that travel with the report: those of OfferedFiles that are
  // there and ticked.
  std::vector<std::string> AttachedFiles;
  // A web program's last page: the error page the reporter wrote, else
  // the page a CGI program wrote last (empty: none).
  std::string LastHtmlPage;
};

// The crash dialogs (shown by a helper process).
class TDialogHost {
public:
  virtual ~TDialogHost() = default;
  // One pass of the dialog loop: shows the dialog of DialogKindInForce and
  // stores the user's choices in the dialog state; sets DialogKindInForce
  // to the next dialog to show, or 0 when the loop ends.
  virtual void ShowDialog(TPipelineContext& context, bool firstCall) = 0;
  // After a detailed dialog: asks for the steps that reproduce the error
  // (stored in the working options' StepsText) when its conditions hold.
  virtual void ShowReproduceRequest(TPipelineContext& context) = 0;
  // The screenshot of the process's windows, taken at step 8, saved to
  // fileName when the report is sent, released in any case.
  virtual void TakeScreenshot(TPipelineContext& context) = 0;
  virtual void SaveScreenshot(TPipelineContext& context, const std::string& fileName) = 0;
  virtual void ReleaseScreenshot() = 0;
};

// Delivery of a report.
class TReportSender {
public:
  virtual ~TReportSender() = default;
  // Sends the report as the options say (in a thread of its own when
  // SendFlags has 0x80 and the handling is not synchronous; such a thread
  // then runs ApplyRepeatRule and FinishRequestedAction itself).
  virtual void SendReport(TPipelineContext& context) = 0;
  virtual void ApplyRepeatRule(TPipelineContext& context) = 0;
  // Returns when every report sent in a thread of its own has gone out;
  // called, without the handling lock, before the process ends after a
  // handling (a fatal signal, std::terminate).
  virtual void WaitForSending() {}
};

// The installed services; null until installed (null uninstalls).
TDialogHost* DialogHost();
void SetDialogHost(TDialogHost* host);
TReportSender* ReportSender();
void SetReportSender(TReportSender* sender);

}  // namespace crashreport
