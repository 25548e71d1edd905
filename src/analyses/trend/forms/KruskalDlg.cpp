/*
 * Runs the shared sample-lists dialog on its own form and, once the variables pass, reads alpha
 * and the by-group column at closing.
 */
#include "KruskalDlg.h"

#include "FormRegistry.h"
#include "TrendOptionsDlg.h"

TKruskalDlg* KruskalDlg = nullptr;
QUILL_REGISTER_FORM(TKruskalDlg, new TKruskalDlg());

TKruskalDlg::TKruskalDlg(QWidget* parent) : TSampleListsDlg(parent) {
  setupUi(this);
  // Bind copies the widget pointers, so setupUi has to create them first.
  Bind(*this);
  HelpContext = 185;
}

void TKruskalDlg::chkFdRClick() { edtAlpha->setEnabled(chkFdR->isChecked()); }

bool TKruskalDlg::FormCloseQuery() {
  if (Cancelled) return true;
  if (!VariablesChosen()) {
    MessageDlg(NoTrendVariablesMessage, TMsgDlgType::mtError, mbOK);
    return false;
  }
  edtAlpha->ReadValue();
  GroupColumn = FirstColumn(GrpList);
  return true;
}
