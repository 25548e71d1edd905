/*
 * Shows a message with an icon and an OK button in a box whose size is worked out from the text.
 * The constructor builds the widgets and ends with a first fitting, which can only assume the
 * height of the window's frame. Showing the box fits it again with the frame's real height. Both
 * passes read the screen's available area, so the text is wrapped, capped in height and centred
 * for the screen the box is on.
 */
#include "ui/qt/CrashMessageBox.h"

#include <QDialogButtonBox>
#include <QFontMetrics>
#include <QGridLayout>
#include <QLabel>
#include <QPlainTextEdit>
#include <QPushButton>
#include <QScreen>
#include <QScrollBar>
#include <QStyle>
#include <QTextDocument>
#include <QTextOption>

#include <algorithm>

#include "ui/qt/DialogLook.h"

namespace crashreport {

namespace {

QStyle::StandardPixmap IconPixmap(QMessageBox::Icon icon) {
  switch (icon) {
    case QMessageBox::Critical: return QStyle::SP_MessageBoxCritical;
    case QMessageBox::Warning: return QStyle::SP_MessageBoxWarning;
    case QMessageBox::Question: return QStyle::SP_MessageBoxQuestion;
    default: return QStyle::SP_MessageBoxInformation;
  }
}

// Room for a window manager's title bar and frame.
constexpr int DecorationRoom = 2 * CaptionHeight + 2 * FrameHeight;

}  // namespace

// Fit() must come last: it reads the text view's font, the layout's margins and the button's size
// hint.
TCrashMessageBox::TCrashMessageBox(QMessageBox::Icon icon, const QString& caption, const QString& text, QWidget* parent)
    : QDialog(parent), Message(text) {
  setWindowTitle(caption);
  auto* grid = new QGridLayout(this);
  // The layout fixes the dialog to its size hint, so the box follows the size Fit() gives the text
  // and the user can't resize it.
  grid->setSizeConstraint(QLayout::SetFixedSize);
  auto* picture = new QLabel(this);
  const int side = style()->pixelMetric(QStyle::PM_MessageBoxIconSize, nullptr, this);
  picture->setPixmap(style()->standardIcon(IconPixmap(icon), nullptr, this).pixmap(side, side));
  picture->setAlignment(Qt::AlignTop | Qt::AlignHCenter);
  grid->addWidget(picture, 0, 0, Qt::AlignTop);
  Text = new QPlainTextEdit(this);
  Text->setObjectName("Message");
  Text->setReadOnly(true);
  Text->setFrameShape(QFrame::NoFrame);
  Text->setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
  Text->setWordWrapMode(QTextOption::WrapAtWordBoundaryOrAnywhere);
  Text->document()->setDocumentMargin(0);
  QPalette pal = Text->palette();
  pal.setColor(QPalette::Base, palette().color(QPalette::Window));
  Text->setPalette(pal);
  Text->setPlainText(text);
  grid->addWidget(Text, 0, 1);
  ButtonBox = new QDialogButtonBox(QDialogButtonBox::Ok, this);
  ButtonBox->setCenterButtons(true);
  connect(ButtonBox, &QDialogButtonBox::accepted, this, &QDialog::accept);
  grid->addWidget(ButtonBox, 1, 0, 1, 2);
  ButtonBox->button(QDialogButtonBox::Ok)->setDefault(true);
  ButtonBox->button(QDialogButtonBox::Ok)->setFocus();
  Fit();
}

// The height is measured in a separate document with the view's font, wrap mode and zero margin;
// if either side changes alone, the measured height no longer matches the shown text.
void TCrashMessageBox::Fit() {
  const QRect area = screen()->availableGeometry();
  const QFontMetrics metrics(Text->font());
  // As wide as its longest line, between a third and two thirds of the
  // screen.
  int widest = 0;
  for (const QString& line : Message.split('\n')) widest = std::max(widest, metrics.horizontalAdvance(line));
  // On a screen 1920 wide the text is between 320 and 1280 wide; the lower bound can't exceed the
  // upper one, as clamp requires.
  const int width = std::clamp(widest + 8, std::min(320, area.width() / 3), std::max(200, area.width() * 2 / 3));
  QTextDocument measure;
  measure.setDefaultFont(Text->font());
  measure.setDocumentMargin(0);
  QTextOption option;
  option.setWrapMode(QTextOption::WrapAtWordBoundaryOrAnywhere);
  measure.setDefaultTextOption(option);
  measure.setPlainText(Message);
  measure.setTextWidth(width);
  const int textHeight = int(measure.size().height()) + 4;
  // What the box needs beside the text: margins, spacing and the button.
  const QMargins margins = layout()->contentsMargins();
  const int rest = margins.top() + margins.bottom() + layout()->spacing() + ButtonBox->sizeHint().height();
  // Before the window is shown its frame adds nothing to the height, so the fixed allowance stands
  // in for it.
  const int frame = isVisible() && frameGeometry().height() > height() ? frameGeometry().height() - height() : DecorationRoom;
  const int room = std::max(MinimumMessageLines * metrics.lineSpacing(), std::min(area.height() / 2, area.height() - frame - rest));
  const bool scrolls = textHeight > room;
  Text->setVerticalScrollBarPolicy(scrolls ? Qt::ScrollBarAlwaysOn : Qt::ScrollBarAlwaysOff);
  // The bar's width is added to the text's, so the lines still wrap at the measured width.
  const int bar = scrolls ? Text->verticalScrollBar()->sizeHint().width() : 0;
  Text->setFixedSize(width + bar, std::min(textHeight, room));
  adjustSize();
  const QSize s = isVisible() ? frameGeometry().size() : size();
  // If the box is larger than the area, its top left corner stays on the screen.
  move(std::max(area.left(), area.left() + (area.width() - s.width()) / 2),
       std::max(area.top(), area.top() + (area.height() - s.height()) / 2));
}

void TCrashMessageBox::showEvent(QShowEvent* event) {
  QDialog::showEvent(event);
  Fit();  // the window manager's frame is known now
}

}  // namespace crashreport
