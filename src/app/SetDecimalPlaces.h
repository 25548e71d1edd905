#pragma once
// The preferences dialog: the number of decimals of reported numbers and,
// when its date group is shown, the order of day and month in data files.
#include "QtModalUI.h"
#include "ui_SetDecimalPlaces.h"

class TSetDecimalPlaces : public TDialogForm, public Ui::TSetDecimalPlaces {
  Q_OBJECT
public:
  explicit TSetDecimalPlaces(QWidget* parent = nullptr);
  void BeforeShow() override { FormShow(); }
  // SpinEdit1 := Decimals; the keys go to it, or to the date order while
  // the date group is shown.
  void FormShow();
};

extern TSetDecimalPlaces* SetDecimalPlaces;
