/*
 * Converts a Variant to text or to a 16- or 32-bit whole number. Numbers are rounded and checked
 * against the target type's range, raising overflow outside it. Text goes to the numeric-text
 * parser passed in for the target type, and empty gives zero.
 */
#include "httpfile/variant.h"

#include <array>
#include <charconv>
#include <cmath>
#include <limits>

#include "common/numeric_text.h"
#include "common/run_time_error.h"

namespace kv {
namespace {

std::string DoubleToText(double value) {
  // Thirty-two characters hold the shortest round-trip form of any double. to_chars writes no NUL,
  // so the string ends at result.ptr.
  std::array<char, 32> text{};
  const auto result = std::to_chars(text.data(), text.data() + text.size(), value);
  return std::string(text.data(), result.ptr);
}

template <typename T>
T NumberTo(double value) {
  // Under the default rounding mode this is half to even: 2.5 gives 2 and 3.5 gives 4.
  const double rounded = std::nearbyint(value);
  // The in-range test is negated so that NaN, which fails every comparison, also raises overflow.
  if (!(rounded >= std::numeric_limits<T>::min() && rounded <= std::numeric_limits<T>::max())) {
    Raise(kErrOverflow);
  }
  return static_cast<T>(rounded);
}

template <typename T>
T VariantTo(const Variant& value, T (*from_text)(std::string_view)) {
  if (std::holds_alternative<std::monostate>(value)) return 0;
  if (const auto* text = std::get_if<std::string>(&value)) return from_text(*text);
  if (const auto* whole = std::get_if<std::int32_t>(&value)) return NumberTo<T>(*whole);
  if (const auto* real = std::get_if<double>(&value)) return NumberTo<T>(*real);
  return std::get<bool>(value) ? T{-1} : T{0};
}

}  // namespace

std::string VariantToText(const Variant& value) {
  if (const auto* text = std::get_if<std::string>(&value)) return *text;
  if (const auto* whole = std::get_if<std::int32_t>(&value)) return std::to_string(*whole);
  if (const auto* real = std::get_if<double>(&value)) return DoubleToText(*real);
  if (const auto* flag = std::get_if<bool>(&value)) return *flag ? "True" : "False";
  return {};
}

std::int16_t VariantToInteger16(const Variant& value) {
  return VariantTo<std::int16_t>(value, &TextToInteger16);
}

std::int32_t VariantToInteger32(const Variant& value) {
  return VariantTo<std::int32_t>(value, &TextToInteger32);
}

}  // namespace kv
