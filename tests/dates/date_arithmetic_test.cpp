/*
 * Table tests for MakeDateTime and AddSeconds. MakeDateTime builds a DateTime from six fields,
 * turns a two-digit year into a full one, and carries out-of-range fields into the next larger
 * field. AddSeconds moves a DateTime by a signed count of seconds across day, month and year
 * boundaries. The PrintTo overloads let gtest name a failing case by its input.
 */
#include "dates/date_arithmetic.h"

#include <gtest/gtest.h>

#include <ostream>

namespace kv {
namespace {

struct MakeCase {
  int fields[6];
  DateTime expected;
};

// Found by gtest through argument-dependent lookup; prints a case as its six raw fields.
void PrintTo(const MakeCase& c, std::ostream* os) {
  const int* f = c.fields;
  *os << f[0] << ',' << f[1] << ',' << f[2] << ',' << f[3] << ',' << f[4] << ',' << f[5];
}

class MakeDateTimeNormalises : public ::testing::TestWithParam<MakeCase> {};

TEST_P(MakeDateTimeNormalises, FieldsOutOfRange) {
  const auto& f = GetParam().fields;
  EXPECT_EQ(MakeDateTime(f[0], f[1], f[2], f[3], f[4], f[5]), GetParam().expected);
}

INSTANTIATE_TEST_SUITE_P(
    Table, MakeDateTimeNormalises,
    ::testing::Values(MakeCase{{0, 0, 0, 0, 0, 0}, {1999, 11, 30, 0, 0, 0}},
                      MakeCase{{1994, 11, 15, 8, 12, 31}, {1994, 11, 15, 8, 12, 31}},
                      MakeCase{{29, 1, 1, 0, 0, 0}, {2029, 1, 1, 0, 0, 0}},
                      MakeCase{{30, 1, 1, 0, 0, 0}, {1930, 1, 1, 0, 0, 0}},
                      MakeCase{{94, 11, 15, 0, 0, 0}, {1994, 11, 15, 0, 0, 0}},
                      MakeCase{{2007, 13, 1, 0, 0, 0}, {2008, 1, 1, 0, 0, 0}},
                      MakeCase{{2007, 0, 15, 0, 0, 0}, {2006, 12, 15, 0, 0, 0}},
                      MakeCase{{2007, -1, 1, 0, 0, 0}, {2006, 11, 1, 0, 0, 0}},
                      MakeCase{{2008, 3, 0, 0, 0, 0}, {2008, 2, 29, 0, 0, 0}},
                      MakeCase{{2007, 3, 0, 0, 0, 0}, {2007, 2, 28, 0, 0, 0}},
                      MakeCase{{1900, 3, 0, 0, 0, 0}, {1900, 2, 28, 0, 0, 0}},
                      MakeCase{{2000, 3, 0, 0, 0, 0}, {2000, 2, 29, 0, 0, 0}},
                      MakeCase{{2007, 1, 32, 0, 0, 0}, {2007, 2, 1, 0, 0, 0}},
                      MakeCase{{2007, 12, 31, 24, 0, 0}, {2008, 1, 1, 0, 0, 0}},
                      MakeCase{{2007, 1, 1, 0, 0, -1}, {2006, 12, 31, 23, 59, 59}},
                      MakeCase{{2007, 1, 1, 0, 90, 75}, {2007, 1, 1, 1, 31, 15}}));

struct AddCase {
  DateTime start;
  long long seconds;
  DateTime expected;
};

void PrintTo(const AddCase& c, std::ostream* os) {
  const DateTime& s = c.start;
  *os << s.year << '-' << s.month << '-' << s.day << ' ' << s.hour << ':' << s.minute << ':'
      << s.second << " plus " << c.seconds << 's';
}

class AddSecondsCrossesBoundaries : public ::testing::TestWithParam<AddCase> {};

TEST_P(AddSecondsCrossesBoundaries, OfDayMonthAndYear) {
  EXPECT_EQ(AddSeconds(GetParam().start, GetParam().seconds), GetParam().expected);
}

INSTANTIATE_TEST_SUITE_P(
    Table, AddSecondsCrossesBoundaries,
    ::testing::Values(AddCase{{2007, 11, 17, 10, 20, 30}, 0, {2007, 11, 17, 10, 20, 30}},
                      AddCase{{2007, 11, 17, 4, 50, 30}, -18000, {2007, 11, 16, 23, 50, 30}},
                      AddCase{{2007, 12, 31, 23, 59, 59}, 1, {2008, 1, 1, 0, 0, 0}},
                      AddCase{{2008, 1, 1, 0, 0, 0}, -1, {2007, 12, 31, 23, 59, 59}},
                      AddCase{{2008, 2, 28, 22, 0, 0}, 7200, {2008, 2, 29, 0, 0, 0}},
                      AddCase{{2007, 2, 28, 22, 0, 0}, 7200, {2007, 3, 1, 0, 0, 0}},
                      AddCase{{1999, 11, 30, 0, 0, 0}, -18000, {1999, 11, 29, 19, 0, 0}},
                      AddCase{{2000, 1, 1, 0, 0, 0}, 366LL * 86400, {2001, 1, 1, 0, 0, 0}}));

// Year 5 stays year 5 here rather than becoming 2005.
TEST(AddSeconds, TakesTheYearOfAValueAsItIs) {
  // Only building a date applies the two-digit year rule, not moving one.
  EXPECT_EQ(AddSeconds(DateTime{5, 6, 7, 0, 0, 0}, 60), (DateTime{5, 6, 7, 0, 1, 0}));
}

}  // namespace
}  // namespace kv
