#include "SelectColDlg.h"

TSelectColDlg::TSelectColDlg(QWidget* parent) : TDialogForm(parent) {
  setupUi(this);
  setObjectName("SelectColDlg");
  setWindowFlags(windowFlags() & ~Qt::WindowSystemMenuHint & ~Qt::WindowCloseButtonHint);
}
