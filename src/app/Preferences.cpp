// Reading and writing the stored preferences at start and exit.
#include <sys/stat.h>

#include <algorithm>
#include <atomic>
#include <cerrno>
#include <chrono>
#include <cmath>
#include <filesystem>
#include <future>
#include <memory>
#include <optional>
#include <thread>
#include <vector>

#include "DetectDlg.h"
#include "FileAccessJob.h"
#include "QuilloraneMain.h"
#include "SetDecimalPlaces.h"
#include "CheckedSettings.h"
#include "SettingsStore.h"

namespace {
const std::string kKey = "\\Software\\Quillorane\\";
const std::string kFileType = kKey + "File type";
const std::string kPaths = kKey + "Paths";
const std::string kDisplay = kKey + "Display";
const std::string kFont = kKey + "Font";
const std::string kDate = kKey + "Date";

// What a stored folder was found to be at start.
enum class TFolderState { Folder, Missing, Unanswered };

// Looks at the folders, each on a thread of its own and all at once, for
// at most `budget` in all: a folder on a share that does not answer (or
// answers with an error other than "not there") is Unanswered, and the
// start does not wait for it longer.
std::vector<TFolderState> LookAtFolders(const std::vector<std::string>& folders, std::chrono::milliseconds budget) {
  std::vector<TFolderState> states(folders.size(), TFolderState::Missing);
  std::vector<std::future<TFolderState>> answers(folders.size());
  for (size_t i = 0; i < folders.size(); ++i) {
    if (folders[i].empty()) continue;
    // The promise lives with the thread, which may wait for good.
    auto answer = std::make_shared<std::promise<TFolderState>>();
    answers[i] = answer->get_future();
    std::thread([answer, folder = folders[i]] {
      BeforeFileAccess(folder);
      struct stat info {};
      TFolderState state = TFolderState::Folder;
      if (::stat(folder.c_str(), &info) != 0)
        state = errno == ENOENT || errno == ENOTDIR ? TFolderState::Missing : TFolderState::Unanswered;
      else if (!S_ISDIR(info.st_mode))
        state = TFolderState::Missing;
      answer->set_value(state);
    }).detach();
  }
  const auto deadline = std::chrono::steady_clock::now() + budget;
  for (size_t i = 0; i < folders.size(); ++i)
    if (answers[i].valid())
      states[i] = answers[i].wait_until(deadline) == std::future_status::ready ? answers[i].get()
                                                                              : TFolderState::Unanswered;
  return states;
}

// A stored folder and what this run uses in its place.
struct TStoredFolder {
  std::string Stored;  // as the settings hold it
  std::string StandIn;  // the current folder, used while the stored one did not answer; else empty
};
TStoredFolder StoredDataPath, StoredSavePath;

// The folder this run uses for a stored one: the stored folder when it is
// there, otherwise the current folder; either way it ends with the path
// separator. A folder that is not there is replaced (the settings then
// hold the current folder); one that could not be looked at (its share
// did not answer) is only stood in for, so the stored choice comes back
// once the share does.
std::string CheckedFolder(const std::string& folder, TFolderState state, TStoredFolder& stored) {
  std::error_code ec;
  std::string result = folder;
  stored = {folder, {}};
  if (state != TFolderState::Folder) result = std::filesystem::current_path(ec).string();
  if (result.empty() || result.back() != '/') result += '/';
  if (state == TFolderState::Unanswered) stored.StandIn = result;
  return result;
}

// What the settings keep of a folder: the stored one while this run still
// uses its stand-in, else the folder in use.
const std::string& FolderToStore(const std::string& inUse, const TStoredFolder& stored) {
  return !stored.StandIn.empty() && inUse == stored.StandIn ? stored.Stored : inUse;
}

// A colour: a name the program knows, or red, green and blue ($00BBGGRR).
TColor ReadColor(ISettingsStore& s, const std::string& name, const char* fallback) {
  const std::string text = s.ReadString(kFont, name).value_or(fallback);
  const std::optional<TColor> c = StringToColor(text);
  const bool named = c && ColorToString(*c).find_first_of("$0123456789") != 0;
  if (c && (named || (*c >= 0 && *c <= 0xFFFFFF))) return *c;
  return *StringToColor(fallback);
}

// The ranges of the stored numbers: decimals as the Decimals dialog offers
// them, font sizes in points that a report can show, style bits (bold,
// italic, underline, strike-out).
constexpr int kMaxDecimals = 14, kMinFontSize = 4, kMaxFontSize = 96, kMaxStyle = 15;
}  // namespace

void TMain::ReadSettings() {
  ISettingsStore& s = SettingsStore();
  auto fontSize = [&](const char* name, int fallback) {
    return ReadIntegerIn(s, kFont, name, kMinFontSize, kMaxFontSize, fallback);
  };
  auto style = [&](const char* name) { return ReadIntegerIn(s, kFont, name, 0, kMaxStyle, 0); };
  ImportFileType = ReadTextIf(s, kFileType, "Import", IsFolderSetting, "");
  SaveFileType = ReadTextIf(s, kFileType, "Save", IsFolderSetting, "");
  DataPath = ReadTextIf(s, kPaths, "Data path", IsFolderSetting, "");
  SavePath = ReadTextIf(s, kPaths, "Save path", IsFolderSetting, "");
  Decimals = ReadIntegerIn(s, kDisplay, "Decimals", 0, kMaxDecimals, 2);
  SetGroupSort->setChecked(s.ReadBool(kDisplay, "GroupSort").value_or(false));
  TextFontName = ReadTextIf(s, kFont, "Text font", IsFontNameSetting, "Arial");
  TextSize = fontSize("Font size", 10);
  TextColor = ReadColor(s, "Text color", "clBlack");
  TextStyle = style("Style");
  TableHeadingColor = ReadColor(s, "Table heading color", "clWhite");
  TableHeadingBackground = ReadColor(s, "Table heading background", "clTeal");
  TableBodyColor = ReadColor(s, "Table body color", "clBlack");
  TableBodyBackground = ReadColor(s, "Table body background", "clwhite");
  TableFontName = ReadTextIf(s, kFont, "Table font name", IsFontNameSetting, "Arial");
  TableFontSize = fontSize("Table font size", 10);
  // "Text size" decides over the older "Font size".
  TextSize = fontSize("Text size", 8);
  ResultTextStyle = style("Text style");
  DefaultAxesFontSize = fontSize("Axes Font size", 10);
  DefaultTitleFontSize = fontSize("Title Font size", 12);
  DefaultLegendFontSize = fontSize("Legend Font size", 7);
  DelimiterOption = s.ReadBool(kFont, "Delimiter").value_or(false);
  ShortDateFormat = ReadTextIf(s, kDate, "Input format", IsDateFormatSetting, "d/mm/yy");

  // Two seconds at most for both: a share that does not answer must not
  // hold the start.
  const std::vector<TFolderState> states = LookAtFolders({DataPath, SavePath}, std::chrono::seconds(2));
  DataPath = CheckedFolder(DataPath, states[0], StoredDataPath);
  SavePath = CheckedFolder(SavePath, states[1], StoredSavePath);
  if (TextFontName.empty()) TextFontName = "Arial";
}

void TMain::WriteSettings() {
  ISettingsStore& s = SettingsStore();
  s.WriteString(kFileType, "Import", ImportFileType);
  s.WriteString(kFileType, "Save", SaveFileType);
  s.WriteString(kPaths, "Data path", FolderToStore(DataPath, StoredDataPath));
  s.WriteString(kPaths, "Save path", FolderToStore(SavePath, StoredSavePath));
  s.WriteInteger(kDisplay, "Decimals", Decimals);
  s.WriteBool(kDisplay, "GroupSort", SetGroupSort->isChecked());
  s.WriteString(kFont, "Text font", TextFontName);
  s.WriteInteger(kFont, "Font size", TextSize);
  s.WriteString(kFont, "Text color", ColorToString(TextColor));
  s.WriteInteger(kFont, "Style", TextStyle);
  s.WriteString(kFont, "Table heading color", ColorToString(TableHeadingColor));
  s.WriteString(kFont, "Table heading background", ColorToString(TableHeadingBackground));
  s.WriteString(kFont, "Table body color", ColorToString(TableBodyColor));
  s.WriteString(kFont, "Table body background", ColorToString(TableBodyBackground));
  s.WriteString(kFont, "Table font name", TableFontName);
  s.WriteInteger(kFont, "Table font size", TableFontSize);
  s.WriteInteger(kFont, "Text size", TextSize);
  s.WriteInteger(kFont, "Text style", ResultTextStyle);
  s.WriteInteger(kFont, "Axes Font size", DefaultAxesFontSize);
  s.WriteInteger(kFont, "Title Font size", DefaultTitleFontSize);
  s.WriteInteger(kFont, "Legend Font size", DefaultLegendFontSize);
  s.WriteBool(kFont, "Delimiter", DelimiterOption);
  s.WriteString(kDate, "Input format", NextDateFormat.empty() ? ShortDateFormat : NextDateFormat);
  // The recently used files are stored as they change; a file that cannot
  // be written loses them with the preferences, which the user is told.
  if (!s.Flush()) {
    const std::string where = s.Location().empty() ? std::string("the settings file") : "\"" + s.Location() + "\"";
    MessageDlg("The preferences and the recently used files could not be saved: " + where + " cannot be written.",
               TMsgDlgType::mtWarning, mbOK);
  }
}

// --- The commands under File > Preferences ----------------------------------------------

void TMain::SetDecimalsClick() {
  SetDecimalPlaces->DateGrp->hide();
  SetDecimalPlaces->SpinEdit1->setValue(Decimals);
  if (ModalUI().ShowModal(*SetDecimalPlaces) == mrOk) Decimals = SetDecimalPlaces->SpinEdit1->value();
}

void TMain::DateFormatClick() {
  const std::string& chosen = NextDateFormat.empty() ? ShortDateFormat : NextDateFormat;
  const bool dayFirst = !chosen.empty() && (chosen[0] == 'd' || chosen[0] == 'D');
  (dayFirst ? SetDecimalPlaces->DayFirstBtn : SetDecimalPlaces->MonthFirstBtn)->setChecked(true);
  SetDecimalPlaces->DateGrp->show();
  if (ModalUI().ShowModal(*SetDecimalPlaces) == mrOk) {
    const std::string format = SetDecimalPlaces->MonthFirstBtn->isChecked() ? "mm/d/yy" : "d/mm/yy";
    // The data open keep the order they were read with: every analysis
    // reads the grid's date texts, and in the other order 1/03/2019 became
    // 3 January and 15/01/2019 no date at all.
    NextDateFormat.clear();
    if (DataFileName == NoFileName)
      ShortDateFormat = format;
    else if (format != ShortDateFormat)
      NextDateFormat = format;
    MessageDlg("This date format will only apply to new files that are opened", TMsgDlgType::mtInformation, mbOK);
  }
  SetDecimalPlaces->DateGrp->hide();
}

void TMain::Setdetectionlevels1Click() {
  DetectDlg->Upper->setValue(static_cast<int>(std::lround((UpperLimitFactor - 1) * 100)));
  DetectDlg->Lower->setValue(static_cast<int>(std::lround((1 - LowerLimitFactor) * 100)));
  if (ModalUI().ShowModal(*DetectDlg) != mrOk) return;
  UpperLimitFactor = DetectDlg->Upper->value() / 100.0 + 1;
  // Within 0..99 %, a value read after "<" stays positive.
  LowerLimitFactor = 1 - std::clamp(DetectDlg->Lower->value(), 0, 99) / 100.0;
}
