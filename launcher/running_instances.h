#ifndef KV_LAUNCHER_RUNNING_INSTANCES_H_
#define KV_LAUNCHER_RUNNING_INSTANCES_H_

#include <chrono>
#include <string>

#include "platform/window_system.h"

namespace kv {

// The client's window class and the title pattern its windows carry.
inline constexpr const char* kClientWindowClass = "ThunderRT6FormDC";
inline constexpr const char* kClientTitlePattern = "KORVANDEL™ *";

// Window texts are compared by their first 254 characters.
inline constexpr std::size_t kWindowTextLimit = 254;

// How long the shutdown waits for a terminated instance: for its process to
// end, and for its last window to go once it has ended.
struct ShutdownLimits {
  std::chrono::milliseconds process_end{5000};
  std::chrono::milliseconds window_linger{5000};
};

// The direct child of `start` (0: the desktop) whose title and class name
// match the patterns; of several, the one lowest in the stacking order.
// 0 when none matches.
WindowHandle FindWindowLike(WindowSystem& windows, WindowHandle start,
                            const std::string& title_pattern, const std::string& class_pattern);

// Terminates the process of every top-level client window whose title
// matches, until none is left: true then. False when an instance could not
// be stopped (its process cannot be opened or terminated, or its window
// outlives it) or anything else failed; those stopped before stay stopped.
bool CloseRunningInstances(WindowSystem& windows, const std::string& title_pattern,
                           const ShutdownLimits& limits = {});

}  // namespace kv

#endif  // KV_LAUNCHER_RUNNING_INSTANCES_H_
