#pragma once
// The small window shown while a report is sent: a text line and a bar.
// Modal (its own loop, centred) or modeless (bottom-right corner of the
// work area, pumped by the sender's progress calls). The sender talks to it
// only through SetText, SetPosition and Close.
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

protected:
  void paintEvent(QPaintEvent* event) override;
  void focusInEvent(QFocusEvent* event) override;
  void showEvent(QShowEvent* event) override;
  void NeverShown() override {}

private:
  void Place();
  Ui::TSendProgressForm* Ui;
  bool ReadyFlag = false;
  bool Modal = true;
};

}  // namespace crashreport
