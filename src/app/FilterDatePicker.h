#pragma once
// The filter dialog's date box. It shows the year with two digits only
// where they read back as the same year, four otherwise and while the user
// edits it. A date typed is read as every date box reads it
// (TTypedDateEdit): whole, into whichever part it was begun, a short year
// as in the cells.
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

protected:
  void FollowDateOrder() override { FollowYear(); }
  void focusInEvent(QFocusEvent* event) override;
  void focusOutEvent(QFocusEvent* event) override;
};
