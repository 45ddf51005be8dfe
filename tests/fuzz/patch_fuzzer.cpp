// A patch stream of any bytes against a fixed installed file. The decoder
// either makes a file or raises one of the delta's numbers; it never
// writes past the limit, whatever the stream claims.

#include <cstdint>
#include <string>

#include "common/run_time_error.h"
#include "fuzz/fuzz_check.h"
#include "platform/zstd/zstd_patch.h"

namespace {

class BytesInput : public kv::InputFile {
 public:
  explicit BytesInput(std::string_view bytes) : bytes_(bytes) {}
  std::size_t Read(char* data, std::size_t size) override {
    const std::size_t n = std::min(size, bytes_.size());
    bytes_.copy(data, n);
    bytes_.remove_prefix(n);
    return n;
  }

 private:
  std::string_view bytes_;
};

class CountingOutput : public kv::OutputFile {
 public:
  void Write(const char*, std::size_t size) override { written += size; }
  void Sync() override {}
  std::size_t written = 0;
};

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  static const std::string reference = [] {
    std::string bytes;
    for (int i = 0; i < 4096; ++i) bytes += static_cast<char>((i * 7919) >> 3);
    return bytes;
  }();
  constexpr std::int64_t kLimit = 1 << 16;
  BytesInput in(kv::fuzz::Bytes(data, size));
  CountingOutput out;
  try {
    const std::int64_t made = kv::ApplyZstdPatch(reference, in, out, kLimit);
    KV_FUZZ_CHECK(static_cast<std::size_t>(made) == out.written);
  } catch (const kv::RunTimeError& error) {
    KV_FUZZ_CHECK(error.Number() == kv::kErrCorruptDelta || error.Number() == kv::kErrInputPastEnd ||
                  error.Number() == kv::kErrPackageTooLong ||
                  error.Number() == kv::kErrDeltaTooLarge);
  }
  KV_FUZZ_CHECK(out.written <= static_cast<std::size_t>(kLimit));
  return 0;
}
