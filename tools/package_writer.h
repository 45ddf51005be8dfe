#ifndef KV_TOOLS_PACKAGE_WRITER_H_
#define KV_TOOLS_PACKAGE_WRITER_H_

#include <string>

namespace kv {

// The publisher's side of the package format (platform/openssl/
// package_format.h). Failures raise kv::RunTimeError with a description
// fit for the tool's user.

struct KeyPair {
  std::string private_pem;  // PKCS#8, unencrypted: keep it off the update host
  std::string public_pem;   // the text for the "PublisherKey" setting
};

// A fresh ECDSA P-256 key pair.
KeyPair GenerateKeyPair();

// DER ECDSA signature over SHA-256 of `message`.
std::string SignMessage(const std::string& private_pem, const std::string& message);

// Packs `input_path` for `target_name` ("kv32.exe" or "_shell"): zlib at
// level 6, then the signature block. Streams: memory does not grow with
// the file.
void PackFile(const std::string& input_path, const std::string& target_name,
              const std::string& private_pem, const std::string& output_path);

// Unpacks `package_path` into `unpack_path` and checks it against the
// public key for `target_name`. True when the package is the publisher's.
bool VerifyPackage(const std::string& package_path, const std::string& target_name,
                   const std::string& public_key, const std::string& unpack_path);

std::string ReadWholeFile(const std::string& path);
// Creates `path` with `content`, readable by its owner only when
// `private_file` is set. Raises 58 when the file already exists.
void WriteNewFile(const std::string& path, const std::string& content, bool private_file);

}  // namespace kv

#endif  // KV_TOOLS_PACKAGE_WRITER_H_
