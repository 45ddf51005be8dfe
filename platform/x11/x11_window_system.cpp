#include "platform/x11/x11_window_system.h"

#include <X11/Xatom.h>
#include <X11/Xlib.h>
#include <X11/Xutil.h>
#include <poll.h>
#include <signal.h>
#include <sys/syscall.h>
#include <sys/types.h>
#include <unistd.h>

#include <cerrno>
#include <chrono>
#include <climits>
#include <deque>
#include <fstream>
#include <iterator>
#include <mutex>
#include <set>
#include <sstream>
#include <thread>
#include <vector>

#include "platform/x11/os_error.h"

namespace kv {
namespace {

// Windows can vanish between listing and reading them; the resulting X
// errors on our own connections are expected and must not end the process
// (Xlib's default handler exits).
std::mutex g_error_mutex;
std::set<Display*> g_our_displays;
XErrorHandler g_previous_handler = nullptr;
bool g_handler_installed = false;

int IgnoreErrorsOnOurDisplays(Display* display, XErrorEvent* event) {
  {
    std::lock_guard<std::mutex> lock(g_error_mutex);
    if (g_our_displays.count(display) != 0) return 0;
  }
  return g_previous_handler != nullptr ? g_previous_handler(display, event) : 0;
}

void Adopt(Display* display) {
  std::lock_guard<std::mutex> lock(g_error_mutex);
  g_our_displays.insert(display);
  if (!g_handler_installed) {
    g_previous_handler = XSetErrorHandler(IgnoreErrorsOnOurDisplays);
    g_handler_installed = true;
  }
}

void Release(Display* display) {
  std::lock_guard<std::mutex> lock(g_error_mutex);
  g_our_displays.erase(display);
}

std::string Latin1ToUtf8(const std::string& text) {
  std::string out;
  out.reserve(text.size());
  for (const char ch : text) {
    const auto c = static_cast<unsigned char>(ch);
    if (c < 0x80) {
      out.push_back(ch);
    } else {
      out.push_back(static_cast<char>(0xC0 | (c >> 6)));
      out.push_back(static_cast<char>(0x80 | (c & 0x3F)));
    }
  }
  return out;
}

struct Property {
  Atom type = None;
  int format = 0;
  unsigned long items = 0;
  std::string bytes;                  // format 8 only
  std::vector<unsigned long> values;  // format 32 only
};

// ---------------------------------------------------------------------------
// Processes

// Process descriptors pin one process, so a number reused after it ended
// can never be hit. Called directly: not every C library wraps them.
int OpenProcessDescriptor(pid_t pid) { return static_cast<int>(syscall(SYS_pidfd_open, pid, 0u)); }

int SignalProcessDescriptor(int pidfd, int signal_number) {
  return static_cast<int>(syscall(SYS_pidfd_send_signal, pidfd, signal_number, nullptr, 0u));
}

struct ProcessUser {
  bool known = false;
  uid_t real = 0;
  uid_t effective = 0;
};

ProcessUser ReadProcessUser(pid_t pid) {
  std::ifstream status("/proc/" + std::to_string(pid) + "/status");
  std::string line;
  while (std::getline(status, line)) {
    if (line.rfind("Uid:", 0) != 0) continue;
    std::istringstream fields(line.substr(4));
    unsigned long real = 0;
    unsigned long effective = 0;
    if (fields >> real >> effective) {
      return ProcessUser{true, static_cast<uid_t>(real), static_cast<uid_t>(effective)};
    }
  }
  return {};
}

// Gone, or ended and waiting to be reaped by its parent.
bool ProcessEnded(pid_t pid) {
  std::ifstream stat("/proc/" + std::to_string(pid) + "/stat");
  std::string text;
  if (!std::getline(stat, text)) return true;
  const auto name_end = text.rfind(')');
  if (name_end == std::string::npos || name_end + 2 >= text.size()) return true;
  const char state = text[name_end + 2];
  return state == 'Z' || state == 'X';
}

class LinuxProcessHandle : public ProcessHandle {
 public:
  // `pidfd` is -1 on kernels without process descriptors. `ended`: the
  // process was gone already when opened.
  LinuxProcessHandle(pid_t pid, int pidfd, bool ended) : pid_(pid), pidfd_(pidfd), ended_(ended) {}
  ~LinuxProcessHandle() override { Close(); }

  bool Terminate(std::uint32_t /*exit_code*/) override {
    if (!open_) return false;
    if (ended_) return true;
    // SIGKILL cannot carry an exit code; the process ends as killed.
    const int result = pidfd_ >= 0 ? SignalProcessDescriptor(pidfd_, SIGKILL) : kill(pid_, SIGKILL);
    // A process that has ended already is as stopped as a killed one.
    return result == 0 || errno == ESRCH;
  }

  bool WaitGone(std::int32_t timeout_ms) override {
    if (!open_) return false;
    if (ended_) return true;
    using Clock = std::chrono::steady_clock;
    const auto deadline = Clock::now() + std::chrono::milliseconds(timeout_ms < 0 ? 0 : timeout_ms);
    for (;;) {
      const auto left =
          std::chrono::duration_cast<std::chrono::milliseconds>(deadline - Clock::now());
      if (pidfd_ >= 0) {
        pollfd entry{pidfd_, POLLIN, 0};
        const int ready = poll(&entry, 1, left.count() > 0 ? static_cast<int>(left.count()) : 0);
        if (ready > 0) return true;
        if (ready < 0 && errno != EINTR) RaiseOsError(errno, "poll");
        if (ready == 0) return false;
      } else {
        if (ProcessEnded(pid_)) return true;
        if (left.count() <= 0) return false;
        std::this_thread::sleep_for(std::chrono::milliseconds(5));
      }
    }
  }

  void Close() override {
    if (open_ && pidfd_ >= 0) ::close(pidfd_);
    open_ = false;
    pidfd_ = -1;
  }

 private:
  pid_t pid_;
  int pidfd_;
  bool ended_;
  bool open_ = true;
};

}  // namespace

// ---------------------------------------------------------------------------
// The display connection

struct X11WindowSystem::Connection {
  Display* display = nullptr;
  Window root = None;
  Atom wm_state = None;
  Atom net_wm_name = None;
  Atom net_wm_pid = None;
  Atom utf8_string = None;
  Atom compound_text = None;

  // The top-level listing a search walks: the desktop's children as they
  // were when its first child was asked for, and where the walk stands.
  // Walking the snapshot keeps a window that vanishes meanwhile from cutting
  // the walk short (and spares a tree query per step).
  std::vector<Window> listing;
  Window listing_parent = None;
  std::size_t listing_at = 0;
  WindowHandle listing_reported = 0;

  // Whether the display is closed with this object.
  bool owned = true;

  explicit Connection(const std::string& name)
      : Connection(XOpenDisplay(name.empty() ? nullptr : name.c_str()), true) {}

  Connection(Display* opened, bool owns) : display(opened), owned(owns) {
    if (display == nullptr) return;
    Adopt(display);
    root = DefaultRootWindow(display);
    // All names in one round trip to the server rather than one each.
    char* names[] = {const_cast<char*>("WM_STATE"), const_cast<char*>("_NET_WM_NAME"),
                     const_cast<char*>("_NET_WM_PID"), const_cast<char*>("UTF8_STRING"),
                     const_cast<char*>("COMPOUND_TEXT")};
    Atom atoms[std::size(names)] = {};
    // A name the server could not intern stays None, as a single request would leave it.
    XInternAtoms(display, names, static_cast<int>(std::size(names)), False, atoms);
    wm_state = atoms[0];
    net_wm_name = atoms[1];
    net_wm_pid = atoms[2];
    utf8_string = atoms[3];
    compound_text = atoms[4];
  }

  ~Connection() {
    if (display == nullptr) return;
    // Closing flushes what is still queued: its errors are ours to ignore.
    if (owned) XCloseDisplay(display);
    Release(display);
  }

  bool Read(Window w, Atom name, Atom type, Property& out) const {
    Atom actual_type = None;
    int format = 0;
    unsigned long items = 0;
    unsigned long after = 0;
    unsigned char* data = nullptr;
    // Up to 256 KiB: far beyond any title or class a window carries.
    const int status = XGetWindowProperty(display, w, name, 0, 65536, False, type, &actual_type,
                                          &format, &items, &after, &data);
    if (status != Success || actual_type == None) {
      if (data != nullptr) XFree(data);
      return false;
    }
    out.type = actual_type;
    out.format = format;
    out.items = items;
    if (data != nullptr) {
      if (format == 8) {
        out.bytes.assign(reinterpret_cast<const char*>(data), items);
      } else if (format == 32) {
        // Xlib hands 32-bit items over as longs.
        const auto* values = reinterpret_cast<const unsigned long*>(data);
        out.values.assign(values, values + items);
      }
      XFree(data);
    }
    return true;
  }

  bool HasProperty(Window w, Atom name) const {
    Property p;
    return Read(w, name, AnyPropertyType, p);
  }

  // Children top of the stacking order first (the server lists them
  // bottom first). Empty when the window is gone.
  std::vector<Window> Children(Window w, Window* parent = nullptr) const {
    Window root_return = None;
    Window parent_return = None;
    Window* children = nullptr;
    unsigned int count = 0;
    std::vector<Window> out;
    if (XQueryTree(display, w, &root_return, &parent_return, &children, &count) == 0) {
      if (parent != nullptr) *parent = None;
      return out;
    }
    out.assign(children, children + count);
    if (children != nullptr) XFree(children);
    if (parent != nullptr) *parent = parent_return;
    return {out.rbegin(), out.rend()};
  }

  Window ParentOf(Window w) const {
    Window parent = None;
    Children(w, &parent);
    return parent;
  }

  // The root child that holds `w`, or None when it is gone or the root.
  Window TopLevelOf(Window w) const {
    while (w != None && w != root) {
      const Window parent = ParentOf(w);
      if (parent == root) return w;
      w = parent;
    }
    return None;
  }

  // The client window a root child stands for: itself or the nearest
  // descendant a window manager marked with WM_STATE; itself when none is.
  Window ClientOf(Window top) const {
    std::deque<Window> queue{top};
    while (!queue.empty()) {
      const Window w = queue.front();
      queue.pop_front();
      if (HasProperty(w, wm_state)) return w;
      for (const Window child : Children(w)) queue.push_back(child);
    }
    return top;
  }

  std::string TextProperty(const Property& p) const {
    if (p.format != 8) return "";
    if (p.type == utf8_string) return p.bytes;
    if (p.type == XA_STRING) return Latin1ToUtf8(p.bytes);
    if (p.type == compound_text) {
      XTextProperty text{reinterpret_cast<unsigned char*>(const_cast<char*>(p.bytes.data())),
                         p.type, p.format, p.items};
      char** list = nullptr;
      int count = 0;
      if (Xutf8TextPropertyToTextList(display, &text, &list, &count) >= Success &&
          list != nullptr) {
        std::string out;
        for (int i = 0; i < count; ++i) out += list[i];
        XFreeStringList(list);
        return out;
      }
    }
    return p.bytes;
  }
};

X11WindowSystem::X11WindowSystem(const std::string& display_name)
    : connection_(std::make_unique<Connection>(display_name)) {}

X11WindowSystem::X11WindowSystem(_XDisplay* borrowed)
    : connection_(std::make_unique<Connection>(borrowed, false)) {}

X11WindowSystem::~X11WindowSystem() = default;

WindowHandle X11WindowSystem::DesktopWindow() {
  return connection_->display == nullptr ? 0 : connection_->root;
}

WindowHandle X11WindowSystem::FirstChild(WindowHandle parent) {
  Connection& c = *connection_;
  if (c.display == nullptr || parent == 0) return 0;
  if (parent != c.root) {
    const std::vector<Window> children = c.Children(parent);
    return children.empty() ? 0 : children.front();
  }
  c.listing = c.Children(parent);
  c.listing_parent = parent;
  c.listing_at = 0;
  c.listing_reported = c.listing.empty() ? 0 : c.ClientOf(c.listing.front());
  return c.listing_reported;
}

WindowHandle X11WindowSystem::NextSibling(WindowHandle window) {
  Connection& c = *connection_;
  if (c.display == nullptr || window == 0 || window == c.root) return 0;
  if (c.listing_parent == c.root && window == c.listing_reported && window != 0) {
    if (++c.listing_at >= c.listing.size()) {
      c.listing_reported = 0;
      return 0;
    }
    c.listing_reported = c.ClientOf(c.listing[c.listing_at]);
    return c.listing_reported;
  }
  const Window top = c.TopLevelOf(window);
  if (top == None) return 0;
  const bool top_level = top == window || c.ClientOf(top) == window;
  const Window from = top_level ? top : static_cast<Window>(window);
  const Window parent = top_level ? c.root : c.ParentOf(window);
  const std::vector<Window> siblings = c.Children(parent);
  for (std::size_t i = 0; i + 1 < siblings.size(); ++i) {
    if (siblings[i] != from) continue;
    return top_level ? c.ClientOf(siblings[i + 1]) : siblings[i + 1];
  }
  return 0;
}

std::string X11WindowSystem::WindowTitle(WindowHandle window) {
  const Connection& c = *connection_;
  if (c.display == nullptr || window == 0) return "";
  Property p;
  if (c.Read(window, c.net_wm_name, c.utf8_string, p) && p.type == c.utf8_string) return p.bytes;
  Property fallback;
  if (c.Read(window, XA_WM_NAME, AnyPropertyType, fallback)) return c.TextProperty(fallback);
  return "";
}

std::string X11WindowSystem::ClassName(WindowHandle window) {
  const Connection& c = *connection_;
  if (c.display == nullptr || window == 0) return "";
  Property p;
  if (!c.Read(window, XA_WM_CLASS, AnyPropertyType, p) || p.format != 8) return "";
  // "instance\0class\0": the class is the second string.
  const auto first_end = p.bytes.find('\0');
  if (first_end == std::string::npos) return "";
  const auto rest = p.bytes.substr(first_end + 1);
  Property class_part = p;
  class_part.bytes = rest.substr(0, rest.find('\0'));
  class_part.items = class_part.bytes.size();
  return c.TextProperty(class_part);
}

ProcessId X11WindowSystem::WindowProcessId(WindowHandle window) {
  const Connection& c = *connection_;
  if (c.display == nullptr || window == 0) return 0;
  Property p;
  if (!c.Read(window, c.net_wm_pid, XA_CARDINAL, p) || p.format != 32 || p.values.empty()) {
    return 0;
  }
  // The number names a process of the machine the window's client runs on.
  Property machine;
  if (c.Read(window, XA_WM_CLIENT_MACHINE, AnyPropertyType, machine) && machine.format == 8) {
    std::string name = machine.bytes;
    while (!name.empty() && name.back() == '\0') name.pop_back();
    char host[HOST_NAME_MAX + 1] = {};
    if (gethostname(host, sizeof host - 1) != 0 || name != host) return 0;
  }
  const unsigned long pid = p.values.front();
  return pid > static_cast<unsigned long>(INT_MAX) ? 0 : static_cast<ProcessId>(pid);
}

std::unique_ptr<ProcessHandle> X11WindowSystem::OpenProcess(ProcessId process) {
  // Never ourselves: a window naming this process is not a client to stop.
  if (process == 0 || process > static_cast<ProcessId>(INT_MAX) ||
      static_cast<pid_t>(process) == getpid()) {
    return nullptr;
  }
  const auto pid = static_cast<pid_t>(process);
  // A process that has just ended can leave its window behind for a moment;
  // it counts as stopped rather than as one that cannot be opened.
  const auto ended = [pid] { return std::make_unique<LinuxProcessHandle>(pid, -1, true); };
  const int pidfd = OpenProcessDescriptor(pid);
  if (pidfd < 0) {
    if (errno == ESRCH) return ended();
    if (errno == EINVAL) return nullptr;  // a thread, not a process
    if (errno != ENOSYS) RaiseOsError(errno, "pidfd_open");
    if (kill(pid, 0) != 0 && errno == ESRCH) return ended();
  }
  const ProcessUser user = ReadProcessUser(pid);
  // The descriptor pins the process: while it is still there, the status
  // read above was its own and not that of a newcomer with the same number.
  const bool still_there = pidfd >= 0 ? SignalProcessDescriptor(pidfd, 0) == 0 : kill(pid, 0) == 0;
  const uid_t me = geteuid();
  if (!user.known || !still_there || user.real != me || user.effective != me) {
    if (pidfd >= 0) ::close(pidfd);
    return nullptr;
  }
  return std::make_unique<LinuxProcessHandle>(pid, pidfd, false);
}

}  // namespace kv
