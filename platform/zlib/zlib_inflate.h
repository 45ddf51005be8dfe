#ifndef KV_PLATFORM_ZLIB_ZLIB_INFLATE_H_
#define KV_PLATFORM_ZLIB_ZLIB_INFLATE_H_

#include <cstdint>

#include "common/error_numbers.h"
#include "platform/file_system.h"

namespace kv {

// No limit on the unpacked length.
inline constexpr std::int64_t kNoOutputLimit = -1;

// Inflates one zlib stream from `in` into `out` with fixed-size buffers, so
// memory does not grow with the package. Stops at the end of the stream:
// whatever follows it is left unread. Returns the number of bytes written.
// Raises kErrCorruptPackage for bad data, kErrInputPastEnd when the input
// ends before the stream does, and kErrPackageTooLong, before writing the
// piece that would pass it, when the output would grow past `limit` bytes
// (unless the limit is kNoOutputLimit): so a tiny package that unpacks to
// gigabytes never gets to write more than the limit.
std::int64_t InflateZlibStream(InputFile& in, OutputFile& out,
                               std::int64_t limit = kNoOutputLimit);

}  // namespace kv

#endif  // KV_PLATFORM_ZLIB_ZLIB_INFLATE_H_
