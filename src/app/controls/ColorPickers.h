#pragma once
// The two colour choosers of the program, sharing one 56-colour palette:
//
// TColorPickCombo  a narrow combo box showing the chosen colour as a
//                  swatch, with a caption label of its own; dropping it down
//                  shows the shared palette window (TColorPickerForm) under
//                  it instead of a list. Callers set the colour with
//                  SetActiveColor and read ActiveColor.
// TColorEditor     the same palette as a modal form (form variable
//                  ColorEditor): set its colour, show it, read the colour
//                  after OK.
//
// Both offer a custom colour through the standard colour dialog (through
// the modal interface) and, when allowed, "No fill", the colour clNone.
#include <QComboBox>
#include <QLabel>
#include <QPointer>
#include <QToolButton>
#include <array>
#include <functional>
#include <vector>

#include "Colors.h"
#include "QtModalUI.h"

// The palette, 8 columns by 7 rows, in button order.
extern const std::array<TColor, 56> PaletteColors;

// A flat, checkable button whose glyph is a 14 x 14 square of its colour
// framed in gray; one button of a form is down at a time.
class TColBtn : public QToolButton {
  Q_OBJECT
public:
  explicit TColBtn(QWidget* parent);
  TColor SqareColor() const { return Square; }
  void SetSqareColor(TColor color);

protected:
  // A flat button shows no focus of its own: a dotted frame marks the
  // colour the keys are on.
  void paintEvent(QPaintEvent* event) override;

private:
  TColor Square = clBlack;
};

// The palette's buttons on a form, and what choosing one does. The form
// decides what a choice means through OnChoose.
class TPalette {
public:
  // Builds the buttons on form, whose width is given (the design width).
  TPalette(QWidget* form, int formWidth);
  std::vector<TColBtn*> Buttons;  // the 56 palette buttons
  TColBtn* CustomBtn = nullptr;
  QToolButton* OtherBtn = nullptr;
  QToolButton* NoFillBtn = nullptr;
  TColor CustomColor = clBlack;  // the colour dialog's last colour
  bool Busy = false;             // the colour dialog is open
  std::function<void(TColor)> OnChoose;
  // Called before the colour dialog opens, and after it was cancelled.
  std::function<void()> OnDialogOpens, OnDialogCancelled;

  // Puts down the palette button of this colour, else shows it on the
  // custom-colour button and puts that down.
  void SetCurrentColor(TColor color);
  // "No fill" shown or not, and the form's height with it.
  void SetShowNoFill(QWidget* form, bool show);
  // The standard colour dialog; OK counts as a click on the custom button.
  void OtherColors();
};

class TColorPickCombo;

// The shared palette window: a borderless popup of the window of the combo
// it serves (so it takes clicks and keys while that window is a modal
// dialog, as a combo's own list does), closed by a click outside it or by
// Escape. The arrow keys move between the colours, Return or Space chooses
// one. The colour dialog of "Other colors..." opens with the popup closed;
// cancelled, the popup opens again.
class TColorPickerForm : public QWidget {
  Q_OBJECT
public:
  TColorPickerForm();
  TPalette Palette;
  QPointer<TColorPickCombo> Combo;  // the combo it serves now
  // The one instance, made by the first combo, owned by the window it last
  // dropped down in (made anew when that window went) and freed when the
  // application ends.
  static TColorPickerForm* Instance();
  // Shows the popup over owner's window at the screen point at, the focus
  // on the button that is down.
  void Popup(QWidget* owner, QPoint at);

protected:
  bool eventFilter(QObject* watched, QEvent* event) override;
  void keyPressEvent(QKeyEvent* event) override;
  void mousePressEvent(QMouseEvent* event) override;
  void paintEvent(QPaintEvent* event) override;  // the frame round the palette

private:
  // The palette's buttons in the order the arrow keys walk them.
  std::vector<QAbstractButton*> KeyOrder() const;
};

// Where the label of a combo sits.
enum TLabelPosition { lpAbove, lpBelow, lpLeft, lpRight };

// The caption label of a combo; it tells the combo when its size changes.
class TBoundLabel : public QLabel {
  Q_OBJECT
public:
  explicit TBoundLabel(QWidget* parent) : QLabel(parent) {}
  std::function<void()> OnResize;

protected:
  void resizeEvent(QResizeEvent* event) override;
};

class TColorPickCombo : public QComboBox {
  Q_OBJECT
  Q_PROPERTY(int ActiveColor READ ActiveColor WRITE setActiveColor)
  Q_PROPERTY(bool ShowNoFill READ ShowNoFill WRITE setShowNoFill)
  Q_PROPERTY(QString Caption READ GetCaption WRITE setCaption)
  Q_PROPERTY(int LabelPosition READ LabelPosition WRITE setLabelPosition)
  Q_PROPERTY(int LabelSpacing READ LabelSpacing WRITE setLabelSpacing)
  Q_PROPERTY(QString OtherBtnCaption READ OtherBtnCaption WRITE setOtherBtnCaption)
public:
  explicit TColorPickCombo(QWidget* parent = nullptr);
  ~TColorPickCombo() override;

  TColor ActiveColor() const { return Active; }
  // Stores a different colour, fires OnChanged and repaints; the same
  // colour does nothing.
  void SetActiveColor(TColor value);
  bool ShowNoFill() const { return NoFill; }
  void SetShowNoFill(bool value) { NoFill = value; }
  QString GetCaption() const;
  void SetCaption(const QString& text);
  int LabelPosition() const { return Position; }
  void SetLabelPosition(int position);
  int LabelSpacing() const { return Spacing; }
  void SetLabelSpacing(int spacing);
  TColor DropDnColor = clBtnFace;
  QString OtherBtnCaption() const { return OtherCaption; }
  void setOtherBtnCaption(const QString& text) { OtherCaption = text; }
  TBoundLabel* EditLabel() const { return Label; }
  // Creates the label once ("SubLabel", text the combo's name).
  void SetupInternalLabel();
  std::function<void(TColorPickCombo&)> OnChanged;

  // The width a combo of height h takes, and its swatch.
  static int WidthFor(int h) { return h + h / 2 + 6; }
  static QRect SwatchRect(int h) { return QRect(QPoint(h / 5, h / 3), QPoint(h - h / 5, h - h / 3)); }
  // Where the palette of a combo opens: under it at (x, y) (the screen
  // point of its bottom-left corner), moved inside the screen.
  static QPoint PalettePosition(QPoint below, int comboHeight, QSize form, QSize screen);

  // For the stored form.
  void setActiveColor(int value) { SetActiveColor(value); }
  void setShowNoFill(bool value) { SetShowNoFill(value); }
  void setCaption(const QString& text) { SetCaption(text); }
  void setLabelPosition(int position) { SetLabelPosition(position); }
  void setLabelSpacing(int spacing) { SetLabelSpacing(spacing); }

  void showPopup() override;
  void hidePopup() override;

protected:
  void paintEvent(QPaintEvent* event) override;
  void resizeEvent(QResizeEvent* event) override;
  void moveEvent(QMoveEvent* event) override;
  void showEvent(QShowEvent* event) override;
  void hideEvent(QHideEvent* event) override;
  void changeEvent(QEvent* event) override;

private:
  void PlaceLabel();
  TColor Active = clBlack;
  bool NoFill = false;
  int Position = lpAbove;
  int Spacing = 3;
  QString OtherCaption = "&Other colors...";
  QPointer<TBoundLabel> Label;
};

// The palette as a modal form, created at start-up.
class TColorEditor : public TDialogForm {
  Q_OBJECT
public:
  explicit TColorEditor(QWidget* parent = nullptr);
  TPalette Palette;
  TColor Color = clBlack;  // in: the colour given; out: the colour chosen
  bool ShowNoFill = false;
  bool Escape = false;
  // Marks the colour's button.
  void SetColor(TColor color);
  void BeforeShow() override;

protected:
  bool event(QEvent* event) override;
  void keyPressEvent(QKeyEvent* event) override;
};

extern TColorEditor* ColorEditor;
