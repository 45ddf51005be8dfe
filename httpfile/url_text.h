#ifndef KV_HTTPFILE_URL_TEXT_H_
#define KV_HTTPFILE_URL_TEXT_H_

#include <string>
#include <string_view>

namespace kv {

struct HostAndPath {
  std::string host;
  std::string path;
};

// Drops a leading "http://" (exactly that letter case) and splits at the
// first "/": the host before it, the path from it on (empty without one).
// Nothing else is parsed: a port stays part of the host.
HostAndPath SplitUrl(std::string_view address);

// The part of `text` before its first NUL character; all of it without one.
std::string TrimAtNull(std::string_view text);

}  // namespace kv

#endif  // KV_HTTPFILE_URL_TEXT_H_
