#ifndef KV_PACKAGE_DELTA_CHECK_H_
#define KV_PACKAGE_DELTA_CHECK_H_

#include <optional>
#include <string>
#include <string_view>

#include "package/delta_header.h"
#include "package/package_header.h"
#include "platform/crypto.h"
#include "platform/file_system.h"

namespace kv {

// Why a delta may not be applied; the installer logs it and takes the full
// package instead.
enum class DeltaRefusal {
  kNone,
  kNotADelta,          // another format, a cut or malformed front
  kNotProven,          // no or an unusable key, or not the publisher's signature
  kOtherTarget,        // made for the other target
  kNothingInstalled,   // no installed release to start from
  kOtherFile,          // the installed file is not the one it starts from
  kNotNewer,           // would not lead past the installed release
  kTooLarge,           // starts from or makes a file too large to patch
};

// The text the installer logs for a refusal.
std::string_view DeltaRefusalText(DeltaRefusal refusal);

struct DeltaVerdict {
  std::optional<DeltaFront> front;  // set only when the delta may be applied
  DeltaRefusal refusal = DeltaRefusal::kNone;
};

// What this PC has installed of the target: the header of the kept copy
// of the last installed package (nothing on a first installation) and the
// installed file's length and SHA-256 (32 raw bytes), as read from the
// disk now.
struct InstalledTarget {
  std::optional<PackageHeader> package;
  std::uint64_t file_length = 0;
  std::string file_sha256;
};

// The front of a delta proven to be the publisher's for `target_name`;
// nothing for any failure, with the reason in `refusal`. Whether it fits
// what is installed is not looked at.
DeltaVerdict ProvenDeltaFront(Crypto& crypto, std::string_view public_key_setting,
                              std::string_view first_bytes, std::string_view target_name);

// Decides, before a byte of it is applied, whether the delta whose first
// bytes (kMaxDeltaFrontSize, or all of a shorter file) are `first_bytes`
// may be applied to what is installed: the front must be a delta's,
// signed by the key in `public_key_setting` (the setting's text) for
// `target_name`; start from exactly the installed file (its digest: the
// release it names is only what it was made from); lead past the
// installed release (the rule full packages obey); and both files must be
// within the patcher's bounds.
DeltaVerdict CheckDeltaFront(Crypto& crypto, std::string_view public_key_setting,
                             std::string_view first_bytes, std::string_view target_name,
                             const InstalledTarget& installed);

// The most bytes a delta may take: its front plus the new file stored raw
// (zstd's blocks add at most 3 bytes in 128 KiB, well under the 1/256
// allowed, and 64 KiB covers the frame), so no honest delta is cut.
// Saturates at the largest file size.
std::int64_t LongestDelta(std::uint64_t front_length, std::uint64_t new_length);

// The length and SHA-256 of a file, read to its end.
struct FileDigest {
  std::uint64_t length = 0;
  std::string sha256;  // 32 raw bytes
};
FileDigest DigestOf(Crypto& crypto, InputFile& file);

// After applying: true when the made file is exactly what the delta's
// header signs (its length and digest).
bool PatchedContentMatches(Crypto& crypto, InputFile& made, const DeltaHeader& header);

}  // namespace kv

#endif  // KV_PACKAGE_DELTA_CHECK_H_
