// The launcher's window search runs over Qt's own display connection, whose
// events a thread of Qt's reads: the search must get its answers, and a
// window gone meanwhile must end nothing, on that connection too.
#include <gtest/gtest.h>

#include <QDeadlineTimer>
#include <QGuiApplication>
#include <QWindow>
#include <algorithm>
#include <chrono>
#include <string>
#include <vector>

#include "platform/x11/x11_window_system.h"
#include "platform/x11/x_fixture.h"

namespace kv {
namespace {

using X11WindowSystemOverQtTest = XFixture;

bool Lists(WindowSystem& windows, Window w) {
  const std::vector<WindowHandle> all = TopLevelWindows(windows);
  return std::find(all.begin(), all.end(), w) != all.end();
}

TEST_F(X11WindowSystemOverQtTest, FindsWindowsWhileQtReadsItsEventsAndOutlivesAGoneWindow) {
  std::string display = display_.name();
  static char name[] = "x11_window_system_over_qt_test";
  static char platform_option[] = "-platform";
  static char platform[] = "xcb";
  static char display_option[] = "-display";
  char* argv[] = {name, platform_option, platform, display_option, display.data(), nullptr};
  int argc = 5;
  QGuiApplication qt(argc, argv);
  const auto* x11 = qt.nativeInterface<QNativeInterface::QX11Application>();
  ASSERT_NE(x11, nullptr);
  ASSERT_NE(x11->display(), nullptr);

  // Qt's reader thread is busy with events of Qt's own window meanwhile.
  QWindow shown;
  shown.resize(40, 40);
  shown.show();
  QCoreApplication::processEvents();

  const Window client = CreateLike("KORVANDEL™ x", "ThunderRT6FormDC", 4242);
  X11WindowSystem windows(x11->display());
  EXPECT_TRUE(Lists(windows, client));
  EXPECT_EQ(windows.WindowTitle(client), "KORVANDEL™ x");
  EXPECT_EQ(windows.WindowProcessId(client), 4242u);

  XDestroyWindow(x_, client);
  XSync(x_, False);
  EXPECT_EQ(windows.WindowTitle(client), "");
  EXPECT_EQ(windows.ClassName(client), "");
  EXPECT_FALSE(Lists(windows, client));

  // Qt's connection still serves Qt: a window it maps again is exposed,
  // which only the display server's answer through Qt's reader tells.
  shown.hide();
  QCoreApplication::processEvents();
  shown.show();
  QDeadlineTimer deadline(std::chrono::seconds(20));
  while (!shown.isExposed() && !deadline.hasExpired()) {
    QCoreApplication::processEvents(QEventLoop::WaitForMoreEvents, 100);
  }
  EXPECT_TRUE(shown.isExposed());
}

}  // namespace
}  // namespace kv
