/*
 * Builds the crash screenshot in two steps: RequestForProcess records where the windows, focus and
 * pointer are, and CaptureScreenshot grabs the matching area and draws the marks over it. Request
 * positions are in screen coordinates, so each mark is shifted by the area's top-left corner
 * before it is drawn.
 */
#include "ui/qt/ScreenCapture.h"

#include <QGuiApplication>
#include <QImage>
#include <QPainter>
#include <QPixmap>
#include <QPolygon>
#include <QCursor>
#include <QScreen>

#include "ui/qt/X11Windows.h"

namespace crashreport {

namespace {

// Compares squared distances from the point to each screen's rectangle, zero when inside. For a
// screen ending at x = 1919, a point at 2000 on its rows is 81 away, so 6561. Ties keep the
// earlier screen; the result is null if there is no screen.
QScreen* NearestScreen(QPoint point) {
  QScreen* best = QGuiApplication::primaryScreen();
  long bestDistance = -1;
  for (QScreen* s : QGuiApplication::screens()) {
    const QRect g = s->geometry();
    const long dx = point.x() < g.left() ? g.left() - point.x() : point.x() > g.right() ? point.x() - g.right() : 0;
    const long dy = point.y() < g.top() ? g.top() - point.y() : point.y() > g.bottom() ? point.y() - g.bottom() : 0;
    const long d = dx * dx + dy * dy;
    if (bestDistance < 0 || d < bestDistance) {
      bestDistance = d;
      best = s;
    }
  }
  return best;
}

}  // namespace

TScreenshotRequest RequestForProcess(int pid, bool foregroundOnly) {
  TScreenshotRequest request;
  request.ForegroundOnly = foregroundOnly;
  TX11Windows x;
  if (x.Connected()) {
    request.WindowsArea = foregroundOnly ? x.WindowRect(x.ActiveWindow()) : x.ProcessWindowsRect(pid);
    request.FocusRect = x.WindowRect(x.FocusWindow());
    request.CursorImage = x.CursorImage(request.CursorHotSpot);
  }
  // Asked of Qt, so the position is filled in even when the X connection failed.
  request.Cursor = QCursor::pos();
  return request;
}

QRect MonitorsBoundingRect(const QRect& area) {
  QScreen* first = NearestScreen(area.topLeft());
  QScreen* second = NearestScreen(area.bottomRight());
  if (!first || !second) return area;
  // With two 1920 x 1080 monitors side by side, an area from x 1800 to 2000 widens to 0 to 3839.
  return QRect(first->geometry().topLeft(), second->geometry().bottomRight());
}

bool CaptureScreenshot(const TScreenshotRequest& request, TCapturedPixels& pixels) {
  if (QGuiApplication::platformName().startsWith("wayland")) return false;
  QScreen* primary = QGuiApplication::primaryScreen();
  if (!primary) return false;
  QRect area;
  // A single foreground window is taken at its own size, not widened to monitors.
  if (request.ForegroundOnly && !request.WindowsArea.isEmpty()) area = request.WindowsArea;
  else if (!request.WindowsArea.isEmpty()) area = MonitorsBoundingRect(request.WindowsArea);
  else area = primary->virtualGeometry();
  // The root window covers every monitor: one grab of the area.
  const QPixmap grab = primary->grabWindow(0, area.x() - primary->geometry().x(), area.y() - primary->geometry().y(),
                                           std::max(1, area.width()), std::max(1, area.height()));
  pixels = TCapturedPixels::Black(area.width(), area.height());
  // Stride wide rather than Width, because the copy loop at the end reads Stride pixels from each
  // row.
  QImage image(pixels.Stride, pixels.Height, QImage::Format_RGB32);
  image.fill(Qt::black);
  {
    // The painter's block ends before the rows are read, so the drawing is complete by then.
    QPainter p(&image);
    if (!grab.isNull()) p.drawPixmap(0, 0, grab);
    if (!request.FocusRect.isEmpty()) {
      const QRect r = request.FocusRect.translated(-area.topLeft());
      p.setPen(QColor(255, 0, 0));
      p.setBrush(Qt::NoBrush);
      // A one-pixel pen draws one pixel past the rectangle's width, hence the -1: a window 100
      // wide gets columns 0 and 99, the inner frame 1 and 98.
      p.drawRect(r.adjusted(0, 0, -1, -1));
      p.drawRect(r.adjusted(1, 1, -2, -2));
    }
    // A negative x, as in the default -1, means no pointer is drawn.
    if (request.Cursor.x() >= 0 && !request.CursorImage.isNull()) {
      // The pointer as the screen shows it, its hot spot on the position.
      p.drawImage(request.Cursor - area.topLeft() - request.CursorHotSpot, request.CursorImage);
    } else if (request.Cursor.x() >= 0) {
      // A plain arrow, 32 x 32 cell, hot spot at its tip.
      const QPoint at = request.Cursor - area.topLeft();
      QPolygon arrow;
      arrow << at << at + QPoint(0, 17) << at + QPoint(4, 13) << at + QPoint(7, 20) << at + QPoint(9, 19)
            << at + QPoint(6, 12) << at + QPoint(12, 12);
      p.setPen(Qt::black);
      p.setBrush(Qt::white);
      p.drawPolygon(arrow);
    }
  }
  for (int y = 0; y < pixels.Height; ++y) {
    const QRgb* line = reinterpret_cast<const QRgb*>(image.constScanLine(y));
    // Format_RGB32 keeps 0xFF in the top byte; the mask turns a red 0xFFFF0000 into 0xFF0000.
    for (int x = 0; x < pixels.Stride; ++x) pixels.Rgb[static_cast<size_t>(y) * pixels.Stride + x] = line[x] & 0xFFFFFF;
  }
  return true;
}

}  // namespace crashreport
