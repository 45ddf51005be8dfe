// The zone the backend reports explains the gap between the system's UTC
// clock and its local clock.
#include "platform/win32_time/win32_time_zone.h"

#include <gtest/gtest.h>
#include <windows.h>

#include <cstdint>

namespace kv {
namespace {

std::int64_t Minutes(const SYSTEMTIME& time) {
  FILETIME file{};
  SystemTimeToFileTime(&time, &file);
  const std::uint64_t ticks = (static_cast<std::uint64_t>(file.dwHighDateTime) << 32) |
                              file.dwLowDateTime;
  return static_cast<std::int64_t>(ticks / 600000000ULL);
}

TEST(Win32TimeZoneTest, BiasesMatchTheDifferenceBetweenUtcAndLocalTime) {
  Win32TimeZone zone;
  TimeZoneInformation info;
  const std::uint32_t id = zone.GetTimeZoneInformation(info);
  SYSTEMTIME utc{};
  SYSTEMTIME local{};
  GetSystemTime(&utc);
  GetLocalTime(&local);
  std::int64_t bias = info.bias;
  if (id == kTimeZoneIdDaylight) bias += info.daylight_bias;
  if (id == kTimeZoneIdStandard) bias += info.standard_bias;
  // UTC = local + bias; a minute boundary may pass between the two reads.
  const std::int64_t gap = Minutes(utc) - Minutes(local);
  EXPECT_LE(std::abs(gap - bias), 1) << "gap " << gap << " bias " << bias;
  if (id == kTimeZoneIdUnknown) {
    EXPECT_EQ(info.daylight_month, 0);
  }
}

}  // namespace
}  // namespace kv
