#ifndef KV_PLATFORM_REGFILE_UTF16_H_
#define KV_PLATFORM_REGFILE_UTF16_H_

#include <string>
#include <string_view>

namespace kv {

// UTF-16LE bytes as UTF-8. NUL characters are kept; a lone surrogate
// becomes U+FFFD; an odd last byte is dropped.
std::string Utf16LeToUtf8(std::string_view bytes);

}  // namespace kv

#endif  // KV_PLATFORM_REGFILE_UTF16_H_
