#include "ProgressDlg.h"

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
