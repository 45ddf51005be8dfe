/*
 * Checks a signed update package on host paths. The publisher key text is normalised and loaded as
 * a P-256 key, and the DER signature is taken from the package file's last bytes. The unpacked
 * file is hashed in pieces, and the signature is verified over the message naming the target and
 * that hash. Any failing step ends the check with false. The verifier class only maps program
 * paths to host paths through its file system and passes its configured key on.
 */
#include "platform/openssl/openssl_package_verifier.h"

#include <openssl/evp.h>
#include <openssl/pem.h>

#include <algorithm>
#include <array>
#include <fstream>
#include <memory>

#include "platform/openssl/openssl_handles.h"
#include "platform/openssl/package_format.h"

namespace kv {
namespace {

// Only a P-256 EC key is accepted: the format promises that curve.
PkeyPtr LoadPublisherKey(const std::string& text) {
  const auto pem = NormalizePublicKeyPem(text);
  if (!pem) return nullptr;
  BioPtr bio(BIO_new_mem_buf(pem->data(), static_cast<int>(pem->size())));
  if (!bio) return nullptr;
  PkeyPtr key(PEM_read_bio_PUBKEY(bio.get(), nullptr, nullptr, nullptr));
  if (!key || !EVP_PKEY_is_a(key.get(), "EC")) return nullptr;
  std::array<char, 64> group{};
  std::size_t length = 0;
  if (EVP_PKEY_get_group_name(key.get(), group.data(), group.size(), &length) != 1) return nullptr;
  if (std::string(group.data(), length) != "prime256v1") return nullptr;
  return key;
}

// Reads at most the last kMaxSignatureBlockSize (256 + 2 + 8 = 266) bytes, enough for the largest
// block; a shorter file is read whole.
std::optional<std::string> ReadTail(const std::string& path) {
  std::ifstream in(path, std::ios::binary | std::ios::ate);
  if (!in) return std::nullopt;
  const std::streamoff size = in.tellg();
  const std::streamoff take =
      std::min<std::streamoff>(size, static_cast<std::streamoff>(kMaxSignatureBlockSize));
  // The file was opened at its end, so tellg gave its size; e.g. a 10,000-byte file seeks to
  // 9,734.
  in.seekg(size - take);
  std::string tail(static_cast<std::size_t>(take), '\0');
  if (!in.read(tail.data(), take)) return std::nullopt;
  return tail;
}

}  // namespace

std::optional<std::string> Sha256OfFile(const std::string& host_path) {
  std::ifstream in(host_path, std::ios::binary);
  if (!in) return std::nullopt;
  MdCtxPtr context(EVP_MD_CTX_new());
  if (!context || EVP_DigestInit_ex(context.get(), EVP_sha256(), nullptr) != 1) return std::nullopt;
  // Reads 64 KiB at a time, so memory stays fixed whatever the file size.
  std::array<char, 64 * 1024> buffer{};
  while (in) {
    in.read(buffer.data(), buffer.size());
    // The last read may fill only part of the buffer and stop the loop. gcount still counts those
    // bytes, so they are hashed.
    const std::streamsize got = in.gcount();
    if (got > 0 &&
        EVP_DigestUpdate(context.get(), buffer.data(), static_cast<std::size_t>(got)) != 1) {
      return std::nullopt;
    }
  }
  // End of file leaves the stream failed, which ends the loop; only badbit marks a real read
  // error.
  if (in.bad()) return std::nullopt;
  std::array<unsigned char, EVP_MAX_MD_SIZE> digest{};
  unsigned int length = 0;
  if (EVP_DigestFinal_ex(context.get(), digest.data(), &length) != 1) return std::nullopt;
  return std::string(reinterpret_cast<const char*>(digest.data()), length);
}

bool VerifyPackageFiles(const std::string& package_path, const std::string& unpacked_path,
                        const std::string& target_name, const std::string& public_key) {
  const PkeyPtr key = LoadPublisherKey(public_key);
  if (!key) return false;
  const auto tail = ReadTail(package_path);
  if (!tail) return false;
  const auto signature = SignatureFromTail(*tail);
  if (!signature) return false;
  const auto digest = Sha256OfFile(unpacked_path);
  if (!digest) return false;
  // The message carries the digest as lower-case hex, in the form SignedMessage lays out.
  const std::string message = SignedMessage(target_name, LowerHex(*digest));

  MdCtxPtr context(EVP_MD_CTX_new());
  if (!context) return false;
  if (EVP_DigestVerifyInit(context.get(), nullptr, EVP_sha256(), nullptr, key.get()) != 1) {
    return false;
  }
  return EVP_DigestVerify(context.get(), reinterpret_cast<const unsigned char*>(signature->data()),
                          signature->size(), reinterpret_cast<const unsigned char*>(message.data()),
                          message.size()) == 1;
}

bool OpensslPackageVerifier::Verify(const std::string& package_file,
                                    const std::string& unpacked_file,
                                    const std::string& target_name) {
  return VerifyPackageFiles(files_.HostPath(package_file), files_.HostPath(unpacked_file),
                            target_name, public_key_);
}

}  // namespace kv
