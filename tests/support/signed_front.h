/*
 * Builds what a publisher would produce for a package: HeaderFor fills a PackageHeader with the
 * name, release, byte length and SHA-256 of `content`, and SignedFront turns a header into its
 * text, signs that text with a private key (the first test publisher's unless another is given)
 * and joins text and signature into the front bytes.
 */
#ifndef KV_TESTS_SUPPORT_SIGNED_FRONT_H_
#define KV_TESTS_SUPPORT_SIGNED_FRONT_H_

#include <cstdint>
#include <string>

#include "package/package_header.h"
#include "platform/openssl/openssl_crypto.h"
#include "support/publisher_keys.h"
#include "tools/package_writer.h"

namespace kv {

// The header a publisher writes for `content`.
inline PackageHeader HeaderFor(const std::string& target_name, const std::string& content,
                               std::uint64_t release = 1) {
  OpensslCrypto crypto;
  PackageHeader header;
  header.target_name = target_name;
  header.release = release;
  header.length = content.size();
  const auto digest = crypto.NewSha256();
  digest->Update(content);
  header.sha256 = digest->Finish();
  return header;
}

// A package's front for `header`, signed with `private_pem`.
inline std::string SignedFront(const PackageHeader& header,
                               const std::string& private_pem = PublisherKeys().private_pem) {
  // The same text is both signed and handed to PackageFrontBytes, so the signature is made over
  // exactly that header text.
  const std::string text = HeaderText(header);
  return PackageFrontBytes(text, SignMessage(private_pem, text));
}

}  // namespace kv

#endif  // KV_TESTS_SUPPORT_SIGNED_FRONT_H_
