#pragma once
// The small window shown while a report is sent: a text line, a bar and
// Cancel. Modal (its own loop, centred) or modeless (bottom-right corner of
// the work area, pumped by the sender's progress calls). The sender talks
// to it only through SetText, SetPosition and Close; Cancel, Escape and the
// close box tell the notice once (the sender stops and closes the window).
#include "ui/qt/DialogLook.h"

namespace Ui {
class TSendProgressForm;
}

namespace crashreport {

class TSendProgressDialog : public TCrashDialogFrame {
  Q_OBJECT
public:
  TSendProgressDialog(TCrashDialogData& data, bool modal);
  ~TSendProgressDialog() override;
  Ui::TSendProgressForm* Form() const { return Ui; }
  bool Ready() const { return ReadyFlag; }
  void SetText(const QString& text);
  void SetPosition(int percent);  // 0 to 100
  void SetCancelNotice(std::function<void()> notice) { CancelNotice = std::move(notice); }
  bool CancelRequested() const { return Cancelling; }
  // Cancel, Escape and the close box: the send is to stop.
  void Cancel();
  void reject() override { Cancel(); }

protected:
  void paintEvent(QPaintEvent* event) override;
  void focusInEvent(QFocusEvent* event) override;
  void showEvent(QShowEvent* event) override;
  void NeverShown() override {}
  void closeEvent(QCloseEvent* event) override;

private:
  void Place();
  // Widens the text line to hold text whole; true when it grew.
  bool WidenFor(const QString& text);
  Ui::TSendProgressForm* Ui;
  int ClientWidth = 261;  // the template's 174 dialog units, more for wider texts
  static constexpr int ClientHeight = 81;  // the template's 55 and the Cancel row
  bool ReadyFlag = false;
  bool Modal = true;
  bool Cancelling = false;
  std::function<void()> CancelNotice;
};

}  // namespace crashreport
