#ifndef KV_PLATFORM_POSIX_TIME_POSIX_TIME_ZONE_H_
#define KV_PLATFORM_POSIX_TIME_POSIX_TIME_ZONE_H_

#include <ctime>
#include <functional>

#include "platform/time_zone.h"

namespace kv {

// The C library's local time zone (TZ or the system's zone) for the
// present moment. Mapping: bias is minus the zone's standard offset in
// minutes; while daylight saving time is in force the result is 2 and
// daylight_bias is minus the extra minutes, so bias + daylight_bias is minus
// the offset in force now. daylight_month is the month of this year in
// which daylight saving time starts, 0 for a zone without it (result 0).
// Offsets with seconds (historic local mean times) lose the seconds.
class PosixTimeZone : public TimeZone {
 public:
  // `now` gives the present moment; tests fix it.
  explicit PosixTimeZone(std::function<std::time_t()> now = [] { return std::time(nullptr); })
      : now_(std::move(now)) {}

  std::uint32_t GetTimeZoneInformation(TimeZoneInformation& info) override;

 private:
  std::function<std::time_t()> now_;
};

}  // namespace kv

#endif  // KV_PLATFORM_POSIX_TIME_POSIX_TIME_ZONE_H_
