/*
 * Builds and checks the addresses handed to libcurl. ProbeAddress splits a host text into a name
 * and an optional port and refuses anything more than a plain host. IsOpenableAddress accepts only
 * http and https addresses.
 */
#include "platform/curl/curl_address.h"

#include <algorithm>

#include "common/text.h"

namespace kv {
namespace {

bool IsUnsafe(char c) {
  const auto byte = static_cast<unsigned char>(c);
  // Space and every control character, DEL included, count as unsafe.
  return byte <= 0x20 || byte == 0x7f;
}

bool HasUnsafe(std::string_view text) { return std::any_of(text.begin(), text.end(), IsUnsafe); }

bool IsPort(std::string_view text) {
  // At most five digits keeps stoi from overflowing; "0" and "70000" pass the digit test but fail
  // the range check.
  if (text.empty() || text.size() > 5) return false;
  if (!std::all_of(text.begin(), text.end(), [](char c) { return c >= '0' && c <= '9'; })) {
    return false;
  }
  const int value = std::stoi(std::string(text));
  return value >= 1 && value <= 65535;
}

}  // namespace

std::optional<std::string> ProbeAddress(std::string_view host, std::string_view path) {
  if (host.empty() || HasUnsafe(host) || HasUnsafe(path)) return std::nullopt;
  if (host.find_first_of("/@?#\\") != std::string_view::npos) return std::nullopt;
  std::string_view name = host;
  std::string_view port;
  if (host.front() == '[') {
    const std::size_t close = host.find(']');
    // "[]" with nothing inside is refused, and the brackets stay part of the name.
    if (close == std::string_view::npos || close == 1) return std::nullopt;
    name = host.substr(0, close + 1);
    const std::string_view rest = host.substr(close + 1);
    if (!rest.empty()) {
      if (rest.front() != ':') return std::nullopt;
      port = rest.substr(1);
      if (!IsPort(port)) return std::nullopt;
    }
  } else if (const std::size_t colon = host.find(':'); colon != std::string_view::npos) {
    name = host.substr(0, colon);
    port = host.substr(colon + 1);
    if (name.empty() || !IsPort(port)) return std::nullopt;
  }
  std::string address = "http://";
  address += name;
  if (!port.empty()) address.append(":").append(port);
  address += path.empty() ? std::string_view("/") : path;
  return address;
}

bool IsOpenableAddress(std::string_view url) {
  if (HasUnsafe(url)) return false;
  return StartsWithNoCase(url, "http://") || StartsWithNoCase(url, "https://");
}

}  // namespace kv
