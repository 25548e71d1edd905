#include "ScrollingMessageBox.h"

#include <QApplication>
#include <QFontMetrics>
#include <QGridLayout>
#include <QLabel>
#include <QPlainTextEdit>
#include <QScreen>
#include <QScrollBar>
#include <QShowEvent>
#include <QStyle>
#include <QTextBoundaryFinder>
#include <QTextDocument>
#include <QTextLayout>
#include <QTextOption>
#include <algorithm>
#include <cmath>

void MakeKeyboardReadable(QPlainTextEdit* text) {
  text->setReadOnly(true);
  text->setTextInteractionFlags(Qt::TextSelectableByMouse | Qt::TextSelectableByKeyboard);
  text->setFocusPolicy(Qt::StrongFocus);
  QPalette colours = text->palette();
  colours.setColor(QPalette::Base, text->window()->palette().color(QPalette::Window));
  text->setPalette(colours);
}

TScrollingMessageBox::TScrollingMessageBox(QWidget* parent) : QMessageBox(parent) {}

TScrollingMessageBox::TScrollingMessageBox(Icon icon, const QString& caption, const QString& text,
                                           StandardButtons buttons, QWidget* parent)
    : QMessageBox(icon, caption, text, buttons, parent) {}

QSize TScrollingMessageBox::DecorationRoom() const {
  const QSize known = frameGeometry().size() - size();
  const int title = style()->pixelMetric(QStyle::PM_TitleBarHeight, nullptr, this);
  return {std::max(known.width(), 8), std::max(known.height(), 2 * title + 8)};
}

bool TScrollingMessageBox::FitsScreen() const {
  const QRect area = screen()->availableGeometry();
  const QSize whole = size() + DecorationRoom();
  return whole.width() <= area.width() && whole.height() <= area.height();
}

void TScrollingMessageBox::UpdateSize() {
  // The message box fixes its size for its layout on this event.
  QEvent request(QEvent::LayoutRequest);
  QApplication::sendEvent(this, &request);
}

void TScrollingMessageBox::showEvent(QShowEvent* event) {
  if (!View && text().size() > LabelLimit) ScrollText();
  QMessageBox::showEvent(event);  // sizes the box for its label and places it
  if (!View && (!FitsScreen() || RunWiderThanLabel())) ScrollText();
}

bool TScrollingMessageBox::RunWiderThanLabel() const {
  // The label breaks lines between words only: a longer run (a path's
  // folder name) is cut at its right edge, and that text cannot be read.
  const auto* label = findChild<QLabel*>("qt_msgbox_label");
  if (!label || label->textFormat() == Qt::RichText || (label->textFormat() == Qt::AutoText && Qt::mightBeRichText(text())))
    return false;
  const int width = label->contentsRect().width() - 2 * label->margin() - std::max(0, label->indent());
  const QFontMetrics metrics(label->font());
  QString message = text();
  message.replace("\r\n", "\n");
  for (const QString& line : message.split('\n')) {
    if (metrics.horizontalAdvance(line) <= width) continue;
    QTextBoundaryFinder breaks(QTextBoundaryFinder::Line, line);
    qsizetype start = 0;
    for (qsizetype at = breaks.toNextBoundary(); at > 0; at = breaks.toNextBoundary()) {
      if (metrics.horizontalAdvance(line.mid(start, at - start).trimmed()) > width) return true;
      start = at;
    }
  }
  return false;
}

namespace {
// Breaking at word boundaries, Qt looks for each line's break to the end of
// the word: over a run of a hundred thousand characters without a blank
// that took seconds. A text with a run longer than this is broken anywhere.
constexpr qsizetype LongestRunBrokenAtWords = 10000;

QTextOption::WrapMode WrapFor(const QString& text) {
  qsizetype run = 0;
  for (const QChar c : text) {
    run = c.isSpace() ? 0 : run + 1;
    if (run > LongestRunBrokenAtWords) return QTextOption::WrapAnywhere;
  }
  return QTextOption::WrapAtWordBoundaryOrAnywhere;
}

// The height of text wrapped to width, measured no further than beyond limit.
int WrappedHeight(const QString& text, const QFont& font, int width, QTextOption::WrapMode wrap, int limit) {
  QTextOption option;
  option.setWrapMode(wrap);
  qreal height = 0;
  for (const QString& paragraph : text.split('\n')) {
    QTextLayout layout(paragraph, font);
    layout.setTextOption(option);
    layout.beginLayout();
    for (QTextLine line = layout.createLine(); line.isValid() && height <= limit; line = layout.createLine()) {
      line.setLineWidth(width);
      height += line.height();
    }
    layout.endLayout();
    if (height > limit) break;
  }
  return int(std::ceil(height));
}
}  // namespace

void TScrollingMessageBox::ScrollText() {
  auto* label = findChild<QLabel*>("qt_msgbox_label");
  auto* grid = qobject_cast<QGridLayout*>(layout());
  if (!label || !grid) return;
  const int at = grid->indexOf(label);
  if (at < 0) return;
  int row = 0, column = 0, rows = 0, columns = 0;
  grid->getItemPosition(at, &row, &column, &rows, &columns);
  QString message = text();
  message.replace("\r\n", "\n");
  View = new QPlainTextEdit(this);
  View->setObjectName("Message");
  View->setFrameShape(QFrame::NoFrame);
  View->setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
  const QTextOption::WrapMode wrap = WrapFor(message);
  View->setWordWrapMode(wrap);
  View->document()->setDocumentMargin(0);
  // Read like the label it replaces, and from the keyboard too.
  MakeKeyboardReadable(View);
  View->setFont(label->font());
  label->hide();
  grid->addWidget(View, row, column, rows, columns);

  const QRect area = screen()->availableGeometry();
  const QSize decoration = DecorationRoom();
  // What the box needs beside the text, measured with a view of a known size.
  const QSize probe(200, 100);
  View->setFixedSize(probe);
  View->show();
  UpdateSize();
  const QSize rest = size() - probe;
  // As wide as the longest line, within a third and two thirds of the area.
  const QFontMetrics metrics(View->font());
  int widest = 0;
  // (A line of a thousand characters is wider than any screen's two thirds.)
  for (const QString& line : message.split('\n'))
    widest = std::max(widest, metrics.horizontalAdvance(line.left(1000)));
  const int bar = View->verticalScrollBar()->sizeHint().width();
  int width = std::clamp(widest + 8, std::min(320, area.width() / 3), std::max(200, area.width() * 2 / 3));
  width = std::max(100, std::min(width, area.width() - decoration.width() - rest.width() - bar));
  // As high as the text, at most half the area and what the rest leaves.
  const int room = std::max(FewestLines * metrics.lineSpacing(),
                            std::min(area.height() / 2, area.height() - decoration.height() - rest.height()));
  const int textHeight = WrappedHeight(message, View->font(), width, wrap, room) + 4;
  const bool scrolls = textHeight > room;
  View->setVerticalScrollBarPolicy(scrolls ? Qt::ScrollBarAlwaysOn : Qt::ScrollBarAsNeeded);
  View->setFixedSize(width + (scrolls ? bar : 0), std::min(textHeight, room));
  // Laid out once, at its width.
  View->setPlainText(message);
  UpdateSize();
  // The box grows no wider than a message box does: the view gives way.
  const int over = layout()->totalMinimumSize().width() - this->width();
  if (over > 0) {
    View->setFixedWidth(std::max(100, View->width() - over));
    UpdateSize();
  }
  if (isVisible()) {
    adjustPosition(parentWidget());
    const QSize whole = size() + decoration;
    move(std::clamp(x(), area.left(), std::max(area.left(), area.right() + 1 - whole.width())),
         std::clamp(y(), area.top(), std::max(area.top(), area.bottom() + 1 - whole.height())));
  }
}
