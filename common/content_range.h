#ifndef KV_COMMON_CONTENT_RANGE_H_
#define KV_COMMON_CONTENT_RANGE_H_

#include <cstdint>
#include <optional>
#include <string_view>

namespace kv {

// What a resumed HTTP read needs of a Content-Range value (without the
// header's name and blanks). The unit is "bytes" in any letter case; the
// numbers are plain decimals, never negative.

// "bytes 100-199/200" (or ".../*"): the first byte sent, 100. Nothing for
// any other form, "bytes */200" included.
std::optional<std::int64_t> ContentRangeStart(std::string_view value);

// "bytes 100-199/200": the whole file's length, 200. Nothing for an
// unknown total ("/*"), an unsatisfied range or any other form.
std::optional<std::int64_t> ContentRangeTotal(std::string_view value);

// "bytes */200", the answer to a range past the end: the length the server
// has, 200. Nothing for any other form.
std::optional<std::int64_t> UnsatisfiedRangeLength(std::string_view value);

}  // namespace kv

#endif  // KV_COMMON_CONTENT_RANGE_H_
