#ifndef KV_PACKAGE_HEADER_FIELDS_H_
#define KV_PACKAGE_HEADER_FIELDS_H_

#include <cstddef>
#include <cstdint>
#include <optional>
#include <string>
#include <string_view>

namespace kv {

// The pieces both signed fronts (full packages and deltas) are made of:
// the layout around the header text and the strict reading of its lines.

// A signed front split into its parts; nothing is checked but the layout.
struct SignedFrontParts {
  std::string header_text;  // the signed bytes
  std::string signature;    // DER
  std::size_t data_offset = 0;
};

// `magic`, then H (two bytes big-endian) and H bytes of header text (1 to
// `max_header`), then N and N bytes of signature (1 to `max_signature`).
std::optional<SignedFrontParts> SplitSignedFront(std::string_view bytes, std::string_view magic,
                                                 std::size_t max_header,
                                                 std::size_t max_signature);
std::string JoinSignedFront(std::string_view magic, std::string_view header_text,
                            std::string_view der_signature);

// Takes "<key> <value>\n" off the front of `text`; nothing when the line
// is not that.
std::optional<std::string_view> TakeHeaderLine(std::string_view& text, std::string_view key);

// Plain decimal: digits only, no leading zero unless the number is 0, no
// overflow past `max`.
std::optional<std::uint64_t> ParseHeaderDecimal(std::string_view digits, std::uint64_t max);

// Exactly `bytes` bytes written as lower-case hex; the raw bytes.
std::optional<std::string> ParseHeaderHex(std::string_view hex, std::size_t bytes);

// 1 to 64 letters, digits, '.', '_' and '-': never a path.
bool IsHeaderTargetName(std::string_view name);

}  // namespace kv

#endif  // KV_PACKAGE_HEADER_FIELDS_H_
