#ifndef KV_PLATFORM_POSIX_FS_WILDCARD_MATCH_H_
#define KV_PLATFORM_POSIX_FS_WILDCARD_MATCH_H_

#include <string_view>

namespace kv {

// True when `pattern` has a "*" or "?".
bool HasWildcards(std::string_view pattern);

// File-search matching of one name: "*" stands for any run of characters,
// "?" for one; everything else stands for itself ("[" too). A pattern
// ending in ".*" also matches names without that dot ("*.*" matches
// every name). `ignore_case` folds ASCII letters.
bool MatchesWildcard(std::string_view pattern, std::string_view name, bool ignore_case);

}  // namespace kv

#endif  // KV_PLATFORM_POSIX_FS_WILDCARD_MATCH_H_
