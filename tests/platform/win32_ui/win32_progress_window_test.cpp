// The Win32 progress window and message pump, as real windows on Wine's X
// display.
#include "platform/win32_ui/win32_progress_window.h"

#include <gtest/gtest.h>
#include <windows.h>

#include <stdexcept>
#include <string>
#include <vector>

#include "platform/win32_ui/win32_message_pump.h"
#include "support/win32_test_support.h"

namespace kv {
namespace {

using win32test::Utf8;

// One child control as captured from the live window: its class name, its text, whether it is
// visible, and its rectangle in the client coordinates of its parent.
struct Child {
  std::string window_class;
  std::string text;
  bool visible;
  RECT place;
};

// Enumeration callback that appends one Child to the vector whose address travels in the LPARAM.
// Class names are cut at 63 characters and text at 255. It returns TRUE so that the walk goes on
// through every child.
BOOL CALLBACK CollectChild(HWND window, LPARAM list) {
  wchar_t class_name[64] = {};
  GetClassNameW(window, class_name, 64);
  wchar_t text[256] = {};
  GetWindowTextW(window, text, 256);
  RECT place{};
  GetWindowRect(window, &place);
  // The RECT is treated as two POINTs and mapped from screen coordinates to the parent's client
  // area. That is why place.left and place.top compare directly with designed positions such as
  // 204 and 148.
  MapWindowPoints(nullptr, GetParent(window), reinterpret_cast<POINT*>(&place), 2);
  reinterpret_cast<std::vector<Child>*>(list)->push_back(
      {Utf8(class_name), Utf8(text), IsWindowVisible(window) != FALSE, place});
  return TRUE;
}

// EnumChildWindows visits the children of children as well, so the list holds every control inside
// the window and not only its direct children.
std::vector<Child> Children(HWND window) {
  std::vector<Child> children;
  EnumChildWindows(window, CollectChild, reinterpret_cast<LPARAM>(&children));
  return children;
}

// Returns the first child whose text matches exactly, or nullptr. The pointer points into the
// vector, so it stays valid only while that vector is alive and unchanged.
const Child* Find(const std::vector<Child>& children, const std::string& text) {
  for (const Child& child : children) {
    if (child.text == text) return &child;
  }
  return nullptr;
}

// The checks run inside the activation handler while ShowModal's loop is live. The test relies on
// Close() from inside the handler to let ShowModal return.
TEST(Win32ProgressWindowTest, ShowsTheDesignedWindowAndRunsTheHandlerOnActivation) {
  Win32ProgressWindow window(L"NO_SUCH_BITMAP", L"NO_SUCH_ICON");
  window.SetStatusText("Starting your system. Please wait...");
  int activations = 0;
  std::vector<Child> at_start;
  std::vector<Child> while_updating;
  RECT outer{};
  LONG_PTR ex_style = 0;
  window.SetActivationHandler([&] {
    // Activation can come more than once. Only the first one inspects the window and drives it;
    // any later one returns at once.
    if (++activations > 1) return;
    HWND handle = window.Window();
    EXPECT_TRUE(IsWindowVisible(handle));
    GetWindowRect(handle, &outer);
    ex_style = GetWindowLongPtrW(handle, GWL_EXSTYLE);
    at_start = Children(handle);
    // The window is switched to its updating state and then captured again, so one run compares
    // the start layout with the updating layout.
    window.SetStatusText("Your software is being updated with the latest version. Please wait.");
    window.SetCounterText("Updating file: 1 of 2");
    window.SetBarVisible(true);
    window.SetBarValue(40);
    window.SetTransferStripVisible(true);
    window.SetTransferText("Downloading 40%");
    while_updating = Children(handle);
    window.Close();
  });
  window.ShowModal();

  // The twip notes below are the designed positions at 15 twips per pixel at 96 dots per inch; for
  // example 3060 / 15 = 204 and 2910 / 15 = 194.
  EXPECT_GE(activations, 1);
  // 460 x 300 at the test display's 96 dots per inch, centred, no taskbar button.
  EXPECT_EQ(outer.right - outer.left, 460);
  EXPECT_EQ(outer.bottom - outer.top, 300);
  // For example, on a 1024-pixel-wide screen the left edge is (1024 - 460) / 2 = 282.
  EXPECT_EQ(outer.left, (GetSystemMetrics(SM_CXSCREEN) - 460) / 2);
  EXPECT_NE(ex_style & WS_EX_TOOLWINDOW, 0);

  const Child* status = Find(at_start, "Starting your system. Please wait...");
  ASSERT_NE(status, nullptr);
  EXPECT_TRUE(status->visible);
  EXPECT_EQ(status->place.left, 204);  // 3060 twips
  EXPECT_EQ(status->place.top, 148);   // 2220 twips
  const Child* caption = Find(at_start, "Fleet management for every vehicle on the road.");
  ASSERT_NE(caption, nullptr);
  EXPECT_TRUE(caption->visible);
  int bars = 0;
  for (const Child& child : at_start) {
    if (child.window_class == "msctls_progress32") {
      ++bars;
      // The bar exists from the start but stays hidden until SetBarVisible(true); the snapshot
      // taken while updating checks that it appears.
      EXPECT_FALSE(child.visible) << "the bar is hidden until the update starts";
      EXPECT_EQ(child.place.left, 210);  // 3150 twips
      EXPECT_EQ(child.place.top, 194);   // 2910 twips
    }
  }
  // Exactly one progress control is expected, so a second, stray bar would fail here even if both
  // were placed correctly.
  EXPECT_EQ(bars, 1);

  const Child* updating =
      Find(while_updating, "Your software is being updated with the latest version. Please wait.");
  ASSERT_NE(updating, nullptr);
  EXPECT_NE(Find(while_updating, "Updating file: 1 of 2"), nullptr);
  // The transfer text is looked for with a leading blank: SetTransferText("Downloading 40%") shows
  // as " Downloading 40%".
  const Child* strip = Find(while_updating, " Downloading 40%");
  ASSERT_NE(strip, nullptr);
  EXPECT_TRUE(strip->visible);
  // 4230 / 15 = 282, which is 18 pixels above the 300-pixel window height.
  EXPECT_EQ(strip->place.top, 282);  // 4230 twips: along the bottom edge
  for (const Child& child : while_updating) {
    if (child.window_class == "msctls_progress32") {
      EXPECT_TRUE(child.visible);
    }
  }
}

// An exception thrown by the handler comes out of ShowModal unchanged. Window() still returns a
// handle afterwards, and that window is no longer visible.
TEST(Win32ProgressWindowTest, AFailureInTheHandlerClosesTheWindowAndComesOutOfShowModal) {
  Win32ProgressWindow window(L"NO_SUCH_BITMAP", L"NO_SUCH_ICON");
  window.SetActivationHandler([] { throw std::runtime_error("escaped"); });
  try {
    window.ShowModal();
    ADD_FAILURE() << "ShowModal returned normally";
  } catch (const std::runtime_error& error) {
    EXPECT_STREQ(error.what(), "escaped");
  }
  EXPECT_FALSE(IsWindowVisible(window.Window()));
}

TEST(Win32ProgressWindowTest, EscapeAndClosingTheWindowAskToCancelAndTheWindowStays) {
  Win32ProgressWindow window(L"NO_SUCH_BITMAP", L"NO_SUCH_ICON");
  int cancels = 0;
  window.SetCancelHandler([&] { ++cancels; });
  int activations = 0;
  window.SetActivationHandler([&] {
    if (++activations > 1) return;
    HWND handle = window.Window();
    // Each entry pairs a posted message with the number of cancel calls it should cause. Return
    // causes none, so only Escape, WM_CLOSE and SC_CLOSE count.
    const struct {
      const char* how;
      UINT message;
      WPARAM wparam;
      int cancels;
    } asks[] = {
        {"Escape", WM_KEYDOWN, VK_ESCAPE, 1},
        {"another key", WM_KEYDOWN, VK_RETURN, 0},
        {"closing the window", WM_CLOSE, 0, 1},
        {"the close command (Alt+F4)", WM_SYSCOMMAND, SC_CLOSE, 1},
    };
    for (const auto& ask : asks) {
      const int before = cancels;
      PostMessageW(handle, ask.message, ask.wparam, 0);
      // Handled once nothing waits for the window any more.
      win32test::WaitUntil([&] {
        MSG waiting{};
        return !PeekMessageW(&waiting, handle, 0, 0, PM_NOREMOVE) &&
               cancels - before >= ask.cancels;
      });
      EXPECT_EQ(cancels - before, ask.cancels) << ask.how;
      // Asking to cancel only calls the handler; the window stays up until the program closes it.
      EXPECT_TRUE(IsWindowVisible(handle)) << ask.how << ": the program closes the window";
    }
    window.Close();
  });
  window.ShowModal();
  // 1 + 0 + 1 + 1 = 3 cancel calls in all.
  EXPECT_EQ(cancels, 3);
}

LRESULT CALLBACK CountingProc(HWND window, UINT message, WPARAM wparam, LPARAM lparam) {
  if (message == WM_APP + 7) {
    // The int pointer must be stored in GWLP_USERDATA before any WM_APP + 7 is dispatched; the
    // test stores it before posting.
    ++*reinterpret_cast<int*>(GetWindowLongPtrW(window, GWLP_USERDATA));
    return 0;
  }
  return DefWindowProcW(window, message, wparam, lparam);
}

TEST(Win32MessagePumpTest, HandlesEveryWaitingMessageAndKeepsAQuitRequest) {
  WNDCLASSEXW window_class{};
  window_class.cbSize = sizeof window_class;
  window_class.lpfnWndProc = CountingProc;
  window_class.hInstance = GetModuleHandleW(nullptr);
  window_class.lpszClassName = L"KvPumpTest";
  RegisterClassExW(&window_class);
  // HWND_MESSAGE makes a message-only window, which is never shown but receives posted messages.
  HWND window = CreateWindowExW(0, L"KvPumpTest", L"", 0, 0, 0, 0, 0, HWND_MESSAGE, nullptr,
                                GetModuleHandleW(nullptr), nullptr);
  int handled = 0;
  SetWindowLongPtrW(window, GWLP_USERDATA, reinterpret_cast<LONG_PTR>(&handled));
  for (int i = 0; i < 3; ++i) PostMessageW(window, WM_APP + 7, 0, 0);

  Win32MessagePump pump;
  pump.PumpMessages();
  EXPECT_EQ(handled, 3);
  // With nothing queued, PumpMessages returns without blocking and the count stays at 3.
  pump.PumpMessages();  // nothing waiting: returns at once
  EXPECT_EQ(handled, 3);

  // A quit request is queued ahead of another application message. The check below shows that
  // pumping leaves WM_QUIT in the queue with its exit code.
  PostQuitMessage(5);
  PostMessageW(window, WM_APP + 7, 0, 0);
  pump.PumpMessages();
  MSG message{};
  // Filtering on WM_QUIT alone removes the quit request, so it cannot end a later message loop in
  // this test process.
  ASSERT_TRUE(PeekMessageW(&message, nullptr, WM_QUIT, WM_QUIT, PM_REMOVE));
  EXPECT_EQ(message.wParam, 5u);
  DestroyWindow(window);
}

}  // namespace
}  // namespace kv
