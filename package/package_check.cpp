#include "package/package_check.h"

#include <array>
#include <cstdint>

#include "package/public_key_text.h"

namespace kv {

std::string ReadFrontBytes(InputFile& in) {
  std::string bytes(kMaxPackageFrontSize, '\0');
  std::size_t filled = 0;
  while (filled < bytes.size()) {
    const std::size_t got = in.Read(bytes.data() + filled, bytes.size() - filled);
    if (got == 0) break;
    filled += got;
  }
  bytes.resize(filled);
  return bytes;
}

std::optional<PackageFront> CheckedPackageFront(Crypto& crypto,
                                                std::string_view public_key_setting,
                                                std::string_view first_bytes,
                                                std::string_view target_name) {
  const std::optional<std::string> key = NormalizePublicKeyPem(public_key_setting);
  if (!key) return std::nullopt;
  std::optional<PackageFront> front = ReadPackageFront(first_bytes);
  if (!front || front->header.target_name != target_name) return std::nullopt;
  if (!crypto.VerifyP256Sha256(*key, front->header_text, front->signature)) return std::nullopt;
  return front;
}

bool MayReplaceInstalled(const std::optional<PackageHeader>& installed,
                         const PackageHeader& candidate) {
  if (!installed) return true;
  if (candidate.release != installed->release) return candidate.release > installed->release;
  return candidate.length == installed->length && candidate.sha256 == installed->sha256;
}

bool ContentMatchesHeader(Crypto& crypto, InputFile& content, const PackageHeader& header) {
  const std::unique_ptr<Sha256> digest = crypto.NewSha256();
  std::array<char, 64 * 1024> buffer{};
  std::uint64_t total = 0;
  for (;;) {
    const std::size_t got = content.Read(buffer.data(), buffer.size());
    if (got == 0) break;
    total += got;
    if (total > header.length) return false;
    digest->Update(std::string_view(buffer.data(), got));
  }
  return total == header.length && digest->Finish() == header.sha256;
}

std::int64_t LongestZlibStream(std::uint64_t length) {
  constexpr std::uint64_t kLargest = 0x7fffffffffffffffULL;
  // Past this the sum below could pass the largest size.
  if (length > kLargest / 2) return static_cast<std::int64_t>(kLargest);
  return static_cast<std::int64_t>(length + ((length + 7) >> 3) + ((length + 63) >> 6) + 5 + 6);
}

}  // namespace kv
