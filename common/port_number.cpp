#include "common/port_number.h"

namespace kv {

std::optional<std::uint16_t> PortNumber(std::int64_t value) {
  if (value < 1 || value > 65535) return std::nullopt;
  return static_cast<std::uint16_t>(value);
}

std::optional<std::uint16_t> PortFromDigits(std::string_view text) {
  // Five digits are enough for every port and keep the sum from overflowing.
  if (text.empty() || text.size() > 5) return std::nullopt;
  std::int64_t value = 0;
  for (const char c : text) {
    if (c < '0' || c > '9') return std::nullopt;
    value = value * 10 + (c - '0');
  }
  return PortNumber(value);
}

}  // namespace kv
