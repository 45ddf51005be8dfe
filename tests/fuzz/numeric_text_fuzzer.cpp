// The numeric text conversion against a plain reference: the grammar
// (blanks, sign, digits, fraction, exponent, or &H / &O) checked by hand,
// the value taken from the C library's own conversion, rounded half to
// even, then range-checked. Where long digit strings make the two
// roundings legitimately differ, only the nearness of the result is held.
// The quiet 16-bit form is held to the raising one.

#include <cerrno>
#include <cmath>
#include <cstdint>
#include <cstdlib>
#include <limits>
#include <optional>
#include <string>

#include "common/numeric_text.h"
#include "common/run_time_error.h"
#include "fuzz/fuzz_check.h"

namespace {

bool Blank(char c) { return c == ' ' || c == '\t'; }
bool Digit(char c) { return c >= '0' && c <= '9'; }

struct Reference {
  bool number = false;  // false: error 13
  bool exact = true;    // short enough that the value is certain
  bool radix = false;
  unsigned long long pattern = 0;  // &H / &O digits
  bool pattern_too_big = false;
  long double value = 0;
};

Reference Read(std::string_view raw) {
  while (!raw.empty() && Blank(raw.front())) raw.remove_prefix(1);
  while (!raw.empty() && Blank(raw.back())) raw.remove_suffix(1);
  Reference ref;
  const std::string text(raw);
  if (text.size() >= 3 && text[0] == '&' && (text[1] == 'h' || text[1] == 'H' || text[1] == 'o' ||
                                              text[1] == 'O')) {
    const bool hex = text[1] == 'h' || text[1] == 'H';
    bool ok = true;
    for (std::size_t i = 2; i < text.size(); ++i) {
      const char c = text[i];
      ok = ok && (hex ? std::isxdigit(static_cast<unsigned char>(c)) != 0 : (c >= '0' && c <= '7'));
    }
    if (ok) {
      errno = 0;
      ref.pattern = std::strtoull(text.c_str() + 2, nullptr, hex ? 16 : 8);
      ref.pattern_too_big = errno == ERANGE || ref.pattern > 0xFFFFFFFFull;
      ref.number = ref.radix = true;
      return ref;
    }
  }
  std::size_t i = 0;
  if (i < text.size() && (text[i] == '+' || text[i] == '-')) ++i;
  std::size_t digits = 0;
  std::size_t significant = 0;
  auto take_digits = [&] {
    while (i < text.size() && Digit(text[i])) {
      if (significant > 0 || text[i] != '0') ++significant;
      ++digits;
      ++i;
    }
  };
  take_digits();
  if (i < text.size() && text[i] == '.') {
    ++i;
    take_digits();
  }
  if (digits == 0) return ref;
  long exponent = 0;
  if (i < text.size() && (text[i] == 'e' || text[i] == 'E')) {
    ++i;
    if (i < text.size() && (text[i] == '+' || text[i] == '-')) ++i;
    if (i >= text.size() || !Digit(text[i])) return ref;
    const std::size_t start = i;
    while (i < text.size() && Digit(text[i])) ++i;
    exponent = i - start > 6 ? 1000000 : std::labs(std::stol(text.substr(start, i - start)));
  }
  if (i != text.size()) return ref;
  ref.number = true;
  ref.exact = significant <= 15 && exponent <= 15 && digits <= 30;
  ref.value = std::strtold(text.c_str(), nullptr);
  return ref;
}

template <typename T>
void Check(std::string_view text, T (*convert)(std::string_view), int bits) {
  int error = 0;
  T got = 0;
  try {
    got = convert(text);
  } catch (const kv::RunTimeError& e) {
    error = e.Number();
  }
  const Reference ref = Read(text);
  if (!ref.number) {
    KV_FUZZ_CHECK(error == kv::kErrTypeMismatch);
    return;
  }
  KV_FUZZ_CHECK(error == 0 || error == kv::kErrOverflow);
  const long double low = std::numeric_limits<T>::min();
  const long double high = std::numeric_limits<T>::max();
  if (ref.radix) {
    const unsigned long long limit = 1ull << bits;
    if (ref.pattern_too_big || ref.pattern >= limit) {
      KV_FUZZ_CHECK(error == kv::kErrOverflow);
    } else {
      const long long expected = ref.pattern >= limit / 2
                                     ? static_cast<long long>(ref.pattern) - static_cast<long long>(limit)
                                     : static_cast<long long>(ref.pattern);
      KV_FUZZ_CHECK(error == 0 && got == expected);
    }
    return;
  }
  const long double rounded = std::nearbyint(ref.value);
  if (ref.exact) {
    if (rounded < low || rounded > high || std::isnan(rounded)) {
      KV_FUZZ_CHECK(error == kv::kErrOverflow);
    } else {
      KV_FUZZ_CHECK(error == 0 && got == static_cast<T>(rounded));
    }
  } else if (ref.value > low + 2 && ref.value < high - 2) {
    KV_FUZZ_CHECK(error == 0 && std::fabs(static_cast<long double>(got) - ref.value) <= 1);
  } else if (ref.value < low - 2 || ref.value > high + 2) {
    KV_FUZZ_CHECK(error == kv::kErrOverflow);
  }
}

// The quiet form gives the same number, and nothing exactly where the
// raising one raises.
void CheckQuiet16(std::string_view text) {
  std::optional<std::int16_t> raised;
  try {
    raised = kv::TextToInteger16(text);
  } catch (const kv::RunTimeError&) {
  }
  KV_FUZZ_CHECK(kv::TryTextToInteger16(text) == raised);
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  if (size > 256) return 0;
  const std::string_view text = kv::fuzz::Bytes(data, size);
  Check<std::int16_t>(text, &kv::TextToInteger16, 16);
  Check<std::int32_t>(text, &kv::TextToInteger32, 32);
  CheckQuiet16(text);
  return 0;
}
