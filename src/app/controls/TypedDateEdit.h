#pragma once
// A date box that takes a date typed whole as it was typed.
//
// The plain box keeps a valid date at every key: a day typed before its
// month was cut to the month the box held ("31" over June gave 30, and
// "31/05/73" then 30/05/73), a "/" after a part that moved on by itself
// skipped the next part, and keys typed over the whole selected text went
// nowhere. Here, digits typed from the first part on (over the whole text,
// or into the first part at its start) are a date being typed: the box
// shows them as typed, parts not yet reached as the box held them, and
// takes the date once its year is whole (four digits, or one or two when
// the typing ends: Enter, another key, the box left; such a year is read
// as in the cells, YearOfTwoDigits). A typed date that does not exist or
// lies outside the box's range is refused with a message and the box goes
// back to the date it held: it is never moved to another day.
//
// Typed into another part than the first (clicked, the click selects the
// part), digits change that part alone; a separator after them shows that a
// whole date is being typed there, which then starts again at the first
// part over the date held before. A year of one or two digits is read as
// in the cells (YearOfTwoDigits) whatever the box showed before. A text
// left in the box that is no date of its range (a part typed in place) is
// refused the same way when the box is left or the date is taken.
//
// Days and months stand in the order of the data's dates (ShortDateFormat),
// the year whole.
//
// Forms name this class as a custom widget (header "TypedDateEdit.h",
// base QDateEdit).
#include <QDate>
#include <QDateEdit>
#include <QString>

class QValidator;

class TTypedDateEdit : public QDateEdit {
  Q_OBJECT
public:
  explicit TTypedDateEdit(QWidget* parent = nullptr);

  // Takes a date still being typed, as leaving the box does. False when
  // the date typed was refused (now, or as the box was left and its
  // message not yet shown): the message is shown here and the box holds
  // the date it held before the typing.
  bool TakeWholeDate();
  // Takes whatever the box still holds as typed (a date being typed whole,
  // a short year, a part typed in place), as leaving the box does; a dialog
  // calls it before it reads the date. False when the date typed was
  // refused: the message is shown here and the box keeps the date it held.
  bool TakeTypedDate();
  // A date is being typed whole.
  bool TypingWhole() const { return Whole.Active; }

  // A date format with its year written whole ("d/MM/yy" -> "d/MM/yyyy").
  static QString WholeYearFormat(QString format);
  // The short date format of the data's dates (ShortDateFormat) in the
  // box's letters ("mm/d/yy" -> "MM/d/yy").
  static QString DataDateFormat();

protected:
  // The box shows, takes and refuses dates in the order of the data's
  // dates, as the grid shows them; a load may change it while the dialog
  // waits hidden, so it is followed each time the box is shown.
  void showEvent(QShowEvent* event) override;
  virtual void FollowDateOrder();
  QDateTime dateTimeFromText(const QString& text) const override;
  void keyPressEvent(QKeyEvent* event) override;
  void focusInEvent(QFocusEvent* event) override;
  void focusOutEvent(QFocusEvent* event) override;
  void wheelEvent(QWheelEvent* event) override;
  // A press on the arrows or the calendar button ends a date being typed.
  void mousePressEvent(QMouseEvent* event) override;
  // Tab after a date typed whole leaves the box (the plain box moved on to
  // its next part, reading the text typed as its own).
  bool focusNextPrevChild(bool next) override;
  // A press into the text ends a date being typed; a click selects the
  // part clicked.
  bool eventFilter(QObject* watched, QEvent* event) override;

  // Ends a date being typed: takes it when it is whole and valid; otherwise
  // puts back the date held before. A refusal's message is shown at once
  // when showNow, else once the events in hand are handled (a modal box
  // in the middle of a focus change or a click would take their place).
  // True unless the date was refused.
  bool FinishWhole(bool showNow);

private:
  // The parts of the display format, in their order on the screen: the
  // literal texts around and between them and each part's letters.
  struct TFormatParts {
    bool Numeric = false;  // a day, a month and a year, all in digits
    QString Literal[4];
    QString Letters[3];
    int DayPart = -1, MonthPart = -1, YearPart = -1;
  };
  TFormatParts Parts() const;

  struct TWhole {
    bool Active = false;
    QDate Before;      // the date held when the typing began
    QString Typed[3];  // the digits typed for each part
    int Part = 0;      // the part being typed
    bool MovedOn = false;  // the last part filled up and the typing moved on by itself
    TFormatParts Format;
    QString Held[3];  // each part's text as the box held it
    const QValidator* Validator = nullptr;
    bool Tracking = true;
  } Whole;
  // The message of a date refused that the user has not yet seen.
  QString Refusal;

  // A digit typed now begins a whole date: the whole text is selected, or
  // the first part is, or the cursor stands at its start.
  bool BeginsWhole() const;
  void BeginWhole();
  void ShowWhole();
  // The text typed so far, as the box shows it.
  QString TypedText() const;
  void EndWhole();
  // Takes the date typed, or puts back the date held and keeps the refusal.
  void ConcludeWhole();
  // The text of the box's date, in place of a text typed.
  void ShowDate();
  void ShowRefusal();
  // The keys of a date typed whole, or the box's own handling.
  void TypeKey(QKeyEvent* event);

  // The last digit filled a part and the box moved on to the next.
  bool PartMovedOn = false;
  // The keys typed since a part was chosen (a click, the focus, a key that
  // moved), the part they began in and the date the box held before them.
  QString Typed;
  int TypedFrom = -1;
  QDate TypedOver;
  void ForgetTyped();
  // The date before the typing, all of it selected, then keys typed over it.
  void Retype(const QString& keys);
  // A short year typed into the year part, read as in a cell.
  void TakeShortYear();
  // A text left that is not the date held: taken when it is a date of the
  // range, else refused (false) and the date held shown again.
  bool TakeLeftText(bool showNow);
  // Shows a refusal now, or once the events in hand are handled.
  void Refuse(bool showNow);
};
