#include "ui/qt/PipelineDialogHost.h"

#include <unistd.h>

#include <algorithm>
#include <cstdio>
#include <filesystem>
#include <fstream>
#include <sstream>

#include "capture/FatalSignals.h"
#include "report/ReporterUtils.h"
#include "snapshot/CallStack.h"
#include "snapshot/Modules.h"
#include "ui/ModuleOptions.h"
#include "ui/qt/HelperProcess.h"

namespace crashreport {

TPipelineDialogHost::TPipelineDialogHost(std::string program) : Program(std::move(program)) {
  SetEndNoticeHelper(Program.c_str(), DialogHelperSwitch);
}

TPipelineDialogHost::~TPipelineDialogHost() { SetEndNoticeHelper(nullptr, nullptr); }

TCrashDialogData TPipelineDialogHost::OptionsOf(const TPipelineContext& c) {
  TCrashDialogData d;
  if (c.Options) FillDialogOptions(d, *c.Options);
  // The errors handled so far, this one included (button 103 and box 104
  // come with TerminateAfterErrors).
  d.ExceptionCounter = std::max(1, c.ExceptionCounter);
  d.CrashedPid = static_cast<int32_t>(::getpid());
  const TRestartCommand restart = RestartCommand();
  d.RestartProgram = restart.Program;
  d.RestartFolder = restart.Folder;
  if (c.Dialog) {
    const TDialogState& s = *c.Dialog;
    d.DialogKindInForce = s.DialogKindInForce;
    d.DialogShownAgain = s.DialogShownAgain;
    d.DialogShown = s.DialogShown;
    d.DialogFailed = s.DialogFailed;
    d.SendWanted = s.SendWanted;
    d.ScreenshotWanted = s.ScreenshotWanted;
    d.CopyWanted = s.CopyWanted;
    d.Cancelled = s.Cancelled;
    d.TerminateRequested = s.TerminateRequested;
    d.DialogWorkArea = {s.DialogWorkArea.Left, s.DialogWorkArea.Top, s.DialogWorkArea.Right, s.DialogWorkArea.Bottom};
  }
  return d;
}

TCrashDialogData TPipelineDialogHost::DataOf(const TPipelineContext& c) {
  TCrashDialogData d = OptionsOf(c);
  d.ExceptionMessage = c.CustomErrorMessage.empty() ? c.ExceptionMessage : c.CustomErrorMessage;
  if (c.Texts) {
    d.GeneralText = c.Texts->ReportHeaderText;
    d.AssemblerText = c.Texts->AssemblerText;
    d.CpuText = c.Texts->CPUText;
  }
  if (c.Record && c.Record->CallStack && c.Options)
    d.CallStackRows = CallStackRows(*c.Record->CallStack, c.Threads, c.Record->ThreadId, *c.Options);
  if (c.Record && c.Record->Modules && (d.LogFlags & 0x10)) {
    std::vector<const TDeroroModuleInfo*> modules;
    for (TModuleHandle handle : c.Record->Modules->Handles())
      if (const TDeroroModuleInfo* m = c.Record->Modules->FindModuleRecord(handle)) modules.push_back(m);
    d.ModuleRows = ModuleRows(modules);
    const std::vector<TDeroroProcessInfo> processes = BuildProcessesList();
    std::vector<const TDeroroProcessInfo*> pointers;
    for (const TDeroroProcessInfo& p : processes) pointers.push_back(&p);
    d.ProcessRows = ProcessRows(pointers);
  }
  d.DuplicateFound = c.DuplicateFound;
  d.Attachments = c.OfferedFiles;
  return d;
}

void TPipelineDialogHost::TakeBack(const TCrashDialogData& d, TPipelineContext& c) {
  // Only the ticks come back, and only for the files offered: the helper
  // cannot add a file or tick one that was not there.
  if (d.Attachments.size() == c.OfferedFiles.size())
    for (size_t i = 0; i < d.Attachments.size(); ++i)
      if (d.Attachments[i].Name == c.OfferedFiles[i].Name)
        c.OfferedFiles[i].Ticked = d.Attachments[i].Ticked && c.OfferedFiles[i].State == TAttachmentState::Present;
  if (c.Dialog) {
    TDialogState& s = *c.Dialog;
    s.DialogKindInForce = d.DialogKindInForce;
    s.DialogShown = d.DialogShown;
    s.DialogFailed = d.DialogFailed;
    s.SendWanted = d.SendWanted;
    s.ScreenshotWanted = d.ScreenshotWanted;
    s.CopyWanted = d.CopyWanted;
    s.Cancelled = d.Cancelled;
    s.TerminateRequested = d.TerminateRequested;
    s.RestartProblemTold = d.RestartProblemTold;
  }
  if (c.Options) {
    c.Options->SetDialogFlags(d.DialogFlags);
    c.Options->SetStepsText(d.StepsText);
    if (!d.UserEmail.empty()) c.Options->SetMailFrom(d.UserEmail);
  }
  if (c.Texts && !d.UserEmail.empty()) {
    c.Texts->ReportHeaderText = WithUserEmail(c.Texts->ReportHeaderText, d.UserEmail);
    c.Texts->BugReportText = WithUserEmail(c.Texts->BugReportText, d.UserEmail);
    c.Texts->BugReportTextCopy = WithUserEmail(c.Texts->BugReportTextCopy, d.UserEmail);
    // The last-report text becomes the full report, address included: the
    // events and the senders that follow read the report from the record.
    if (c.Record) c.Record->ReportText = c.Texts->BugReportText;
  }
}

void TPipelineDialogHost::ShowDialog(TPipelineContext& c, bool firstCall) {
  (void)firstCall;  // the helper runs the whole loop, the first call included
  TCrashDialogData data = DataOf(c);
  TDialogCallbacks callbacks;
  if (c.Events) {
    TPipelineEvents* events = c.Events;
    callbacks.CustomButton = [events] { return events->CustomButtonClick ? events->CustomButtonClick() : false; };
    callbacks.Terminating = [events](bool execute) {
      return events->ActionNotify ? events->ActionNotify(atTerminatingApplication, execute) : execute;
    };
  }
  const bool writeLog = c.Options && c.Options->WriteLogFile();
  RunDialogsInHelper(Program, data, callbacks, true, !c.ConsoleProgram, writeLog);
  TakeBack(data, c);
  if (c.Dialog && HelperFoundNoDisplay()) c.Dialog->NoDisplay = true;
}

void TPipelineDialogHost::ShowReproduceRequest(TPipelineContext& context) { (void)context; }

void TPipelineDialogHost::TakeScreenshot(TPipelineContext& c) {
  ReleaseScreenshot();
  // The picture comes from the helper through a pipe and is kept in
  // memory: a program ended while it is taken, or at its dialog (killed,
  // its X server gone), leaves no file behind.
  const bool foregroundOnly = c.Options && (c.Options->SendFlags() & 0x20);
  CaptureScreenshotInHelper(Program, ::getpid(), foregroundOnly, Shot);
}

void TPipelineDialogHost::SaveScreenshot(TPipelineContext& c, const std::string& fileName) {
  (void)c;
  if (fileName.empty() || Shot.empty()) return;
  std::ofstream out(fileName, std::ios::binary | std::ios::trunc);
  out.write(Shot.data(), static_cast<std::streamsize>(Shot.size()));
  out.close();
  std::error_code error;
  if (!out) std::filesystem::remove(fileName, error);  // a failing save leaves no file
}

void TPipelineDialogHost::ReleaseScreenshot() {
  Shot.clear();
  Shot.shrink_to_fit();
}

TPipelineDeliveryDisplay::TPipelineDeliveryDisplay(std::string program) : Program(std::move(program)) {}
TPipelineDeliveryDisplay::~TPipelineDeliveryDisplay() = default;

TSendProgressView* TPipelineDeliveryDisplay::ShowProgress(TPipelineContext& c, bool modal) {
  Progress.reset();  // a window of an earlier round is closed already
  TCrashDialogData data = TPipelineDialogHost::OptionsOf(c);
  Progress = TSendProgressHelper::Start(Program, data, modal, !c.ConsoleProgram);
  // No window raises DialogShown; a window leaves it down, as a dialog
  // that ended does.
  if (c.Dialog) c.Dialog->DialogShown = Progress ? false : data.DialogShown;
  return Progress.get();
}

void TPipelineDeliveryDisplay::ShowMessage(const std::string& caption, const std::string& text, bool error) {
  // A helper that shows nothing (no display, or the program file is gone)
  // leaves the message on standard error.
  if (!ShowMessageInHelper(Program, caption, text, error)) std::fprintf(stderr, "%s\n%s\n", caption.c_str(), text.c_str());
}

}  // namespace crashreport
