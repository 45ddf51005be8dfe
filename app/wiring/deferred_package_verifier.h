#ifndef KV_APP_WIRING_DEFERRED_PACKAGE_VERIFIER_H_
#define KV_APP_WIRING_DEFERRED_PACKAGE_VERIFIER_H_

#include <functional>
#include <memory>
#include <string>
#include <utility>

#include "platform/package_verifier.h"

namespace kv {

// A verifier that makes the real one when the first package is checked,
// so that an installer made only to clean up does not load the checking
// code.
class DeferredPackageVerifier : public PackageVerifier {
 public:
  explicit DeferredPackageVerifier(std::function<std::unique_ptr<PackageVerifier>()> make)
      : make_(std::move(make)) {}

  bool Verify(const std::string& package_file, const std::string& unpacked_file,
              const std::string& target_name) override {
    if (!real_) real_ = make_();
    return real_->Verify(package_file, unpacked_file, target_name);
  }

 private:
  std::function<std::unique_ptr<PackageVerifier>()> make_;
  std::unique_ptr<PackageVerifier> real_;
};

}  // namespace kv

#endif  // KV_APP_WIRING_DEFERRED_PACKAGE_VERIFIER_H_
