/*
 * Takes host texts and whole http(s) addresses apart into the server, port and path that WinInet's
 * connect and request calls want. ProbeTargetOf leaves checking and encoding to ProbeAddress, then
 * splits its result with UrlTargetOf, so both share SplitHost for the server-and-port part.
 */
#include "platform/wininet/wininet_address.h"

#include "common/http_address.h"
#include "common/port_number.h"
#include "common/text.h"

namespace kv {
namespace {

struct ServerAndPort {
  std::string server;
  std::optional<std::uint16_t> port;
};

// "name", "name:port", "[v6]", "[v6]:port"; nothing for anything else.
std::optional<ServerAndPort> SplitHost(std::string_view host) {
  if (host.empty() || HasBlankOrControl(host)) return std::nullopt;
  if (host.find_first_of("/@?#\\") != std::string_view::npos) return std::nullopt;
  ServerAndPort out;
  std::string_view rest;
  if (host.front() == '[') {
    const std::size_t close = host.find(']');
    // A close at 1 is "[]", an empty literal.
    if (close == std::string_view::npos || close == 1) return std::nullopt;
    // The brackets are dropped: "[::1]:8080" gives server "::1" and rest ":8080".
    out.server = std::string(host.substr(1, close - 1));
    rest = host.substr(close + 1);
    // Only a port may follow the bracket; "[::1]x" is refused.
    if (!rest.empty() && rest.front() != ':') return std::nullopt;
  } else {
    const std::size_t colon = host.find(':');
    // "host:81" gives "host" and rest ":81"; with no colon, substr(0, npos) keeps the whole text.
    out.server = std::string(host.substr(0, colon));
    if (colon != std::string_view::npos) rest = host.substr(colon);
    if (out.server.empty()) return std::nullopt;
  }
  if (!rest.empty()) {
    // The digits after the colon must make a port, or the whole host is refused.
    out.port = PortFromDigits(rest.substr(1));
    if (!out.port) return std::nullopt;
  }
  return out;
}

}  // namespace

std::optional<ProbeTarget> ProbeTargetOf(std::string_view host, std::string_view path) {
  const std::optional<std::string> address = ProbeAddress(host, path);
  if (!address) return std::nullopt;
  const std::optional<UrlTarget> split = UrlTargetOf(*address);
  if (!split) return std::nullopt;
  return ProbeTarget{split->server, split->port, split->path};
}

std::optional<UrlTarget> UrlTargetOf(std::string_view url) {
  if (!IsOpenableAddress(url)) return std::nullopt;
  UrlTarget target;
  if (StartsWithNoCase(url, "http://")) {
    url.remove_prefix(7);
  } else if (StartsWithNoCase(url, "https://")) {
    url.remove_prefix(8);
    target.secure = true;
  } else {
    return std::nullopt;
  }
  const std::size_t end = url.find_first_of("/?#");
  const std::optional<ServerAndPort> split = SplitHost(url.substr(0, end));
  if (!split) return std::nullopt;
  target.server = split->server;
  // With no port named, the scheme decides: 443 for https, 80 for http.
  target.port = split->port.value_or(target.secure ? 443 : 80);
  std::string_view path = end == std::string_view::npos ? std::string_view() : url.substr(end);
  path = path.substr(0, path.find('#'));  // a fragment never goes to the server
  target.path = path.empty() ? std::string("/") : path.front() == '/' ? std::string(path)
                                                                      : "/" + std::string(path);
  return target;
}

}  // namespace kv
