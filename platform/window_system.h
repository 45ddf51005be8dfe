#ifndef KV_PLATFORM_WINDOW_SYSTEM_H_
#define KV_PLATFORM_WINDOW_SYSTEM_H_

#include <cstdint>
#include <memory>
#include <string>

namespace kv {

// A window of the desktop's window tree; 0 stands for no window.
using WindowHandle = std::uint64_t;
// A process identifier; 0 stands for no (known) process.
using ProcessId = std::uint32_t;

// A process opened with the rights to terminate it and to wait for its end.
// Destroying the object closes the handle.
class ProcessHandle {
 public:
  virtual ~ProcessHandle() = default;
  // Ends the process outright with the exit code; false when that failed.
  virtual bool Terminate(std::uint32_t exit_code) = 0;
  // Waits up to `timeout_ms` for the process to be gone; true when it is.
  virtual bool WaitGone(std::int32_t timeout_ms) = 0;
  // Releases the handle early; further calls fail.
  virtual void Close() = 0;
};

// The window tree and process control the running-instance shutdown needs.
// Texts are UTF-8 and come back whole; callers cut them as they need.
class WindowSystem {
 public:
  virtual ~WindowSystem() = default;

  // The root of the window tree (0 when there is no desktop at all).
  virtual WindowHandle DesktopWindow() = 0;
  // The child at the top of `parent`'s stacking order, or 0.
  virtual WindowHandle FirstChild(WindowHandle parent) = 0;
  // The sibling just below `window` in the stacking order, or 0.
  virtual WindowHandle NextSibling(WindowHandle window) = 0;

  // "" when the window has none or is gone.
  virtual std::string WindowTitle(WindowHandle window) = 0;
  virtual std::string ClassName(WindowHandle window) = 0;
  // The process that owns the window; 0 when unknown.
  virtual ProcessId WindowProcessId(WindowHandle window) = 0;

  // Opens a process to terminate and wait for it; nullptr when it cannot be
  // opened (gone, or not ours to stop, e.g. another user's).
  virtual std::unique_ptr<ProcessHandle> OpenProcess(ProcessId process) = 0;
};

}  // namespace kv

#endif  // KV_PLATFORM_WINDOW_SYSTEM_H_
