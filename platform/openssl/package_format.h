#ifndef KV_PLATFORM_OPENSSL_PACKAGE_FORMAT_H_
#define KV_PLATFORM_OPENSSL_PACKAGE_FORMAT_H_

#include <cstddef>
#include <optional>
#include <string>
#include <string_view>

namespace kv {

// An update package is a zlib stream of the target file followed by a
// signature block:
//   DER-encoded ECDSA P-256 signature (N bytes)
//   N as two bytes, big-endian
//   the 8 bytes "KVPKSIG1"
// The signature is over SHA-256 of the signed message below, which binds
// the target's name, so a package for one target never installs as the
// other. (docs/package-format.md builds one with stock tools.)
inline constexpr std::string_view kSignatureMagic = "KVPKSIG1";
// A DER ECDSA P-256 signature is at most 72 bytes; leave room.
inline constexpr std::size_t kMaxSignatureSize = 256;
inline constexpr std::size_t kMaxSignatureBlockSize = kMaxSignatureSize + 2 + 8;

// "kvpackage 1\ntarget <name>\nsha256 <64 lower-case hex digits>\n"
std::string SignedMessage(std::string_view target_name, std::string_view sha256_hex);

// The signature block for a DER signature.
std::string SignatureBlock(std::string_view der_signature);

// The DER signature held by the signature block at the end of `tail` (the
// last bytes of a package), or nothing when there is no well-formed block.
std::optional<std::string> SignatureFromTail(std::string_view tail);

// The publisher key setting as proper PEM: the text between the BEGIN and
// END markers is base64 whose line breaks may have been left out, so all
// whitespace there is dropped and the lines are made again. Nothing when
// the markers are missing.
std::optional<std::string> NormalizePublicKeyPem(std::string_view text);

std::string LowerHex(std::string_view bytes);

}  // namespace kv

#endif  // KV_PLATFORM_OPENSSL_PACKAGE_FORMAT_H_
