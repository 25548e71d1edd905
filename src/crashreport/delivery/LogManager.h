#pragma once
// The log as the handling pipeline uses it: the shared log object of one
// step, the repeat count of a report already logged, the names of the
// files that travel with a report and the list of files to attach.
//
// One manager per process; the pipeline uses it under its handling lock.
#include <ctime>
#include <memory>
#include <mutex>
#include <string>
#include <vector>

#include "delivery/LogFile.h"
#include "report/ReporterUtils.h"

namespace crashreport {

class TDeroroModuleOptions;

// What the pipeline knows of the report being handled.
struct TReportContext {
  std::string ExceptionId;        // field 2.7, four hexadecimal digits
  std::time_t TimeStamp = 0;      // when the exception was raised
  bool HtmlPageCaptured = false;  // a last HTML page was kept
  bool ScreenshotWanted = true;   // as the options ask, unless the user left it out
  std::string PassPhrase;         // for enciphered names in the XML copy
  TModuleHandle ModuleBase = 0;
  std::string ModuleFileName;     // the module the options belong to
};

// The folder of one report's files: a private folder of its own in the
// temporary folder, so that two reports (of two programs, or a second one
// while the first is still sent) never write over each other's files.
// Named after the process; a caught TERM, HUP, INT or QUIT removes it
// (capture/FatalSignals.h), and one a killed process left goes at the next
// start (RemoveEndedReportFolders).
// Made at first use; when it goes (with the last manager that shares it)
// it takes with it what the delivery's clean-up left, except a web
// program's last page, which the delivery keeps. Falls back to the
// temporary folder itself when no folder can be made.
class TReportFolder {
public:
  TReportFolder() = default;
  ~TReportFolder();
  TReportFolder(const TReportFolder&) = delete;
  TReportFolder& operator=(const TReportFolder&) = delete;
  // With a final "/". Any thread.
  std::string Path();
  // Removes the folder when nothing is left in it (the end of a delivery,
  // which a program that terminates then may not outlive); a later Path()
  // makes a new one.
  void RemoveIfEmpty();

private:
  std::mutex Lock;
  std::string Made;      // "" until made
  bool Private = false;  // Made is a folder of our own, not the temporary folder
};

// Removes the report folders of processes that have ended (killed while
// they sent a report) from the temporary folder: only this user's folders
// of the reporter's name, never one whose process still runs.
void RemoveEndedReportFolders();

class TLogManager {
public:
  TLogManager(const TDeroroModuleOptions& options, TReportContext context)
      : Folder(std::make_shared<TReportFolder>()), Options(options), Context(std::move(context)) {}
  // The same report's names, files and facts under another options object
  // (a sending thread's own copy); the shared log stays closed.
  TLogManager(const TLogManager& source, const TDeroroModuleOptions& options)
      : SharedLogFileName(source.SharedLogFileName), DuplicateFound(source.DuplicateFound), Folder(source.Folder),
        Moved(source.Moved), Options(options), Context(source.Context) {}

  // Opens the log. When its file cannot be opened (a read-only or refused
  // folder) the log goes elsewhere as SaveSharedLog's does, empty.
  void OpenSharedLog();
  void CloseSharedLog() { SharedLogFile.reset(); }
  // Saves the open shared log. When its file cannot be written (a full
  // disk, a read-only folder, one without write access) the report at
  // index goes into the log that holds the first part of this report (a
  // signal's, written elsewhere: it takes that part's place), else alone
  // into a log of the same name in a private folder of the temporary
  // folder; that log is this report's from then on (MovedLog, MoveReason).
  // Throws, with every reason, when no place can be written.
  void SaveSharedLog(int index, int capacity);
  // The log this report went to in the temporary folder ("" while it is
  // in its own place), and why its own could not be written.
  const std::string& MovedLog() const { return Moved->FileName; }
  const std::string& MoveReason() const { return Moved->Reason; }
  // With "skip duplicates" on: finds a logged report with the same
  // identifier and, with countIt, raises its "Count" field (adding the
  // field when it was hidden) and saves. Always closes the shared log.
  void CheckDuplicateReport(bool countIt);
  // The pipeline's log step: appends the report (unless a duplicate was
  // found) within LogCapacity and saves when WriteLogFile is set.
  void LogReport(const std::string& reportText);
  // Puts now in the place of the logged report text (what became of it
  // changed after it was logged) and saves; false when the log does not
  // hold that text or cannot be written.
  bool ReplaceLoggedReport(const std::string& text, const std::string& now);

  std::string MakeOutputFileName(const std::string& fileName) const;
  // The files that travel with the report, in the report's own folder under
  // the names the recipient sees (ProcessTempFileName, one a process, in
  // the temporary folder).
  std::string ScreenshotFileName() const;
  std::string LogCopyFileName() const;
  std::string ArchiveFileName() const;
  std::string ProcessTempFileName() const;
  std::string LastHTMLPageFileName() const;
  std::string XMLFileName() const;

  void SaveLastHTMLPage(const std::string& html) const;
  // A last page became known after the manager was made.
  void SetHtmlPageCaptured(bool captured) { Context.HtmlPageCaptured = captured; }
  // The user left the screenshot out (the detailed dialog's box): it is
  // neither saved with the report nor attached.
  void SetScreenshotWanted(bool wanted) { Context.ScreenshotWanted = wanted; }
  // Writes the XML copy of the log copy in the temporary folder.
  void ExportLogAsXML() const;
  void BuildAttachmentList(std::vector<std::string>& list, bool forMail) const;
  // After the delivery's clean-up: the report's folder goes when empty.
  void ReleaseReportFolder() { Folder->RemoveIfEmpty(); }

  std::unique_ptr<TLogFile> SharedLogFile;
  std::string SharedLogFileName;
  bool DuplicateFound = false;

private:
  std::string LogFileName() const;
  // Makes the shared log one elsewhere (see SaveSharedLog), with report
  // in it when one is given.
  void MoveLog(const std::string& reason, const std::string* report, int capacity);
  std::string ReportFolder() const { return Folder->Path(); }

  std::shared_ptr<TReportFolder> Folder;
  struct TMovedLog {
    std::string FileName, Reason;
  };
  std::shared_ptr<TMovedLog> Moved = std::make_shared<TMovedLog>();
  const TDeroroModuleOptions& Options;
  TReportContext Context;
};

// The whole text of a file, lines joined by CR-LF; empty when it is
// missing or cannot be read.
std::string ReadTextFile(const std::string& fileName);

}  // namespace crashreport
