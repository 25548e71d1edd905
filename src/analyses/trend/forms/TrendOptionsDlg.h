#pragma once
// The option dialogs of the trend commands (Mann-Kendall, seasonal Kendall,
// autocorrelation): one design in three forms. The user moves columns from
// the source lists into one-item target lists (date, variable, optional
// group, optional covariate), picks a covariate adjustment method with its
// parameters, how several values within a season are treated, and the
// seasons, which the season dialog holds.
//
// Every list item carries its grid column by value (VariableLists.h). The
// forms live from start-up to exit, so they
// keep the last choices; a data review raises DataChanged and the command
// then refills the lists.
#include <QList>
#include <string>

#include "AllDefs.h"
#include "DataChanged.h"
#include "DataSet.h"
#include "QtModalUI.h"
#include "VariableLists.h"

class QCheckBox;
class QComboBox;
class QGroupBox;
class QLabel;
class QListWidget;
class QPushButton;
class QRadioButton;
class QSpinBox;
class TStringList;

class TTrendOptionsDlg : public TDialogForm, public TVariableLists {
  Q_OBJECT
public:
  enum TVariant { vkMannKendall, vkSeasonal, vkAutoCorrelation };
  TTrendOptionsDlg(TVariant variant, QWidget* parent);

  TDataChangedFlag DataChanged;
  int GroupColumn = -1;      // grid column of the group list, taken at close
  int CovariateColumn = -1;  // of the covariate list, taken at close with a method

  // 4 linear, 3 GAM, 2 lowess, 1 log-log, else 0.
  int GetMethod() const;
  // "none", "log-log", "lowess", "gam" or "linear"; unchanged when no
  // method button is checked.
  void GetMethodName(std::string& name) const;
  // The season dialog's definition.
  void GetSeasons(TDynamicIntegerArray& seasons) const;

  // Empties the lists and fills them from the column list: date columns
  // into DateList, the others into VarList (entries from 1 on). kinds are
  // the data set's column kinds, which the move buttons check too.
  void FillLists(const TStringList& columnList, const TColumnKinds& kinds);
  // The index of the checked item of a radio group (-1 when none is).
  int DuplicatesIndex() const;
  int NumberofSeasonsIndex() const;
  void SetNumberofSeasonsIndex(int index);

  void BeforeShow() override { FormShow(); }
  bool CloseQuery(int) override { return FormCloseQuery(); }
  void FormShow();
  bool FormCloseQuery();

  // The controls every form of this design has.
  struct TControls {
    QListWidget *DateList, *XList, *VarList, *Ylist, *FlowList, *GrpList;
    QLabel *DateVarLabel, *Label3, *AlphaLabel, *niterationslabel, *GamLabel;
    QPushButton *XBtn, *Ybtn, *FlowBtn, *GrpBtn, *Button3, *HelpBtn;
    QCheckBox* SortListChk;
    QGroupBox *Duplicates, *NumberofSeasons;
    QComboBox* StartMonth;
    QRadioButton *NoneBtn, *LogBtn, *LowessBtn, *GamBtn, *LinearBtn;
    QSpinBox *AlphaEdit, *NiterationsEdit, *GamEdit;
  };
  const TControls& Controls() const { return C; }

public slots:
  void CancelBtnClick();
  void HelpBtnClick();
  void XbtnClick();
  void YBtnClick();
  void GrpBtnClick();
  void FlowBtnClick();
  void FlowGroupClick();
  void SortListChkClick();
  void NumberofSeasonsClick();
  void StartMonthChange();
  void Button3Click();
  void DuplicatesClick();

protected:
  template <class TUi>
  void Bind(TUi& ui) {
    C = {ui.DateList, ui.XList, ui.VarList, ui.Ylist, ui.FlowList, ui.GrpList,
         ui.DateVarLabel, ui.Label3, ui.AlphaLabel, ui.niterationslabel, ui.GamLabel,
         ui.XBtn, ui.Ybtn, ui.FlowBtn, ui.GrpBtn, ui.Button3, ui.HelpBtn,
         ui.SortListChk, ui.Duplicates, ui.NumberofSeasons, ui.StartMonth,
         ui.NoneBtn, ui.LogBtn, ui.LowessBtn, ui.GamBtn, ui.LinearBtn,
         ui.AlphaEdit, ui.NiterationsEdit, ui.GamEdit};
    Bound();
  }

private:
  void Bound();
  // One move button: back from its target when that holds an item, else the
  // first selected source item in when accept allows it.
  enum class TAccept { Date, NotText, Numeric, Any };
  bool Accepts(TAccept accept, int column) const;
  void MoveButton(QListWidget* source, QListWidget* target, TAccept accept);
  TColumnKinds Kinds;
  QList<QRadioButton*> Items(QGroupBox* group) const;
  int CheckedIndex(QGroupBox* group) const;
  TVariant Variant;
  TControls C{};
};

// The option dialogs, created at start-up.
class TMannKendallDlg;
class TKendallDlg;
class TAutoCorrelationDlg;
extern TMannKendallDlg* MannKendallDlg;
extern TKendallDlg* KendallDlg;
extern TAutoCorrelationDlg* AutoCorrelationDlg;

// The dialogs' refusals.
inline constexpr char NotADateMessage[] =
    "Date variable is not recognised as a date/time variable\rCheck format of variable in input data";
inline constexpr char NotNumericMessage[] = "Selected variable is not numeric";
inline constexpr char NoMethodMessage[] = "Covariate specified, but adjustment method not selected";
inline constexpr char NoTrendVariablesMessage[] = "No variables selected for analysis";
