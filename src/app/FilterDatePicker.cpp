#include "FilterDatePicker.h"

#include "AllDefs.h"
#include "DateTime.h"

namespace {
// The short date format in the picker's terms ("d/mm/yy" -> "d/MM/yy").
QString PickerFormat(const QDate& date) {
  QString f = TTypedDateEdit::DataDateFormat();
  if (date.isValid() && !TwoDigitsReadBack(date.year())) f = TTypedDateEdit::WholeYearFormat(f);
  return f;
}
}  // namespace

TFilterDatePicker::TFilterDatePicker(QWidget* parent) : TTypedDateEdit(parent) {
  connect(this, &QDateEdit::dateChanged, this, &TFilterDatePicker::FollowYear);
}

// While the user edits the box it shows the whole year, so that a year can
// be typed with four digits as well as with two.
void TFilterDatePicker::FollowYear() {
  const QString format = hasFocus() ? WholeYearFormat(PickerFormat(date())) : PickerFormat(date());
  if (displayFormat() != format) setDisplayFormat(format);
}

void TFilterDatePicker::focusInEvent(QFocusEvent* event) {
  FollowYear();
  TTypedDateEdit::focusInEvent(event);
}

void TFilterDatePicker::focusOutEvent(QFocusEvent* event) {
  TTypedDateEdit::focusOutEvent(event);
  FollowYear();
}
