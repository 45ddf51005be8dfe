#ifndef KV_PLATFORM_TIME_ZONE_H_
#define KV_PLATFORM_TIME_ZONE_H_

#include <cstdint>

namespace kv {

// The machine's time zone as the date conversion needs it. Biases are in
// minutes: UTC = local standard time + bias, and daylight_bias is added to
// bias while daylight saving time is in force.
struct TimeZoneInformation {
  std::int32_t bias = 0;
  std::int32_t standard_bias = 0;
  std::int32_t daylight_bias = 0;
  // The month in which daylight saving time starts; 0 when the zone has
  // none.
  int daylight_month = 0;
};

// What GetTimeZoneInformation says about the present moment.
enum TimeZoneId : std::uint32_t {
  kTimeZoneIdUnknown = 0,  // the zone has no daylight saving time
  kTimeZoneIdStandard = 1,
  kTimeZoneIdDaylight = 2,  // daylight saving time is in force now
};

class TimeZone {
 public:
  virtual ~TimeZone() = default;
  // Fills `info` for the zone in force now and returns a TimeZoneId.
  virtual std::uint32_t GetTimeZoneInformation(TimeZoneInformation& info) = 0;
};

}  // namespace kv

#endif  // KV_PLATFORM_TIME_ZONE_H_
