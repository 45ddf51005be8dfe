#ifndef KV_COMMON_DATE_TIME_H_
#define KV_COMMON_DATE_TIME_H_

#include <compare>
#include <cstdint>

namespace kv {

// A calendar date with a time of day to the second, carrying no zone.
// Whether it is UTC or local time is the holder's knowledge.
struct DateTime {
  int year = 0;
  int month = 0;
  int day = 0;
  int hour = 0;
  int minute = 0;
  int second = 0;

  auto operator<=>(const DateTime&) const = default;
};

}  // namespace kv

#endif  // KV_COMMON_DATE_TIME_H_
