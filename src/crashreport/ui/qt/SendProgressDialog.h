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
  // Widens the text line to hold text whole; true when it grew.
  bool WidenFor(const QString& text);
  Ui::TSendProgressForm* Ui;
  int ClientWidth = 261;  // the template's 174 dialog units, more for wider texts
  bool ReadyFlag = false;
  bool Modal = true;
};

}  // namespace crashreport
