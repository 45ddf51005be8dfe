#ifndef KV_PLATFORM_OPENSSL_OPENSSL_PACKAGE_VERIFIER_H_
#define KV_PLATFORM_OPENSSL_OPENSSL_PACKAGE_VERIFIER_H_

#include <optional>
#include <string>

#include "platform/file_system.h"
#include "platform/package_verifier.h"

namespace kv {

// SHA-256 of a file's content (raw 32 bytes), read in small pieces; nothing
// when it cannot be read.
std::optional<std::string> Sha256OfFile(const std::string& host_path);

// The whole check on host paths (also used by the publisher tool). False
// for any failure; `public_key` is the key setting's text.
bool VerifyPackageFiles(const std::string& package_path, const std::string& unpacked_path,
                        const std::string& target_name, const std::string& public_key);

// The verifier with the publisher key from the settings. An empty or
// unusable key fails every check.
class OpensslPackageVerifier : public PackageVerifier {
 public:
  OpensslPackageVerifier(FileSystem& files, std::string public_key)
      : files_(files), public_key_(std::move(public_key)) {}
  bool Verify(const std::string& package_file, const std::string& unpacked_file,
              const std::string& target_name) override;

 private:
  FileSystem& files_;
  std::string public_key_;
};

}  // namespace kv

#endif  // KV_PLATFORM_OPENSSL_OPENSSL_PACKAGE_VERIFIER_H_
