/*
 * Checks the Variant conversions. VariantToText renders each held kind, giving an empty Variant as
 * "" and flags as True or False. The integer conversions parse padded text and raise numbered
 * errors on bad text or overflow.
 */
#include "httpfile/variant.h"

#include <gtest/gtest.h>

#include "common/run_time_error.h"
#include "support/error_number.h"

namespace kv {
namespace {

TEST(VariantToText, WritesEveryKindAsText) {
  EXPECT_EQ(VariantToText(Variant{}), "");
  EXPECT_EQ(VariantToText(Variant{std::string("c:\\a.upd")}), "c:\\a.upd");
  EXPECT_EQ(VariantToText(Variant{std::int32_t{-42}}), "-42");
  EXPECT_EQ(VariantToText(Variant{1.5}), "1.5");
  EXPECT_EQ(VariantToText(Variant{true}), "True");
  EXPECT_EQ(VariantToText(Variant{false}), "False");
}

TEST(VariantToInteger, ConvertsNumbersTextsAndFlags) {
  EXPECT_EQ(VariantToInteger16(Variant{}), 0);
  EXPECT_EQ(VariantToInteger16(Variant{std::int32_t{0}}), 0);
  EXPECT_EQ(VariantToInteger16(Variant{std::string(" 81 ")}), 81);
  EXPECT_EQ(VariantToInteger16(Variant{2.5}), 2);
  // A true flag converts to -1, not 1.
  EXPECT_EQ(VariantToInteger16(Variant{true}), -1);
  EXPECT_EQ(VariantToInteger32(Variant{std::int32_t{70000}}), 70000);
}

// Runs the 16-bit conversion and returns the error number it raised, as reported by ErrorNumberOf.
int ErrorOf(const Variant& value) {
  return ErrorNumberOf([&] { VariantToInteger16(value); });
}

TEST(VariantToInteger, RaisesTheConversionErrors) {
  EXPECT_EQ(ErrorOf(Variant{std::string("eighty")}), kErrTypeMismatch);
  // 70000 fits the 32-bit conversion above but overflows the 16-bit one.
  EXPECT_EQ(ErrorOf(Variant{std::int32_t{70000}}), kErrOverflow);
  EXPECT_EQ(ErrorOf(Variant{1e10}), kErrOverflow);
}

}  // namespace
}  // namespace kv
