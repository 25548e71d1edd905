/*
 * Opens, changes and saves the report log one step at a time, and names the files that travel with
 * a report. A step opens the log, which takes its lock, edits the reports in memory, saves and
 * closes it again. When the log cannot be opened or, in SaveSharedLog, written, MoveLog sets one
 * up elsewhere and notes it in Moved, which copied managers share, so later steps follow it.
 * CheckDuplicateReport has to run before LogReport, which relies on DuplicateFound. The log copy,
 * screenshot and XML names lead into one TReportFolder, shared in the same way.
 */
#include "delivery/LogManager.h"

#include <dirent.h>
#include <signal.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>

#include <cstdio>
#include <fstream>

#include "Exceptions.h"
#include "capture/FatalSignals.h"
#include "capture/FirstLog.h"
#include "report/AddressWidths.h"
#include "report/GeneralRoutines.h"
#include "ui/ModuleOptions.h"

namespace crashreport {
namespace {

constexpr char IdField[] = "2.7";
// Fields are addressed by section and position, so both constants must follow the order in which
// the report adds its fields. A hidden field still takes its number, so this one stays 2.8 when it
// is not shown.
constexpr char CountField[] = "2.8";

// Frees the shared log when a step ends, also by an exception.
class TSharedLogStep {
public:
  explicit TSharedLogStep(TLogManager& manager) : Manager(manager) { Manager.OpenSharedLog(); }
  ~TSharedLogStep() { Manager.CloseSharedLog(); }
  TSharedLogStep(const TSharedLogStep&) = delete;
  TSharedLogStep& operator=(const TSharedLogStep&) = delete;

private:
  TLogManager& Manager;
};

// "Report.txt" with "__PC" gives "Report__PC.txt"; without an extension the insert goes at the
// end.
std::string BeforeExtension(const std::string& fileName, const std::string& insert) {
  const std::string ext = ExtractFileExt(fileName);
  return fileName.substr(0, fileName.size() - ext.size()) + insert + ext;
}

constexpr char LastPageName[] = "LastHTMLPage.html";
// Path() builds folder names from this prefix and RemoveEndedReportFolders recognises them by it,
// so both must use the same one.
constexpr char ReportFolderPrefix[] = "DeroroReport";

}  // namespace

TReportFolder::~TReportFolder() {
  // In the fallback case Made is the temporary folder itself, which must not be removed.
  if (!Private) return;
  RemovePrivateFolder(Made);
  ForgetReportFolder(Made.c_str());
}

std::string TReportFolder::Path() {
  const std::lock_guard<std::mutex> hold(Lock);
  if (Made.empty()) {
    // The process's number in the name: a folder whose process has ended
    // (killed while it sent) is known, and goes at the next start.
    Made = MakePrivateFolder(ReportFolderPrefix + std::to_string(::getpid()) + "-");
    Private = !Made.empty();
    if (!Private) Made = TemporaryFolder();
    // A caught TERM (a logout, a kill) removes it as the end of a delivery
    // does.
    if (Private) WatchReportFolder(Made.c_str());
  }
  return Made;
}

void TReportFolder::RemoveIfEmpty() {
  const std::lock_guard<std::mutex> hold(Lock);
  // rmdir refuses a folder that still holds files, so in that case the folder and its name stay in
  // use.
  if (Private && ::rmdir(Made.c_str()) == 0) {
    ForgetReportFolder(Made.c_str());
    Made.clear();
    Private = false;
  }
}

void RemoveEndedReportFolders() {
  const std::string temporary = TemporaryFolder();
  DIR* dir = ::opendir(temporary.c_str());
  if (!dir) return;
  std::vector<std::string> ended;
  const std::string prefix = ReportFolderPrefix;
  while (const dirent* entry = ::readdir(dir)) {
    const std::string name = entry->d_name;
    // "DeroroReport<pid>-XXXXXX"
    const size_t dash = name.find('-', prefix.size());
    // For "DeroroReport4711-Ab12Cd" the prefix has 12 characters and the dash is at 16, so the
    // size must be 16 + 7 = 23: the dash and six characters after it.
    if (name.rfind(prefix, 0) != 0 || dash == std::string::npos || dash == prefix.size() || name.size() != dash + 7)
      continue;
    const std::string digits = name.substr(prefix.size(), dash - prefix.size());
    // Nine digits at most keep the number within the range of stol and of a 32-bit pid_t.
    if (digits.find_first_not_of("0123456789") != std::string::npos || digits.size() > 9) continue;
    const pid_t process = pid_t(std::stol(digits));
    // Signal 0 delivers nothing and only tests for the process. A failure other than ESRCH, such
    // as EPERM for another user's process, means that it still exists. Zero is excluded because
    // kill would take it for the caller's process group.
    if (process <= 0 || process == ::getpid() || ::kill(process, 0) == 0 || errno != ESRCH) continue;
    // Only a folder of this user's own, never what a link points to.
    struct stat info;
    if (::lstat((temporary + name).c_str(), &info) != 0 || !S_ISDIR(info.st_mode) || info.st_uid != ::getuid())
      continue;
    // Collected first and removed after closedir, so that the directory does not change while it
    // is being read.
    ended.push_back(temporary + name + "/");
  }
  ::closedir(dir);
  for (const std::string& folder : ended) RemovePrivateFolder(folder);
}

std::string TLogManager::LogFileName() const {
  if (!Moved->FileName.empty()) return Moved->FileName;
  return ExpandVariables(Options.LogFileName(Context.ModuleFileName));
}

void TLogManager::OpenSharedLog() {
  const std::string name = LogFileName();
  if (SharedLogFile && SharedLogFileName != name) SharedLogFile.reset();
  if (!SharedLogFile) {
    // Set before the attempt to open, because MoveLog takes the log's name from here when there is
    // no open log.
    SharedLogFileName = name;
    try {
      SharedLogFile = std::make_unique<TLogFile>(name, false);
    } catch (const std::exception& e) {
      // A folder that is read-only or refused is passed over as a full one is.
      if (!Moved->FileName.empty()) throw;
      MoveLog(e.what(), nullptr, 0);
    }
  }
}

void TLogManager::SaveSharedLog(int index, int capacity) {
  std::string reason;
  try {
    SharedLogFile->Save();
    return;
  } catch (const std::exception& e) {
    // A log that has already moved is not moved a second time, and without a valid index there is
    // no report to carry over.
    if (!Moved->FileName.empty() || index < 0 || index >= SharedLogFile->ReportCount()) throw;
    reason = e.what();
  }
  // A copy is needed, as MoveLog replaces the log object that owns the report.
  std::string report = SharedLogFile->Report(index);
  if (report.ends_with("\r\n\r\n\r\n")) report.resize(report.size() - 6);  // AddReport ends it again
  MoveLog(reason, &report, capacity);
}

void TLogManager::MoveLog(const std::string& reason, const std::string* report, int capacity) {
  const std::string own = SharedLogFile ? SharedLogFile->FileName : SharedLogFileName;
  std::string failures = reason;
  // The members change only after the report is saved in the new log; if that throws, the current
  // log and Moved stay as they were. Replacing SharedLogFile also closes the old log and releases
  // its lock.
  auto take = [&](std::unique_ptr<TLogFile> moved) {
    if (report) {
      moved->AddReport(*report, capacity);
      moved->Save();
    }
    SharedLogFile = std::move(moved);
    SharedLogFileName = SharedLogFile->FileName;
    Moved->FileName = SharedLogFileName;
    Moved->Reason = reason;
  };
  // First where the first part of this report already is (a signal's
  // handler put it in the next folder that took it): the report is
  // completed there, not left as an empty log beside one elsewhere.
  const std::string first = FirstLogFile();
  if (!first.empty() && first != own) {
    try {
      auto moved = std::make_unique<TLogFile>(first, false);
      if (report) {
        // The first part is taken out before the whole report is added, so the report does not
        // appear twice or use up two places of the capacity. The deletion reaches the file only
        // with the save in take.
        const int at = moved->IndexOfReport(std::string(FirstLogText(), FirstLogLength()));
        if (at >= 0) moved->DeleteReport(at);
      }
      take(std::move(moved));
      return;
    } catch (const std::exception& e) {
      failures += std::string("\r\n") + e.what();
    }
  }
  // A folder of our own: a fixed name in a shared temporary folder could
  // be a link someone else laid to a file of the user's.
  const std::string folder = MakePrivateFolder("DeroroLog");
  if (folder.empty()) throw EStreamError(failures + "\r\nNo folder could be made in " + TemporaryFolder() + ".");
  try {
    take(std::make_unique<TLogFile>(folder + ExtractFileName(own), false));
  } catch (const std::exception& e) {
    // After this failure no shared log is open, so a caller must not use SharedLogFile once the
    // exception has passed.
    SharedLogFile.reset();
    RemovePrivateFolder(folder);
    throw EStreamError(failures + "\r\n" + e.what());
  }
}

void TLogManager::CheckDuplicateReport(bool countIt) {
  if (!(Options.LogFlags() & logflag::SkipDuplicates)) {
    DuplicateFound = false;
    return;
  }
  // Search, count and save happen under one lock, so another process cannot change the log in
  // between.
  const TSharedLogStep step(*this);
  const int found = SharedLogFile->FindReport({IdField}, {Context.ExceptionId});
  DuplicateFound = found != -1;
  if (!DuplicateFound || !countIt) return;
  int count = 1;
  try {
    // A missing field reads as empty, which makes stoi throw; the count is then 1 and 2 is stored.
    // A field holding "3" becomes "4".
    count = std::stoi(SharedLogFile->ReadField(CountField, found));
  } catch (...) {
    count = 1;  // not a number
  }
  SharedLogFile->ReplaceField(CountField, std::to_string(count + 1), found, Options.RawText(text::ExceptionCount));
  SharedLogFile->Save();
}

void TLogManager::LogReport(const std::string& reportText) {
  if (DuplicateFound) return;
  const TSharedLogStep step(*this);
  SharedLogFile->AddReport(reportText, Options.LogCapacity());
  if (Options.WriteLogFile()) SharedLogFile->Save();
}

bool TLogManager::ReplaceLoggedReport(const std::string& text, const std::string& now) {
  if (!Options.WriteLogFile()) return false;
  try {
    const TSharedLogStep step(*this);
    const int index = SharedLogFile->IndexOfReport(text);
    if (index < 0) return false;
    SharedLogFile->ReplaceReport(index, now);
    // The index still points at the replaced report, so SaveSharedLog can carry the new text
    // elsewhere if this log cannot be written.
    SaveSharedLog(index, Options.LogCapacity());
    return true;
  } catch (const std::exception&) {
    return false;
  }
}

std::string TLogManager::MakeOutputFileName(const std::string& fileName) const {
  std::string name = ExtractFileName(fileName);
  // The computer name goes in first and the time stamp after it: "a.png" becomes "a__PC.png", then
  // "a__PC__" with 14 digits and ".png".
  if (Options.SendFlags() & sendflag::ComputerNameInNames) name = BeforeExtension(name, "__" + ComputerName());
  if (Options.SendFlags() & sendflag::TimeStampInNames) {
    std::tm local{};
    localtime_r(&Context.TimeStamp, &local);
    char stamp[32];
    std::strftime(stamp, sizeof stamp, "%Y%m%d%H%M%S", &local);
    name = BeforeExtension(name, std::string("__") + stamp);
  }
  return name;
}

std::string TLogManager::ScreenshotFileName() const {
  return (Options.SendFlags() & sendflag::Screenshot) && Context.ScreenshotWanted ? ReportFolder() + "Screenshot.png"
                                                                                   : std::string();
}

std::string TLogManager::LogCopyFileName() const { return ReportFolder() + ExtractFileName(LogFileName()); }

std::string TLogManager::ArchiveFileName() const { return ReportFolder() + "BugReport.zip"; }

std::string TLogManager::ProcessTempFileName() const {
  char pid[16];
  // Process 4711 gives "00001267"; the module base added behind it keeps two modules of one
  // process apart.
  std::snprintf(pid, sizeof pid, "%08X", static_cast<unsigned>(CurrentProcessId()));
  return TemporaryFolder() + pid + HexAddress(Context.ModuleBase) + ".bin";
}

std::string TLogManager::LastHTMLPageFileName() const {
  return (Options.SendFlags() & sendflag::LastHtmlPage) && Context.HtmlPageCaptured
             ? ReportFolder() + LastPageName
             : std::string();
}

std::string TLogManager::XMLFileName() const {
  return Options.SendFlags() & sendflag::XmlCopy ? ReportFolder() + ChangeFileExt(ExtractFileName(LogFileName()), ".xml")
                                                 : std::string();
}

void TLogManager::SaveLastHTMLPage(const std::string& html) const {
  const std::string name = LastHTMLPageFileName();
  if (name.empty()) return;
  std::ofstream out(name, std::ios::binary | std::ios::trunc);
  out << html;
  if (!html.ends_with("\r\n")) out << "\r\n";
}

void TLogManager::ExportLogAsXML() const {
  const std::string xml = XMLFileName();
  if (xml.empty()) return;
  // Reads the copy rather than the shared log, so the copy has to be written before this call.
  TLogFile log(LogCopyFileName(), true);
  log.PassPhrase = Context.PassPhrase;
  log.SaveAsXML(xml);
}

void TLogManager::BuildAttachmentList(std::vector<std::string>& list, bool forMail) const {
  list.clear();
  SplitText(Options.AttachedFileNames(), list, ";", false, false);
  const std::string logCopy = LogCopyFileName();
  // A mail that already carries the report in its message goes without the log copy.
  if (!forMail || (!Options.AppendReportToMessage() && !logCopy.empty())) list.push_back(logCopy);
  for (const std::string& name : {ScreenshotFileName(), LastHTMLPageFileName(), XMLFileName()})
    if (!name.empty()) list.push_back(name);
  for (std::string& name : list) name = ExpandVariables(name);
}

std::string ReadTextFile(const std::string& fileName) {
  if (fileName.empty() || !FileExists(fileName)) return {};
  try {
    std::vector<std::string> lines;
    LoadTextFile(lines, fileName);
    std::string text;
    // The break goes before each line but the first, so "a" and "b" give "a", CR-LF, "b" with none
    // at the end.
    for (size_t i = 0; i < lines.size(); ++i) text += (i ? "\r\n" : "") + lines[i];
    return text;
  } catch (...) {
    return {};
  }
}

}  // namespace crashreport
