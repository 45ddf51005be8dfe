/*
 * Checks the installer's rate floor figures by feeding made-up byte counts into a RateFloor on a
 * fake clock. FirstTooSlow starts the floor at time zero with zero bytes, then asks TooSlow every
 * 250 ms up to a limit. The tests expect any trickle of up to 127 bytes a second to be cut exactly
 * one window in. Lines from 130 bytes a second up, stalled lines and late or bursty lines must
 * never be cut within ten minutes. A transfer that stops dead must be cut in the last second
 * before one window after its final bytes.
 */
#include "common/rate_floor.h"
#include "launcher/install_updates.h"

#include <gtest/gtest.h>

#include <functional>
#include <optional>

namespace kv {
namespace {

using std::chrono::milliseconds;

// The figures the installer sets.
constexpr std::int64_t kFloor = UpdateInstaller::kRateFloor.bytes_per_second;
// The installer gives the window in whole seconds; the tests count in milliseconds.
constexpr milliseconds kWindow{UpdateInstaller::kRateFloor.window_seconds * 1000};

// Feeds a transfer to the floor on a fake clock, a report every quarter
// second; `bytes_at(ms)` is the count received by then. Returns when the
// floor first called it too slow, or nothing within `length`.
std::optional<milliseconds> FirstTooSlow(const std::function<std::int64_t(std::int64_t)>& bytes_at,
                                         milliseconds length) {
  RateFloor floor(kFloor, kWindow);
  const RateFloor::Clock::time_point start{};
  floor.Start(start, 0);
  // Start is time zero, so the first check comes at 250 ms; the last check is at `length` itself,
  // after which nothing is returned.
  for (std::int64_t ms = 250; ms <= length.count(); ms += 250) {
    if (floor.TooSlow(start + milliseconds(ms), bytes_at(ms))) return milliseconds(ms);
  }
  return std::nullopt;
}

TEST(InstallerRateFloor, TrickleIsGivenUpOnOnceAWholeWindowHasPassed) {
  for (const std::int64_t per_second : {0, 1, 2, 100, 127}) {
    const auto ended =
        FirstTooSlow([&](std::int64_t ms) { return per_second * ms / 1000; }, milliseconds(600000));
    ASSERT_TRUE(ended) << per_second;
    EXPECT_EQ(*ended, kWindow) << per_second << " bytes a second";
  }
}

TEST(InstallerRateFloor, AnyLineWorthWaitingForIsNeverCut) {
  const struct {
    const char* name;
    std::function<std::int64_t(std::int64_t)> bytes_at;
  } cases[] = {
      {"just above the floor", [](std::int64_t ms) { return 130 * ms / 1000; }},
      {"a 2400 baud modem", [](std::int64_t ms) { return 240 * ms / 1000; }},
      {"a 56k line with a 40 s stall",
       [](std::int64_t ms) {
         // Sends for 60 s, stands still until 100 s, then sends again. At 120000 ms the sending
         // time is 80000 ms and the count is 7000 * 80000 / 1000 = 560000.
         const std::int64_t sending = ms < 60000 ? ms : ms < 100000 ? 60000 : ms - 40000;
         return 7000 * sending / 1000;
       }},
      {"a server that starts after 30 s, then sends fast",
       [](std::int64_t ms) { return ms < 30000 ? 0 : 50 * (ms - 30000); }},
      {"bursts of 6 kB every 40 s",
       [](std::int64_t ms) { return 6000 * (ms / 40000 + 1); }},
  };
  for (const auto& c : cases) {
    EXPECT_FALSE(FirstTooSlow(c.bytes_at, milliseconds(600000))) << c.name;
  }
}

TEST(InstallerRateFloor, FastTransferThatStopsDeadIsCutAWindowAfterItsLastBytes) {
  const auto ended = FirstTooSlow(
      [](std::int64_t ms) { return ms < 60000 ? 10 * ms : 600000; }, milliseconds(600000));
  ASSERT_TRUE(ended);
  EXPECT_GT(*ended, milliseconds(60000) + kWindow - milliseconds(1000));
  EXPECT_LE(*ended, milliseconds(60000) + kWindow);
}

}  // namespace
}  // namespace kv
