#ifndef KV_PLATFORM_WIN32_WINDOWS_WIN32_WINDOW_SYSTEM_H_
#define KV_PLATFORM_WIN32_WINDOWS_WIN32_WINDOW_SYSTEM_H_

#include <map>
#include <memory>
#include <string>

#include "platform/window_system.h"

namespace kv {

// The window tree of the desktop, walked the way EnumWindows sees it: a
// folder's children are taken as one snapshot when the walk starts, so a
// window that closes meanwhile does not end the walk early. Processes are
// opened to terminate and wait for them; this process is never opened.
class Win32WindowSystem : public WindowSystem {
 public:
  WindowHandle DesktopWindow() override;
  WindowHandle FirstChild(WindowHandle parent) override;
  WindowHandle NextSibling(WindowHandle window) override;
  std::string WindowTitle(WindowHandle window) override;
  std::string ClassName(WindowHandle window) override;
  ProcessId WindowProcessId(WindowHandle window) override;
  std::unique_ptr<ProcessHandle> OpenProcess(ProcessId process) override;

 private:
  // Each window of the last snapshot with the one after it (0 for the last).
  std::map<WindowHandle, WindowHandle> next_in_snapshot_;
};

}  // namespace kv

#endif  // KV_PLATFORM_WIN32_WINDOWS_WIN32_WINDOW_SYSTEM_H_
