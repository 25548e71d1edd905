#include "ProgressDlg.h"

#include <QApplication>
#include <QCloseEvent>
#include <QCoreApplication>
#include <QElapsedTimer>
#include <QFontMetrics>
#include <QGuiApplication>
#include <QLayout>
#include <QMainWindow>
#include <QPushButton>
#include <QPointer>
#include <QScreen>
#include <QThread>
#include <QTimer>
#include <QWindow>
#include <algorithm>

#include "FormRegistry.h"
#include "ui_ProgressDlg.h"

QUILL_REGISTER_FORM(TProgress, new TProgress());

namespace {
// A close request of the main window made during a job: the main window
// closes (through its own close query, which asks about unsaved data) once
// the jobs have ended and the command that ran them has returned to the
// event loop, never from inside the command.
QPointer<QWidget> MainWindowToClose;

bool CommandStillRunning() {
  return ProgressJobRunning() || QApplication::activeModalWidget() != nullptr ||
         QThread::currentThread()->loopLevel() > 1;
}

void CloseMainWindowAfterJobs() {
  QTimer::singleShot(50, MainWindowToClose.data(), [] {
    if (!MainWindowToClose) return;
    if (CommandStillRunning()) {
      CloseMainWindowAfterJobs();
      return;
    }
    QWidget* window = MainWindowToClose.data();
    MainWindowToClose = nullptr;
    window->close();
  });
}

// How long a new progress window waits to be mapped before the job goes on
// without it, and how often it looks.
constexpr int kProgressExposeWaitMs = 1000;
constexpr unsigned long kProgressExposePollMs = 2;

// Drops the keys, clicks and close requests aimed at the main window (its
// menus and shortcuts included) while a job runs in the GUI thread: served
// later they would start a command the moment the job ends. A close
// request is the exception: it stops a stoppable job (as Cancel does) and
// closes the main window when the command has ended. The progress window
// takes the keys back whenever the main window is activated or clicked, so
// Escape and Cancel stay within reach.
class TMainWindowInputDropper : public QObject {
public:
  explicit TMainWindowInputDropper(TProgress* progress) : ProgressWindow(progress) {}

  bool eventFilter(QObject* target, QEvent* e) override {
    const QEvent::Type type = e->type();
    if (type == QEvent::WindowActivate) {
      if (IsMainWindow(target)) Reactivate();
      return false;
    }
    switch (type) {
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
    if (!IsMainWindow(target)) return false;
    if (type == QEvent::Close) {
      // Accepted, the close would hide the main window and end the program
      // at once, its unsaved data and results gone.
      e->ignore();
      auto* widget = static_cast<QWidget*>(target);
      if (widget->isWindow()) ProgressWindow->MainWindowCloseRequested(widget);
      return true;
    }
    if (type == QEvent::MouseButtonPress || type == QEvent::NonClientAreaMouseButtonPress || type == QEvent::KeyPress)
      Reactivate();
    return true;
  }

private:
  TProgress* ProgressWindow;

  static bool IsMainWindow(QObject* target) {
    auto* widget = qobject_cast<QWidget*>(target);
    return widget && qobject_cast<QMainWindow*>(widget->window()) != nullptr;
  }
  void Reactivate() {
    if (!ProgressWindow->isVisible() || ProgressWindow->isActiveWindow()) return;
    ProgressWindow->activateWindow();
  }
};

// The main window the progress window belongs to: the active one, else the
// first shown.
QWidget* JobOwnerWindow() {
  if (auto* active = qobject_cast<QMainWindow*>(QApplication::activeWindow())) return active;
  for (QWidget* w : QApplication::topLevelWidgets())
    if (qobject_cast<QMainWindow*>(w) && w->isVisible()) return w;
  return nullptr;
}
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

void TProgress::MainWindowCloseRequested(QWidget* mainWindow) {
  AskToStop();
  if (MainWindowToClose) return;  // one close, however many requests
  MainWindowToClose = mainWindow;
  CloseMainWindowAfterJobs();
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

void TProgress::SetCaption(const std::string& caption) {
  setWindowTitle(QString::fromStdString(caption));
  FitTexts();
}

void TProgress::SetDescription(const std::string& text) {
  ui->DescriptionLbl->setText(QString::fromStdString(text));
  FitTexts();
}

void TProgress::FitTexts() {
  // Wide enough for the whole title beside the frame's icon and buttons
  // (window managers draw titles in bold) and for the whole description, as
  // far as the screen allows. Never narrower: the window does not jump as
  // the description changes.
  QFont bold = font();
  bold.setBold(true);
  const QFontMetrics metrics(bold);
  int wanted = std::max(metrics.horizontalAdvance(windowTitle()) + 8 * metrics.height(), layout()->minimumSize().width());
  if (const QScreen* screen = QGuiApplication::primaryScreen())
    wanted = std::min(wanted, screen->availableGeometry().width());
  if (wanted > minimumWidth()) setMinimumWidth(wanted);
  if (width() < minimumWidth()) resize(minimumWidth(), height());
}

void TProgress::SetRange(int minimum, int maximum) { ui->ProgressBar1->setRange(minimum, maximum); }

void TProgress::SetPosition(int position) {
  ui->ProgressBar1->setValue(position);
  WaitUntilMapped();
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
    InputDropper = std::make_unique<TMainWindowInputDropper>(this);
    QCoreApplication::instance()->installEventFilter(InputDropper.get());
  }
  show();
  // The keys go to the window at once: Escape stops the job.
  activateWindow();
  repaint();
}

void TProgress::WaitUntilMapped() {
  // The window system maps a new window a moment after show(), and a paint
  // before that is lost: the window stayed blank, without its Cancel
  // button, until the job's first checkpoint, seconds later in a fit of a
  // million rows. Its events are served (within the job, so a stop asked
  // meanwhile counts) until it is exposed, once and for a bounded time, as
  // a window system may never say so.
  if (WaitedForMapping) return;
  WaitedForMapping = true;
  QElapsedTimer waited;
  waited.start();
  while (isVisible() && windowHandle() && !windowHandle()->isExposed() && waited.elapsed() < kProgressExposeWaitMs) {
    Poll();
    QThread::msleep(kProgressExposePollMs);
  }
  Poll();
}

void InstallProgressWindows() {
  // A child window of the main window, so window managers keep it above
  // that window: a click there must not bury the Cancel button. The job
  // that shows it ends before its main window can close.
  SetProgressFactory([] { return std::make_unique<TProgress>(JobOwnerWindow()); });
}
