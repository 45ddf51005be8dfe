/*
 * Splits a plain web address into host and path, and cuts text at its first NUL.
 */
#include "httpfile/url_text.h"

namespace kv {

HostAndPath SplitUrl(std::string_view address) {
  constexpr std::string_view kPrefix = "http://";
  if (address.substr(0, kPrefix.size()) == kPrefix) address.remove_prefix(kPrefix.size());
  const std::size_t slash = address.find('/');
  if (slash == std::string_view::npos) return {std::string(address), {}};
  return {std::string(address.substr(0, slash)), std::string(address.substr(slash))};
}

std::string TrimAtNull(std::string_view text) {
  // Without a NUL, find gives npos and substr clamps, keeping the whole text.
  return std::string(text.substr(0, text.find('\0')));
}

}  // namespace kv
