#pragma once
// Two small controls of the contour options: a row of the 16 standard
// colours in which the left button picks the foreground cell and the right
// button the background cell, and a square that shows one colour.
#include <QFrame>
#include <QWidget>

#include "Colors.h"

class TColorGrid : public QWidget {
  Q_OBJECT
  Q_PROPERTY(int ForegroundIndex READ ForegroundIndex WRITE setForegroundIndex)
  Q_PROPERTY(int BackgroundIndex READ BackgroundIndex WRITE setBackgroundIndex)
public:
  static constexpr int CellCount = 16;
  explicit TColorGrid(QWidget* parent = nullptr);
  int ForegroundIndex() const { return Foreground; }
  int BackgroundIndex() const { return Background; }
  // Indexes outside 0..15 are kept within it; a change emits Change.
  void SetForegroundIndex(int index);
  void SetBackgroundIndex(int index);
  // The cell under a point of the widget, -1 for none.
  int CellAt(QPoint p) const;
  // uic's setters of the stored properties.
  void setForegroundIndex(int index) { SetForegroundIndex(index); }
  void setBackgroundIndex(int index) { SetBackgroundIndex(index); }

signals:
  void Change();

protected:
  void paintEvent(QPaintEvent* event) override;
  void mousePressEvent(QMouseEvent* event) override;

private:
  int Foreground = 0;
  int Background = 15;
};

// The colour of a cell of the grid, in order black, maroon, green, olive,
// navy, purple, teal, silver, gray, red, lime, yellow, blue, fuchsia, aqua,
// white; 15 and above give white, negative indexes black.
TColor GridIndexToColor(int index);

// A square filled with BrushColor.
class TColorShape : public QFrame {
  Q_OBJECT
public:
  explicit TColorShape(QWidget* parent = nullptr);
  TColor BrushColor() const { return Brush; }
  void SetBrushColor(TColor color);

protected:
  void paintEvent(QPaintEvent* event) override;

private:
  TColor Brush = clWhite;
};
