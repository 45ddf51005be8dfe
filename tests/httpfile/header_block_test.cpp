/*
 * Tests the header block helpers. They cover the fixed 1024-byte buffer that a raw header block is
 * copied into and the plain text search for a header value in that buffer. They also cover the
 * strict decimal conversion of a value and the two status lines that mark a missing file. Every
 * value search here runs on a filled buffer.
 */
#include "httpfile/header_block.h"

#include <gtest/gtest.h>

#include <string>

#include "common/run_time_error.h"
#include "support/error_number.h"
#include "support/quoted_text.h"

namespace kv {
namespace {

// value() throws when the block does not fit, so only blocks of up to 1023 characters go through
// here.
std::string Buffer(const std::string& block) { return FillHeaderBuffer(block).value(); }

TEST(FillHeaderBuffer, FitsUpTo1023CharactersThenNulAndBlanks) {
  // 1023 characters plus the NUL fill the 1024 bytes exactly; with one more character nothing fits
  // and the result is empty.
  const std::string block(1023, 'x');
  const std::string buffer = Buffer(block);
  ASSERT_EQ(buffer.size(), 1024u);
  EXPECT_EQ(buffer.back(), '\0');
  EXPECT_FALSE(FillHeaderBuffer(std::string(1024, 'x')));

  const std::string small = Buffer("HTTP/1.1 200 OK\r\n\r\n");
  EXPECT_EQ(small.substr(0, 19), "HTTP/1.1 200 OK\r\n\r\n");
  EXPECT_EQ(small[19], '\0');
  // After the NUL, every byte up to the end is a blank.
  EXPECT_EQ(small.find_first_not_of(' ', 20), std::string::npos);
}

struct ValueCase {
  const char* block;
  const char* name;
  const char* expected;  // nullptr: not found
};

// Prints the quoted block, so a failing table row is shown by its text.
void PrintTo(const ValueCase& c, std::ostream* os) { PrintQuoted(c.block, os, 52); }

class FindHeaderValueFinds : public ::testing::TestWithParam<ValueCase> {};

// Names are given in lower case with ": " and matched in any case. The blank after the colon must
// be there and only one is taken, so "Content-Length:7" is not found and two blanks leave " 7".
TEST_P(FindHeaderValueFinds, ByPlainTextSearch) {
  const auto value = FindHeaderValue(Buffer(GetParam().block), GetParam().name);
  if (GetParam().expected == nullptr) {
    EXPECT_FALSE(value) << GetParam().block;
  } else {
    ASSERT_TRUE(value) << GetParam().block;
    EXPECT_EQ(*value, GetParam().expected);
  }
}

INSTANTIATE_TEST_SUITE_P(
    Table, FindHeaderValueFinds,
    ::testing::Values(
        ValueCase{"HTTP/1.1 200 OK\r\nContent-Length: 1234\r\n\r\n", "content-length: ", "1234"},
        ValueCase{"HTTP/1.1 200 OK\r\nCONTENT-LENGTH: 7\r\n\r\n", "content-length: ", "7"},
        ValueCase{"HTTP/1.1 200 OK\r\nContent-Length:7\r\n\r\n", "content-length: ", nullptr},
        ValueCase{"HTTP/1.1 200 OK\r\nContent-Length:  7\r\n\r\n", "content-length: ", " 7"},
        ValueCase{"HTTP/1.1 200 OK\r\nLast-Modified: \r\n\r\n", "last-modified: ", ""},
        ValueCase{"HTTP/1.1 200 OK\r\nlast-modified: Wed, 01 JAN 2025\r\n\r\n",
                  "last-modified: ", "Wed, 01 JAN 2025"},
        // A prefixed private header found first supplies the value.
        ValueCase{"HTTP/1.1 200 OK\r\nX-Orig-Content-Length: 99\r\nContent-Length: 5\r\n\r\n",
                  "content-length: ", "99"},
        // No CR LF after the value: it stops at the NUL, not in the blanks.
        ValueCase{"HTTP/1.1 200 OK\r\nContent-Length: 12", "content-length: ", "12"}));

TEST(DecimalTextToInteger32, ReadsDecimalDigitsWithBlanksAround) {
  EXPECT_EQ(DecimalTextToInteger32("1234"), 1234);
  EXPECT_EQ(DecimalTextToInteger32(" 7 "), 7);
  EXPECT_EQ(DecimalTextToInteger32("0"), 0);
  EXPECT_EQ(DecimalTextToInteger32("2147483647"), 2147483647);
  // A leading minus is read, while a lone "+" is rejected below.
  EXPECT_EQ(DecimalTextToInteger32("-1"), -1);
}

int ErrorOf(const char* text) {
  return ErrorNumberOf([&] { DecimalTextToInteger32(text); });
}

TEST(DecimalTextToInteger32, RaisesTypeMismatchForAnythingButDecimalDigits) {
  // Empty and blank-only text, letters, hex prefixes, exponents, fractions and inner blanks all
  // count as not a number.
  for (const char* text : {"", "  ", "abc", "12a", "&H10", "1e3", "1.5", "1 2", "+", "0x10"}) {
    EXPECT_EQ(ErrorOf(text), kErrTypeMismatch) << '"' << text << '"';
  }
}

TEST(DecimalTextToInteger32, RaisesOverflowOutsideThirtyTwoBits) {
  // One past either 32-bit bound, and far past it, is an overflow rather than a type mismatch.
  for (const char* text : {"2147483648", "99999999999999999999", "-2147483649"}) {
    EXPECT_EQ(ErrorOf(text), kErrOverflow) << text;
  }
}

TEST(NamesMissingFile, MatchesOnlyTheTwoExactStatusLines) {
  // Only these two phrases, under HTTP/1.1 and in this exact case, name a missing file; a bare
  // "404 Not Found" does not.
  EXPECT_TRUE(NamesMissingFile("HTTP/1.1 404 Object Not Found\r\n"));
  EXPECT_TRUE(NamesMissingFile("HTTP/1.1 404 File Not Found\r\n"));
  EXPECT_FALSE(NamesMissingFile("HTTP/1.1 404 Not Found\r\n"));
  EXPECT_FALSE(NamesMissingFile("HTTP/1.0 404 File Not Found\r\n"));
  EXPECT_FALSE(NamesMissingFile("HTTP/1.1 404 file not found\r\n"));
}

}  // namespace
}  // namespace kv
