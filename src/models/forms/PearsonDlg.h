#pragma once
// The options of the correlation command: the variables to correlate and
// an optional group variable.
#include "VariableListDlg.h"
#include "ui_PearsonDlg.h"

class TPearsonDlg : public TVariableListDlg, public Ui::TPearsonDlg {
  Q_OBJECT
public:
  explicit TPearsonDlg(QWidget* parent = nullptr);
  bool CloseQuery(int modalResult) override;
};

extern TPearsonDlg* PearsonDlg;
