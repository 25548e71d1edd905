#pragma once
// Single-line edits that hold a number: TRealEdit a floating-point value,
// TCardinalEdit an unsigned whole number. Keystrokes, pastes (Ctrl+V), cuts
// (Ctrl+X) and deletions that would leave a text that is not a number of the
// edit's kind, nor one on its way ("1E-" in a real edit), are refused
// silently; the range plays no part while typing, so "1E-12" or "15" (with a
// minimum of 10) can be typed key by key. Value follows the text when the
// edit loses the focus or its dialog closes with OK: an empty text keeps the
// value, a text that does not convert gives MinValue; with a range,
// MinValue below MaxValue, a number beyond it is the nearest limit. A
// reading that changed the typed text shows the value taken in
// ColorWarning, and the dialog's OK tells what was changed and why, with
// the range, and stays open (InputConfirmed). Value is shown through
// FormatString when it is set. With Validate on, a value set outside
// MinValue..MaxValue is clamped, shown in ColorWarning and reported through
// OnOverflow / OnUnderflow.
//
// Forms name these classes as custom widgets (header "NumEdits.h", base
// QLineEdit); their stored properties are FormatString, Validate,
// ColorNormal, ColorWarning, MinValue, MaxValue and Value (uic calls the
// lower-case set... aliases).
#include <QLineEdit>
#include <QSpinBox>
#include <cstdint>
#include <functional>
#include <string>

#include "CheckedInput.h"
#include "Colors.h"
#include "NumericText.h"

class TCommonEdit : public QLineEdit, public TCheckedInput {
  Q_OBJECT
  Q_PROPERTY(QString FormatString READ GetFormatString WRITE setFormatString)
  Q_PROPERTY(bool Validate READ GetValidate WRITE setValidate)
  Q_PROPERTY(uint ColorNormal READ GetColorNormal WRITE setColorNormal)
  Q_PROPERTY(uint ColorWarning READ GetColorWarning WRITE setColorWarning)
  Q_PROPERTY(bool AutoSelect MEMBER AutoSelect)
public:
  explicit TCommonEdit(TNumericKind kind, QWidget* parent = nullptr);

  const std::string& FormatString() const { return Format; }
  void SetFormatString(const std::string& value);
  bool Validate() const { return FValidate; }
  void SetValidate(bool value);
  // Where the text stands: left (the default), right or centred.
  enum TAlignment { taLeftJustify, taRightJustify, taCenter };
  TAlignment Alignment() const { return FAlignment; }
  void SetAlignment(TAlignment value);
  TColor ColorNormal = clBlack;
  TColor ColorWarning = clRed;
  bool AutoSelect = true;
  std::function<void(TCommonEdit* Sender)> OnOverflow;
  std::function<void(TCommonEdit* Sender)> OnUnderflow;

  // Whether the key, typed now, would leave a valid text.
  bool CharAllowed(char key);
  // Shows the value through the format; reads the text back into the value.
  virtual void DisplayValue() = 0;
  virtual void ReadValue() = 0;
  // The colour the text is shown in now.
  TColor FontColor() const { return CurrentColor; }
  // Reads the text as leaving the edit does; when that or an earlier
  // reading changed the typed text (and the user has not typed since),
  // shows what was changed, takes the focus and answers false.
  bool InputConfirmed() override;
  // What the last reading changed, to be told; empty when nothing.
  const std::string& ChangeNote() const { return Note; }

  // uic's setters of the stored properties.
  QString GetFormatString() const { return QString::fromStdString(Format); }
  void setFormatString(const QString& value) { SetFormatString(value.toStdString()); }
  bool GetValidate() const { return FValidate; }
  void setValidate(bool value) { SetValidate(value); }
  uint GetColorNormal() const { return ColorNormal; }
  void setColorNormal(uint value) { ColorNormal = value; }
  uint GetColorWarning() const { return ColorWarning; }
  void setColorWarning(uint value) { ColorWarning = value; }

protected:
  void keyPressEvent(QKeyEvent* event) override;
  void focusInEvent(QFocusEvent* event) override;
  void focusOutEvent(QFocusEvent* event) override;
  void SetFontColor(TColor color);
  // x within lo..hi when validating (shown in the warning colour and
  // reported when it was outside), x itself otherwise.
  template <class T>
  T ClampToRange(T x, T lo, T hi) {
    SetFontColor(ColorNormal);
    if (!FValidate) return x;
    if (x < lo) {
      Clamped(-1);
      return lo;
    }
    if (x > hi) {
      Clamped(1);
      return hi;
    }
    return x;
  }
  // The clamp's verdict: -1 below the minimum, 1 above the maximum.
  void Clamped(int side);

  TNumericKind Kind;
  std::string Format;
  bool FValidate = false;
  TAlignment FAlignment = taLeftJustify;
  TColor CurrentColor = clBlack;
  std::string Candidate;  // the text the last judged keystroke would leave
  // Set by ReadValue when the value is not what the text says (an empty
  // text, a number beyond the range): leaving the edit shows the value.
  bool Adjusted = false;
  // Set by ReadValue when it changed a typed text (not an empty one);
  // cleared when the user types again or a value is set.
  std::string Note;

private:
  // ReadValue, then the value shown when it is not what the text said,
  // in the warning colour when the typed text was changed.
  void TakeText();
  bool InsertAllowed(const std::string& inserted);
  // Where the selection starts (the caret when there is none) and its length.
  int SelStart() const { return selectionStart() < 0 ? cursorPosition() : selectionStart(); }
  int SelLength() const { return static_cast<int>(selectedText().size()); }
};

class TRealEdit : public TCommonEdit {
  Q_OBJECT
  Q_PROPERTY(double MinValue READ GetMinValue WRITE setMinValue)
  Q_PROPERTY(double MaxValue READ GetMaxValue WRITE setMaxValue)
  Q_PROPERTY(double Value READ GetValue WRITE setValue)
public:
  explicit TRealEdit(QWidget* parent = nullptr);
  long double MinValue = 0;
  long double MaxValue = 0;
  long double Value() const { return FValue; }
  // Value := the clamped x; the text shows it through the format, trimmed.
  void SetValue(long double x);
  void DisplayValue() override;
  void ReadValue() override;

  double GetMinValue() const { return static_cast<double>(MinValue); }
  void setMinValue(double v) { MinValue = v; }
  double GetMaxValue() const { return static_cast<double>(MaxValue); }
  void setMaxValue(double v) { MaxValue = v; }
  double GetValue() const { return static_cast<double>(FValue); }
  void setValue(double v) { SetValue(v); }

private:
  long double Clamp(long double x);
  long double FValue = 0;
};

class TCardinalEdit : public TCommonEdit {
  Q_OBJECT
  Q_PROPERTY(uint MinValue READ GetMinValue WRITE setMinValue)
  Q_PROPERTY(uint MaxValue READ GetMaxValue WRITE setMaxValue)
  Q_PROPERTY(uint Value READ GetValue WRITE setValue)
public:
  explicit TCardinalEdit(QWidget* parent = nullptr);
  uint32_t MinValue = 0;
  uint32_t MaxValue = 0;
  uint32_t Value() const { return FValue; }
  // Value := the clamped n; the text shows it through the format, untrimmed.
  void SetValue(uint32_t n);
  void DisplayValue() override;
  void ReadValue() override;

  uint GetMinValue() const { return MinValue; }
  void setMinValue(uint v) { MinValue = v; }
  uint GetMaxValue() const { return MaxValue; }
  void setMaxValue(uint v) { MaxValue = v; }
  uint GetValue() const { return FValue; }
  void setValue(uint v) { SetValue(v); }

private:
  uint32_t Clamp(uint32_t n);
  uint32_t FValue = 0;
};

// A whole-number spin box that takes a typed number beyond its range as
// the nearest limit when the text is read (Enter, leaving the box, OK).
// QSpinBox refuses the keystroke that leaves the range, so "15" typed into
// a box of at most 14 stood as "1" without a word. Forms name it as a
// custom widget (header "NumEdits.h", base QSpinBox).
// The limit taken is shown in red, and the dialog's OK tells the change, with
// the range, and stays open, as with the edits above.
class TSpinEdit : public QSpinBox, public TCheckedInput {
  Q_OBJECT
public:
  explicit TSpinEdit(QWidget* parent = nullptr);
  bool InputConfirmed() override;
  const QString& ChangeNote() const { return Note; }

protected:
  QValidator::State validate(QString& input, int& pos) const override;
  void fixup(QString& input) const override;
  void focusInEvent(QFocusEvent* event) override;
  void focusOutEvent(QFocusEvent* event) override;
  void keyPressEvent(QKeyEvent* event) override;

private:
  // The input without prefix, suffix and blanks.
  QString Bare(const QString& input) const;
  void SetWarningColor(bool on);
  // What fixup changed in the typed text; fixup is const in Qt's contract.
  mutable QString Note;
};
