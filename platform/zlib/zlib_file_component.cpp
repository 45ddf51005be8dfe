/*
 * Skips to the zlib stream within the input file, inflates it into the output file, and syncs the
 * output.
 */
#include "platform/zlib/zlib_file_component.h"

#include <algorithm>
#include <array>

#include "common/run_time_error.h"

namespace kv {
namespace {

// Discards `count` bytes in 4 KiB reads; input that ends first raises kErrInputPastEnd.
void Skip(InputFile& in, std::int64_t count) {
  std::array<char, 4096> buffer{};
  while (count > 0) {
    const auto want = static_cast<std::size_t>(std::min<std::int64_t>(count, buffer.size()));
    const std::size_t got = in.Read(buffer.data(), want);
    if (got == 0) throw RunTimeError(kErrInputPastEnd, DefaultErrorDescription(kErrInputPastEnd));
    count -= static_cast<std::int64_t>(got);
  }
}

}  // namespace

void ZlibFileComponent::Decompress() {
  const auto in = files_.OpenForRead(input_);
  Skip(*in, offset_);
  // Opened only after the skip, so an input shorter than the offset fails before the output is
  // replaced.
  const auto out = files_.OpenForWrite(output_, false);
  InflateZlibStream(*in, *out, limit_);
  out->Sync();
}

}  // namespace kv
