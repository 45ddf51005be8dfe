/*
 * Checks the OpenSSL-backed crypto service. Its SHA-256 hasher must produce the same fixed digest
 * whether the input is fed at once or in pieces. Its P-256 with SHA-256 verifier must accept a
 * signature made with the publisher test key over the exact message, and reject every other
 * combination of key, message and signature.
 */
#include "platform/openssl/openssl_crypto.h"

#include <gtest/gtest.h>

#include <string>

#include "package/package_header.h"
#include "support/publisher_keys.h"
#include "tools/package_writer.h"

namespace kv {
namespace {

TEST(OpensslCryptoTest, Sha256MatchesKnownDigestsFedInAnyPieces) {
  OpensslCrypto crypto;
  const struct {
    std::string input;
    const char* hex;
  } cases[] = {
      {"", "e3b0c44298fc1c149afbf4c8996fb92427ae41e4649b934ca495991b7852b855"},
      {"abc", "ba7816bf8f01cfea414140de5dae2223b00361a396177a9cb410ff61f20015ad"},
      {std::string(1000000, 'a'),
       "cdc76e5c9914fb9281a1c7e284d73e67f1809a48a497200e046d39ccc7112cd0"},
  };
  for (const auto& c : cases) {
    const auto whole = crypto.NewSha256();
    whole->Update(c.input);
    EXPECT_EQ(LowerHex(whole->Finish()), c.hex) << c.input.size();
    const auto pieces = crypto.NewSha256();
    // Pieces of 4099 bytes do not divide the inputs evenly. The million-byte input becomes 243
    // full pieces plus a last one of 3943 bytes, "abc" is one 3-byte piece, and the empty input
    // leads to no Update call at all.
    for (std::size_t at = 0; at < c.input.size(); at += 4099) {
      pieces->Update(std::string_view(c.input).substr(at, 4099));
    }
    EXPECT_EQ(LowerHex(pieces->Finish()), c.hex) << c.input.size() << " in pieces";
  }
}

TEST(OpensslCryptoTest, VerifiesOnlyAP256SignatureOfThatMessageByThatKey) {
  OpensslCrypto crypto;
  const std::string message = "kvpackage 2\ntarget kv32.exe\n";
  const std::string signature = SignMessage(PublisherKeys().private_pem, message);
  ASSERT_TRUE(crypto.VerifyP256Sha256(PublisherKeys().public_pem, message, signature));

  std::string flipped = signature;
  // Flips the lowest bit of the third byte from the end, keeping the length unchanged.
  flipped[flipped.size() - 3] = static_cast<char>(flipped[flipped.size() - 3] ^ 1);
  const std::string key = PublisherKeys().public_pem;
  // Each case changes one input or supplies the wrong kind of key, and each must come back false
  // rather than throw.
  const struct {
    const char* name;
    std::string key, message, signature;
  } cases[] = {
      {"another message", key, message + " ", signature},
      {"another key", StrangerKeys().public_pem, message, signature},
      {"damaged signature", key, message, flipped},
      {"cut signature", key, message, signature.substr(0, signature.size() - 1)},
      {"empty signature", key, message, ""},
      {"raw bytes as signature", key, message, std::string(64, '\x11')},
      {"key on another curve", kP384PublicKey, message, signature},
      {"private key instead of a public one", PublisherKeys().private_pem, message, signature},
      {"no key", "", message, signature},
      {"garbage key", "-----BEGIN PUBLIC KEY-----\nAAAA\n-----END PUBLIC KEY-----\n", message,
       signature},
  };
  for (const auto& c : cases) {
    EXPECT_FALSE(crypto.VerifyP256Sha256(c.key, c.message, c.signature)) << c.name;
  }
}

}  // namespace
}  // namespace kv
