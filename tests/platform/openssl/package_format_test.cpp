/*
 * Pins down the package format helpers: the exact text that is signed, the signature block that is
 * appended after the compressed data and read back from the package's end, and the rewrapping of
 * public key text into PEM.
 */
#include "platform/openssl/package_format.h"

#include <gtest/gtest.h>

#include <string>

namespace kv {
namespace {

TEST(PackageFormatTest, SignedMessageBindsTargetAndDigest) {
  // The signed text names the format, the target and the hex digest on three newline-ended lines,
  // so a package signed for one target cannot pass for another.
  EXPECT_EQ(SignedMessage("_shell", "ab01"), "kvpackage 1\ntarget _shell\nsha256 ab01\n");
}

// The block carries its own length, so it is found from the end whatever precedes it, and also
// when nothing precedes it.
TEST(PackageFormatTest, SignatureBlockRoundTripsAfterAnyPrefix) {
  const std::string der(71, '\x30');
  EXPECT_EQ(SignatureFromTail("zlib-bytes" + SignatureBlock(der)), der);
  EXPECT_EQ(SignatureFromTail(SignatureBlock(der)), der);
}

TEST(PackageFormatTest, MalformedTailsHoldNoSignature) {
  const std::string der(70, 'S');
  const std::string block = SignatureBlock(der);
  // Each tail must be rejected: too short, cut at the end, a length reaching past the start, a
  // zero length, or a length above the limit with enough bytes before it to hold it.
  const struct {
    const char* name;
    std::string tail;
  } cases[] = {
      {"empty", ""},
      {"magic only", std::string(kSignatureMagic)},
      {"last byte cut", block.substr(0, block.size() - 1)},
      {"length larger than what precedes", block.substr(10)},
      {"zero length", std::string("\0\0", 2) + std::string(kSignatureMagic)},
      {"length over the limit", std::string(600, 'x') + "\x02\x00" + std::string(kSignatureMagic)},
  };
  for (const auto& c : cases) {
    EXPECT_FALSE(SignatureFromTail(c.tail).has_value()) << c.name;
  }
}

TEST(PackageFormatTest, PublicKeyTextWithoutLineBreaksBecomesWrappedPem) {
  const std::string body(100, 'A');
  // The space after the marker, the CRLF and the leading space are dropped; the 100 body
  // characters then come back as one 64-character line and one of 36.
  const auto pem = NormalizePublicKeyPem("-----BEGIN PUBLIC KEY----- " + body.substr(0, 30) +
                                         "\r\n " + body.substr(30) + "-----END PUBLIC KEY-----");
  ASSERT_TRUE(pem.has_value());
  EXPECT_EQ(*pem, "-----BEGIN PUBLIC KEY-----\n" + body.substr(0, 64) + "\n" + body.substr(64) +
                      "\n-----END PUBLIC KEY-----\n");
}

TEST(PackageFormatTest, KeyTextWithoutMarkersOrBodyIsRejected) {
  // Rejects an empty text, a body without markers, a BEGIN marker without END, and markers around
  // nothing but whitespace.
  for (const char* text : {"", "MFkwEwYHKoZIzj0CAQYI", "-----BEGIN PUBLIC KEY-----AAAA",
                           "-----BEGIN PUBLIC KEY-----  \n -----END PUBLIC KEY-----"}) {
    EXPECT_FALSE(NormalizePublicKeyPem(text).has_value()) << text;
  }
}

}  // namespace
}  // namespace kv
