/*
 * Ends a modal dialog with a result code naming the button clicked.
 */
#include "POverwriteDialog.h"

#include "ModalUI.h"
#include "ui_POverwriteDialog.h"

TPOverwriteDialog::TPOverwriteDialog(QWidget* parent) : TDialogForm(parent), ui(new Ui::TPOverwriteDialog) {
  ui->setupUi(this);
}

TPOverwriteDialog::~TPOverwriteDialog() { delete ui; }

void TPOverwriteDialog::YesBtnClick() { done(mrYes); }

// Choosing to overwrite reports mrNo, not mrYes.
void TPOverwriteDialog::OverwriteBtnClick() { done(mrNo); }
