/*
 * Turns the two buttons into modal results: each slot ends the dialog through done, with mrYes for
 * adding and mrNo for overwriting.
 */
#include "POverwriteDialog.h"

#include "FormRegistry.h"
#include "ModalUI.h"
#include "ui_POverwriteDialog.h"

QUILL_REGISTER_FORM(TPOverwriteDialog, new TPOverwriteDialog());

TPOverwriteDialog::TPOverwriteDialog(QWidget* parent) : TDialogForm(parent), ui(new Ui::TPOverwriteDialog) {
  ui->setupUi(this);
}

TPOverwriteDialog::~TPOverwriteDialog() { delete ui; }

void TPOverwriteDialog::YesBtnClick() { done(mrYes); }

void TPOverwriteDialog::OverwriteBtnClick() { done(mrNo); }
