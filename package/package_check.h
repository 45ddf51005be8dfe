#ifndef KV_PACKAGE_PACKAGE_CHECK_H_
#define KV_PACKAGE_PACKAGE_CHECK_H_

#include <cstdint>
#include <optional>
#include <string>
#include <string_view>

#include "package/package_header.h"
#include "platform/crypto.h"
#include "platform/file_system.h"

namespace kv {

// Why a package is not installed. The checks below decide; these name
// their reason for the run log.
enum class PackageRefusal {
  kNone,
  kNoPublisherKey,      // no usable key in the settings
  kDamagedFront,        // the front is cut short or not of this format
  kOtherTarget,         // signed, but for another file
  kForeignSignature,    // the signature does not verify with the key
  kOlderRelease,        // an older release than the installed one
  kOtherContent,        // the installed release, but other content
  kContentLength,       // unpacked, not the signed length
  kContentDigest,       // unpacked, the signed length, another digest
  kDamagedData,         // the packed data is damaged or cut short
};

// The reason in words; the release refusals name both releases when
// given the headers.
std::string RefusalText(PackageRefusal why, const PackageHeader* installed = nullptr,
                        const PackageHeader* candidate = nullptr);

// Reads the first bytes of a package, as many as its front can take.
std::string ReadFrontBytes(InputFile& in);

// The front of a package proven to be the publisher's for `target_name`:
// the layout is right, the header parses, names that target, and the
// signature over it verifies with the key in `public_key_setting` (the
// setting's text; line breaks in the key may be left out). Nothing for any
// failure, including no or an unusable key; `why`, when given, says which.
std::optional<PackageFront> CheckedPackageFront(Crypto& crypto,
                                                std::string_view public_key_setting,
                                                std::string_view first_bytes,
                                                std::string_view target_name,
                                                PackageRefusal* why = nullptr);

// Whether a proven package may replace what is installed, whose header
// (read from the kept copy of the last installed package) is `installed`:
// never an older release, nor the same release with other content, so an
// old package replayed by a server cannot take back a fix. Without a
// readable installed header (a first installation) any package may.
bool MayReplaceInstalled(const std::optional<PackageHeader>& installed,
                         const PackageHeader& candidate);
// kNone when MayReplaceInstalled allows it, else kOlderRelease or
// kOtherContent.
PackageRefusal ReplaceRefusal(const std::optional<PackageHeader>& installed,
                              const PackageHeader& candidate);

// The most bytes a zlib stream holding `length` bytes can take, so a
// download can be held to what the signed length allows: the conservative
// bound for stored blocks (no compressor does worse), plus the stream's
// 2-byte header and 4-byte check. Saturates at the largest file size.
std::int64_t LongestZlibStream(std::uint64_t length);

// True when `content` (the unpacked file) is exactly `header.length` bytes
// with the digest `header.sha256`; `why`, when given, says what differs.
bool ContentMatchesHeader(Crypto& crypto, InputFile& content, const PackageHeader& header,
                          PackageRefusal* why = nullptr);

}  // namespace kv

#endif  // KV_PACKAGE_PACKAGE_CHECK_H_
