/*
 * Keeps the season definition in the widgets themselves: the active page and the month, day and
 * check boxes on it are the stored choice, and GetSeasons encodes them on demand. Choosing a month
 * refills the matching day boxes on the pages, and for season 1 also spaces the later starts. A
 * check box enables or disables its season's boxes, and that enabled state is what marks a season
 * as excluded when the definition is read.
 */
#include "SeasonDlg.h"

#include <QCheckBox>
#include <QComboBox>
#include <QLocale>
#include <QSignalBlocker>

#include <algorithm>
#include <vector>

#include "FormRegistry.h"
#include "SeasonNames.h"
#include "ui_SeasonDlg.h"

QUILL_REGISTER_FORM(TSeasonDlg, new TSeasonDlg());

TSeasonDlg* SeasonDlg = nullptr;

namespace {

// A widget without the property gives 0, which is neither a month box nor a day box.
int Tag(const QObject* o) { return o->property("tag").toInt(); }

// The combo boxes of a page, in the order the page holds them.
QList<QComboBox*> Combos(const QWidget* sheet) { return sheet->findChildren<QComboBox*>(); }

// The sign of the tag picks the box: 3 finds the month box of season 3, -3 its day box. The result
// is null when the page has fewer seasons.
QComboBox* SeasonBox(const QWidget* sheet, int tag) {
  for (QComboBox* box : Combos(sheet))
    if (Tag(box) == tag) return box;
  return nullptr;
}

TMonthNames LocaleMonthNames(QLocale::FormatType format) {
  TMonthNames names;
  const QLocale locale = QLocale::system();
  for (int m = 0; m < 12; ++m) names[m] = locale.monthName(m + 1, format).toStdString();
  return names;
}

}  // namespace

// Four month boxes from November (10) step by 3 and get 10, 1, 4 and 7: November, February, May
// and August.
void SpaceSeasonStarts(QWidget* sheet, int firstMonth) {
  std::vector<QComboBox*> months;
  for (QComboBox* box : Combos(sheet))
    if (Tag(box) > 0) months.push_back(box);
  // The order in which the boxes are found need not be the season order, so the tags decide which
  // one comes first.
  std::sort(months.begin(), months.end(), [](QComboBox* a, QComboBox* b) { return Tag(a) < Tag(b); });
  // A page without month boxes would make the step a division by zero.
  if (months.empty()) return;
  const int step = 12 / static_cast<int>(months.size());
  int month = firstMonth;
  for (QComboBox* box : months) {
    const QSignalBlocker quiet(box);
    box->setCurrentIndex(month);
    month += step;
    // One subtraction is enough: the step is at most 12, so a month from 0 to 11 never passes 23.
    if (month > 11) month -= 12;
  }
}

TSeasonDlg::TSeasonDlg(QWidget* parent) : TDialogForm(parent), ui(new Ui::TSeasonDlg) {
  ui->setupUi(this);
  // Starts on the page of twelve seasons, index 0 in SetSeasons.
  ui->PageControl1->setCurrentWidget(ui->TabSheet6);
}

// The Ui object only holds pointers; the widgets belong to the dialog and go with it.
TSeasonDlg::~TSeasonDlg() { delete ui; }

// July (item 6) and day 15 (item 14) add up to 700 + 15 = 715, or -715 when the season is
// excluded. Both parts are added, so the two boxes may be met in either order.
void TSeasonDlg::GetSeasons(TDynamicIntegerArray& seasons) const {
  const QWidget* sheet = ui->PageControl1->currentWidget();
  int count = 0;
  for (QComboBox* box : Combos(sheet))
    if (Tag(box) > 0) ++count;
  // The tags of a page have to run from 1 to the count without gaps, because a tag less one is the
  // index into this array.
  seasons = TDynamicIntegerArray(count);
  for (QComboBox* box : Combos(sheet)) {
    const int tag = Tag(box);
    if (tag > 0) seasons[tag - 1] += (box->currentIndex() + 1) * 100;
    if (tag < 0) seasons[-tag - 1] += box->currentIndex() + 1;
  }
  // Month and day box of an excluded season are both disabled; negate once.
  for (QComboBox* box : Combos(sheet)) {
    const int k = std::abs(Tag(box)) - 1;
    if (!box->isEnabled() && seasons[k] > 0) seasons[k] = -seasons[k];
  }
}

void TSeasonDlg::GetSeasonNames(TDynamicStringArray& names) const {
  TDynamicIntegerArray seasons;
  GetSeasons(seasons);
  names = SeasonLabels(seasons, LocaleMonthNames(QLocale::ShortFormat), LocaleMonthNames(QLocale::LongFormat));
}

// Exclusions on the other pages stay as they were and show again when such a page is activated,
// while the start months are replaced on all of them.
void TSeasonDlg::SetSeasons(int seasonsIndex, int firstMonth) {
  // The position in this table is the seasons index; GetSeasonsIndex reverses it, so the two must
  // change together.
  QWidget* const pages[] = {ui->TabSheet6, ui->TabSheet5, ui->TabSheet4,
                            ui->TabSheet3, ui->TabSheet2, ui->TabSheet1};
  if (seasonsIndex >= 0 && seasonsIndex <= 5) ui->PageControl1->setCurrentWidget(pages[seasonsIndex]);
  // Checking runs each box's handler, which enables its season.
  for (QCheckBox* box : ui->PageControl1->currentWidget()->findChildren<QCheckBox*>()) box->setChecked(true);
  SetFirstMonth(firstMonth);
}

void TSeasonDlg::SetFirstMonth(int firstMonth) {
  // A combo box with nothing chosen reports -1, which must not reach the month boxes.
  if (firstMonth < 0) return;
  for (int p = 0; p < ui->PageControl1->count(); ++p) SpaceSeasonStarts(ui->PageControl1->widget(p), firstMonth);
}

int TSeasonDlg::GetFirstMonth() const {
  const QComboBox* box = SeasonBox(ui->PageControl1->currentWidget(), 1);
  return box ? box->currentIndex() : 0;
}

// The page of twelve seasons needs no test of its own, as it is what remains at the end.
int TSeasonDlg::GetSeasonsIndex() const {
  const QWidget* sheet = ui->PageControl1->currentWidget();
  if (sheet == ui->TabSheet1) return 5;
  if (sheet == ui->TabSheet2) return 4;
  if (sheet == ui->TabSheet3) return 3;
  if (sheet == ui->TabSheet4) return 2;
  if (sheet == ui->TabSheet5) return 1;
  return 0;
}

// The user chose a month for season k: every page's day box of season k
// gets the days of that month, day 1 chosen; a new first month lays out
// every page again.
void TSeasonDlg::MonthChange(int season) {
  // The sender matters because several pages can hold a box for the same season; called outside a
  // signal, the active page's box stands in.
  const auto* changed = qobject_cast<const QComboBox*>(sender());
  if (!changed) changed = SeasonBox(ui->PageControl1->currentWidget(), season);
  if (!changed) return;
  const int month = changed->currentIndex();
  // With no month chosen the list gets 31 days.
  const int days = month >= 0 && month < 12 ? SeasonMonthDays(month + 1) : 31;
  for (int p = 0; p < ui->PageControl1->count(); ++p) {
    // Pages with fewer seasons have no such box and are passed over.
    QComboBox* day = SeasonBox(ui->PageControl1->widget(p), -season);
    if (!day) continue;
    // Clearing and refilling changes the current item several times, which would otherwise be
    // signalled.
    const QSignalBlocker quiet(day);
    day->clear();
    for (int d = 1; d <= days; ++d) day->addItem(QString::number(d));
    day->setCurrentIndex(0);
  }
  // Later seasons move alone, but season 1 overrides starts set by hand: April on a page of four
  // gives April, July, October and January.
  if (season == 1) SetFirstMonth(month);
}

// A check box enables or disables the two boxes of its season on its page.
void TSeasonDlg::CheckBoxClick() {
  // The slots call this directly, so sender() still names the box that was clicked.
  const auto* box = qobject_cast<const QCheckBox*>(sender());
  if (!box) return;
  // The check box has to sit directly on the page, since its parent is searched for the season's
  // boxes.
  const QWidget* sheet = box->parentWidget();
  // The check box carries the plain season number, which the absolute value below matches to both
  // the month and the day box.
  const int season = Tag(box);
  for (QComboBox* combo : Combos(sheet))
    if (std::abs(Tag(combo)) == season) combo->setEnabled(box->isChecked());
}

// The twelve month slots differ only in the season number they pass on.
void TSeasonDlg::cmbStartMonth1Change() { MonthChange(1); }
void TSeasonDlg::cmbStartMonth2Change() { MonthChange(2); }
void TSeasonDlg::cmbStartMonth3Change() { MonthChange(3); }
void TSeasonDlg::cmbStartMonth4Change() { MonthChange(4); }
void TSeasonDlg::cmbStartMonth5Change() { MonthChange(5); }
void TSeasonDlg::cmbStartMonth6Change() { MonthChange(6); }
void TSeasonDlg::cmbStartMonth7Change() { MonthChange(7); }
void TSeasonDlg::cmbStartMonth8Change() { MonthChange(8); }
void TSeasonDlg::cmbStartMonth9Change() { MonthChange(9); }
void TSeasonDlg::cmbStartMonth10Change() { MonthChange(10); }
void TSeasonDlg::cmbStartMonth11Change() { MonthChange(11); }
void TSeasonDlg::cmbStartMonth12Change() { MonthChange(12); }
// The number in these slot names plays no part; the tag of the clicked box decides the season.
void TSeasonDlg::CheckBox1Click() { CheckBoxClick(); }
void TSeasonDlg::CheckBox2Click() { CheckBoxClick(); }
void TSeasonDlg::CheckBox3Click() { CheckBoxClick(); }
void TSeasonDlg::CheckBox4Click() { CheckBoxClick(); }
void TSeasonDlg::CheckBox5Click() { CheckBoxClick(); }
void TSeasonDlg::CheckBox6Click() { CheckBoxClick(); }
void TSeasonDlg::CheckBox7Click() { CheckBoxClick(); }
void TSeasonDlg::CheckBox8Click() { CheckBoxClick(); }
void TSeasonDlg::CheckBox9Click() { CheckBoxClick(); }
void TSeasonDlg::CheckBox10Click() { CheckBoxClick(); }
void TSeasonDlg::CheckBox11Click() { CheckBoxClick(); }
void TSeasonDlg::CheckBox12Click() { CheckBoxClick(); }
void TSeasonDlg::CheckBox13Click() { CheckBoxClick(); }
void TSeasonDlg::CheckBox14Click() { CheckBoxClick(); }
void TSeasonDlg::CheckBox15Click() { CheckBoxClick(); }
void TSeasonDlg::CheckBox16Click() { CheckBoxClick(); }
void TSeasonDlg::CheckBox17Click() { CheckBoxClick(); }
void TSeasonDlg::CheckBox18Click() { CheckBoxClick(); }
void TSeasonDlg::CheckBox19Click() { CheckBoxClick(); }
void TSeasonDlg::CheckBox20Click() { CheckBoxClick(); }
void TSeasonDlg::CheckBox21Click() { CheckBoxClick(); }
void TSeasonDlg::CheckBox22Click() { CheckBoxClick(); }
void TSeasonDlg::CheckBox23Click() { CheckBoxClick(); }
void TSeasonDlg::CheckBox24Click() { CheckBoxClick(); }
void TSeasonDlg::CheckBox25Click() { CheckBoxClick(); }
void TSeasonDlg::CheckBox26Click() { CheckBoxClick(); }
void TSeasonDlg::CheckBox27Click() { CheckBoxClick(); }
