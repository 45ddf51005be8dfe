#ifndef KV_COMMON_PORT_NUMBER_H_
#define KV_COMMON_PORT_NUMBER_H_

#include <cstdint>
#include <optional>
#include <string_view>

namespace kv {

// A TCP port a connection can be made to: 1 to 65535. Nothing for any
// other value, 0 included, which no server listens on.
std::optional<std::uint16_t> PortNumber(std::int64_t value);

// The port written as one to five decimal digits and nothing else (no
// sign, no blanks); nothing for any other text or a number out of range.
std::optional<std::uint16_t> PortFromDigits(std::string_view text);

}  // namespace kv

#endif  // KV_COMMON_PORT_NUMBER_H_
