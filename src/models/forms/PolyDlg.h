#pragma once
// The polynomial-order picker of the regression dialog: one spin box (1 to
// 9) in a group box whose caption and the form's caption the caller sets.
// Closing it in any way returns OK.
#include "QtModalUI.h"
#include "ui_PolyDlg.h"

class TPolyDlg : public TDialogForm, public Ui::TPolyDlg {
  Q_OBJECT
public:
  explicit TPolyDlg(QWidget* parent = nullptr);
  void done(int result) override;

public slots:
  void OKBtnClick();
};

extern TPolyDlg* PolyDlg;
