/*
 * Lays out the About dialog; setupUi must run first because it creates ProgramIcon.
 */
#include "AboutBox.h"

#include "FormRegistry.h"
#include "ProgramPicture.h"

QUILL_REGISTER_FORM(TAboutBox, new TAboutBox());

TAboutBox* AboutBox = nullptr;

TAboutBox::TAboutBox(QWidget* parent) : TDialogForm(parent) {
  setupUi(this);
  ProgramIcon->setPixmap(QPixmap::fromImage(ProgramPicture(64)));
}
