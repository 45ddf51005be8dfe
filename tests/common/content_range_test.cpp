#include "common/content_range.h"

#include <gtest/gtest.h>

#include <optional>
#include <string>

namespace kv {
namespace {

const std::optional<std::int64_t> kNone;

TEST(ContentRange, TheStartAndTheUnsatisfiedLengthComeOnlyFromTheirOwnForms) {
  const struct {
    const char* value;
    std::optional<std::int64_t> start;
    std::optional<std::int64_t> unsatisfied_length;
  } cases[] = {
      {"bytes 100-199/200", 100, kNone},
      {"bytes 0-0/1", 0, kNone},
      {"BYTES 4096-4999/5000", 4096, kNone},
      {"bytes 100-199/*", 100, kNone},  // the server need not know the length
      {"bytes 2147483648-2147483649/2147483650", 2147483648LL, kNone},
      {"bytes */200", kNone, 200},
      {"Bytes */0", kNone, 0},
      // Anything else is no answer to a ranged request.
      {"", kNone, kNone},
      {"bytes", kNone, kNone},
      {"bytes ", kNone, kNone},
      {"bytes=100-199/200", kNone, kNone},
      {"items 100-199/200", kNone, kNone},
      {"bytes -100/200", kNone, kNone},
      {"bytes -5-10/20", kNone, kNone},
      {"bytes +5-10/20", kNone, kNone},
      {"bytes 1 00-199/200", kNone, kNone},
      {"bytes 100 -199/200", kNone, kNone},
      {"bytes 0x10-199/200", kNone, kNone},
      {"bytes 99999999999999999999-1/2", kNone, kNone},
      {"bytes */", kNone, kNone},
      {"bytes */-200", kNone, kNone},
      {"bytes */200x", kNone, kNone},
      {"bytes * /200", kNone, kNone},
      {"bytes */99999999999999999999", kNone, kNone},
  };
  // Every value goes through both functions, so each row also says what the other function must
  // refuse; the quoted value names a failing row, even an empty one.
  for (const auto& c : cases) {
    EXPECT_EQ(ContentRangeStart(c.value), c.start) << '"' << c.value << '"';
    EXPECT_EQ(UnsatisfiedRangeLength(c.value), c.unsatisfied_length) << '"' << c.value << '"';
  }
}

}  // namespace
}  // namespace kv
