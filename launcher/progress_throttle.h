#ifndef KV_LAUNCHER_PROGRESS_THROTTLE_H_
#define KV_LAUNCHER_PROGRESS_THROTTLE_H_

#include <chrono>
#include <cstdint>
#include <functional>

namespace kv {

// Picks which of a transfer's progress reports reach the window. A transfer
// reports every block it receives, hundreds a second; each shown report
// repaints the bar and the strip, which costs more than the block under
// some systems' window servers, while the eye follows no more than a few
// repaints a second. So a report is shown when it starts a transfer (the
// first of a package, or a size or count that starts over), when it ends
// one (everything received), or when the last shown one is an interval
// old.
class ProgressThrottle {
 public:
  using Clock = std::function<std::chrono::steady_clock::time_point()>;
  static constexpr std::chrono::milliseconds kInterval{50};

  explicit ProgressThrottle(Clock clock = &std::chrono::steady_clock::now)
      : clock_(std::move(clock)) {}

  // Whether the report of `received` bytes of `size` (0: unknown) is shown.
  bool ShouldShow(std::int64_t received, std::int64_t size);

 private:
  Clock clock_;
  bool shown_any_ = false;
  std::chrono::steady_clock::time_point last_shown_{};
  std::int64_t last_received_ = 0;
  std::int64_t last_size_ = 0;
};

}  // namespace kv

#endif  // KV_LAUNCHER_PROGRESS_THROTTLE_H_
