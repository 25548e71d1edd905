#pragma once
// The search dialog: Next and Previous select the next or previous cell of
// the searched column that is neither blank nor a number. Made for each
// search and freed at its end; it stays on top of the other windows.
#include <functional>

#include "QtModalUI.h"
#include "ui_FindDlg.h"

class TDataCells;

class TFindDlg : public TDialogForm, public Ui::TFindDlg {
  Q_OBJECT
public:
  // cells are searched; select moves the grid to a found row.
  TFindDlg(const TDataCells& cells, std::function<void(int row)> select, QWidget* parent = nullptr);
  int Column = 0;
  int CurrentRow = 0;
  bool Found = false;
  // A scan from the current row on; silent when it finds nothing.
  void FirstScan();
  void BeforeShow() override { FormShow(); }
  void FormShow();

public slots:
  void OKBtnClick();    // Next
  void Button1Click();  // Previous

private:
  // The row a search toward the end (forward) or toward row 1 starts at;
  // the header row is never searched.
  int StartRow(bool forward) const;
  bool Scan(bool forward);
  const TDataCells& Cells;
  std::function<void(int)> Select;
};
