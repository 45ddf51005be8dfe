#ifndef KV_TESTS_SUPPORT_HTTP_ROUTE_TEXT_H_
#define KV_TESTS_SUPPORT_HTTP_ROUTE_TEXT_H_

// What tests write into and expect from the scripted HTTP server's routes
// (tests/support/http_script_server.py), on any system.

#include <cstddef>
#include <cstdio>
#include <string>

namespace kv::testing {

// The body byte at `index` of a generated route (as the script makes it).
inline char PatternByte(std::size_t index) {
  return static_cast<char>(((index % 251) * 7 + 3) % 251);
}

inline std::string Pattern(std::size_t start, std::size_t count) {
  std::string bytes(count, '\0');
  for (std::size_t i = 0; i < count; ++i) bytes[i] = PatternByte(start + i);
  return bytes;
}

// A JSON string literal of `text` (quotes, backslashes and control
// characters escaped).
inline std::string JsonText(const std::string& text) {
  std::string out = "\"";
  for (char c : text) {
    const auto byte = static_cast<unsigned char>(c);
    if (c == '"' || c == '\\') {
      out += '\\';
      out += c;
    } else if (byte < 0x20) {
      char escaped[8];
      std::snprintf(escaped, sizeof escaped, "\\u%04x", byte);
      out += escaped;
    } else {
      out += c;
    }
  }
  return out + "\"";
}

}  // namespace kv::testing

#endif  // KV_TESTS_SUPPORT_HTTP_ROUTE_TEXT_H_
