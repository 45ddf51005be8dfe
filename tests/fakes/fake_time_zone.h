#ifndef KV_TESTS_FAKES_FAKE_TIME_ZONE_H_
#define KV_TESTS_FAKES_FAKE_TIME_ZONE_H_

#include <cstdint>

#include "platform/time_zone.h"

namespace kv {

// A time zone set by the test. The default is 5 hours west of UTC with
// daylight saving time known but not in force.
class FakeTimeZone : public TimeZone {
 public:
  TimeZoneInformation info{300, 0, -60, 3};
  std::uint32_t id = kTimeZoneIdStandard;

  // Puts daylight saving time in force (or out of it).
  void SetDaylight(bool in_force) { id = in_force ? kTimeZoneIdDaylight : kTimeZoneIdStandard; }

  std::uint32_t GetTimeZoneInformation(TimeZoneInformation& out) override {
    out = info;
    return id;
  }
};

}  // namespace kv

#endif  // KV_TESTS_FAKES_FAKE_TIME_ZONE_H_
