#ifndef KV_TESTS_APP_MESSAGE_BOX_FINDER_H_
#define KV_TESTS_APP_MESSAGE_BOX_FINDER_H_

#include <X11/Xatom.h>
#include <X11/Xlib.h>

#include <chrono>
#include <string>
#include <thread>

namespace kv {

namespace box_finder_detail {

// A window property's bytes ("" when the window has none).
inline std::string Property(Display* display, Window window, Atom name, Atom type) {
  Atom actual = 0;
  int format = 0;
  unsigned long count = 0, left = 0;
  unsigned char* data = nullptr;
  if (XGetWindowProperty(display, window, name, 0, 4096, False, type, &actual, &format, &count,
                         &left, &data) != Success ||
      data == nullptr) {
    return {};
  }
  const std::size_t bytes = count * static_cast<std::size_t>(format == 32   ? sizeof(long)
                                                             : format == 16 ? 2
                                                                            : 1);
  std::string out(reinterpret_cast<const char*>(data), bytes);
  XFree(data);
  return out;
}

inline bool IsVisibleDialog(Display* display, Window window, const std::string& title) {
  XWindowAttributes attributes{};
  if (XGetWindowAttributes(display, window, &attributes) == 0 ||
      attributes.map_state != IsViewable) {
    return false;
  }
  if (Property(display, window, XInternAtom(display, "_NET_WM_NAME", False),
               XInternAtom(display, "UTF8_STRING", False)) != title) {
    return false;
  }
  const std::string types =
      Property(display, window, XInternAtom(display, "_NET_WM_WINDOW_TYPE", False), XA_ATOM);
  const Atom dialog = XInternAtom(display, "_NET_WM_WINDOW_TYPE_DIALOG", False);
  for (std::size_t at = 0; at + sizeof(long) <= types.size(); at += sizeof(long)) {
    long atom = 0;
    types.copy(reinterpret_cast<char*>(&atom), sizeof atom, at);
    if (static_cast<Atom>(atom) == dialog) return true;
  }
  return false;
}

// Windows vanish while the tree is read; their errors mean nothing here.
inline int IgnoreXError(Display*, XErrorEvent*) { return 0; }

}  // namespace box_finder_detail

// Whether a visible dialog window titled exactly `title` shows up on
// `display_name` and holds the keyboard focus within `timeout_ms`. Only
// dialogs count: the progress window carries the application title too.
// With the focus there, keys pressed next go to the box.
inline bool MessageBoxAppears(const std::string& display_name, const std::string& title,
                              int timeout_ms) {
  Display* display = XOpenDisplay(display_name.c_str());
  if (display == nullptr) return false;
  const auto previous_handler = XSetErrorHandler(box_finder_detail::IgnoreXError);
  const auto until = std::chrono::steady_clock::now() + std::chrono::milliseconds(timeout_ms);
  bool found = false;
  while (!found && std::chrono::steady_clock::now() < until) {
    Window root = 0, parent = 0;
    Window* children = nullptr;
    unsigned count = 0;
    if (XQueryTree(display, DefaultRootWindow(display), &root, &parent, &children, &count) != 0) {
      for (unsigned i = 0; i < count && !found; ++i) {
        Window focus = 0;
        int revert = 0;
        XGetInputFocus(display, &focus, &revert);
        found =
            focus == children[i] && box_finder_detail::IsVisibleDialog(display, children[i], title);
      }
      if (children != nullptr) XFree(children);
    }
    if (!found) std::this_thread::sleep_for(std::chrono::milliseconds(20));
  }
  XCloseDisplay(display);
  XSetErrorHandler(previous_handler);
  return found;
}

}  // namespace kv

#endif  // KV_TESTS_APP_MESSAGE_BOX_FINDER_H_
