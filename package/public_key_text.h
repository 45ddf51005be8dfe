#ifndef KV_PACKAGE_PUBLIC_KEY_TEXT_H_
#define KV_PACKAGE_PUBLIC_KEY_TEXT_H_

#include <optional>
#include <string>
#include <string_view>

namespace kv {

// The publisher key setting as proper PEM: the text between the BEGIN and
// END markers is base64 whose line breaks may have been left out, so all
// whitespace there is dropped and the lines are made again. Nothing when
// the markers are missing or nothing is between them.
std::optional<std::string> NormalizePublicKeyPem(std::string_view text);

}  // namespace kv

#endif  // KV_PACKAGE_PUBLIC_KEY_TEXT_H_
