#ifndef KV_COMMON_RATE_FLOOR_H_
#define KV_COMMON_RATE_FLOOR_H_

#include <chrono>
#include <cstdint>
#include <deque>
#include <utility>

namespace kv {

// Tells a transfer that has become too slow to wait for: one whose bytes
// over the last `window` stay below `bytes_per_second` on average. A brief
// stall inside a healthy transfer passes, as the window still holds the
// bytes that came before it. The caller gives the time, so tests can use
// a clock of their own.
class RateFloor {
 public:
  using Clock = std::chrono::steady_clock;

  // `bytes_per_second` 0 or a window of 0: never too slow.
  RateFloor(std::int64_t bytes_per_second, std::chrono::milliseconds window);

  // Starts the window at `now` with `total_bytes` received so far.
  void Start(Clock::time_point now, std::int64_t total_bytes);

  // Records the bytes received so far (a count that never falls); true
  // once a whole window has passed since Start with fewer bytes in the
  // last window than the floor asks for.
  bool TooSlow(Clock::time_point now, std::int64_t total_bytes);

 private:
  std::int64_t bytes_per_second_;
  std::chrono::milliseconds window_;
  Clock::time_point started_{};
  // (time, bytes so far) samples, oldest first, reaching just past one
  // window back.
  std::deque<std::pair<Clock::time_point, std::int64_t>> samples_;
};

}  // namespace kv

#endif  // KV_COMMON_RATE_FLOOR_H_
