#pragma once
// The rename dialog of a column header. OK is refused while the name is
// empty or another column already has it; Cancel, Escape and the close box
// always close it.
#include <string>
#include <utility>
#include <vector>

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
  // The grid columns and names of the data's other columns, which the new
  // name must not repeat (analysis lists would show two columns of one
  // name), column 0 the record column; set before the dialog is shown.
  void SetOtherColumns(std::vector<std::pair<int, std::string>> columns) { OtherColumns = std::move(columns); }

public slots:
  void Edit1Change();

private:
  bool FChanged = false;
  std::vector<std::pair<int, std::string>> OtherColumns;
};

extern TRenameDlg* RenameDlg;
