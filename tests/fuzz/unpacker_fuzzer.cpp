// The unpacker on any stream, held to a limit taken from the input's last
// bytes: it never writes a byte past the limit, and otherwise gives
// exactly what one inflate of the whole stream gives, or the same error,
// however the input arrives in pieces.

#include <cstdint>
#include <string>

#include "fuzz/package_fuzz_support.h"
#include "platform/zlib/zlib_inflate.h"

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  if (size < 3 || size > 64 * 1024) return 0;
  // The last three bytes: the piece size, and the limit (none for 0xFFFF).
  const std::size_t piece = data[size - 3] + 1;
  const unsigned limit_code = data[size - 2] * 256u + data[size - 1];
  const std::int64_t limit = limit_code == 0xFFFF ? kv::kNoOutputLimit : limit_code * 16;
  const std::string_view stream = kv::fuzz::Bytes(data, size - 3);

  const kv::fuzz::Inflated expected = kv::fuzz::InflateAtOnce(stream);
  if (expected.bytes.size() > kv::fuzz::kMaxReferenceOutput) return 0;
  kv::fuzz::PieceInput in(stream, piece);
  kv::fuzz::LimitedOutput out(limit == kv::kNoOutputLimit ? UINT64_MAX
                                                          : static_cast<std::uint64_t>(limit));
  int error = 0;
  std::int64_t written = -1;
  try {
    written = kv::InflateZlibStream(in, out, limit);
  } catch (const kv::RunTimeError& e) {
    error = e.Number();
  }
  const bool too_long = limit != kv::kNoOutputLimit &&
                        expected.bytes.size() > static_cast<std::size_t>(limit);
  if (too_long) {
    KV_FUZZ_CHECK(error == kv::kErrPackageTooLong);
    KV_FUZZ_CHECK(expected.bytes.compare(0, out.bytes.size(), out.bytes) == 0);
    return 0;
  }
  KV_FUZZ_CHECK(error == expected.error);
  if (error == 0) {
    KV_FUZZ_CHECK(out.bytes == expected.bytes);
    KV_FUZZ_CHECK(written == static_cast<std::int64_t>(out.bytes.size()));
  }
  return 0;
}
