#ifndef KV_TESTS_APP_LOOKALIKE_WINDOW_H_
#define KV_TESTS_APP_LOOKALIKE_WINDOW_H_

#include <X11/Xatom.h>
#include <X11/Xlib.h>
#include <X11/Xutil.h>
#include <unistd.h>

#include <string>

#include "platform/x11/sample_client.h"

namespace kv {

// A process of its own showing one top-level window with `title` and the
// window class `class_name` (and its process id on the window, as the
// client does). Returns the process once the window is mapped, -1 when
// it could not be shown. A separate process, so that a wrong shutdown
// kills it rather than the test.
inline pid_t StartLookalikeWindow(const std::string& display_name, const std::string& title,
                                  const std::string& class_name) {
  int ready[2];
  if (pipe(ready) != 0) return -1;
  const pid_t child = fork();
  if (child == 0) {
    close(ready[0]);
    Display* display = XOpenDisplay(display_name.c_str());
    if (display == nullptr) _exit(1);
    const Window window = XCreateSimpleWindow(display, DefaultRootWindow(display), 10, 10, 200, 60,
                                              0, 0, WhitePixel(display, 0));
    const Atom utf8 = XInternAtom(display, "UTF8_STRING", False);
    for (const char* name : {"_NET_WM_NAME", "WM_NAME"}) {
      XChangeProperty(display, window, XInternAtom(display, name, False), utf8, 8, PropModeReplace,
                      reinterpret_cast<const unsigned char*>(title.data()),
                      static_cast<int>(title.size()));
    }
    std::string instance = "lookalike";
    std::string klass = class_name;
    XClassHint hint{instance.data(), klass.data()};
    XSetClassHint(display, window, &hint);
    const long pid = static_cast<long>(getpid());
    XChangeProperty(display, window, XInternAtom(display, "_NET_WM_PID", False), XA_CARDINAL, 32,
                    PropModeReplace, reinterpret_cast<const unsigned char*>(&pid), 1);
    XMapWindow(display, window);
    XSync(display, False);
    const char ok = 1;
    if (write(ready[1], &ok, 1) != 1) _exit(1);
    close(ready[1]);
    for (;;) pause();
  }
  close(ready[1]);
  char ok = 0;
  const bool shown = read(ready[0], &ok, 1) == 1;
  close(ready[0]);
  if (!shown) {
    EndChild(child);
    return -1;
  }
  return child;
}

}  // namespace kv

#endif  // KV_TESTS_APP_LOOKALIKE_WINDOW_H_
