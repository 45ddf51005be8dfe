/*
 * Adapts window enumeration and process control to the portable WindowSystem interface, turning
 * HWNDs into integer WindowHandles through uintptr_t. FirstChild lists a parent's direct children
 * in one go and records each one's successor in next_in_snapshot_. NextSibling answers from that
 * record and falls back to the live GW_HWNDNEXT order for windows not in it. OpenProcess hands out
 * a ProcessHandle that owns a handle opened only to terminate and wait, and closes it on Close or
 * when destroyed.
 */
#include "platform/win32_windows/win32_window_system.h"

#include <windows.h>

#include <cstdint>
#include <vector>

#include "platform/win32_common/wide_text.h"

namespace kv {
namespace {

HWND ToHwnd(WindowHandle window) {
  // Going through uintptr_t keeps the handle's bits unchanged both ways.
  return reinterpret_cast<HWND>(static_cast<std::uintptr_t>(window));
}

WindowHandle FromHwnd(HWND window) {
  return static_cast<WindowHandle>(reinterpret_cast<std::uintptr_t>(window));
}

struct ChildList {
  HWND parent;
  std::vector<HWND> windows;
};

// Collects every top-level window; returning TRUE lets the enumeration go on.
BOOL CALLBACK AddTopLevel(HWND window, LPARAM list) {
  reinterpret_cast<ChildList*>(list)->windows.push_back(window);
  return TRUE;
}

// EnumChildWindows also walks grandchildren: keep the direct ones only.
BOOL CALLBACK AddDirectChild(HWND window, LPARAM list) {
  auto* children = reinterpret_cast<ChildList*>(list);
  if (GetAncestor(window, GA_PARENT) == children->parent) children->windows.push_back(window);
  return TRUE;
}

class Win32ProcessHandle : public ProcessHandle {
 public:
  explicit Win32ProcessHandle(HANDLE process) : process_(process) {}
  ~Win32ProcessHandle() override { Close(); }
  Win32ProcessHandle(const Win32ProcessHandle&) = delete;
  Win32ProcessHandle& operator=(const Win32ProcessHandle&) = delete;

  bool Terminate(std::uint32_t exit_code) override {
    // After Close the handle is null and every call reports failure.
    if (process_ == nullptr) return false;
    if (TerminateProcess(process_, exit_code)) return true;
    // A process that ended on its own meanwhile is as good as stopped.
    return WaitForSingleObject(process_, 0) == WAIT_OBJECT_0;
  }

  bool WaitGone(std::int32_t timeout_ms) override {
    if (process_ == nullptr) return false;
    // A negative timeout becomes 0: one check without waiting.
    const DWORD wait = timeout_ms < 0 ? 0 : static_cast<DWORD>(timeout_ms);
    return WaitForSingleObject(process_, wait) == WAIT_OBJECT_0;
  }

  void Close() override {
    if (process_ != nullptr) CloseHandle(process_);
    process_ = nullptr;
  }

 private:
  HANDLE process_;
};

}  // namespace

WindowHandle Win32WindowSystem::DesktopWindow() { return FromHwnd(GetDesktopWindow()); }

WindowHandle Win32WindowSystem::FirstChild(WindowHandle parent) {
  ChildList children{ToHwnd(parent), {}};
  // The desktop's children are the top-level windows, which EnumWindows lists; any other parent
  // goes through EnumChildWindows.
  if (children.parent == GetDesktopWindow()) {
    EnumWindows(AddTopLevel, reinterpret_cast<LPARAM>(&children));
  } else {
    EnumChildWindows(children.parent, AddDirectChild, reinterpret_cast<LPARAM>(&children));
  }
  // Each window maps to the next one and the last to 0: [A, B, C] records A to B, B to C and C to
  // 0. Entries from earlier snapshots are kept unless a new snapshot overwrites them.
  for (std::size_t i = 0; i < children.windows.size(); ++i) {
    const HWND next = i + 1 < children.windows.size() ? children.windows[i + 1] : nullptr;
    next_in_snapshot_[FromHwnd(children.windows[i])] = FromHwnd(next);
  }
  // 0 stands for no window, as for an empty list.
  return children.windows.empty() ? 0 : FromHwnd(children.windows.front());
}

WindowHandle Win32WindowSystem::NextSibling(WindowHandle window) {
  const auto found = next_in_snapshot_.find(window);
  if (found != next_in_snapshot_.end()) return found->second;
  // A window outside every snapshot falls back to the live Z-order.
  return FromHwnd(GetWindow(ToHwnd(window), GW_HWNDNEXT));
}

std::string Win32WindowSystem::WindowTitle(WindowHandle window) {
  const HWND hwnd = ToHwnd(window);
  const int length = GetWindowTextLengthW(hwnd);
  // 0 means either no text or a failure; both give an empty title.
  if (length <= 0) return {};
  // One extra slot holds the null that GetWindowTextW writes; the string is then cut to the count
  // actually copied, which can be shorter if the title changed in between.
  std::wstring title(static_cast<std::size_t>(length) + 1, L'\0');
  const int got = GetWindowTextW(hwnd, title.data(), length + 1);
  title.resize(got > 0 ? static_cast<std::size_t>(got) : 0);
  return Narrow(title);
}

std::string Win32WindowSystem::ClassName(WindowHandle window) {
  // Room for the longest class name, 256 characters, plus its null.
  wchar_t name[257] = {};
  const int got = GetClassNameW(ToHwnd(window), name, 257);
  return got > 0 ? Narrow(std::wstring_view(name, static_cast<std::size_t>(got))) : std::string();
}

ProcessId Win32WindowSystem::WindowProcessId(WindowHandle window) {
  DWORD process = 0;
  // A window that no longer exists gives 0, the same as no process.
  if (GetWindowThreadProcessId(ToHwnd(window), &process) == 0) return 0;
  return process;
}

std::unique_ptr<ProcessHandle> Win32WindowSystem::OpenProcess(ProcessId process) {
  // Never ourselves: a window of this process is not a client to stop.
  if (process == 0 || process == GetCurrentProcessId()) return nullptr;
  // Only the terminate and wait rights are asked for, just what Win32ProcessHandle uses; a refused
  // open gives null.
  HANDLE handle = ::OpenProcess(PROCESS_TERMINATE | SYNCHRONIZE, FALSE, process);
  if (handle == nullptr) return nullptr;
  return std::make_unique<Win32ProcessHandle>(handle);
}

}  // namespace kv
