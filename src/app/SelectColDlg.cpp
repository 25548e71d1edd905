#include "SelectColDlg.h"

#include "FormRegistry.h"

QUILL_REGISTER_FORM(TSelectColDlg, new TSelectColDlg());

TSelectColDlg::TSelectColDlg(QWidget* parent) : TDialogForm(parent) {
  setupUi(this);
  setObjectName("SelectColDlg");
  // A title bar without buttons: the window manager draws its own set unless
  // the hints are customized, and they left too little room for the caption.
  setWindowFlags(Qt::Dialog | Qt::CustomizeWindowHint | Qt::WindowTitleHint);
}
