// A stand-in for the fleet-management client: it shows one window of the
// client's class with the client's title, records its arguments (see
// args_file.h) and runs until its window is closed, it is killed, or
// KV32_EXIT_AFTER_MS milliseconds have passed. KV32_TITLE replaces the
// title.

#include <X11/Xatom.h>
#include <X11/Xlib.h>
#include <X11/Xutil.h>
#include <poll.h>
#include <unistd.h>

#include <chrono>
#include <climits>
#include <cstdio>
#include <cstdlib>
#include <string>
#include <vector>

#include "sample/args_file.h"
#include "sample/utf8_lines.h"

namespace {

// KV32_TITLE replaces this whenever it is set, even to an empty string, since only a null pointer
// falls back.
constexpr const char* kDefaultTitle = "KORVANDEL™ Fleet Manager";
constexpr const char* kHeading = "KORVANDEL™ client (sample)";

// Replaces the property with 8-bit UTF8_STRING data of exactly text.size() bytes, so no
// terminating NUL is stored.
void SetUtf8Property(Display* display, Window window, const char* name, const std::string& text) {
  XChangeProperty(display, window, XInternAtom(display, name, False),
                  XInternAtom(display, "UTF8_STRING", False), 8, PropModeReplace,
                  reinterpret_cast<const unsigned char*>(text.data()),
                  static_cast<int>(text.size()));
}

void SetIdentity(Display* display, Window window, const std::string& title) {
  SetUtf8Property(display, window, "_NET_WM_NAME", title);
  // Older readers look at WM_NAME; UTF8_STRING keeps the trade mark sign.
  SetUtf8Property(display, window, "WM_NAME", title);

  // XClassHint holds non-const char pointers, so the names live in writable arrays rather than
  // string literals.
  char instance[] = "kv32";
  char class_name[] = "ThunderRT6FormDC";
  XClassHint hint{instance, class_name};
  XSetClassHint(display, window, &hint);

  // The owning process, valid together with the machine it runs on.
  char host[HOST_NAME_MAX + 1] = {};
  // One byte less than the buffer is offered, so the zeroed last byte keeps a truncated name
  // terminated.
  if (gethostname(host, sizeof host - 1) == 0) {
    XChangeProperty(display, window, XA_WM_CLIENT_MACHINE, XA_STRING, 8, PropModeReplace,
                    reinterpret_cast<const unsigned char*>(host),
                    static_cast<int>(std::string(host).size()));
  }
  // Xlib expects format-32 property data as an array of long, even where long is 64 bits, hence
  // long rather than pid_t.
  const long pid = static_cast<long>(getpid());
  XChangeProperty(display, window, XInternAtom(display, "_NET_WM_PID", False), XA_CARDINAL, 32,
                  PropModeReplace, reinterpret_cast<const unsigned char*>(&pid), 1);
}

void DrawLine(Display* display, Window window, GC gc, int y, const std::string& text) {
  // Each 16-bit unit is split into a high byte and a low byte for XChar2b; for example, U+2122
  // becomes 0x21, 0x22.
  std::u16string chars = kv::ToUcs2(text);
  std::vector<XChar2b> glyphs;
  for (const char16_t c : chars) {
    glyphs.push_back(
        XChar2b{static_cast<unsigned char>(c >> 8), static_cast<unsigned char>(c & 0xFF)});
  }
  XDrawString16(display, window, gc, 12, y, glyphs.data(), static_cast<int>(glyphs.size()));
}

void Draw(Display* display, Window window, GC gc, int line_height,
          const std::vector<std::string>& arguments) {
  XClearWindow(display, window);
  // The first baseline is at line_height + 8, the next 6 pixels lower, then one line_height per
  // argument. With line_height 16, that gives 24, 46, 62, 78 and so on.
  int y = line_height + 8;
  DrawLine(display, window, gc, y, kHeading);
  y += line_height + 6;
  DrawLine(display, window, gc, y,
           arguments.empty() ? "No arguments."
                             : "Arguments (" + std::to_string(arguments.size()) + "):");
  for (const std::string& argument : arguments) {
    y += line_height;
    DrawLine(display, window, gc, y, "  " + argument);
  }
}

// Unset, empty, trailing text or negative values give the fallback; for example, "250" gives 250,
// while "250ms" and "-5" give the fallback.
long EnvNumber(const char* name, long fallback) {
  const char* text = std::getenv(name);
  if (text == nullptr || *text == '\0') return fallback;
  char* end = nullptr;
  const long value = std::strtol(text, &end, 10);
  return *end == '\0' && value >= 0 ? value : fallback;
}

}  // namespace

int main(int argc, char** argv) {
  // argv[0] is left out, so only the caller's arguments are recorded and drawn.
  const std::vector<std::string> arguments(argv + 1, argv + argc);
  const std::string args_path = kv::ArgsFilePath();
  // A failed record is reported but does not stop the window from appearing.
  if (!kv::WriteArgsFile(args_path, arguments)) {
    std::fprintf(stderr, "kv32: cannot write %s\n", args_path.c_str());
  }

  Display* display = XOpenDisplay(nullptr);
  if (display == nullptr) {
    std::fprintf(stderr, "kv32: cannot open the display\n");
    return 1;
  }
  const char* title_override = std::getenv("KV32_TITLE");
  const std::string title = title_override != nullptr ? title_override : kDefaultTitle;

  const int screen = DefaultScreen(display);
  // The window height grows by 18 pixels per argument; with two arguments it is 126.
  const unsigned height = 90 + 18 * static_cast<unsigned>(arguments.size());
  const Window window =
      XCreateSimpleWindow(display, RootWindow(display, screen), 80, 80, 520, height, 1,
                          BlackPixel(display, screen), WhitePixel(display, screen));
  SetIdentity(display, window, title);
  Atom delete_window = XInternAtom(display, "WM_DELETE_WINDOW", False);
  // With WM_DELETE_WINDOW registered, closing the window arrives as a ClientMessage handled in the
  // loop below.
  XSetWMProtocols(display, window, &delete_window, 1);
  // Expose drives redraws; StructureNotify delivers the DestroyNotify that also ends the loop.
  XSelectInput(display, window, ExposureMask | StructureNotifyMask);

  // An iso10646-1 font matches the 16-bit glyph indices DrawLine sends. If neither font loads, the
  // GC keeps its default font and line_height stays 16.
  XFontStruct* font =
      XLoadQueryFont(display, "-misc-fixed-medium-r-normal--18-*-*-*-*-*-iso10646-1");
  if (font == nullptr) font = XLoadQueryFont(display, "fixed");
  const GC gc = XCreateGC(display, window, 0, nullptr);
  XSetForeground(display, gc, BlackPixel(display, screen));
  int line_height = 16;
  if (font != nullptr) {
    XSetFont(display, gc, font->fid);
    line_height = font->ascent + font->descent + 2;
  }
  XMapWindow(display, window);
  XFlush(display);

  using Clock = std::chrono::steady_clock;
  // -1 means no deadline; deadline is computed regardless but only read when exit_after_ms >= 0.
  const long exit_after_ms = EnvNumber("KV32_EXIT_AFTER_MS", -1);
  const auto deadline = Clock::now() + std::chrono::milliseconds(exit_after_ms);
  bool running = true;
  while (running) {
    // Every queued event is drained before blocking, because poll only sees the socket and would
    // not wake for events Xlib has already read into its queue.
    while (running && XPending(display) > 0) {
      XEvent event;
      XNextEvent(display, &event);
      // count == 0 marks the last Expose of a burst, so a burst redraws once.
      if (event.type == Expose && event.xexpose.count == 0) {
        Draw(display, window, gc, line_height, arguments);
      } else if (event.type == ClientMessage &&
                 static_cast<Atom>(event.xclient.data.l[0]) == delete_window) {
        running = false;
      } else if (event.type == DestroyNotify) {
        running = false;
      }
    }
    if (!running) break;
    // A timeout of -1 makes poll wait until the connection is readable.
    int timeout = -1;
    if (exit_after_ms >= 0) {
      const auto left =
          std::chrono::duration_cast<std::chrono::milliseconds>(deadline - Clock::now()).count();
      if (left <= 0) break;
      // poll takes an int, so a longer wait is clamped to INT_MAX and the loop rechecks the
      // deadline afterwards.
      timeout = static_cast<int>(left > INT_MAX ? INT_MAX : left);
    }
    pollfd entry{ConnectionNumber(display), POLLIN, 0};
    poll(&entry, 1, timeout);
  }

  // The font and GC are freed, then the window destroyed, all before the display connection
  // closes.
  if (font != nullptr) XFreeFont(display, font);
  XFreeGC(display, gc);
  XDestroyWindow(display, window);
  XCloseDisplay(display);
  return 0;
}
