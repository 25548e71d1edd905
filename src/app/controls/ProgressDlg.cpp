#include "ProgressDlg.h"

#include <QApplication>
#include <QCloseEvent>
#include <QCoreApplication>
#include <QGuiApplication>
#include <QMainWindow>
#include <QPushButton>
#include <QScreen>

#include "FormRegistry.h"
#include "ui_ProgressDlg.h"

QUILL_REGISTER_FORM(TProgress, new TProgress());

namespace {
// Drops the keys, clicks and close requests aimed at the main window (its
// menus and shortcuts included) while a job runs in the GUI thread: served
// later they would start a command the moment the job ends.
class TMainWindowInputDropper : public QObject {
public:
  bool eventFilter(QObject* target, QEvent* e) override {
    switch (e->type()) {
      case QEvent::MouseButtonPress:
      case QEvent::MouseButtonRelease:
      case QEvent::MouseButtonDblClick:
      case QEvent::NonClientAreaMouseButtonPress:
      case QEvent::NonClientAreaMouseButtonRelease:
      case QEvent::NonClientAreaMouseButtonDblClick:
      case QEvent::Wheel:
      case QEvent::KeyPress:
      case QEvent::KeyRelease:
      case QEvent::ShortcutOverride:
      case QEvent::Shortcut:
      case QEvent::ContextMenu:
      case QEvent::Close:
        break;
      default:
        return false;
    }
    auto* widget = qobject_cast<QWidget*>(target);
    if (!widget) return false;
    QWidget* window = widget->window();
    return qobject_cast<QMainWindow*>(window) != nullptr;
  }
};
}  // namespace

TProgress::TProgress(QWidget* parent) : QDialog(parent), ui(std::make_unique<Ui::TProgress>()) {
  ui->setupUi(this);
  ui->CancelBtn->hide();
  ui->CancelBtn->setAutoDefault(false);
  connect(ui->CancelBtn, &QPushButton::clicked, this, [this] { AskToStop(); });
}

TProgress::~TProgress() {
  if (InputDropper && QCoreApplication::instance()) QCoreApplication::instance()->removeEventFilter(InputDropper.get());
}

void TProgress::SetCancellable(bool cancellable) {
  Cancellable = cancellable;
  ui->CancelBtn->setVisible(cancellable);
  if (cancellable) adjustSize();
}

void TProgress::AskToStop() {
  if (!Cancellable) return;
  RequestJobCancel();
  ui->CancelBtn->setEnabled(false);
  ui->DescriptionLbl->setText("Stopping...");
}

// Escape: a stoppable job is asked to stop; the window stays until the job
// ends and closes it.
void TProgress::reject() { AskToStop(); }

void TProgress::closeEvent(QCloseEvent* event) {
  event->ignore();
  AskToStop();
}

void TProgress::Poll() {
  // Paints, timers and this window's own input; the main window's input is
  // dropped by the filter installed when the window was shown.
  QCoreApplication::processEvents(QEventLoop::AllEvents);
}

void TProgress::SetCaption(const std::string& caption) { setWindowTitle(QString::fromStdString(caption)); }

void TProgress::SetDescription(const std::string& text) {
  ui->DescriptionLbl->setText(QString::fromStdString(text));
}

void TProgress::SetRange(int minimum, int maximum) { ui->ProgressBar1->setRange(minimum, maximum); }

void TProgress::SetPosition(int position) {
  ui->ProgressBar1->setValue(position);
  repaint();
  // A long job runs in the window's own thread: the windows it covers or
  // uncovers are painted as the bar moves and the Cancel button answers;
  // the main window's clicks and keys are dropped, so nothing starts inside
  // the job, nor after it.
  Poll();
}

void TProgress::Show() {
  if (const QScreen* screen = QGuiApplication::primaryScreen()) {
    const QRect area = screen->availableGeometry();
    move(area.center() - rect().center());
  }
  if (!InputDropper && QCoreApplication::instance()) {
    InputDropper = std::make_unique<TMainWindowInputDropper>();
    QCoreApplication::instance()->installEventFilter(InputDropper.get());
  }
  show();
  repaint();
}

void InstallProgressWindows() {
  SetProgressFactory([] { return std::make_unique<TProgress>(); });
}
