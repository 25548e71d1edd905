// Reading and writing the stored preferences at start and exit.
#include <algorithm>
#include <cmath>
#include <filesystem>

#include "DetectDlg.h"
#include "QuilloraneMain.h"
#include "SetDecimalPlaces.h"
#include "SettingsStore.h"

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
  if (result.empty() || !std::filesystem::is_directory(result, ec)) {
    result = std::filesystem::current_path(ec).string();
  }
  if (result.empty() || result.back() != '/') result += '/';
  return result;
}

TColor ReadColor(ISettingsStore& s, const std::string& name, const char* fallback) {
  const std::string text = s.ReadString(kFont, name).value_or(fallback);
  if (auto c = StringToColor(text)) return *c;
  return *StringToColor(fallback);
}
}  // namespace

void TMain::ReadSettings() {
  ISettingsStore& s = SettingsStore();
  ImportFileType = s.ReadString(kFileType, "Import").value_or("");
  SaveFileType = s.ReadString(kFileType, "Save").value_or("");
  DataPath = s.ReadString(kPaths, "Data path").value_or("");
  SavePath = s.ReadString(kPaths, "Save path").value_or("");
  Decimals = s.ReadInteger(kDisplay, "Decimals").value_or(2);
  SetGroupSort->setChecked(s.ReadBool(kDisplay, "GroupSort").value_or(false));
  TextFontName = s.ReadString(kFont, "Text font").value_or("Arial");
  TextSize = s.ReadInteger(kFont, "Font size").value_or(10);
  TextColor = ReadColor(s, "Text color", "clBlack");
  TextStyle = s.ReadInteger(kFont, "Style").value_or(0);
  TableHeadingColor = ReadColor(s, "Table heading color", "clWhite");
  TableHeadingBackground = ReadColor(s, "Table heading background", "clTeal");
  TableBodyColor = ReadColor(s, "Table body color", "clBlack");
  TableBodyBackground = ReadColor(s, "Table body background", "clwhite");
  TableFontName = s.ReadString(kFont, "Table font name").value_or("Arial");
  TableFontSize = s.ReadInteger(kFont, "Table font size").value_or(10);
  // "Text size" decides over the older "Font size".
  TextSize = s.ReadInteger(kFont, "Text size").value_or(8);
  ResultTextStyle = s.ReadInteger(kFont, "Text style").value_or(0);
  DefaultAxesFontSize = s.ReadInteger(kFont, "Axes Font size").value_or(10);
  DefaultTitleFontSize = s.ReadInteger(kFont, "Title Font size").value_or(12);
  DefaultLegendFontSize = s.ReadInteger(kFont, "Legend Font size").value_or(7);
  DelimiterOption = s.ReadBool(kFont, "Delimiter").value_or(false);
  ShortDateFormat = s.ReadString(kDate, "Input format").value_or("d/mm/yy");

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
  s.Flush();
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
