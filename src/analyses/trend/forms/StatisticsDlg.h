#pragma once
// The descriptive statistics dialog, shared by "Seasonal/annual..." and
// "Overall...": the date (for season-year tables), the variables, an
// optional grouping variable, the seasons and the statistics reported.
// Created at start-up; keeps its choices.
#include <string>
#include <vector>

#include "DataChanged.h"
#include "DataSet.h"
#include "QtModalUI.h"
#include "SeasonControls.h"
#include "VariableLists.h"
#include "ui_StatisticsDlg.h"

class TStringList;

class TStatisticsDlg : public TDialogForm, public Ui::TStatisticsDlg, public TVariableLists {
  Q_OBJECT
public:
  explicit TStatisticsDlg(QWidget* parent = nullptr);

  TDataChangedFlag DataChanged;
  TColumnKinds Kinds;  // of the data set, set by the command before showing
  int StartMonthIndex = 0;
  int GroupColumn = -1;  // grid column of the grouping entry, at close
  std::vector<std::string> SelectedStatistics;  // built at close, in report order

  // Empties the lists; dates (from column 1 on) into DateList when withDates,
  // every other column into VarList.
  void FillLists(const TStringList& columnList, bool withDates);
  void GetSeasons(TDynamicIntegerArray& seasons) const;
  bool DateChosen() const;
  bool OverallSelected() const;
  void SelectOverall(bool overall);

  void BeforeShow() override { FormShow(); }
  bool CloseQuery(int modalResult) override;
  void AfterClose(int) override { StartMonthIndex = StartMonth->currentIndex(); }
  void FormShow();
  bool FormCloseQuery();

public slots:
  void XBtnClick();
  void YbtnClick();
  void ExcludeYbtnClick();
  void GrpBtnClick();
  void AllDataChkClick();
  void SortListChkClick();
  void NumberofSeasonsClick() { Seasons.Apply(); }
  void StartMonthChange() { NumberofSeasonsClick(); }
  void Button3Click() { Seasons.Advanced(); }
  void CancelBtnClick() { CancelClick(); }
  void HelpBtnClick();

private:
  TSeasonControls Seasons;
  void EnableSeasonControls(bool enabled);
};

extern TStatisticsDlg* StatisticsDlg;

inline constexpr char NoStatisticsMessage[] = "No statistics selected";
inline constexpr char NoDateVariableMessage[] = "No date variable selected";
