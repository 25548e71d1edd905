#pragma once
// The "Text appearance" dialog of the Results page: fonts, style, sizes and
// colours of the report's text and tables. It lives from start-up to exit,
// so its font lists and fonts keep the last choice.
#include "Canvas.h"
#include "QtModalUI.h"
#include "ui_FontTableDialog.h"

class TFormAutoSize;

// What a size box holds: no number (the size is left alone), a whole number
// of points, or a number that is not a whole number from 1 to 99.
enum class TSizeText { NotANumber, Whole, Refused };
TSizeText ReadSizeText(const std::string& text, int& size);

class TFontTableDialog : public TDialogForm, public Ui::TFontTableDialog {
  Q_OBJECT
public:
  explicit TFontTableDialog(QWidget* parent = nullptr);
  TFont ChosenTextFont;
  TFont ChosenTableFont;
  TFormAutoSize* FormAutoSize1 = nullptr;
  // OK writes the choices into the two fonts; a size that is a number but
  // not a whole number keeps the dialog open with a message.
  bool CloseQuery(int modalResult) override;
};

extern TFontTableDialog* FontTableDialog;

// The message for a size that is not a whole number.
inline constexpr char FontSizeMessage[] = "The size must be a whole number of points from 1 to 99";
