#ifndef KV_PLATFORM_CRYPTO_H_
#define KV_PLATFORM_CRYPTO_H_

#include <memory>
#include <string>
#include <string_view>

namespace kv {

// A running SHA-256 digest, fed in pieces so a large file never sits in
// memory whole.
class Sha256 {
 public:
  virtual ~Sha256() = default;
  virtual void Update(std::string_view bytes) = 0;
  // The 32 raw digest bytes; the object is spent afterwards.
  virtual std::string Finish() = 0;
};

// The two primitives the package check needs from the system's crypto
// library. Everything about the package format itself is ours, in the core.
class Crypto {
 public:
  virtual ~Crypto() = default;
  virtual std::unique_ptr<Sha256> NewSha256() = 0;
  // True only when `der_signature` is a valid ECDSA P-256 signature over
  // SHA-256(`message`) made with the key in `public_key_pem` (a PEM
  // "PUBLIC KEY", i.e. SubjectPublicKeyInfo). Anything malformed, another
  // curve or another key type is false, never an error.
  virtual bool VerifyP256Sha256(std::string_view public_key_pem, std::string_view message,
                                std::string_view der_signature) = 0;
};

}  // namespace kv

#endif  // KV_PLATFORM_CRYPTO_H_
