#ifndef KV_APP_LINUX_ON_DEMAND_CRYPTO_H_
#define KV_APP_LINUX_ON_DEMAND_CRYPTO_H_

#include <functional>
#include <memory>
#include <string_view>
#include <utility>

#include "platform/crypto.h"

namespace kv {

// The crypto library reached only when a package is first checked, so that
// the code that merely holds it (the main module) does not load it.
class OnDemandCrypto : public Crypto {
 public:
  explicit OnDemandCrypto(std::function<Crypto&()> open) : open_(std::move(open)) {}

  std::unique_ptr<Sha256> NewSha256() override { return open_().NewSha256(); }
  bool VerifyP256Sha256(std::string_view public_key_pem, std::string_view message,
                        std::string_view der_signature) override {
    return open_().VerifyP256Sha256(public_key_pem, message, der_signature);
  }

 private:
  std::function<Crypto&()> open_;
};

}  // namespace kv

#endif  // KV_APP_LINUX_ON_DEMAND_CRYPTO_H_
