#pragma once
// The graph control: one graph on a graph page. It owns its graph object
// (Axes) and paints it through DrawGraph, the one drawing entry that also
// serves printing and metafiles. Holding the left button shows a value
// read-out with a crosshair; in zoom mode a left-button drag draws a rubber
// band and zooms to it; a double-click asks for the zoom window.
//
// The crosshair and the band are drawn over the picture in the control's
// own paint and erased by repainting, so no canvas outlives a paint.
// Messages raised while painting are shown once, after the paint.
#include <QWidget>
#include <functional>
#include <memory>
#include <string>

#include "AllDefs.h"
#include "Axes.h"

class TCanvas;
class QLabel;

class TGraph : public QWidget {
  Q_OBJECT
public:
  explicit TGraph(QWidget* parent = nullptr);
  ~TGraph() override;

  TPairValues DragPoint;  // read-out: data point at button-down; zoom: band corner (pixels)
  TPairValues DragStart;  // zoom: corner where the drag began (pixels)
  std::string GraphName;  // identity of special graphs, set by the commands
  // A number no other graph of this run has (from 1): the result log keeps
  // the fit reports copied from this graph under it. A graph's address is
  // no such number, since a new graph may take the place of a freed one.
  const int Serial;
  std::unique_ptr<TAxes> Axes;
  int PageIndex = 0;   // index of this graph among the graphs of its page
  int GroupCount = 0;  // graphs one command made for its groups; 0 for a single graph
  bool ZoomMode = false;
  bool Dragging = false;
  // False once a rubber-band zoom has changed the ranges; the unzoom
  // command sets it again.
  bool Unzoomed = true;
  // Aligned to the whole client area of its parent: the graph then takes
  // position (0, 0) and the parent's size whenever the parent is resized.
  void SetAlignClient(bool align);
  bool AlignClient() const { return AlignedToClient; }
  // Called on a left-button double-click (the zoom window opens on it).
  // A new graph takes DefaultOpenZoom, which the main window installs once.
  std::function<void(TGraph&)> OnOpenZoom;
  static std::function<void(TGraph&)> DefaultOpenZoom;

  // Redraws the graph at once (not at the next paint), so that whatever the
  // drawing computes is current when this returns.
  void Refresh() { repaint(); }

  // The read-out text shown now; empty when none.
  const std::string& Readout() const { return ReadoutShown; }
  bool CrosshairShown() const { return Crosshair; }

protected:
  void paintEvent(QPaintEvent* event) override;
  void mousePressEvent(QMouseEvent* event) override;
  void mouseMoveEvent(QMouseEvent* event) override;
  void mouseReleaseEvent(QMouseEvent* event) override;
  void mouseDoubleClickEvent(QMouseEvent* event) override;
  bool eventFilter(QObject* watched, QEvent* event) override;

private:
  void ShowPendingMessages();
  void ShowValueHint(int x, int y, const std::string& text);
  void HideValueHint();
  bool AlignedToClient = false;
  bool Crosshair = false;
  bool MessagesQueued = false;
  std::string ReadoutShown;
  QLabel* Hint = nullptr;
};

// Draws the graph's graph object into the rectangle of any canvas (screen,
// printer, bitmap or metafile) with the canvas font "Arial".
void DrawGraph(TGraph& graph, TCanvas& canvas, int left, int top, int width, int height);
