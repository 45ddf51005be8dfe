#ifndef KV_COMMON_TEXT_H_
#define KV_COMMON_TEXT_H_

#include <string>
#include <string_view>

namespace kv {

// ASCII letter case only: names, keywords and paths the program compares
// are ASCII, and other bytes (UTF-8 included) pass unchanged.
inline char Lower(char c) {
  return c >= 'A' && c <= 'Z' ? static_cast<char>(c + ('a' - 'A')) : c;
}
std::string Lower(std::string_view text);

// True when `text` begins with `prefix`, ASCII letter case aside.
bool StartsWithNoCase(std::string_view text, std::string_view prefix);

// `text` without any of `characters` at either end.
std::string_view Trim(std::string_view text, std::string_view characters);
// Without blanks (spaces and tabs) at either end.
inline std::string_view TrimBlanks(std::string_view text) { return Trim(text, " \t"); }
// Without spaces at either end; tabs stay.
inline std::string_view TrimSpaces(std::string_view text) { return Trim(text, " "); }

// True when `text` holds a space, a control character or DEL: none of them
// belongs in a host name or an address, where they could split a request.
bool HasBlankOrControl(std::string_view text);

}  // namespace kv

#endif  // KV_COMMON_TEXT_H_
