#pragma once
// The variable lists of the Kruskal-Wallis and equivalence dialogs: the
// variables analysed, an optional grouping variable whose values (or, for
// a date column, the two sides of a split date) form the samples, and an
// optional by-group variable that repeats the analysis per value.
//
// Every list item carries its grid column by value (VariableLists.h). The
// forms live from start-up to exit and keep
// their choices; a data review raises DataChanged and the command refills.
#include "AllDefs.h"
#include "DataChanged.h"
#include "DataSet.h"
#include "QtModalUI.h"
#include "VariableLists.h"

class QCheckBox;
class TTypedDateEdit;
class QLabel;
class QListWidget;
class QPushButton;
class TRealEdit;
class TStringList;

class TSampleListsDlg : public TDialogForm, public TVariableLists {
  Q_OBJECT
public:
  explicit TSampleListsDlg(QWidget* parent = nullptr);

  TDataChangedFlag DataChanged;
  TColumnKinds Kinds;  // of the data set, set by the command before showing
  int GroupColumn = -1;  // grid column of the by-group entry, at close

  // Empties the lists and fills VarList with the columns from entry 1 on.
  void FillLists(const TStringList& columnList);
  // The split date while the grouping variable is a date column.
  bool DateSplit() const;
  TDateTime SplitDate() const;
  void SetSplitDate(TDateTime date);

  // The help context of the dialog's Help button.
  int HelpContext = 0;

  void BeforeShow() override { FormShow(); }
  // OK first takes a split date still being typed; a date refused keeps
  // the dialog open.
  bool CloseQuery(int modalResult) override;
  virtual void FormShow();
  virtual bool FormCloseQuery() = 0;

  struct TControls {
    QListWidget *VarList, *XList, *Ylist, *GrpList;
    QPushButton *IncludeXBtn, *ExcludeXbtn, *Ybtn, *GrpBtn, *HelpBtn;
    QCheckBox *SortListChk, *chkFdR;
    TTypedDateEdit* DatePick;
    QLabel* DateLabel;
    TRealEdit* edtAlpha;
  };
  const TControls& Controls() const { return C; }

public slots:
  void IncludeXBtnClick();
  void ExcludeXbtnClick();
  void YbtnClick();
  virtual void GrpBtnClick();
  void SortListChkClick();
  virtual void chkFdRClick() {}
  void CancelBtnClick() { CancelClick(); }
  // Shows the help at HelpContext.
  void HelpBtnClick();

protected:
  template <class TUi>
  void Bind(TUi& ui) {
    C = {ui.VarList, ui.XList, ui.Ylist, ui.GrpList, ui.IncludeXBtn, ui.ExcludeXbtn, ui.Ybtn, ui.GrpBtn,
         ui.HelpBtn, ui.SortListChk, ui.chkFdR, ui.DatePick, ui.DateLabel, ui.edtAlpha};
    Bound();
  }
  // After the grouping variable came in (date: it is a date column) or
  // went back (entered false, date false).
  virtual void GroupingChanged(bool entered, bool date) {
    (void)entered;
    (void)date;
  }
  // The common part of the close query: exactly two variables and no
  // grouping variable, or at least one variable and a grouping variable.
  bool VariablesChosen() const;

private:
  void Bound();
  TControls C{};
};
