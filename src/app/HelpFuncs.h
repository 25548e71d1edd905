#pragma once
// What the help system learns when the program starts (its own file and
// folders, the debug switch, whether the help is installed), the help
// debug log "HHDebug.txt", and the calls that show the help at a context,
// report a missing help and close every help window.
//
// The log writes only in debug mode: started with "/debug" or "-debug" (any
// letter case) or with a file "debug.debug" beside the program. Then the
// log file is made anew at every start, with a header of the facts below,
// and every help request adds time-stamped trace lines.
#include <memory>
#include <string>
#include <vector>

// The program's version, as the log and the help report it.
inline constexpr const char* ProgramVersion = "3.31";
// The help: a folder beside the program holding the pages and the map of
// context numbers to pages.
inline constexpr const char* HelpFolderName = "help";
inline constexpr const char* HelpMapName = "contexts.txt";
inline constexpr const char* HelpNotInstalledText = "The help files are not installed on this PC.";
inline constexpr const char* DebugLogName = "HHDebug.txt";

// The start-up facts, computed once.
struct THelpStartupFacts {
  std::string ModulePath;  // the program file, full name
  std::string ModuleDir;   // its folder, without trailing separator
  std::string ModuleName;  // its file name
  std::string RunDir;      // the folder argv[0] names, without trailing separator ("" when it names none)
  std::string LogDir;      // ModuleDir when a file can be made there, else the temporary folder
  bool Debug = false;
  std::vector<std::string> Params;  // the command-line arguments after the program
  std::string CmdLine;              // the whole command line, items joined by blanks
  // The help "component": its version is the program's when the help
  // folder and its map exist, else empty.
  std::string hhVerStr;
  bool hhInstalled = false;
  std::string hhFriendlyVerStr;  // no release names here: always empty
  // No browser component is used: not installed, empty texts.
  std::string ieVerStr;
  bool ieInstalled = false;
  std::string ieFriendlyVerStr;
};

// The facts in force; all empty and false until InitHelpFuncs ran.
const THelpStartupFacts& HelpFacts();
// The help folder beside the program.
std::string HelpFolderPath();

// The unit's start: computes the facts from /proc/self/exe and argv, and
// creates the log object.
void InitHelpFuncs(int argc, char** argv);
// The same with a given program file and arguments (argv[0] first) and the
// temporary folder to fall back on; used by the start above and by tests.
void InitHelpFuncsFor(const std::string& modulePath, const std::vector<std::string>& argv,
                      const std::string& tempFolder);
// The unit's end: frees the log object (the facts stay).
void DoneHelpFuncs();

// The system's temporary folder ($TMPDIR), "/tmp" when that names no
// existing folder; without trailing separators.
std::string TemporaryFolder();
// Whether a file can be made in folder: makes "$_Temp_$.$$$" there and
// deletes it again.
bool FolderIsWritable(std::string folder);

// The debug log. Without the debug switch it writes nothing.
class TDLogFile {
public:
  // When the file's folder does not exist or cannot be written, the file
  // goes to tempFolder under the same name. An existing file is made
  // writable, and deleted unless append is on; in debug mode with the
  // header on, the header of facts is written.
  TDLogFile(const std::string& fileName, bool debug, const THelpStartupFacts& facts, const std::string& tempFolder,
            bool append = false, bool header = true, bool timeStamps = true);
  const std::string& FileName() const { return File; }
  bool DebugMode() const { return Debug; }
  // Writes one line: a line that is "-" or "=" becomes 80 of that
  // character; a line beginning with "!", "-" or "=" loses that character
  // and gets no time prefix; any other gets the time ("hh:mm") and three
  // blanks. The file is opened, appended to and closed for every line; a
  // file that cannot be opened skips the line.
  void Line(const std::string& text) const;

private:
  void WriteHeader(const THelpStartupFacts& facts) const;
  std::string File;
  bool Debug, TimeStamps;
};

// The log object in force, nullptr outside InitHelpFuncs..DoneHelpFuncs.
TDLogFile* DLog();
// One trace line into the log, when there is one in debug mode.
void DebugOut(const std::string& line);

// A help command's number with its name in brackets, "1 (HELP_CONTEXT)";
// "??" names a number the help does not know.
std::string HelpCommandText(int command);

// Shows the help folder chmFile at context through the help library:
// 0 shown (or the library showed nothing), 1 the help is not installed.
// Blanks around the name and "%20" in it are read as blanks; a window
// definition would follow ">" (the program passes none); host type 0 calls
// the library directly. The window shown is brought to the front.
int HHHelpContext(const std::string& chmFile, int context, const std::string& winDef, int hostType);
// 0 shows nothing; 1 the warning that the help is not installed, captioned
// with the application's title.
void HHShowError(int code);
// Closes every help window, when a help library is loaded.
void HHCloseAll();
