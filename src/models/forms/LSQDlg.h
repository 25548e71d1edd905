#pragma once
// The options of the linear regression command ("Multiple regression"):
// dependent, independent and group variables, a polynomial order per
// independent variable (double-click it), the constant, the extra tables,
// and stepwise selection with its method and limits.
#include <string>

#include "VariableListDlg.h"
#include "ui_LSQDlg.h"

class TLSQDlg : public TVariableListDlg, public Ui::TLSQDlg {
  Q_OBJECT
public:
  explicit TLSQDlg(QWidget* parent = nullptr);

  // One order (1 to 9) per entry of Xlist, in list order.
  TDynamicIntegerArray PolynomialOrders;
  // The text of a limit edit when it got the focus.
  std::string SavedEditText;

  bool CloseQuery(int modalResult) override;

public slots:
  void XlistDblClick();
  void StepwiseChkClick();
  void FbuttonClick();
  void IncludeEditChange();

protected:
  // A limit edit got the focus: remember its text.
  void IncludeEditEnter(QLineEdit* edit);
  bool eventFilter(QObject* watched, QEvent* event) override;
  void IndependentsAdding() override;
  void IndependentsRemoving() override;
  void IndependentsCleared() override { PolynomialOrders.SetLength(0); }
};

extern TLSQDlg* LSQDlg;
