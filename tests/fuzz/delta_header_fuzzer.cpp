// A delta front of any bytes. What reads as a front is exactly the layout
// it came from: its header text parses to the fields that write it back
// byte for byte, always leads forward, and the front rebuilt from text and
// signature is how the input begins. No delta reads as a full package.

#include <cstdint>
#include <string>

#include "fuzz/fuzz_check.h"
#include "package/delta_header.h"

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  const std::string_view input = kv::fuzz::Bytes(data, size);

  if (const auto header = kv::ParseDeltaHeaderText(input)) {
    KV_FUZZ_CHECK(kv::DeltaHeaderText(*header) == input);
    KV_FUZZ_CHECK(header->from_sha256.size() == 32 && header->sha256.size() == 32);
    KV_FUZZ_CHECK(header->release > header->from_release);
    KV_FUZZ_CHECK(header->method == kv::kZstdPatchFromMethod);
  }

  const auto front = kv::ReadDeltaFront(input.substr(0, kv::kMaxDeltaFrontSize));
  if (!front) return 0;
  KV_FUZZ_CHECK(!kv::ReadPackageFront(input).has_value());
  KV_FUZZ_CHECK(kv::ParseDeltaHeaderText(front->header_text) == front->header);
  KV_FUZZ_CHECK(kv::DeltaHeaderText(front->header) == front->header_text);
  const std::string rebuilt = kv::DeltaFrontBytes(front->header_text, front->signature);
  KV_FUZZ_CHECK(front->data_offset == rebuilt.size());
  KV_FUZZ_CHECK(input.substr(0, rebuilt.size()) == rebuilt);
  return 0;
}
