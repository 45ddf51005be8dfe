#ifndef KV_PLATFORM_WIN32_TIME_WIN32_TIME_ZONE_H_
#define KV_PLATFORM_WIN32_TIME_WIN32_TIME_ZONE_H_

#include <cstdint>

#include "platform/time_zone.h"

namespace kv {

// The zone Windows is set to (GetTimeZoneInformation).
class Win32TimeZone : public TimeZone {
 public:
  std::uint32_t GetTimeZoneInformation(TimeZoneInformation& info) override;
};

}  // namespace kv

#endif  // KV_PLATFORM_WIN32_TIME_WIN32_TIME_ZONE_H_
