#include "TypedDateEdit.h"

#include <QKeyEvent>
#include <QLineEdit>
#include <QMouseEvent>
#include <QPointer>
#include <QSignalBlocker>
#include <QTimer>
#include <QWheelEvent>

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
}  // namespace

TTypedDateEdit::TTypedDateEdit(QWidget* parent) : QDateEdit(parent) { lineEdit()->installEventFilter(this); }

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
  if (showNow) {
    ShowRefusal();
  } else {
    QPointer<TTypedDateEdit> self(this);
    QTimer::singleShot(0, this, [self] {
      if (self) self->ShowRefusal();
    });
  }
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

void TTypedDateEdit::keyPressEvent(QKeyEvent* event) {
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

void TTypedDateEdit::focusOutEvent(QFocusEvent* event) {
  FinishWhole(false);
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

bool TTypedDateEdit::eventFilter(QObject* watched, QEvent* event) {
  if (watched == lineEdit() && event->type() == QEvent::MouseButtonPress && Whole.Active) FinishWhole(false);
  return QDateEdit::eventFilter(watched, event);
}
