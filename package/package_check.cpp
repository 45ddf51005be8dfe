/*
 * Provides the checks that decide whether a full package may be installed, each reporting a
 * PackageRefusal that RefusalText turns into log wording. ReadFrontBytes collects the first bytes,
 * and CheckedPackageFront proves them to be the publisher's for the target. ReplaceRefusal then
 * holds the proven header against the installed one. LongestZlibStream bounds the download by the
 * signed length, and ContentMatchesHeader checks the unpacked file against that header.
 */
#include "package/package_check.h"

#include <array>
#include <cstdint>

#include "package/public_key_text.h"

namespace kv {
namespace {

// Records and returns a refusal in one statement; `why` may be null when the caller does not want
// the reason.
std::optional<PackageFront> Refused(PackageRefusal* why, PackageRefusal reason) {
  if (why != nullptr) *why = reason;
  return std::nullopt;
}

}  // namespace

std::string RefusalText(PackageRefusal why, const PackageHeader* installed,
                        const PackageHeader* candidate) {
  // Release numbers are spelled out only when both headers are given; if either is null, the
  // generic wording is used.
  const bool both = installed != nullptr && candidate != nullptr;
  switch (why) {
    case PackageRefusal::kNone:
      return "accepted";
    case PackageRefusal::kNoPublisherKey:
      return "no usable publisher key is set";
    case PackageRefusal::kDamagedFront:
      return "the package's signed front is damaged or cut short";
    case PackageRefusal::kOtherTarget:
      return "signed for another target";
    case PackageRefusal::kForeignSignature:
      return "the signature is not the publisher's";
    case PackageRefusal::kOlderRelease:
      if (!both) return "an older release than the installed one";
      return "release " + std::to_string(candidate->release) + " is older than the installed " +
             std::to_string(installed->release);
    case PackageRefusal::kOtherContent:
      if (!both) return "the installed release with other content";
      return "release " + std::to_string(candidate->release) +
             " is installed already, with other content";
    case PackageRefusal::kContentLength:
      return "content length differs from the signed length";
    case PackageRefusal::kContentDigest:
      return "content digest differs";
    case PackageRefusal::kDamagedData:
      return "the package data is damaged or cut short";
  }
  // Reached only for a value outside the enumerators, such as one made by a cast.
  return "refused";
}

std::string ReadFrontBytes(InputFile& in) {
  std::string bytes(kMaxPackageFrontSize, '\0');
  std::size_t filled = 0;
  // Read may return fewer bytes than asked, so it is called until the buffer is full or it returns
  // 0 at the end; a package shorter than the front size yields all of its bytes.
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
                                                std::string_view target_name,
                                                PackageRefusal* why) {
  // The key is normalized first, so a missing or malformed key refuses before anything in the
  // package is examined.
  const std::optional<std::string> key = NormalizePublicKeyPem(public_key_setting);
  if (!key) return Refused(why, PackageRefusal::kNoPublisherKey);
  std::optional<PackageFront> front = ReadPackageFront(first_bytes);
  if (!front) return Refused(why, PackageRefusal::kDamagedFront);
  // The signature first: a header changed on the way names no target worth
  // reporting.
  if (!crypto.VerifyP256Sha256(*key, front->header_text, front->signature)) {
    return Refused(why, PackageRefusal::kForeignSignature);
  }
  if (front->header.target_name != target_name) return Refused(why, PackageRefusal::kOtherTarget);
  if (why != nullptr) *why = PackageRefusal::kNone;
  return front;
}

bool MayReplaceInstalled(const std::optional<PackageHeader>& installed,
                         const PackageHeader& candidate) {
  return ReplaceRefusal(installed, candidate) == PackageRefusal::kNone;
}

PackageRefusal ReplaceRefusal(const std::optional<PackageHeader>& installed,
                              const PackageHeader& candidate) {
  if (!installed) return PackageRefusal::kNone;
  // Worked cases, with installed release 5: candidate 6 passes, and candidate 4 gives
  // kOlderRelease. Candidate 5 passes only with the same length and digest, so reinstalling the
  // same release is allowed.
  if (candidate.release != installed->release) {
    return candidate.release > installed->release ? PackageRefusal::kNone
                                                  : PackageRefusal::kOlderRelease;
  }
  return candidate.length == installed->length && candidate.sha256 == installed->sha256
             ? PackageRefusal::kNone
             : PackageRefusal::kOtherContent;
}

bool ContentMatchesHeader(Crypto& crypto, InputFile& content, const PackageHeader& header,
                          PackageRefusal* why) {
  const auto refuse = [why](PackageRefusal reason) {
    if (why != nullptr) *why = reason;
    return reason == PackageRefusal::kNone;
  };
  const std::unique_ptr<Sha256> digest = crypto.NewSha256();
  std::array<char, 64 * 1024> buffer{};
  std::uint64_t total = 0;
  for (;;) {
    const std::size_t got = content.Read(buffer.data(), buffer.size());
    if (got == 0) break;
    total += got;
    // Stops as soon as the running total passes the signed length, so an overlong stream is
    // neither read nor hashed to its end.
    if (total > header.length) return refuse(PackageRefusal::kContentLength);
    digest->Update(std::string_view(buffer.data(), got));
  }
  if (total != header.length) return refuse(PackageRefusal::kContentLength);
  // Only content of exactly the signed length reaches the digest comparison; `refuse` returns true
  // just for kNone.
  return refuse(digest->Finish() == header.sha256 ? PackageRefusal::kNone
                                                  : PackageRefusal::kContentDigest);
}

std::int64_t LongestZlibStream(std::uint64_t length) {
  constexpr std::uint64_t kLargest = 0x7fffffffffffffffULL;
  // Past this the sum below could pass the largest size.
  if (length > kLargest / 2) return static_cast<std::int64_t>(kLargest);
  // For 1000 bytes: 1000 + 125 + 16 + 5 + 6 = 1152. Below the cutoff the added terms stay well
  // under `length`, so the sum cannot pass kLargest.
  return static_cast<std::int64_t>(length + ((length + 7) >> 3) + ((length + 63) >> 6) + 5 + 6);
}

}  // namespace kv
