#pragma once
// The rename dialog of a column header. OK is refused while the name is
// empty; Cancel, Escape and the close box always close it.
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
