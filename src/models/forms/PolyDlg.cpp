#include "PolyDlg.h"

#include "FormRegistry.h"

QUILL_REGISTER_FORM(TPolyDlg, new TPolyDlg());

TPolyDlg* PolyDlg = nullptr;

TPolyDlg::TPolyDlg(QWidget* parent) : TDialogForm(parent) {
  setupUi(this);
  setObjectName("PolyDlg");
}

// The close box and Escape take the order shown, like the OK button.
void TPolyDlg::done(int) { TDialogForm::done(mrOk); }

void TPolyDlg::OKBtnClick() { done(mrOk); }
