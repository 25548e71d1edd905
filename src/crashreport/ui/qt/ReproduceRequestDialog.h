#pragma once
// After the detailed dialog: asks for the steps that reproduce the error.
#include "ModalUI.h"
#include "ui/qt/DialogLook.h"

namespace Ui {
class TReproduceRequestForm;
}

namespace crashreport {

class TReproduceRequestDialog : public TCrashDialogFrame, public TModalForm {
  Q_OBJECT
public:
  explicit TReproduceRequestDialog(TCrashDialogData& data);
  ~TReproduceRequestDialog() override;
  std::string FormName() const override { return "ReproduceRequestDialog"; }
  int ExecModal() override { return exec(); }
  Ui::TReproduceRequestForm* Form() const { return Ui; }
  // Button, Escape and the close box: the steps are taken as typed.
  void Finish();

protected:
  void keyPressEvent(QKeyEvent* event) override;
  void closeEvent(QCloseEvent* event) override;
  void AutoClose() override { Finish(); }
  void NeverShown() override { Finish(); }

private:
  Ui::TReproduceRequestForm* Ui;
  bool Finished = false;
};

}  // namespace crashreport
