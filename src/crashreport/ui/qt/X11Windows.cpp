/*
 * Asks the X server about another process's windows over one connection, opened in the constructor
 * and closed in the destructor. Without a display Connection stays null, and the public queries
 * check it before sending anything. Windows are matched by WindowPid, which reads its property
 * through Atom and Property32; ProcessWindowsRect builds on ProcessWindows and WindowRect. Windows
 * can vanish between two requests, so a null reply is an ordinary answer, and each reply received
 * must be freed.
 */
#include "ui/qt/X11Windows.h"

#include <xcb/xcb.h>
#include <xcb/xfixes.h>

#include <cstdlib>
#include <cstring>

namespace crashreport {

TX11Windows::TX11Windows() {
  if (!std::getenv("DISPLAY")) return;
  int screenNumber = 0;
  xcb_connection_t* c = xcb_connect(nullptr, &screenNumber);
  // xcb_connect reports failure through an error state on a non-null object, which still has to be
  // disconnected.
  if (!c || xcb_connection_has_error(c)) {
    if (c) xcb_disconnect(c);
    return;
  }
  xcb_screen_iterator_t it = xcb_setup_roots_iterator(xcb_get_setup(c));
  // Walks to the screen that the display string names: for ":0.1" screenNumber is 1 and the loop
  // takes one step.
  for (int i = 0; i < screenNumber && it.rem; ++i) xcb_screen_next(&it);
  if (!it.rem) {
    xcb_disconnect(c);
    return;
  }
  // Both members are set only after all checks, so a non-null Connection implies a valid Root.
  Root = it.data->root;
  Connection = c;
}

TX11Windows::~TX11Windows() {
  if (Connection) xcb_disconnect(Connection);
}

uint32_t TX11Windows::Atom(const char* name) {
  // The argument 1 asks for existing atoms only: a name nobody has registered gives 0, which
  // Property32 turns into an empty list. Connection must not be null here.
  xcb_intern_atom_reply_t* reply =
      xcb_intern_atom_reply(Connection, xcb_intern_atom(Connection, 1, static_cast<uint16_t>(std::strlen(name)), name), nullptr);
  if (!reply) return 0;
  const uint32_t atom = reply->atom;
  std::free(reply);
  return atom;
}

namespace {

// A property of 32-bit items; at most `limit` of them.
std::vector<uint32_t> Property32(xcb_connection_t* c, TXWindow window, uint32_t atom, uint32_t type, uint32_t limit) {
  std::vector<uint32_t> values;
  if (!atom) return values;
  xcb_get_property_reply_t* reply =
      xcb_get_property_reply(c, xcb_get_property(c, 0, window, atom, type, 0, limit), nullptr);
  if (!reply) return values;
  // A property that is not set comes back with format 0 and so yields no values.
  if (reply->format == 32) {
    const auto* data = static_cast<const uint32_t*>(xcb_get_property_value(reply));
    // The length is in bytes: 8 bytes are two items.
    const int count = xcb_get_property_value_length(reply) / 4;
    values.assign(data, data + count);
  }
  std::free(reply);
  return values;
}

}  // namespace

int TX11Windows::WindowPid(TXWindow window) {
  if (!Connection || !window) return 0;
  const std::vector<uint32_t> pid = Property32(Connection, window, Atom("_NET_WM_PID"), XCB_ATOM_CARDINAL, 1);
  return pid.empty() ? 0 : static_cast<int>(pid[0]);
}

std::vector<TXWindow> TX11Windows::ProcessWindows(int pid, bool visibleOnly) {
  std::vector<TXWindow> windows;
  // A pid of 0 must not get through, since WindowPid gives 0 for windows without the property and
  // they would all match.
  if (!Connection || pid <= 0) return windows;
  // The window manager's list of client windows; the root's children
  // without a manager.
  std::vector<uint32_t> candidates = Property32(Connection, Root, Atom("_NET_CLIENT_LIST"), XCB_ATOM_WINDOW, 4096);
  if (candidates.empty()) {
    xcb_query_tree_reply_t* tree = xcb_query_tree_reply(Connection, xcb_query_tree(Connection, Root), nullptr);
    if (tree) {
      const xcb_window_t* children = xcb_query_tree_children(tree);
      candidates.assign(children, children + xcb_query_tree_children_length(tree));
      std::free(tree);
    }
  }
  for (uint32_t w : candidates) {
    if (WindowPid(w) != pid) continue;
    if (visibleOnly) {
      xcb_get_window_attributes_reply_t* a =
          xcb_get_window_attributes_reply(Connection, xcb_get_window_attributes(Connection, w), nullptr);
      const bool viewable = a && a->map_state == XCB_MAP_STATE_VIEWABLE;
      // The reply is null when the window went away after the listing; free accepts that, and the
      // window counts as not viewable.
      std::free(a);
      if (!viewable) continue;
    }
    windows.push_back(w);
  }
  return windows;
}

int TX11Windows::ClosePopups(int pid) {
  if (!Connection || pid <= 0) return 0;
  xcb_query_tree_reply_t* tree = xcb_query_tree_reply(Connection, xcb_query_tree(Connection, Root), nullptr);
  if (!tree) return 0;
  const xcb_window_t* children = xcb_query_tree_children(tree);
  // Copied because the children lie inside the reply, which is freed on the next line.
  const std::vector<TXWindow> all(children, children + xcb_query_tree_children_length(tree));
  std::free(tree);
  int closed = 0;
  for (TXWindow w : all) {
    xcb_get_window_attributes_reply_t* a =
        xcb_get_window_attributes_reply(Connection, xcb_get_window_attributes(Connection, w), nullptr);
    const bool popup = a && a->override_redirect && a->map_state == XCB_MAP_STATE_VIEWABLE;
    std::free(a);
    if (!popup || WindowPid(w) != pid) continue;
    // This only queues the request. The focus query after the loop, whose answer is thrown away,
    // sends the queue and waits until the server has worked through it.
    xcb_unmap_window(Connection, w);
    ++closed;
  }
  // Done before the dialog waits for its user.
  if (closed) std::free(xcb_get_input_focus_reply(Connection, xcb_get_input_focus(Connection), nullptr));
  return closed;
}

TXWindow TX11Windows::ActiveWindow() {
  if (!Connection) return 0;
  const std::vector<uint32_t> active = Property32(Connection, Root, Atom("_NET_ACTIVE_WINDOW"), XCB_ATOM_WINDOW, 1);
  return active.empty() ? 0 : active[0];
}

TXWindow TX11Windows::FocusWindow() {
  if (!Connection) return 0;
  xcb_get_input_focus_reply_t* reply = xcb_get_input_focus_reply(Connection, xcb_get_input_focus(Connection), nullptr);
  if (!reply) return 0;
  const TXWindow focus = reply->focus;
  std::free(reply);
  // "No focus", "focus follows the pointer" and the root itself name no program's window, so they
  // all become 0.
  return focus == XCB_NONE || focus == XCB_INPUT_FOCUS_POINTER_ROOT || focus == Root ? 0 : focus;
}

QRect TX11Windows::WindowRect(TXWindow window) {
  if (!Connection || !window) return {};
  xcb_get_geometry_reply_t* g = xcb_get_geometry_reply(Connection, xcb_get_geometry(Connection, window), nullptr);
  if (!g) return {};
  // The geometry's own position is relative to the parent, often a window manager's frame, so the
  // window's corner (0, 0) is translated to the root instead. Only width and height come from the
  // geometry.
  xcb_translate_coordinates_reply_t* t =
      xcb_translate_coordinates_reply(Connection, xcb_translate_coordinates(Connection, window, Root, 0, 0), nullptr);
  QRect rect;
  if (t) rect = QRect(t->dst_x, t->dst_y, g->width, g->height);
  std::free(t);
  std::free(g);
  return rect;
}

QRect TX11Windows::ProcessWindowsRect(int pid) {
  QRect all;
  // An empty rectangle leaves the union unchanged, so neither the start value nor a vanished
  // window distorts the result.
  for (TXWindow w : ProcessWindows(pid)) all = all.united(WindowRect(w));
  return all;
}

QImage TX11Windows::CursorImage(QPoint& hotSpot) {
  if (!Connection) return {};
  const xcb_query_extension_reply_t* extension = xcb_get_extension_data(Connection, &xcb_xfixes_id);
  if (!extension || !extension->present) return {};
  // The extension answers nothing before its version was asked.
  if (xcb_xfixes_query_version_reply_t* version =
          xcb_xfixes_query_version_reply(Connection, xcb_xfixes_query_version(Connection, 4, 0), nullptr))
    std::free(version);
  else
    return {};
  xcb_xfixes_get_cursor_image_reply_t* reply =
      xcb_xfixes_get_cursor_image_reply(Connection, xcb_xfixes_get_cursor_image(Connection), nullptr);
  if (!reply) return {};
  QImage image;
  // The size limit is tested before the product: at most 512 * 512 = 262144 pixels, which fits an
  // int. If a test fails, the image stays null and hotSpot is not touched.
  const int width = reply->width, height = reply->height;
  constexpr int MaxCursorSide = 512;  // far beyond any pointer; guards a server's nonsense
  if (width > 0 && height > 0 && width <= MaxCursorSide && height <= MaxCursorSide &&
      xcb_xfixes_get_cursor_image_cursor_image_length(reply) >= width * height) {
    // Premultiplied ARGB, one 32-bit word a pixel, row after row.
    const uint32_t* pixels = xcb_xfixes_get_cursor_image_cursor_image(reply);
    image = QImage(width, height, QImage::Format_ARGB32_Premultiplied);
    for (int y = 0; y < height; ++y)
      std::memcpy(image.scanLine(y), pixels + static_cast<size_t>(y) * width, static_cast<size_t>(width) * 4);
    hotSpot = QPoint(reply->xhot, reply->yhot);
  }
  // The rows were copied into the image's own memory, so the reply can go.
  std::free(reply);
  return image;
}

}  // namespace crashreport
