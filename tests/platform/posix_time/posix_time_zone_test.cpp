/*
 * Checks PosixTimeZone under TZ rule strings set through ScopedEnvironment, calling tzset so the C
 * library rereads them. The clock is a lambda returning a fixed instant, so whether daylight time
 * is in force depends only on the row. Each row checks three things: the id GetTimeZoneInformation
 * returns, the month the daylight rule starts (0 for a zone without one), and the UTC offset
 * TimeConvert derives from the zone.
 */
#include "platform/posix_time/posix_time_zone.h"

#include <gtest/gtest.h>

#include <ctime>

#include "dates/time_convert.h"
#include "support/quoted_text.h"
#include "support/temp_folder.h"

namespace kv {
namespace {

// Zones given as rules, so no zone database is needed.
struct ZoneCase {
  const char* tz;
  std::time_t now;
  std::uint32_t id;
  std::int32_t offset;  // seconds east of UTC in force at `now`
  int daylight_month;
};

void PrintTo(const ZoneCase& c, std::ostream* os) {
  PrintQuoted(c.tz, os);
  *os << " at " << c.now;
}

constexpr std::time_t kJuly2024 = 1720051200;     // 2024-07-04 00:00:00 UTC
constexpr std::time_t kJanuary2024 = 1705320000;  // 2024-01-15 12:00:00 UTC

class PosixTimeZoneGives : public ::testing::TestWithParam<ZoneCase> {};

TEST_P(PosixTimeZoneGives, TheOffsetInForceAtThatMoment) {
  // tzset must follow the change of TZ, because the C library takes its zone state from the
  // variable only when tzset runs.
  ScopedEnvironment tz("TZ", GetParam().tz);
  tzset();
  const std::time_t now = GetParam().now;
  PosixTimeZone zone([now] { return now; });
  TimeZoneInformation info;
  EXPECT_EQ(zone.GetTimeZoneInformation(info), GetParam().id) << GetParam().tz;
  EXPECT_EQ(info.daylight_month, GetParam().daylight_month) << GetParam().tz;
  EXPECT_EQ(TimeConvert(zone).GetUtcOffsetSeconds(), GetParam().offset) << GetParam().tz;
}

// daylight_month follows the rule's first M field whether or not daylight time is in force at
// `now`: M3.2.0 gives 3, M10.1.0 gives 10. In "<+0530>-5:30" the POSIX offset counts west as
// positive, so -5:30 is 5.5 h east, 19800 s.
INSTANTIATE_TEST_SUITE_P(
    Table, PosixTimeZoneGives,
    ::testing::Values(
        ZoneCase{"EST5EDT,M3.2.0,M11.1.0", kJuly2024, kTimeZoneIdDaylight, -4 * 3600, 3},
        ZoneCase{"EST5EDT,M3.2.0,M11.1.0", kJanuary2024, kTimeZoneIdStandard, -5 * 3600, 3},
        ZoneCase{"UTC0", kJuly2024, kTimeZoneIdUnknown, 0, 0},
        ZoneCase{"<+0530>-5:30", kJanuary2024, kTimeZoneIdUnknown, 19800, 0},
        // Southern hemisphere: daylight saving time starts in October.
        ZoneCase{"AEST-10AEDT,M10.1.0,M4.1.0/3", kJanuary2024, kTimeZoneIdDaylight, 11 * 3600, 10},
        ZoneCase{"AEST-10AEDT,M10.1.0,M4.1.0/3", kJuly2024, kTimeZoneIdStandard, 10 * 3600, 10},
        // Half an hour of daylight saving.
        ZoneCase{"<+1030>-10:30<+11>-11,M10.1.0,M4.1.0", kJanuary2024, kTimeZoneIdDaylight,
                 11 * 3600, 10}));

// CET-1 is one hour east, so bias is -60 minutes (UTC minus local time); daylight_bias is the
// further -60 added in summer, not the total of -120.
TEST(PosixTimeZone, GivesTheStandardBiasAndTheDaylightDifferenceSeparately) {
  ScopedEnvironment tz("TZ", "CET-1CEST,M3.5.0,M10.5.0/3");
  tzset();
  PosixTimeZone zone([] { return kJuly2024; });
  TimeZoneInformation info;
  EXPECT_EQ(zone.GetTimeZoneInformation(info), kTimeZoneIdDaylight);
  EXPECT_EQ(info.bias, -60);
  EXPECT_EQ(info.daylight_bias, -60);
}

}  // namespace
}  // namespace kv
