#ifndef KV_PLATFORM_CNG_CNG_CRYPTO_H_
#define KV_PLATFORM_CNG_CNG_CRYPTO_H_

#include <memory>
#include <string>
#include <string_view>

#include "platform/crypto.h"

namespace kv {

// SHA-256 and ECDSA P-256 verification over Windows' CNG (bcrypt). The
// PEM's base64 is decoded by crypt32; the key and the signature are
// unwrapped here, so a key of another curve or type and a signature that is
// not strict DER are refused before CNG sees them.
class CngCrypto : public Crypto {
 public:
  std::unique_ptr<Sha256> NewSha256() override;
  bool VerifyP256Sha256(std::string_view public_key_pem, std::string_view message,
                        std::string_view der_signature) override;
};

}  // namespace kv

#endif  // KV_PLATFORM_CNG_CNG_CRYPTO_H_
