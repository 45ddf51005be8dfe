/*
 * Decodes UTF-8 one sequence at a time from its lead byte, giving "?" for a byte that starts no
 * sequence, a sequence cut off by the end, a bad continuation byte, or a code point above U+FFFF.
 * After a bad sequence only one byte is skipped, so the following bytes are read afresh.
 */
#include "sample/utf8_lines.h"

namespace kv {

std::u16string ToUcs2(const std::string& text) {
  std::u16string out;
  for (std::size_t i = 0; i < text.size();) {
    const auto lead = static_cast<unsigned char>(text[i]);
    std::size_t length = lead < 0x80             ? 1
                         : (lead & 0xE0) == 0xC0 ? 2
                         : (lead & 0xF0) == 0xE0 ? 3
                         : (lead & 0xF8) == 0xF0 ? 4
                                                 : 0;
    if (length == 0 || i + length > text.size()) {
      out.push_back(u'?');
      ++i;
      continue;
    }
    // A lead byte keeps 0x7F >> length bits: E2 82 AC gives 0x2, then 0x82, then 0x20AC.
    char32_t cp = length == 1 ? lead : lead & (0x7Fu >> length);
    bool valid = true;
    for (std::size_t k = 1; k < length; ++k) {
      const auto next = static_cast<unsigned char>(text[i + k]);
      valid = valid && (next & 0xC0) == 0x80;
      cp = (cp << 6) | (next & 0x3Fu);
    }
    out.push_back(valid && cp <= 0xFFFF ? static_cast<char16_t>(cp) : u'?');
    i += valid ? length : 1;
  }
  return out;
}

}  // namespace kv
