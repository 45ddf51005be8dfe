/*
 * Specifies the text-to-integer conversions. TextToInteger16 and TextToInteger32 raise a type
 * mismatch for text that is no number and an overflow for a number out of range.
 * TryTextToInteger16 gives nothing in exactly those cases and the same number otherwise. Accepted
 * text may carry blanks around it, a sign, a fraction, an exponent, or an &H or &O prefix.
 */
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

// Halves round to the even neighbour: 1.5 and 2.5 both give 2, 0.5 gives 0 and -1.5 gives -2.
// &HFFFF gives -1, so hexadecimal text fills the sixteen bits as a signed value, while &H10000 in
// the overflow list needs a seventeenth bit.
const Case kSixteenBitNumbers[] = {
    {"1", 1},     {" 1 ", 1},       {"0", 0},          {"2", 2},     {"-7", -7},
    {"+3", 3},    {"1.5", 2},       {"2.5", 2},        {"0.5", 0},   {"1.49", 1},
    {"-1.5", -2}, {"1e2", 100},     {"0e99999", 0},    {"&H10", 16}, {"&HFFFF", -1},
    {"&O17", 15}, {"32767", 32767}, {"-32768", -32768}};

// A long run of digits before the bad character is still no number.
const char* const kTextsThatAreNoNumber[] = {
    "", "   ", "yes", "1 2", "1x", "&H", "&HG", ".", "&H71EFFFF9FIF9F", "&O77777777777777779"};

// 32767.5 overflows because it rounds to the even 32768.
const char* const kNumbersOutsideSixteenBits[] = {"40000",   "32768", "-32769",
                                                  "32767.5", "1e10",  "&H10000"};

class TextToInteger16Converts : public ::testing::TestWithParam<Case> {};

TEST_P(TextToInteger16Converts, ToTheNearestWholeNumber) {
  EXPECT_EQ(TextToInteger16(GetParam().text), GetParam().expected) << GetParam().text;
}

TEST_P(TextToInteger16Converts, AndTheQuietConversionGivesTheSameNumber) {
  EXPECT_EQ(TryTextToInteger16(GetParam().text), GetParam().expected) << GetParam().text;
}

INSTANTIATE_TEST_SUITE_P(Table, TextToInteger16Converts, ::testing::ValuesIn(kSixteenBitNumbers));

// ErrorNumberOf runs the conversion and yields the number it raised; To16 and To32 give both
// conversions the one pointer type that ErrorOf takes.
int ErrorOf(int (*convert)(const char*), const char* text) {
  return ErrorNumberOf([&] { convert(text); });
}

int To16(const char* t) { return TextToInteger16(t); }
int To32(const char* t) { return TextToInteger32(t); }

TEST(TextToInteger16, RaisesTypeMismatchForTextThatIsNoNumber) {
  for (const char* text : kTextsThatAreNoNumber) {
    EXPECT_EQ(ErrorOf(To16, text), kErrTypeMismatch) << '"' << text << '"';
  }
}

TEST(TextToInteger16, RaisesOverflowOutsideSixteenBits) {
  for (const char* text : kNumbersOutsideSixteenBits) {
    EXPECT_EQ(ErrorOf(To16, text), kErrOverflow) << text;
  }
}

TEST(TryTextToInteger16, GivesNothingWhereTheConversionRaises) {
  for (const char* text : kTextsThatAreNoNumber) {
    EXPECT_EQ(TryTextToInteger16(text), std::nullopt) << '"' << text << '"';
  }
  for (const char* text : kNumbersOutsideSixteenBits) {
    EXPECT_EQ(TryTextToInteger16(text), std::nullopt) << text;
  }
}

TEST(TextToInteger32, CoversTheSignedThirtyTwoBitRange) {
  EXPECT_EQ(TextToInteger32(" 1234 "), 1234);
  EXPECT_EQ(TextToInteger32("2147483647"), 2147483647);
  // 2147483648 is one past the largest signed 32-bit value.
  EXPECT_EQ(ErrorOf(To32, "2147483648"), kErrOverflow);
  EXPECT_EQ(ErrorOf(To32, ""), kErrTypeMismatch);
}

}  // namespace
}  // namespace kv
