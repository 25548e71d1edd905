#pragma once
// A message box that stays within the available area of its screen however
// long its text: a text too high for the screen, or with a run wider than
// the label (a long path), is shown in a read-only, scrolling view of
// bounded height in place of the label, and the buttons stay shown below
// it. A text the screen holds is shown as in any message box; icons,
// buttons, the default and Escape buttons, shortcuts and results are
// QMessageBox's own.
#include <QMessageBox>

class QPlainTextEdit;

// A read-only text that reads like a label and is read from the keyboard:
// Tab reaches it, a caret shows that it has the keys, and the arrow keys,
// PageUp and PageDown, Ctrl+Home and Ctrl+End scroll it. Enter, Escape and
// the buttons' letters still answer its dialog.
void MakeKeyboardReadable(QPlainTextEdit* text);

class TScrollingMessageBox : public QMessageBox {
public:
  explicit TScrollingMessageBox(QWidget* parent = nullptr);
  TScrollingMessageBox(Icon icon, const QString& caption, const QString& text, StandardButtons buttons = Ok,
                       QWidget* parent = nullptr);
  // The view that shows the text once it scrolls (null while the label
  // shows it). The view takes the text when the box is first shown.
  QPlainTextEdit* TextView() const { return View; }

  // Beyond this many characters the text goes to the view without being
  // laid out in the label first: no screen shows so much text unscrolled,
  // and wrapping it in a label took seconds.
  static constexpr qsizetype LabelLimit = 10000;
  // The fewest lines the view shows.
  static constexpr int FewestLines = 3;

protected:
  void showEvent(QShowEvent* event) override;

private:
  // Whether the box, with a window frame, fits the available area.
  bool FitsScreen() const;
  // Whether a line holds a run that cannot break and is wider than the label.
  bool RunWiderThanLabel() const;
  // Moves the text from the label into the view and sizes it for the area.
  void ScrollText();
  // Room for the window manager's frame and title bar.
  QSize DecorationRoom() const;
  // The box's own size for its layout (QMessageBox fixes it then).
  void UpdateSize();
  QPlainTextEdit* View = nullptr;
};
