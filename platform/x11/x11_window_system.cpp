#include "platform/x11/x11_window_system.h"

#include <X11/Xatom.h>
#include <X11/Xlib-xcb.h>
#include <X11/Xlib.h>
#include <X11/Xutil.h>
#include <xcb/xcb.h>
#include <poll.h>
#include <signal.h>
#include <sys/syscall.h>
#include <sys/types.h>
#include <unistd.h>

#include <cerrno>
#include <chrono>
#include <climits>
#include <cstdint>
#include <cstdlib>
#include <fstream>
#include <iterator>
#include <sstream>
#include <string>
#include <thread>
#include <vector>

#include "platform/x11/os_error.h"

namespace kv {
namespace {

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
  // The same connection, for requests sent together and answered together.
  // Every request the search sends has a reply, and an error (a window that
  // vanished meanwhile) comes back in its place: it never reaches an error
  // handler or the event queue of whoever else uses the connection.
  xcb_connection_t* xcb = nullptr;
  Window root = None;
  Atom wm_state = None;
  Atom net_wm_name = None;
  Atom net_wm_pid = None;
  Atom utf8_string = None;
  Atom compound_text = None;

  // A top-level window as a search lists it: its client and the client's
  // texts as they were when the listing was made.
  struct Listed {
    Window client = None;
    std::string title;
    std::string class_name;
  };

  // The top-level listing a search walks: the desktop's children as they
  // were when its first child was asked for, and where the walk stands.
  // Walking the snapshot keeps a window that vanishes meanwhile from cutting
  // the walk short. The listing is read a tree level at a time, each level's
  // requests sent together: a few waits for the display server in all
  // rather than several for each window.
  std::vector<Listed> listing;
  Window listing_parent = None;
  std::size_t listing_at = 0;
  WindowHandle listing_reported = 0;

  // Whether the display is closed with this object.
  bool owned = true;

  explicit Connection(const std::string& name)
      : Connection(XOpenDisplay(name.empty() ? nullptr : name.c_str()), true) {}

  Connection(Display* opened, bool owns) : display(opened), owned(owns) {
    if (display == nullptr) return;
    xcb = XGetXCBConnection(display);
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
    if (display != nullptr && owned) XCloseDisplay(display);
  }

  // Up to 256 KiB: far beyond any title or class a window carries.
  xcb_get_property_cookie_t AskProperty(Window w, Atom name, Atom type) const {
    return xcb_get_property(xcb, 0, static_cast<xcb_window_t>(w), static_cast<xcb_atom_t>(name),
                            static_cast<xcb_atom_t>(type), 0, 65536);
  }

  // False when the window has no such property or is gone.
  bool TakeProperty(xcb_get_property_cookie_t asked, Property& out) const {
    xcb_generic_error_t* error = nullptr;
    xcb_get_property_reply_t* reply = xcb_get_property_reply(xcb, asked, &error);
    std::free(error);
    if (reply == nullptr) return false;
    const bool found = reply->type != XCB_NONE;
    if (found) {
      out.type = reply->type;
      out.format = reply->format;
      out.items = reply->value_len;
      const auto* data = static_cast<const unsigned char*>(xcb_get_property_value(reply));
      if (reply->format == 8) {
        out.bytes.assign(reinterpret_cast<const char*>(data), reply->value_len);
      } else if (reply->format == 32) {
        const auto* values = reinterpret_cast<const std::uint32_t*>(data);
        out.values.assign(values, values + reply->value_len);
      }
    }
    std::free(reply);
    return found;
  }

  bool Read(Window w, Atom name, Atom type, Property& out) const {
    return TakeProperty(AskProperty(w, name, type), out);
  }

  xcb_query_tree_cookie_t AskChildren(Window w) const {
    return xcb_query_tree(xcb, static_cast<xcb_window_t>(w));
  }

  // Children top of the stacking order first (the server lists them
  // bottom first). Empty when the window is gone.
  std::vector<Window> TakeChildren(xcb_query_tree_cookie_t asked, Window* parent = nullptr) const {
    xcb_generic_error_t* error = nullptr;
    xcb_query_tree_reply_t* reply = xcb_query_tree_reply(xcb, asked, &error);
    std::free(error);
    if (parent != nullptr) *parent = reply != nullptr ? reply->parent : None;
    std::vector<Window> out;
    if (reply == nullptr) return out;
    const xcb_window_t* children = xcb_query_tree_children(reply);
    out.assign(std::make_reverse_iterator(children + xcb_query_tree_children_length(reply)),
               std::make_reverse_iterator(children));
    std::free(reply);
    return out;
  }

  std::vector<Window> Children(Window w, Window* parent = nullptr) const {
    return TakeChildren(AskChildren(w), parent);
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
  // descendant a window manager marked with WM_STATE (the first found
  // going down a level at a time); itself when none is.
  Window ClientOf(Window top) const { return ListingOf({top}).front().client; }

  // The clients of root children and their texts, for all of them at once.
  std::vector<Listed> ListingOf(const std::vector<Window>& tops) const {
    std::vector<Listed> listed(tops.size());
    std::vector<bool> settled(tops.size(), false);
    // A window of the level being read, with the top-level window it is under.
    struct Node {
      std::size_t top;
      Window window;
    };
    struct Asked {
      xcb_get_property_cookie_t mark, name, fallback_name, class_name;
      xcb_query_tree_cookie_t children;
    };
    std::vector<Node> level;
    for (std::size_t i = 0; i < tops.size(); ++i) level.push_back({i, tops[i]});
    while (!level.empty()) {
      std::vector<Asked> asked;
      asked.reserve(level.size());
      // The texts are asked along with the mark: the window that turns out
      // to be the client then needs no further wait.
      for (const Node& node : level) {
        asked.push_back({AskProperty(node.window, wm_state, AnyPropertyType),
                         AskProperty(node.window, net_wm_name, utf8_string),
                         AskProperty(node.window, XA_WM_NAME, AnyPropertyType),
                         AskProperty(node.window, XA_WM_CLASS, AnyPropertyType),
                         AskChildren(node.window)});
      }
      std::vector<Node> next;
      for (std::size_t k = 0; k < level.size(); ++k) {
        const Node& node = level[k];
        Property mark;
        const bool marked = TakeProperty(asked[k].mark, mark);
        Property name;
        Property fallback_name;
        Property class_property;
        const bool has_name = TakeProperty(asked[k].name, name);
        const bool has_fallback = TakeProperty(asked[k].fallback_name, fallback_name);
        const bool has_class = TakeProperty(asked[k].class_name, class_property);
        const std::vector<Window> children = TakeChildren(asked[k].children);
        if (settled[node.top]) continue;
        // The top itself stands for its tree until a marked window is found.
        if (marked || node.window == tops[node.top]) {
          Listed& entry = listed[node.top];
          entry.client = node.window;
          entry.title =
              TitleFrom(has_name ? &name : nullptr, has_fallback ? &fallback_name : nullptr);
          entry.class_name = has_class ? ClassFrom(class_property) : "";
          settled[node.top] = marked;
        }
        if (!marked) {
          for (const Window child : children) next.push_back({node.top, child});
        }
      }
      // Trees whose client was found further along this level go no deeper.
      std::erase_if(next, [&](const Node& node) { return settled[node.top]; });
      level = std::move(next);
    }
    return listed;
  }

  std::string TitleFrom(const Property* name, const Property* fallback) const {
    if (name != nullptr && name->type == utf8_string) return name->bytes;
    if (fallback != nullptr) return TextProperty(*fallback);
    return "";
  }

  // WM_CLASS holds "instance\0class\0": the class is the second string.
  std::string ClassFrom(const Property& p) const {
    if (p.format != 8) return "";
    const auto first_end = p.bytes.find('\0');
    if (first_end == std::string::npos) return "";
    const auto rest = p.bytes.substr(first_end + 1);
    Property class_part = p;
    class_part.bytes = rest.substr(0, rest.find('\0'));
    class_part.items = class_part.bytes.size();
    return TextProperty(class_part);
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

  // The listed entry the walk stands on when it is `window`.
  const Listed* Reported(WindowHandle window) const {
    if (window == 0 || window != listing_reported || listing_at >= listing.size()) return nullptr;
    return &listing[listing_at];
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
  c.listing = c.ListingOf(c.Children(parent));
  c.listing_parent = parent;
  c.listing_at = 0;
  c.listing_reported = c.listing.empty() ? 0 : c.listing.front().client;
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
    c.listing_reported = c.listing[c.listing_at].client;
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
  if (const auto* listed = c.Reported(window)) return listed->title;
  Property name;
  Property fallback;
  const auto asked_name = c.AskProperty(window, c.net_wm_name, c.utf8_string);
  const auto asked_fallback = c.AskProperty(window, XA_WM_NAME, AnyPropertyType);
  const bool has_name = c.TakeProperty(asked_name, name);
  const bool has_fallback = c.TakeProperty(asked_fallback, fallback);
  return c.TitleFrom(has_name ? &name : nullptr, has_fallback ? &fallback : nullptr);
}

std::string X11WindowSystem::ClassName(WindowHandle window) {
  const Connection& c = *connection_;
  if (c.display == nullptr || window == 0) return "";
  if (const auto* listed = c.Reported(window)) return listed->class_name;
  Property p;
  return c.Read(window, XA_WM_CLASS, AnyPropertyType, p) ? c.ClassFrom(p) : "";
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
