/*
 * Hashes and checks P-256 signatures through Windows CNG. Each provider is opened on first use and
 * then shared for the life of the process. Verification decodes the PEM body, takes the raw point
 * and r || s from the DER forms, imports the key, hashes the message and asks CNG to verify; if
 * any step fails, the answer is false.
 */
#include "platform/cng/cng_crypto.h"

// clang-format off
#include <windows.h>
#include <bcrypt.h>
#include <wincrypt.h>
// clang-format on

#include <algorithm>
#include <cstring>
#include <limits>
#include <memory>
#include <optional>

#include "platform/cng/cpu_sha256.h"
#include "platform/cng/ecdsa_der.h"

namespace kv {
namespace {

constexpr ULONG kDigestSize = 32;
constexpr ULONG kCoordinate = 32;

// NTSTATUS success and informational codes are non-negative, and errors are negative.
bool Succeeded(NTSTATUS status) { return status >= 0; }

// An algorithm provider for the process: opening one is costly and CNG
// providers are safe to share between threads.
BCRYPT_ALG_HANDLE Provider(const wchar_t* algorithm) {
  BCRYPT_ALG_HANDLE handle = nullptr;
  if (!Succeeded(BCryptOpenAlgorithmProvider(&handle, algorithm, nullptr, 0))) return nullptr;
  return handle;
}

BCRYPT_ALG_HANDLE Sha256Provider() {
  // Initialised once, safely across threads, on first use; a provider that fails to open stays
  // null for the life of the process, and the handle is never closed.
  static const BCRYPT_ALG_HANDLE handle = Provider(BCRYPT_SHA256_ALGORITHM);
  return handle;
}

BCRYPT_ALG_HANDLE EcdsaP256Provider() {
  static const BCRYPT_ALG_HANDLE handle = Provider(BCRYPT_ECDSA_P256_ALGORITHM);
  return handle;
}

class CngSha256 : public Sha256 {
 public:
  CngSha256() {
    // Without a provider hash_ stays null, so Update does nothing and Finish yields an empty text.
    if (Sha256Provider() != nullptr) {
      BCryptCreateHash(Sha256Provider(), &hash_, nullptr, 0, nullptr, 0, 0);
    }
  }
  ~CngSha256() override {
    if (hash_ != nullptr) BCryptDestroyHash(hash_);
  }
  CngSha256(const CngSha256&) = delete;
  CngSha256& operator=(const CngSha256&) = delete;

  void Update(std::string_view bytes) override {
    // CNG takes at most 4 GiB per call.
    while (hash_ != nullptr && !bytes.empty()) {
      // Pieces of at most 1 GiB stay under the ULONG limit: 3 GiB of input takes three calls.
      const std::size_t piece = std::min<std::size_t>(bytes.size(), 1u << 30);
      auto* data = reinterpret_cast<PUCHAR>(const_cast<char*>(bytes.data()));
      // A failed piece is remembered and the rest is still consumed; Finish then returns an empty
      // text.
      if (!Succeeded(BCryptHashData(hash_, data, static_cast<ULONG>(piece), 0))) failed_ = true;
      bytes.remove_prefix(piece);
    }
  }

  // An empty text when the system could not hash: no digest compares equal
  // to it, so a check built on it fails.
  std::string Finish() override {
    std::string digest(kDigestSize, '\0');
    if (hash_ == nullptr || failed_ ||
        !Succeeded(BCryptFinishHash(hash_, reinterpret_cast<PUCHAR>(digest.data()), kDigestSize,
                                    0))) {
      digest.clear();
    }
    // The handle is released here, so a second Finish returns an empty text and later Updates do
    // nothing.
    if (hash_ != nullptr) BCryptDestroyHash(hash_);
    hash_ = nullptr;
    return digest;
  }

 private:
  BCRYPT_HASH_HANDLE hash_ = nullptr;
  bool failed_ = false;
};

std::optional<std::string> Base64Decoded(const std::string& text) {
  DWORD size = 0;
  // The first call, with a null buffer, only learns the size; the second fills the buffer, and
  // resize trims it to the bytes actually written.
  if (!CryptStringToBinaryA(text.c_str(), static_cast<DWORD>(text.size()), CRYPT_STRING_BASE64,
                            nullptr, &size, nullptr, nullptr)) {
    return std::nullopt;
  }
  std::string bytes(size, '\0');
  if (!CryptStringToBinaryA(text.c_str(), static_cast<DWORD>(text.size()), CRYPT_STRING_BASE64,
                            reinterpret_cast<BYTE*>(bytes.data()), &size, nullptr, nullptr)) {
    return std::nullopt;
  }
  bytes.resize(size);
  return bytes;
}

struct KeyCloser {
  void operator()(void* key) const { BCryptDestroyKey(static_cast<BCRYPT_KEY_HANDLE>(key)); }
};
using KeyHandle = std::unique_ptr<void, KeyCloser>;

// CNG's public key blob for the uncompressed point (0x04, X, Y).
KeyHandle ImportP256Point(const std::string& point) {
  if (EcdsaP256Provider() == nullptr) return nullptr;
  // The blob is the header followed by X and Y, 32 bytes each.
  std::string blob(sizeof(BCRYPT_ECCKEY_BLOB) + 2 * kCoordinate, '\0');
  BCRYPT_ECCKEY_BLOB header{};
  header.dwMagic = BCRYPT_ECDSA_PUBLIC_P256_MAGIC;
  header.cbKey = kCoordinate;
  std::memcpy(blob.data(), &header, sizeof header);
  // Copies the 64 bytes after the leading 0x04, so the point must be the 65 bytes that
  // P256PointFromSpki returns.
  std::memcpy(blob.data() + sizeof header, point.data() + 1, 2 * kCoordinate);
  BCRYPT_KEY_HANDLE key = nullptr;
  if (!Succeeded(BCryptImportKeyPair(EcdsaP256Provider(), nullptr, BCRYPT_ECCPUBLIC_BLOB, &key,
                                     reinterpret_cast<PUCHAR>(blob.data()),
                                     static_cast<ULONG>(blob.size()), 0))) {
    return nullptr;
  }
  return KeyHandle(key);
}

}  // namespace

std::unique_ptr<Sha256> CngCrypto::NewSha256() {
  // NewCpuSha256 returns null when the processor lacks the SHA instructions, and CNG then does the
  // hashing.
  if (std::unique_ptr<Sha256> cpu = NewCpuSha256()) return cpu;
  return std::make_unique<CngSha256>();
}

bool CngCrypto::VerifyP256Sha256(std::string_view public_key_pem, std::string_view message,
                                 std::string_view der_signature) {
  // The base64 body passed to crypt32 is part of this text, so this bound keeps its size exact
  // when it is cast to DWORD.
  if (public_key_pem.size() > std::numeric_limits<DWORD>::max() / 2) return false;
  const std::optional<std::string> base64 = PemPublicKeyBody(public_key_pem);
  if (!base64) return false;
  const std::optional<std::string> spki = Base64Decoded(*base64);
  if (!spki) return false;
  const std::optional<std::string> point = P256PointFromSpki(*spki);
  const std::optional<std::string> signature = P256SignatureFromDer(der_signature);
  if (!point || !signature) return false;
  const KeyHandle key = ImportP256Point(*point);
  if (!key) return false;

  CngSha256 hash;
  hash.Update(message);
  std::string digest = hash.Finish();
  // An empty digest means CNG could not hash, so the signature is refused.
  if (digest.size() != kDigestSize) return false;
  // A mutable copy, because the call takes a non-const pointer.
  std::string raw = *signature;
  return Succeeded(BCryptVerifySignature(
      key.get(), nullptr, reinterpret_cast<PUCHAR>(digest.data()), kDigestSize,
      reinterpret_cast<PUCHAR>(raw.data()), static_cast<ULONG>(raw.size()), 0));
}

}  // namespace kv
