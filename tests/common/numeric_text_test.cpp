#include "common/numeric_text.h"

#include <gtest/gtest.h>

#include "common/run_time_error.h"
#include "support/error_number.h"
#include "support/quoted_text.h"

namespace kv {
namespace {

struct Case {
  const char* text;
  int expected;
};

void PrintTo(const Case& c, std::ostream* os) { PrintQuoted(c.text, os); }

class TextToInteger16Converts : public ::testing::TestWithParam<Case> {};

TEST_P(TextToInteger16Converts, ToTheNearestWholeNumber) {
  EXPECT_EQ(TextToInteger16(GetParam().text), GetParam().expected) << GetParam().text;
}

INSTANTIATE_TEST_SUITE_P(Table, TextToInteger16Converts,
                         ::testing::Values(Case{"1", 1}, Case{" 1 ", 1}, Case{"0", 0}, Case{"2", 2},
                                           Case{"-7", -7}, Case{"+3", 3}, Case{"1.5", 2},
                                           Case{"2.5", 2}, Case{"0.5", 0}, Case{"1.49", 1},
                                           Case{"-1.5", -2}, Case{"1e2", 100}, Case{"0e99999", 0},
                                           Case{"&H10", 16}, Case{"&HFFFF", -1}, Case{"&O17", 15},
                                           Case{"32767", 32767}, Case{"-32768", -32768}));

int ErrorOf(int (*convert)(const char*), const char* text) {
  return ErrorNumberOf([&] { convert(text); });
}

int To16(const char* t) { return TextToInteger16(t); }
int To32(const char* t) { return TextToInteger32(t); }

TEST(TextToInteger16, RaisesTypeMismatchForTextThatIsNoNumber) {
  // A long run of digits before the bad character is still no number.
  for (const char* text : {"", "   ", "yes", "1 2", "1x", "&H", "&HG", ".", "&H71EFFFF9FIF9F",
                           "&O77777777777777779"}) {
    EXPECT_EQ(ErrorOf(To16, text), kErrTypeMismatch) << '"' << text << '"';
  }
}

TEST(TextToInteger16, RaisesOverflowOutsideSixteenBits) {
  for (const char* text : {"40000", "32768", "-32769", "32767.5", "1e10", "&H10000"}) {
    EXPECT_EQ(ErrorOf(To16, text), kErrOverflow) << text;
  }
}

TEST(TextToInteger32, CoversTheSignedThirtyTwoBitRange) {
  EXPECT_EQ(TextToInteger32(" 1234 "), 1234);
  EXPECT_EQ(TextToInteger32("2147483647"), 2147483647);
  EXPECT_EQ(ErrorOf(To32, "2147483648"), kErrOverflow);
  EXPECT_EQ(ErrorOf(To32, ""), kErrTypeMismatch);
}

}  // namespace
}  // namespace kv
