#ifndef KV_SAMPLE_UTF8_LINES_H_
#define KV_SAMPLE_UTF8_LINES_H_

#include <string>

namespace kv {

// UTF-8 text as 16-bit characters for a core X font; characters beyond
// 16 bits and malformed bytes become "?".
std::u16string ToUcs2(const std::string& text);

}  // namespace kv

#endif  // KV_SAMPLE_UTF8_LINES_H_
