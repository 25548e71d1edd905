#pragma once
// Takes the crash screenshot: the area around the crashed program's
// visible windows, widened to whole monitors (or the whole desktop), with
// the focused window framed twice in red and the pointer drawn in.
// Platforms that give no screenshot (Wayland) give none: empty pixels.
#include <QImage>
#include <QRect>

#include "ui/ScreenshotPng.h"

namespace crashreport {

struct TScreenshotRequest {
  QRect WindowsArea;  // the program's visible windows; empty: the desktop
  QRect FocusRect;    // the window that had the focus, in screen pixels; empty: none
  QPoint Cursor{-1, -1};
  // The pointer's picture and its hot spot; a plain arrow when null.
  QImage CursorImage;
  QPoint CursorHotSpot;
  bool ForegroundOnly = false;  // SendFlags 0x20: WindowsArea is that window
};

// The request for a program's windows as the X server shows them now:
// its visible windows (or, foregroundOnly, the active window), the focus
// window and the pointer. Empty areas without an X display.
TScreenshotRequest RequestForProcess(int pid, bool foregroundOnly);

// The monitors nearest to the area's corners span the result.
QRect MonitorsBoundingRect(const QRect& area);
// False when the platform gives no picture.
bool CaptureScreenshot(const TScreenshotRequest& request, TCapturedPixels& pixels);

}  // namespace crashreport
