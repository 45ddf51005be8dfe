#ifndef KV_PLATFORM_WININET_WININET_ADDRESS_H_
#define KV_PLATFORM_WININET_WININET_ADDRESS_H_

#include <cstdint>
#include <optional>
#include <string>
#include <string_view>

namespace kv {

// Where a probe goes: the server name as the connect call wants it (an
// IPv6 literal without its brackets), the port (80 when the host text
// names none) and the object path ("/" when empty).
struct ProbeTarget {
  std::string server;
  std::uint16_t port = 80;
  std::string path;
  bool operator==(const ProbeTarget&) const = default;
};

// The probe's target from a host text ("name", "name:port", "[v6]:port")
// and a path, by the same rules as every backend's probe
// (common/http_address.h): the path encoded where a request line needs it,
// nothing for text that could change the request the server sees.
std::optional<ProbeTarget> ProbeTargetOf(std::string_view host, std::string_view path);

// A whole "http://" or "https://" address (any letter case) free of blanks
// and control characters, taken apart for the connect and request calls;
// nothing for anything else. A fragment ("#...") is not sent.
struct UrlTarget {
  bool secure = false;
  std::string server;
  std::uint16_t port = 80;
  std::string path;  // with the query; "/" when the address has none
  bool operator==(const UrlTarget&) const = default;
};
std::optional<UrlTarget> UrlTargetOf(std::string_view url);

}  // namespace kv

#endif  // KV_PLATFORM_WININET_WININET_ADDRESS_H_
