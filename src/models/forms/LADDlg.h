#pragma once
// The options of the least-absolute-deviation and quantile regression
// commands: dependent, independent and group variables, the constant, and
// the quantile (shown only for quantile regression).
#include "VariableListDlg.h"
#include "ui_LADDlg.h"

class TLADDlg : public TVariableListDlg, public Ui::TLADDlg {
  Q_OBJECT
public:
  explicit TLADDlg(QWidget* parent = nullptr);
  void SetButtons() override;
  bool CloseQuery(int modalResult) override;
};

extern TLADDlg* LADDlg;

inline constexpr char QuantileRangeMessage[] = "Quantile must be a value between 0 and 1";
