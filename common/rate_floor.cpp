#include "common/rate_floor.h"

namespace kv {

RateFloor::RateFloor(std::int64_t bytes_per_second, std::chrono::milliseconds window)
    : bytes_per_second_(bytes_per_second), window_(window) {}

void RateFloor::Start(Clock::time_point now, std::int64_t total_bytes) {
  started_ = now;
  samples_.clear();
  samples_.emplace_back(now, total_bytes);
}

bool RateFloor::TooSlow(Clock::time_point now, std::int64_t total_bytes) {
  if (bytes_per_second_ <= 0 || window_.count() <= 0) return false;
  if (samples_.empty()) Start(now, total_bytes);
  // Samples a quarter second apart are enough; a transfer that reports
  // every few bytes must not grow the list without end. The newest sample
  // moves forward, time and count together: a count paired with an
  // earlier time than it was reached at would shrink the window's bytes
  // and end a healthy transfer early.
  const std::size_t count = samples_.size();
  if (count > 1 && now - samples_[count - 2].first < std::chrono::milliseconds(250)) {
    samples_.back() = {now, total_bytes};
  } else {
    samples_.emplace_back(now, total_bytes);
  }
  const Clock::time_point window_start = now - window_;
  // Keep one sample at or before the window's start: the count there is
  // what the window's bytes are measured from.
  while (samples_.size() > 1 && samples_[1].first <= window_start) samples_.pop_front();
  if (now - started_ < window_) return false;
  const std::int64_t in_window = total_bytes - samples_.front().second;
  const auto window_ms = std::chrono::duration_cast<std::chrono::milliseconds>(window_).count();
  return in_window * 1000 < bytes_per_second_ * window_ms;
}

}  // namespace kv
