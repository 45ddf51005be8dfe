#ifndef KV_COMMON_HTTP_ADDRESS_H_
#define KV_COMMON_HTTP_ADDRESS_H_

#include <optional>
#include <string>
#include <string_view>

namespace kv {

// The probe's address from a host text ("name", "name:port", "[v6]:port")
// and a path: "http://host[:port]/path". The path asks for exactly the
// object it names: characters a request line cannot carry as they are
// (blanks, "#", "\", non-ASCII bytes, a stray "%") are percent-encoded and
// nothing else changes; an empty path asks for "/". Nothing when the host
// text is not a plain host (credentials, a second scheme, an empty or bad
// port, blanks or control characters), the path does not start with "/",
// or it holds a control character, which could otherwise change the
// request the server sees.
std::optional<std::string> ProbeAddress(std::string_view host, std::string_view path);

// True for a whole "http://" or "https://" address (any letter case) free
// of blanks and control characters.
bool IsOpenableAddress(std::string_view url);

}  // namespace kv

#endif  // KV_COMMON_HTTP_ADDRESS_H_
