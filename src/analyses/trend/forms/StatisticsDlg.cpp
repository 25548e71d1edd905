/*
 * Runs the dialog that gathers variables, an optional date and group, and the statistics for
 * descriptive tables. FillLists distributes the columns over the source lists, FormShow brings the
 * controls into line with them, and the button slots move entries between lists. Whether a date is
 * chosen steers the season controls and the choice between overall and seasonal tables. On OK,
 * FormCloseQuery checks the choices and, when they pass, fills SelectedStatistics and GroupColumn.
 */
#include "StatisticsDlg.h"

#include <QCheckBox>
#include <QComboBox>
#include <QListWidget>
#include <QRadioButton>
#include <QSignalBlocker>

#include "FormRegistry.h"
#include "HelpLibrary.h"
#include "RowSelection.h"
#include "SeasonDlg.h"
#include "StatisticsReport.h"
#include "StringList.h"
#include "TrendOptionsDlg.h"

TStatisticsDlg* StatisticsDlg = nullptr;
QUILL_REGISTER_FORM(TStatisticsDlg, new TStatisticsDlg());

TStatisticsDlg::TStatisticsDlg(QWidget* parent) : TDialogForm(parent) {
  setupUi(this);
  Seasons = {{NumberofSeasons0, NumberofSeasons1, NumberofSeasons2, NumberofSeasons3, NumberofSeasons4,
              NumberofSeasons5},
             StartMonth};
  StartMonth->setMaxVisibleItems(12);
  KeepColumnOrder(DateList);
  KeepColumnOrder(VarList);
  AddButton(XBtn, DateList, XList, TButtonRule::Toggle);
  AddButton(GrpBtn, VarList, GrpList, TButtonRule::Toggle);
  AddButton(Ybtn, VarList, Ylist, TButtonRule::Move);
  AddButton(ExcludeYbtn, Ylist, VarList, TButtonRule::Move);
}

void TStatisticsDlg::HelpBtnClick() { help::ShowHelpContext(176); }

void TStatisticsDlg::FillLists(const TStringList& columnList, bool withDates) {
  for (QListWidget* list : {VarList, Ylist, XList, DateList, GrpList}) list->clear();
  // Entry 0 is skipped. An entry without a TInteger object cannot be recognised as a date and
  // lands in VarList; with withDates false a date column goes into neither list.
  for (int c = 1; c < columnList.Count(); ++c) {
    const auto* column = dynamic_cast<const TInteger*>(columnList.Objects(c));
    const bool date = column && ColumnIs(Kinds.DateColumns, column->Value);
    if (!date) AddEntry(VarList, columnList[c], column);
    else if (withDates) AddEntry(DateList, columnList[c], column);
  }
}

void TStatisticsDlg::GetSeasons(TDynamicIntegerArray& seasons) const {
  if (SeasonDlg) SeasonDlg->GetSeasons(seasons);
  else seasons = TDynamicIntegerArray();
}

bool TStatisticsDlg::DateChosen() const { return XList->count() > 0; }

bool TStatisticsDlg::OverallSelected() const { return AllDataChk1->isChecked(); }

void TStatisticsDlg::SelectOverall(bool overall) {
  (overall ? AllDataChk1 : AllDataChk0)->setChecked(true);
  // setChecked does not emit clicked, so the handler is called here to update the autocorrelation
  // box.
  AllDataChkClick();
}

void TStatisticsDlg::EnableSeasonControls(bool enabled) {
  for (QWidget* w : std::initializer_list<QWidget*>{NumberofSeasons, StartMonth, Button3, Label3})
    w->setEnabled(enabled);
}

void TStatisticsDlg::XBtnClick() {
  const TColumnKinds& kinds = Kinds;
  ToggleMove(DateList, XList, [&kinds](int column) { return ColumnIs(kinds.DateColumns, column); }, NotADateMessage);
  const bool date = DateChosen();
  EnableSeasonControls(date);
  // Must run before the group is enabled below, because it reads the old state: only a group that
  // was disabled switches to seasonal tables, otherwise the user's own choice stays.
  if (date && !AllDataChk->isEnabled()) SelectOverall(false);
  AllDataChk->setEnabled(date);
  if (!date) SelectOverall(true);
}

void TStatisticsDlg::YbtnClick() {
  const TColumnKinds& kinds = Kinds;
  IncludeIf(VarList, Ylist, [&kinds](int column) { return !ColumnIs(kinds.TextColumns, column); }, NotNumericMessage);
}

void TStatisticsDlg::ExcludeYbtnClick() {
  // Taken before the move changes the rows: with row 2 alone selected, the selection returns to
  // position 2, where the following entry then stands.
  const int first = GetFirstSelection(Ylist);
  MoveSelected(Ylist, VarList);
  if (VarList->isSortingEnabled()) VarList->sortItems();
  SetItem(Ylist, first);
}

void TStatisticsDlg::GrpBtnClick() { ToggleMove(VarList, GrpList); }

void TStatisticsDlg::AllDataChkClick() { chkAutoCorrelation->setEnabled(OverallSelected()); }

void TStatisticsDlg::SortListChkClick() { SortList(VarList, SortListChk->isChecked()); }

void TStatisticsDlg::FormShow() {
  {
    const QSignalBlocker quiet(SortListChk);
    SortListChk->setChecked(VarList->isSortingEnabled());
  }
  StartMonth->setCurrentIndex(StartMonthIndex);
  // Closing without OK skips the step that builds this list, so clearing it here leaves it empty
  // after a cancelled run.
  SelectedStatistics.clear();
  if (DateList->isEnabled()) ShowDateChoice(DateList, XList, {XBtn, DateVarLabel});
  SetItem(VarList, 0);
  EnableSeasonControls(DateChosen());
  if (chkAutoCorrelation->isEnabled()) chkAutoCorrelation->setEnabled(OverallSelected());
  NumberofSeasonsClick();
  // A flag left set from an earlier showing would let OK pass FormCloseQuery unchecked.
  Cancelled = false;
}

bool TStatisticsDlg::CloseQuery(int modalResult) { return modalResult != mrOk || FormCloseQuery(); }

bool TStatisticsDlg::FormCloseQuery() {
  if (Cancelled) return true;
  // Must keep the order of StatisticNames, which is indexed by the same position below: with just
  // ChkMin and ChkMean ticked, names 2 and 4 are taken. A further box also needs the loop bound of
  // 8 raised.
  const QCheckBox* boxes[] = {ChkSample, ChkSampleperiod, ChkMin, ChkMax, ChkMean, ChkMedian, ChkSD, chkAutoCorrelation};
  // Only a box the user can change counts: a disabled lag-1 box left
  // checked chose nothing, and closing with it alone wrote empty tables.
  bool any = false;
  for (const QCheckBox* box : boxes) any = any || (box->isChecked() && box->isEnabled());
  if (!any) {
    MessageDlg(NoStatisticsMessage, TMsgDlgType::mtError, mbOK);
    return false;
  }
  if (!DateChosen() && !OverallSelected()) {
    MessageDlg(NoDateVariableMessage, TMsgDlgType::mtError, mbOK);
    return false;
  }
  if (Ylist->count() == 0) {
    MessageDlg(NoTrendVariablesMessage, TMsgDlgType::mtError, mbOK);
    return false;
  }
  SelectedStatistics.clear();
  for (int i = 0; i < 8; ++i)
    if (boxes[i]->isChecked() && boxes[i]->isEnabled()) SelectedStatistics.push_back(StatisticNames[i]);
  GroupColumn = FirstColumn(GrpList);
  return true;
}
