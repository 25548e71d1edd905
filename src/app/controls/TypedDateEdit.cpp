#include "TypedDateEdit.h"

#include <QKeyEvent>
#include <QLineEdit>
#include <QMouseEvent>
#include <QPointer>
#include <QSignalBlocker>
#include <QTimer>
#include <QWheelEvent>
#include <algorithm>

#include "AllDefs.h"
#include "DateTime.h"
#include "ModalUI.h"

namespace {
bool IsDateLetter(QChar c) { return c == 'd' || c == 'M' || c == 'y'; }

// The year of the digits typed for it; -1 while they make none yet: three
// digits, or one or two while more may follow.
int TypedDateYear(const QString& digits, bool ended) {
  if (digits.size() == 4) return digits.toInt();
  if (ended && (digits.size() == 1 || digits.size() == 2)) return YearOfTwoDigits(digits.toInt());
  return -1;
}

// The text with a year of one or two digits written whole, as the cell
// reader takes it; the text as it was when it does not follow the format
// or its year already has more digits.
QString WidenShortYear(const QString& text, const QString& format) {
  qsizetype t = 0;
  for (qsizetype f = 0; f < format.size();) {
    const QChar letter = format[f];
    if (!IsDateLetter(letter)) {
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

}  // namespace

QString TTypedDateEdit::WholeYearFormat(QString format) {
  if (!format.contains("yyyy")) format.replace("yy", "yyyy");
  return format;
}

QString TTypedDateEdit::DataDateFormat() {
  QString f = QString::fromStdString(ShortDateFormat);
  f.replace('m', 'M');
  f.replace('D', 'd');
  f.replace('Y', 'y');
  return f;
}

TTypedDateEdit::TTypedDateEdit(QWidget* parent) : QDateEdit(parent) {
  lineEdit()->installEventFilter(this);
  FollowDateOrder();
}

void TTypedDateEdit::FollowDateOrder() {
  const QString format = WholeYearFormat(DataDateFormat());
  if (displayFormat() != format) setDisplayFormat(format);
}

void TTypedDateEdit::showEvent(QShowEvent* event) {
  FollowDateOrder();
  QDateEdit::showEvent(event);
}

// A complete text with a short year: the date in the cells' window, not
// in the century of the date the box held.
QDateTime TTypedDateEdit::dateTimeFromText(const QString& text) const {
  const QString widened = WidenShortYear(text, displayFormat());
  if (widened != text) {
    const QDate typed = locale().toDate(widened, WholeYearFormat(displayFormat()));
    if (typed.isValid()) return QDateTime(typed, QTime(0, 0), timeSpec());
  }
  return QDateEdit::dateTimeFromText(text);
}

TTypedDateEdit::TFormatParts TTypedDateEdit::Parts() const {
  TFormatParts p;
  const QString format = displayFormat();
  int part = 0;
  for (qsizetype f = 0; f < format.size();) {
    const QChar c = format[f];
    if (c == '\'') return p;  // quoted text: left to the box
    if (!IsDateLetter(c)) {
      if (part > 3) return p;
      p.Literal[part] += c;
      ++f;
      continue;
    }
    qsizetype width = 0;
    while (f + width < format.size() && format[f + width] == c) ++width;
    if (part > 2 || width > (c == 'y' ? 4 : 2)) return p;  // a fourth part, or a name ("Jul", "Mon")
    p.Letters[part] = format.mid(f, width);
    int& which = c == 'd' ? p.DayPart : c == 'M' ? p.MonthPart : p.YearPart;
    if (which >= 0) return p;
    which = part++;
    f += width;
  }
  p.Numeric = part == 3;
  return p;
}

bool TTypedDateEdit::BeginsWhole() const {
  const QLineEdit* edit = lineEdit();
  if (edit->hasSelectedText() && edit->selectedText() == edit->text()) return true;
  if (currentSectionIndex() != 0) return false;
  const QString first = sectionText(sectionAt(0));
  const int start = static_cast<int>(Parts().Literal[0].size());
  if (edit->hasSelectedText()) return edit->selectionStart() == start && edit->selectedText() == first;
  return edit->cursorPosition() == start;
}

void TTypedDateEdit::BeginWhole() {
  Whole = TWhole();
  Whole.Format = Parts();
  Whole.Active = true;
  Whole.Before = date();
  for (int i = 0; i < 3; ++i) Whole.Held[i] = locale().toString(Whole.Before, Whole.Format.Letters[i]);
  // The box would read the text at every key and put its own date back.
  Whole.Validator = lineEdit()->validator();
  Whole.Tracking = keyboardTracking();
  lineEdit()->setValidator(nullptr);
  setKeyboardTracking(false);
}

QString TTypedDateEdit::TypedText() const {
  QString text = Whole.Format.Literal[0];
  for (int i = 0; i <= Whole.Part; ++i) {
    text += Whole.Typed[i];
    if (i < Whole.Part) text += Whole.Format.Literal[i + 1];
  }
  return text;
}

void TTypedDateEdit::ShowWhole() {
  // The parts typed, then the rest as the box held it, the part being
  // typed selected while none of its digits is.
  QString text = TypedText();
  const int cursor = static_cast<int>(text.size());
  const bool partEmpty = Whole.Typed[Whole.Part].isEmpty();
  if (partEmpty) text += Whole.Held[Whole.Part];
  for (int i = Whole.Part + 1; i < 3; ++i) text += Whole.Format.Literal[i] + Whole.Held[i];
  text += Whole.Format.Literal[3];
  // The box's own reading of the text waits until the date is whole.
  const QSignalBlocker quiet(lineEdit());
  lineEdit()->setText(text);
  if (partEmpty)
    lineEdit()->setSelection(cursor, static_cast<int>(Whole.Held[Whole.Part].size()));
  else
    lineEdit()->setCursorPosition(cursor);
}

void TTypedDateEdit::EndWhole() {
  lineEdit()->setValidator(Whole.Validator);
  setKeyboardTracking(Whole.Tracking);
  Whole.Active = false;
}

void TTypedDateEdit::ShowDate() {
  const QString text = textFromDateTime(dateTime());
  if (lineEdit()->text() == text) return;
  const QSignalBlocker quiet(lineEdit());
  lineEdit()->setText(text);
}

void TTypedDateEdit::ConcludeWhole() {
  if (!Whole.Active) return;
  // Parts not typed keep the date held: "5" typed into the day and Tab
  // changes the day alone.
  const TFormatParts& f = Whole.Format;
  QString text = f.Literal[0];
  for (int i = 0; i < 3; ++i) text += (Whole.Typed[i].isEmpty() ? Whole.Held[i] : Whole.Typed[i]) + f.Literal[i + 1];
  const auto value = [this](int part, int held) {
    return Whole.Typed[part].isEmpty() ? held : Whole.Typed[part].toInt();
  };
  const int year = Whole.Typed[f.YearPart].isEmpty() ? Whole.Before.year() : TypedDateYear(Whole.Typed[f.YearPart], true);
  const QDate taken = year >= 0 ? QDate(year, value(f.MonthPart, Whole.Before.month()), value(f.DayPart, Whole.Before.day()))
                                : QDate();
  const QDate before = Whole.Before;
  EndWhole();
  if (taken.isValid() && taken >= minimumDate() && taken <= maximumDate()) {
    setDate(taken);
  } else {
    const QString format = displayFormat();
    Refusal = taken.isValid() ? "'" + text + "' is not between " + locale().toString(minimumDate(), format) +
                                    " and " + locale().toString(maximumDate(), format)
                              : "'" + text + "' is not a valid date";
    setDate(before);
  }
  // A date equal to the one held leaves the text as typed.
  ShowDate();
}

bool TTypedDateEdit::FinishWhole(bool showNow) {
  ConcludeWhole();
  if (Refusal.isEmpty()) return true;
  Refuse(showNow);
  return false;
}

void TTypedDateEdit::Refuse(bool showNow) {
  if (showNow) {
    ShowRefusal();
  } else {
    QPointer<TTypedDateEdit> self(this);
    QTimer::singleShot(0, this, [self] {
      if (self) self->ShowRefusal();
    });
  }
}

bool TTypedDateEdit::TakeTypedDate() {
  if (!TakeWholeDate()) return false;
  TakeShortYear();
  return TakeLeftText(true);
}

// A box showing four digits holds "1/07/73" as unfinished while the user
// may still be typing "1973"; once the typing is over, the short year is
// read as in a cell.
void TTypedDateEdit::TakeShortYear() {
  const QString format = displayFormat();
  if (!format.contains("yyyy")) return;
  const QString text = lineEdit()->text();
  const QString widened = WidenShortYear(text, format);
  if (widened == text) return;
  const QDate typed = locale().toDate(widened, format);
  if (typed.isValid() && typed >= minimumDate() && typed <= maximumDate()) setDate(typed);
}

// A part typed in place can leave a text the box holds as unfinished
// ("31/06/1973", a year outside the range): the box went back to its date
// without a word, and the command ran on a date other than the one shown.
bool TTypedDateEdit::TakeLeftText(bool showNow) {
  QString text = lineEdit()->text();
  if (Whole.Active || text == textFromDateTime(dateTime())) return true;
  const QString format = displayFormat();
  const TFormatParts f = Parts();
  if (f.Numeric && TypedFrom == f.YearPart && !Typed.isEmpty() && Typed.size() <= 4 &&
      std::all_of(Typed.begin(), Typed.end(), [](QChar c) { return c.isDigit(); })) {
    // Digits typed into the year alone: the box showed its own reading of
    // them ("80" as 0000); the date is the one held with the year typed.
    text = f.Literal[0];
    for (int i = 0; i < 3; ++i)
      text += (i == f.YearPart ? Typed : locale().toString(TypedOver, f.Letters[i])) + f.Literal[i + 1];
  }
  const QDate typed = locale().toDate(WidenShortYear(text, format), WholeYearFormat(format));
  if (typed.isValid() && typed >= minimumDate() && typed <= maximumDate()) {
    setDate(typed);
    ShowDate();
    return true;
  }
  Refusal = typed.isValid() ? "'" + text + "' is not between " + locale().toString(minimumDate(), format) +
                                  " and " + locale().toString(maximumDate(), format)
                            : "'" + text + "' is not a valid date";
  ShowDate();
  Refuse(showNow);
  return false;
}

void TTypedDateEdit::ShowRefusal() {
  if (Refusal.isEmpty()) return;
  const std::string message = Refusal.toStdString();
  Refusal.clear();
  MessageDlg(message, TMsgDlgType::mtError, mbOK);
  // Back in the box, its first part ready for the date typed again.
  if (isVisible() && isEnabled()) {
    setFocus(Qt::OtherFocusReason);
    setSelectedSection(sectionAt(0));
  }
}

bool TTypedDateEdit::TakeWholeDate() { return FinishWhole(true); }

void TTypedDateEdit::ForgetTyped() {
  Typed.clear();
  TypedFrom = -1;
}

void TTypedDateEdit::Retype(const QString& keys) {
  ForgetTyped();
  PartMovedOn = false;
  setDate(TypedOver);
  lineEdit()->selectAll();
  // Digits and the separators of a date have their characters' key codes.
  for (const QChar c : keys) {
    QKeyEvent key(QEvent::KeyPress, c.unicode(), Qt::NoModifier, QString(c));
    keyPressEvent(&key);
  }
}

// A date is typed as it is written, "15/08/73": over the whole text it
// starts at the first part, and the "/" after a part that moved on by
// itself once full ("15") does not skip the next part too. Typed into the
// month or the year, clicked, it is the same date: the box took the day's
// digits for that part, and "31/05/73" typed into the month of 16/07/1973
// gave 16/07/0000, then 16/07/1973 again. A separator after digits typed
// into another part than the day starts the typing again at the day, over
// the date the box held before; digits alone still change only the part.
void TTypedDateEdit::keyPressEvent(QKeyEvent* event) {
  if (TypingWhole()) {
    // Every key of a date typed whole is the typing's.
    PartMovedOn = false;
    ForgetTyped();
    TypeKey(event);
    return;
  }
  if ((event->key() == Qt::Key_Return || event->key() == Qt::Key_Enter) && !TakeTypedDate()) {
    event->accept();
    return;
  }
  const QString typed = event->text();
  const bool chord = event->modifiers() & (Qt::ControlModifier | Qt::AltModifier | Qt::MetaModifier);
  const bool digit = !chord && typed.size() == 1 && typed[0].isDigit();
  const bool separator = !chord && typed.size() == 1 && typed[0].isPrint() && !typed[0].isLetterOrNumber();
  if (separator && TypedFrom > 0 && !Typed.isEmpty() && Typed.size() <= 4 &&
      std::all_of(Typed.begin(), Typed.end(), [](QChar c) { return c.isDigit(); })) {
    Retype(Typed + typed);
    event->accept();
    return;
  }
  if (separator && PartMovedOn) {
    PartMovedOn = false;
    Typed += typed;
    event->accept();
    return;
  }
  if (digit && lineEdit()->hasSelectedText() && lineEdit()->selectedText() == lineEdit()->text()) {
    // The date typed before may still hold its short year as typed, which
    // the box takes for unfinished: it then put back its last whole date
    // at the next separator, and "15/08/73" typed over "1/07/73" lost its
    // day. That date is taken first, as leaving the box would.
    if (TakeWholeDate()) TakeShortYear();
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
  TypeKey(event);
  PartMovedOn = digit && !TypingWhole() && currentSectionIndex() != section;
  if (TypingWhole()) ForgetTyped();
}

void TTypedDateEdit::TypeKey(QKeyEvent* event) {
  const QString text = event->text();
  const int key = event->key();
  const bool chord = event->modifiers() & (Qt::ControlModifier | Qt::AltModifier | Qt::MetaModifier);
  const bool digit = !chord && text.size() == 1 && text[0] >= '0' && text[0] <= '9';
  const bool separator = !chord && text.size() == 1 && text[0].isPrint() && !text[0].isLetterOrNumber();
  if (!Whole.Active) {
    if (!digit || !Parts().Numeric || !BeginsWhole()) {
      QDateEdit::keyPressEvent(event);
      return;
    }
    BeginWhole();
  }
  event->accept();
  if (key == Qt::Key_Shift || key == Qt::Key_Control || key == Qt::Key_Alt || key == Qt::Key_AltGr ||
      key == Qt::Key_Meta)
    return;
  const TFormatParts& f = Whole.Format;
  if (digit) {
    QString& part = Whole.Typed[Whole.Part];
    const bool yearPart = Whole.Part == f.YearPart;
    const auto full = [&] {
      if (part.size() == (yearPart ? 4 : 2)) return true;
      // A day or a month that no further digit can make: "4" as a day, "2" as a month.
      return !yearPart && part.toInt() * 10 > (Whole.Part == f.DayPart ? 31 : 12);
    };
    if (part.size() < (yearPart ? 4 : 2)) part += text;
    Whole.MovedOn = false;
    if (full() && Whole.Part < 2) {
      ++Whole.Part;
      Whole.MovedOn = true;
    } else if (full() && Whole.Part == 2 && TypedDateYear(Whole.Typed[f.YearPart], f.YearPart != 2) >= 0) {
      FinishWhole(true);  // the whole date: the box takes it now
      return;
    }
    ShowWhole();
    return;
  }
  if (separator) {
    // The part that moved on by itself takes the "/" typed after it; one
    // typed after a part's digits moves on to the next part.
    if (Whole.MovedOn)
      Whole.MovedOn = false;
    else if (!Whole.Typed[Whole.Part].isEmpty() && Whole.Part < 2)
      ++Whole.Part;
    ShowWhole();
    return;
  }
  if (key == Qt::Key_Backspace && !chord) {
    Whole.MovedOn = false;
    if (!Whole.Typed[Whole.Part].isEmpty()) {
      Whole.Typed[Whole.Part].chop(1);
    } else if (Whole.Part > 0) {
      --Whole.Part;  // back over the separator
    }
    if (Whole.Part == 0 && Whole.Typed[0].isEmpty()) {
      EndWhole();
      setDate(Whole.Before);
      ShowDate();
      setSelectedSection(sectionAt(0));
      return;
    }
    ShowWhole();
    return;
  }
  if (key == Qt::Key_Escape) {
    // The date held before; the key then does its work (a dialog's Cancel).
    EndWhole();
    setDate(Whole.Before);
    ShowDate();
    event->ignore();
    QDateEdit::keyPressEvent(event);
    return;
  }
  // Enter and every other key end the typing, as leaving the box does; a
  // refused date keeps the key from doing more (Enter from closing the
  // dialog on the date held before).
  if (!FinishWhole(true)) return;
  event->ignore();
  QDateEdit::keyPressEvent(event);
}

void TTypedDateEdit::focusInEvent(QFocusEvent* event) {
  PartMovedOn = false;
  ForgetTyped();
  QDateEdit::focusInEvent(event);
}

void TTypedDateEdit::focusOutEvent(QFocusEvent* event) {
  // A refused date's message waits until the focus has moved.
  if (FinishWhole(false)) {
    TakeShortYear();
    TakeLeftText(false);
  }
  QDateEdit::focusOutEvent(event);
}

bool TTypedDateEdit::focusNextPrevChild(bool next) {
  if (!Whole.Active) return QDateEdit::focusNextPrevChild(next);
  if (!FinishWhole(true)) return true;
  return QAbstractSpinBox::focusNextPrevChild(next);
}

void TTypedDateEdit::wheelEvent(QWheelEvent* event) {
  if (Whole.Active && !FinishWhole(true)) return;
  QDateEdit::wheelEvent(event);
}

void TTypedDateEdit::mousePressEvent(QMouseEvent* event) {
  if (Whole.Active && !FinishWhole(true)) return;
  QDateEdit::mousePressEvent(event);
}

// A click left the cursor where it fell, before the day's "1" say, and
// "1/07/73" typed then gave 11/07/73. The click selects the part under
// the pointer, as the box's arrows and Tab do, so the digits typed next
// replace it; a selection dragged with the mouse stays as made.
bool TTypedDateEdit::eventFilter(QObject* watched, QEvent* event) {
  if (watched == lineEdit() && event->type() == QEvent::MouseButtonPress && Whole.Active) FinishWhole(false);
  if (watched == lineEdit() && event->type() == QEvent::MouseButtonRelease &&
      static_cast<QMouseEvent*>(event)->button() == Qt::LeftButton) {
    static_cast<QObject*>(lineEdit())->event(event);
    if (!lineEdit()->hasSelectedText()) {
      const QDateTimeEdit::Section clicked = currentSection();
      if (TakeWholeDate()) TakeShortYear();  // a short year typed before, as over the whole box
      setSelectedSection(clicked);
    }
    PartMovedOn = false;
    ForgetTyped();
    return true;
  }
  return QDateEdit::eventFilter(watched, event);
}
