/*
 * Copies what the user sees, from screen, printer and locale to the active window and focused
 * widget, into the member Facts and publishes that record whole. The constructor hooks the
 * application's events and reads everything once through Refresh; after that eventFilter calls
 * RecordFocus on input and focus events, and a change of primary screen renews the screen fields.
 * Printer and locale are read again only when Refresh runs. The destructor unhooks the events and
 * clears the published record.
 */
#include "UiFactsRecorder.h"

#include <QAbstractButton>
#include <QAbstractSpinBox>
#include <QApplication>
#include <QComboBox>
#include <QEvent>
#include <QLabel>
#include <QLineEdit>
#include <QLocale>
#include <QPlainTextEdit>
#include <QPrinterInfo>
#include <QScreen>
#include <QTextEdit>
#include <QVariant>
#include <QWidget>
#include <cmath>

namespace crashreport {

namespace {

// The limit counts UTF-16 units, not bytes: 256 Cyrillic letters give 512 bytes of UTF-8.
std::string Utf8(const QString& text) {
  // At most 256 characters are kept; cutting here saves converting a long
  // document's text on every key press.
  return text.left(256).toStdString();
}

}  // namespace

std::string ClassNameOf(const QWidget* widget) { return widget ? widget->metaObject()->className() : std::string(); }

std::string ControlTextOf(const QWidget* widget) {
  if (!widget) return {};
  if (const auto* edit = qobject_cast<const QLineEdit*>(widget)) {
    switch (edit->echoMode()) {
      case QLineEdit::NoEcho:
        return {};
      case QLineEdit::Password:
      case QLineEdit::PasswordEchoOnEdit:
        return std::string(size_t(edit->text().size()), '*');
      default:
        return Utf8(edit->text());
    }
  }
  if (const auto* button = qobject_cast<const QAbstractButton*>(widget)) return Utf8(button->text());
  if (const auto* combo = qobject_cast<const QComboBox*>(widget)) return Utf8(combo->currentText());
  if (const auto* spin = qobject_cast<const QAbstractSpinBox*>(widget)) return Utf8(spin->text());
  if (const auto* label = qobject_cast<const QLabel*>(widget)) return Utf8(label->text());
  if (const auto* text = qobject_cast<const QPlainTextEdit*>(widget)) return Utf8(text->toPlainText());
  if (const auto* text = qobject_cast<const QTextEdit*>(widget)) return Utf8(text->toPlainText());
  // property() gives an invalid QVariant for a widget without such a property; the window title is
  // used then.
  const QVariant property = widget->property("text");
  if (property.canConvert<QString>() && property.isValid()) return Utf8(property.toString());
  return Utf8(widget->windowTitle());
}

TUiFactsRecorder::TUiFactsRecorder(QObject* parent) : QObject(parent) {
  // A filter on the application object sees the events of the GUI thread's widgets, so none has to
  // be hooked by itself.
  if (qApp) qApp->installEventFilter(this);
  if (auto* gui = qobject_cast<QGuiApplication*>(QCoreApplication::instance())) {
    connect(gui, &QGuiApplication::primaryScreenChanged, this, [this] {
      RecordScreen();
      PublishUiFacts(Facts);
    });
  }
  Refresh();
}

TUiFactsRecorder::~TUiFactsRecorder() {
  if (qApp) qApp->removeEventFilter(this);
  ClearUiFacts();
}

void TUiFactsRecorder::RecordScreen() {
  // Zeroed first so that with no primary screen the record holds 0 and not the sizes of a screen
  // that is gone.
  Facts.ScreenWidth = Facts.ScreenHeight = Facts.BitsPerPixel = Facts.Dpi = 0;
  const QScreen* screen = QGuiApplication::primaryScreen();
  if (!screen) return;
  Facts.ScreenWidth = screen->geometry().width();
  Facts.ScreenHeight = screen->geometry().height();
  Facts.BitsPerPixel = screen->depth();
  Facts.Dpi = int(std::lround(screen->logicalDotsPerInchY()));
}

void TUiFactsRecorder::RecordPrinter() {
  const QPrinterInfo printer = QPrinterInfo::defaultPrinter();
  if (printer.isNull() || printer.printerName().isEmpty()) {
    SetUiText(Facts.Printer, "");
    return;
  }
  // The driver is the printer's make and model; the print system tells no
  // driver version, so that part stays empty.
  const QString driver = printer.makeAndModel().isEmpty() ? printer.printerName() : printer.makeAndModel();
  SetUiText(Facts.Printer, driver.trimmed().toStdString() + " (driver )");
}

void TUiFactsRecorder::Refresh() {
  RecordScreen();
  RecordPrinter();
  SetUiText(Facts.Locale, QLocale::system().name().toStdString());
  // Last, because RecordFocus publishes Facts, and the fields filled above go out with it.
  RecordFocus();
}

void TUiFactsRecorder::RecordFocus() {
  const QWidget* form = QApplication::activeWindow();
  const QWidget* control = QApplication::focusWidget();
  SetUiText(Facts.FormClass, ClassNameOf(form));
  SetUiText(Facts.FormText, form ? Utf8(form->windowTitle()) : std::string());
  SetUiText(Facts.ControlClass, ClassNameOf(control));
  SetUiText(Facts.ControlText, ControlTextOf(control));
  PublishUiFacts(Facts);
}

bool TUiFactsRecorder::eventFilter(QObject* watched, QEvent* event) {
  switch (event->type()) {
    case QEvent::FocusIn:
    case QEvent::WindowActivate:
    case QEvent::WindowTitleChange:
    // Comes after the key press has been handled, so an edit already holds the typed character.
    case QEvent::KeyRelease:
    case QEvent::MouseButtonRelease:
      // The same input also passes through QWindow objects; skipping them avoids recording it
      // twice.
      if (watched->isWidgetType()) RecordFocus();
      break;
    default:
      break;
  }
  // The base class returns false, so the event goes on to its receiver.
  return QObject::eventFilter(watched, event);
}

}  // namespace crashreport
