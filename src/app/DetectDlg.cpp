/*
 * Builds the dialog from its generated form; the global pointer starts null.
 */
#include "DetectDlg.h"

#include "FormRegistry.h"

QUILL_REGISTER_FORM(TDetectDlg, new TDetectDlg());

TDetectDlg* DetectDlg = nullptr;

TDetectDlg::TDetectDlg(QWidget* parent) : TDialogForm(parent) {
  setupUi(this);
  setObjectName("DetectDlg");
}
