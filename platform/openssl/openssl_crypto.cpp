/*
 * Implements the crypto interface on libcrypto's EVP layer: a streaming SHA-256 object, and a
 * check of a DER ECDSA signature over SHA-256 with a PEM public key. Owning handles free each
 * libcrypto object on every early return. Digest failures raise the out-of-memory error, while
 * every verification failure is a plain false.
 */
#include "platform/openssl/openssl_crypto.h"

#include <openssl/evp.h>
#include <openssl/pem.h>

#include <array>
#include <climits>

#include "common/run_time_error.h"
#include "platform/openssl/openssl_handles.h"

namespace kv {
namespace {

class OpensslSha256 : public Sha256 {
 public:
  // The context is set up for SHA-256 at once, so Update and Finish need no earlier call.
  OpensslSha256() : context_(EVP_MD_CTX_new()) {
    if (!context_ || EVP_DigestInit_ex(context_.get(), EVP_sha256(), nullptr) != 1) {
      throw RunTimeError(kErrOutOfMemory, "Out of memory");
    }
  }
  void Update(std::string_view bytes) override {
    if (EVP_DigestUpdate(context_.get(), bytes.data(), bytes.size()) != 1) {
      throw RunTimeError(kErrOutOfMemory, "Out of memory");
    }
  }
  std::string Finish() override {
    std::array<unsigned char, EVP_MAX_MD_SIZE> digest{};
    unsigned int length = 0;
    if (EVP_DigestFinal_ex(context_.get(), digest.data(), &length) != 1) {
      throw RunTimeError(kErrOutOfMemory, "Out of memory");
    }
    // Returns the raw digest bytes (32 for SHA-256), not hex.
    return std::string(reinterpret_cast<const char*>(digest.data()), length);
  }

 private:
  MdCtxPtr context_;
};

PkeyPtr LoadP256Key(std::string_view pem) {
  // BIO_new_mem_buf takes an int length, so longer text is refused rather than cut.
  if (pem.size() > INT_MAX) return nullptr;
  BioPtr bio(BIO_new_mem_buf(pem.data(), static_cast<int>(pem.size())));
  if (!bio) return nullptr;
  PkeyPtr key(PEM_read_bio_PUBKEY(bio.get(), nullptr, nullptr, nullptr));
  // Only an EC key on the prime256v1 group passes; any other key type or curve gives null.
  if (!key || !EVP_PKEY_is_a(key.get(), "EC")) return nullptr;
  std::array<char, 64> group{};
  std::size_t length = 0;
  if (EVP_PKEY_get_group_name(key.get(), group.data(), group.size(), &length) != 1) return nullptr;
  if (std::string_view(group.data(), length) != "prime256v1") return nullptr;
  return key;
}

}  // namespace

std::unique_ptr<Sha256> OpensslCrypto::NewSha256() { return std::make_unique<OpensslSha256>(); }

bool OpensslCrypto::VerifyP256Sha256(std::string_view public_key_pem, std::string_view message,
                                     std::string_view der_signature) {
  const PkeyPtr key = LoadP256Key(public_key_pem);
  if (!key) return false;
  MdCtxPtr context(EVP_MD_CTX_new());
  if (!context) return false;
  if (EVP_DigestVerifyInit(context.get(), nullptr, EVP_sha256(), nullptr, key.get()) != 1) {
    return false;
  }
  // True only when libcrypto returns 1; a malformed DER signature and a wrong one both give false.
  return EVP_DigestVerify(context.get(), reinterpret_cast<const unsigned char*>(der_signature.data()),
                          der_signature.size(),
                          reinterpret_cast<const unsigned char*>(message.data()),
                          message.size()) == 1;
}

}  // namespace kv
