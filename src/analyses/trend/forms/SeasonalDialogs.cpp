#include "SeasonalDialogs.h"

#include <QComboBox>
#include <QDateEdit>
#include <QLabel>
#include <QListWidget>
#include <QSignalBlocker>
#include <cmath>

#include "EquivalenceDlg.h"
#include "FormRegistry.h"
#include "NumEdits.h"
#include "TypedDateEdit.h"
#include "RowSelection.h"
#include "SeasonDlg.h"
#include "StringList.h"

TSeasonTrendDlg* SeasonTrendDlg = nullptr;
TSeasonallyAdjustedEquivalenceDlg* SeasonallyAdjustedEquivalenceDlg = nullptr;
QUILL_REGISTER_FORM(TSeasonTrendDlg, new TSeasonTrendDlg());
QUILL_REGISTER_FORM(TSeasonallyAdjustedEquivalenceDlg, new TSeasonallyAdjustedEquivalenceDlg());

void TSeasonalOptionsDlg::GetSeasons(TDynamicIntegerArray& seasons) const {
  seasons = TDynamicIntegerArray();
  if (SeasonDlg) SeasonDlg->GetSeasons(seasons);
}

int TSeasonalOptionsDlg::FirstMonth() const { return Month->currentIndex() + 1; }

double TSeasonalOptionsDlg::Alpha() const { return static_cast<double>(AlphaEdit->Value()); }

void TSeasonalOptionsDlg::StartMonthChange() {
  if (SeasonDlg) SeasonDlg->SetSeasons(0, Month->currentIndex());
}

void TSeasonalOptionsDlg::Button3Click() {
  if (!SeasonDlg) return;
  if (ModalUI().ShowModal(*SeasonDlg) == mrOk) {
    // The season dialog's own starts and exclusions stay as they are.
    const QSignalBlocker quiet(Month);
    Month->setCurrentIndex(SeasonDlg->GetFirstMonth());
  } else {
    StartMonthChange();
  }
}

TSeasonTrendDlg::TSeasonTrendDlg(QWidget* parent) : TSeasonalOptionsDlg(parent) {
  setupUi(this);
  P = {VarList, DateList, XList, Ylist, nullptr, GrpList, nullptr, XBtn, Ybtn, nullptr, nullptr, nullptr,
       GrpBtn, nullptr, HelpBtn, SortListChk, DatevarLabel};
  Month = StartMonth;
  AlphaEdit = edtAlpha;
  XCheck = ckDate;
  DateChoice = true;
  YToggle = true;
  IncompleteMessage = "No variables selected for analysis";
  BindButtons();
  setFixedSize(sizeHint());
}

void TSeasonTrendDlg::FormShow() {
  TPlotVariablesDlg::FormShow();
  // The month box keeps the last choice and the definition follows it, so
  // what is shown is what the commands read.
  StartMonthChange();
  UpperBound = 0;
  LowerBound = 0;
}

bool TSeasonTrendDlg::CloseQuery(int modalResult) {
  bool canClose = TPlotVariablesDlg::CloseQuery(modalResult);
  if (Cancelled) return true;
  // The seasonal variation plot hides the limits: what is left in them is
  // not its concern.
  if (!GroupBox2->isHidden()) {
    TTypedBounds bounds;
    ReadTypedBounds(edtUpper->text().toStdString(), edtLower->text().toStdString(), false, bounds, canClose);
    UpperBound = bounds.Upper;
    LowerBound = bounds.Lower;
    BoundsArePercent = bounds.Percent;
  }
  edtAlpha->ReadValue();
  return canClose;
}

TSeasonallyAdjustedEquivalenceDlg::TSeasonallyAdjustedEquivalenceDlg(QWidget* parent)
    : TSeasonalOptionsDlg(parent) {
  setupUi(this);
  // The variable list is a one-entry target fed from VarList like the
  // label list of the X-Y plot, so it takes that place in the shared parts.
  P = {VarList, DateList, Dlist, Ylist, nullptr, GrpList, XList, XBtn, Ybtn, nullptr, nullptr, nullptr,
       GrpBtn, IncludeXBtn, HelpBtn, SortListChk, DatevarLabel};
  Month = StartMonth;
  AlphaEdit = edtAlpha;
  XCheck = ckDate;
  DateChoice = true;
  YToggle = true;
  BindButtons();
  setFixedSize(sizeHint());
}

namespace {
// The Julian day of day 0 of the program's dates (30 December 1899).
constexpr qint64 SplitDateZeroJulianDay = 2415019;

QDate PickerDate(TDateTime date) { return QDate::fromJulianDay(static_cast<qint64>(std::floor(date)) + SplitDateZeroJulianDay); }
}  // namespace

void TSeasonallyAdjustedEquivalenceDlg::OfferDateSets(const TStringList& columnList) {
  VarList->clear();
  for (int c = 1; c < columnList.Count(); ++c)
    AddEntry(VarList, columnList[c], dynamic_cast<const TInteger*>(columnList.Objects(c)));
  if (SortListChk->isChecked()) SortList(VarList, true);
  DatePick->setEnabled(false);
  DateLabel->setEnabled(false);
  OfferReferenceSets(ReferenceSite, false);
}

bool TSeasonallyAdjustedEquivalenceDlg::DateSplit() const { return Ylist->count() > 0 && DatePick->isEnabled(); }

TDateTime TSeasonallyAdjustedEquivalenceDlg::SplitDate() const {
  return static_cast<double>(DatePick->date().toJulianDay() - SplitDateZeroJulianDay);
}

void TSeasonallyAdjustedEquivalenceDlg::SetSplitDate(TDateTime date) { DatePick->setDate(PickerDate(date)); }

void TSeasonallyAdjustedEquivalenceDlg::YBtnClick() {
  const bool entering = Ylist->count() == 0;
  Toggle(VarList, Ylist, ckNone);
  if (!entering || Ylist->count() == 0) {
    // Moved back: no split date any more, nor its sides as reference sets.
    DatePick->setEnabled(Ylist->count() > 0 && DatePick->isEnabled());
    DateLabel->setEnabled(DatePick->isEnabled());
    OfferReferenceSets(ReferenceSite, DatePick->isEnabled());
    return;
  }
  const int column = ItemColumn(Ylist->item(0));
  const bool date = ColumnIs(Kinds.DateColumns, column);
  if (date) {
    const double earliest = Kinds.DateMin[column], latest = Kinds.DateMax[column];
    DatePick->setDateRange(PickerDate(earliest), PickerDate(latest));
    SetSplitDate((earliest + latest) / 2);
  }
  DatePick->setEnabled(date);
  DateLabel->setEnabled(date);
  OfferReferenceSets(ReferenceSite, date);
}

bool TSeasonallyAdjustedEquivalenceDlg::CloseQuery(int) {
  if (Cancelled) return true;
  // A split date still being typed is taken first; one refused keeps the dialog open.
  if (DatePick->isEnabled() && !DatePick->TakeTypedDate()) return false;
  if (Ylist->count() == 0) {
    MessageDlg("No variable defining sets selected for analysis", TMsgDlgType::mtError, mbOK);
    return false;
  }
  bool canClose = true;
  if (XList->count() == 0) {
    MessageDlg(NoEquivalenceVariableMessage, TMsgDlgType::mtError, mbOK);
    canClose = false;
  }
  // Of several date columns none may have been chosen; the command needs one.
  if (Dlist->count() == 0) {
    MessageDlg("No variables selected for analysis", TMsgDlgType::mtError, mbOK);
    canClose = false;
  }
  TTypedBounds bounds;
  ReadTypedBounds(edtUpper->text().toStdString(), edtLower->text().toStdString(), true, bounds, canClose);
  UpperBound = bounds.Upper;
  LowerBound = bounds.Lower;
  BoundsArePercent = bounds.Percent;
  edtAlpha->ReadValue();
  TakeColumns();
  return canClose;
}
