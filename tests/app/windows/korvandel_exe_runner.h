#ifndef KV_TESTS_APP_WINDOWS_KORVANDEL_EXE_RUNNER_H_
#define KV_TESTS_APP_WINDOWS_KORVANDEL_EXE_RUNNER_H_

// Runs KORVANDEL.exe from a Windows parent as a user would meet it: every
// message box it shows is seen, recorded and answered, and the caller may
// look at its windows while it runs.
#include <windows.h>

#include <functional>
#include <optional>
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "support/win32_test_support.h"

namespace kv::win32test {

struct Box {
  HWND window = nullptr;
  std::string title;
  std::string text;
};

struct BoxSearch {
  DWORD process;
  std::optional<Box> found;
};

// A window procedure callback: it must be a plain function for the
// system's calling convention (a lambda is not, on 32-bit x86).
inline BOOL CALLBACK FindBoxWindow(HWND window, LPARAM address) {
  auto* search = reinterpret_cast<BoxSearch*>(address);
  DWORD owner = 0;
  GetWindowThreadProcessId(window, &owner);
  wchar_t class_name[32] = {};
  GetClassNameW(window, class_name, 32);
  if (owner != search->process || std::wstring(class_name) != L"#32770" ||
      !IsWindowVisible(window)) {
    return TRUE;
  }
  wchar_t title[256] = {};
  GetWindowTextW(window, title, 256);
  wchar_t text[1024] = {};
  GetDlgItemTextW(window, 0xFFFF, text, 1024);
  search->found = Box{window, Utf8(title), Utf8(text)};
  return FALSE;
}

// The visible message box of `process`, if it shows one.
inline std::optional<Box> FindBoxOf(DWORD process) {
  BoxSearch search{process, std::nullopt};
  EnumWindows(FindBoxWindow, reinterpret_cast<LPARAM>(&search));
  return search.found;
}

struct LauncherRun {
  DWORD exit_code = 0;
  std::vector<Box> boxes;
};

// Runs `program` with `argument_text` after its name until it ends (at most
// `limit_ms`). `on_box` answers each box (by default its OK button);
// `watch` is called with the process id between looks for boxes.
inline LauncherRun RunLauncher(const std::wstring& program, const std::wstring& argument_text,
                               const std::function<void(const Box&)>& on_box = nullptr,
                               const std::function<void(DWORD)>& watch = nullptr,
                               ULONGLONG limit_ms = 120000) {
  LauncherRun run;
  PROCESS_INFORMATION p = StartProcess(program, L"KORVANDEL.exe " + argument_text);
  const ULONGLONG deadline = GetTickCount64() + limit_ms;
  while (WaitForSingleObject(p.hProcess, 20) == WAIT_TIMEOUT) {
    if (GetTickCount64() > deadline) {
      TerminateProcess(p.hProcess, 99);
      WaitForSingleObject(p.hProcess, 30000);
      ADD_FAILURE() << "KORVANDEL.exe did not end";
      break;
    }
    if (watch) watch(p.dwProcessId);
    if (const std::optional<Box> box = FindBoxOf(p.dwProcessId)) {
      run.boxes.push_back(*box);
      if (on_box) {
        on_box(*box);
      } else {
        PostMessageW(box->window, WM_COMMAND, IDOK, 0);
      }
      WaitUntil([&] { return !IsWindow(box->window); });
    }
  }
  GetExitCodeProcess(p.hProcess, &run.exit_code);
  CloseHandle(p.hProcess);
  return run;
}

// Presses a button of a message box as a click would.
inline void PressButton(const Box& box, int button) {
  PostMessageW(box.window, WM_COMMAND, static_cast<WPARAM>(button), 0);
}

}  // namespace kv::win32test

#endif  // KV_TESTS_APP_WINDOWS_KORVANDEL_EXE_RUNNER_H_
