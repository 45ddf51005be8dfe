#ifndef KV_TESTS_FUZZ_PACKAGE_FUZZ_SUPPORT_H_
#define KV_TESTS_FUZZ_PACKAGE_FUZZ_SUPPORT_H_

// Pieces the package targets share: the input handed out in pieces, an
// output that holds the unpacker to its limit, and a one-piece inflate
// for reference.

#include <zlib.h>

#include <algorithm>
#include <cstdint>
#include <cstdlib>
#include <string>
#include <string_view>

#include "common/error_numbers.h"
#include "common/run_time_error.h"
#include "fuzz/fuzz_check.h"
#include "platform/file_system.h"

namespace kv::fuzz {

// Output past this is a bomb for the reference inflate too.
inline constexpr std::size_t kMaxReferenceOutput = 16 * 1024 * 1024;

// The bytes handed out in pieces of a fixed size.
class PieceInput : public InputFile {
 public:
  PieceInput(std::string_view bytes, std::size_t piece) : bytes_(bytes), piece_(piece) {}
  std::size_t Read(char* data, std::size_t size) override {
    const std::size_t count = std::min({size, piece_, bytes_.size()});
    std::copy_n(bytes_.data(), count, data);
    bytes_.remove_prefix(count);
    return count;
  }

 private:
  std::string_view bytes_;
  std::size_t piece_;
};

// Collects what is written, and breaks the run the moment more than
// `limit` bytes arrive: the unpacker must stop before that.
class LimitedOutput : public OutputFile {
 public:
  explicit LimitedOutput(std::uint64_t limit) : limit_(limit) {}
  void Write(const char* data, std::size_t size) override {
    KV_FUZZ_CHECK(bytes.size() + size <= limit_);
    bytes.append(data, size);
  }
  void Sync() override {}
  std::string bytes;

 private:
  std::uint64_t limit_;
};

// One inflate over all of `input`: the bytes it gives (up to the bomb
// limit) and the error the unpacker must raise, 0 for none.
struct Inflated {
  int error = 0;
  std::string bytes;
};

inline Inflated InflateAtOnce(std::string_view input) {
  Inflated result;
  z_stream stream{};
  if (inflateInit(&stream) != Z_OK) std::abort();
  stream.next_in = reinterpret_cast<Bytef*>(const_cast<char*>(input.data()));
  stream.avail_in = static_cast<uInt>(input.size());
  char out[65536];
  for (;;) {
    stream.next_out = reinterpret_cast<Bytef*>(out);
    stream.avail_out = sizeof out;
    const int code = inflate(&stream, Z_NO_FLUSH);
    result.bytes.append(out, sizeof out - stream.avail_out);
    if (code == Z_STREAM_END || result.bytes.size() > kMaxReferenceOutput) break;
    if (code == Z_OK) continue;
    result.error = code == Z_BUF_ERROR && stream.avail_in == 0 ? kErrInputPastEnd
                                                                 : kErrCorruptPackage;
    break;
  }
  inflateEnd(&stream);
  return result;
}

}  // namespace kv::fuzz

#endif  // KV_TESTS_FUZZ_PACKAGE_FUZZ_SUPPORT_H_
