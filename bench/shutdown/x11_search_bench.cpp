// The window search on a real display: one search for the client among a
// desktop's top-level windows, measured against the yardstick of a single
// round trip to the same display server. The ratio is the number of waits
// for the server a search costs, whatever the machine; it should stay a few
// however many windows are open.
//
// usage: x11_search_bench [runs=31]   (under a display, e.g. scripts/lib/with-display.sh)
#include <X11/Xatom.h>
#include <X11/Xlib.h>
#include <X11/Xutil.h>

#include <algorithm>
#include <cstdio>
#include <cstdlib>
#include <string>
#include <vector>

#include "launcher/running_instances.h"
#include "platform/x11/x11_window_system.h"
#include "bench/support/timing.h"

namespace {

using kv::bench::Clock;
using kv::bench::Median;
using kv::bench::SecondsSince;

// Top-level windows as applications leave them: a title and a class each.
void OpenWindows(Display* display, int count, std::vector<Window>& opened) {
  const Atom net_wm_name = XInternAtom(display, "_NET_WM_NAME", False);
  const Atom utf8 = XInternAtom(display, "UTF8_STRING", False);
  for (int i = 0; i < count; ++i) {
    const Window w = XCreateSimpleWindow(display, DefaultRootWindow(display), 0, 0, 10, 10, 0, 0, 0);
    const std::string title = "Document " + std::to_string(opened.size()) + " - Editor";
    XChangeProperty(display, w, net_wm_name, utf8, 8, PropModeReplace,
                    reinterpret_cast<const unsigned char*>(title.data()),
                    static_cast<int>(title.size()));
    XClassHint hint{const_cast<char*>("editor"), const_cast<char*>("EditorWindow")};
    XSetClassHint(display, w, &hint);
    opened.push_back(w);
  }
  XSync(display, False);
}

}  // namespace

int main(int argc, char** argv) {
  const int runs = std::max(argc > 1 ? std::atoi(argv[1]) : 31, 1);
  Display* desktop = XOpenDisplay(nullptr);
  if (desktop == nullptr) {
    std::fprintf(stderr, "no display\n");
    return 2;
  }
  kv::X11WindowSystem windows;
  Display* own = XOpenDisplay(nullptr);

  std::printf("medians of %d runs; ratio: the search in round trips to the display server\n", runs);
  std::printf("%-36s %12s %12s %9s\n", "", "search", "round trip", "ratio");
  std::vector<Window> opened;
  for (const int total : {0, 50, 500}) {
    OpenWindows(desktop, total - static_cast<int>(opened.size()), opened);
    std::vector<double> search, trip;
    for (int i = 0; i < runs; ++i) {
      auto start = Clock::now();
      kv::FindWindowLike(windows, 0, kv::kClientTitlePattern, kv::kClientWindowClass);
      search.push_back(SecondsSince(start) * 1e6);
      start = Clock::now();
      XSync(own, False);
      trip.push_back(SecondsSince(start) * 1e6);
    }
    const double s = Median(search), t = Median(trip);
    std::printf("search among %3d other windows      %9.1f us %9.1f us %8.1fx\n", total, s, t,
                s / t);
  }
  for (const Window w : opened) XDestroyWindow(desktop, w);
  XCloseDisplay(own);
  XCloseDisplay(desktop);
  return 0;
}
