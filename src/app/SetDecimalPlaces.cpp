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

void TSetDecimalPlaces::FormShow() {
  SpinEdit1->setValue(Decimals);
  // Every opening starts with the keys on what it asks for: shown again, a
  // dialog keeps them on the control that had them last, the button that
  // closed it, so typed digits went nowhere.
  if (DateGrp->isHidden()) {
    SpinEdit1->setFocus();
    SpinEdit1->selectAll();
  } else {
    (MonthFirstBtn->isChecked() ? MonthFirstBtn : DayFirstBtn)->setFocus();
  }
}
