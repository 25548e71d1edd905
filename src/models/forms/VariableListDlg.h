#pragma once
// The variable lists shared by the regression, correlation and
// least-absolute-deviation dialogs: a candidate list "Variables" and target
// lists (dependent, independent, group) between which ">" and "<" move the
// selected entries. Entries, moves and button states are TVariableLists'.
#include <string>

#include "AllDefs.h"
#include "DataChanged.h"
#include "DataSet.h"
#include "QtModalUI.h"
#include "VariableLists.h"

class QCheckBox;
class QListWidget;
class QPushButton;
class QWidget;
class TStringList;

class TVariableListDlg : public TDialogForm, public TVariableLists {
  Q_OBJECT
public:
  explicit TVariableListDlg(QWidget* parent = nullptr);

  // Raised at creation and by every data review; the command clears it
  // when it refills the lists.
  TDataChangedFlag DataChanged;
  // The grid column of the first group entry, taken when the dialog closes
  // with the group list not empty (-1 before).
  int GroupColumn = -1;

  // Refills the lists from the column list before the dialog is shown:
  // after a data review every list is emptied and the candidates are all
  // columns but the record column; otherwise a target list is kept while
  // one of its entries still names a column, and the candidates are the
  // columns in neither the dependent nor the independent list.
  // kinds are the data set's column kinds, which the include buttons check.
  void FillLists(const TStringList& columnList, const TColumnKinds& kinds);

  // The dependent's include button stays enabled unless the list holds
  // exactly one entry.
  void SetButtons() override;

  void BeforeShow() override { FormShow(); }
  void FormShow();
  // The help context of the dialog's Help button.
  int HelpContext = 0;

public slots:
  void IncludeXBtnClick();
  void ExcludeXBtnClick();
  void IncludeYBtnClick();
  void ExcludeYBtnClick();
  void IncGrpBtnClick();
  void ExGrpBtnClick();
  void SortListChkClick();
  void CancelBtnClick();
  // Shows the help at HelpContext.
  void HelpBtnClick();

protected:
  // The derived form's controls; YList and its buttons may be null.
  struct TListControls {
    QListWidget* VarList = nullptr;
    QListWidget* YList = nullptr;
    QListWidget* Xlist = nullptr;
    QListWidget* GrpList = nullptr;
    QCheckBox* SortListChk = nullptr;
    QPushButton* IncludeYBtn = nullptr;
    QPushButton* ExcludeYbtn = nullptr;
    QPushButton* IncludeXbtn = nullptr;
    QPushButton* ExcludeXBtn = nullptr;
    QPushButton* IncGrpBtn = nullptr;
    QPushButton* ExGrpBtn = nullptr;
  };
  // Called once by the derived form's constructor after setupUi: keeps the
  // controls and declares the buttons' rules.
  void BindLists(const TListControls& controls);
  // Whether the first selected candidate passes the type check; shows the
  // message otherwise.
  bool FirstSelectedIs(bool dateAllowed);
  // The column kinds of the last FillLists.
  TColumnKinds Kinds;
  // Called before independents leave or join (the polynomial orders).
  virtual void IndependentsAdding() {}
  virtual void IndependentsRemoving() {}
  // Called when FillLists empties the independents.
  virtual void IndependentsCleared() {}
  // Takes GroupColumn from the group list.
  void TakeGroupColumn();
  // The closing check of the dialogs: true when closing may go on.
  bool ListsChosen(bool needDependent);

private:
  TListControls L;
};

// The message of a dialog closed without its variables.
inline constexpr char NoVariablesMessage[] = "No variables selected for regression analysis";
