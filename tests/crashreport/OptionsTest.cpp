// The option set: defaults, every stored layout against the independent
// writer tests/reference/crashreport/options_stream.py, Assign and the
// log-file name.
#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <iterator>
#include <map>

#include "Exceptions.h"
#include "Streams.h"
#include "TempPath.h"
#include "ui/ModuleOptions.h"

using namespace crashreport;

namespace {

std::string Fixture(const std::string& name) {
  std::ifstream in(std::string(QUILL_CRASH_DATA_DIR "/") + name, std::ios::binary);
  EXPECT_TRUE(in) << name;
  return std::string((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
}

std::string Saved(const TDeroroModuleOptions& options) {
  TMemoryStream stream;
  options.SaveToStream(stream);
  return stream.DataString();
}

// The "changed" set of the reference writer, through the setters.
void SetEveryField(TDeroroModuleOptions& o) {
  o.SetReporterActive(true);
  o.SetApplyFilters(false);
  o.SetLogFlags(0x0F);
  o.SetAppendReportToMessage(true);
  o.SetWriteLogFile(false);
  o.SetFirstPage(3);
  o.SetFreezeDetection(true);
  o.SetFreezeSeconds(45);
  o.SetMailFrom("me@example.org");
  o.SetMailServer("smtp.example.org");
  o.SetMailServerPort(587);
  o.SetMailServerUser("user");
  o.SetMailServerPassword("pw");
  o.SetTerminateButtonAction(1);
  o.SetLogCapacity(7);
  o.SetTerminateAfterErrors(5);
  o.SetMailRecipients("a@example.org;b@example.org");
  o.SetMailSubject("Crash in Quillorane\r\n");
  o.SetMailMode(3);
  o.SetReportFields(0x0000A5A5F0F0);
  o.SetLogPath("%TEMP%/q.dlf");
  o.SetWebMode(6);
  o.SetUploadAddress("https://bugs.example.org/");
  o.SetUploadUser("up");
  o.SetUploadPassword("upw");
  o.SetUploadPort(8443);
  o.SetAttachedFileNames("a.txt;b.txt");
  o.SetSendFlags(0x3FF);
  o.SetDialogFlags(0x2F0);
  o.SetAutoCloseSeconds(30);
  o.SetSupportPage("https://example.org/support");
  o.SetWebPageTemplate("<html>\r\n</html>\r\n");
  o.SetCallStackFlags(0x0B);
  o.SetBehaviourFlags(0x1A5);
  o.SetLeakFlags(0x1F);
  o.SetRepeatAction(1);
  o.SetRepeatCount(4);
  o.SetRepeatMinutes(9);
  o.SetBuildFlags(0);
  o.SetDialogKind(3);
  o.SetProxyAddress("proxy");
  o.SetProxyUser("pu");
  o.SetProxyPassword("pp");
  o.SetProxyPortNumber(3128);
  o.SetTrackerUser("tu");
  o.SetTrackerPassword("tp");
  o.SetTrackerAssignee("ta");
  o.SetTrackerProjectName("tpn");
  o.SetTrackerCategoryName("tc");
  o.SetTrackerTrialId("tt");
  o.SetArchivePassword("zip");
  o.Filters().Add({true, "EAccessViolation", "Memory fault", 2, 4, 2, 1});
  o.Filters().Add({false, "EAbort", "", 0, 0, 0, 0});
  o.SetMailBody("Body\r\nwith\r\nlines");
  for (int i = 0; i < TextCount; ++i) o.SetText(i, "Text " + std::to_string(i) + " \xC3\xA9");
  o.SetTextsLanguage("Fran\xC3\xA7" "ais");
}

std::map<int, uint64_t> WidenedFields() {
  std::map<int, uint64_t> out;
  std::istringstream in(Fixture("options_expected.txt"));
  std::string word, hex;
  int version;
  while (in >> word >> version >> hex) out[version] = std::stoull(hex, nullptr, 16);
  return out;
}

}  // namespace

TEST(ModuleOptions, DefaultsAndChangedSetSaveAsTheReferenceWriter) {
  TDeroroModuleOptions options("");
  EXPECT_EQ(Saved(options), Fixture("options_defaults.bin"));
  SetEveryField(options);
  EXPECT_EQ(Saved(options), Fixture("options_changed.bin"));
}

TEST(ModuleOptions, CurrentLayoutRoundTrips) {
  TDeroroModuleOptions options("");
  TMemoryStream stream(Fixture("options_changed.bin"));
  options.LoadFromStream(stream, OptionsLibraryVersion);
  EXPECT_EQ(Saved(options), Fixture("options_changed.bin"));
  EXPECT_EQ(options.MailSubject(), "Crash in Quillorane");  // its only CR-LF, at the end, is not stored
  EXPECT_EQ(options.MailBody(), "Body\r\nwith\r\nlines");
  EXPECT_EQ(options.LeakFlags(), 0x1F);
  ASSERT_EQ(options.Filters().Count(), 2);
  EXPECT_EQ(options.Filters().Get(0), (TDeroroExceptionFilter{true, "EAccessViolation", "Memory fault", 2, 4, 2, 1}));
}

TEST(ModuleOptions, AFileSaveReplacesTheOldFileWholeOrNotAtAll) {
  TDeroroModuleOptions options("");
  TMemoryStream stream(Fixture("options_changed.bin"));
  options.LoadFromStream(stream, OptionsLibraryVersion);
  const auto folder = TempTestPath("optionsfile");
  std::filesystem::create_directories(folder);
  const std::string file = (folder / "options.bin").string();
  // A longer old file: nothing of it may remain after the new one.
  std::ofstream(file, std::ios::binary) << std::string(100000, 'x');
  options.SaveToFile(file);
  TDeroroModuleOptions loaded("");
  loaded.LoadFromFile(file);
  EXPECT_EQ(Saved(loaded), Fixture("options_changed.bin"));
  // A folder in the file's place is refused and left as it is.
  EXPECT_THROW(options.SaveToFile(folder.string()), EStreamError);
  EXPECT_TRUE(std::filesystem::is_directory(folder));
  std::filesystem::remove_all(folder);
}

TEST(ModuleOptions, OlderLayoutsLoadWithTheirRules) {
  const auto widened = WidenedFields();
  struct TCase {
    int Version;
    uint8_t DialogKind;
    uint16_t SendFlags, DialogFlags;
    int FreezeSeconds;
    std::string MailFrom, MailServerUser;
    int16_t MailServerPort;
    uint8_t MailMode, CallStackFlags, BehaviourFlags;
    int WebMode;
    std::string Text19, Text17;
  };
  const std::string defaultFrom = DefaultMailFrom, changed19 = "Text 19 \xC3\xA9", changed17 = "Text 17 \xC3\xA9";
  const TCase cases[] = {
      // 420: the dialog byte is inverted (0 shows), times in milliseconds, no sender or port yet.
      {420, 2, 0x51, 0x18F | 0x40, 45, defaultFrom, "", 25, 2, 15, 0x58, 0, "&Restart", changed17},
      // 421: the SMTP login and text 19 arrive.
      {421, 2, 0x51, 0x18F | 0x40, 45, defaultFrom, "user", 25, 2, 15, 0x58, 0, changed19, changed17},
      // 499: a 0 dialog byte means no dialog; three bytes set 0x04, clear 0x10, set 0x01.
      {499, 0, 0x45, 0x18F | 0x40, 45, "me@example.org", "user", 587, 3, 15, 0x58, 0, changed19, changed17},
      // 5xx: one-byte dialog and behaviour flags, SendFlags loses 0x200, call stacks gain 0x10; no texts 17, 18.
      {550, 2, 0x1FF, 0xF0, 45, "me@example.org", "user", 587, 3, 0x1B, 0xA5, 6, changed19, "&OK"},
  };
  for (const TCase& c : cases) {
    SCOPED_TRACE(c.Version);
    TDeroroModuleOptions options("");
    TMemoryStream stream(Fixture("options_" + std::to_string(c.Version) + ".bin"));
    options.LoadFromStream(stream, c.Version);
    EXPECT_EQ(stream.Position(), stream.Size());
    EXPECT_EQ(options.DialogKind(), c.DialogKind);
    EXPECT_EQ(options.SendFlags(), c.SendFlags);
    EXPECT_EQ(options.DialogFlags(), c.DialogFlags);
    EXPECT_EQ(options.FreezeSeconds(), c.FreezeSeconds);
    EXPECT_EQ(options.MailFrom(), c.MailFrom);
    EXPECT_EQ(options.MailServer(), "smtp.example.org");
    EXPECT_EQ(options.MailServerUser(), c.MailServerUser);
    EXPECT_EQ(options.MailServerPort(), c.MailServerPort);
    EXPECT_EQ(options.MailMode(), c.MailMode);
    EXPECT_EQ(options.CallStackFlags(), c.CallStackFlags);
    EXPECT_EQ(options.BehaviourFlags(), c.BehaviourFlags);
    EXPECT_EQ(options.WebMode(), c.WebMode);
    EXPECT_EQ(options.ReportFields(), widened.at(c.Version));
    EXPECT_EQ(options.FirstPage(), 5);             // page 3 of old layouts is the CPU page
    EXPECT_EQ(options.TerminateButtonAction(), 0);  // the old "no terminate" byte
    EXPECT_EQ(options.LeakFlags(), 30);            // absent before 6000
    EXPECT_EQ(options.TextsLanguage(), "English");
    EXPECT_EQ(options.RawText(19), c.Text19);
    EXPECT_EQ(options.RawText(17), c.Text17);
    EXPECT_EQ(options.RawText(3), "Text 3 \xC3\xA9");                       // in every layout
    EXPECT_EQ(options.RawText(2), "Error.");                               // absent before 6000
    EXPECT_EQ(options.RawText(text::FreezeMessage), "Frozen (old text)");  // the old freeze message
    // Filters before 6000: active, unhandled only, a dialog when they carry a message.
    ASSERT_EQ(options.Filters().Count(), 2);
    EXPECT_EQ(options.Filters().Get(0), (TDeroroExceptionFilter{true, "EAccessViolation", "Memory fault", 2, 2, 0, 0}));
    EXPECT_EQ(options.Filters().Get(1), (TDeroroExceptionFilter{true, "EAbort", "", 2, 0, 0, 0}));
  }
}

TEST(ModuleOptions, DamagedStreamsThrowAndKeepWhatWasRead) {
  const std::string full = Fixture("options_changed.bin");
  for (size_t cut : {size_t(0), size_t(3), size_t(40), full.size() - 1}) {
    TDeroroModuleOptions options("");
    TMemoryStream stream(full.substr(0, cut));
    EXPECT_THROW(options.LoadFromStream(stream, OptionsLibraryVersion), EStreamError) << cut;
    EXPECT_EQ(options.UpdateCount, 0);
    if (cut >= 3) {
      EXPECT_EQ(options.LogFlags(), 0x0F);
    }
  }
  // A string length past the end is refused before anything is allocated.
  std::string huge = full.substr(0, 11) + std::string("\xFF\xFF\xFF\x7F", 4);
  TDeroroModuleOptions options("");
  TMemoryStream stream(huge);
  EXPECT_THROW(options.LoadFromStream(stream, OptionsLibraryVersion), EStreamError);
}

TEST(ModuleOptions, SettersAndAssign) {
  TDeroroModuleOptions a(""), b("");
  a.SetLogCapacity(0);
  EXPECT_EQ(a.LogCapacity(), 1);
  a.RequestAction(2);
  a.SetTerminateButtonAction(1);  // a pending request follows the button
  EXPECT_EQ(a.PendingAction(), 1);
  SetEveryField(b);
  b.SetEnabled(false);
  b.SetStepsText("steps");
  a.Assign(&b);
  EXPECT_EQ(Saved(a), Saved(b));
  EXPECT_EQ(a.StepsText(), "steps");
  EXPECT_TRUE(a.Enabled());  // not copied
  EXPECT_EQ(a.UpdateCount, 0);
  EXPECT_THROW(a.Assign(nullptr), EConvertError);
  a.Assign(&a);
  a.Reset();
  EXPECT_EQ(Saved(a), Fixture("options_defaults.bin"));
  EXPECT_EQ(a.Filters().Count(), 0);
}

TEST(ModuleOptions, GetTextExpandsVariables) {
  TDeroroModuleOptions options("");
  ::setenv("_ExceptMsg", "Division by zero", 1);
  options.SetText(4, "Error: %_ExceptMsg%%_LineBreak%done 100%");
  ::setenv("_LineBreak", "\r\n", 1);
  EXPECT_EQ(options.GetText(4), "Error: Division by zero\r\ndone 100%");
  EXPECT_EQ(options.RawText(4), "Error: %_ExceptMsg%%_LineBreak%done 100%");
}

TEST(ModuleOptions, LogFileName) {
  const auto folder = TempTestPath("logname");
  std::filesystem::create_directories(folder);
  TDeroroModuleOptions options("");
  const std::string module = (folder / "prog.exe").string();
  EXPECT_EQ(options.LogFileName(module), (folder / "prog.dlf").string());
  // A ".dlf" log path gathers every module's log in that one file.
  options.SetLogPath((folder / "All.DLF").string());
  EXPECT_EQ(options.LogFileName(module), (folder / "All.DLF").string());
  EXPECT_EQ(options.LogFileName((folder / "other.so").string()), (folder / "All.DLF").string());
  // A folder log path, made when missing.
  options.SetLogPath((folder / "logs/deep").string());
  EXPECT_EQ(options.LogFileName(module), (folder / "logs/deep/prog.dlf").string());
  EXPECT_TRUE(std::filesystem::is_directory(folder / "logs/deep"));
  options.SetLogPath("");
  options.SetLogFlags(options.LogFlags() | logflag::ComputerNameInFileName);
  const std::string name = options.LogFileName(module);
  EXPECT_TRUE(name.starts_with((folder / "prog_").string())) << name;
  EXPECT_TRUE(name.ends_with(".dlf")) << name;
  EXPECT_EQ(name.find(':', folder.string().size()), std::string::npos);
  std::filesystem::remove_all(folder);
}

TEST(MessageTexts, TablesAreComplete) {
  // Every text but the unused 153 is named once in the message-name table.
  std::vector<int> named(TextCount, 0);
  int headings = 0;
  for (const EMsgsRec& record : MessageNames) {
    if (record.Index == -1) {
      ++headings;
      continue;
    }
    ASSERT_GE(record.Index, 0);
    ASSERT_LT(record.Index, TextCount);
    ++named[size_t(record.Index)];
  }
  EXPECT_EQ(headings, 14);
  for (int i = 0; i < TextCount; ++i) EXPECT_EQ(named[size_t(i)], i == 153 ? 0 : 1) << i;
  EXPECT_STREQ(DefaultTexts[153], "");
  EXPECT_STREQ(DefaultTexts[4],
               "An error has occurred during program execution.\r\nPlease read the following information for further details.");
  EXPECT_STREQ(ReportFieldNames[47], "Custom Data|All");
  EXPECT_STREQ(VariableDescriptions[0], "_BugReport | Full DeroroLog bug report");
}
