/*
 * Moves the options of a contour graph between a TAxes and the dialog's controls, and keeps
 * dependent controls in step while the user edits. LoadFromAxes fills the controls, BeforeShow
 * matches their enabled state to the check boxes, and ApplyToAxes writes them back and reports
 * what differed. RebuildContours works from the axes alone, so it has to follow ApplyToAxes to see
 * the new levels. The Updating flag is shared by the level handlers and LoadFromAxes, so that a
 * value set from code does not set off another calculation.
 */
#include "ContourOptionsDlg.h"

#include <QKeyEvent>

#include <cmath>

#include "Axes.h"
#include "ColorGrid.h"
#include "FormRegistry.h"
#include "Markup.h"
#include "ui_ContourOptionsDlg.h"

QUILL_REGISTER_FORM(TContourOptionsDlg, new TContourOptionsDlg());

TContourOptionsDlg* ContourOptionsDlg = nullptr;

namespace {
// Label alignments of the three radio buttons.
constexpr int16_t AlignTop = 0, AlignCentre = 6, AlignBottom = 8;

// ReadValue comes first so that Value reflects the text now in the box, not the number from an
// earlier read.
double Number(TRealEdit* edit) {
  edit->ReadValue();
  return static_cast<double>(edit->Value());
}

int Whole(TCardinalEdit* edit) {
  edit->ReadValue();
  return static_cast<int>(edit->Value());
}

// The tick interval an axis shows: its range over the gaps between ticks.
double TickInterval(double min, double max, int ticks) { return ticks > 1 ? (max - min) / (ticks - 1) : max - min; }
}  // namespace

TContourOptionsDlg::TContourOptionsDlg(QWidget* parent) : TDialogForm(parent), ui(new Ui::TContourOptionsDlg) {
  ui->setupUi(this);
  // The eight range, interval and decimals boxes of the two axes share the event filter that turns
  // Enter into a move to the next control.
  for (QWidget* edit : {static_cast<QWidget*>(ui->Xminedit), static_cast<QWidget*>(ui->XMaxEdit),
                        static_cast<QWidget*>(ui->XIntEdit), static_cast<QWidget*>(ui->XDecEdit),
                        static_cast<QWidget*>(ui->YMinEdit), static_cast<QWidget*>(ui->YmaxEdit),
                        static_cast<QWidget*>(ui->YIntEdit), static_cast<QWidget*>(ui->YDecedit)})
    edit->installEventFilter(this);
  ui->EndColorChk->SetBrushColor(clBlack);
  ColorGrid1Change();
}

TContourOptionsDlg::~TContourOptionsDlg() { delete ui; }

int TContourOptionsDlg::GetTickStyle() const {
  if (ui->TickInside->isChecked()) return -1;
  if (ui->TickOutside->isChecked()) return 1;
  return 0;
}

void TContourOptionsDlg::SetTickStyle(int value) {
  if (value == -1) ui->TickInside->setChecked(true);
  if (value == 1) ui->TickOutside->setChecked(true);
  if (value == 0) ui->TickNone->setChecked(true);
}

int TContourOptionsDlg::ColorToGridIndex(TColor color) {
  for (int i = 0; i < TColorGrid::CellCount; ++i)
    if (GridIndexToColor(i) == color) return i;
  return 0;
}

void TContourOptionsDlg::BeforeShow() {
  // The instance is reused, so a Cancel from the previous show has to be cleared. The three
  // handlers are then called directly, because controls loaded with unchanged check states would
  // otherwise keep whatever enabled state they had.
  Cancelled = false;
  ContourChkClick();
  ShowLabelsChkClick();
  ShowPointsChkClick();
}

bool TContourOptionsDlg::eventFilter(QObject* watched, QEvent* event) {
  if (event->type() == QEvent::KeyPress) {
    const int key = static_cast<QKeyEvent*>(event)->key();
    if (key == Qt::Key_Return || key == Qt::Key_Enter) {
      focusNextChild();
      // Returning true ends the key press here, so Enter in an axis box never reaches the edit or
      // the dialog's own key handling.
      return true;
    }
  }
  return TDialogForm::eventFilter(watched, event);
}

void TContourOptionsDlg::RealEditChange() {
  // Builds a printf format from the decimals box: "2" gives "%-9.2f", left-aligned in at least
  // nine characters. An empty box, as while the user is retyping the number, leaves the old
  // format. Both edits are read before their format changes, so typed text is taken in first.
  auto formatFrom = [](TCardinalEdit* decimals, TRealEdit* min, TRealEdit* max) {
    const std::string digits = decimals->text().trimmed().toStdString();
    if (digits.empty()) return;
    min->ReadValue();
    max->ReadValue();
    min->SetFormatString("%-9." + digits + "f");
    max->SetFormatString("%-9." + digits + "f");
  };
  // A decimals box as sender reformats its own axis only; a direct call, which has no sender, or
  // any other sender reformats both.
  if (sender() != ui->YDecedit) formatFrom(ui->XDecEdit, ui->Xminedit, ui->XMaxEdit);
  if (sender() != ui->XDecEdit) formatFrom(ui->YDecedit, ui->YMinEdit, ui->YmaxEdit);
}

void TContourOptionsDlg::XIntEditExit() {
  // One slot serves both axes: YIntEdit as sender selects the Y controls, and anything else
  // selects the X controls.
  const bool y = sender() == ui->YIntEdit;
  TRealEdit* min = y ? ui->YMinEdit : ui->Xminedit;
  TRealEdit* max = y ? ui->YmaxEdit : ui->XMaxEdit;
  TRealEdit* interval = y ? ui->YIntEdit : ui->XIntEdit;
  TCardinalEdit* decimals = y ? ui->YDecedit : ui->XDecEdit;
  const double step = Number(interval);
  // An interval of 0 has no tick count: the maximum and decimals stay.
  if (!(step != 0) || !std::isfinite(step)) return;
  // Fits the maximum to a whole number of intervals. With 0 to 10 and an interval of 3, 10 / 3
  // rounds to 3 and the maximum becomes 3 * 3 + 0 = 9. The count has to be taken before the
  // maximum is overwritten.
  const double n = std::nearbyint((Number(max) - Number(min)) / step);
  decimals->SetValue(static_cast<uint32_t>(std::max(0, DecimalsOf(interval->text().toStdString()))));
  max->SetValue(n * step + Number(min));
}

void TContourOptionsDlg::SetLevelInterval() {
  const int number = ui->CIntervaledit->value();
  if (number <= 0) return;
  // Keeps both ends and the number of intervals and derives the interval: 0 to 100 in 5 intervals
  // gives 20. The early return above avoids a division by zero.
  ui->IntEdit->SetValue((Number(ui->Maxedit) - Number(ui->minedit)) / number);
}

void TContourOptionsDlg::SetLevelMaximum() {
  // The reverse of SetLevelInterval: 5 intervals of 20 from a minimum of 0 put the maximum at 100.
  ui->Maxedit->SetValue(ui->CIntervaledit->value() * Number(ui->IntEdit) + Number(ui->minedit));
}

void TContourOptionsDlg::CIntervaleditChange() {
  if (Updating) return;
  // Writing IntEdit can lead back into IntEditChange, which would recompute the maximum from the
  // interval just derived. While the flag is up that handler returns at once, so one edit causes
  // one calculation.
  Updating = true;
  SetLevelInterval();
  Updating = false;
}

void TContourOptionsDlg::MaxeditChange() { CIntervaleditChange(); }

void TContourOptionsDlg::IntEditChange() {
  if (Updating) return;
  Updating = true;
  SetLevelMaximum();
  Updating = false;
}

void TContourOptionsDlg::IntEditExit() { IntEditChange(); }

void TContourOptionsDlg::ColorGrid1Change() {
  ui->EndColorChk->SetBrushColor(GridIndexToColor(ui->ColorGrid1->ForegroundIndex()));
  ui->StartColorChk->SetBrushColor(GridIndexToColor(ui->ColorGrid1->BackgroundIndex()));
}

void TContourOptionsDlg::ContourChkClick() { ui->ValueGrp->setEnabled(ui->ContourChk->isChecked()); }

void TContourOptionsDlg::ShowLabelsChkClick() {
  const bool on = ui->ShowLabelsChk->isChecked();
  ui->FontSizeEdit->setEnabled(on);
  ui->FontSizeLabel->setEnabled(on);
}

void TContourOptionsDlg::ShowPointsChkClick() {
  const bool on = ui->ShowPointsChk->isChecked();
  for (QWidget* w : {static_cast<QWidget*>(ui->PointSizeEdit), static_cast<QWidget*>(ui->PointSizeLabel),
                     static_cast<QWidget*>(ui->ShowLabelsChk), static_cast<QWidget*>(ui->CutOffEdit),
                     static_cast<QWidget*>(ui->CutOffLabel), static_cast<QWidget*>(ui->CutOffLabel2)})
    w->setEnabled(on);
}

void TContourOptionsDlg::LoadFromAxes(const TAxes& a) {
  // Held up for the whole load, so that the stored minimum, maximum and interval are shown as they
  // are and not derived from a half-filled set of controls.
  Updating = true;
  ui->ColorPickBackGround->SetActiveColor(a.BackGroundColor);
  ui->ColorPickPointFill->SetActiveColor(a.PointFillColor);
  ui->ColorPicktext->SetActiveColor(a.TextColor);
  ui->ColorPickAxes->SetActiveColor(a.AxesColor);
  ui->ColorPickLine->SetActiveColor(a.LineColor);
  ui->ShowColorChk->setChecked(!a.ShowColor);
  ui->TitleFontEdit->setValue(a.TitleFontSize);
  ui->AxesFontEdit->setValue(a.AxesFontSize);
  ui->XtitleEdit->setText(QString::fromStdString(a.XTitle));
  ui->YTitleEdit->setText(QString::fromStdString(a.YTitle));
  ui->TitleEdit->setText(QString::fromStdString(a.Title));
  // The box shows the decimals left after trimming: 4 with 1 trimmed shows 3. A negative
  // difference is raised to 0 first, since the cast to unsigned would turn -1 into a huge number.
  ui->XDecEdit->SetValue(static_cast<uint32_t>(std::max(0, a.XDecimals - a.XTrimDecimals)));
  ui->YDecedit->SetValue(static_cast<uint32_t>(std::max(0, a.YDecimals - a.YTrimDecimals)));
  ui->Xminedit->SetValue(a.XMin);
  ui->XMaxEdit->SetValue(a.XMax);
  // The axes store a number of ticks, the dialog shows their spacing: 0 to 10 with 6 ticks has 5
  // gaps, so 2 is shown. ApplyToAxes converts back.
  ui->XIntEdit->SetValue(TickInterval(a.XMin, a.XMax, a.XTick));
  ui->YMinEdit->SetValue(a.YMin);
  ui->YmaxEdit->SetValue(a.YMax);
  ui->YIntEdit->SetValue(TickInterval(a.YMin, a.YMax, a.YTick));
  ui->Xgridchk->setChecked(a.ShowXGrid);
  ui->YGridChk->setChecked(a.ShowYGrid);
  SetTickStyle(a.Inside);
  ui->ShowLabelsChk->setVisible(true);
  ui->ShowLabelsChk->setChecked(a.ShowPointValues);
  ui->ShowPointsChk->setChecked(a.ShowPoints);
  ui->PointSizeEdit->setValue(a.PointSize);
  ui->FontSizeEdit->setVisible(true);
  ui->FontSizeLabel->setVisible(true);
  ui->FontSizeEdit->setValue(a.LegendFontSize);
  ui->ContourFontSizeEdit->setValue(a.ContourLabelFontSize);
  ui->CutOffEdit->setVisible(true);
  ui->CutOffLabel->setVisible(true);
  ui->CutOffLabel2->setVisible(true);
  ui->CutOffEdit->SetValue(a.Cutoff);
  ui->ShadingChk->setChecked(a.ShowShading);
  ui->ContourChk->setChecked(a.ShowContours);
  ui->ContourLabelChk->setChecked(a.ShowContourValues);
  ui->Centre->setChecked(a.ContourLabelAlign == AlignCentre);
  ui->Top->setChecked(a.ContourLabelAlign == AlignTop);
  ui->Bottom->setChecked(a.ContourLabelAlign == AlignBottom);
  ui->CDecimalEdit->SetValue(static_cast<uint32_t>(std::max(0, a.ContourDecimals)));
  ui->minedit->SetValue(a.ContourMin);
  ui->Maxedit->SetValue(a.ContourMax);
  ui->IntEdit->SetValue(a.ContourStep);
  // The number of levels is not stored in the axes but worked out from the range and step; a
  // result below 1 is shown as 1.
  const int count = ContourIntervalCount(a.ContourMin, a.ContourMax, a.ContourStep);
  ui->CIntervaledit->setValue(count < 1 ? 1 : count);
  ui->ColorGrid1->SetForegroundIndex(ColorToGridIndex(a.ContourEndColor));
  ui->ColorGrid1->SetBackgroundIndex(ColorToGridIndex(a.ContourStartColor));
  // Called directly because the grid emits Change only when an index differs, and the two colour
  // squares have to be set even when both cells stay the same.
  ColorGrid1Change();
  ui->PageControl->setTabVisible(ui->PageControl->indexOf(ui->SmoothSheet), false);
  ui->PageControl->setTabVisible(ui->PageControl->indexOf(ui->ContourSheet), true);
  Updating = false;
}

TContourOptionsChange TContourOptionsDlg::ApplyToAxes(TAxes& a) const {
  TContourOptionsChange change;
  // The ranges are read and compared before the first setter runs; afterwards the axes would
  // already hold the new values and no change could be seen.
  const double xmin = Number(ui->Xminedit), xmax = Number(ui->XMaxEdit);
  const double ymin = Number(ui->YMinEdit), ymax = Number(ui->YmaxEdit);
  change.Range = xmin != a.XMin || xmax != a.XMax || ymin != a.YMin || ymax != a.YMax;
  const int decimals = Whole(ui->CDecimalEdit);
  const double low = Number(ui->minedit), step = Number(ui->IntEdit);
  // The maximum is not compared. Editing it goes through CIntervaleditChange, which alters the
  // interval: 0 to 100 in 5 steps has interval 20, and raising the maximum to 120 makes it 24.
  change.Contours = decimals != a.ContourDecimals || low != a.ContourMin || step != a.ContourStep;
  a.SetBackGroundColor(ui->ColorPickBackGround->ActiveColor());
  a.SetPointFillColor(ui->ColorPickPointFill->ActiveColor());
  a.SetTextColor(ui->ColorPicktext->ActiveColor());
  a.SetAxesColor(ui->ColorPickAxes->ActiveColor());
  a.SetLineColor(ui->ColorPickLine->ActiveColor());
  a.SetShowColor(!ui->ShowColorChk->isChecked());
  a.SetTitleFontSize(ui->TitleFontEdit->value());
  a.SetAxesFontSize(ui->AxesFontEdit->value());
  a.SetXMin(xmin);
  a.SetXMax(xmax);
  a.SetXTitle(ui->XtitleEdit->text().toStdString());
  a.SetXDecimals(Whole(ui->XDecEdit));
  // A tick interval of 0 has no tick count: the count stays.
  const double xStep = Number(ui->XIntEdit), yStep = Number(ui->YIntEdit);
  // Ticks are one more than the gaps: (10 - 0) / 2 gives 5 gaps and 6 ticks. A range that is no
  // multiple is rounded, so 0 to 10 by 3 gives 4 ticks.
  if (xStep != 0 && std::isfinite(xStep)) a.SetXTick(static_cast<int>(std::nearbyint((xmax - xmin) / xStep)) + 1);
  a.SetYMin(ymin);
  a.SetYMax(ymax);
  a.SetYTitle(ui->YTitleEdit->text().toStdString());
  a.SetTitle(ui->TitleEdit->text().toStdString());
  a.SetYDecimals(Whole(ui->YDecedit));
  if (yStep != 0 && std::isfinite(yStep)) a.SetYTick(static_cast<int>(std::nearbyint((ymax - ymin) / yStep)) + 1);
  a.SetShowXGrid(ui->Xgridchk->isChecked());
  a.SetShowYGrid(ui->YGridChk->isChecked());
  a.SetInside(GetTickStyle());
  a.SetShowPointValues(ui->ShowLabelsChk->isChecked());
  a.SetShowPoints(ui->ShowPointsChk->isChecked());
  a.SetPointSize(ui->PointSizeEdit->value());
  a.SetLegendFontSize(ui->FontSizeEdit->value());
  a.SetContourLabelFontSize(ui->ContourFontSizeEdit->value());
  a.SetCutoff(Number(ui->CutOffEdit));
  a.SetShowShading(ui->ShadingChk->isChecked());
  a.SetShowContours(ui->ContourChk->isChecked());
  a.SetShowContourValues(ui->ContourLabelChk->isChecked());
  // With none of the three buttons checked, the axes keep the alignment they had.
  if (ui->Centre->isChecked())
    a.SetContourLabelAlign(AlignCentre);
  else if (ui->Top->isChecked())
    a.SetContourLabelAlign(AlignTop);
  else if (ui->Bottom->isChecked())
    a.SetContourLabelAlign(AlignBottom);
  a.SetContourDecimals(decimals);
  a.SetContourMin(low);
  a.SetContourMax(Number(ui->Maxedit));
  a.SetContourStep(step);
  a.SetContourEndColor(ui->EndColorChk->BrushColor());
  a.SetContourStartColor(ui->StartColorChk->BrushColor());
  a.SetautoDecimals(false);
  return change;
}

void TContourOptionsDlg::RebuildContours(TAxes& a) {
  // Counts from the values now in the axes, not from the dialog's level count. A count below 1
  // returns before MakeContours, so the existing levels remain.
  const int count = ContourIntervalCount(a.ContourMin, a.ContourMax, a.ContourStep);
  if (count < 1) return;
  a.MakeContours(count, a.ContourDecimals, a.ContourMax, a.ContourMin);
}
