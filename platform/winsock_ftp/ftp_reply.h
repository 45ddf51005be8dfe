#ifndef KV_PLATFORM_WINSOCK_FTP_FTP_REPLY_H_
#define KV_PLATFORM_WINSOCK_FTP_FTP_REPLY_H_

#include <cstdint>
#include <optional>
#include <string>
#include <string_view>

namespace kv {

// The plain text work of an FTP client: reading replies and the passive
// mode answers, and keeping outside text from adding commands.

// The reply code when `line` (without its line end) closes a reply
// ("213 700000"): three digits and a blank, or the three digits alone.
// Nothing for a line inside a multi-line reply ("211-..." or free text).
std::optional<int> FinalReplyCode(std::string_view line);

// The port of an EPSV answer's text ("Entering Extended Passive Mode
// (|||6446|)").
std::optional<std::uint16_t> ExtendedPassivePort(std::string_view text);

// The port of a PASV answer's text ("Entering Passive Mode
// (127,0,0,1,25,46)"). Only the port is taken: the data connection goes
// to the control connection's server, never to an address the answer
// names, so a server cannot point the client at a third machine.
std::optional<std::uint16_t> PassivePort(std::string_view text);

// A command argument may not hold CR, LF or NUL: they would end the
// command and start another.
bool IsSafeArgument(std::string_view text);

// The size of a SIZE answer's text ("700000"); nothing for anything else.
std::optional<std::int64_t> SizeFromReply(std::string_view text);

}  // namespace kv

#endif  // KV_PLATFORM_WINSOCK_FTP_FTP_REPLY_H_
