/*
 * Tests TimeConvert, which turns internet dates into local time through a fake time zone and
 * reports the machine's UTC offset. The dates are RFC 1123 text, or ISO 8601 text with a capital
 * T. ParseInternetDate converts the written time to UTC by its own zone, then to local time by the
 * offset in force now; unreadable RFC text falls back to a fixed date. Error tests check which
 * run-time error number the ISO form raises for malformed text.
 */
#include "dates/time_convert.h"

#include <gtest/gtest.h>

#include "dates/date_arithmetic.h"
#include "common/run_time_error.h"
#include "fakes/fake_time_zone.h"
#include "support/error_number.h"
#include "support/quoted_text.h"

namespace kv {
namespace {

// A machine 5 hours west of UTC (Bias 300), daylight saving time not in
// force unless a test puts it in force.
class TimeConvertTest : public ::testing::Test {
 protected:
  // Declared before convert, so the zone exists when convert is built with a reference to it.
  FakeTimeZone zone;
  TimeConvert convert{zone};
};

struct DateCase {
  const char* text;
  DateTime local;  // with Bias 300 and no daylight saving time in force
};

void PrintTo(const DateCase& c, std::ostream* os) { PrintQuoted(c.text, os); }

class ParseInternetDateGives : public TimeConvertTest,
                               public ::testing::WithParamInterface<DateCase> {};

TEST_P(ParseInternetDateGives, TheLocalTimeInStandardTime) {
  EXPECT_EQ(convert.ParseInternetDate(GetParam().text), GetParam().local) << GetParam().text;
}

// With daylight saving time in force, every case comes out one hour later, whatever season the
// date itself falls in.
TEST_P(ParseInternetDateGives, OneHourLaterWhileDaylightSavingIsInForce) {
  zone.SetDaylight(true);
  EXPECT_EQ(convert.ParseInternetDate(GetParam().text), AddSeconds(GetParam().local, 3600))
      << GetParam().text;
}

// Worked examples at Bias 300: "08:12:31 GMT" is 08:12:31 UTC and local 03:12:31. "+1000" gives
// 22:12:31 UTC on the 14th and local 17:12:31. "+05:30" gives 02:42:31 UTC and local 21:42:31 on
// the 14th. "-0500" gives 13:12:31 UTC, which is local 08:12:31 again.
INSTANTIATE_TEST_SUITE_P(
    Table, ParseInternetDateGives,
    ::testing::Values(DateCase{"Tue, 15 Nov 1994 08:12:31 GMT", {1994, 11, 15, 3, 12, 31}},
                      DateCase{"   Tue, 15 Nov 1994 08:12:31 GMT  ", {1994, 11, 15, 3, 12, 31}},
                      DateCase{"Sun, 06 Nov 1994 08:49:37", {1994, 11, 6, 3, 49, 37}},
                      DateCase{"15 Nov 1994 08:12:31 -0500", {1994, 11, 15, 8, 12, 31}},
                      DateCase{"Tue, 15 Nov 1994 08:12:31 +1000", {1994, 11, 14, 17, 12, 31}},
                      DateCase{"Tue, 15 Nov 1994 08:12:31 +05:30", {1994, 11, 14, 21, 42, 31}},
                      DateCase{"2007-11-17T10:20:30Z", {2007, 11, 17, 5, 20, 30}},
                      DateCase{"2007-11-17T10:20:30z", {2007, 11, 17, 5, 20, 30}},
                      DateCase{"2007-11-17T10:20:30+02:00", {2007, 11, 17, 3, 20, 30}},
                      DateCase{"2007-11-17T10:20:30+05:30", {2007, 11, 16, 23, 50, 30}},
                      DateCase{"2007-11-17T10:20:30+0530", {2007, 11, 16, 23, 50, 30}},
                      DateCase{"2007-11-17T10:20:30-10:00", {2007, 11, 17, 15, 20, 30}},
                      // Only "+" is ahead: any other sign character is behind.
                      DateCase{"2007-11-17T10:20:30 02:00", {2007, 11, 17, 7, 20, 30}},
                      DateCase{"2007-11-17T10:20:30x0200", {2007, 11, 17, 7, 20, 30}},
                      // A zone alone: the weekday put in front gives it the
                      // blank its offset is read after.
                      DateCase{"-0500", {1999, 11, 30, 0, 0, 0}},
                      DateCase{"+0130", {1999, 11, 29, 17, 30, 0}},
                      // A date in the other season gets the offset in force now.
                      DateCase{"2007-07-04T12:00:00Z", {2007, 7, 4, 7, 0, 0}},
                      // Unreadable text: 1999-11-30 00:00:00 UTC.
                      DateCase{"Not Available", {1999, 11, 29, 19, 0, 0}},
                      DateCase{"", {1999, 11, 29, 19, 0, 0}}));

// 1999-11-30 00:00 UTC minus five hours is 19:00 on 29 November.
TEST_F(TimeConvertTest, ReadsALowerCaseTAsTheRfcForm) {
  // Not ISO, so the RFC reader sees no date: the all-zero date, offset 0.
  EXPECT_EQ(convert.ParseInternetDate("2007-11-17t10:20:30Z"), (DateTime{1999, 11, 29, 19, 0, 0}));
}

// With bias 0, local time equals UTC: a -10:00 zone adds ten hours (20:20:30), and +1000 takes ten
// hours off (22:12:31 the day before).
TEST_F(TimeConvertTest, IsoDateGivesUtcPlusTheOffset) {
  zone.info.bias = 0;
  EXPECT_EQ(convert.ParseIsoDate("2007-11-17T10:20:30-10:00"),
            (DateTime{2007, 11, 17, 20, 20, 30}));
  EXPECT_EQ(convert.ParseRfcDate("Tue, 15 Nov 1994 08:12:31 +1000"),
            (DateTime{1994, 11, 14, 22, 12, 31}));
}

// Runs ParseInternetDate and returns the error number it raised, through ErrorNumberOf.
int ErrorOfIso(TimeConvert& convert, const char* text) {
  return ErrorNumberOf([&] { convert.ParseInternetDate(text); });
}

// Each text has a field or zone-minute part that is not a number, or ends before a field is
// complete.
TEST_F(TimeConvertTest, IsoFormRaisesTypeMismatchForAFieldOrZoneMinutesThatAreNoNumber) {
  for (const char* text : {"2007-1x-17T10:20:30Z", "YYYY-11-17T10:20:30Z", "2007-11-17T10:20:xxZ",
                           "2007-11-17T10:20:30+05:ab", "2007-11-17T10", "2007-11-17T10:20:"}) {
    EXPECT_EQ(ErrorOfIso(convert, text), kErrTypeMismatch) << text;
  }
}

// Covers no zone at all, and the zones "+05" and "+5", each shorter than four characters.
TEST_F(TimeConvertTest, IsoFormRaisesInvalidArgumentForAZoneShorterThanFourCharacters) {
  for (const char* text :
       {"2007-11-17T10:20:30", "2007-11-17T10:20:30+05", "2007-11-17T10:20:30+5"}) {
    EXPECT_EQ(ErrorOfIso(convert, text), kErrInvalidArgument) << text;
  }
}

// Hours "xx" count as 0, so only 30 minutes apply: 10:20:30 becomes 09:50:30 UTC, then 04:50:30
// local at Bias 300.
TEST_F(TimeConvertTest, IsoZoneHoursThatAreNoNumberCountAsZero) {
  EXPECT_EQ(convert.ParseIsoDate("2007-11-17T10:20:30+xx:30"), (DateTime{2007, 11, 17, 4, 50, 30}));
}

struct OffsetCase {
  TimeZoneInformation info;
  std::uint32_t id;
  std::int32_t expected;
};

void PrintTo(const OffsetCase& c, std::ostream* os) {
  *os << "bias " << c.info.bias << " daylight " << c.info.daylight_bias << " month "
      << c.info.daylight_month << " id " << c.id;
}

class GetUtcOffsetSecondsIs : public ::testing::TestWithParam<OffsetCase> {};

// The expected offset is minus the bias in minutes times 60, with the daylight bias added only
// when the zone id is daylight and a daylight month is set. For example, bias 300 gives -18000,
// and bias 300 with daylight bias -60 gives -(240)*60 = -14400.
TEST_P(GetUtcOffsetSecondsIs, BiasPlusDaylightBiasOnlyWhileInForce) {
  FakeTimeZone zone;
  zone.info = GetParam().info;
  zone.id = GetParam().id;
  EXPECT_EQ(TimeConvert(zone).GetUtcOffsetSeconds(), GetParam().expected);
}

INSTANTIATE_TEST_SUITE_P(
    Table, GetUtcOffsetSecondsIs,
    ::testing::Values(OffsetCase{{300, 0, -60, 3}, kTimeZoneIdStandard, -18000},
                      OffsetCase{{300, 0, -60, 3}, kTimeZoneIdDaylight, -14400},
                      // No daylight saving month: the daylight bias is never used.
                      OffsetCase{{300, 0, -60, 0}, kTimeZoneIdDaylight, -18000},
                      OffsetCase{{300, 0, -60, 3}, kTimeZoneIdUnknown, -18000},
                      OffsetCase{{-330, 0, 0, 0}, kTimeZoneIdUnknown, 19800},
                      OffsetCase{{-630, 0, -30, 10}, kTimeZoneIdDaylight, 39600},
                      OffsetCase{{0, 0, -60, 3}, kTimeZoneIdDaylight, 3600}));

}  // namespace
}  // namespace kv
