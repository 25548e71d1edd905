#pragma once
// The rename dialog of a column header. It refuses to close, by either
// button, while the name is empty.
#include "QtModalUI.h"
#include "ui_RenameDlg.h"

class TRenameDlg : public TDialogForm, public Ui::TRenameDlg {
  Q_OBJECT
public:
  explicit TRenameDlg(QWidget* parent = nullptr);
  void BeforeShow() override { FormShow(); }
  bool CloseQuery(int modalResult) override;
  void FormShow();
  // The name was changed while the dialog was open.
  bool Changed() const { return FChanged; }

public slots:
  void Edit1Change();

private:
  bool FChanged = false;
};

extern TRenameDlg* RenameDlg;
