/*
 * A widget that paints its TAxes through a canvas and turns mouse input into a value read-out, a
 * zoom by dragging or the opening of the zoom window. DrawGraph does the drawing for the control
 * and for canvases of other sizes; the mouse handlers only change state and ask for a repaint, and
 * paintEvent then adds the overlays. ZoomMode decides what a press means, and with it the unit of
 * DragPoint: data values for the read-out, pixels for a zoom drag.
 */
#include "Graph.h"

#include <QLabel>
#include <QMouseEvent>
#include <QPainter>
#include <QTimer>
#include <algorithm>
#include <cmath>

#include "DrawMessages.h"
#include "QtCanvas.h"

namespace {
// A drag must pass this many pixels both ways to zoom.
constexpr int SmallestZoomDrag = 3;
// The read-out hint's widest line, in pixels.
constexpr int HintMaxWidth = 200;

// Graphs are made and freed on the interface thread only.
int NextGraphSerial() {
  // The first graph gets 1, and a number is not given out again after its graph is freed.
  static int last = 0;
  return ++last;
}
}  // namespace

void DrawGraph(TGraph& graph, TCanvas& canvas, int left, int top, int width, int height) {
  canvas.Font.Name = "Arial";
  // Marker sizes are screen pixels of the control: a drawing larger than
  // the control (a printed page) scales them with it, so a printed marker
  // is as large, relative to the graph, as on screen.
  TAxes& axes = *graph.Axes;
  // The smaller ratio wins: a 400 by 300 control drawn at 1600 by 900 gives 4 and 3, so markers
  // grow threefold. A control without a size gets 1, which avoids a division by zero.
  axes.MarkerScale = graph.width() > 0 && graph.height() > 0
                         ? std::min(static_cast<double>(width) / graph.width(),
                                    static_cast<double>(height) / graph.height())
                         : 1.0;
  axes.Draw(canvas, left, top, width, height);
  axes.MarkerScale = 1;
}

TGraph::TGraph(QWidget* parent) : QWidget(parent), Serial(NextGraphSerial()), Axes(std::make_unique<TAxes>(parent ? parent->width() : 0,
                                                                                   parent ? parent->height() : 0)) {
  setGeometry(0, 0, 0, 0);
  TAxes& a = *Axes;
  a.Barwidth = -1;
  a.ShowColor = true;
  a.Showsamplesize = true;
  a.XTick = 6;
  a.YTick = 6;
  a.XTitle = "Predicted";
  a.YTitle = "Observed";
  a.XMin = 0;
  a.YMin = 0;
  a.XMax = 1;
  a.YMax = 1;
  a.TitleFontSize = DefaultTitleFontSize;
  a.LegendFontSize = DefaultLegendFontSize;
  a.ContourLabelFontSize = DefaultLegendFontSize;
  a.AxesFontSize = DefaultAxesFontSize;
  // Captures this, so the destructor has to unhook it.
  a.OnInvalidate = [this] { update(); };
  // Copied at construction: a later change of DefaultOpenZoom does not reach graphs that already
  // exist.
  OnOpenZoom = DefaultOpenZoom;
}

std::function<void(TGraph&)> TGraph::DefaultOpenZoom;

// Axes is destroyed after this body; unhooked, it can no longer call update on a widget being torn
// down.
TGraph::~TGraph() { Axes->OnInvalidate = nullptr; }

void TGraph::paintEvent(QPaintEvent*) {
  QPainter painter(this);
  TQtCanvas canvas(painter);
  DrawGraph(*this, canvas, 0, 0, width(), height());
  // Overlays of the mouse interaction, over the finished picture.
  canvas.Pen.Color = clBlack;
  if (Crosshair) Axes->DrawCrosshair(canvas, DragPoint.X, DragPoint.Y);
  if (Dragging && ZoomMode) Axes->DrawRubberBand(canvas, 1, DragStart, DragPoint);
  // Messages are shown from the event loop, after painting has ended, since a window opened inside
  // a paint event could cause nested painting. The flag keeps repeated paints from queueing more
  // than one call.
  if (!Axes->PendingMessages.empty() && !MessagesQueued) {
    MessagesQueued = true;
    QTimer::singleShot(0, this, [this] { ShowPendingMessages(); });
  }
}

void TGraph::ShowPendingMessages() {
  // Cleared first, so that a paint during the display of these messages can queue the next ones.
  MessagesQueued = false;
  ShowDrawMessages(Axes->TakePendingMessages());
}

void TGraph::ShowValueHint(int x, int y, const std::string& text) {
  if (!Hint) {
    // A tool-tip window may extend beyond the graph and is placed in screen coordinates, yet as a
    // child it is freed with the graph.
    Hint = new QLabel(this, Qt::ToolTip);
    Hint->setMaximumWidth(HintMaxWidth);
    Hint->setWordWrap(true);
  }
  QString s = QString::fromStdString(text);
  s.replace('\r', '\n');
  Hint->setText(s);
  Hint->adjustSize();
  Hint->move(mapToGlobal(QPoint(x, y)));
  Hint->show();
}

void TGraph::HideValueHint() {
  if (Hint) Hint->hide();
}

void TGraph::mousePressEvent(QMouseEvent* event) {
  if (event->button() != Qt::LeftButton) return;
  const int x = static_cast<int>(event->position().x()), y = static_cast<int>(event->position().y());
  if (!ZoomMode) {
    DragPoint.X = Axes->PixelToX(x);
    DragPoint.Y = Axes->PixelToY(y);
    // The data point is converted back to pixels and tested against the plot area; a press outside
    // it shows neither hint nor crosshair.
    const TPoint p{Axes->XToPixel(DragPoint.X), Axes->YToPixel(DragPoint.Y)};
    if (!Axes->PlotRect.Contains(p)) return;
    ReadoutShown = Axes->ReadoutText(DragPoint.X, DragPoint.Y);
    ShowValueHint(x - 2, y - 8, ReadoutShown);
    Crosshair = true;
    update();
  } else if (!Dragging) {
    Dragging = true;
    DragPoint.X = x;
    DragPoint.Y = y;
    DragStart.X = x;
    DragStart.Y = y;
  }
}

void TGraph::mouseMoveEvent(QMouseEvent* event) {
  if (!(Dragging && ZoomMode)) return;
  DragPoint.X = event->position().x();
  DragPoint.Y = event->position().y();
  update();
}

void TGraph::mouseReleaseEvent(QMouseEvent* event) {
  if (event->button() != Qt::LeftButton) return;
  if (!ZoomMode) {
    // update only schedules the paint, so Crosshair is already false when it runs and the lines
    // vanish.
    if (Crosshair) update();
    Crosshair = false;
    ReadoutShown.clear();
    HideValueHint();
    return;
  }
  if (!Dragging) return;
  Dragging = false;
  // Zoom mode lasts for one drag, even one too small to zoom.
  ZoomMode = false;
  unsetCursor();
  update();
  const int a = RoundPixel(DragPoint.X), b = RoundPixel(DragPoint.Y);
  const int sx = RoundPixel(DragStart.X), sy = RoundPixel(DragStart.Y);
  if (std::abs(a - sx) <= SmallestZoomDrag || std::abs(b - sy) <= SmallestZoomDrag) return;
  TAxes& ax = *Axes;
  // Box plots zoom their values only.
  if (ax.GraphKind != gkBoxPlot) {
    // Both ends are converted before either limit is set, as the conversion depends on the current
    // limits.
    const double xmax = ax.PixelToX(std::max(sx, a)), xmin = ax.PixelToX(std::min(sx, a));
    ax.SetXMax(xmax);
    ax.SetXMin(xmin);
  }
  // Pixel rows count downwards, so the upper edge gives the maximum: for a drag from row 40 to row
  // 200, YMax comes from 40 and YMin from 200.
  const double ymax = ax.PixelToY(std::min(sy, b)), ymin = ax.PixelToY(std::max(sy, b));
  ax.SetYMax(ymax);
  ax.SetYMin(ymin);
  Unzoomed = false;
  repaint();
}

void TGraph::SetAlignClient(bool align) {
  AlignedToClient = align;
  if (!parentWidget()) return;
  if (align) {
    parentWidget()->installEventFilter(this);
    // The filter reacts to later resizes only, so the present size is taken over here.
    setGeometry(parentWidget()->rect());
  } else {
    parentWidget()->removeEventFilter(this);
  }
}

bool TGraph::eventFilter(QObject* watched, QEvent* event) {
  if (AlignedToClient && watched == parentWidget() && event->type() == QEvent::Resize)
    setGeometry(parentWidget()->rect());
  return QWidget::eventFilter(watched, event);
}

void TGraph::mouseDoubleClickEvent(QMouseEvent* event) {
  if (event->button() != Qt::LeftButton) return;
  releaseMouse();
  // Cleared before the zoom window opens, so the release that ends the double-click cannot finish
  // a drag.
  Dragging = false;
  if (OnOpenZoom) OnOpenZoom(*this);
}
