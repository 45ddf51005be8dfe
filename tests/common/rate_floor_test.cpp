#include "common/rate_floor.h"

#include <gtest/gtest.h>

#include <chrono>
#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <functional>
#include <new>
#include <optional>

// Counts the blocks this test program holds on the heap, so a test can see
// whether the floor's memory grows with the number of samples.
namespace {
std::size_t g_blocks_held = 0;
}  // namespace

void* operator new(std::size_t size) {
  void* block = std::malloc(size == 0 ? 1 : size);
  if (block == nullptr) throw std::bad_alloc();
  ++g_blocks_held;
  return block;
}
void operator delete(void* block) noexcept {
  if (block == nullptr) return;
  --g_blocks_held;
  std::free(block);
}
void operator delete(void* block, std::size_t) noexcept { operator delete(block); }

namespace kv {
namespace {

using std::chrono::milliseconds;
using namespace std::chrono_literals;

RateFloor::Clock::time_point At(milliseconds t) { return RateFloor::Clock::time_point{} + t; }

// Feeds `floor` one sample every `step` from `from` to `to` (both included),
// the count following `bytes_at`; the time of the first "too slow", if any.
std::optional<milliseconds> FirstTooSlow(RateFloor& floor, milliseconds from, milliseconds to,
                                         milliseconds step,
                                         const std::function<std::int64_t(milliseconds)>& bytes_at) {
  for (milliseconds t = from; t <= to; t += step) {
    if (floor.TooSlow(At(t), bytes_at(t))) return t;
  }
  return std::nullopt;
}

// Bytes received by `t` at `per_second` bytes a second.
std::int64_t AtRate(std::int64_t per_second, milliseconds t) { return per_second * t.count() / 1000; }

TEST(RateFloorTest, AHealthyTransferOutlastsAStallShorterThanTheWindow) {
  for (const milliseconds step : {10ms, 100ms, 1000ms}) {
    RateFloor floor(1000, 10s);
    // 5000 bytes a second, with nothing at all from 12 s to 19 s.
    auto bytes = [](milliseconds t) {
      if (t < 12s) return AtRate(5000, t);
      if (t < 19s) return AtRate(5000, 12s);
      return AtRate(5000, 12s) + AtRate(5000, t - 19s);
    };
    EXPECT_EQ(FirstTooSlow(floor, 0ms, 60s, step, bytes), std::nullopt) << step.count();
  }
}

TEST(RateFloorTest, ATrickleIsTooSlowOnlyOnceAWholeWindowHasPassed) {
  const struct {
    const char* name;
    std::int64_t per_second;
    std::optional<milliseconds> ends_at;
  } cases[] = {
      {"nothing at all", 0, 10s},
      {"half the floor", 500, 10s},
      {"a byte short of the floor", 999, 10s},
      {"exactly the floor", 1000, std::nullopt},
      {"above the floor", 1500, std::nullopt},
  };
  for (const auto& c : cases) {
    RateFloor floor(1000, 10s);
    floor.Start(At(0ms), 0);
    auto bytes = [&](milliseconds t) { return AtRate(c.per_second, t); };
    EXPECT_EQ(FirstTooSlow(floor, 50ms, 40s, 50ms, bytes), c.ends_at) << c.name;
  }
}

TEST(RateFloorTest, TheWindowStartsAtStartAndNotAtTheFirstByte) {
  // A transfer that had its first bytes long ago is measured from where
  // the floor was started.
  RateFloor floor(1000, 10s);
  floor.Start(At(100s), 1'000'000);
  auto bytes = [](milliseconds) { return std::int64_t{1'000'000}; };
  EXPECT_EQ(FirstTooSlow(floor, 100s, 200s, 100ms, bytes), 110s);
}

TEST(RateFloorTest, AStallAfterAFastStartEndsOneWindowAfterTheDataStopped) {
  // Two samples are taken a quarter second apart at most, so the end may
  // come that much after the exact window; never before it.
  for (const milliseconds step : {10ms, 50ms, 100ms, 250ms}) {
    RateFloor floor(1000, 10s);
    auto bytes = [](milliseconds t) { return AtRate(10'000'000, t < 5s ? t : 5s); };
    const std::optional<milliseconds> end = FirstTooSlow(floor, 0ms, 60s, step, bytes);
    ASSERT_TRUE(end.has_value()) << step.count();
    EXPECT_GE(*end, 15s) << step.count();
    EXPECT_LE(*end, 15s + 250ms + step) << step.count();
  }
}

TEST(RateFloorTest, AFloorOrWindowOfZeroNeverEndsAnything) {
  auto nothing = [](milliseconds) { return std::int64_t{0}; };
  RateFloor no_floor(0, 10s);
  EXPECT_EQ(FirstTooSlow(no_floor, 0ms, 3600s, 1s, nothing), std::nullopt);
  RateFloor no_window(1000, 0ms);
  EXPECT_EQ(FirstTooSlow(no_window, 0ms, 3600s, 1s, nothing), std::nullopt);
}

TEST(RateFloorTest, SamplesFarMoreFrequentThanAQuarterSecondDoNotGrowItsMemory) {
  RateFloor floor(1000, 10s);
  floor.TooSlow(At(0ms), 0);
  // A transfer reporting every few bytes: a million samples a microsecond
  // apart, all inside one window.
  const std::size_t held_before = g_blocks_held;
  std::size_t most_held = held_before;
  for (std::int64_t i = 1; i <= 1'000'000; ++i) {
    floor.TooSlow(At(0ms) + std::chrono::microseconds(i), i * 10);
    if (g_blocks_held > most_held) most_held = g_blocks_held;
  }
  EXPECT_LE(most_held - held_before, 4u);
}

}  // namespace
}  // namespace kv
