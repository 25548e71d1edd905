#include "delivery/ReportDelivery.h"

#include <dirent.h>
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <atomic>
#include <cmath>
#include <cstdio>
#include <fstream>
#include <system_error>

#include "DeroroLog.h"
#include "ExceptionLog.h"
#include "StringList.h"
#include "Streams.h"
#include "capture/FatalSignals.h"
#include "delivery/LogManager.h"
#include "delivery/MailClient.h"
#include "delivery/SmtpMail.h"
#include "delivery/TrackerSenders.h"
#include "delivery/WebOutput.h"
#include "delivery/WebTools.h"
#include "delivery/Zip.h"
#include "report/AttachedFiles.h"
#include "report/GeneralRoutines.h"
#include "report/ReportText.h"
#include "report/ReporterUtils.h"
#include "report/SystemInfo.h"
#include "ui/InternalFailure.h"
#include "ui/ModuleOptions.h"
#include "ui/ProcessServices.h"

namespace crashreport {

namespace {

std::atomic<TDeliveryDisplay*> Display{nullptr};
thread_local bool InSendingThread = false;

constexpr uint16_t ShowProgressFlag = 0x0001;
constexpr uint16_t ShowResultFlag = 0x0002;
constexpr uint16_t WholeLogFlag = 0x0004;
constexpr uint16_t OwnThreadFlag = 0x0080;
constexpr uint16_t KeepArchiveOnFailure = 0x20;

// Deletes a file, clearing a read-only mode first.
void DeleteFile(const std::string& name) {
  if (name.empty()) return;
  ::chmod(name.c_str(), 0600);
  ::unlink(name.c_str());
}

bool EndsWith(const std::string& text, const std::string& tail) {
  return text.size() >= tail.size() && text.compare(text.size() - tail.size(), tail.size(), tail) == 0;
}

// The reporter's own connection: its progress moves the send-progress
// dialog with the texts and positions of the upload states.
class TProgressConnection : public THTTPConnectionBase, private TProgressDisplay {
public:
  TProgressConnection(const std::string& address, const std::string& proxy, TDeliveryProgress* progress)
      : THTTPConnectionBase(address, proxy), Target(progress), Upload(this, progress->GetText) {}
  void Notify(int kind, int value) override { Upload.Notify(kind, value); }

private:
  void Show(const std::string& text, int position) override {
    Target->ProgressText(text);
    Target->ProgressPosition(position);
  }
  TDeliveryProgress* Target;
  TUploadProgress Upload;
};

// Copies source to target, which must not exist yet.
bool CopyNew(const std::string& source, const std::string& target) {
  std::ifstream in(source, std::ios::binary);
  if (!in) return false;
  const int fd = ::open(target.c_str(), O_WRONLY | O_CREAT | O_EXCL | O_CLOEXEC, 0644);
  if (fd < 0) return false;
  char buffer[65536];
  bool ok = true;
  while (ok && in) {
    in.read(buffer, sizeof buffer);
    ok = WriteAll(fd, buffer, static_cast<size_t>(in.gcount()));
  }
  ok = ::close(fd) == 0 && ok;
  if (!ok) ::unlink(target.c_str());
  return ok;
}

// Copies source into folder as name, or as "name (2)", "name (3)", ...
// when that is taken: the folder is the user's. The copy's path, or empty.
std::string CopyToFreeName(const std::string& source, const std::string& folder, const std::string& name) {
  const std::string ext = ExtractFileExt(name), stem = name.substr(0, name.size() - ext.size());
  for (int n = 1; n < 1000; ++n) {
    const std::string target =
        WithTrailingBackslash(folder) + (n == 1 ? name : stem + " (" + std::to_string(n) + ")" + ext);
    if (FileExists(target)) continue;
    if (CopyNew(source, target)) return target;
    if (!FileExists(target)) return {};  // the folder takes no file
  }
  return {};
}

}  // namespace

void TellUser(const std::string& caption, const std::string& text, bool error) {
  if (TDeliveryDisplay* display = DeliveryDisplay())
    display->ShowMessage(caption, text, error);
  else
    std::fprintf(stderr, "%s\n%s\n", caption.c_str(), text.c_str());
}

TDeliveryDisplay* DeliveryDisplay() { return Display; }
void SetDeliveryDisplay(TDeliveryDisplay* display) { Display = display; }

TReportDelivery::TReportDelivery() : Progress(nullptr) {}

TReportDelivery::~TReportDelivery() { WaitForSending(); }

namespace {

// What a sending thread reads, all of it its own: the pipeline's context
// and everything it points to end with the handling, before the thread has
// even taken the handling lock.
struct TSendJob {
  std::unique_ptr<TDeroroModuleOptions> Options;
  std::unique_ptr<TLogManager> Log;
  TDeroroExceptionRecord Record;  // the send record
  TDialogState Dialog;
  TPipelineEvents Events;
  std::vector<std::string> RepeatTimes;
  TPipelineContext Context;
  TReportDelivery Delivery;
};

// The events of a sending thread. The raising thread has gone on by then,
// so they run in the sending thread, each with the send record (a copy
// for the action and error events); a handler's failure is passed over.
void SetSendThreadEvents(TSendJob& job) {
  job.Events.ActionNotify = [&job](TDeroroActionType action, bool execute) {
    TDeroroExceptionRecord copy = job.Record;
    try {
      for (auto list = DeroroLogComponents(); !list.empty(); list.pop_back())
        if (list.back()->OnExceptionActionNotify) list.back()->OnExceptionActionNotify(list.back(), &copy, int(action), execute);
      if (auto& global = DeroroLogGlobalHandlers().ExceptionActionNotify) global(nullptr, &copy, int(action), execute);
    } catch (...) {
    }
    return execute;
  };
  job.Events.ErrorNotify = [&job](TDeroroActionType action) {
    TDeroroExceptionRecord copy = job.Record;
    bool retry = false;
    try {
      for (auto list = DeroroLogComponents(); !list.empty(); list.pop_back())
        if (list.back()->OnExceptionErrorNotify) list.back()->OnExceptionErrorNotify(list.back(), &copy, int(action), retry);
      if (auto& global = DeroroLogGlobalHandlers().ExceptionErrorNotify) global(nullptr, &copy, int(action), retry);
    } catch (...) {
    }
    return retry;
  };
  job.Events.CustomWebFieldsRequest = [&job] {
    TStringList fields;
    try {
      for (auto list = DeroroLogComponents(); !list.empty(); list.pop_back())
        if (list.back()->OnCustomWebFieldsRequest) list.back()->OnCustomWebFieldsRequest(list.back(), &job.Record, fields);
      if (auto& global = DeroroLogGlobalHandlers().CustomWebFieldsRequest) global(nullptr, &job.Record, fields);
    } catch (...) {
    }
    std::vector<std::string> result;
    for (int i = 0; i < fields.Count(); ++i) result.push_back(fields[i]);
    return result;
  };
  job.Events.RequestAction = [&job](uint8_t action) {
    job.Dialog.TerminateRequested = true;
    job.Dialog.RequestedAction = action;
    job.Options->RequestAction(action);
  };
}

std::unique_ptr<TSendJob> MakeSendJob(const TPipelineContext& context, const TReportDelivery& owner) {
  auto job = std::make_unique<TSendJob>();
  const TDeroroModuleOptions& options = *context.Options;
  job->Options = std::make_unique<TDeroroModuleOptions>(options.OwnerModuleName());
  job->Options->Assign(&options);
  job->Options->SetOwnerModule(options.OwnerModule());
  if (context.Log) job->Log = std::make_unique<TLogManager>(*context.Log, *job->Options);
  if (context.Record) job->Record = *context.Record;
  // Whatever points into the ended handling is left out: the exception
  // object, the signal's facts and the call stack go with it.
  job->Record.ExceptionObject = nullptr;
  job->Record.OSExceptionRecord = nullptr;
  job->Record.Context = nullptr;
  job->Record.CallStack = nullptr;
  job->Record.Options = job->Options.get();
  if (context.Dialog) job->Dialog = *context.Dialog;
  if (context.RepeatTimes) job->RepeatTimes = *context.RepeatTimes;
  SetSendThreadEvents(*job);
  TPipelineContext& copy = job->Context;
  copy.Record = &job->Record;
  copy.Options = job->Options.get();
  copy.Dialog = &job->Dialog;
  copy.Log = job->Log.get();
  copy.Events = &job->Events;
  copy.ExceptionMessage = context.ExceptionMessage;
  copy.CustomErrorMessage = context.CustomErrorMessage;
  copy.ExceptionId = context.ExceptionId;
  copy.Synchronous = false;
  copy.DuplicateFound = context.DuplicateFound;
  copy.ConsoleProgram = context.ConsoleProgram;
  copy.RepeatTimes = &job->RepeatTimes;
  copy.AttachedFiles = context.AttachedFiles;
  copy.OfferedFiles = context.OfferedFiles;
  copy.LastHtmlPage = context.LastHtmlPage;
  job->Delivery.Version = owner.Version;
  job->Delivery.ExceptionClassName = owner.ExceptionClassName;
  return job;
}

}  // namespace

namespace {

// The report was logged saying the ticked files were attached: after a
// send that failed or was cancelled the log says they were not sent.
void NoteAttachmentsNotSent(TPipelineContext& context) {
  if (!context.Log || !context.Record) return;
  std::string& text = context.Record->ReportText;
  const std::string now = ReplaceReportSection(text, AttachedFilesSectionTitle,
                                               AttachedFilesReportFields(context.OfferedFiles, true),
                                               AttachedFilesReportFields(context.OfferedFiles, true, true));
  if (now != text && context.Log->ReplaceLoggedReport(text, now)) text = now;
}

}  // namespace

void TReportDelivery::SendReport(TPipelineContext& context) {
  if (context.Options && (context.Options->SendFlags() & OwnThreadFlag) && !context.Synchronous)
    StartSendThread(context);
  else
    Deliver(context);
}

void TReportDelivery::StartSendThread(TPipelineContext& context) {
  std::shared_ptr<TSendJob> job = MakeSendJob(context, *this);
  std::lock_guard<std::mutex> hold(ThreadsLock);
  for (auto it = Threads.begin(); it != Threads.end();) {
    if (it->Ended.load()) {
      it->Thread.join();
      it = Threads.erase(it);
    } else {
      ++it;
    }
  }
  // Delivers, applies the repeat rule and ends the program when asked.
  auto run = [job] {
    try {
      job->Delivery.Deliver(job->Context);
    } catch (...) {
    }
    try {
      job->Delivery.ApplyRepeatRule(job->Context);
    } catch (...) {
    }
    FinishRequestedAction(job->Context);
  };
  TSendThread& entry = Threads.emplace_back();
  std::atomic<bool>* ended = &entry.Ended;
  try {
    entry.Thread = std::thread([run, ended] {
      InSendingThread = true;
      {
        // Taken once the handling that started the thread has let it go;
        // a later exception waits for this delivery.
        std::lock_guard<std::recursive_timed_mutex> hold(ReportHandlingLock());
        run();
      }
      ended->store(true);
    });
  } catch (const std::system_error&) {
    // No thread to be had: the report goes out here and now.
    Threads.pop_back();
    run();
  }
}

void TReportDelivery::WaitForSending() {
  // A sending thread holds the handling lock the others wait for.
  if (InSendingThread) return;
  std::lock_guard<std::mutex> hold(ThreadsLock);
  for (TSendThread& entry : Threads) entry.Thread.join();
  Threads.clear();
}

uint8_t RequestedActionOf(const TPipelineContext& context) {
  if (!context.Dialog || !context.Dialog->TerminateRequested) return 0;
  if (context.Dialog->RequestedAction != 0) return context.Dialog->RequestedAction;
  return context.Options ? context.Options->TerminateButtonAction() : 0;
}

void FinishRequestedAction(const TPipelineContext& context) {
  const uint8_t action = RequestedActionOf(context);
  if (!action) return;
  const std::string caption = context.Options ? context.Options->GetText(3) : std::string("Error");
  // The dialogs told the user already (a helper started from a program
  // file that cannot be run would show nothing): standard error only.
  if (action == 2 && context.Dialog && context.Dialog->RestartProblemTold) RestartOrTerminate(true);
  RestartOrTerminate(action == 2, [&caption](const std::string& text) {
    // The user reads the message for as long as it takes: the stall guard
    // must not end the program under it.
    PauseStallGuard(true);
    TellUser(caption, text, true);
  });
}

std::string TReportDelivery::LogTextToSend(const TPipelineContext& context) const {
  if (context.Options && (context.Options->SendFlags() & WholeLogFlag) && context.Log &&
      !context.Log->SharedLogFileName.empty()) {
    const std::string whole = ReadTextFile(context.Log->SharedLogFileName);
    if (!whole.empty()) return whole;
  }
  return context.Record ? context.Record->ReportText : std::string();
}

void TReportDelivery::ShowProgress(TPipelineContext& context) {
  const TDeroroModuleOptions& options = *context.Options;
  if (Progress.Shown() || !(options.SendFlags() & ShowProgressFlag)) return;
  if (TDeliveryDisplay* display = DeliveryDisplay())
    Progress.Attach(display->ShowProgress(context, !(options.SendFlags() & OwnThreadFlag)));
}

bool TReportDelivery::Deliver(TPipelineContext& context) {
  TDeroroModuleOptions& options = *context.Options;
  Progress.GetText = [&options](int number) { return options.GetText(number); };
  DeliveryOk = true;
  TrackerMessageShown = false;
  SavedArchive.clear();
  MailFailure.clear();
  WebFailure.clear();
  AttachmentList.clear();
  WebFieldList.clear();
  ClearLastError();
  Progress.ClearCancel();
  TLogManager* log = context.Log;
  const std::string reportText = LogTextToSend(context);
  bool success = true;
  try {
    if (log) {
      const std::string copy = log->LogCopyFileName();
      if (!copy.empty()) {
        std::string text = reportText;
        if (!EndsWith(text, "\r\n\r\n\r\n")) text += "\r\n\r\n\r\n";
        WriteTextFile(text, copy);  // a failure only leaves the copy out
      }
      log->SaveLastHTMLPage(context.LastHtmlPage);
      try {
        log->ExportLogAsXML();
      } catch (const std::exception&) {
      }
    }
    // Whether the files reached anyone: a mail some recipients got counts.
    bool reached = false;
    if (options.MailMode() != 0) {
      PrepareAttachments(context, true);
      success = MailDelivery(context);
      reached = success || MailFailure.find("\r\nSent to ") != std::string::npos;
    }
    // Cancelled in the send window: nothing more goes out.
    if (options.WebMode() != 0 && !Progress.Cancelled()) {
      if (options.MailMode() == 0 || options.AppendReportToMessage()) PrepareAttachments(context, false);
      const bool uploaded = WebDelivery(context);
      reached = reached || uploaded;
      success = uploaded && success;
    }
    if (!reached && !success) NoteAttachmentsNotSent(context);
    // A failed send leaves the clipboard alone: it holds what the user
    // copied, and the report went there only when the user asked for it.
    std::string kept;
    if (!success && (options.BehaviourFlags() & KeepArchiveOnFailure) && log) {
      const std::string folder = ExtractFilePath(options.ResolveLogPath(CurrentModuleFileName()));
      const std::string name = log->MakeOutputFileName(log->ArchiveFileName());
      KeepArchive(log->ArchiveFileName(), folder, name);
      if (FileExists(WithTrailingBackslash(folder) + name)) kept = WithTrailingBackslash(folder) + name;
    }
    // A failed send is always told, with why and where the report can be
    // found.
    if (!success && !TrackerMessageShown) {
      std::string text = options.GetText(145);
      for (const std::string& reason : {MailFailure, WebFailure})
        if (!reason.empty()) text += "\r\n\r\n" + reason;
      std::vector<std::string> places;
      if (log && !log->SharedLogFileName.empty() && FileExists(log->SharedLogFileName))
        places.push_back(log->SharedLogFileName);
      for (const std::string& place : {kept, SavedArchive})
        if (!place.empty()) places.push_back(place);
      if (!places.empty()) text += "\r\n\r\nThe report is kept in:";
      for (const std::string& place : places) text += "\r\n" + place;
      TellUser(options.GetText(2), text, true);
    } else if ((options.SendFlags() & ShowResultFlag) && !TrackerMessageShown) {
      if (TDeliveryDisplay* display = DeliveryDisplay()) display->ShowMessage(options.GetText(0), options.GetText(144), false);
    }
  } catch (...) {
    if (log) {
      DeleteFile(log->XMLFileName());
      DeleteFile(log->LastHTMLPageFileName());
      DeleteFile(log->LogCopyFileName());
    }
    Progress.ProgressDone();
    throw;
  }
  if (log) {
    DeleteFile(log->ArchiveFileName());
    DeleteFile(log->XMLFileName());
    DeleteFile(log->LastHTMLPageFileName());
    DeleteFile(log->LogCopyFileName());
  }
  Progress.ProgressDone();
  return success;
}

void TReportDelivery::PrepareAttachments(TPipelineContext& context, bool forMail) {
  AttachmentList.clear();
  if (!context.Log) return;
  context.Log->BuildAttachmentList(AttachmentList, forMail);
  // The owner's files (its OnAttachedFilesRequest answers, which the
  // pipeline collected once the report was built).
  for (const std::string& name : context.AttachedFiles) AttachmentList.push_back(name);
  AttachmentList.erase(std::remove_if(AttachmentList.begin(), AttachmentList.end(),
                                      [](const std::string& name) { return name.empty() || !FileExists(name); }),
                       AttachmentList.end());
  const std::string archive = context.Log->ArchiveFileName();
  if (!AttachmentList.empty()) {
    TZipWriter writer(archive, context.Options->ArchivePassword());
    for (const std::string& name : AttachmentList) writer.AddFile(name, ExtractFileName(name));
  }
  AttachmentList = {archive};
}

bool TReportDelivery::MailDelivery(TPipelineContext& context) {
  TDeroroModuleOptions& options = *context.Options;
  TPipelineEvents* events = context.Events;
  DeliveryOk = true;
  if (events && events->ActionNotify) DeliveryOk = events->ActionNotify(atSendingEmail, DeliveryOk);
  if (!DeliveryOk) return false;
  do {
    DeliveryOk = false;
    MailFailure.clear();
    std::string body = options.MailBody();
    if (options.AppendReportToMessage()) body += "\r\n\r\n\r\n" + LogTextToSend(context);
    if (options.MailMode() == 2 || options.MailMode() == 3) {
      ShowProgress(context);
      TSmtpRequest request;
      request.Direct = options.MailMode() == 3;
      request.From = options.MailFrom();
      request.Server = options.MailServer();
      request.Port = static_cast<uint16_t>(options.MailServerPort());
      request.User = options.MailServerUser();
      request.Password = options.MailServerPassword();
      request.Recipients = options.MailRecipients();
      request.Subject = options.MailSubject();
      request.Body = body;
      request.Attachments = AttachmentList;
      TLogManager* log = context.Log;
      request.OutputName = [log](const std::string& name) {
        return log ? log->MakeOutputFileName(name) : ExtractFileName(name);
      };
      DeliveryOk = SendSmtpMail(request, &Progress, &MailFailure);
      if (!DeliveryOk) MailFailure = "SMTP: " + MailFailure;
    } else {
      // The mail program reads the archive once the compose program has
      // returned, after this delivery has removed its own files: it gets
      // a copy in the log's folder.
      std::vector<std::string> attachments;
      const std::string archive = AttachmentList.empty() ? std::string() : AttachmentList.front();
      std::string copy;
      if (!archive.empty() && FileExists(archive) && context.Log) {
        // A file of that name may be an archive an earlier send kept or the
        // user's own: it stays, and the copy takes a free name.
        copy = CopyToFreeName(archive, ExtractFilePath(options.ResolveLogPath(CurrentModuleFileName())),
                              context.Log->MakeOutputFileName(archive));
        attachments.push_back(copy.empty() ? archive : copy);
      }
      ClearLastError();
      std::string composeFailure;
      DeliveryOk = SendMapiMail(options.MailRecipients(), options.MailSubject(), body, {}, attachments, &composeFailure);
      if (!DeliveryOk) {
        // No mail program took the copy: it holds the user's data and
        // nobody would ever remove it.
        DeleteFile(copy);
        // Nothing else is started with the report (a mailto link would
        // hand the whole report, the process list included, to a web
        // browser's command line): the user is told that the mail program
        // failed, and where the archive and the log are kept.
        if (SavedArchive.empty() && !archive.empty() && FileExists(archive))
          SavedArchive = CopyToFreeName(archive, UserDocumentsFolder(),
                                        context.Log ? context.Log->MakeOutputFileName(archive) : ExtractFileName(archive));
        MailFailure = "The mail program failed (" + composeFailure + ").";
      }
    }
    DeliveryRetry = false;
    if (!DeliveryOk && !Progress.Cancelled() && events && events->ErrorNotify)
      DeliveryRetry = events->ErrorNotify(atSentEmail);
  } while (DeliveryRetry);
  if (events && events->ActionNotify) events->ActionNotify(atSentEmail, DeliveryOk);
  return DeliveryOk;
}

bool TReportDelivery::WebDelivery(TPipelineContext& context) {
  TPipelineEvents* events = context.Events;
  DeliveryOk = true;
  if (events && events->ActionNotify) DeliveryOk = events->ActionNotify(atSendingWebMessage, DeliveryOk);
  if (!DeliveryOk) return false;
  bool result = true;
  do {
    DeliveryOk = false;
    WebFailure.clear();
    ShowProgress(context);
    result = WebChannel(context);
    DeliveryRetry = false;
    if (!DeliveryOk && events && events->ErrorNotify) DeliveryRetry = events->ErrorNotify(atSentWebMessage);
  } while (DeliveryRetry);
  if (events && events->ActionNotify) events->ActionNotify(atSentWebMessage, DeliveryOk);
  return result;
}

void TReportDelivery::UploadResult(const std::string& protocol, int errorCode, int result, const std::string& errorText) {
  if (result == 0) {
    DeliveryOk = true;
    return;
  }
  std::string suffix;
  if (result == -1) {
    suffix = " - Cannot find the \"libcurl\" library.";
  } else if (!errorText.empty()) {
    // A connection error's text begins with its code, which this line
    // names already.
    const std::string code = std::to_string(result) + " ";
    suffix = " (" + (errorText.starts_with(code) ? errorText.substr(code.size()) : errorText) + ")";
  }
  WebFailure = protocol + " error code: " + std::to_string(result) + suffix;
  ReportWarning(static_cast<TDeroroLogErrorCode>(errorCode), WebFailure);
}

bool TReportDelivery::WebChannel(TPipelineContext& context) {
  TDeroroModuleOptions& options = *context.Options;
  const uint8_t mode = options.WebMode();
  if (mode < 1 || mode > 6) {
    DeliveryOk = true;
    return true;
  }
  std::string scheme, user, document, host, password;
  uint32_t port = 0;
  SplitURL(options.UploadAddress(), scheme, user, port, document, host, password);
  // The options' port and login; an address written with its own (the
  // standard form) keeps them when the options leave them empty.
  if (options.UploadPort() != 0) port = options.UploadPort();
  if (!options.UploadUser().empty()) user = options.UploadUser();
  if (!options.UploadPassword().empty()) password = options.UploadPassword();
  if (mode >= 4) {
    TrackerDelivery(context);
    return DeliveryOk;
  }
  WebFieldList.clear();
  if (context.Events && context.Events->CustomWebFieldsRequest) WebFieldList = context.Events->CustomWebFieldsRequest();
  SetUploadProxy(options.ProxyAddress(), options.ProxyPortNumber());
  SetUploadProxyLogin(options.ProxyUser(), options.ProxyPassword());
  std::vector<std::string> names;
  for (const std::string& name : AttachmentList)
    names.push_back(context.Log ? context.Log->MakeOutputFileName(name) : ExtractFileName(name));
  auto progress = [this](int kind, int64_t total, int64_t done) {
    if (kind == 0) {
      Progress.ProgressPosition(0);
      Progress.ProgressText(Progress.GetText(114));
    } else if (kind == 1) {
      Progress.ProgressText(Progress.GetText(115));
    } else {
      Progress.ProgressText(Progress.GetText(116));
      Progress.ProgressPosition(total > 0 ? static_cast<int>(std::lround(100.0 * static_cast<double>(done) / static_cast<double>(total))) : 100);
    }
  };
  std::string errorText;
  int result;
  if (mode == 3) {
    result = FtpUpload(host, static_cast<uint16_t>(port), document, user, password, names, AttachmentList, progress,
                       errorText);
    Progress.ProgressDone();
    UploadResult("FTP", eeWebFTPError, result, errorText);
  } else {
    result = HttpUpload(host, static_cast<uint16_t>(port), document, user, password, mode == 2, WebFieldList, names,
                        AttachmentList, progress, errorText);
    Progress.ProgressDone();
    UploadResult(mode == 2 ? "HTTPS" : "HTTP", mode == 2 ? eeWebHTTPSError : eeWebHTTPError, result, errorText);
  }
  return result == 0;
}

void TReportDelivery::TrackerDelivery(TPipelineContext& context) {
  TDeroroModuleOptions& options = *context.Options;
  WebFieldList.clear();
  if (context.Events && context.Events->CustomWebFieldsRequest) WebFieldList = context.Events->CustomWebFieldsRequest();
  TTrackerInputs inputs;
  inputs.Version = Version;
  inputs.ExceptionClass = ExceptionClassName.empty() ? "Unknown exception type" : ExceptionClassName;
  inputs.ExceptionText = context.ExceptionMessage;
  if (inputs.ExceptionText.empty() || inputs.ExceptionText.back() != '.') inputs.ExceptionText += '.';
  inputs.BugId = context.ExceptionId;
  inputs.BaseAddress = options.UploadAddress();
  ComposeURL(inputs.BaseAddress, options.UploadUser(), options.UploadPassword(), options.UploadPort());
  if (!options.ProxyAddress().empty()) {
    inputs.ProxyAddress = options.ProxyAddress();
    ComposeURL(inputs.ProxyAddress, options.ProxyUser(), options.ProxyPassword(), options.ProxyPortNumber());
  }
  inputs.User = options.TrackerUser();
  inputs.Password = options.TrackerPassword();
  inputs.Project = ExpandVariables(options.TrackerProjectName());
  inputs.Category = ExpandVariables(options.TrackerCategoryName());
  inputs.AssignTo = ExpandVariables(options.TrackerAssignee());
  inputs.AttachedFile = AttachmentList.empty() ? std::string() : AttachmentList.front();
  TSystemSources system;
  inputs.CustomFields = WebFieldList;
  inputs.CustomFields.push_back("FogBugzTrialID=" + options.TrackerTrialId());
  inputs.CustomFields.push_back("DL_OSType=" + system.OperatingSystemType());
  inputs.CustomFields.push_back("DL_OSBuild=" + system.OperatingSystemBuild());
  inputs.CustomFields.push_back("DL_ReproduceText=" + options.StepsText());
  TDeliveryProgress* progress = &Progress;
  TConnectionFactory factory = [progress](const std::string& address, const std::string& proxy) {
    return std::unique_ptr<THTTPConnectionBase>(new TProgressConnection(address, proxy, progress));
  };
  THTTPResponse response;
  int code;
  try {
    code = SendWebTrackerReport(options.WebMode(), factory, inputs, response);
  } catch (const std::exception& error) {
    Progress.ProgressDone();
    WebFailure = error.what();
    ReportWarning(eeWebTrakerError, WebFailure);
    return;
  }
  // A closed bug is told while the send window is up (or else by the
  // final message).
  const bool windowShown = Progress.Shown();
  Progress.ProgressDone();
  if (code == trOk || code == trClosed) {
    DeliveryOk = true;
    if (code == trClosed && windowShown && DeliveryDisplay()) {
      DeliveryDisplay()->ShowMessage(options.GetText(0), options.GetText(146), false);
      TrackerMessageShown = true;
    }
    return;
  }
  static const int Messages[] = {147, 147, 147, 148, 150, 149, 151, 152};
  const int index = code & 0x7FFFFFFF;
  const int message = index >= 2 && index <= 7 ? Messages[index] : 147;
  WebFailure = options.GetText(message) + "\r\n\r\nError Code: " +
               std::to_string(response.ErrorCode ? response.ErrorCode : response.StatusCode) + "\r\nError Message: \"" +
               (response.ErrorText.empty() ? response.StatusText : response.ErrorText) + "\"";
  ReportWarning(eeWebTrakerError, WebFailure);
}

void TReportDelivery::ApplyRepeatRule(TPipelineContext& context) {
  if (context.Log) {
    DeleteFile(context.Log->ScreenshotFileName());
    context.Log->ReleaseReportFolder();
  }
  if (InsideIde || !context.Options || !context.RepeatTimes) return;
  const TDeroroModuleOptions& options = *context.Options;
  if (options.RepeatAction() == 0) return;
  if (!RepeatLimitReached(*context.RepeatTimes, options.RepeatCount(), options.RepeatMinutes())) return;
  if (context.Events && context.Events->RequestAction) {
    context.Events->RequestAction(options.RepeatAction());
  } else if (context.Dialog) {
    context.Dialog->TerminateRequested = true;
    context.Dialog->RequestedAction = options.RepeatAction();
  }
}

bool RepeatLimitReached(const std::vector<std::string>& times, uint32_t count, int32_t minutes) {
  if (times.empty() || times.size() != count) return false;
  try {
    const double first = DotTextToFloat(times.front());
    const double last = DotTextToFloat(times.back());
    return last - first <= minutes / 1440.0;
  } catch (const std::exception&) {
    return false;
  }
}

void KeepArchive(const std::string& archive, const std::string& folder, const std::string& name) {
  if (archive.empty() || !FileExists(archive)) return;
  const std::string target = WithTrailingBackslash(folder) + name;
  // Never replace a kept archive of the same name: link fails when the
  // target exists, and only then is the temporary one removed.
  // The temporary folder may lie on another file system: then copy.
  if (!FileExists(target) && (::link(archive.c_str(), target.c_str()) == 0 || CopyNew(archive, target)))
    ::unlink(archive.c_str());
  std::vector<std::string> kept;
  if (DIR* dir = ::opendir(WithTrailingBackslash(folder).c_str())) {
    while (dirent* entry = ::readdir(dir)) {
      const std::string file = entry->d_name;
      const std::string lower = LowerCase(file);
      // Only the reporter's own archives: the log folder may be the
      // program's folder, holding the user's zip files.
      if (lower.compare(0, std::string(KeptArchivePrefix).size(), LowerCase(KeptArchivePrefix)) == 0 &&
          EndsWith(lower, ".zip"))
        kept.push_back(file);
    }
    ::closedir(dir);
  }
  std::stable_sort(kept.begin(), kept.end(), [](const std::string& a, const std::string& b) { return LowerCase(a) < LowerCase(b); });
  for (size_t i = 0; i + KeptArchiveCount < kept.size(); ++i) DeleteFile(WithTrailingBackslash(folder) + kept[i]);
}

}  // namespace crashreport
