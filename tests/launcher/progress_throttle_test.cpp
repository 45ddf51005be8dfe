/*
 * Checks ProgressThrottle, which decides whether a report of received bytes out of a size is
 * shown, reading the time from a clock function it is handed. Replay sets a fake clock before each
 * call and compares each answer. The tests expect at most one shown report per 50 ms, counted from
 * the last shown one. The first report, a report that completes a known size, and a report that
 * starts a new transfer (a count that falls, or a different size) are shown at once.
 */
#include "launcher/progress_throttle.h"

#include <gtest/gtest.h>

#include <vector>

namespace kv {
namespace {

using std::chrono::milliseconds;
using TimePoint = std::chrono::steady_clock::time_point;

struct Report {
  int at_ms;  // on the fake clock
  std::int64_t received;
  std::int64_t size;
  bool shown;
  const char* why;
};

void Replay(const std::vector<Report>& reports) {
  // The lambda captures `now` by reference, so each assignment in the loop moves the throttle's
  // clock; `now` outlives the throttle because both live in this function.
  TimePoint now{};
  ProgressThrottle throttle([&now] { return now; });
  for (const Report& report : reports) {
    now = TimePoint{} + milliseconds(report.at_ms);
    EXPECT_EQ(throttle.ShouldShow(report.received, report.size), report.shown) << report.why;
  }
}

TEST(ProgressThrottleTest, ShowsAtMostOneReportPerIntervalBetweenATransfersFirstAndLast) {
  Replay({
      {0, 100, 1000, true, "the first report"},
      {10, 200, 1000, false, "10 ms later"},
      {49, 300, 1000, false, "still inside the interval"},
      {50, 400, 1000, true, "an interval after the last shown"},
      {60, 500, 1000, false, "10 ms after that"},
      {99, 600, 1000, false, "the interval counts from the last shown report"},
      {100, 700, 1000, true, "an interval after the last shown, again"},
      {101, 1000, 1000, true, "the last report, inside the interval"},
  });
}

// At 20 ms the count drops from 1000 to 100 with the same size, which counts as a new file. At 47
// ms, 1500 of 3000 is new only because the size changed.
TEST(ProgressThrottleTest, ANewTransferIsShownAtOnce) {
  Replay({
      {0, 500, 1000, true, "first transfer"},
      {10, 1000, 1000, true, "first transfer ends"},
      {20, 100, 1000, true, "a count that starts over: another file of the same size"},
      {30, 200, 1000, false, "inside the interval"},
      {40, 300, 2000, true, "another size: another file"},
      {45, 2000, 2000, true, "that file ends"},
      {47, 1500, 3000, true, "a continued transfer of a third file"},
  });
}

// With size 0, even 5000 bytes cannot count as the end, so the 10 ms report is held back and only
// the 50 ms one passes.
TEST(ProgressThrottleTest, UnknownSizeIsShownByTimeOnly) {
  Replay({
      {0, 100, 0, true, "the first report"},
      {10, 5000, 0, false, "no size: nothing counts as the end"},
      {50, 9000, 0, true, "an interval later"},
  });
}

TEST(ProgressThrottleTest, ReportsFarApartAreAllShown) {
  Replay({
      {0, 1, 10, true, "first"},
      {1000, 2, 10, true, "a slow transfer"},
      {2000, 3, 10, true, "a slow transfer"},
  });
}

}  // namespace
}  // namespace kv
