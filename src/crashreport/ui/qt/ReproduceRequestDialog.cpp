/*
 * Shows a message above an edit filled from Data.StepsText and writes the edited text back when
 * the dialog ends. The constructor does the whole layout once, giving the message its height first
 * and placing the edit and button below it. The ways to end the dialog handled here lead to
 * Finish, which stores the steps.
 */
#include "ui/qt/ReproduceRequestDialog.h"

#include <QCloseEvent>
#include <QFontMetrics>
#include <QKeyEvent>

#include <algorithm>

#include "report/GeneralRoutines.h"
#include "ui_ReproduceRequestDialog.h"

namespace crashreport {

TReproduceRequestDialog::TReproduceRequestDialog(TCrashDialogData& data)
    : TCrashDialogFrame(data, false), Ui(new Ui::TReproduceRequestForm) {
  Ui->setupUi(Client());
  setWindowTitle(QString::fromStdString(Data.Text(123)));
  Ui->Id100->setText(QString::fromStdString(Data.Text(124)));
  Ui->Id2->setText(QString::fromStdString(Data.Text(125)));
  Ui->Id100->setFont(Fonts.MessageFont);
  Ui->Id2->setFont(Fonts.MessageFont);
  Ui->Id101->setFont(Fonts.FixedFont);
  Ui->Id101->setPlainText(QString::fromStdString(Data.StepsText));
  // The template is 316 x 153 dialog units: 474 x 249 pixels.
  QSize window(474, 249 + 2 * FrameHeight + CaptionMetric());
  const int a = window.width() - 27;
  const int textHeight = MeasureWrappedHeight(Fonts.MessageFont, Ui->Id100->text(), a);
  // A long text scrolls in the room left to it.
  const int frame = OwnLook() ? 0 : 2 * FrameHeight + CaptionMetric();
  const int fewest = MinimumMessageLines * QFontMetrics(Fonts.MessageFont).height();
  // A short text keeps its own height; a long one is capped by the limit, but not below the fewest
  // lines.
  int h = std::min(textHeight, std::max(fewest, MessageHeightLimit()));
  // Looks ahead to the height set below. An overshoot of 40 cuts h from 200 to 160, yet never
  // under fewest.
  const int excess = window.height() + h - 10 - frame - MaximumWindowHeight();
  if (excess > 0) h = std::max(fewest, h - excess);
  const int f = window.height() - h - 83;
  window.setHeight(window.height() + h - 10);
  resize(OwnLook() ? window : QSize(window.width() - 2 * FrameWidth, window.height() - 2 * FrameHeight - CaptionMetric()));
  PlaceScrollingText(ScrollingText(Ui->Id100), QRect(10, 10, a, h), textHeight);
  Ui->Id101->setGeometry(10, h + 14, a, f);
  // With a = 447 the button spans 382 to 457, ending level with the edit.
  Ui->Id2->setGeometry(a - 65, h + f + 20, 75, 23);
  connect(Ui->Id2, &QPushButton::clicked, this, [this] { Finish(); });
  WatchActivity(Client());
  StartAutoClose();
  CentreIn(WorkArea());
}

TReproduceRequestDialog::~TReproduceRequestDialog() { delete Ui; }

void TReproduceRequestDialog::Finish() {
  // Later calls, such as a close after the button, must not store or end twice.
  if (Finished) return;
  Finished = true;
  Data.StepsText = TrimBlanks(Ui->Id101->toPlainText().toStdString());
  done(QDialog::Accepted);
}

void TReproduceRequestDialog::keyPressEvent(QKeyEvent* event) {
  if (event->key() == Qt::Key_Escape) {
    // QDialog's own answer to Escape is reject(), which would skip storing the steps.
    Finish();
    return;
  }
  TCrashDialogFrame::keyPressEvent(event);
}

void TReproduceRequestDialog::closeEvent(QCloseEvent* event) {
  Finish();
  event->accept();
}

}  // namespace crashreport
