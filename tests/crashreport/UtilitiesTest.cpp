// General routines, ini files and the reporter's small helpers.
#include <gtest/gtest.h>
#include <sys/stat.h>
#include <unistd.h>
#include <utime.h>

#include <cmath>
#include <cstdlib>
#include <filesystem>
#include <fstream>

#include "TempPath.h"
#include "report/GeneralRoutines.h"
#include "report/IniFile.h"
#include "report/ReporterUtils.h"

using namespace crashreport;
namespace fs = std::filesystem;

namespace {

// Points $XDG_CONFIG_HOME at a fresh folder for one test.
class TScopedConfigHome {
public:
  // Clears what an earlier, broken run may have left, then remembers the old value before
  // replacing it.
  explicit TScopedConfigHome(const std::string& name) : Folder(TempTestPath(name)) {
    fs::remove_all(Folder);
    fs::create_directories(Folder);
    // The text is copied at once because the pointer from getenv may not survive the setenv below.
    // HadOld keeps a variable that was set but empty apart from one that was not set.
    if (const char* old = std::getenv("XDG_CONFIG_HOME")) Old = old, HadOld = true;
    ::setenv("XDG_CONFIG_HOME", Folder.c_str(), 1);
  }
  // Puts the environment back even when a failed ASSERT leaves the test early, so later tests see
  // the original value.
  ~TScopedConfigHome() {
    if (HadOld)
      ::setenv("XDG_CONFIG_HOME", Old.c_str(), 1);
    else
      ::unsetenv("XDG_CONFIG_HOME");
    fs::remove_all(Folder);
  }
  fs::path Folder;

private:
  std::string Old;
  bool HadOld = false;
};

// The temporary stream closes at the end of the statement, so the bytes are in the file when the
// caller goes on.
void WriteBytes(const fs::path& path, const std::string& bytes) {
  std::ofstream(path, std::ios::binary) << bytes;
}

}  // namespace

TEST(GeneralRoutines, Versions) {
  // The second argument is the one asked about. Parts compare as numbers, so 10 is newer than 2,
  // which a plain text comparison would get wrong.
  EXPECT_TRUE(IsNewerVersion("1.2", "1.10"));
  EXPECT_FALSE(IsNewerVersion("1.2.0.0", "1.2"));
  EXPECT_FALSE(IsNewerVersion("1.10", "1.2"));
  // Four parts of five digits make versions comparable as text; missing parts count as zero.
  EXPECT_EQ(NormalizeVersion("6.1.04"), "00006.00001.00004.00000");
  // Only the leading digits are padded, so "0 beta" becomes "00000 beta".
  EXPECT_EQ(NormalizeVersion("2.0 beta"), "00002.00000 beta.00000.00000");
  // A part longer than five digits is kept whole and not cut.
  EXPECT_EQ(PadVersionPart("1234567"), "1234567");
}

TEST(GeneralRoutines, ExpandVariables) {
  ::setenv("QUILL_X", "ex", 1);
  ::setenv("QUILL_PCT", "%QUILL_X%", 1);
  ::unsetenv("DATE");
  struct TCase {
    const char *Text, *Expected;
  };
  // A missing variable becomes empty text, while a "%" that opens no complete reference stays as
  // it is. The last steps of this test need DATE to be unset at first, so that the built-in name
  // answers.
  const TCase cases[] = {
      {"a%QUILL_X%b", "aexb"},
      {"%QUILL_X%%QUILL_X%", "exex"},          // adjacent references
      {"100% sure", "100% sure"},              // a lone "%"
      {"50%QUILL_X", "50%QUILL_X"},            // no closing "%"
      {"%%", "%%"},
      {"%QUILL_PCT%!", "%QUILL_X%!"},          // inserted values are not expanded again
      {"[%QUILL_MISSING%]", "[]"},
  };
  for (const TCase& c : cases) EXPECT_EQ(ExpandVariables(c.Text), c.Expected) << c.Text;
  char today[64];
  const std::time_t now = std::time(nullptr);
  std::strftime(today, sizeof today, "%x", std::localtime(&now));
  EXPECT_EQ(ExpandVariables("%Date%"), today);
  ::setenv("DATE", "set", 1);
  // A variable in the environment wins over the built-in name.
  EXPECT_EQ(ExpandVariables("%DATE%"), "set");
  ::unsetenv("DATE");
  EXPECT_EQ(ExpandVariables("%cd%"), fs::current_path().string());
}

// The cases show the two flags: the first keeps each separator at the end of its piece and leaves
// blanks alone, the second keeps empty pieces.
TEST(GeneralRoutines, Splitting) {
  std::vector<std::string> list;
  SplitText(" a; b ;;c ", list, ";", false, false);
  EXPECT_EQ(list, (std::vector<std::string>{"a", "b", "c"}));
  list.clear();
  SplitText("a;;b", list, ";", false, true);
  EXPECT_EQ(list, (std::vector<std::string>{"a", "", "b"}));
  list.clear();
  SplitText("a, b;c", list, ",;", true, false);
  EXPECT_EQ(list, (std::vector<std::string>{"a,", " b;", "c"}));
  list.clear();
  SplitTrimmed(";,", ";;a; ;b;", list);
  // Separators at both ends are dropped first, leaving "a; ;b". The blank piece in the middle
  // stays as an empty entry.
  EXPECT_EQ(list, (std::vector<std::string>{"a", "", "b"}));
  // Positions count from 1 and 0 means not found. In "xabab" the match at 2 lies before the start
  // 3, so the one at 4 is returned.
  EXPECT_EQ(FindFrom("ab", "xabab", 3), 4u);
  EXPECT_EQ(FindFrom("ab", "xabab", 5), 0u);
  // Matches are taken from the left without overlap: the first two letters become "b" and one "a"
  // remains.
  EXPECT_EQ(ReplaceAll("aaa", "aa", "b"), "ba");
}

TEST(GeneralRoutines, WideToUtf8) {
  const char16_t euro[] = {u'a', 0x20AC};
  char out[8];
  // The count includes the terminator: one byte for "a", three for the euro sign and the zero.
  EXPECT_EQ(WideToUtf8(out, sizeof out, euro, 2), 5u);
  EXPECT_STREQ(out, "a\xE2\x82\xAC");
  // Three bytes hold only the "a" and the zero: the euro sign is not cut.
  EXPECT_EQ(WideToUtf8(out, 3, euro, 2), 2u);
  EXPECT_STREQ(out, "a");
  // Without a buffer the call only measures, giving the size a caller has to provide. With a short
  // buffer, as above, it returns what was written instead.
  EXPECT_EQ(WideToUtf8(nullptr, 0, euro, 2), 5u);
  // A surrogate pair is one character of four bytes; a lone half is U+FFFD.
  EXPECT_EQ(WideToUtf8(std::u16string{0xD83D, 0xDE00}), "\xF0\x9F\x98\x80");
  // The bad half is replaced alone and the "x" after it survives.
  EXPECT_EQ(WideToUtf8(std::u16string{0xDE00, u'x'}), "\xEF\xBF\xBDx");
  EXPECT_EQ(WideToUtf8(std::u16string{0xD83D}), "\xEF\xBF\xBD");
  const char16_t pair[] = {0xD83D, 0xDE00};
  EXPECT_EQ(WideToUtf8(out, 4, pair, 2), 1u);  // four bytes and the zero do not fit
  EXPECT_EQ(CodePointCount("a\xC3\xA9\xF0\x9F\x98\x80"), 3u);
}

// Each case is written as raw bytes and read back as UTF-8 lines. The byte order mark picks the
// encoding and does not appear in the first line.
TEST(GeneralRoutines, LoadTextFileByMark) {
  const fs::path file = TempTestPath("marks.txt");
  struct TCase {
    std::string Bytes;
    std::vector<std::string> Lines;
  };
  // The cases with zero bytes pass a length, or the string would end at the first zero. CR LF and
  // a lone CR or LF each end one line, and a line end at the close of the file adds no empty line.
  const TCase cases[] = {
      {"\xFF\xFE", {"\xFF\xFE"}},  // only the mark: 8-bit text of two characters
      {std::string("\xFF\xFE" "a\0\xE9\0\r\0\n\0b\0", 12), {"a\xC3\xA9", "b"}},
      {std::string("\xFE\xFF\0a\x20\xAC", 6), {"a\xE2\x82\xAC"}},
      {"\xEF\xBB\xBFx\r\ny\n", {"x", "y"}},
      {"plain\rold mac", {"plain", "old mac"}},
  };
  for (const TCase& c : cases) {
    WriteBytes(file, c.Bytes);
    std::vector<std::string> lines;
    LoadTextFile(lines, file);
    EXPECT_EQ(lines, c.Lines);
  }
  fs::remove(file);
}

TEST(GeneralRoutines, FoldersAndFiles) {
  EXPECT_EQ(WithTrailingBackslash(""), "/");
  EXPECT_EQ(WithTrailingBackslash("/a"), "/a/");
  EXPECT_EQ(WithoutTrailingBackslash("/a/"), "/a");
  // The dot belongs to the folder name, so the extension is added to "prog" and nothing is cut at
  // "/x.y".
  EXPECT_EQ(ChangeFileExt("/x.y/prog", ".dlf"), "/x.y/prog.dlf");
  EXPECT_EQ(ChangeFileExt("/x/prog.exe", ".dlf"), "/x/prog.dlf");
  const fs::path folder = TempTestPath("folders");
  fs::remove_all(folder);
  ::setenv("QUILL_SUB", "sub", 1);
  // The variable is expanded, the folders in between are made too and the closing slash does no
  // harm.
  EXPECT_TRUE(MakeFolders(folder.string() + "/%QUILL_SUB%/deeper/"));
  EXPECT_TRUE(FolderExists((folder / "sub/deeper").string()));
  const std::string file = (folder / "f.txt").string();
  EXPECT_TRUE(CanWrite(file));
  EXPECT_FALSE(FileExists(file));  // a file made by the test goes again
  EXPECT_FALSE(CanRead(file));
  EXPECT_EQ(FileDate(file), 0);
  WriteBytes(file, "x");
  // 2026-01-02 03:04:05 UTC: the date counts local days in two-second steps.
  const utimbuf times{1767323045, 1767323045};
  ::utime(file.c_str(), &times);
  std::tm local{};
  const std::time_t stamp = 1767323045;
  localtime_r(&stamp, &local);
  // The stamp ends in an odd second, 45, so 44 is expected. Adding tm_gmtoff turns UTC into local
  // time, which lets the test pass in any time zone.
  EXPECT_NEAR(FileDate(file), 25569 + (1767323044.0 + local.tm_gmtoff) / 86400, 1e-9);
  fs::remove_all(folder);
}

// A log that cannot be written beside the program (an installed one) goes
// to the user's state folder; other files to the private folder.
TEST(GeneralRoutines, WritableLocationMovesIntoThePrivateOrTheStateFolder) {
  TScopedConfigHome home("config_wl");
  const std::string oldState = std::getenv("XDG_STATE_HOME") ? std::getenv("XDG_STATE_HOME") : "";
  const std::string oldHome = std::getenv("HOME") ? std::getenv("HOME") : "";
  ::setenv("HOME", (home.Folder / "home").c_str(), 1);
  // The second round sets XDG_STATE_HOME to empty text, which must count as not set and lead to
  // .local/state under HOME.
  for (const char* state : {"state", ""}) {
    ::setenv("XDG_STATE_HOME", state[0] ? (home.Folder / state).c_str() : "", 1);
    const fs::path stateFolder = state[0] ? home.Folder / state / "Quillorane" : home.Folder / "home/.local/state/Quillorane";
    EXPECT_EQ(StateFolder(), stateFolder.string());
    for (bool useProgramFolder : {false, true}) {
      // This folder does not exist, so the file cannot be written there and must move. Only the
      // file name is kept in the new place.
      std::string name = "/nonexistent-folder/log.dlf";
      EXPECT_TRUE(WritableLocation(name, useProgramFolder, false));
      EXPECT_EQ(name, (useProgramFolder ? stateFolder / "log.dlf" : home.Folder / "DeroroLog" / "log.dlf").string());
    }
    // A writable place is kept.
    std::string beside = (home.Folder / "beside.dlf").string();
    EXPECT_TRUE(WritableLocation(beside, true, false));
    EXPECT_EQ(beside, (home.Folder / "beside.dlf").string());
  }
  ::setenv("HOME", oldHome.c_str(), 1);
  if (oldState.empty()) ::unsetenv("XDG_STATE_HOME");
  else ::setenv("XDG_STATE_HOME", oldState.c_str(), 1);
  // Reading asks for an existing file.
  std::string missing = "/nonexistent-folder/missing.dlf";
  // With the last argument true the file is wanted for reading, so a name found nowhere is a
  // failure and no new place is offered.
  EXPECT_FALSE(WritableLocation(missing, false, true));
  EXPECT_EQ(PrivateFolder(), (home.Folder / "DeroroLog").string());
}

TEST(IniFile, WritesAndReadsInThePrivateFolder) {
  TScopedConfigHome home("config_ini");
  // The file does not exist yet, so the default comes back.
  EXPECT_EQ(IniRead("DeroroLog.ini", "Dialog", "Left", "none"), "none");
  IniWrite("DeroroLog.ini", "Dialog", "Left", "10");
  IniWrite("DeroroLog.ini", "Dialog", "Top", "20");
  IniWrite("DeroroLog.ini", "User", "Email", "a@b.c");
  IniWrite("DeroroLog.ini", "dialog", "left", "15");  // sections and keys match in any case
  EXPECT_EQ(IniRead("DeroroLog.ini", "Dialog", "Left", ""), "15");
  EXPECT_EQ(IniRead("DeroroLog.ini", "DIALOG", "Top", ""), "20");
  EXPECT_EQ(IniRead("DeroroLog.ini", "User", "Email", ""), "a@b.c");
  // "Top" exists only in the other section, and keys are not looked up across sections.
  EXPECT_EQ(IniRead("DeroroLog.ini", "User", "Top", "d"), "d");
  std::ifstream in(home.Folder / "DeroroLog" / "DeroroLog.ini", std::ios::binary);
  const std::string text((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
  // The later write replaced the line in its old place and brought its own spelling of the key,
  // while the section name kept the first spelling. Lines end in CR LF and an empty line parts the
  // sections.
  EXPECT_EQ(text, "[Dialog]\r\nleft=15\r\nTop=20\r\n\r\n[User]\r\nEmail=a@b.c\r\n");
}

TEST(ReporterUtils, TextHelpers) {
  // The argument counts days. Parts that are zero are left out, except for the seconds, which
  // always appear.
  EXPECT_EQ(DurationText(1.5), "1 day, 12 hours, 0 second");
  // The 2.5 seconds are cut to 2; the extra half also keeps small rounding errors in the sum from
  // changing the result.
  EXPECT_EQ(DurationText(2 + 1.0 / 24 + 1.0 / 1440 + 2.5 / 86400), "2 days, 1 hour, 1 minute, 2 seconds");
  EXPECT_EQ(DurationText(0), "0 second");
  EXPECT_EQ(PadRight("abcdef", 3), "abcdef");
  EXPECT_EQ(PadRight("\xC3\xA9", 3), "\xC3\xA9  ");  // widths count characters
  EXPECT_EQ(PrintableText("a\r\n\tb\x01"), "a b ");
  // The number is cut to a whole one first, so 1.9 still takes the singular.
  EXPECT_EQ(Plural("day", 1.9), "day");
  EXPECT_EQ(Plural("day", 2), "days");
  EXPECT_EQ(ChooseText(false, "x"), "");
  // Both values with and without the bit 0x10000000 are accepted, but a change in the lowest digit
  // is not.
  EXPECT_TRUE(IsEmbeddedSignature(0x100FAB10));
  EXPECT_TRUE(IsEmbeddedSignature(0x000FAB10));
  EXPECT_FALSE(IsEmbeddedSignature(0x100FAB11));
  std::unique_ptr<char[]> raw;
  // The memory belongs to raw. The returned pointer only points into it, must not be freed and is
  // valid as long as raw holds the block.
  auto* aligned = static_cast<unsigned char*>(AlignedBuffer(204, 16, raw));
  EXPECT_EQ(reinterpret_cast<uintptr_t>(aligned) % 16, 0u);
  EXPECT_GE(aligned, reinterpret_cast<unsigned char*>(raw.get()));
  // Moving up to a multiple of 16 costs 15 bytes at most, so the aligned area must end within 204
  // + 15 bytes.
  EXPECT_LE(aligned + 204, reinterpret_cast<unsigned char*>(raw.get()) + 204 + 15);
  for (int i = 0; i < 204; ++i) ASSERT_EQ(aligned[i], 0);
  EXPECT_EQ(AlignedBuffer(0, 16, raw), nullptr);
}

TEST(ReporterUtils, ModulesAndProcess) {
  EXPECT_EQ(ModuleFileName(CurrentModule()), ProgramFileName());
  EXPECT_EQ(CurrentModuleFileName(), fs::read_symlink("/proc/self/exe").string());
  // getpid is a function of the C library, so its address must lead to that library's file and not
  // to the program.
  const std::string libc = ModuleFileName(ModuleOfAddress(reinterpret_cast<const void*>(&::getpid)));
  EXPECT_NE(libc.find("libc"), std::string::npos) << libc;
  EXPECT_EQ(ModuleByFileName(libc.substr(0, 0)), 0u);
  EXPECT_EQ(ModuleFileName(0), "");
  EXPECT_FALSE(ModuleHasFile(1));
  // Ties the test to the name of the test program; renaming it makes this check fail.
  EXPECT_NE(CommandLine().find("CrashCoreTest"), std::string::npos);
  EXPECT_EQ(TemporaryFolder().back(), '/');
}

// The text function returns its index as text, so the expected list shows which message number
// belongs to each state as well as the position.
TEST(ReporterUtils, UploadProgressNeverGoesBack) {
  struct TDisplay : TProgressDisplay {
    std::vector<std::pair<std::string, int>> Shown;
    void Show(const std::string& text, int position) override { Shown.emplace_back(text, position); }
  } display;
  TUploadProgress progress(&display, [](int index) { return std::to_string(index); });
  for (auto [state, percent] : std::vector<std::pair<int, double>>{{0, 0}, {1, 0}, {2, 0}, {6, 0}, {6, 50}, {6, 10},
                                                                   {7, 0}, {9, 0}})
    progress.Notify(state, percent);
  // State 6 covers the range from 35 to 100: 50 percent gives 35 + 32.5, shown as 68. The
  // following 10 percent would lie near 41, so the position stays at 68.
  const std::vector<std::pair<std::string, int>> expected = {{"114", 5},  {"115", 10}, {"113", 15}, {"116", 35},
                                                             {"116", 68}, {"116", 68}, {"117", 100}, {"122", 100}};
  EXPECT_EQ(display.Shown, expected);
  // With neither display nor text function a notification must not call either of them, and the
  // position can still be asked for.
  TUploadProgress silent(nullptr, nullptr);
  silent.Notify(3);
  EXPECT_EQ(silent.Position(), 5);
}
