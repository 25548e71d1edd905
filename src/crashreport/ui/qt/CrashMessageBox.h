#pragma once
// The reporter's message box: an icon, the text and OK. The text scrolls
// once it is higher than the screen leaves room for, so the box and its
// button stay on the screen whatever the length of the message (an
// exception's message can be of any length).
#include <QDialog>
#include <QMessageBox>

class QDialogButtonBox;
class QPlainTextEdit;

namespace crashreport {

class TCrashMessageBox : public QDialog {
public:
  TCrashMessageBox(QMessageBox::Icon icon, const QString& caption, const QString& text, QWidget* parent = nullptr);
  QPlainTextEdit* TextView() const { return Text; }
  QDialogButtonBox* Buttons() const { return ButtonBox; }

protected:
  void showEvent(QShowEvent* event) override;

private:
  // Sizes the text for the screen's available area and centres the box
  // in it.
  void Fit();
  QPlainTextEdit* Text;
  QDialogButtonBox* ButtonBox;
  QString Message;
};

}  // namespace crashreport
