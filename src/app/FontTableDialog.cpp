/*
 * Checks the typed sizes and puts the choices into two fonts. ReadSizeText sorts a size text into
 * three outcomes. CloseQuery runs it on both size boxes before it changes either font, so a
 * refused OK leaves both as they were.
 */
#include "FontTableDialog.h"

#include <QLineEdit>
#include <cstdlib>

#include "FormAutoSize.h"
#include "FormRegistry.h"

QUILL_REGISTER_FORM(TFontTableDialog, new TFontTableDialog());

TFontTableDialog* FontTableDialog = nullptr;

namespace {
constexpr int LargestSize = 99;
}  // namespace

TSizeText ReadSizeText(const std::string& text, int& size) {
  const char* start = text.c_str();
  while (*start == ' ') ++start;
  std::string trimmed(start);
  while (!trimmed.empty() && trimmed.back() == ' ') trimmed.pop_back();
  if (trimmed.empty()) return TSizeText::NotANumber;
  char* end = nullptr;
  const double value = std::strtod(trimmed.c_str(), &end);
  // Text left after the number, as in "12pt", makes the whole NotANumber; "-3" and "1e1" parse
  // fully and are refused below for their other characters.
  if (end != trimmed.c_str() + trimmed.size()) return TSizeText::NotANumber;
  const bool digitsOnly = trimmed.find_first_not_of("0123456789") == std::string::npos;
  if (!digitsOnly || value < 1 || value > LargestSize) return TSizeText::Refused;
  size = static_cast<int>(value);
  return TSizeText::Whole;
}

TFontTableDialog::TFontTableDialog(QWidget* parent) : TDialogForm(parent) {
  setupUi(this);
  setObjectName("FontTableDialog");
  FormAutoSize1 = new TFormAutoSize(this);
  FormAutoSize1->Loaded();
}

bool TFontTableDialog::CloseQuery(int modalResult) {
  if (modalResult != mrOk) return true;
  // Starts from the present sizes: ReadSizeText writes only on Whole, so a blank box keeps its
  // size.
  int textSize = ChosenTextFont.Size, tableSize = ChosenTableFont.Size;
  for (auto [box, size] : {std::pair{cbTextSize, &textSize}, std::pair{cbTableSize, &tableSize}})
    if (ReadSizeText(box->currentText().toStdString(), *size) == TSizeText::Refused) {
      MessageDlg(FontSizeMessage, TMsgDlgType::mtError, mbOK);
      box->setFocus();
      return false;
    }
  ChosenTextFont.Color = cbTextColor->ActiveColor();
  ChosenTextFont.Size = textSize;
  // An empty name leaves the font's earlier name in place.
  if (!FontComboBox1->FontName().empty()) ChosenTextFont.Name = FontComboBox1->FontName();
  ChosenTableFont.Size = tableSize;
  if (!cbTableFont->FontName().empty()) ChosenTableFont.Name = cbTableFont->FontName();
  return true;
}
