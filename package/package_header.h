#ifndef KV_PACKAGE_PACKAGE_HEADER_H_
#define KV_PACKAGE_PACKAGE_HEADER_H_

#include <cstddef>
#include <cstdint>
#include <optional>
#include <string>
#include <string_view>

namespace kv {

// An update package is its front followed by the target file as one zlib
// stream:
//   the 8 bytes "KVPKG2\r\n"
//   H, two bytes big-endian, then the H bytes of the header text
//   N, two bytes big-endian, then N bytes: the publisher's signature over
//     the header text (DER ECDSA P-256 with SHA-256)
//   the zlib stream, to the end of the file
// The header names the target, the release and the unpacked length and
// digest, so everything can be checked before a byte is unpacked and the
// unpacker can be held to the signed length. docs/package-format.md shows
// the same with stock tools.
inline constexpr std::string_view kPackageMagic = "KVPKG2\r\n";
inline constexpr int kPackageFormatVersion = 2;
inline constexpr std::size_t kMaxHeaderTextSize = 512;
// A DER ECDSA P-256 signature is at most 72 bytes; leave room.
inline constexpr std::size_t kMaxSignatureSize = 256;
// The most bytes a package's front can take; reading this many from the
// start of a package is always enough to find where its data begins.
inline constexpr std::size_t kMaxPackageFrontSize =
    kPackageMagic.size() + 2 + kMaxHeaderTextSize + 2 + kMaxSignatureSize;
// The largest length a header may state (it must fit a signed 64-bit
// file size).
inline constexpr std::uint64_t kMaxUnpackedLength = 0x7fffffffffffffffULL;

struct PackageHeader {
  std::string target_name;  // "kv32.exe" or "_shell"
  std::uint64_t release = 0;  // larger is newer
  std::uint64_t length = 0;   // bytes of the unpacked content
  std::string sha256;         // 32 raw bytes: digest of the unpacked content

  bool operator==(const PackageHeader&) const = default;
};

// The header text, five lines each ending in a line feed:
//   kvpackage 2
//   target <name>
//   release <decimal>
//   length <decimal>
//   sha256 <64 lower-case hex digits>
std::string HeaderText(const PackageHeader& header);

// The fields of a header text written exactly as HeaderText writes it
// (no other spacing, no leading zeros, known format version, a target name
// of letters, digits, '.', '_' and '-'); nothing for anything else.
std::optional<PackageHeader> ParseHeaderText(std::string_view text);

// The front of a package as read from its first bytes; nothing is checked
// yet but the layout.
struct PackageFront {
  std::string header_text;  // the signed bytes
  PackageHeader header;
  std::string signature;    // DER
  std::size_t data_offset = 0;  // where the zlib stream begins
};

// Reads the front from the first bytes of a package (kMaxPackageFrontSize
// of them, or the whole package when it is shorter). Nothing when they do
// not start a package of this format: another format, a cut or malformed
// front, a header text that does not parse. A pure function of the bytes.
std::optional<PackageFront> ReadPackageFront(std::string_view first_bytes);

// The front for a header text and its signature, as the publisher writes
// it before the zlib stream.
std::string PackageFrontBytes(std::string_view header_text, std::string_view der_signature);

std::string LowerHex(std::string_view bytes);

}  // namespace kv

#endif  // KV_PACKAGE_PACKAGE_HEADER_H_
