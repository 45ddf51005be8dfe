/*
 * Exercises X11WindowSystem against the fixture's display through x_ and windows_: the order and
 * shape of the top-level walk, titles, classes and owning processes read from window properties,
 * windows destroyed mid-walk, a borrowed connection, no connection at all, and the process handles
 * from OpenProcess. Each test builds its windows with the fixture's helpers and calls XSync before
 * asking, so the server has taken every request before windows_ reads.
 */
#include "platform/x11/x11_window_system.h"

#include <gtest/gtest.h>
#include <pwd.h>

#include <algorithm>

#include "platform/x11/x_fixture.h"

namespace kv {
namespace {

using X11WindowSystemTest = XFixture;

TEST_F(X11WindowSystemTest, ListsTopLevelWindowsTopOfTheStackingOrderFirst) {
  const Window a = Create();
  const Window b = Create();
  const Window c = Create();
  // Each new sibling is stacked on top, so creating a, b, c gives c first.
  EXPECT_EQ(TopLevelWindows(*windows_), (std::vector<WindowHandle>{c, b, a}));
  // Raising a moves only a to the top; c and b keep their order, giving {a, c, b}.
  XRaiseWindow(x_, a);
  XSync(x_, False);
  EXPECT_EQ(TopLevelWindows(*windows_), (std::vector<WindowHandle>{a, c, b}));
}

TEST_F(X11WindowSystemTest, AWindowThatVanishesDuringTheWalkDoesNotEndIt) {
  const Window a = Create();
  const Window b = Create();
  const Window c = Create();
  // FirstChild starts the walk, so c's siblings are read before c goes away.
  ASSERT_EQ(windows_->FirstChild(windows_->DesktopWindow()), c);
  // The window the walk stands on goes away (a client just terminated).
  XDestroyWindow(x_, c);
  XSync(x_, False);
  // NextSibling still answers for c from what the walk read ahead; a window never walked gives 0
  // once gone, as ReadsNothingFromAWindowThatIsGone shows.
  EXPECT_EQ(windows_->NextSibling(c), b);
  EXPECT_EQ(windows_->NextSibling(b), a);
  EXPECT_EQ(windows_->NextSibling(a), 0u);
}

TEST_F(X11WindowSystemTest, StandsAFramesClientWindowForTheFrame) {
  // A window manager's frame holding the client it marked with WM_STATE.
  const Window lower = Create();
  const Window frame = Create();
  const Window decoration = Create(frame);
  const Window client = Create(frame);
  // Two 32-bit items stored with format 32; the walk only needs the property present on the
  // client.
  const long state[2] = {1, 0};
  XChangeProperty(x_, client, AtomOf("WM_STATE"), AtomOf("WM_STATE"), 32, PropModeReplace,
                  reinterpret_cast<const unsigned char*>(state), 2);
  XSync(x_, False);

  // frame stands in the desktop list as its marked client; the unmarked decoration is not listed,
  // and lower, with no children, stands as itself.
  EXPECT_EQ(TopLevelWindows(*windows_), (std::vector<WindowHandle>{client, lower}));
  // Below the desktop's level the tree is the plain one.
  EXPECT_EQ(windows_->FirstChild(frame), client);
  // client stands for frame at the desktop level, so its next sibling there is lower.
  EXPECT_EQ(windows_->NextSibling(client), lower);
  // decoration is frame's lowest child, so nothing follows it.
  EXPECT_EQ(windows_->NextSibling(decoration), 0u);
}

// The walk reads the whole desktop ahead, a tree level at a time; what it
// reports must be what asking each window on its own gives.
TEST_F(X11WindowSystemTest, TheWalkReportsEachClientWithItsOwnTitleAndClass) {
  const long state[2] = {1, 0};
  const auto mark = [&](Window w) {
    XChangeProperty(x_, w, AtomOf("WM_STATE"), AtomOf("WM_STATE"), 32, PropModeReplace,
                    reinterpret_cast<const unsigned char*>(state), 2);
  };
  const Window plain = Create();
  SetTitle(plain, "Plain");
  SetClass(plain, "plain", "PlainClass");
  // A frame with a title of its own and its marked client just below it.
  const Window frame = Create();
  SetTitle(frame, "Frame");
  const Window client = Create(frame);
  SetTitle(client, "KORVANDEL\u2122 One");
  SetClass(client, "kv32", "KVClass");
  mark(client);
  // A client two levels down: going down a level at a time, top of the
  // stacking order first, it is found before a marked window of the same
  // level further down the stack.
  const Window deep_frame = Create();
  const Window decoration = Create(deep_frame);
  // holder, created after decoration, is above it, so its level is searched first.
  const Window holder = Create(deep_frame);
  const Window deep_client = Create(holder);
  SetBytes(deep_client, "WM_NAME", XA_STRING, "Caf\xE9");
  SetClass(deep_client, "two", "TwoClass");
  mark(deep_client);
  // Marked too, but under decoration, which is lower in deep_frame's stack, so deep_client wins.
  mark(Create(decoration));
  XSync(x_, False);

  struct Seen {
    WindowHandle window;
    std::string title, class_name;
  };
  std::vector<Seen> walked;
  for (WindowHandle w = windows_->FirstChild(windows_->DesktopWindow()); w != 0;
       w = windows_->NextSibling(w)) {
    walked.push_back({w, windows_->WindowTitle(w), windows_->ClassName(w)});
  }
  const std::vector<Seen> expected{{deep_client, "Caf\u00e9", "TwoClass"},
                                   {client, "KORVANDEL\u2122 One", "KVClass"},
                                   {plain, "Plain", "PlainClass"}};
  ASSERT_EQ(walked.size(), expected.size());
  for (std::size_t i = 0; i < expected.size(); ++i) {
    SCOPED_TRACE(i);
    EXPECT_EQ(walked[i].window, expected[i].window);
    EXPECT_EQ(walked[i].title, expected[i].title);
    EXPECT_EQ(walked[i].class_name, expected[i].class_name);
    // Asked on its own, outside the walk, each gives the same.
    EXPECT_EQ(windows_->WindowTitle(expected[i].window), expected[i].title);
    EXPECT_EQ(windows_->ClassName(expected[i].window), expected[i].class_name);
  }
}

TEST_F(X11WindowSystemTest, ReadsTitlesAsUtf8FromEitherTitleProperty) {
  struct Case {
    const char* name;
    std::string net_wm_name;  // "" = not set
    std::string wm_name;      // "" = not set
    const char* wm_name_type;
    std::string expected;
  };
  // The title SetTitle writes wins over WM_NAME; WM_NAME typed STRING is converted from Latin-1,
  // typed UTF8_STRING is taken as it is; neither set gives "".
  const Case cases[] = {
      {"utf-8 title", "KORVANDEL™ Fleet", "", "STRING", "KORVANDEL™ Fleet"},
      {"latin-1 fallback", "", "Caf\xE9", "STRING", "Café"},
      {"utf-8 fallback", "", "KORVANDEL™ x", "UTF8_STRING", "KORVANDEL™ x"},
      {"utf-8 title wins", "KORVANDEL™ A", "Other", "STRING", "KORVANDEL™ A"},
      {"no title", "", "", "STRING", ""},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    const Window w = Create();
    if (!c.net_wm_name.empty()) SetTitle(w, c.net_wm_name);
    if (!c.wm_name.empty()) SetBytes(w, "WM_NAME", AtomOf(c.wm_name_type), c.wm_name);
    EXPECT_EQ(windows_->WindowTitle(w), c.expected);
  }
}

TEST_F(X11WindowSystemTest, ReadsTheClassPartOfWmClassAndTheOwningProcess) {
  const Window w = CreateLike("t", "ThunderRT6FormDC", 4242);
  EXPECT_EQ(windows_->ClassName(w), "ThunderRT6FormDC");
  EXPECT_EQ(windows_->WindowProcessId(w), 4242u);

  // A window without WM_CLASS or a process id yields "" and 0, not an error.
  const Window bare = Create();
  EXPECT_EQ(windows_->ClassName(bare), "");
  EXPECT_EQ(windows_->WindowProcessId(bare), 0u);
}

TEST_F(X11WindowSystemTest, IgnoresAProcessNumberFromAnotherMachine) {
  const Window w = CreateLike("t", "ThunderRT6FormDC", 4242);
  // The process number counts only when WM_CLIENT_MACHINE names this host.
  SetBytes(w, "WM_CLIENT_MACHINE", XA_STRING, "another-host.invalid");
  EXPECT_EQ(windows_->WindowProcessId(w), 0u);
  // Zeroed and given one byte less, so the name stays terminated even when gethostname cuts it
  // off.
  char host[256] = {};
  gethostname(host, sizeof host - 1);
  SetBytes(w, "WM_CLIENT_MACHINE", XA_STRING, host);
  EXPECT_EQ(windows_->WindowProcessId(w), 4242u);
}

TEST_F(X11WindowSystemTest, ReadsNothingFromAWindowThatIsGone) {
  const Window w = CreateLike("KORVANDEL™ x", "ThunderRT6FormDC", 4242);
  // Destroyed and synced before any walk, so every reader must see the server's error and give ""
  // or 0.
  XDestroyWindow(x_, w);
  XSync(x_, False);
  EXPECT_EQ(windows_->WindowTitle(w), "");
  EXPECT_EQ(windows_->ClassName(w), "");
  EXPECT_EQ(windows_->WindowProcessId(w), 0u);
  EXPECT_EQ(windows_->FirstChild(w), 0u);
  EXPECT_EQ(windows_->NextSibling(w), 0u);
}

// The launcher searches over the toolkit's own connection: the search
// works on it, a window gone meanwhile ends nothing, and the connection
// stays open for its owner afterwards.
TEST_F(X11WindowSystemTest, SearchesOverABorrowedConnectionAndLeavesItOpen) {
  const Window a = Create();
  const Window b = CreateLike("KORVANDEL™ x", "ThunderRT6FormDC", 4242);
  {
    // Built over x_ rather than a display name; leaving this scope must not close x_, which Create
    // and Exists use below.
    X11WindowSystem borrowed(x_);
    EXPECT_EQ(TopLevelWindows(borrowed), (std::vector<WindowHandle>{b, a}));
    EXPECT_EQ(borrowed.WindowTitle(b), "KORVANDEL™ x");
    XDestroyWindow(x_, b);
    XSync(x_, False);
    EXPECT_EQ(borrowed.WindowTitle(b), "");
    EXPECT_EQ(borrowed.WindowProcessId(b), 0u);
  }
  const Window c = Create();
  EXPECT_TRUE(Exists(c));
  EXPECT_TRUE(Exists(a));
}

TEST(X11WindowSystemWithoutDisplay, HasNoWindows) {
  // No server can be reached by this name, so every answer is 0 or empty rather than a failure.
  X11WindowSystem windows("/nonexistent/display:0");
  EXPECT_EQ(windows.DesktopWindow(), 0u);
  EXPECT_EQ(windows.FirstChild(0), 0u);
  EXPECT_EQ(TopLevelWindows(windows), std::vector<WindowHandle>{});
}

TEST(X11ProcessControl, TerminatesAndWaitsForAProcessOfTheSameUser) {
  X11WindowSystem windows("/nonexistent/display:0");
  const pid_t child = fork();
  if (child == 0) {
    pause();
    _exit(0);
  }
  // Process control needs no display: the connection above fails.
  auto handle = windows.OpenProcess(static_cast<ProcessId>(child));
  ASSERT_NE(handle, nullptr);
  EXPECT_TRUE(handle->Terminate(0));
  // WaitGone only watches; the status is still collected by WaitForExit below, and it shows
  // SIGKILL.
  EXPECT_TRUE(handle->WaitGone(60000));
  handle->Close();
  const auto status = WaitForExit(child);
  ASSERT_TRUE(status.has_value());
  EXPECT_TRUE(WIFSIGNALED(*status) && WTERMSIG(*status) == SIGKILL);
}

TEST(X11ProcessControl, ReportsAnEndedProcessAsStoppedAndWaitsWithinTheBound) {
  X11WindowSystem windows("/nonexistent/display:0");
  const pid_t child = fork();
  if (child == 0) _exit(0);
  // Once reaped, the number names no process, yet OpenProcess still hands out a handle.
  ASSERT_TRUE(WaitForExit(child).has_value());  // reaped: the number is free
  auto ended = windows.OpenProcess(static_cast<ProcessId>(child));
  ASSERT_NE(ended, nullptr);
  EXPECT_TRUE(ended->Terminate(0));
  // A process already gone counts as terminated, and WaitGone(0) reports it at once.
  EXPECT_TRUE(ended->WaitGone(0));

  const pid_t sleeper = fork();
  if (sleeper == 0) {
    pause();
    _exit(0);
  }
  auto running = windows.OpenProcess(static_cast<ProcessId>(sleeper));
  ASSERT_NE(running, nullptr);
  // The sleeper outlives the 20 ms bound, so WaitGone gives false.
  EXPECT_FALSE(running->WaitGone(20));
  running->Close();
  // After Close the handle refuses to act.
  EXPECT_FALSE(running->Terminate(0)) << "a closed handle";
  EndChild(sleeper);
}

TEST(X11ProcessControl, RefusesNoProcessAndItsOwnProcess) {
  X11WindowSystem windows("/nonexistent/display:0");
  // 0 and the test's own process id both give no handle.
  EXPECT_EQ(windows.OpenProcess(0), nullptr);
  EXPECT_EQ(windows.OpenProcess(static_cast<ProcessId>(getpid())), nullptr);
}

TEST(X11ProcessControl, RefusesAProcessOfAnotherUser) {
  const pid_t other = StartProcessOfAnotherUser();
  if (other <= 0) GTEST_SKIP() << "no process of another user available";
  X11WindowSystem windows("/nonexistent/display:0");
  EXPECT_EQ(windows.OpenProcess(static_cast<ProcessId>(other)), nullptr);
  // Only a child made as root is ours to kill; a process found in /proc is left running.
  if (geteuid() == 0) EndChild(other);  // only our own child
}

}  // namespace
}  // namespace kv
