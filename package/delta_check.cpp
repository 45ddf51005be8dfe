/*
 * Judges a delta package by its front before it is applied. ProvenDeltaFront parses the front,
 * verifies the publisher's P-256/SHA-256 signature over the header text and matches the target
 * name. CheckDeltaFront then adds the tests against the installed release. LongestDelta bounds how
 * long a delta download may be, DigestOf hashes a whole file, and PatchedContentMatches tests a
 * patched file against the package header that the delta says it makes.
 */
#include "package/delta_check.h"

#include <array>
#include <limits>

#include "package/package_check.h"
#include "package/public_key_text.h"
#include "platform/patch_component.h"

namespace kv {

std::string_view DeltaRefusalText(DeltaRefusal refusal) {
  switch (refusal) {
    case DeltaRefusal::kNone:
      return "the delta may be applied";
    case DeltaRefusal::kNotADelta:
      return "not a delta of this format";
    case DeltaRefusal::kNotProven:
      return "the delta is not the publisher's";
    case DeltaRefusal::kOtherTarget:
      return "the delta is for another target";
    case DeltaRefusal::kNothingInstalled:
      return "no installed release to start from";
    case DeltaRefusal::kOtherFile:
      return "the installed file is not the one the delta starts from";
    case DeltaRefusal::kNotNewer:
      return "the delta does not lead to a newer release";
    case DeltaRefusal::kTooLarge:
      return "the delta's files are too large to patch";
  }
  return "unknown";
}

DeltaVerdict ProvenDeltaFront(Crypto& crypto, std::string_view public_key_setting,
                              std::string_view first_bytes, std::string_view target_name) {
  std::optional<DeltaFront> front = ReadDeltaFront(first_bytes);
  if (!front) return {std::nullopt, DeltaRefusal::kNotADelta};
  const std::optional<std::string> key = NormalizePublicKeyPem(public_key_setting);
  // A key setting that does not normalize to PEM is refused as not proven, the same as a bad
  // signature. The target name is compared only after the signature holds, so the name of an
  // unsigned header is never acted on.
  if (!key || !crypto.VerifyP256Sha256(*key, front->header_text, front->signature)) {
    return {std::nullopt, DeltaRefusal::kNotProven};
  }
  if (front->header.target_name != target_name) return {std::nullopt, DeltaRefusal::kOtherTarget};
  return {std::move(front), DeltaRefusal::kNone};
}

DeltaVerdict CheckDeltaFront(Crypto& crypto, std::string_view public_key_setting,
                             std::string_view first_bytes, std::string_view target_name,
                             const InstalledTarget& installed) {
  DeltaVerdict verdict = ProvenDeltaFront(crypto, public_key_setting, first_bytes, target_name);
  // A front that ProvenDeltaFront refused is passed back unchanged, keeping its reason.
  if (!verdict.front) return verdict;
  auto refuse = [](DeltaRefusal why) { return DeltaVerdict{std::nullopt, why}; };
  const DeltaHeader& header = verdict.front->header;
  if (!installed.package) return refuse(DeltaRefusal::kNothingInstalled);
  if (header.from_sha256 != installed.file_sha256) return refuse(DeltaRefusal::kOtherFile);
  // Never back to an older release, as for full packages; nor the same
  // one again, which a delta has no reason to make.
  if (header.release <= installed.package->release) return refuse(DeltaRefusal::kNotNewer);
  constexpr auto kBound = static_cast<std::uint64_t>(kMaxPatchFileSize);
  // Both the installed file and the file the delta makes must fit the patch component's bound.
  if (installed.file_length > kBound || header.length > kBound) {
    return refuse(DeltaRefusal::kTooLarge);
  }
  return verdict;
}

std::int64_t LongestDelta(std::uint64_t front_length, std::uint64_t new_length) {
  constexpr std::uint64_t kLargest = std::numeric_limits<std::int64_t>::max();
  constexpr std::uint64_t kFrame = 64 * 1024;
  // The bound is the front's length, plus the new file's length, plus one byte per 256 of the new
  // file, plus a 64 KiB frame. For example, a front of 1000 and a new file of 25600 give 1000 +
  // 25600 + 100 + 65536 = 92236.
  const std::uint64_t blocks = new_length / 256;
  // Each term is tested against what is left below the int64 maximum, so the sum cannot overflow;
  // if any term does not fit, the maximum itself is returned.
  if (front_length <= kLargest - kFrame && new_length <= kLargest - kFrame - front_length &&
      blocks <= kLargest - kFrame - front_length - new_length) {
    return static_cast<std::int64_t>(front_length + new_length + blocks + kFrame);
  }
  return static_cast<std::int64_t>(kLargest);
}

FileDigest DigestOf(Crypto& crypto, InputFile& file) {
  const std::unique_ptr<Sha256> digest = crypto.NewSha256();
  std::array<char, 64 * 1024> buffer{};
  FileDigest result;
  for (;;) {
    const std::size_t got = file.Read(buffer.data(), buffer.size());
    // Reading stops at the first read that returns 0 bytes, and the length counts every byte that
    // was hashed.
    if (got == 0) break;
    result.length += got;
    digest->Update(std::string_view(buffer.data(), got));
  }
  result.sha256 = digest->Finish();
  return result;
}

bool PatchedContentMatches(Crypto& crypto, InputFile& made, const DeltaHeader& header) {
  // The made file is compared with the full package header derived from the delta's header by
  // ResultingPackageHeader.
  return ContentMatchesHeader(crypto, made, ResultingPackageHeader(header));
}

}  // namespace kv
