#pragma once
// Keeps the crash reporter's record of the window system (report/UiFacts.h)
// up to date from Qt: the primary screen's size, depth and DPI, the default
// printer, the system locale, and the active window and focused widget,
// refreshed whenever focus, activation, a window title or a control's text
// may have changed. Runs on the GUI thread only.
#include <QObject>

#include "report/UiFacts.h"

class QWidget;

namespace crashreport {

class TUiFactsRecorder : public QObject {
  Q_OBJECT
public:
  // Watches the running QApplication and publishes a first record at once.
  explicit TUiFactsRecorder(QObject* parent = nullptr);
  ~TUiFactsRecorder() override;

  // Reads everything again and publishes it (the printer included, which
  // may take a moment; the rest is cheap).
  void Refresh();
  // Reads the active window and focused widget again and publishes them.
  void RecordFocus();

protected:
  bool eventFilter(QObject* watched, QEvent* event) override;

private:
  void RecordScreen();
  void RecordPrinter();
  TUiFacts Facts;
};

// The text a control shows, as the report records it: line edits, buttons,
// combo boxes, spin boxes, labels and text editors, else the widget's "text"
// property, else its window title; a password as one "*" per character and
// nothing for an edit that shows no echo.
std::string ControlTextOf(const QWidget* widget);
// The class name of a form or control as the report shows it.
std::string ClassNameOf(const QWidget* widget);

}  // namespace crashreport
