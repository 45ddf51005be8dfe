/*
 * ASCII-only case folding, prefix comparison and trimming of text views, plus a check for blanks
 * and control bytes.
 */
#include "common/text.h"

#include <algorithm>

namespace kv {

std::string Lower(std::string_view text) {
  std::string lower(text);
  for (char& c : lower) c = Lower(c);
  return lower;
}

bool StartsWithNoCase(std::string_view text, std::string_view prefix) {
  if (text.size() < prefix.size()) return false;
  for (std::size_t i = 0; i < prefix.size(); ++i) {
    if (Lower(text[i]) != Lower(prefix[i])) return false;
  }
  return true;
}

std::string_view Trim(std::string_view text, std::string_view characters) {
  const std::size_t begin = text.find_first_not_of(characters);
  // Empty text, or text made only of trimmed characters, gives an empty view.
  if (begin == std::string_view::npos) return {};
  // Example: Trim("  ab ", " ") begins at 2 and keeps up to index 3, so the length is 3 + 1 - 2 =
  // 2 and the result is "ab".
  return text.substr(begin, text.find_last_not_of(characters) + 1 - begin);
}

bool HasBlankOrControl(std::string_view text) {
  return std::any_of(text.begin(), text.end(), [](char c) {
    const auto byte = static_cast<unsigned char>(c);
    // Space, every byte below it and DEL count; bytes from 0x80 up, as in UTF-8, do not.
    return byte <= 0x20 || byte == 0x7f;
  });
}

}  // namespace kv
