/*
 * Steps through the cells of one column that are neither blank nor numbers. The buttons, FirstScan
 * and FormShow all go through Scan, which starts at StartRow, moves CurrentRow to the hit and
 * calls Select. Column and CurrentRow must be set before the dialog is shown, because showing it
 * already scans forward.
 */
#include "FindDlg.h"

#include <algorithm>

#include "DataSet.h"
#include "FormRegistry.h"

namespace {
struct TNoCells : TDataCells {
  int ColCount() const override { return 0; }
  int RowCount() const override { return 0; }
  std::string_view Cell(int, int) const override { return {}; }
};
// Static, because the dialog keeps a reference to its cells, not a copy.
const TNoCells NoCells;
}  // namespace
QUILL_REGISTER_FORM(TFindDlg, new TFindDlg(NoCells, [](int) {}));

TFindDlg::TFindDlg(const TDataCells& cells, std::function<void(int)> select, QWidget* parent)
    : TDialogForm(parent), Cells(cells), Select(std::move(select)) {
  setupUi(this);
  setObjectName("FindDlg");
  setWindowFlags(Qt::Dialog | Qt::WindowStaysOnTopHint | Qt::WindowSystemMenuHint | Qt::WindowCloseButtonHint);
}

int TFindDlg::StartRow(bool forward) const {
  // With 10 rows, forward from row 9 starts at 9 again; an empty table gives 1.
  return forward ? std::max(std::min(CurrentRow + 1, Cells.RowCount() - 1), 1) : std::max(CurrentRow - 1, 1);
}

bool TFindDlg::Scan(bool forward) {
  const int row = FindNonNumericRow(Cells, Column, StartRow(forward), forward);
  // A miss leaves CurrentRow alone, so the next search starts from the same place.
  if (row < 0) return false;
  CurrentRow = row;
  if (Select) Select(row);
  return true;
}

void TFindDlg::FirstScan() { Found = Scan(true); }

void TFindDlg::FormShow() { Scan(true); }

void TFindDlg::OKBtnClick() {
  const int start = StartRow(true);
  if (Scan(true)) {
    Found = true;
    return;
  }
  MessageDlg("No non-numeric values between rows " + std::to_string(start) + " and " +
                 std::to_string(Cells.RowCount() - 1),
             TMsgDlgType::mtInformation, mbOK);
}

void TFindDlg::Button1Click() {
  const int start = StartRow(false);
  if (!Scan(false))
    MessageDlg("No non-numeric values between rows " + std::to_string(start) + " and 1", TMsgDlgType::mtInformation,
               mbOK);
}
