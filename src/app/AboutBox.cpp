#include "AboutBox.h"

#include "ProgramPicture.h"

TAboutBox* AboutBox = nullptr;

TAboutBox::TAboutBox(QWidget* parent) : TDialogForm(parent) {
  setupUi(this);
  ProgramIcon->setPixmap(QPixmap::fromImage(ProgramPicture(64)));
}
