// Stopping client instances with the Win32 backend: real client windows of
// the sample client in processes of their own, under Wine's X display.
#include "platform/win32_windows/win32_window_system.h"

#include <gtest/gtest.h>
#include <windows.h>

#include <string>
#include <vector>

#include "launcher/running_instances.h"
#include "support/win32_test_support.h"

namespace kv {
namespace {

using win32test::StartProcess;
using win32test::TempFolder;
using win32test::WaitUntil;
using win32test::Wide;

// The cases below show the title must begin with this text, ™ included. "KORVANDEL Fleet Manager"
// and "About KORVANDEL™ Fleet" are not matched.
constexpr char kClientPattern[] = "KORVANDEL\u2122 *";

// One sample client process; ended with the object if still running.
class SampleWindow {
 public:
  // The sample reads its record path, title and class from environment variables, which the child
  // inherits when it is created. They are cleared right after the start so that later processes do
  // not inherit them.
  SampleWindow(const TempFolder& folder, const std::string& name, const std::wstring& title,
               const std::wstring& window_class) {
    record_ = folder / (name + ".txt");
    SetEnvironmentVariableW(L"KV32_ARGS_FILE", Wide(record_).c_str());
    SetEnvironmentVariableW(L"KV32_TITLE", title.c_str());
    SetEnvironmentVariableW(L"KV32_CLASS", window_class.c_str());
    // The first token of the command line is the program name, so the sample sees the name as its
    // first argument.
    process_ = StartProcess(Wide(KV32_SAMPLE), L"kv32.exe " + Wide(name));
    SetEnvironmentVariableW(L"KV32_ARGS_FILE", nullptr);
    SetEnvironmentVariableW(L"KV32_TITLE", nullptr);
    SetEnvironmentVariableW(L"KV32_CLASS", nullptr);
    // The record appears once the window exists.
    EXPECT_TRUE(WaitUntil([this] {
      return GetFileAttributesW(Wide(record_).c_str()) != INVALID_FILE_ATTRIBUTES;
    })) << name << " never showed its window";
  }
  ~SampleWindow() {
    // A sample still running is ended with exit code 9. The wait lets it really exit before its
    // handle is closed. A sample declared after the TempFolder is destroyed first, so the process
    // is gone before the folder is removed.
    if (Running()) TerminateProcess(process_.hProcess, 9);
    WaitForSingleObject(process_.hProcess, 30000);
    CloseHandle(process_.hProcess);
  }
  SampleWindow(const SampleWindow&) = delete;
  SampleWindow& operator=(const SampleWindow&) = delete;

  // A zero-length wait that times out means the process handle is not signalled, so the process is
  // still running.
  bool Running() const { return WaitForSingleObject(process_.hProcess, 0) == WAIT_TIMEOUT; }
  DWORD Id() const { return process_.dwProcessId; }

 private:
  std::string record_;
  PROCESS_INFORMATION process_{};
};

// The walk covers the desktop's children with FirstChild and then NextSibling until it gets 0.
// Only a window of the sample's process with the expected class counts as seen.
TEST(Win32WindowSystemTest, TheWindowWalkSeesAClientWithItsTitleClassAndProcess) {
  TempFolder folder;
  SampleWindow client(folder, "client", L"KORVANDEL\u2122 Fleet Manager", L"ThunderRT6FormDC");
  Win32WindowSystem windows;
  bool seen = false;
  for (WindowHandle w = windows.FirstChild(windows.DesktopWindow()); w != 0;
       w = windows.NextSibling(w)) {
    if (windows.WindowProcessId(w) != client.Id()) continue;
    if (windows.ClassName(w) != "ThunderRT6FormDC") continue;
    EXPECT_EQ(windows.WindowTitle(w), "KORVANDEL\u2122 Fleet Manager");
    seen = true;
  }
  EXPECT_TRUE(seen);
}

// Five samples are started. Only those with the exact class ThunderRT6FormDC and a title beginning
// with the pattern are ended; a different class, a title without ™, or a title with the pattern
// only inside it stay running.
TEST(Win32WindowSystemTest, RunningClientsAreEndedAndLookAlikesStay) {
  TempFolder folder;
  SampleWindow first(folder, "first", L"KORVANDEL\u2122 Fleet Manager", L"ThunderRT6FormDC");
  SampleWindow second(folder, "second", L"KORVANDEL\u2122 Reports", L"ThunderRT6FormDC");
  SampleWindow other_class(folder, "other_class", L"KORVANDEL\u2122 Fleet Manager",
                           L"ThunderRT6Form");
  SampleWindow other_title(folder, "other_title", L"KORVANDEL Fleet Manager",
                           L"ThunderRT6FormDC");
  SampleWindow title_inside(folder, "title_inside", L"About KORVANDEL\u2122 Fleet",
                            L"ThunderRT6FormDC");

  Win32WindowSystem windows;
  EXPECT_TRUE(CloseRunningInstances(windows, kClientPattern));
  EXPECT_FALSE(first.Running());
  EXPECT_FALSE(second.Running());
  EXPECT_TRUE(other_class.Running());
  EXPECT_TRUE(other_title.Running());
  EXPECT_TRUE(title_inside.Running());
}

TEST(Win32WindowSystemTest, AClientWindowOfOurOwnProcessIsNeverEnded) {
  WNDCLASSEXW window_class{};
  window_class.cbSize = sizeof window_class;
  window_class.lpfnWndProc = DefWindowProcW;
  window_class.hInstance = GetModuleHandleW(nullptr);
  window_class.lpszClassName = L"ThunderRT6FormDC";
  RegisterClassExW(&window_class);
  HWND own = CreateWindowExW(0, L"ThunderRT6FormDC", L"KORVANDEL\u2122 Fleet Manager",
                             WS_OVERLAPPEDWINDOW, 0, 0, 200, 100, nullptr, nullptr,
                             GetModuleHandleW(nullptr), nullptr);
  ASSERT_NE(own, nullptr);
  Win32WindowSystem windows;
  // OpenProcess gives nothing for our own process id, so our own matching window can never be
  // ended.
  EXPECT_EQ(windows.OpenProcess(GetCurrentProcessId()), nullptr);
  // The window cannot be closed, so the shutdown reports failure (and the
  // start sequence goes on to start the client without an update check).
  EXPECT_FALSE(CloseRunningInstances(windows, kClientPattern));
  DestroyWindow(own);
}

// Lifecycle of a process handle. WaitGone(0) is false while the process runs, Terminate succeeds,
// and WaitGone then sees the exit. Once Close has been called, Terminate fails.
TEST(Win32WindowSystemTest, AProcessHandleTerminatesAndWaits) {
  TempFolder folder;
  SampleWindow client(folder, "client", L"Sample", L"SampleClass");
  Win32WindowSystem windows;
  auto handle = windows.OpenProcess(client.Id());
  ASSERT_NE(handle, nullptr);
  EXPECT_FALSE(handle->WaitGone(0));
  EXPECT_TRUE(handle->Terminate(0));
  EXPECT_TRUE(handle->WaitGone(60000));
  EXPECT_FALSE(client.Running());
  handle->Close();
  EXPECT_FALSE(handle->Terminate(0));
}

}  // namespace
}  // namespace kv
