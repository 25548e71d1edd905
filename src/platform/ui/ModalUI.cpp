#include "ModalUI.h"

namespace {
class TSilentUI : public IModalUI {
public:
  int MessageDlg(const std::string&, TMsgDlgType, unsigned buttons) override {
    if (buttons & mbCancel) return mrCancel;
    if (buttons & mbNo) return mrNo;
    return mrOk;
  }
  int ShowModal(TModalForm&) override { return mrCancel; }
  bool OpenDialog(TFileDialogRequest&) override { return false; }
  bool SaveDialog(TFileDialogRequest&) override { return false; }
  bool PrintDialog(TPrintDialogRequest&) override { return false; }
  bool PrinterSetupDialog() override { return false; }
  bool FontDialog(TFontDialogRequest&) override { return false; }
};

TSilentUI SilentUI;
IModalUI* Current = nullptr;
}  // namespace

IModalUI& ModalUI() { return Current ? *Current : SilentUI; }

IModalUI* SetModalUI(IModalUI* ui) {
  IModalUI* previous = Current;
  Current = ui;
  return previous;
}

int MessageDlg(const std::string& text, TMsgDlgType kind, unsigned buttons) {
  return ModalUI().MessageDlg(text, kind, buttons);
}

void ShowMessage(const std::string& text) { ModalUI().ShowMessage(text); }
