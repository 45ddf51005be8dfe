/*
 * Reads the numbers in a Content-Range value. Each function first matches the "bytes " unit in any
 * case, then hands each number text to PlainNumber, which accepts only a whole run of decimal
 * digits that fits in 64 bits.
 */
#include "common/content_range.h"

#include <charconv>

#include "common/text.h"

namespace kv {
namespace {

constexpr std::string_view kUnit = "bytes ";

// Nothing for an empty text, blanks, trailing characters or a value past int64. The value < 0
// check turns away a negative such as "-5", which from_chars reads for a signed type.
std::optional<std::int64_t> PlainNumber(std::string_view text) {
  std::int64_t value = 0;
  const auto result = std::from_chars(text.data(), text.data() + text.size(), value);
  if (text.empty() || result.ec != std::errc() || result.ptr != text.data() + text.size() ||
      value < 0) {
    return std::nullopt;
  }
  return value;
}

}  // namespace

std::optional<std::int64_t> ContentRangeStart(std::string_view value) {
  if (!StartsWithNoCase(value, kUnit)) return std::nullopt;
  value.remove_prefix(kUnit.size());
  const std::size_t dash = value.find('-');
  if (dash == std::string_view::npos) return std::nullopt;
  return PlainNumber(value.substr(0, dash));
}

std::optional<std::int64_t> ContentRangeTotal(std::string_view value) {
  if (!ContentRangeStart(value)) return std::nullopt;
  const std::size_t slash = value.find('/');
  if (slash == std::string_view::npos) return std::nullopt;
  return PlainNumber(value.substr(slash + 1));
}

std::optional<std::int64_t> UnsatisfiedRangeLength(std::string_view value) {
  if (!StartsWithNoCase(value, kUnit)) return std::nullopt;
  value.remove_prefix(kUnit.size());
  if (value.substr(0, 2) != "*/") return std::nullopt;
  return PlainNumber(value.substr(2));
}

}  // namespace kv
