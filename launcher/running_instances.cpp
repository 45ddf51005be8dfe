#include "launcher/running_instances.h"

#include <map>
#include <string_view>
#include <thread>

#include "launcher/is_like.h"

namespace kv {
namespace {

// The first `limit` characters (code points) of a UTF-8 text.
std::string CutToCharacters(const std::string& text, std::size_t limit) {
  std::size_t count = 0;
  for (std::size_t i = 0; i < text.size(); ++i) {
    // Continuation bytes belong to the character before them.
    if ((static_cast<unsigned char>(text[i]) & 0xC0) == 0x80) continue;
    if (count == limit) return text.substr(0, i);
    ++count;
  }
  return text;
}

using Clock = std::chrono::steady_clock;

}  // namespace

WindowHandle FindWindowLike(WindowSystem& windows, WindowHandle start,
                            const std::string& title_pattern, const std::string& class_pattern) {
  if (start == 0) start = windows.DesktopWindow();
  if (start == 0) return 0;
  WindowHandle found = 0;
  for (WindowHandle w = windows.FirstChild(start); w != 0; w = windows.NextSibling(w)) {
    const std::string title = CutToCharacters(windows.WindowTitle(w), kWindowTextLimit);
    const std::string class_name = CutToCharacters(windows.ClassName(w), kWindowTextLimit);
    if (IsLike(title, title_pattern) && IsLike(class_name, class_pattern)) found = w;
  }
  return found;
}

bool CloseRunningInstances(WindowSystem& windows, const std::string& title_pattern,
                           const ShutdownLimits& limits) {
  try {
    // Processes this call has terminated, with the moment it did so.
    std::map<ProcessId, Clock::time_point> terminated;
    for (;;) {
      const WindowHandle window = FindWindowLike(windows, 0, title_pattern, kClientWindowClass);
      if (window == 0) return true;
      const ProcessId process = windows.WindowProcessId(window);

      if (const auto it = terminated.find(process); it != terminated.end()) {
        // A terminated instance's window can outlive the process a moment;
        // look again shortly, but not forever: a window that stays has not
        // been stopped by what this call did.
        if (Clock::now() - it->second > limits.process_end + limits.window_linger) return false;
        std::this_thread::sleep_for(std::chrono::milliseconds(2));
        continue;
      }

      const auto handle = windows.OpenProcess(process);
      if (!handle) return false;
      if (!handle->Terminate(0)) return false;
      terminated.emplace(process, Clock::now());
      handle->WaitGone(static_cast<std::int32_t>(limits.process_end.count()));
      handle->Close();
    }
  } catch (...) {
    return false;
  }
}

}  // namespace kv
