/*
 * Converts calendar fields to a count of seconds since 1970-01-01 in the proleptic Gregorian
 * calendar and back. That round trip normalises fields that are out of range. ToSerialSeconds
 * folds months into years and lets days, hours, minutes and seconds overflow linearly.
 * FromSerialSeconds splits the count into a day number and a time of day, and turns the day number
 * back into a date. MakeDateTime widens two-digit years first, and AddSeconds shifts the count in
 * between.
 */
#include "dates/date_arithmetic.h"

namespace kv {
namespace {

constexpr std::int64_t kSecondsPerDay = 86400;

// Rounds toward negative infinity: FloorDiv(-1, 400) is -1, where -1 / 400 gives 0. This places
// negative years and days before 1970 in the right era.
std::int64_t FloorDiv(std::int64_t a, std::int64_t b) {
  std::int64_t q = a / b;
  if ((a % b != 0) && ((a < 0) != (b < 0))) --q;
  return q;
}

// Days since 1970-01-01 of a valid civil date (month 1 to 12).
std::int64_t DaysFromCivil(std::int64_t y, std::int64_t m, std::int64_t d) {
  // Years are counted from March, so a leap day falls last in its year; January and February
  // belong to the year before.
  y -= m <= 2 ? 1 : 0;
  const std::int64_t era = FloorDiv(y, 400);
  const std::int64_t yoe = y - era * 400;
  // March is 0 and February is 11; for example, m = 1 gives 10.
  const std::int64_t mp = (m + 9) % 12;
  // Days before the month in a March-based year; for April (mp 1), (153 + 2) / 5 is 31.
  const std::int64_t doy = (153 * mp + 2) / 5 + d - 1;
  const std::int64_t doe = yoe * 365 + yoe / 4 - yoe / 100 + doy;
  // Trace for 1970-01-01: y 1969, era 4, yoe 369, doy 306, doe 135080; 4 * 146097 + 135080 is
  // 719468, so the result is 0.
  return era * 146097 + doe - 719468;
}

struct Civil {
  std::int64_t year;
  std::int64_t month;
  std::int64_t day;
};

Civil CivilFromDays(std::int64_t z) {
  z += 719468;
  const std::int64_t era = FloorDiv(z, 146097);
  const std::int64_t doe = z - era * 146097;
  // The subtractions and additions undo the leap days, which keeps yoe within 0 to 399.
  const std::int64_t yoe = (doe - doe / 1460 + doe / 36524 - doe / 146096) / 365;
  const std::int64_t doy = doe - (365 * yoe + yoe / 4 - yoe / 100);
  const std::int64_t mp = (5 * doy + 2) / 153;
  const std::int64_t d = doy - (153 * mp + 2) / 5 + 1;
  const std::int64_t m = mp < 10 ? mp + 3 : mp - 9;
  return {yoe + era * 400 + (m <= 2 ? 1 : 0), m, d};
}

DateTime FromSerialSeconds(std::int64_t total) {
  // FloorDiv keeps rest within 0 to 86399; total -1 gives day -1 with rest 86399, which is
  // 1969-12-31 23:59:59.
  const std::int64_t days = FloorDiv(total, kSecondsPerDay);
  const std::int64_t rest = total - days * kSecondsPerDay;
  const Civil civil = CivilFromDays(days);
  return DateTime{static_cast<int>(civil.year),     static_cast<int>(civil.month),
                  static_cast<int>(civil.day),      static_cast<int>(rest / 3600),
                  static_cast<int>(rest / 60 % 60), static_cast<int>(rest % 60)};
}

std::int64_t ToSerialSeconds(std::int64_t year, std::int64_t month, std::int64_t day,
                             std::int64_t hour, std::int64_t minute, std::int64_t second) {
  // Months carry into years first, so that day 0 means the last day of the
  // month before the normalised month.
  const std::int64_t month_index = year * 12 + (month - 1);
  // All fields 0 arrive as year 2000, month 0: month_index is 23999, which gives y 1999 and m 12.
  // Day 0 then subtracts one day from 1999-12-01, giving 1999-11-30.
  const std::int64_t y = FloorDiv(month_index, 12);
  const std::int64_t m = month_index - y * 12 + 1;
  const std::int64_t days = DaysFromCivil(y, m, 1) + (day - 1);
  return days * kSecondsPerDay + hour * 3600 + minute * 60 + second;
}

}  // namespace

DateTime MakeDateTime(int year, int month, int day, int hour, int minute, int second) {
  std::int64_t full_year = year;
  // Only 0 to 99 is widened; negative years and years of 100 or more are used as given.
  if (year >= 0 && year <= 29)
    full_year += 2000;
  else if (year >= 30 && year <= 99)
    full_year += 1900;
  return FromSerialSeconds(ToSerialSeconds(full_year, month, day, hour, minute, second));
}

DateTime AddSeconds(const DateTime& value, std::int64_t seconds) {
  return FromSerialSeconds(
      ToSerialSeconds(value.year, value.month, value.day, value.hour, value.minute, value.second) +
      seconds);
}

}  // namespace kv
