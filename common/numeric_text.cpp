#include "common/numeric_text.h"

#include <cmath>
#include <limits>
#include <optional>

#include "common/run_time_error.h"
#include "common/text.h"

namespace kv {
namespace {

bool IsDigit(char c) { return c >= '0' && c <= '9'; }

// A whole number read from a text, or the error number that reading it
// raises: one reading for the raising conversions and the quiet ones.
struct Reading {
  long double value = 0;
  int error = 0;
};

// "&H1F" / "&O17": the value as an unsigned pattern of the target width.
std::optional<Reading> ParseRadix(std::string_view text, int bits) {
  if (text.size() < 3 || text[0] != '&') return std::nullopt;
  const char kind = static_cast<char>(text[1] | 0x20);
  const int radix = kind == 'h' ? 16 : kind == 'o' ? 8 : 0;
  if (radix == 0) return std::nullopt;
  auto digit_of = [radix](char c) {
    int digit = -1;
    if (IsDigit(c))
      digit = c - '0';
    else if (radix == 16 && (c | 0x20) >= 'a' && (c | 0x20) <= 'f')
      digit = (c | 0x20) - 'a' + 10;
    return digit < radix ? digit : -1;
  };
  // A text that is no number at all is a type mismatch, however many
  // digits come before the character that spoils it.
  for (char c : text.substr(2)) {
    if (digit_of(c) < 0) return std::nullopt;
  }
  unsigned long long value = 0;
  for (char c : text.substr(2)) {
    value = value * static_cast<unsigned>(radix) + static_cast<unsigned>(digit_of(c));
    if (value > 0xFFFFFFFFull) return Reading{0, kErrOverflow};
  }
  const unsigned long long limit = 1ull << bits;
  if (value >= limit) return Reading{0, kErrOverflow};
  // Hex literals fill the type's bits: &HFFFF is -1 as a 16-bit number.
  if (value >= limit / 2) {
    return Reading{static_cast<long double>(value) - static_cast<long double>(limit)};
  }
  return Reading{static_cast<long double>(value)};
}

std::optional<long double> ParseDecimal(std::string_view text) {
  std::size_t i = 0;
  bool negative = false;
  if (i < text.size() && (text[i] == '+' || text[i] == '-')) {
    negative = text[i] == '-';
    ++i;
  }
  long double value = 0;
  bool any_digit = false;
  while (i < text.size() && IsDigit(text[i])) {
    value = value * 10 + (text[i] - '0');
    any_digit = true;
    ++i;
  }
  if (i < text.size() && text[i] == '.') {
    ++i;
    long double scale = 0.1L;
    while (i < text.size() && IsDigit(text[i])) {
      value += (text[i] - '0') * scale;
      scale /= 10;
      any_digit = true;
      ++i;
    }
  }
  if (!any_digit) return std::nullopt;
  if (i < text.size() && (text[i] == 'e' || text[i] == 'E')) {
    ++i;
    bool exp_negative = false;
    if (i < text.size() && (text[i] == '+' || text[i] == '-')) {
      exp_negative = text[i] == '-';
      ++i;
    }
    if (i >= text.size() || !IsDigit(text[i])) return std::nullopt;
    int exponent = 0;
    while (i < text.size() && IsDigit(text[i])) {
      if (exponent < 100000) exponent = exponent * 10 + (text[i] - '0');
      ++i;
    }
    // Zero stays zero whatever the exponent (0 times an overflowed power
    // would be no number at all).
    if (value != 0) value *= std::pow(10.0L, exp_negative ? -exponent : exponent);
  }
  if (i != text.size()) return std::nullopt;
  return negative ? -value : value;
}

Reading ToWholeNumber(std::string_view raw, int bits) {
  const std::string_view text = TrimBlanks(raw);
  if (std::optional<Reading> radix = ParseRadix(text, bits)) return *radix;  // whole already
  const std::optional<long double> value = ParseDecimal(text);
  if (!value) return Reading{0, kErrTypeMismatch};
  // Round half to even, as the conversion of a fraction does.
  return Reading{std::nearbyint(*value)};
}

template <typename T>
Reading ReadAs(std::string_view text) {
  Reading reading = ToWholeNumber(text, std::numeric_limits<T>::digits + 1);
  if (reading.error == 0 && !(reading.value >= std::numeric_limits<T>::min() &&
                              reading.value <= std::numeric_limits<T>::max())) {
    reading.error = kErrOverflow;
  }
  return reading;
}

template <typename T>
T Convert(std::string_view text) {
  const Reading reading = ReadAs<T>(text);
  if (reading.error != 0) Raise(reading.error);
  return static_cast<T>(reading.value);
}

}  // namespace

std::int16_t TextToInteger16(std::string_view text) { return Convert<std::int16_t>(text); }
std::int32_t TextToInteger32(std::string_view text) { return Convert<std::int32_t>(text); }

std::optional<std::int16_t> TryTextToInteger16(std::string_view text) {
  const Reading reading = ReadAs<std::int16_t>(text);
  if (reading.error != 0) return std::nullopt;
  return static_cast<std::int16_t>(reading.value);
}

}  // namespace kv
