#ifndef KV_DATES_DATE_ARITHMETIC_H_
#define KV_DATES_DATE_ARITHMETIC_H_

#include <cstdint>

#include "common/date_time.h"

namespace kv {

// Builds a date-time from fields that may lie outside their ranges, the way
// a date is built from serial parts: a year 0 to 29 is 2000 to 2029 and 30
// to 99 is 1930 to 1999; then surplus or missing months, days, hours,
// minutes and seconds carry into the next larger unit (month 0 is December
// of the year before, day 0 the last day of the month before). All fields 0
// give 1999-11-30 00:00:00.
DateTime MakeDateTime(int year, int month, int day, int hour, int minute, int second);

// The date-time moved by `seconds` (negative: back), across day, month and
// year boundaries of the proleptic Gregorian calendar.
DateTime AddSeconds(const DateTime& value, std::int64_t seconds);

}  // namespace kv

#endif  // KV_DATES_DATE_ARITHMETIC_H_
