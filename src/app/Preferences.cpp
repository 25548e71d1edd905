// Reading and writing the stored preferences at start and exit.
#include <algorithm>
#include <chrono>
#include <cmath>
#include <filesystem>
#include <optional>

#include "DetectDlg.h"
#include "QuilloraneMain.h"
#include "SetDecimalPlaces.h"
#include "CheckedSettings.h"
#include "SettingsStore.h"
#include "Streams.h"

namespace {
const std::string kKey = "\\Software\\Quillorane\\";
const std::string kFileType = kKey + "File type";
const std::string kPaths = kKey + "Paths";
const std::string kDisplay = kKey + "Display";
const std::string kFont = kKey + "Font";
const std::string kDate = kKey + "Date";

// A folder that does not exist becomes the current folder; either way it
// ends with the path separator.
std::string CheckedFolder(const std::string& folder) {
  std::error_code ec;
  std::string result = folder;
  // A folder on a share that does not answer within a second or two is
  // taken as missing: the start must not wait for it.
  const auto isFolder = result.empty() ? std::optional<bool>(false) : AnswerWithin([result] {
    std::error_code folderError;
    return std::filesystem::is_directory(result, folderError);
  }, std::chrono::seconds(2));
  if (!isFolder.value_or(false)) {
    result = std::filesystem::current_path(ec).string();
  }
  if (result.empty() || result.back() != '/') result += '/';
  return result;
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

  DataPath = CheckedFolder(DataPath);
  SavePath = CheckedFolder(SavePath);
  if (TextFontName.empty()) TextFontName = "Arial";
}

void TMain::WriteSettings() {
  ISettingsStore& s = SettingsStore();
  s.WriteString(kFileType, "Import", ImportFileType);
  s.WriteString(kFileType, "Save", SaveFileType);
  s.WriteString(kPaths, "Data path", DataPath);
  s.WriteString(kPaths, "Save path", SavePath);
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
  s.WriteString(kDate, "Input format", ShortDateFormat);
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
  const bool dayFirst = !ShortDateFormat.empty() && (ShortDateFormat[0] == 'd' || ShortDateFormat[0] == 'D');
  (dayFirst ? SetDecimalPlaces->DayFirstBtn : SetDecimalPlaces->MonthFirstBtn)->setChecked(true);
  SetDecimalPlaces->DateGrp->show();
  if (ModalUI().ShowModal(*SetDecimalPlaces) == mrOk) {
    ShortDateFormat = SetDecimalPlaces->MonthFirstBtn->isChecked() ? "mm/d/yy" : "d/mm/yy";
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
