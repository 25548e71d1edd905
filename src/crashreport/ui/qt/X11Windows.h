#pragma once
// The crashed program's windows as the X server knows them: the helper is
// another process, so it finds them by their _NET_WM_PID. Used by the
// keep-in-front timer and the screenshot. Every function answers "none"
// when there is no X display (Wayland, offscreen, a console).
#include <QImage>
#include <QRect>

#include <cstdint>
#include <vector>

struct xcb_connection_t;

namespace crashreport {

using TXWindow = uint32_t;

class TX11Windows {
public:
  TX11Windows();  // connects to $DISPLAY
  ~TX11Windows();
  TX11Windows(const TX11Windows&) = delete;
  TX11Windows& operator=(const TX11Windows&) = delete;
  bool Connected() const { return Connection != nullptr; }
  // The managed top-level windows whose _NET_WM_PID is pid (visible only).
  std::vector<TXWindow> ProcessWindows(int pid, bool visibleOnly = true);
  // Unmaps the process's open popups (menus, drop-down lists, context
  // menus: its mapped windows that bypass the window manager). A popup
  // holds the pointer and keyboard grabs of its process, which end when
  // it is unmapped; a crashed or frozen process never lets them go, and
  // the whole display would take no input. The number unmapped.
  int ClosePopups(int pid);
  TXWindow ActiveWindow();  // _NET_ACTIVE_WINDOW, 0 when none
  TXWindow FocusWindow();   // the window with the keyboard focus, 0 when none
  int WindowPid(TXWindow window);  // 0 when unknown
  QRect WindowRect(TXWindow window);  // in root coordinates; empty when gone
  // The smallest rectangle around the process's visible windows.
  QRect ProcessWindowsRect(int pid);
  // The pointer's picture as the X server shows it (XFixes), with its hot
  // spot; a null image without the extension or for an absurd size.
  QImage CursorImage(QPoint& hotSpot);

private:
  ::xcb_connection_t* Connection = nullptr;
  TXWindow Root = 0;
  uint32_t Atom(const char* name);
};

}  // namespace crashreport
