#include "platform/posix_time/posix_time_zone.h"

#include <optional>

namespace kv {
namespace {

struct Sample {
  long offset;  // seconds east of UTC
  bool daylight;
};

std::optional<Sample> SampleAt(std::time_t when) {
  std::tm local{};
  if (localtime_r(&when, &local) == nullptr) return std::nullopt;
  return Sample{local.tm_gmtoff, local.tm_isdst > 0};
}

// Noon on the 15th of `month` (1 to 12) of `year`, local time.
std::optional<Sample> SampleMonth(int year, int month) {
  std::tm local{};
  local.tm_year = year - 1900;
  local.tm_mon = month - 1;
  local.tm_mday = 15;
  local.tm_hour = 12;
  local.tm_isdst = -1;
  const std::time_t when = std::mktime(&local);
  if (when == static_cast<std::time_t>(-1)) return std::nullopt;
  return SampleAt(when);
}

std::int32_t Minutes(long seconds) { return static_cast<std::int32_t>(seconds / 60); }

}  // namespace

std::uint32_t PosixTimeZone::GetTimeZoneInformation(TimeZoneInformation& info) {
  info = TimeZoneInformation{};
  const std::time_t now = now_();
  const auto current = SampleAt(now);
  if (!current) return kTimeZoneIdUnknown;
  std::tm today{};
  localtime_r(&now, &today);

  // The year's months tell the standard offset, the daylight offset and
  // the month daylight saving time starts in.
  std::optional<long> standard;
  std::optional<long> daylight;
  bool previous_daylight = false;
  if (const auto december = SampleMonth(today.tm_year + 1900 - 1, 12)) {
    previous_daylight = december->daylight;
  }
  for (int month = 1; month <= 12; ++month) {
    const auto sample = SampleMonth(today.tm_year + 1900, month);
    if (!sample) continue;
    if (sample->daylight) {
      if (!daylight) daylight = sample->offset;
      if (!previous_daylight && info.daylight_month == 0) info.daylight_month = month;
    } else if (!standard) {
      standard = sample->offset;
    }
    previous_daylight = sample->daylight;
  }

  if (current->daylight) {
    const long standard_offset = standard.value_or(current->offset);
    info.bias = -Minutes(standard_offset);
    info.daylight_bias = -(Minutes(current->offset) - Minutes(standard_offset));
    // Daylight saving time in force, even if no sampled day showed it.
    if (info.daylight_month == 0) info.daylight_month = today.tm_mon + 1;
    return kTimeZoneIdDaylight;
  }
  info.bias = -Minutes(current->offset);
  if (info.daylight_month == 0) return kTimeZoneIdUnknown;
  info.daylight_bias = daylight ? -(Minutes(*daylight) - Minutes(current->offset)) : -60;
  return kTimeZoneIdStandard;
}

}  // namespace kv
