#ifndef KV_PLATFORM_OPENSSL_OPENSSL_CRYPTO_H_
#define KV_PLATFORM_OPENSSL_OPENSSL_CRYPTO_H_

#include "platform/crypto.h"

namespace kv {

// SHA-256 and the publisher-signature check with OpenSSL's libcrypto.
class OpensslCrypto : public Crypto {
 public:
  std::unique_ptr<Sha256> NewSha256() override;
  // Only a P-256 EC key is accepted: the package format promises that
  // curve.
  bool VerifyP256Sha256(std::string_view public_key_pem, std::string_view message,
                        std::string_view der_signature) override;
};

}  // namespace kv

#endif  // KV_PLATFORM_OPENSSL_OPENSSL_CRYPTO_H_
