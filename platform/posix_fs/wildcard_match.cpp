/*
 * Matches one file name against a search pattern with "*" and "?", either exactly or with ASCII
 * letters folded. A pattern ending in ".*" gets a second try without those two characters when the
 * name has no dot.
 */
#include "platform/posix_fs/wildcard_match.h"

#include <cstddef>

#include "common/text.h"

namespace kv {
namespace {

// Iterative matching with one backtrack point: linear for one "*",
// never exponential.
bool Match(std::string_view pattern, std::string_view name, bool ignore_case) {
  std::size_t p = 0;
  std::size_t n = 0;
  std::size_t star = std::string_view::npos;
  std::size_t star_name = 0;
  auto same = [&](char a, char b) { return ignore_case ? Lower(a) == Lower(b) : a == b; };
  while (n < name.size()) {
    // A "*" is a wildcard even where the name holds a "*" of its own.
    if (p < pattern.size() && pattern[p] == '*') {
      star = p++;
      star_name = n;
    } else if (p < pattern.size() && (pattern[p] == '?' || same(pattern[p], name[n]))) {
      ++p;
      ++n;
    } else if (star != std::string_view::npos) {
      p = star + 1;
      // On a mismatch after a "*", the star takes one more character of the name and matching
      // resumes just after it: "a*c" on "abbc" sets star_name to 2, then 3, where "c" meets "c".
      n = ++star_name;
    } else {
      return false;
    }
  }
  while (p < pattern.size() && pattern[p] == '*') ++p;
  return p == pattern.size();
}

}  // namespace

bool HasWildcards(std::string_view pattern) {
  return pattern.find_first_of("*?") != std::string_view::npos;
}

bool MatchesWildcard(std::string_view pattern, std::string_view name, bool ignore_case) {
  if (Match(pattern, name, ignore_case)) return true;
  // For example, "readme" fails "*.*" as a whole, but it has no dot, so it is tried again against
  // "*".
  const bool dot_star = pattern.size() >= 2 && pattern.substr(pattern.size() - 2) == ".*";
  return dot_star && name.find('.') == std::string_view::npos &&
         Match(pattern.substr(0, pattern.size() - 2), name, ignore_case);
}

}  // namespace kv
