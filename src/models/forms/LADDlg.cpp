/*
 * Sets up the options dialog of two regression commands, keeps it to one response and refuses to
 * close on incomplete lists or a quantile out of range.
 */
#include "LADDlg.h"

#include "FormRegistry.h"
#include "ModalUI.h"

QUILL_REGISTER_FORM(TLADDlg, new TLADDlg());

TLADDlg* LADDlg = nullptr;

TLADDlg::TLADDlg(QWidget* parent) : TVariableListDlg(parent) {
  setupUi(this);
  setObjectName("LADDlg");
  BindLists({VarList, YList, Xlist, GrpList, SortListChk, IncludeYBtn, ExcludeYbtn, IncludeXbtn, ExcludeXBtn, IncGrpBtn, ExGrpBtn});
  HelpContext = 155;
  QuantileChk->SetValue(0.5);
}

void TLADDlg::SetButtons() {
  TVariableListDlg::SetButtons();
  // One response: a second one can only come with a multi-selection.
  IncludeYBtn->setEnabled(YList->count() == 0);
  ExcludeYbtn->setEnabled(YList->count() == 1);
}

bool TLADDlg::CloseQuery(int) {
  if (Cancelled) return true;
  bool close = ListsChosen(true);
  // isVisibleTo ignores whether the dialog itself is shown, so this skips the test only when the
  // edit is hidden within it. The limits are excluded: 0 and 1 are refused, 0.5 passes.
  if (QuantileChk->isVisibleTo(this)) {
    QuantileChk->ReadValue();
    const long double q = QuantileChk->Value();
    if (q <= 0 || q >= 1) {
      MessageDlg(QuantileRangeMessage, TMsgDlgType::mtError, mbOK);
      close = false;
    }
  }
  TakeGroupColumn();
  return close;
}
