#ifndef KV_PACKAGE_DELTA_HEADER_H_
#define KV_PACKAGE_DELTA_HEADER_H_

#include <cstddef>
#include <cstdint>
#include <optional>
#include <string>
#include <string_view>

#include "package/package_header.h"

namespace kv {

// A delta turns one installed release of a target into a newer one. Its
// front is laid out as a full package's, under its own magic, so neither
// kind can be read as the other:
//   the 8 bytes "KVDLT1\r\n"
//   H, two bytes big-endian, then the H bytes of the header text
//   N, two bytes big-endian, then N bytes: the publisher's signature over
//     the header text (DER ECDSA P-256 with SHA-256)
//   the patch stream, to the end of the file
// docs/package-format.md shows the same with stock tools.
inline constexpr std::string_view kDeltaMagic = "KVDLT1\r\n";
inline constexpr int kDeltaFormatVersion = 1;
// The one patch method there is: a zstd frame compressed with the
// installed file as its reference prefix.
inline constexpr std::string_view kZstdPatchFromMethod = "zstd-patch-from";
inline constexpr std::size_t kMaxDeltaFrontSize =
    kDeltaMagic.size() + 2 + kMaxHeaderTextSize + 2 + kMaxSignatureSize;

struct DeltaHeader {
  std::string target_name;
  std::uint64_t from_release = 0;  // the release it applies to
  std::string from_sha256;         // 32 raw bytes: digest of the file it applies to
  std::uint64_t release = 0;       // the release it makes; always above from_release
  std::uint64_t length = 0;        // bytes of the file it makes
  std::string sha256;              // 32 raw bytes: digest of the file it makes
  std::string method;              // kZstdPatchFromMethod

  bool operator==(const DeltaHeader&) const = default;
};

// The header text, eight lines each ending in a line feed:
//   kvdelta 1
//   target <name>
//   from-release <decimal>
//   from-sha256 <64 lower-case hex digits>
//   release <decimal>
//   length <decimal>
//   sha256 <64 lower-case hex digits>
//   method zstd-patch-from
std::string DeltaHeaderText(const DeltaHeader& header);

// The fields of a header text written exactly as DeltaHeaderText writes
// it, for a known method and a release above the one it starts from;
// nothing for anything else.
std::optional<DeltaHeader> ParseDeltaHeaderText(std::string_view text);

// The header of the full package of the release a delta makes: what the
// installed state says once the delta is applied, and what the made file
// is checked against.
PackageHeader ResultingPackageHeader(const DeltaHeader& delta);

// The release a package's kept copy stands for, from its first bytes: a
// full package's own header, or, when the release came through a delta
// (the delta is then the kept copy), the header of the release it made.
// Nothing for anything else. Whose signature it bears is not looked at:
// the copy was proven when it was installed.
std::optional<PackageHeader> KeptCopyHeader(std::string_view first_bytes);

struct DeltaFront {
  std::string header_text;  // the signed bytes
  DeltaHeader header;
  std::string signature;        // DER
  std::size_t data_offset = 0;  // where the patch stream begins
};

// Reads a delta's front from its first bytes (kMaxDeltaFrontSize of them,
// or the whole delta when it is shorter); nothing unless they start a
// delta of this format. A pure function of the bytes.
std::optional<DeltaFront> ReadDeltaFront(std::string_view first_bytes);

std::string DeltaFrontBytes(std::string_view header_text, std::string_view der_signature);

// True when the bytes begin with the delta magic, whatever follows.
bool StartsAsDelta(std::string_view first_bytes);

}  // namespace kv

#endif  // KV_PACKAGE_DELTA_HEADER_H_
