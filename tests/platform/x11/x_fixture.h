/*
 * Test base that starts a private X display, opens a raw Xlib connection the test uses to build
 * and decorate windows, and creates the X11WindowSystem under test on that same display. SetUp
 * must run before any helper, since each one goes through x_ or windows_. Each property helper
 * calls XSync, so the backend sees the change as soon as the helper returns.
 */
#ifndef KV_TESTS_PLATFORM_X11_X_FIXTURE_H_
#define KV_TESTS_PLATFORM_X11_X_FIXTURE_H_

#include <X11/Xatom.h>
#include <X11/Xlib.h>
#include <gtest/gtest.h>

#include <memory>
#include <string>

#include "platform/x11/private_display.h"
#include "platform/x11/sample_client.h"
#include "platform/x11/x11_window_system.h"

namespace kv {

// A private display, a connection of the test's own to make windows with,
// and the backend under test on the same display.
class XFixture : public ::testing::Test {
 protected:
  void SetUp() override {
    // An empty name means no display could be started; the ASSERT leaves SetUp before XOpenDisplay
    // is tried.
    ASSERT_FALSE(display_.name().empty()) << "no X display to test against";
    x_ = XOpenDisplay(display_.name().c_str());
    ASSERT_NE(x_, nullptr) << display_.name();
    windows_ = std::make_unique<X11WindowSystem>(display_.name());
  }

  void TearDown() override {
    // TearDown also runs after a SetUp stopped by an ASSERT, which can leave x_ null, hence the
    // check before XCloseDisplay.
    windows_.reset();
    if (x_ != nullptr) XCloseDisplay(x_);
  }

  // A mapped window, on top of its siblings; `parent` 0: the root.
  Window Create(Window parent = 0) {
    if (parent == 0) parent = DefaultRootWindow(x_);
    const Window w = XCreateSimpleWindow(x_, parent, 0, 0, 50, 50, 0, 0, 0);
    XMapWindow(x_, w);
    // XSync makes the creation and map reach the server before returning, so the backend, which
    // holds only the display name and not x_, can already list the window.
    XSync(x_, False);
    return w;
  }

  Atom AtomOf(const char* name) { return XInternAtom(x_, name, False); }

  void SetBytes(Window w, const char* property, Atom type, const std::string& bytes) {
    XChangeProperty(x_, w, AtomOf(property), type, 8, PropModeReplace,
                    reinterpret_cast<const unsigned char*>(bytes.data()),
                    static_cast<int>(bytes.size()));
    XSync(x_, False);
  }

  void SetTitle(Window w, const std::string& utf8) {
    SetBytes(w, "_NET_WM_NAME", AtomOf("UTF8_STRING"), utf8);
  }

  void SetClass(Window w, const std::string& instance, const std::string& class_name) {
    // WM_CLASS holds the instance and then the class, each ended by a NUL; appending the char '\0'
    // keeps both NULs inside the std::string.
    SetBytes(w, "WM_CLASS", XA_STRING, instance + '\0' + class_name + '\0');
  }

  void SetPid(Window w, long pid) {
    // With format 32, Xlib takes one long per item, so the address of the long pid is passed with
    // a count of 1.
    XChangeProperty(x_, w, AtomOf("_NET_WM_PID"), XA_CARDINAL, 32, PropModeReplace,
                    reinterpret_cast<const unsigned char*>(&pid), 1);
    XSync(x_, False);
  }

  // A top-level window dressed like a client window.
  Window CreateLike(const std::string& title, const std::string& class_name, long pid) {
    const Window w = Create();
    SetTitle(w, title);
    SetClass(w, "kv32", class_name);
    SetPid(w, pid);
    return w;
  }

  bool Exists(Window w) {
    // Membership is decided by the backend's own top-level listing, not the raw connection, so it
    // shows what the code under test sees.
    for (const WindowHandle h : TopLevelWindows(*windows_)) {
      if (h == w) return true;
    }
    return false;
  }

  PrivateDisplay display_;
  Display* x_ = nullptr;
  std::unique_ptr<X11WindowSystem> windows_;
};

}  // namespace kv

#endif  // KV_TESTS_PLATFORM_X11_X_FIXTURE_H_
