/*
 * Copies the zone biases and the daylight start month from Windows' current setting, and maps its
 * answer to the portable zone ids; any other answer, failure included, reads as unknown.
 */
#include "platform/win32_time/win32_time_zone.h"

#include <windows.h>

namespace kv {

std::uint32_t Win32TimeZone::GetTimeZoneInformation(TimeZoneInformation& info) {
  TIME_ZONE_INFORMATION zone{};
  const DWORD id = ::GetTimeZoneInformation(&zone);
  info.bias = zone.Bias;
  info.standard_bias = zone.StandardBias;
  info.daylight_bias = zone.DaylightBias;
  info.daylight_month = zone.DaylightDate.wMonth;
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
