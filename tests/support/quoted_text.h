#ifndef KV_TESTS_SUPPORT_QUOTED_TEXT_H_
#define KV_TESTS_SUPPORT_QUOTED_TEXT_H_

#include <cstddef>
#include <ostream>
#include <string>
#include <string_view>

namespace kv {

// One character of `text` from `at` on (a whole UTF-8 sequence), escaped
// as in C when it is a quote, a backslash or a control character.
inline std::string EscapedCharacter(std::string_view text, std::size_t& at) {
  static const char kHex[] = "0123456789ABCDEF";
  const auto byte = static_cast<unsigned char>(text[at++]);
  switch (byte) {
    case '"':
      return "\\\"";
    case '\\':
      return "\\\\";
    case '\r':
      return "\\r";
    case '\n':
      return "\\n";
    case '\t':
      return "\\t";
    default:
      break;
  }
  if (byte < 0x20 || byte == 0x7F) return {'\\', 'x', kHex[byte >> 4], kHex[byte & 0x0F]};
  std::string character(1, static_cast<char>(byte));
  while (at < text.size() && (static_cast<unsigned char>(text[at]) & 0xC0) == 0x80) {
    character += text[at++];
  }
  return character;
}

// Writes `text` in double quotes for a parameterised test's listed name,
// escaped so it stays on one line and cut (marked "...") once the escaped
// text would pass `limit` bytes, so the name stays short and stable.
inline void PrintQuoted(std::string_view text, std::ostream* os, std::size_t limit = 40) {
  std::string out;
  for (std::size_t at = 0; at < text.size();) {
    const std::string character = EscapedCharacter(text, at);
    if (out.size() + character.size() > limit) {
      *os << '"' << out << "\"...";
      return;
    }
    out += character;
  }
  *os << '"' << out << '"';
}

}  // namespace kv

#endif  // KV_TESTS_SUPPORT_QUOTED_TEXT_H_
