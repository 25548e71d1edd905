#include "ui/qt/SendProgressDialog.h"

#include <QCloseEvent>
#include <QLabel>
#include <QPushButton>
#include <QPainter>
#include <QScreen>

#include "ui_SendProgressDialog.h"

namespace crashreport {

TSendProgressDialog::TSendProgressDialog(TCrashDialogData& data, bool modal)
    : TCrashDialogFrame(data, !modal), Ui(new Ui::TSendProgressForm) {
  Ui->setupUi(Client());
  // The template, 174 x 34 dialog units: a line of text and the bar beside
  // the picture.
  setFixedSize(WindowSizeFor(QSize(ClientWidth, ClientHeight)));
  Ui->Id100->setGeometry(46, 10, 204, 16);
  Ui->Id101->setGeometry(46, 26, 204, 16);
  Ui->Id2->setFont(Fonts.MessageFont);
  Ui->Id2->setGeometry(ClientWidth - 8 - 75, 50, 75, 23);
  connect(Ui->Id2, &QPushButton::clicked, this, [this] { Cancel(); });
  Ui->Id100->setFont(Fonts.MessageFont);
  Ui->Id101->setRange(0, 100);
  setWindowTitle(QString::fromStdString(Data.Text(110)));
  Modal = modal;
  // The widest line the sender shows ("Message 9/9: " and a step's text)
  // sets the width from the start, so the window rarely grows while shown.
  const QString prefix = QString::fromStdString(Data.Text(111)) + " 9/9: ";
  for (int step : {112, 114, 115, 116}) WidenFor(prefix + QString::fromStdString(Data.Text(step)));
  Place();
  setFocusPolicy(Qt::StrongFocus);
  // Every key answer here sends nothing: Escape cancels at once, typed
  // within the pause after the window came or not.
  TakeKeysAtOnce();
}

void TSendProgressDialog::Cancel() {
  if (Cancelling) return;
  Cancelling = true;
  Ui->Id2->setEnabled(false);
  Ui->Id100->setText(QStringLiteral("Cancelling..."));
  if (CancelNotice) CancelNotice();
}

void TSendProgressDialog::closeEvent(QCloseEvent* event) {
  // The window goes when the sender has stopped and closes it.
  event->ignore();
  Cancel();
}

TSendProgressDialog::~TSendProgressDialog() { delete Ui; }

void TSendProgressDialog::Place() {
  const QRect area = WorkArea();
  if (Modal) CentreIn(area);
  else move(area.right() + 1 - frameGeometry().width(), area.bottom() + 1 - frameGeometry().height());
}

void TSendProgressDialog::SetText(const QString& text) {
  Ui->Id100->setText(text);
  if (WidenFor(text)) Place();
}

bool TSendProgressDialog::WidenFor(const QString& text) {
  // The template's line fits its texts in the dialog font it was drawn for;
  // a wider font here would cut their ends off ("server.." for
  // "server..."). The line, the bar under it and the window grow instead,
  // and never shrink back.
  QLabel probe;
  probe.setFont(Ui->Id100->font());
  probe.setText(text);
  const int extra = probe.sizeHint().width() - Ui->Id100->width();
  if (extra <= 0) return false;
  Ui->Id100->resize(Ui->Id100->width() + extra, Ui->Id100->height());
  Ui->Id101->resize(Ui->Id101->width() + extra, Ui->Id101->height());
  ClientWidth += extra;
  Ui->Id2->move(ClientWidth - 8 - 75, Ui->Id2->y());
  setFixedSize(WindowSizeFor(QSize(ClientWidth, ClientHeight)));
  return true;
}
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
