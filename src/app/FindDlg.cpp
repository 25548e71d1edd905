#include "FindDlg.h"

#include <algorithm>

#include "DataSet.h"

TFindDlg::TFindDlg(const TDataCells& cells, std::function<void(int)> select, QWidget* parent)
    : TDialogForm(parent), Cells(cells), Select(std::move(select)) {
  setupUi(this);
  setObjectName("FindDlg");
  setWindowFlags(Qt::Dialog | Qt::WindowStaysOnTopHint | Qt::WindowSystemMenuHint | Qt::WindowCloseButtonHint);
}

bool TFindDlg::Scan(bool forward) {
  const int last = Cells.RowCount() - 1;
  // The header row is never searched.
  const int start = forward ? std::max(std::min(CurrentRow + 1, last), 1) : std::max(CurrentRow - 1, 1);
  const int row = FindNonNumericRow(Cells, Column, start, forward);
  if (row < 0) return false;
  CurrentRow = row;
  if (Select) Select(row);
  return true;
}

void TFindDlg::FirstScan() {
  Found = false;
  Found = Scan(true);
}

void TFindDlg::FormShow() { Scan(true); }

void TFindDlg::OKBtnClick() {
  const int start = std::max(std::min(CurrentRow + 1, Cells.RowCount() - 1), 1);
  if (Scan(true)) {
    Found = true;
    return;
  }
  MessageDlg("No non-numeric values between rows " + std::to_string(start) + " and " +
                 std::to_string(Cells.RowCount() - 1),
             TMsgDlgType::mtInformation, mbOK);
}

void TFindDlg::Button1Click() {
  const int start = std::max(CurrentRow - 1, 1);
  if (!Scan(false))
    MessageDlg("No non-numeric values between rows " + std::to_string(start) + " and 1", TMsgDlgType::mtInformation,
               mbOK);
}
