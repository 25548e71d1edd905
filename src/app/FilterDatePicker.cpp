#include "FilterDatePicker.h"

#include <QKeyEvent>
#include <algorithm>
#include <QLineEdit>
#include <QMouseEvent>

#include "AllDefs.h"
#include "DateTime.h"

namespace {
bool IsSectionLetter(QChar c) { return c == 'd' || c == 'M' || c == 'y'; }

// The text with a year of one or two digits written whole, as the cell
// reader takes it; the text as it was when it does not follow the format
// or its year already has more digits.
QString WidenShortYear(const QString& text, const QString& format) {
  qsizetype t = 0;
  for (qsizetype f = 0; f < format.size();) {
    const QChar letter = format[f];
    if (!IsSectionLetter(letter)) {
      if (t >= text.size() || text[t] != letter) return text;
      ++f;
      ++t;
      continue;
    }
    qsizetype width = 0;
    while (f + width < format.size() && format[f + width] == letter) ++width;
    f += width;
    const qsizetype start = t;
    const bool named = letter == 'M' && width >= 3;  // "Jul" or "July"
    while (t < text.size() && (named ? text[t].isLetter() : text[t].isDigit())) ++t;
    if (t == start) return text;
    if (letter == 'y') {
      if (t - start > 2) return text;
      const int year = YearOfTwoDigits(text.mid(start, t - start).toInt());
      return text.left(start) + QString::number(year) + text.mid(t);
    }
  }
  return text;
}

QString WholeYearFormat(QString format) {
  if (!format.contains("yyyy")) format.replace("yy", "yyyy");
  return format;
}

// The short date format in the picker's terms ("d/mm/yy" -> "d/MM/yy").
QString PickerFormat(const QDate& date) {
  QString f = QString::fromStdString(ShortDateFormat);
  f.replace('m', 'M');
  f.replace('D', 'd');
  f.replace('Y', 'y');
  if (date.isValid() && !TwoDigitsReadBack(date.year())) f = WholeYearFormat(f);
  return f;
}
}  // namespace

TFilterDatePicker::TFilterDatePicker(QWidget* parent) : TTypedDateEdit(parent) {
  connect(this, &QDateEdit::dateChanged, this, &TFilterDatePicker::FollowYear);
  lineEdit()->installEventFilter(this);
}

// A click left the cursor where it fell, before the day's "1" say, and
// "1/07/73" typed then gave 11/07/73. The click selects the part under
// the pointer, as the box's arrows and Tab do, so the digits typed next
// replace it; a selection dragged with the mouse stays as made.
bool TFilterDatePicker::eventFilter(QObject* watched, QEvent* event) {
  if (watched == lineEdit() && event->type() == QEvent::MouseButtonRelease &&
      static_cast<QMouseEvent*>(event)->button() == Qt::LeftButton) {
    static_cast<QObject*>(lineEdit())->event(event);
    if (!lineEdit()->hasSelectedText()) {
      const QDateTimeEdit::Section clicked = currentSection();
      TakeTypedDate();  // a short year typed before, as over the whole box
      setSelectedSection(clicked);
    }
    MovedOn = false;
    ForgetTyped();
    return true;
  }
  return TTypedDateEdit::eventFilter(watched, event);
}

void TFilterDatePicker::ForgetTyped() {
  Typed.clear();
  TypedFrom = -1;
}

void TFilterDatePicker::Retype(const QString& keys) {
  ForgetTyped();
  MovedOn = false;
  setDate(TypedOver);
  lineEdit()->selectAll();
  // Digits and the separators of a date have their characters' key codes.
  for (const QChar c : keys) {
    QKeyEvent key(QEvent::KeyPress, c.unicode(), Qt::NoModifier, QString(c));
    keyPressEvent(&key);
  }
}

// While the user edits the box it shows the whole year, so that a year can
// be typed with four digits as well as with two.
void TFilterDatePicker::FollowYear() {
  const QString format = hasFocus() ? WholeYearFormat(PickerFormat(date())) : PickerFormat(date());
  if (displayFormat() != format) setDisplayFormat(format);
}

// A complete text with a short year: the date in the cells' window, not
// in the century of the date the box held.
QDateTime TFilterDatePicker::dateTimeFromText(const QString& text) const {
  const QString widened = WidenShortYear(text, displayFormat());
  if (widened != text) {
    const QDate typed = locale().toDate(widened, WholeYearFormat(displayFormat()));
    if (typed.isValid()) return QDateTime(typed, QTime(0, 0), timeSpec());
  }
  return QDateEdit::dateTimeFromText(text);
}

bool TFilterDatePicker::TakeTypedDate() {
  if (!TakeWholeDate()) return false;
  TakeShortYear();
  return true;
}

// A box showing four digits holds "1/07/73" as unfinished while the user
// may still be typing "1973"; once the typing is over, the short year is
// read as in a cell.
void TFilterDatePicker::TakeShortYear() {
  const QString format = displayFormat();
  if (!format.contains("yyyy")) return;
  const QString text = lineEdit()->text();
  const QString widened = WidenShortYear(text, format);
  if (widened == text) return;
  const QDate typed = locale().toDate(widened, format);
  if (typed.isValid() && typed >= minimumDate() && typed <= maximumDate()) setDate(typed);
}

void TFilterDatePicker::focusInEvent(QFocusEvent* event) {
  MovedOn = false;
  ForgetTyped();
  FollowYear();
  QDateEdit::focusInEvent(event);
}

void TFilterDatePicker::focusOutEvent(QFocusEvent* event) {
  // A refused date's message waits until the focus has moved.
  FinishWhole(false);
  TakeShortYear();
  TTypedDateEdit::focusOutEvent(event);
  FollowYear();
}

// A date is typed as it is written, "15/08/73": over the whole text it
// starts at the first part, and the "/" after a part that moved on by
// itself once full ("15") does not skip the next part too. Typed into the
// month or the year, clicked, it is the same date: the box took the day's
// digits for that part, and "15/08/73" typed into the year of 5/05/73 gave
// 5/05/1873, into its month 5/01/73. A separator after digits typed into
// another part than the day starts the typing again at the day, over the
// date the box held before; digits alone still change only the part.
void TFilterDatePicker::keyPressEvent(QKeyEvent* event) {
  if (TypingWhole()) {
    // Every key of a date typed whole is the typing's.
    MovedOn = false;
    ForgetTyped();
    TTypedDateEdit::keyPressEvent(event);
    return;
  }
  if ((event->key() == Qt::Key_Return || event->key() == Qt::Key_Enter) && !TakeTypedDate()) {
    event->accept();
    return;
  }
  const QString typed = event->text();
  const bool digit = typed.size() == 1 && typed[0].isDigit();
  const bool separator = typed.size() == 1 && typed[0].isPrint() && !typed[0].isLetterOrNumber();
  if (separator && TypedFrom > 0 && !Typed.isEmpty() && Typed.size() <= 4 &&
      std::all_of(Typed.begin(), Typed.end(), [](QChar c) { return c.isDigit(); })) {
    Retype(Typed + typed);
    event->accept();
    return;
  }
  if (separator && MovedOn) {
    MovedOn = false;
    Typed += typed;
    event->accept();
    return;
  }
  if (digit && lineEdit()->hasSelectedText() && lineEdit()->selectedText() == lineEdit()->text()) {
    // The date typed before may still hold its short year as typed, which
    // the box takes for unfinished: it then put back its last whole date
    // at the next separator, and "15/08/73" typed over "1/07/73" lost its
    // day. That date is taken first, as leaving the box would.
    TakeTypedDate();
    setSelectedSection(sectionAt(0));
    ForgetTyped();
  }
  if (digit || separator) {
    if (TypedFrom < 0) {
      TypedFrom = currentSectionIndex();
      TypedOver = date();
    }
    Typed += typed;
  } else if (!typed.isEmpty() || (event->key() != Qt::Key_Shift && event->key() != Qt::Key_Control &&
                                  event->key() != Qt::Key_Alt && event->key() != Qt::Key_AltGr &&
                                  event->key() != Qt::Key_Meta)) {
    // A letter, or a key that moves or deletes: the typing starts anew.
    ForgetTyped();
  }
  const int section = currentSectionIndex();
  TTypedDateEdit::keyPressEvent(event);
  MovedOn = digit && !TypingWhole() && currentSectionIndex() != section;
  if (TypingWhole()) ForgetTyped();
}
