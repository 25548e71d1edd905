#pragma once
// The program's modal interface: real Qt message boxes and dialogs, and the
// base class of every dialog form.
#include <QDialog>
#include <QRect>
#include <QString>
#include <QStringList>
#include <functional>
#include <string>

#include "ModalUI.h"

class QKeyEvent;
class QWidget;

class TQtModalUI : public IModalUI {
public:
  int MessageDlg(const std::string& text, TMsgDlgType kind, unsigned buttons) override;
  int MessageBox(const std::string& text, const std::string& caption, TMsgDlgType kind, unsigned buttons) override;
  int MessageDlgDefault(const std::string& text, TMsgDlgType kind, unsigned buttons,
                        TMsgDlgBtn defaultButton) override;
  int ShowModal(TModalForm& form) override;
  bool OpenDialog(TFileDialogRequest& request) override;
  bool SaveDialog(TFileDialogRequest& request) override;
  bool PrintDialog(TPrintDialogRequest& request) override;
  bool PrinterSetupDialog() override;
  bool FontDialog(TFontDialogRequest& request) override;
  bool ColorDialog(TColorDialogRequest& request) override;
  void BeginWait() override;
  void EndWait() override;

private:
  int ShowMessageBox(const std::string& text, const std::string& caption, TMsgDlgType kind, unsigned buttons,
                     unsigned defaultButton);
};

// "desc|*.a;*.b|desc2|*.c|" -> "desc (*.a *.b);;desc2 (*.c)".
QString QtFileFilter(const std::string& filter);
// "desc|*.a;*.b|desc2|*.c|" -> {"desc", "desc2"}: the names as the file
// dialogs show them.
QStringList QtFileFilterNames(const std::string& filter);

// A modal dialog form. A button's result goes through done(), which asks
// CloseQuery first, so validation keeps the form open as the program's
// option dialogs require.
class TDialogForm : public QDialog, public TModalForm {
  Q_OBJECT
public:
  explicit TDialogForm(QWidget* parent = nullptr);
  std::string FormName() const override;
  // Shown again, a form keeps the size and place it had when it last closed.
  int ExecModal() override;
  void done(int result) override;
  // Each enabled TCheckedInput child in turn (those on hidden tab pages
  // too), until one answers false.
  bool InputsConfirmed(int modalResult) override;
  // Set by the Cancel button's handler; a close query then lets the form
  // close without validation.
  bool Cancelled = false;

public slots:
  void OkClick();
  void CancelClick();

protected:
  // Escape presses the form's Cancel button, as a click on it would.
  void keyPressEvent(QKeyEvent* event) override;

private:
  bool ShownBefore = false;
  QRect LastPlace;  // frame position and size at the last close
};
