#pragma once
// The false-discovery-rate dialog: what the columns hold (p-values or
// correlation coefficients, in columns or matrices), which columns hold the
// statistics, their sample sizes and the row descriptors, the rate, and the
// order of the table. Created at start-up; keeps its choices.
#include "DataChanged.h"
#include "QtModalUI.h"
#include "VariableLists.h"
#include "ui_FDRDlg.h"

class QListWidget;
class TStringList;

class tFDRDlg : public TDialogForm, public Ui::tFDRDlg, public TVariableLists {
  Q_OBJECT
public:
  explicit tFDRDlg(QWidget* parent = nullptr);

  TDataChangedFlag DataChanged;

  // The chosen type (GrpType's item, -1 while none is chosen).
  int TypeIndex() const;
  void SetTypeIndex(int index);
  bool IsMatrixInput() const { return TypeIndex() == 1 || TypeIndex() == 3; }
  bool HoldsR() const { return TypeIndex() == 2 || TypeIndex() == 3; }

  // Empties every list and fills VarList with the columns from entry 1 on.
  void FillLists(const TStringList& columnList);
  // Whether the statistic and sample-size columns were chosen for r values
  // (1) or p-values (0); -1 while none are chosen.
  int ListsHoldR() const { return ChosenForR; }

  // The sample-size buttons follow their lists only while sample sizes are
  // read from columns of correlation coefficients.
  void SetButtons() override;
  // The include and exclude buttons' moves into and out of a target list.
  void Include(QListWidget* target);
  void Exclude(QListWidget* source);

  void BeforeShow() override { FormShow(); }
  bool CloseQuery(int modalResult) override;
  void FormShow();
  bool FormCloseQuery();

public slots:
  void GrpTypeClick();
  void chkUnequalSampleSizeClick();
  void IncludeYBtnClick() { Include(YList); }
  void IncludeXBtnClick() { Include(Xlist); }
  void ExcludeYBtnClick() { Exclude(YList); }
  void ExcludeXBtnClick() { Exclude(Xlist); }
  void DincBtnClick();
  void DEXBtnClick();
  void SortListChkClick();
  void CancelBtnClick();
  void BitBtn1Click();

private:
  int ChosenForR = -1;
  // Puts every item of the list back into VarList, in column order unless
  // VarList is sorted.
  void MoveAllBack(QListWidget* list);
};

extern tFDRDlg* FDRDlg;

inline constexpr char NoStatisticColumnMessage[] = "No test statistic column selected for analysis";
inline constexpr char NoSampleSizeColumnsMessage[] = "No sample size columns specified for analysis";
inline constexpr char SampleSizeColumnsMismatchMessage[] =
    "r values and sample size columns not specified correctly\rThe number of columns for the sample size and test "
    "statistic must be the same\r with data items in corresponding rows";
inline constexpr char NoSampleSizeMessage[] = "Sample size not specified";
