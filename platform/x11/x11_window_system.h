#ifndef KV_PLATFORM_X11_X11_WINDOW_SYSTEM_H_
#define KV_PLATFORM_X11_X11_WINDOW_SYSTEM_H_

#include <memory>
#include <string>

#include "platform/window_system.h"

// Xlib's connection type, declared as Xlib declares it.
struct _XDisplay;

namespace kv {

// The X11 desktop's window tree and the Linux processes behind it.
//
// The desktop's children are the top-level client windows, top of the
// stacking order first: under a window manager that is each frame's client
// (the window carrying WM_STATE), without one the root's children
// themselves. Deeper levels are the plain window tree. A window's owner is
// the process named by its _NET_WM_PID. Without a display there are no
// windows, which is not an error.
//
// A walk of the desktop's children reads them all when it begins, a tree
// level at a time with each level's requests sent together: a few waits for
// the display server in all, not several for every window. The titles and
// classes it reports are the windows' own as they were then.
//
// Processes open only when they belong to the calling user (real and
// effective user id); terminating is SIGKILL.
class X11WindowSystem : public WindowSystem {
 public:
  // A connection of its own; `display_name` empty: the DISPLAY environment
  // variable.
  explicit X11WindowSystem(const std::string& display_name = "");
  // Over a connection the caller owns and keeps open for this object's
  // lifetime (a toolkit's own): no second connection is set up, and the
  // connection is left open at the end. Null: no windows.
  explicit X11WindowSystem(_XDisplay* borrowed);
  ~X11WindowSystem() override;
  X11WindowSystem(const X11WindowSystem&) = delete;
  X11WindowSystem& operator=(const X11WindowSystem&) = delete;

  WindowHandle DesktopWindow() override;
  WindowHandle FirstChild(WindowHandle parent) override;
  WindowHandle NextSibling(WindowHandle window) override;
  std::string WindowTitle(WindowHandle window) override;
  std::string ClassName(WindowHandle window) override;
  ProcessId WindowProcessId(WindowHandle window) override;
  std::unique_ptr<ProcessHandle> OpenProcess(ProcessId process) override;

 private:
  struct Connection;
  std::unique_ptr<Connection> connection_;
};

}  // namespace kv

#endif  // KV_PLATFORM_X11_X11_WINDOW_SYSTEM_H_
