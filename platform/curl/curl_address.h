#ifndef KV_PLATFORM_CURL_CURL_ADDRESS_H_
#define KV_PLATFORM_CURL_CURL_ADDRESS_H_

#include <optional>
#include <string>
#include <string_view>

namespace kv {

// The probe's address from a host text ("name", "name:port", "[v6]:port")
// and a path: "http://host[:port]/path". Nothing when the host text is
// not a plain host (credentials, a second scheme, an empty or bad port)
// or either part holds blanks or control characters, which could
// otherwise change the request the server sees.
std::optional<std::string> ProbeAddress(std::string_view host, std::string_view path);

// True for a whole "http://" or "https://" address (any letter case) free
// of blanks and control characters.
bool IsOpenableAddress(std::string_view url);

}  // namespace kv

#endif  // KV_PLATFORM_CURL_CURL_ADDRESS_H_
