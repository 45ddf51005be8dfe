#include "platform/win32_time/win32_time_zone.h"

#include <windows.h>

namespace kv {

std::uint32_t Win32TimeZone::GetTimeZoneInformation(TimeZoneInformation& info) {
  TIME_ZONE_INFORMATION zone{};
  const DWORD id = ::GetTimeZoneInformation(&zone);
  info.Bias = zone.Bias;
  info.StandardBias = zone.StandardBias;
  info.DaylightBias = zone.DaylightBias;
  info.DaylightMonth = zone.DaylightDate.wMonth;
  switch (id) {
    case TIME_ZONE_ID_STANDARD:
      return kTimeZoneIdStandard;
    case TIME_ZONE_ID_DAYLIGHT:
      return kTimeZoneIdDaylight;
    default:
      return kTimeZoneIdUnknown;
  }
}

}  // namespace kv
