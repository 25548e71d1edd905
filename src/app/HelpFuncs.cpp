/*
 * Gathers facts about the running program at start-up, keeps them with the debug log in two
 * file-level objects, and passes help requests on to the help library. InitHelpFuncs finds the
 * program file and hands over to InitHelpFuncsFor, which stores the finished facts and then builds
 * the log, whose header prints them. Showing a page depends on the installed flag in those facts,
 * so before start-up it reports the help as not installed. Trace lines are dropped while no log
 * object exists. Nothing here locks, so start and end must not overlap other calls.
 */
#include "HelpFuncs.h"

#include <sys/stat.h>
#include <sys/utsname.h>
#include <unistd.h>

#include <algorithm>
#include <cctype>
#include <clocale>
#include <cstdio>
#include <cstdlib>
#include <ctime>
#include <filesystem>
#include <thread>

#include "Application.h"
#include "DateTime.h"
#include "HelpLibrary.h"
#include "ModalUI.h"
#include "NumberFormat.h"

namespace fs = std::filesystem;

namespace {
THelpStartupFacts Facts;
std::unique_ptr<TDLogFile> Log;

// The size test keeps the root folder: "/opt/app//" becomes "/opt/app", but "/" stays "/".
std::string WithoutTrailingSeparators(std::string folder) {
  while (folder.size() > 1 && folder.back() == '/') folder.pop_back();
  return folder;
}

// The folder part of a file name, "" when it names none.
std::string FolderOf(const std::string& file) {
  const size_t slash = file.find_last_of('/');
  // A bare "prog" gives "", while "/prog" gives "/" rather than an empty text, so a file in the
  // root still has a folder.
  if (slash == std::string::npos) return "";
  return slash == 0 ? "/" : file.substr(0, slash);
}

std::string Lower(std::string s) {
  // tolower is undefined for negative values, so a char above 127 has to pass through unsigned
  // char first.
  for (char& c : s) c = static_cast<char>(std::tolower(static_cast<unsigned char>(c)));
  return s;
}

std::string Clock(const char* format) {
  const std::time_t now = std::time(nullptr);
  std::tm local{};
  localtime_r(&now, &local);
  // The formats used here need at most eight characters. strftime leaves the buffer undefined when
  // the text does not fit, so a longer format needs a larger buffer.
  char text[32];
  std::strftime(text, sizeof text, format, &local);
  return text;
}

std::string Join(const std::vector<std::string>& items, const std::string& separator) {
  std::string out;
  for (size_t i = 0; i < items.size(); ++i) out += (i ? separator : "") + items[i];
  return out;
}

// "Linux 6.1 (Build 76) #1 SMP ...": the kernel's name, the first three
// numbers of its release and its version text in place of a service pack.
std::string OperatingSystemText() {
  utsname u{};
  if (uname(&u) != 0) return "Unknown 0.0 (Build 0) No Service Pack";
  int major = 0, minor = 0, build = 0;
  // Scanning stops at the first part that does not match, and the numbers not reached keep their
  // 0: "6.1.76-generic" gives 6, 1 and 76, "6.1-rc3" gives 6, 1 and 0.
  std::sscanf(u.release, "%d.%d.%d", &major, &minor, &build);
  const std::string pack = u.version[0] ? u.version : "No Service Pack";
  return std::string(u.sysname) + " " + std::to_string(major) + "." + std::to_string(minor) + " (Build " +
         std::to_string(build) + ") " + pack;
}

// The locale in force, as the environment names it ("en_US.UTF-8"), with
// its language, territory and character set in place of the numbers a
// locale identifier would give.
struct TLocaleParts {
  std::string Name, Language, Territory, Codeset;
};
TLocaleParts LocaleParts() {
  TLocaleParts p;
  // The first variable that is set and not empty wins, so LC_ALL overrides the other two; an empty
  // one counts as unset.
  for (const char* var : {"LC_ALL", "LC_MESSAGES", "LANG"})
    if (const char* v = std::getenv(var); v && *v) {
      p.Name = v;
      break;
    }
  if (p.Name.empty()) p.Name = "C";
  // The name is cut from its end forwards, so each part is free of the ones behind it:
  // "de_DE.UTF-8@euro" loses "@euro", then yields "UTF-8", "DE" and finally "de". A plain "C"
  // leaves territory and character set empty.
  std::string rest = p.Name;
  if (const size_t at = rest.find('@'); at != std::string::npos) rest.erase(at);
  if (const size_t dot = rest.find('.'); dot != std::string::npos) {
    p.Codeset = rest.substr(dot + 1);
    rest.erase(dot);
  }
  if (const size_t under = rest.find('_'); under != std::string::npos) {
    p.Territory = rest.substr(under + 1);
    rest.erase(under);
  }
  p.Language = rest;
  return p;
}
}  // namespace

const THelpStartupFacts& HelpFacts() { return Facts; }

std::string HelpFolderPath() {
  // With no program folder known, as before start-up, the result is the relative name, which
  // resolves against the current directory.
  return Facts.ModuleDir.empty() ? std::string(HelpFolderName) : Facts.ModuleDir + "/" + HelpFolderName;
}

std::string TemporaryFolder() {
  const char* tmp = std::getenv("TMPDIR");
  std::error_code ec;
  std::string folder = tmp && *tmp && fs::is_directory(tmp, ec) ? tmp : "/tmp";
  return WithoutTrailingSeparators(folder);
}

bool FolderIsWritable(std::string folder) {
  folder = WithoutTrailingSeparators(folder);
  const std::string test = folder + "/$_Temp_$.$$$";
  // Really creating a file tests what permission bits alone would not show, such as a read-only
  // file system.
  std::FILE* f = std::fopen(test.c_str(), "w");
  if (!f) return false;
  std::fclose(f);
  std::remove(test.c_str());
  return true;
}

void InitHelpFuncs(int argc, char** argv) {
  std::error_code ec;
  std::string self = fs::read_symlink("/proc/self/exe", ec).string();
  // Without a readable link the name the program was started by has to do, made absolute against
  // the current directory.
  if (ec) self = argc > 0 ? fs::absolute(argv[0], ec).string() : std::string();
  InitHelpFuncsFor(self, std::vector<std::string>(argv, argv + argc), TemporaryFolder());
}

void InitHelpFuncsFor(const std::string& modulePath, const std::vector<std::string>& argv,
                      const std::string& tempFolder) {
  THelpStartupFacts f;
  f.ModulePath = modulePath;
  f.ModuleDir = WithoutTrailingSeparators(FolderOf(modulePath));
  // For a name without a slash, npos + 1 wraps to 0 and the whole name is taken.
  f.ModuleName = modulePath.substr(modulePath.find_last_of('/') + 1);
  f.RunDir = argv.empty() ? std::string() : WithoutTrailingSeparators(FolderOf(argv[0]));
  f.LogDir = FolderIsWritable(f.ModuleDir) ? f.ModuleDir : tempFolder;
  std::error_code ec;
  // The marker file and the switch are alternatives: the loop below can turn debug mode on but
  // never off. The switch itself also stays in Params.
  f.Debug = fs::exists(f.ModuleDir + "/debug.debug", ec);
  for (size_t i = 1; i < argv.size(); ++i) {
    f.Params.push_back(argv[i]);
    const std::string a = Lower(argv[i]);
    if (a == "/debug" || a == "-debug") f.Debug = true;
  }
  f.CmdLine = Join(argv, " ");
  const std::string help = f.ModuleDir + "/" + HelpFolderName;
  // Both the folder and its map must exist; a folder alone leaves the version empty and so the
  // help not installed.
  if (fs::is_directory(help, ec) && fs::is_regular_file(help + "/" + HelpMapName, ec)) f.hhVerStr = ProgramVersion;
  f.hhInstalled = !f.hhVerStr.empty();
  Facts = f;
  // On a repeated call the new log is built before the old object is freed. Neither holds the file
  // open, since each line opens and closes it.
  Log = std::make_unique<TDLogFile>(Facts.LogDir + "/" + DebugLogName, Facts.Debug, Facts, tempFolder);
}

void DoneHelpFuncs() { Log.reset(); }

TDLogFile::TDLogFile(const std::string& fileName, bool debug, const THelpStartupFacts& facts,
                     const std::string& tempFolder, bool append, bool header, bool timeStamps)
    : File(fileName), Debug(debug), TimeStamps(timeStamps) {
  // A name without a folder gives "", which is no directory, so such a log also goes to the
  // temporary folder.
  const std::string folder = FolderOf(File);
  std::error_code ec;
  if (!fs::is_directory(folder, ec) || !FolderIsWritable(folder))
    File = WithoutTrailingSeparators(tempFolder) + "/" + File.substr(File.find_last_of('/') + 1);
  if (fs::exists(File, ec)) {
    // A left-over log may have been made read-only.
    ::chmod(File.c_str(), 0644);
    // This happens without debug mode too, so an earlier log of that name does not survive a
    // normal start.
    if (!append) fs::remove(File, ec);
  }
  // The header comes last because it prints File and writes to it, so the final place must be
  // settled and the old file gone.
  if (Debug && header) WriteHeader(facts);
}

void TDLogFile::Line(const std::string& text) const {
  if (!Debug) return;
  std::FILE* f = std::fopen(File.c_str(), "a");
  if (!f) return;
  // The single "-" and "=" are tested before the prefixes; otherwise a rule would lose its only
  // character and become a blank line.
  std::string out;
  if (text == "-" || text == "=")
    out.assign(80, text[0]);
  else if (!text.empty() && (text[0] == '!' || text[0] == '-' || text[0] == '='))
    out = text.substr(1);
  else
    out = (TimeStamps ? Clock("%H:%M") + "   " : std::string()) + text;
  out += '\n';
  std::fwrite(out.data(), 1, out.size(), f);
  std::fflush(f);
  std::fclose(f);
}

void TDLogFile::WriteHeader(const THelpStartupFacts& facts) const {
  // Every value follows the padding and a TAB.
  auto entry = [this](const std::string& label, const std::string& value) { Line("!" + label + "\t" + value); };
  const TLocaleParts locale = LocaleParts();
  Line("=");
  entry("Log File:             ", File);
  entry("Date:                 ", DateToStr(Today()) + " " + Clock("%H:%M:%S"));
  entry("Operating System:      ", OperatingSystemText());
  entry("SysLocale.DefaultLCID: ", locale.Name + " (" + locale.Codeset + ")");
  entry("SysLocale.PriLangID:   ", locale.Language + " (language)");
  entry("SysLocale.SubLangID:   ", locale.Territory + " (territory)");
  entry("DecimalSeparator:      ", std::string(1, DecimalSeparator));
  Line("-");
  entry("EXE Path =          ", facts.ModulePath);
  entry("EXE Version =       ", ProgramVersion);
  entry("Cmdline Param(s) =  ", Join(facts.Params, " | "));
  entry("Actual CmdLine =  ", facts.CmdLine);
  entry("_RunDir =           ", facts.RunDir);
  entry("_ModuleName =       ", facts.ModuleName);
  entry("_ModuleDir =        ", facts.ModuleDir);
  entry("_ModulePath =        ", facts.ModulePath);
  entry("Module Version =       ", ProgramVersion);
  Line("-");
  entry("_hhInstalled =      ", facts.hhInstalled ? "YES" : "NO");
  entry("_hhVerStr =         ", facts.hhVerStr);
  entry("_hhFriendlyVerStr = ", facts.hhFriendlyVerStr);
  Line("-");
  entry("_ieInstalled =      ", facts.ieInstalled ? "YES" : "NO");
  entry("_ieVerStr =         ", facts.ieVerStr);
  entry("_ieFriendlyVerStr = ", facts.ieFriendlyVerStr);
  Line("=");
}

// The pointer stays owned here and is invalid once DoneHelpFuncs or another start has run.
TDLogFile* DLog() { return Log.get(); }

void DebugOut(const std::string& line) {
  if (Log) Log->Line(line);
}

std::string HelpCommandText(int command) {
  struct TName {
    int Command;
    const char* Name;
  };
  static constexpr TName kNames[] = {
      {1, "HELP_CONTEXT"},      {2, "HELP_QUIT"},          {3, "HELP_INDEX or HELP_CONTENTS"},
      {4, "HELP_HELPONHELP"},   {5, "HELP_SETINDEX or HELP_SETCONTENTS"},
      {8, "HELP_CONTEXTPOPUP"}, {9, "HELP_FORCEFILE"},     {10, "HELP_CONTEXTMENU"},
      {11, "HELP_FINDER"},      {12, "HELP_WM_HELP"},      {13, "HELP_SETPOPUP_POS"},
      {257, "HELP_KEY"},        {258, "HELP_COMMAND"},     {261, "HELP_PARTIALKEY"},
      {513, "HELP_MULTIKEY"},   {515, "HELP_SETWINPOS"},
  };
  const char* name = "??";
  for (const TName& n : kNames)
    if (n.Command == command) name = n.Name;
  return std::to_string(command) + " (" + name + ")";
}

int HHHelpContext(const std::string& chmFile, int context, const std::string& winDef, int hostType) {
  DebugOut("HHHelpContext(\"" + chmFile + "\", " + std::to_string(context) + ", \"" + winDef + "\", " +
           std::to_string(hostType) + ")");
  std::string path = chmFile;
  // Each pass shortens the text by two characters, so the loop ends. Decoding comes before
  // trimming, so a "%20" at either end is trimmed as well.
  for (size_t at; (at = path.find("%20")) != std::string::npos;) path.replace(at, 3, " ");
  const size_t first = path.find_first_not_of(' ');
  path = first == std::string::npos ? std::string() : path.substr(first, path.find_last_not_of(' ') - first + 1);
  if (!winDef.empty()) path += ">" + winDef;
  DebugOut("ShowContext(\"" + path + "\", " + std::to_string(hostType) + ")");
  // Stays 0 when no library is available or it returns no window; only the missing installation is
  // reported as 1. hostType goes into the trace and has no effect on the call.
  int result = 0;
  if (!Facts.hhInstalled) {
    result = 1;
  } else if (help::IHelpLibrary* library = help::HelpLibrary()) {
    if (const help::THelpWindow window = library->ShowContext(path, context)) library->BringToFront(window);
  }
  DebugOut("  returned - " + std::to_string(result));
  return result;
}

void HHShowError(int code) {
  // Codes other than 1 leave the text empty, which is traced but opens no message box.
  const std::string text = code == 1 ? HelpNotInstalledText : "";
  DebugOut("HHShowError(" + std::to_string(code) + "), \"" + text + "\"");
  if (!text.empty()) ModalUI().MessageBox(text, Application::Title(), TMsgDlgType::mtWarning, mbOK);
}

void HHCloseAll() {
  if (help::IHelpLibrary* library = help::HelpLibrary()) {
    library->CloseAll();
    std::this_thread::yield();
  }
}
