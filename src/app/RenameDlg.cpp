#include "RenameDlg.h"

#include "DataSet.h"
#include "FormRegistry.h"

QUILL_REGISTER_FORM(TRenameDlg, new TRenameDlg());

TRenameDlg* RenameDlg = nullptr;

TRenameDlg::TRenameDlg(QWidget* parent) : TDialogForm(parent) {
  setupUi(this);
  setObjectName("RenameDlg");
}

void TRenameDlg::FormShow() {
  FChanged = false;
  Edit1->setFocus();
}

void TRenameDlg::Edit1Change() { FChanged = true; }

bool TRenameDlg::CloseQuery(int modalResult) {
  // Only OK takes the name: Cancel, Escape and the close box leave the
  // column's name as it was, whatever the box holds.
  if (modalResult != mrOk) return true;
  if (!TrimCell(Edit1->text().toStdString()).empty()) return true;
  MessageDlg("A name must be entered", TMsgDlgType::mtInformation, mbOK);
  Edit1->setFocus();
  return false;
}
