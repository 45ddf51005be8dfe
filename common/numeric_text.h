#ifndef KV_COMMON_NUMERIC_TEXT_H_
#define KV_COMMON_NUMERIC_TEXT_H_

#include <cstdint>
#include <optional>
#include <string_view>

namespace kv {

// The usual conversion of a numeric text to a whole number: blanks around
// the number are allowed, an optional sign, digits with an optional
// fraction and exponent ("1.5", "2e3"), or "&H" hex / "&O" octal. A
// fraction rounds to the nearest whole number, a half to the even one.
// Text that is not a number raises error 13; a number outside the target
// range raises error 6.
std::int16_t TextToInteger16(std::string_view text);
std::int32_t TextToInteger32(std::string_view text);

// The same conversion without raising: nothing where TextToInteger16 would
// raise, for a caller that only asks whether a text is a plain number.
std::optional<std::int16_t> TryTextToInteger16(std::string_view text);

}  // namespace kv

#endif  // KV_COMMON_NUMERIC_TEXT_H_
