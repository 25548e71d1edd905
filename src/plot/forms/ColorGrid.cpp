/*
 * Lets the user pick a foreground and a background colour from a row of sixteen cells, and shows
 * one colour in a framed square. A mouse press becomes a cell number in CellAt and goes to an
 * index setter, which clamps it, repaints and emits Change; a listener can then read the indexes
 * and map them with GridIndexToColor. Painting and mapping share one colour table, so a cell and
 * the colour it yields agree.
 */
#include "ColorGrid.h"

#include <QMouseEvent>
#include <QPainter>

#include <algorithm>
#include <array>

namespace {
constexpr std::array<TColor, TColorGrid::CellCount> GridColors = {
    0x000000, 0x000080, 0x008000, 0x008080, 0x800000, 0x800080, 0x808000, 0xC0C0C0,
    0x808080, 0x0000FF, 0x00FF00, 0x00FFFF, 0xFF0000, 0xFF00FF, 0xFFFF00, 0xFFFFFF};

// Red sits in the low byte of a TColor, so 0x0000FF becomes QColor(255, 0, 0).
QColor ToQColor(TColor c) { return QColor(c & 0xFF, (c >> 8) & 0xFF, (c >> 16) & 0xFF); }
}  // namespace

TColor GridIndexToColor(int index) {
  if (index >= TColorGrid::CellCount - 1) return GridColors.back();
  return GridColors[std::max(index, 0)];
}

TColorGrid::TColorGrid(QWidget* parent) : QWidget(parent) {
  setMinimumSize(CellCount * 14, 18);
  setContextMenuPolicy(Qt::PreventContextMenu);
}

void TColorGrid::SetForegroundIndex(int index) {
  // Clamping comes before the comparison, so asking for 40 while 15 is set counts as no change and
  // emits nothing.
  index = std::clamp(index, 0, CellCount - 1);
  if (index == Foreground) return;
  Foreground = index;
  update();
  emit Change();
}

void TColorGrid::SetBackgroundIndex(int index) {
  index = std::clamp(index, 0, CellCount - 1);
  if (index == Background) return;
  Background = index;
  update();
  emit Change();
}

int TColorGrid::CellAt(QPoint p) const {
  if (p.x() < 0 || p.y() < 0 || p.x() >= width() || p.y() >= height()) return -1;
  return std::min(CellCount - 1, p.x() * CellCount / std::max(1, width()));
}

void TColorGrid::paintEvent(QPaintEvent*) {
  QPainter p(this);
  const int w = width() / CellCount;
  for (int i = 0; i < CellCount; ++i) {
    const QRect r(i * w, 0, w - 1, height() - 1);
    p.fillRect(r, ToQColor(GridColors[i]));
    p.setPen(Qt::gray);
    p.drawRect(r);
    // FG and BG marks in the cells picked, as the standard grid shows them.
    if (i == Foreground || i == Background) {
      p.setPen(i >= 8 && i != 8 ? Qt::black : Qt::white);
      p.drawText(r, Qt::AlignCenter, i == Foreground && i == Background ? "FB" : i == Foreground ? "F" : "B");
    }
  }
}

void TColorGrid::mousePressEvent(QMouseEvent* event) {
  const int cell = CellAt(event->position().toPoint());
  if (cell < 0) return;
  if (event->button() == Qt::LeftButton) SetForegroundIndex(cell);
  if (event->button() == Qt::RightButton) SetBackgroundIndex(cell);
}

TColorShape::TColorShape(QWidget* parent) : QFrame(parent) {
  setFrameShape(QFrame::Box);
  setMinimumSize(20, 20);
}

void TColorShape::SetBrushColor(TColor color) {
  Brush = color;
  update();
}

void TColorShape::paintEvent(QPaintEvent* event) {
  {
    // The inner block ends this painter before QFrame paints: a widget can have only one active
    // painter, and the frame has to land on top of the fill.
    QPainter p(this);
    p.fillRect(rect(), ToQColor(Brush));
  }
  QFrame::paintEvent(event);
}
