/*
 * NormalizePublicKeyPem turns key text whose line breaks were lost or mangled into canonical PEM.
 * It puts each marker on its own line, drops blanks and line breaks from the body, rewraps the
 * body at 64 characters and ends with a line feed. It refuses text that lacks either marker or has
 * no body between them.
 */
#include "package/public_key_text.h"

#include <gtest/gtest.h>

#include <string>

namespace kv {
namespace {

TEST(PublicKeyTextTest, KeyTextWithoutLineBreaksBecomesWrappedPem) {
  const std::string body(100, 'A');
  // The body is split as 30 and 70 characters around "\r\n "; the result shows those characters
  // dropped and the body rewrapped as 64 and 36.
  const auto pem = NormalizePublicKeyPem("-----BEGIN PUBLIC KEY----- " + body.substr(0, 30) +
                                         "\r\n " + body.substr(30) + "-----END PUBLIC KEY-----");
  ASSERT_TRUE(pem.has_value());
  EXPECT_EQ(*pem, "-----BEGIN PUBLIC KEY-----\n" + body.substr(0, 64) + "\n" + body.substr(64) +
                      "\n-----END PUBLIC KEY-----\n");
}

TEST(PublicKeyTextTest, KeyTextWithoutMarkersOrBodyIsRejected) {
  for (const char* text : {"", "MFkwEwYHKoZIzj0CAQYI", "-----BEGIN PUBLIC KEY-----AAAA",
                           "-----BEGIN PUBLIC KEY-----  \n -----END PUBLIC KEY-----"}) {
    EXPECT_FALSE(NormalizePublicKeyPem(text).has_value()) << text;
  }
}

}  // namespace
}  // namespace kv
