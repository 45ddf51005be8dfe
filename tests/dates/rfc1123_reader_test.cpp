/*
 * Tests ReadRfc1123Date, which reads day, month name, year and time from RFC 1123-style text into
 * DateFields. It applies no zone and checks no ranges. For text of any other layout it returns
 * false and zeroes every field. Tie turns DateFields into a tuple, so one EXPECT_EQ compares all
 * six fields.
 */
#include "dates/rfc1123_reader.h"

#include <gtest/gtest.h>

#include <tuple>

#include "support/quoted_text.h"

namespace kv {
namespace {

// Returns the six fields in a fixed order so tuples compare field by field and gtest can print
// them.
auto Tie(const DateFields& f) {
  return std::make_tuple(f.year, f.month, f.day, f.hour, f.minute, f.second);
}

struct ReadCase {
  const char* text;
  DateFields expected;
};

void PrintTo(const ReadCase& c, std::ostream* os) { PrintQuoted(c.text, os); }

class ReadRfc1123DateReads : public ::testing::TestWithParam<ReadCase> {};

TEST_P(ReadRfc1123DateReads, TheFieldsAsWritten) {
  DateFields fields;
  EXPECT_TRUE(ReadRfc1123Date(GetParam().text, fields)) << GetParam().text;
  EXPECT_EQ(Tie(fields), Tie(GetParam().expected)) << GetParam().text;
}

// The cases show that leading and repeated blanks are skipped and that month names match
// regardless of case ("jan", "DECEMBER"). They also show a dashed day-month-year form, a two-digit
// year kept as 94, a missing seconds field read as 0, and a trailing zone ignored.
INSTANTIATE_TEST_SUITE_P(
    Table, ReadRfc1123DateReads,
    ::testing::Values(ReadCase{"Thu, 15 Nov 1994 08:12:31 +0000", {1994, 11, 15, 8, 12, 31}},
                      // No zone applied: the fields stay as written.
                      ReadCase{"Tue, 15 Nov 1994 08:12:31 -0500", {1994, 11, 15, 8, 12, 31}},
                      ReadCase{"Tue, 15 Nov 1994 08:12:31", {1994, 11, 15, 8, 12, 31}},
                      // The weekday is a filler, any word serves.
                      ReadCase{"Thu, 06 Nov 1994 08:49:37 +0000", {1994, 11, 6, 8, 49, 37}},
                      ReadCase{"Sunday, 06-Nov-94 08:49:37 GMT", {94, 11, 6, 8, 49, 37}},
                      ReadCase{"  Mon,  1 jan 2007 8:05 +0100", {2007, 1, 1, 8, 5, 0}},
                      ReadCase{"Thu, 31 DECEMBER 2099 23:59:59 +0000", {2099, 12, 31, 23, 59, 59}},
                      // Out-of-range values pass as written.
                      ReadCase{"Thu, 32 Feb 2007 25:61:61 +0000", {2007, 2, 32, 25, 61, 61}}));

TEST(ReadRfc1123Date, LeavesEveryFieldZeroForTextOfAnotherLayout) {
  for (const char* text :
       {"", "Thu, Not Available", "Not Available", "Thu, 15 Nox 1994 08:12:31", "Thu, 15 Nov 1994",
        "Thu, 15 Nov 1994 08", "Thu, 15 Nov 1994 08:12x", "Thu 15 Nov 1994 08:12:31",
        "2007-11-17T10:20:30Z", "Thu, 123 Nov 1994 08:12:31"}) {
    // Every field starts at 1, so the check proves a failed read clears the fields rather than
    // leaving them untouched.
    DateFields fields{1, 1, 1, 1, 1, 1};
    EXPECT_FALSE(ReadRfc1123Date(text, fields)) << text;
    EXPECT_EQ(Tie(fields), Tie(DateFields{})) << text;
  }
}

}  // namespace
}  // namespace kv
