#pragma once
// The short crash dialog: a plain error report with the message, an
// optional restart box, the send explanation, a "click here." link to the
// detailed dialog, boxes for what the user was doing and an e-mail
// address, and "Send Error Report" / "Don't Send". Its choices go into the
// dialog data.
#include <functional>
#include <string>
#include <vector>

#include "ModalUI.h"
#include "ui/qt/DialogLook.h"

class QCheckBox;
class QLabel;

namespace Ui {
class TShortDialogForm;
}

namespace crashreport {

// An attachment's line in the dialogs: its name without folder and its
// size, or that it did not answer.
std::string AttachmentLine(const TAttachedFile& file);

class TShortDialog : public TCrashDialogFrame, public TModalForm {
  Q_OBJECT
public:
  // customButton: runs the custom-button event; true closes the dialog.
  TShortDialog(TCrashDialogData& data, std::function<bool()> customButton = {});
  ~TShortDialog() override;
  std::string FormName() const override { return "ShortDialog"; }
  int ExecModal() override { return exec(); }
  Ui::TShortDialogForm* Form() const { return Ui; }
  QRect LinkRect() const { return Link; }
  // The control that gives the link the keyboard's focus.
  QWidget* LinkFocusControl() const { return LinkFocus; }
  // The attachments' boxes, one per entry of the data's Attachments (null
  // for a missing file), under their heading.
  const std::vector<QCheckBox*>& AttachmentBoxList() const { return AttachmentBoxes; }
  // Actions of the controls (the form's buttons call them).
  void SendClicked();
  void DontSendClicked();
  void CustomClicked();
  void LinkClicked();
  void Escape();
  // Ends the dialog: takes the e-mail address and the steps; false when the
  // address is refused (the dialog stays open).
  bool Finish(bool checkEmail);
  // Don't Send is the default button once the user acted in the dialog;
  // Send never is.
  void UserActed(bool acted) override;
  bool Sends(const QWidget* widget) const override;

protected:
  void paintEvent(QPaintEvent* event) override;
  void keyPressEvent(QKeyEvent* event) override;
  void closeEvent(QCloseEvent* event) override;
  void NeverShown() override;
  void AutoClose() override;
  bool eventFilter(QObject* watched, QEvent* event) override;

private:
  void Layout();
  Ui::TShortDialogForm* Ui;
  std::function<bool()> CustomButton;
  QRect Link;
  QLabel* AttachmentsLabel = nullptr;
  std::vector<QCheckBox*> AttachmentBoxes;
  // Takes the keyboard's focus for the link (null until made).
  QWidget* LinkFocus = nullptr;
  bool LinkHovered = false;
  bool Finished = false;
  // The message's height once the dialog with it would not fit on the
  // screen (0: MessageHeightLimit alone bounds it).
  int MessageLimit = 0;
};

}  // namespace crashreport
