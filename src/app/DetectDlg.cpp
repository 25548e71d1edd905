#include "DetectDlg.h"

TDetectDlg* DetectDlg = nullptr;

TDetectDlg::TDetectDlg(QWidget* parent) : TDialogForm(parent) {
  setupUi(this);
  setObjectName("DetectDlg");
}
