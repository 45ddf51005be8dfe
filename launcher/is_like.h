#ifndef KV_LAUNCHER_IS_LIKE_H_
#define KV_LAUNCHER_IS_LIKE_H_

#include <string_view>

namespace kv {

// True when the whole UTF-8 `text` matches the whole wildcard `pattern`,
// comparing characters (code points) exactly, so letter case matters.
//   ?        any one character
//   *        any run of characters, the empty run included
//   #        any one digit 0 to 9
//   [list]   any one character of the list; [!list] any one not in it.
//            "a-z" in a list is a range (lower bound first); a "-" at the
//            start or end of the list is itself; ? * # are plain there.
// An empty pattern matches only the empty text. A group without its
// closing "]" or a range whose bounds are reversed raises error 5.
bool IsLike(std::string_view text, std::string_view pattern);

}  // namespace kv

#endif  // KV_LAUNCHER_IS_LIKE_H_
