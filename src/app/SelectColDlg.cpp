#include "SelectColDlg.h"

#include "FormRegistry.h"

QUILL_REGISTER_FORM(TSelectColDlg, new TSelectColDlg());

TSelectColDlg::TSelectColDlg(QWidget* parent) : TDialogForm(parent) {
  setupUi(this);
  setObjectName("SelectColDlg");
  setWindowFlags(windowFlags() & ~Qt::WindowSystemMenuHint & ~Qt::WindowCloseButtonHint);
}
