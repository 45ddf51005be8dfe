#ifndef KV_BENCH_SUPPORT_TIMING_H_
#define KV_BENCH_SUPPORT_TIMING_H_

// The clocks and the summary every bench reads its figures with.
#include <time.h>

#include <algorithm>
#include <chrono>
#include <vector>

namespace kv::bench {

using Clock = std::chrono::steady_clock;

// Seconds from `start` until now.
inline double SecondsSince(Clock::time_point start) {
  return std::chrono::duration<double>(Clock::now() - start).count();
}

// Nanoseconds on CLOCK_MONOTONIC: the clock the stamp client writes its
// start with, so a bench can subtract the moment it started a program.
inline long long NowNs() {
  timespec now{};
  clock_gettime(CLOCK_MONOTONIC, &now);
  return static_cast<long long>(now.tv_sec) * 1000000000LL + now.tv_nsec;
}

// The median of the runs' figures (the upper middle one of an even count).
inline double Median(std::vector<double> values) {
  std::sort(values.begin(), values.end());
  return values[values.size() / 2];
}

}  // namespace kv::bench

#endif  // KV_BENCH_SUPPORT_TIMING_H_
