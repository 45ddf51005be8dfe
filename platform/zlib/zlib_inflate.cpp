/*
 * Inflates one zlib stream from an input file into an output file through two fixed 64 KiB
 * buffers. Input is refilled only once zlib has used all of it, the output buffer is emptied after
 * each inflate call, and the limit is checked before each write.
 */
#include "platform/zlib/zlib_inflate.h"

#include <zlib.h>

#include <array>

#include "common/run_time_error.h"

namespace kv {
namespace {

constexpr std::size_t kBufferSize = 64 * 1024;

// Ends the inflate state on every path, the raising ones included.
class InflateState {
 public:
  InflateState() {
    // Any init failure is reported as out of memory.
    if (inflateInit(&stream_) != Z_OK) {
      throw RunTimeError(kErrOutOfMemory, "Out of memory");
    }
  }
  ~InflateState() { inflateEnd(&stream_); }
  InflateState(const InflateState&) = delete;
  InflateState& operator=(const InflateState&) = delete;
  z_stream* get() { return &stream_; }

 private:
  z_stream stream_{};
};

[[noreturn]] void RaiseCorrupt() {
  throw RunTimeError(kErrCorruptPackage, DefaultErrorDescription(kErrCorruptPackage));
}

}  // namespace

std::int64_t InflateZlibStream(InputFile& in, OutputFile& out, std::int64_t limit) {
  std::array<unsigned char, kBufferSize> input{};
  std::array<unsigned char, kBufferSize> output{};
  InflateState state;
  z_stream* stream = state.get();
  std::int64_t written = 0;
  for (;;) {
    // Refill only when zlib has used up the previous read; a read of zero here means the stream
    // was cut short.
    if (stream->avail_in == 0) {
      const std::size_t got = in.Read(reinterpret_cast<char*>(input.data()), input.size());
      if (got == 0) {
        throw RunTimeError(kErrInputPastEnd, "The package ends before its data does");
      }
      stream->next_in = input.data();
      stream->avail_in = static_cast<uInt>(got);
    }
    stream->next_out = output.data();
    stream->avail_out = static_cast<uInt>(output.size());
    const int result = inflate(stream, Z_NO_FLUSH);
    const std::size_t produced = output.size() - stream->avail_out;
    // Written as produced > limit - written so the sum cannot overflow; e.g. limit 100, written
    // 90, produced 20 raises before any of the 20 bytes is written.
    if (limit != kNoOutputLimit && static_cast<std::int64_t>(produced) > limit - written) {
      throw RunTimeError(kErrPackageTooLong, DefaultErrorDescription(kErrPackageTooLong));
    }
    if (produced > 0) {
      out.Write(reinterpret_cast<const char*>(output.data()), produced);
      written += static_cast<std::int64_t>(produced);
    }
    if (result == Z_STREAM_END) return written;
    if (result == Z_OK) continue;
    // No progress with input still waiting can only repeat for ever.
    if (result == Z_BUF_ERROR && stream->avail_in == 0) continue;  // needs more input
    // Any other result, including Z_DATA_ERROR and Z_NEED_DICT for a stream wanting a preset
    // dictionary, raises kErrCorruptPackage.
    RaiseCorrupt();
  }
}

}  // namespace kv
