#include "common/http_address.h"

#include "common/port_number.h"
#include "common/text.h"

namespace kv {
namespace {

bool IsControl(char c) {
  const auto byte = static_cast<unsigned char>(c);
  return byte < 0x20 || byte == 0x7f;
}

bool IsHexDigit(char c) {
  return (c >= '0' && c <= '9') || (c >= 'a' && c <= 'f') || (c >= 'A' && c <= 'F');
}

// Characters a request target may carry as they are: letters, digits,
// "-._~", the sub-delimiters, and ":@/?".
bool StandsAsItIs(char c) {
  if ((c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z') || (c >= '0' && c <= '9')) return true;
  return std::string_view("-._~!$&'()*+,;=:@/?").find(c) != std::string_view::npos;
}

// The path as the request line carries it: every other character
// percent-encoded ("%" too, unless it already starts an escape), nothing
// dropped or rewritten. Nothing for a control character.
std::optional<std::string> RequestTarget(std::string_view path) {
  static constexpr char kHex[] = "0123456789ABCDEF";
  std::string out;
  out.reserve(path.size());
  for (std::size_t i = 0; i < path.size(); ++i) {
    const char c = path[i];
    if (IsControl(c)) return std::nullopt;
    // A '%' stays only when two hex digits follow it: "%2F" passes, while a lone "%" or "%zz"
    // becomes "%25".
    const bool escape =
        c == '%' && i + 2 < path.size() && IsHexDigit(path[i + 1]) && IsHexDigit(path[i + 2]);
    if (StandsAsItIs(c) || escape) {
      out.push_back(c);
    } else {
      const auto byte = static_cast<unsigned char>(c);
      out.push_back('%');
      // Two uppercase hex digits of the byte, high half first: a blank (0x20) becomes "%20".
      out.push_back(kHex[byte >> 4]);
      out.push_back(kHex[byte & 0x0f]);
    }
  }
  return out;
}

}  // namespace

std::optional<std::string> ProbeAddress(std::string_view host, std::string_view path) {
  if (host.empty() || HasBlankOrControl(host)) return std::nullopt;
  // Anything else would run on into the authority ("@other.host/...").
  if (!path.empty() && path.front() != '/') return std::nullopt;
  const std::optional<std::string> target = RequestTarget(path.empty() ? "/" : path);
  if (!target) return std::nullopt;
  // Characters that would end the authority or add credentials are refused anywhere in the host,
  // bracketed or not.
  if (host.find_first_of("/@?#\\") != std::string_view::npos) return std::nullopt;
  std::string_view name = host;
  std::string_view port;
  if (host.front() == '[') {
    const std::size_t close = host.find(']');
    // close == 1 is "[]" with nothing inside. The name keeps its brackets, so "[::1]:8080" gives
    // name "[::1]" and port "8080".
    if (close == std::string_view::npos || close == 1) return std::nullopt;
    name = host.substr(0, close + 1);
    const std::string_view rest = host.substr(close + 1);
    if (!rest.empty()) {
      if (rest.front() != ':') return std::nullopt;
      port = rest.substr(1);
      if (!PortFromDigits(port)) return std::nullopt;
    }
  } else if (const std::size_t colon = host.find(':'); colon != std::string_view::npos) {
    name = host.substr(0, colon);
    port = host.substr(colon + 1);
    if (name.empty() || !PortFromDigits(port)) return std::nullopt;
  }
  std::string address = "http://";
  address += name;
  if (!port.empty()) address.append(":").append(port);
  address += *target;
  return address;
}

bool IsOpenableAddress(std::string_view url) {
  if (HasBlankOrControl(url)) return false;
  return StartsWithNoCase(url, "http://") || StartsWithNoCase(url, "https://");
}

}  // namespace kv
