#pragma once
// General routines of the crash reporter's core: versions, splitting, UTF-8,
// %NAME% expansion, its private folder, text files with byte-order marks,
// and the file and folder probes behind the writable-location rule.
//
// Texts are UTF-8 inside; "/" is the path separator. None of this is for a
// signal handler (it allocates); nothing throws unless stated.
#include <cstddef>
#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

namespace crashreport {

// Versions: parts of at least five digits, compared as text.
std::string PadVersionPart(const std::string& text);
std::string NormalizeVersion(const std::string& version);
bool IsNewerVersion(const std::string& current, const std::string& candidate);

// Argument 0 of the command line, as a full file name.
std::string ProgramFileName();

// Splits at each character of delimiters. Without keepDelimiters the text
// and each piece are trimmed of blanks and the delimiter is dropped; with it
// each piece ends with its delimiter. Empty pieces count only with
// keepEmpty; a non-empty rest after the last delimiter always counts.
void SplitText(const std::string& text, std::vector<std::string>& list, std::string_view delimiters,
               bool keepDelimiters, bool keepEmpty);
// Skips leading delimiters, then adds every piece between delimiters,
// trimmed, empty ones included; the last piece only when not empty.
void SplitTrimmed(std::string_view delimiters, const std::string& text, std::vector<std::string>& list);

// 1-based position of pattern at or after start (1-based), 0 when none.
size_t FindFrom(std::string_view pattern, std::string_view text, size_t start);
std::string ReplaceAll(std::string text, std::string_view pattern, std::string_view replacement);
std::string TrimBlanks(std::string_view text);
// Without leading and trailing blanks, tabs, CRs and LFs (other control
// characters stay).
std::string TrimSpaces(std::string_view text);
// ASCII letters in lower case.
std::string LowerCase(std::string_view text);

// UTF-16 to UTF-8 into destination (capacity bytes, zero-terminated);
// surrogate pairs make one four-byte sequence, a lone surrogate half the
// replacement character U+FFFD. Stops before a character that would not
// fit. Returns the bytes written including the zero; with no destination
// the size needed including the zero.
size_t WideToUtf8(char* destination, size_t capacity, const char16_t* source, size_t count);
std::string WideToUtf8(std::u16string_view source);
// Texts are UTF-8 already: the identity.
inline std::string AnsiToUtf8(const std::string& text) { return text; }
// Code points in a UTF-8 text (widths count these).
size_t CodePointCount(std::string_view text);

// "." as the decimal separator whatever the locale.
std::string FloatToDotText(double value);
double DotTextToFloat(const std::string& text);  // throws EConvertError

// The variable's value; when it is missing or empty, "date", "time" and
// "cd" (any case) give the date and time in the locale's short formats and
// the current folder; anything else gives empty text.
std::string EnvironmentValue(const std::string& name);
// Replaces each %NAME% (letters, digits, "_") by EnvironmentValue(NAME),
// left to right, never expanding an inserted value again.
std::string ExpandVariables(const std::string& text);
// Development hosts insert no suffix into program names here: the identity.
inline std::string StripHostSuffix(const std::string& fileName) { return fileName; }

// $XDG_CONFIG_HOME, else ~/.config (no final "/").
std::string AppDataFolder();
// AppDataFolder() + "/DeroroLog".
std::string PrivateFolder();

// Fills lines by byte-order mark: UTF-16 LE or BE and UTF-8 with a mark are
// converted to UTF-8; without a mark (or a file no longer than its mark)
// the bytes are taken as they stand. Lines end at CR-LF, LF or CR. Throws
// EStreamError when the file cannot be read.
void LoadTextFile(std::vector<std::string>& lines, const std::string& fileName);

// The last write as a day count from 30 December 1899, local time, in
// two-second steps; 0 when the file is missing.
double FileDate(const std::string& fileName);
// Names have no short forms here: the identity.
inline std::string LongPathName(const std::string& fileName) { return fileName; }

std::string WithTrailingBackslash(const std::string& path);  // "/" at the end
std::string WithoutTrailingBackslash(const std::string& path);
std::string ExtractFilePath(const std::string& fileName);  // with its final "/"
std::string ExtractFileName(const std::string& fileName);
std::string ExtractFileExt(const std::string& fileName);  // with its "."
std::string ChangeFileExt(const std::string& fileName, const std::string& extension);

bool FolderExists(const std::string& path);
bool FileExists(const std::string& fileName);
// Makes the folder and its missing parents (%NAME% expanded first).
bool MakeFolders(const std::string& path);
// The file can be opened (created when missing) for reading and writing; a
// file made by the test is deleted again.
bool CanWrite(const std::string& fileName);
bool CanRead(const std::string& fileName);
// The folder of the program's own state (the log, when the program's own
// folder is not writable, as for an installed program):
// $XDG_STATE_HOME/Quillorane, else ~/.local/state/Quillorane.
std::string StateFolder();
// Expands %NAME%; keeps the name when the file is accessible there;
// otherwise moves it into PrivateFolder() (StateFolder() with
// useProgramFolder: a file of the program's, such as its log), creating
// the folders, and answers whether the file is accessible there.
bool WritableLocation(std::string& fileName, bool useProgramFolder, bool readOnly);

// (local time - UTC) in whole hours, rounded.
int UtcOffsetHours();
// Never inside a development environment here.
constexpr bool InsideIde = false;
// The character set of the dialogs' fonts: UTF-8 counts as 0.
constexpr int DialogCharset = 0;

// The computer's name, at most 15 characters.
std::string ComputerName();

}  // namespace crashreport
