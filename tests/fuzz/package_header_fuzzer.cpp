// A package front of any bytes. What reads as a front is exactly the
// layout it came from: its header text parses to the fields that write it
// back byte for byte, and the front rebuilt from text and signature is how
// the input begins. A header text is accepted only in its one written form.

#include <cstdint>
#include <string>

#include "fuzz/fuzz_check.h"
#include "package/package_header.h"

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  const std::string_view input = kv::fuzz::Bytes(data, size);

  if (const auto header = kv::ParseHeaderText(input)) {
    KV_FUZZ_CHECK(kv::HeaderText(*header) == input);
    KV_FUZZ_CHECK(header->sha256.size() == 32);
    KV_FUZZ_CHECK(header->length <= kv::kMaxUnpackedLength);
  }

  const auto front = kv::ReadPackageFront(input.substr(0, kv::kMaxPackageFrontSize));
  if (!front) return 0;
  KV_FUZZ_CHECK(front->header_text.size() <= kv::kMaxHeaderTextSize);
  KV_FUZZ_CHECK(front->signature.size() <= kv::kMaxSignatureSize);
  KV_FUZZ_CHECK(kv::ParseHeaderText(front->header_text) == front->header);
  KV_FUZZ_CHECK(kv::HeaderText(front->header) == front->header_text);
  const std::string rebuilt = kv::PackageFrontBytes(front->header_text, front->signature);
  KV_FUZZ_CHECK(front->data_offset == rebuilt.size());
  KV_FUZZ_CHECK(input.substr(0, rebuilt.size()) == rebuilt);
  return 0;
}
