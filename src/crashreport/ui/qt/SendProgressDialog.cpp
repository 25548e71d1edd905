#include "ui/qt/SendProgressDialog.h"

#include <QPainter>
#include <QScreen>

#include "ui_SendProgressDialog.h"

namespace crashreport {

TSendProgressDialog::TSendProgressDialog(TCrashDialogData& data, bool modal)
    : TCrashDialogFrame(data, !modal), Ui(new Ui::TSendProgressForm) {
  Ui->setupUi(Client());
  // The template, 174 x 34 dialog units: a line of text and the bar beside
  // the picture.
  setFixedSize(WindowSizeFor(QSize(261, 55)));
  Ui->Id100->setGeometry(46, 10, 204, 16);
  Ui->Id101->setGeometry(46, 26, 204, 16);
  Ui->Id100->setFont(Fonts.MessageFont);
  Ui->Id101->setRange(0, 100);
  setWindowTitle(QString::fromStdString(Data.Text(110)));
  Modal = modal;
  Place();
  setFocusPolicy(Qt::StrongFocus);
}

TSendProgressDialog::~TSendProgressDialog() { delete Ui; }

void TSendProgressDialog::Place() {
  const QRect area = ToQRect(Data.DialogWorkArea).isValid() ? ToQRect(Data.DialogWorkArea) : screen()->availableGeometry();
  if (Modal) CentreIn(area);
  else move(area.right() + 1 - frameGeometry().width(), area.bottom() + 1 - frameGeometry().height());
}

void TSendProgressDialog::SetText(const QString& text) { Ui->Id100->setText(text); }
void TSendProgressDialog::SetPosition(int percent) { Ui->Id101->setValue(std::clamp(percent, 0, 100)); }

void TSendProgressDialog::paintEvent(QPaintEvent* event) {
  TCrashDialogFrame::paintEvent(event);
  QPainter p(this);
  p.drawPixmap(Client()->geometry().topLeft() + QPoint(8, 8), DialogBitmap("DL_SEND"));
}

void TSendProgressDialog::focusInEvent(QFocusEvent* event) {
  ReadyFlag = true;
  TCrashDialogFrame::focusInEvent(event);
}

void TSendProgressDialog::showEvent(QShowEvent* event) {
  TCrashDialogFrame::showEvent(event);
  Place();  // the frame's size is known now
  // Offscreen and some window managers never give focus: being shown is
  // ready enough for the sender to go on.
  ReadyFlag = true;
}

}  // namespace crashreport
