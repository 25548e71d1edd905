#include "ProgressDlg.h"

#include <QCoreApplication>
#include <QGuiApplication>
#include <QScreen>

#include "FormRegistry.h"
#include "ui_ProgressDlg.h"

QUILL_REGISTER_FORM(TProgress, new TProgress());

TProgress::TProgress(QWidget* parent) : QDialog(parent), ui(std::make_unique<Ui::TProgress>()) {
  ui->setupUi(this);
  ui->CancelBtn->hide();
}

TProgress::~TProgress() = default;

void TProgress::SetCaption(const std::string& caption) { setWindowTitle(QString::fromStdString(caption)); }

void TProgress::SetDescription(const std::string& text) {
  ui->DescriptionLbl->setText(QString::fromStdString(text));
}

void TProgress::SetRange(int minimum, int maximum) { ui->ProgressBar1->setRange(minimum, maximum); }

void TProgress::SetPosition(int position) {
  ui->ProgressBar1->setValue(position);
  repaint();
  // A long job runs in the window's own thread: the windows it covers or
  // uncovers are painted as the bar moves, while clicks and keys wait for
  // its end, so nothing starts inside it.
  QCoreApplication::processEvents(QEventLoop::ExcludeUserInputEvents);
}

void TProgress::Show() {
  if (const QScreen* screen = QGuiApplication::primaryScreen()) {
    const QRect area = screen->availableGeometry();
    move(area.center() - rect().center());
  }
  show();
  repaint();
}

void InstallProgressWindows() {
  SetProgressFactory([] { return std::make_unique<TProgress>(); });
}
