// KORVANDEL-connect.exe end to end under Wine: the real program started from
// this (Windows) process, its window found and worked from outside as a
// user's clicks would, the check box's value in the user's real registry.
// Wine's dial-up service is a set of stubs with no entries: the window
// opens with none, and the service's answers bring no message.
#include <gtest/gtest.h>
#include <windows.h>

#include <optional>
#include <string>
#include <vector>

#include "support/win32_test_support.h"

namespace kv {
namespace {

using win32test::RegImport;
using win32test::StartProcess;
using win32test::TempFolder;
using win32test::Utf16LeRegFile;
using win32test::Utf8;
using win32test::WaitUntil;
using win32test::Wide;

constexpr wchar_t kFamilyKey[] = L"Software\\VB and VBA Program Settings\\ORB NetGlider\\Settings";

struct WindowSearch {
  DWORD process;
  std::vector<HWND> found;
};

// Visible top-level windows of the process.
BOOL CALLBACK CollectTopLevel(HWND window, LPARAM search_address) {
  auto* search = reinterpret_cast<WindowSearch*>(search_address);
  DWORD process = 0;
  GetWindowThreadProcessId(window, &process);
  if (process == search->process && IsWindowVisible(window)) search->found.push_back(window);
  return TRUE;
}

std::string ClassOf(HWND window) {
  wchar_t name[64] = {};
  GetClassNameW(window, name, 64);
  return Utf8(name);
}

std::string TextOf(HWND window) {
  wchar_t text[512] = {};
  GetWindowTextW(window, text, 512);
  return Utf8(text);
}

struct ChildSearch {
  std::string window_class;
  std::string text;
  HWND found = nullptr;
};

BOOL CALLBACK FindChild(HWND window, LPARAM search_address) {
  auto* search = reinterpret_cast<ChildSearch*>(search_address);
  if (lstrcmpiA(ClassOf(window).c_str(), search->window_class.c_str()) != 0) return TRUE;
  if (!search->text.empty() && TextOf(window) != search->text) return TRUE;
  search->found = window;
  return FALSE;
}

HWND Child(HWND parent, const std::string& window_class, const std::string& text = "") {
  ChildSearch search{window_class, text};
  EnumChildWindows(parent, FindChild, reinterpret_cast<LPARAM>(&search));
  return search.found;
}

std::optional<std::wstring> StoredAutoUpdate() {
  wchar_t text[16] = {};
  DWORD size = sizeof text;
  if (RegGetValueW(HKEY_CURRENT_USER, kFamilyKey, L"AutoUpdate", RRF_RT_REG_SZ, nullptr, text,
                   &size) != ERROR_SUCCESS) {
    return std::nullopt;
  }
  return std::wstring(text);
}

class KorvandelConnectExeTest : public testing::Test {
 protected:
  void TearDown() override {
    if (process_.hProcess != nullptr) {
      TerminateProcess(process_.hProcess, 99);
      WaitForSingleObject(process_.hProcess, 30000);
      CloseHandle(process_.hProcess);
    }
  }

  void StoreAutoUpdate(const std::string& value) {
    RegImport(folder_.Write(
        "family.reg",
        Utf16LeRegFile(
            "Windows Registry Editor Version 5.00\n\n"
            "[HKEY_CURRENT_USER\\Software\\VB and VBA Program Settings\\ORB NetGlider\\Settings]\n"
            "\"AutoUpdate\"=\"" +
            value + "\"\n")));
  }

  // Starts the program and waits for its window; every other window of the
  // process (a message box) is a failure.
  HWND Open() {
    process_ = StartProcess(Wide(KORVANDEL_CONNECT_EXE), L"KORVANDEL-connect.exe");
    HWND form = nullptr;
    EXPECT_TRUE(WaitUntil([&] {
      WindowSearch search{process_.dwProcessId, {}};
      EnumWindows(CollectTopLevel, reinterpret_cast<LPARAM>(&search));
      for (HWND window : search.found) {
        if (ClassOf(window) == "#32770") {
          ADD_FAILURE() << "a message box: " << TextOf(window);
        } else if (TextOf(window) == "KORVANDEL") {
          form = window;
        }
      }
      return form != nullptr && Child(form, "Button", "Close") != nullptr;
    }));
    return form;
  }

  DWORD WaitForEnd() {
    EXPECT_EQ(WaitForSingleObject(process_.hProcess, 120000), WAIT_OBJECT_0);
    DWORD code = 0;
    GetExitCodeProcess(process_.hProcess, &code);
    CloseHandle(process_.hProcess);
    process_.hProcess = nullptr;
    return code;
  }

  TempFolder folder_;
  PROCESS_INFORMATION process_{};
};

TEST_F(KorvandelConnectExeTest, OverWinesStubDialUpServiceTheFormOpensEmptyAndSaysDisconnected) {
  StoreAutoUpdate("0");
  HWND form = Open();
  ASSERT_NE(form, nullptr);
  HWND combo = Child(form, "ComboBox");
  ASSERT_NE(combo, nullptr);
  EXPECT_EQ(SendMessageW(combo, CB_GETCOUNT, 0, 0), 0);
  EXPECT_NE(Child(form, "Static", "Disconnected"), nullptr);
  // No entry to dial: the action button cannot be pressed.
  HWND action = Child(form, "Button", "&Connect");
  ASSERT_NE(action, nullptr);
  EXPECT_FALSE(IsWindowEnabled(action));

  PostMessageW(Child(form, "Button", "Close"), BM_CLICK, 0, 0);
  EXPECT_EQ(WaitForEnd(), 1u);  // the client was not started
}

TEST_F(KorvandelConnectExeTest, TheCheckBoxShowsAndStoresTheFamilysSharedValue) {
  StoreAutoUpdate("1");
  HWND form = Open();
  ASSERT_NE(form, nullptr);
  HWND box = Child(form, "Button", "Automatically Update My Software");
  ASSERT_NE(box, nullptr);
  EXPECT_EQ(SendMessageW(box, BM_GETCHECK, 0, 0), BST_CHECKED);

  PostMessageW(box, BM_CLICK, 0, 0);
  EXPECT_TRUE(WaitUntil([] { return StoredAutoUpdate() == L"0"; }));
  PostMessageW(box, BM_CLICK, 0, 0);
  EXPECT_TRUE(WaitUntil([] { return StoredAutoUpdate() == L"1"; }));

  // Closed from its title bar.
  PostMessageW(form, WM_CLOSE, 0, 0);
  EXPECT_EQ(WaitForEnd(), 1u);
}

// The screen's DPI as a newly started program reads it.
void SetScreenDpi(DWORD dpi) {
  HKEY desktop = nullptr;
  ASSERT_EQ(RegCreateKeyExW(HKEY_CURRENT_USER, L"Control Panel\\Desktop", 0, nullptr, 0,
                            KEY_SET_VALUE, nullptr, &desktop, nullptr),
            ERROR_SUCCESS);
  RegSetValueExW(desktop, L"LogPixels", 0, REG_DWORD, reinterpret_cast<const BYTE*>(&dpi),
                 sizeof dpi);
  RegCloseKey(desktop);
}

TEST_F(KorvandelConnectExeTest, TheFormIsLaidOutForTheScreensDpi) {
  // Places in other windows are read unscaled.
  SetProcessDPIAware();
  for (const int dpi : {96, 144}) {
    SetScreenDpi(static_cast<DWORD>(dpi));
    HWND form = Open();
    SetScreenDpi(96);
    ASSERT_NE(form, nullptr) << dpi;
    const auto px = [dpi](int twips) { return MulDiv(twips, dpi, 1440); };
    RECT client{};
    GetClientRect(form, &client);
    EXPECT_EQ(client.right, px(7125)) << dpi;
    EXPECT_EQ(client.bottom, px(3090)) << dpi;
    HWND close = Child(form, "Button", "Close");
    RECT place{};
    GetWindowRect(close, &place);
    MapWindowPoints(nullptr, form, reinterpret_cast<POINT*>(&place), 2);
    EXPECT_EQ(place.left, px(6060)) << dpi;
    EXPECT_EQ(place.top, px(2280)) << dpi;
    EXPECT_EQ(place.right, px(6060) + px(795)) << dpi;
    EXPECT_EQ(place.bottom, px(2280) + px(330)) << dpi;
    PostMessageW(form, WM_CLOSE, 0, 0);
    EXPECT_EQ(WaitForEnd(), 1u) << dpi;
  }
}

}  // namespace
}  // namespace kv
