#ifndef KV_PLATFORM_NETRC_NETRC_PARSER_H_
#define KV_PLATFORM_NETRC_NETRC_PARSER_H_

#include <optional>
#include <string>
#include <string_view>
#include <utility>

namespace kv {

// The password that a .netrc text gives `user` on `host`: the first
// "machine <host>" entry whose login is `user` (or that names no login),
// else the "default" entry on the same terms. Tokens are separated by
// blanks and line breaks and may be "quoted"; "macdef" bodies (up to an
// empty line) are skipped. Nothing when no entry fits or it has no password.
std::optional<std::string> NetrcPassword(std::string_view text, std::string_view host,
                                         std::string_view user);

// The login and password of the first "machine <host>" entry, when it has
// both. The "default" entry never counts: it would hand its account to any
// server that asks.
std::optional<std::pair<std::string, std::string>> NetrcAccount(std::string_view text,
                                                                std::string_view host);

}  // namespace kv

#endif  // KV_PLATFORM_NETRC_NETRC_PARSER_H_
