#ifndef KV_PLATFORM_WIN32_COMMON_WIDE_TEXT_H_
#define KV_PLATFORM_WIN32_COMMON_WIDE_TEXT_H_

#include <string>
#include <string_view>

namespace kv {

// Texts are UTF-8 inside the program and UTF-16 at the Win32 API. A byte
// sequence that is not UTF-8 becomes U+FFFD; an unpaired surrogate becomes
// U+FFFD on the way back. Embedded NULs are kept.
std::wstring Widen(std::string_view utf8);
std::string Narrow(std::wstring_view utf16);

}  // namespace kv

#endif  // KV_PLATFORM_WIN32_COMMON_WIDE_TEXT_H_
