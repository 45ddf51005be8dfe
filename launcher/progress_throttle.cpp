/*
 * Shows a report when it starts or ends a transfer, or when 50 ms have passed since the last one
 * shown; skipped reports still update the remembered counts.
 */
#include "launcher/progress_throttle.h"

namespace kv {

bool ProgressThrottle::ShouldShow(std::int64_t received, std::int64_t size) {
  const auto now = clock_();
  const bool starts = !shown_any_ || size != last_size_ || received < last_received_;
  const bool ends = size > 0 && received >= size;
  last_received_ = received;
  last_size_ = size;
  if (!starts && !ends && now - last_shown_ < kInterval) return false;
  shown_any_ = true;
  last_shown_ = now;
  return true;
}

}  // namespace kv
