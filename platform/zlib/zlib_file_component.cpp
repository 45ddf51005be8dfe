#include "platform/zlib/zlib_file_component.h"

#include <algorithm>
#include <array>

#include "common/run_time_error.h"

namespace kv {
namespace {

// The output file, with every byte written also given to a digest.
class DigestedOutput : public OutputFile {
 public:
  DigestedOutput(OutputFile& file, Sha256& digest) : file_(file), digest_(digest) {}
  void Write(const char* data, std::size_t size) override {
    file_.Write(data, size);
    digest_.Update(std::string_view(data, size));
  }
  void Sync() override { file_.Sync(); }

 private:
  OutputFile& file_;
  Sha256& digest_;
};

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
  const auto out = files_.OpenForWrite(output_, false);
  if (digest_ != nullptr) {
    DigestedOutput digested(*out, *digest_);
    InflateZlibStream(*in, digested, limit_);
  } else {
    InflateZlibStream(*in, *out, limit_);
  }
  out->Sync();
}

}  // namespace kv
