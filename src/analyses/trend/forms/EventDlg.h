#pragma once
// The event analysis dialog: the date, the event criterion (one condition
// on a numeric variable, optionally joined by "and" or "or" to a second),
// the by-group variable, what is counted, and the seasons. Created at
// start-up; keeps its choices.
#include <string>
#include <vector>

#include "DataChanged.h"
#include "DataSet.h"
#include "Event.h"
#include "QtModalUI.h"
#include "SeasonControls.h"
#include "VariableLists.h"
#include "ui_EventDlg.h"

class TStringList;

class TEventDlg : public TDialogForm, public Ui::TEventDlg, public TVariableLists {
  Q_OBJECT
public:
  explicit TEventDlg(QWidget* parent = nullptr);

  TDataChangedFlag DataChanged;
  TColumnKinds Kinds;  // of the data set, set by the command before showing
  int GroupColumn = -1;  // grid column of the chosen by-group item, at close
  int StartMonthIndex = 0;
  // "Event criteria used:" and the conditions, rebuilt at close.
  std::vector<std::string> CriteriaText;

  // Empties the lists and fills them from the column list: dates into
  // DateList, an empty item and every other column into GrpList, the
  // numeric columns into the variable boxes (none chosen).
  void FillLists(const TStringList& columnList);
  void GetSeasons(TDynamicIntegerArray& seasons) const;
  // The criterion as the controls hold it.
  TEventCriteria Criteria() const;
  // The chosen columns (-1 when none is chosen).
  int Variable1Column() const;
  int Variable2Column() const;
  // The trimmed join: "", "and" or "or".
  std::string Join() const;

  void BeforeShow() override { FormShow(); }
  bool CloseQuery(int modalResult) override { return modalResult != mrOk || FormCloseQuery(); }
  void AfterClose(int) override { StartMonthIndex = StartMonth->currentIndex(); }
  void FormShow();
  bool FormCloseQuery();

public slots:
  void XBtnClick();
  void NumberofSeasonsClick() { Seasons.Apply(); }
  void StartMonthChange() { NumberofSeasonsClick(); }
  void Button3Click() { Seasons.Advanced(); }
  void Variable1Change() { ConditionsFor(Condition1); }
  void Variable2Change() { ConditionsFor(Condition2); }
  void Condition3Change();
  void CancelBtnClick() { CancelClick(); }
  void HelpBtnClick();

private:
  TSeasonControls Seasons;
  void ConditionsFor(QComboBox* condition);
  TEventCondition Condition(const QComboBox* variable, const QComboBox* condition, const QLineEdit* text) const;
};

extern TEventDlg* EventDlg;

inline constexpr char SelectSecondaryComparisonMessage[] = "Select secondary conditional comparison";
inline constexpr char SelectSecondaryVariableMessage[] = "Select secondary variable";
