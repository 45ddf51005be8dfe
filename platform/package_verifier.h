#ifndef KV_PLATFORM_PACKAGE_VERIFIER_H_
#define KV_PLATFORM_PACKAGE_VERIFIER_H_

#include <string>

namespace kv {

// Checks that an unpacked update is the publisher's: the package file's
// signature block must hold the publisher's signature over the target's
// name and the digest of the unpacked content. Anything missing or
// malformed (no key configured, no block, wrong key, wrong target) is a
// failed check, never an error: an update is installed only when proven.
class PackageVerifier {
 public:
  virtual ~PackageVerifier() = default;
  // `package_file` and `unpacked_file` are program paths (drive paths are
  // mapped); `target_name` is "kv32.exe" or "_shell".
  virtual bool Verify(const std::string& package_file, const std::string& unpacked_file,
                      const std::string& target_name) = 0;
};

}  // namespace kv

#endif  // KV_PLATFORM_PACKAGE_VERIFIER_H_
