/*
 * Low-level readers and writers shared by the package and delta fronts: the magic plus two
 * length-prefixed fields, and strict parsing of header lines, decimals, hex digests and target
 * names. Each parser returns nothing rather than a partial value. TakeHeaderLine advances its
 * caller's view only on success, so the header parsers can chain calls and stop at the first
 * failure.
 */
#include "package/header_fields.h"

namespace kv {
namespace {

constexpr std::size_t kMaxTargetNameSize = 64;

bool IsNameCharacter(char c) {
  return (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z') || (c >= '0' && c <= '9') || c == '.' ||
         c == '_' || c == '-';
}

// Reads two bytes, high byte first, as one length: 0x01 then 0x2C give 300. The caller must check
// first that two bytes remain.
std::size_t BigEndian16(std::string_view bytes, std::size_t at) {
  return (static_cast<std::size_t>(static_cast<unsigned char>(bytes[at])) << 8) |
         static_cast<unsigned char>(bytes[at + 1]);
}

void AppendBigEndian16(std::string& out, std::size_t value) {
  out += static_cast<char>((value >> 8) & 0xff);
  out += static_cast<char>(value & 0xff);
}

}  // namespace

std::optional<SignedFrontParts> SplitSignedFront(std::string_view bytes, std::string_view magic,
                                                 std::size_t max_header,
                                                 std::size_t max_signature) {
  if (bytes.substr(0, magic.size()) != magic) return std::nullopt;
  std::size_t at = magic.size();
  if (bytes.size() < at + 2) return std::nullopt;
  const std::size_t header_size = BigEndian16(bytes, at);
  at += 2;
  // Subtracting `at` from the size, rather than adding it to `header_size`, keeps this test from
  // wrapping; `at` cannot pass the size because of the check above.
  if (header_size == 0 || header_size > max_header || bytes.size() - at < header_size) {
    return std::nullopt;
  }
  SignedFrontParts parts;
  parts.header_text = std::string(bytes.substr(at, header_size));
  at += header_size;
  if (bytes.size() - at < 2) return std::nullopt;
  const std::size_t signature_size = BigEndian16(bytes, at);
  at += 2;
  if (signature_size == 0 || signature_size > max_signature ||
      bytes.size() - at < signature_size) {
    return std::nullopt;
  }
  parts.signature = std::string(bytes.substr(at, signature_size));
  parts.data_offset = at + signature_size;
  return parts;
}

std::string JoinSignedFront(std::string_view magic, std::string_view header_text,
                            std::string_view der_signature) {
  std::string front(magic);
  AppendBigEndian16(front, header_text.size());
  front += header_text;
  AppendBigEndian16(front, der_signature.size());
  front += der_signature;
  return front;
}

std::optional<std::string_view> TakeHeaderLine(std::string_view& text, std::string_view key) {
  // The key must be followed by a space, so a line whose first word only starts with the key, such
  // as "releases 5" for "release", is refused.
  if (text.substr(0, key.size()) != key || text.size() <= key.size() || text[key.size()] != ' ') {
    return std::nullopt;
  }
  // The first line feed anywhere ends the value, so a value may be empty but never holds a line
  // feed.
  const std::size_t end = text.find('\n');
  if (end == std::string_view::npos) return std::nullopt;
  std::string_view value = text.substr(key.size() + 1, end - key.size() - 1);
  text.remove_prefix(end + 1);
  return value;
}

std::optional<std::uint64_t> ParseHeaderDecimal(std::string_view digits, std::uint64_t max) {
  // Twenty digits is the most a 64-bit value needs, so longer input is refused before the loop.
  if (digits.empty() || digits.size() > 20) return std::nullopt;
  if (digits.size() > 1 && digits[0] == '0') return std::nullopt;
  std::uint64_t value = 0;
  for (const char c : digits) {
    if (c < '0' || c > '9') return std::nullopt;
    const auto digit = static_cast<std::uint64_t>(c - '0');
    // Overflow is tested before multiplying: value*10+digit stays within max exactly when value <=
    // (max-digit)/10. With max 100 and value 10, digit 1 gives 99/10 = 9, so 101 is refused; digit
    // 0 gives 10, so 100 passes.
    if (value > (max - digit) / 10) return std::nullopt;
    value = value * 10 + digit;
  }
  return value;
}

std::optional<std::string> ParseHeaderHex(std::string_view hex, std::size_t bytes) {
  if (hex.size() != bytes * 2) return std::nullopt;
  std::string raw(bytes, '\0');
  for (std::size_t i = 0; i < hex.size(); ++i) {
    const char c = hex[i];
    int nibble = 0;
    if (c >= '0' && c <= '9') {
      nibble = c - '0';
    } else if (c >= 'a' && c <= 'f') {
      nibble = c - 'a' + 10;
    } else {
      return std::nullopt;
    }
    // Each digit shifts the nibble already in the byte up, so each pair is read high nibble first;
    // upper-case digits are refused by the branch above.
    raw[i / 2] = static_cast<char>((static_cast<unsigned char>(raw[i / 2]) << 4) | nibble);
  }
  return raw;
}

bool IsHeaderTargetName(std::string_view name) {
  if (name.empty() || name.size() > kMaxTargetNameSize) return false;
  for (const char c : name) {
    if (!IsNameCharacter(c)) return false;
  }
  return true;
}

}  // namespace kv
