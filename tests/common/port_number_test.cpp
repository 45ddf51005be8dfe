/*
 * Specifies three checks. PortNumber accepts a 64-bit value as a port only from 1 to 65535.
 * PortFromDigits takes one to five decimal digits with nothing around them. HasBlankOrControl
 * finds a space, a control character or DEL anywhere in a text.
 */
#include "common/port_number.h"

#include <gtest/gtest.h>

#include <cstdint>
#include <optional>

#include "common/text.h"

namespace kv {
namespace {

const std::optional<std::uint16_t> kNone;

TEST(PortNumber, OnlyOneTo65535IsAPort) {
  const struct {
    std::int64_t value;
    std::optional<std::uint16_t> port;
  } cases[] = {
      {1, 1}, {21, 21}, {65535, 65535},
      {0, kNone}, {-1, kNone}, {65536, kNone},
      // Would wrap to 1 and 0 if narrowed before the check.
      {65537, kNone}, {4294967296, kNone},
  };
  for (const auto& c : cases) {
    EXPECT_EQ(PortNumber(c.value), c.port) << c.value;
  }
}

TEST(PortNumber, FromDigitsTakesOneToFiveDigitsAndNothingElse) {
  const struct {
    const char* text;
    std::optional<std::uint16_t> port;
  } cases[] = {
      {"80", 80}, {"1", 1}, {"65535", 65535}, {"00080", 80},
      {"", kNone}, {"0", kNone}, {"65536", kNone}, {"99999", kNone},
      {"000080", kNone},  // six digits, though the value fits
      {"+80", kNone}, {"-1", kNone}, {" 80", kNone}, {"80 ", kNone}, {"8a", kNone},
      {"0x50", kNone},
  };
  // Leading zeros count toward the five digits, so "00080" gives 80 but "000080" is refused; a
  // sign, blanks or a hex prefix are refused.
  for (const auto& c : cases) {
    EXPECT_EQ(PortFromDigits(c.text), c.port) << '"' << c.text << '"';
  }
}

TEST(HasBlankOrControl, FindsSpacesControlsAndDeleteAnywhere) {
  const struct {
    const char* text;
    bool found;
  } cases[] = {
      {"updates.example.com", false}, {"", false}, {"h\xc3\xa9te", false}, {"~!:@[]", false},
      {"a b", true}, {" a", true}, {"a\t", true}, {"a\r\nb", true}, {"a\x7f", true},
      {"\x01", true},
  };
  // Bytes of 0x80 and above, as in the UTF-8 "h\xc3\xa9te", are not counted as controls; an empty
  // text has nothing to find.
  for (const auto& c : cases) {
    EXPECT_EQ(HasBlankOrControl(c.text), c.found) << '"' << c.text << '"';
  }
}

}  // namespace
}  // namespace kv
