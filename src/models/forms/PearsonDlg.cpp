/*
 * Hands this form's controls to the shared list dialog, leaving out a dependent list.
 */
#include "PearsonDlg.h"

#include "FormRegistry.h"

QUILL_REGISTER_FORM(TPearsonDlg, new TPearsonDlg());

TPearsonDlg* PearsonDlg = nullptr;

TPearsonDlg::TPearsonDlg(QWidget* parent) : TVariableListDlg(parent) {
  setupUi(this);
  setObjectName("PearsonDlg");
  BindLists({VarList, nullptr, Xlist, GrpList, SortListChk, nullptr, nullptr, IncludeXbtn, ExcludeXBtn, IncGrpBtn, ExGrpBtn});
  HelpContext = 155;
}

bool TPearsonDlg::CloseQuery(int) {
  // The argument must stay false: with true, ListsChosen would read the null YList.
  const bool close = Cancelled || ListsChosen(false);
  TakeGroupColumn();
  return close;
}
