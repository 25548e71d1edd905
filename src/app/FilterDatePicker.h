#pragma once
// The filter dialog's date box. It shows the year with two digits only
// where they read back as the same year, four otherwise and while the user
// edits it, and reads a year
// typed with one or two digits in the window the cell reader uses
// (YearOfTwoDigits), whatever the box showed before: "73" is 1973 when the
// cells' "73" is, never the century of the date the box held.
//
// A date typed whole is taken as typed (TTypedDateEdit), into whichever
// part it was begun.
//
// The filter form names this class as a custom widget (header
// "FilterDatePicker.h", base QDateEdit).
#include <QDate>
#include <QString>

#include "TypedDateEdit.h"

class TFilterDatePicker : public TTypedDateEdit {
  Q_OBJECT
public:
  explicit TFilterDatePicker(QWidget* parent = nullptr);

  // Shows the date the box holds in the short date format, its year whole
  // where two digits would read back as another century's or while the box
  // has the focus.
  void FollowYear();
  // Takes a typed text the box still holds as not yet complete (a date
  // being typed whole, a short year in a box that shows four digits) as
  // its date, as leaving the box does; the dialog calls it before it reads
  // the date. False when the date typed was refused (its message shown).
  bool TakeTypedDate();

protected:
  QDateTime dateTimeFromText(const QString& text) const override;
  void focusInEvent(QFocusEvent* event) override;
  void focusOutEvent(QFocusEvent* event) override;
  void keyPressEvent(QKeyEvent* event) override;
  // A click into the text selects the part clicked.
  bool eventFilter(QObject* watched, QEvent* event) override;

private:
  // The last digit filled a part and the box moved on to the next.
  bool MovedOn = false;
  // The keys typed since a part was chosen (a click, the focus, a key that
  // moved), the part they began in and the date the box held before them:
  // a separator after digits typed into the month or the year shows that
  // a whole date is being typed there, which then starts again at the day.
  QString Typed;
  int TypedFrom = -1;
  QDate TypedOver;
  void ForgetTyped();
  // A short year typed into the year part, read as in a cell.
  void TakeShortYear();
  // The date before the typing, all of it selected, then keys typed over it.
  void Retype(const QString& keys);
};
