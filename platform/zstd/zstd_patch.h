#ifndef KV_PLATFORM_ZSTD_ZSTD_PATCH_H_
#define KV_PLATFORM_ZSTD_ZSTD_PATCH_H_

#include <cstdint>
#include <string_view>

#include "platform/file_system.h"

namespace kv {

// Decodes one zstd frame from `patch` into `out`, with `reference` (the
// installed file's bytes) as the frame's prefix, in fixed-size pieces.
// Stops at the end of the frame: whatever follows it is left unread.
// Returns the number of bytes written. Raises kErrDeltaTooLarge for a
// frame whose window passes kPatchWindowLogMax (before the decoder
// allocates it), kErrCorruptDelta for data that is not a valid frame or
// fails its checksum (as a frame made from another reference does),
// kErrInputPastEnd when `patch` ends inside the frame, and
// kErrPackageTooLong, before writing the piece that would pass it, when
// the output would grow past `limit` bytes (a negative limit: none).
std::int64_t ApplyZstdPatch(std::string_view reference, InputFile& patch, OutputFile& out,
                            std::int64_t limit);

}  // namespace kv

#endif  // KV_PLATFORM_ZSTD_ZSTD_PATCH_H_
