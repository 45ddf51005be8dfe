#ifndef KV_PLATFORM_OPENSSL_OPENSSL_HANDLES_H_
#define KV_PLATFORM_OPENSSL_OPENSSL_HANDLES_H_

#include <openssl/bio.h>
#include <openssl/evp.h>

#include <memory>

namespace kv {

// Owning handles for the libcrypto objects the package code uses, so every
// early return frees what was made.
struct PkeyFree {
  void operator()(EVP_PKEY* key) const { EVP_PKEY_free(key); }
};
struct MdCtxFree {
  void operator()(EVP_MD_CTX* context) const { EVP_MD_CTX_free(context); }
};
struct BioFree {
  void operator()(BIO* bio) const { BIO_free(bio); }
};
using PkeyPtr = std::unique_ptr<EVP_PKEY, PkeyFree>;
using MdCtxPtr = std::unique_ptr<EVP_MD_CTX, MdCtxFree>;
using BioPtr = std::unique_ptr<BIO, BioFree>;

}  // namespace kv

#endif  // KV_PLATFORM_OPENSSL_OPENSSL_HANDLES_H_
