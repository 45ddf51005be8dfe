#ifndef KV_TOOLS_PACKAGE_WRITER_H_
#define KV_TOOLS_PACKAGE_WRITER_H_

#include <cstdint>
#include <optional>
#include <string>

#include "package/package_header.h"

namespace kv {

// The publisher's side of the package format (package/package_header.h).
// Failures raise kv::RunTimeError with a description fit for the tool's
// user.

struct KeyPair {
  std::string private_pem;  // PKCS#8, unencrypted: keep it off the update host
  std::string public_pem;   // the text for the "PublisherKey" setting
};

// A fresh ECDSA P-256 key pair.
KeyPair GenerateKeyPair();

// DER ECDSA signature over SHA-256 of `message`.
std::string SignMessage(const std::string& private_pem, const std::string& message);

// The release number a package packed now gets by default: seconds since
// 1970 (UTC), so a package packed later is newer.
std::uint64_t ReleaseNow();

// Packs `input_path` for `target_name` ("kv32.exe" or "_shell") as release
// `release`: the signed header, then zlib at level 6. Streams: memory does
// not grow with the file (it is read twice, once for the header). A file
// already at `output_path` raises 58 unless `replace` is set.
void PackFile(const std::string& input_path, const std::string& target_name,
              const std::string& private_pem, const std::string& output_path,
              std::uint64_t release, bool replace = false);

// Why a package is refused, or that it is good.
enum class VerifyVerdict {
  kGood,
  kNotAPackage,        // another format altogether
  kNotThePublishers,   // the signature does not verify with the key
  kOtherTarget,        // signed, but for another target
  kDamaged,            // cut short, corrupt, or content unlike its header
  kOlder,              // older than the installed release given
  kNoPublicKey,        // the key text holds no public key
};

struct VerifyReport {
  VerifyVerdict verdict = VerifyVerdict::kNotAPackage;
  std::optional<PackageHeader> header;  // when the front could be read
  std::string problem;                  // why it is not good
};

// Checks `package_path` as the launcher does: the signed header first
// (nothing is unpacked unless it is the publisher's for `target_name` and,
// given `installed_release`, not older than it), then unpacks into
// `unpack_path` no further than the signed length and checks the content
// against the header.
VerifyReport VerifyPackage(const std::string& package_path, const std::string& target_name,
                           const std::string& public_key, const std::string& unpack_path,
                           std::optional<std::uint64_t> installed_release = std::nullopt);

// True for a PEM text that holds a private key (of any kind).
bool IsPrivateKeyText(const std::string& pem);

// True when `bytes` begin as a Windows program file does: "MZ", and a "PE"
// signature where its header points. `bytes` are the file's first bytes
// (4 KB is enough for any program the linkers write).
bool LooksLikeWindowsProgram(const std::string& bytes);

std::string ReadWholeFile(const std::string& path);
// Creates `path` with `content`, readable by its owner only when
// `private_file` is set. Raises 58 when the file already exists.
void WriteNewFile(const std::string& path, const std::string& content, bool private_file);

}  // namespace kv

#endif  // KV_TOOLS_PACKAGE_WRITER_H_
