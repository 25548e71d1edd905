#include "SetDecimalPlaces.h"

#include "AllDefs.h"

TSetDecimalPlaces* SetDecimalPlaces = nullptr;

TSetDecimalPlaces::TSetDecimalPlaces(QWidget* parent) : TDialogForm(parent) {
  setupUi(this);
  setObjectName("SetDecimalPlaces");
  DateGrp->hide();
}

void TSetDecimalPlaces::FormShow() { SpinEdit1->setValue(Decimals); }
