#ifndef KV_DATES_TIME_CONVERT_H_
#define KV_DATES_TIME_CONVERT_H_

#include <cstdint>
#include <string_view>

#include "common/date_time.h"
#include "platform/time_zone.h"

namespace kv {

// Turns dates written by web servers into date-times on this machine's
// local clock. The offset in force now is applied to every date, also to
// dates in the other season.
class TimeConvert {
 public:
  explicit TimeConvert(TimeZone& zone) : zone_(zone) {}

  // The offset from UTC now, in seconds, positive east of Greenwich.
  std::int32_t GetUtcOffsetSeconds();

  // The UTC date-time plus GetUtcOffsetSeconds().
  DateTime UtcToLocal(const DateTime& utc);

  // Trims blanks, then reads the ISO 8601 form when the 11th character is
  // "T" and the RFC 1123 form otherwise.
  DateTime ParseInternetDate(std::string_view text);

  // yyyy-mm-ddThh:mm:ss followed by "Z" or +hh:mm / +hhmm (or "-").
  // Raises 13 for a field or zone minutes that are not a number and 5 for
  // a zone designator shorter than four characters.
  DateTime ParseIsoDate(std::string_view text);

  // "Tue, 15 Nov 1994 08:12:31 GMT" and its variants; never raises. Text
  // that is not a date reads as 1999-11-30 00:00:00 UTC.
  DateTime ParseRfcDate(std::string_view text);

 private:
  TimeZone& zone_;
};

// The module's name in the program's structure.
using modTimeConvert = TimeConvert;

}  // namespace kv

#endif  // KV_DATES_TIME_CONVERT_H_
