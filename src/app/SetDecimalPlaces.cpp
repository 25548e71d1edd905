#include "SetDecimalPlaces.h"

#include "AllDefs.h"
#include "FormRegistry.h"

QUILL_REGISTER_FORM(TSetDecimalPlaces, new TSetDecimalPlaces());

TSetDecimalPlaces* SetDecimalPlaces = nullptr;

TSetDecimalPlaces::TSetDecimalPlaces(QWidget* parent) : TDialogForm(parent) {
  setupUi(this);
  setObjectName("SetDecimalPlaces");
  DateGrp->hide();
}

void TSetDecimalPlaces::FormShow() { SpinEdit1->setValue(Decimals); }
