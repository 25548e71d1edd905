#include "QtModalUI.h"

#include <QApplication>
#include <QFontMetrics>
#include <QGridLayout>
#include <QKeyEvent>
#include <QColorDialog>
#include <QFontDialog>
#include <QMessageBox>
#include <QPageSetupDialog>
#include <QPrintDialog>
#include <QPrinter>
#include <QPushButton>
#include <QSpacerItem>
#include <QStringList>
#include <QStyle>

#include <algorithm>
#include <functional>
#include <string>

#include "CheckedInput.h"
#include "FileDialog.h"
#include "QtCanvas.h"
#include "QtPrinter.h"
#include "ScrollingMessageBox.h"
#include "Streams.h"

namespace {
QWidget* ActiveParent() { return QApplication::activeWindow(); }

// A question without Cancel or No is answered only by its buttons: Escape
// and the window's close box do nothing there.
class TAnswerOnlyByButtons : public QObject {
public:
  using QObject::QObject;

protected:
  bool eventFilter(QObject* watched, QEvent* event) override {
    if (event->type() == QEvent::Close) {
      event->ignore();
      return true;
    }
    if (event->type() == QEvent::KeyPress && static_cast<QKeyEvent*>(event)->key() == Qt::Key_Escape) return true;
    return QObject::eventFilter(watched, event);
  }
};

// The width a window needs for its whole caption in a bold title font beside
// the title bar's buttons. Dialogs size themselves to their contents alone,
// and a short text left the window manager too narrow a title bar: the
// caption of "2 missing values" showed as "Infor...tion".
int CaptionRoom(const QWidget& window) {
  QFont titleFont = QApplication::font("QMdiSubWindowTitleBar");
  titleFont.setBold(true);
  const int titleBarButtons = 4 * window.style()->pixelMetric(QStyle::PM_TitleBarButtonSize);
  return QFontMetrics(titleFont).horizontalAdvance(window.windowTitle()) + titleBarButtons + 48;
}

// A message box fixes its own size, so a spacer across its grid keeps it wide.
void WidenForCaption(QMessageBox& box) {
  auto* grid = qobject_cast<QGridLayout*>(box.layout());
  if (!grid) return;
  grid->addItem(new QSpacerItem(CaptionRoom(box), 0, QSizePolicy::Minimum, QSizePolicy::Minimum), grid->rowCount(),
                0, 1, grid->columnCount());
}

QString Lines(const std::string& text) {
  QString s = QString::fromStdString(text);
  s.replace("\r\n", "\n");
  s.replace('\r', '\n');
  return s;
}
}  // namespace

QString QtFileFilter(const std::string& filter) {
  const QStringList parts = QString::fromStdString(filter).split('|');
  QStringList out;
  for (int i = 0; i + 1 < parts.size(); i += 2) {
    QString patterns = parts[i + 1];
    patterns.replace(';', ' ');
    out << parts[i].trimmed() + " (" + patterns + ")";
  }
  return out.join(";;");
}

QStringList QtFileFilterNames(const std::string& filter) {
  const QStringList parts = QString::fromStdString(filter).split('|');
  QStringList names;
  for (int i = 0; i + 1 < parts.size(); i += 2) names << parts[i].trimmed();
  return names;
}

namespace {
// The caption of a message box of that kind.
std::string KindCaption(TMsgDlgType kind) {
  const char* caption = nullptr;
  switch (kind) {
    case TMsgDlgType::mtWarning: caption = "Warning"; break;
    case TMsgDlgType::mtError: caption = "Error"; break;
    case TMsgDlgType::mtInformation: caption = "Information"; break;
    case TMsgDlgType::mtConfirmation: caption = "Confirm"; break;
    case TMsgDlgType::mtCustom: break;
  }
  return caption ? caption : QApplication::applicationName().toStdString();
}
}  // namespace

int TQtModalUI::MessageDlg(const std::string& text, TMsgDlgType kind, unsigned buttons) {
  return ShowMessageBox(text, KindCaption(kind), kind, buttons, 0);
}

int TQtModalUI::MessageDlgDefault(const std::string& text, TMsgDlgType kind, unsigned buttons,
                                  TMsgDlgBtn defaultButton) {
  return ShowMessageBox(text, KindCaption(kind), kind, buttons, defaultButton);
}

int TQtModalUI::MessageBox(const std::string& text, const std::string& caption, TMsgDlgType kind, unsigned buttons) {
  return ShowMessageBox(text, caption, kind, buttons, 0);
}

int TQtModalUI::ShowMessageBox(const std::string& text, const std::string& caption, TMsgDlgType kind,
                               unsigned buttons, unsigned defaultButton) {
  // However long the text, the box stays on the screen: a text too high
  // for it scrolls.
  TScrollingMessageBox box(ActiveParent());
  box.setTextFormat(Qt::PlainText);
  box.setText(Lines(text));
  box.setWindowTitle(QString::fromStdString(caption));
  switch (kind) {
    case TMsgDlgType::mtWarning: box.setIcon(QMessageBox::Warning); break;
    case TMsgDlgType::mtError: box.setIcon(QMessageBox::Critical); break;
    case TMsgDlgType::mtInformation: box.setIcon(QMessageBox::Information); break;
    case TMsgDlgType::mtConfirmation: box.setIcon(QMessageBox::Question); break;
    case TMsgDlgType::mtCustom: break;
  }
  struct Map {
    unsigned Button;
    QMessageBox::StandardButton Qt;
    int Result;
  };
  static const Map kMap[] = {
      {mbYes, QMessageBox::Yes, mrYes},         {mbNo, QMessageBox::No, mrNo},
      {mbOK, QMessageBox::Ok, mrOk},            {mbCancel, QMessageBox::Cancel, mrCancel},
      {mbAbort, QMessageBox::Abort, mrAbort},   {mbRetry, QMessageBox::Retry, mrRetry},
      {mbIgnore, QMessageBox::Ignore, mrIgnore}, {mbAll, QMessageBox::YesToAll, mrAll},
      {mbNoToAll, QMessageBox::NoToAll, mrNoToAll}, {mbYesToAll, QMessageBox::YesToAll, mrYesToAll},
      {mbHelp, QMessageBox::Help, mrNone},
  };
  QMessageBox::StandardButtons qtButtons;
  for (const auto& m : kMap)
    if (buttons & m.Button) qtButtons |= m.Qt;
  if (!qtButtons) qtButtons = QMessageBox::Ok;
  box.setStandardButtons(qtButtons);
  for (const auto& m : kMap)
    if (m.Button == defaultButton && (buttons & defaultButton)) box.setDefaultButton(m.Qt);
  // Escape (and the close box) answers Cancel where there is one, else No,
  // as users expect of a question. The program's Yes/No questions change
  // nothing on No ("Save modified data?" at a menu leaves the data unsaved,
  // and leaving them asks again, with Cancel; a file is not replaced).
  TAnswerOnlyByButtons answerOnlyByButtons;
  if (buttons & mbCancel) {
    box.setEscapeButton(QMessageBox::Cancel);
  } else if (buttons & mbNo) {
    box.setEscapeButton(QMessageBox::No);
  } else if (box.buttons().size() > 1) {
    box.setWindowFlag(Qt::WindowCloseButtonHint, false);
    box.installEventFilter(&answerOnlyByButtons);
  }
  WidenForCaption(box);
  const int pressed = box.exec();
  for (const auto& m : kMap)
    if (pressed == m.Qt) return m.Result;
  return (buttons & mbCancel) ? mrCancel : mrNone;
}

int TQtModalUI::ShowModal(TModalForm& form) {
  form.BeforeShow();
  const int result = form.ExecModal();
  form.AfterClose(result);
  return result;
}

bool TQtModalUI::OpenDialog(TFileDialogRequest& request) { return RunProgramFileDialog(request, false); }

bool TQtModalUI::SaveDialog(TFileDialogRequest& request) { return RunProgramFileDialog(request, true); }

bool TQtModalUI::PrintDialog(TPrintDialogRequest& request) {
  QPrintDialog dialog(&ProgramQPrinter(), ActiveParent());
  dialog.setMinMax(request.MinPage, request.MaxPage);
  dialog.setFromTo(request.FromPage, request.ToPage);
  if (dialog.exec() != QDialog::Accepted) return false;
  request.AllPages = dialog.printRange() != QAbstractPrintDialog::PageRange;
  request.FromPage = request.AllPages ? request.MinPage : dialog.fromPage();
  request.ToPage = request.AllPages ? request.MaxPage : dialog.toPage();
  request.Copies = ProgramQPrinter().copyCount();
  return true;
}

bool TQtModalUI::PrinterSetupDialog() {
  QPageSetupDialog dialog(&ProgramQPrinter(), ActiveParent());
  return dialog.exec() == QDialog::Accepted;
}

bool TQtModalUI::ColorDialog(TColorDialogRequest& request) {
  QColorDialog dialog(ToQColor(request.Color), ActiveParent());
  // Qt's dialog always shows its custom colours; FullOpen needs nothing more.
  if (dialog.exec() != QDialog::Accepted) return false;
  request.Color = FromQColor(dialog.currentColor());
  return true;
}

bool TQtModalUI::FontDialog(TFontDialogRequest& request) {
  bool ok = false;
  const QFont chosen = QFontDialog::getFont(&ok, ToQFont(request.Font, 72), ActiveParent());
  if (!ok) return false;
  request.Font.Name = chosen.family().toStdString();
  request.Font.Size = chosen.pointSize() > 0 ? chosen.pointSize() : chosen.pixelSize();
  unsigned style = 0;
  if (chosen.bold()) style |= fsBold;
  if (chosen.italic()) style |= fsItalic;
  if (chosen.underline()) style |= fsUnderline;
  if (chosen.strikeOut()) style |= fsStrikeOut;
  request.Font.Style = style;
  return true;
}

void TQtModalUI::BeginWait() { QApplication::setOverrideCursor(Qt::WaitCursor); }

void TQtModalUI::EndWait() { QApplication::restoreOverrideCursor(); }

TDialogForm::TDialogForm(QWidget* parent) : QDialog(parent) {}

std::string TDialogForm::FormName() const { return objectName().toStdString(); }

int TDialogForm::ExecModal() {
  Cancelled = false;
  // A minimum width set here replaces the one the layout would give, and a
  // new window is made no wider than two thirds of the screen: without the
  // layout's own minimum a wide form cut its labels short.
  const int room = std::max(CaptionRoom(*this), minimumSizeHint().width());
  if (minimumWidth() < room) setMinimumWidth(room);
  // Qt sizes a window that the program never resized to its size hint at
  // every show, and centres a dialog it never moved: a form made at start-up
  // grew and moved on its second use when a page shown meanwhile had widened
  // its hint, and lost where the user had put it. It stays as it closed.
  if (ShownBefore) {
    resize(LastPlace.size());
    move(LastPlace.topLeft());
  }
  const int result = exec();
  ShownBefore = true;
  LastPlace = QRect(pos(), size());
  return result;
}

void TDialogForm::done(int result) {
  // Closing by the window frame or Escape counts as Cancel.
  if (result == QDialog::Rejected) result = mrCancel;
  if (!InputsConfirmed(result) || !CloseQuery(result)) return;
  QDialog::done(result);
}

bool TDialogForm::InputsConfirmed(int modalResult) {
  if (modalResult == mrCancel || Cancelled) return true;
  for (QWidget* child : findChildren<QWidget*>()) {
    auto* input = dynamic_cast<TCheckedInput*>(child);
    if (input && child->isEnabled() && !input->InputConfirmed()) return false;
  }
  return true;
}

void TDialogForm::OkClick() { done(mrOk); }

void TDialogForm::keyPressEvent(QKeyEvent* event) {
  // Without this Escape only rejected the form: the close query then took it
  // for a close without Cancel and checked the choices, so an incomplete
  // dialog answered Escape with "No variables selected for analysis".
  if (event->key() == Qt::Key_Escape && event->modifiers() == Qt::NoModifier) {
    auto* cancel = findChild<QPushButton*>("CancelBtn");
    if (cancel && cancel->isVisible() && cancel->isEnabled()) {
      cancel->click();
      event->accept();
      return;
    }
  }
  QDialog::keyPressEvent(event);
}

void TDialogForm::CancelClick() {
  Cancelled = true;
  done(mrCancel);
}
