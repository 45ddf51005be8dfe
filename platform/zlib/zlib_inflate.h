#ifndef KV_PLATFORM_ZLIB_ZLIB_INFLATE_H_
#define KV_PLATFORM_ZLIB_ZLIB_INFLATE_H_

#include <cstdint>

#include "common/error_numbers.h"
#include "platform/file_system.h"

namespace kv {

// Inflates one zlib stream from `in` into `out` with fixed-size buffers, so
// memory does not grow with the package. Stops at the end of the stream:
// whatever follows it (a package's signature block) is left unread.
// Returns the number of bytes written. Raises kErrCorruptPackage for bad
// data and kErrInputPastEnd when the input ends before the stream does.
std::int64_t InflateZlibStream(InputFile& in, OutputFile& out);

}  // namespace kv

#endif  // KV_PLATFORM_ZLIB_ZLIB_INFLATE_H_
