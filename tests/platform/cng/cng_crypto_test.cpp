// The CNG backend under Wine against keys and signatures made by openssl.

#include "platform/cng/cng_crypto.h"

#include <gtest/gtest.h>

#include <string>

#include "openssl_signatures.h"

namespace kv {
namespace {

namespace made = openssl_made;

std::string Hex(const std::string& bytes) {
  static const char kHex[] = "0123456789abcdef";
  std::string out;
  for (const char c : bytes) {
    out += kHex[static_cast<unsigned char>(c) >> 4];
    out += kHex[static_cast<unsigned char>(c) & 0xf];
  }
  return out;
}

TEST(CngSha256, DigestsKnownTextsWholeAndInPieces) {
  CngCrypto crypto;
  auto empty = crypto.NewSha256();
  EXPECT_EQ(Hex(empty->Finish()),
            "e3b0c44298fc1c149afbf4c8996fb92427ae41e4649b934ca495991b7852b855");
  auto pieces = crypto.NewSha256();
  pieces->Update("a");
  pieces->Update("");
  pieces->Update("bc");
  EXPECT_EQ(Hex(pieces->Finish()),
            "ba7816bf8f01cfea414140de5dae2223b00361a396177a9cb410ff61f20015ad");
  auto large = crypto.NewSha256();
  const std::string block(1000, 'a');
  for (int i = 0; i < 1000; ++i) large->Update(block);
  EXPECT_EQ(Hex(large->Finish()),
            "cdc76e5c9914fb9281a1c7e284d73e67f1809a48a497200e046d39ccc7112cd0");
}

std::string WithoutLineBreaks(std::string text) {
  std::erase(text, '\n');
  return text;
}

struct VerifyCase {
  const char* name;
  std::string key;
  std::string message;
  std::string signature;
  bool valid;
};

void PrintTo(const VerifyCase& c, std::ostream* os) { *os << c.name; }

class VerifyP256Sha256 : public ::testing::TestWithParam<VerifyCase> {};

TEST_P(VerifyP256Sha256, AcceptsOnlyTheRightKeysSignatureOverTheExactMessage) {
  CngCrypto crypto;
  EXPECT_EQ(crypto.VerifyP256Sha256(GetParam().key, GetParam().message, GetParam().signature),
            GetParam().valid);
}

std::string Tampered(std::string text, std::size_t at) {
  text[at] = static_cast<char>(text[at] ^ 0x01);
  return text;
}

// The signature's DER with its outer length made long-form (0x81 nn),
// which strict DER forbids for lengths below 128.
std::string LongFormLength(const std::string& der) {
  return std::string("\x30\x81", 2) + der.substr(1);
}

INSTANTIATE_TEST_SUITE_P(
    Table, VerifyP256Sha256,
    ::testing::Values(
        VerifyCase{"valid", made::kP256PublicKey, made::kMessage, made::kP256Signature, true},
        VerifyCase{"valid_key_on_one_line", WithoutLineBreaks(made::kP256PublicKey),
                   made::kMessage, made::kP256Signature, true},
        VerifyCase{"wrong_key", made::kOtherPublicKey, made::kMessage, made::kP256Signature,
                   false},
        VerifyCase{"tampered_message", made::kP256PublicKey, Tampered(made::kMessage, 3),
                   made::kP256Signature, false},
        VerifyCase{"message_cut_at_its_nul", made::kP256PublicKey,
                   made::kMessage.substr(0, made::kMessage.find('\0')), made::kP256Signature,
                   false},
        VerifyCase{"tampered_signature", made::kP256PublicKey, made::kMessage,
                   Tampered(made::kP256Signature, made::kP256Signature.size() - 1), false},
        VerifyCase{"truncated_signature", made::kP256PublicKey, made::kMessage,
                   made::kP256Signature.substr(0, made::kP256Signature.size() - 1), false},
        VerifyCase{"trailing_byte", made::kP256PublicKey, made::kMessage,
                   made::kP256Signature + std::string(1, '\0'), false},
        VerifyCase{"long_form_length", made::kP256PublicKey, made::kMessage,
                   LongFormLength(made::kP256Signature), false},
        VerifyCase{"raw_not_der", made::kP256PublicKey, made::kMessage, std::string(64, '\x11'),
                   false},
        VerifyCase{"empty_signature", made::kP256PublicKey, made::kMessage, "", false},
        VerifyCase{"p384_key_and_signature", made::kP384PublicKey, made::kMessage,
                   made::kP384Signature, false},
        VerifyCase{"secp256k1_key_and_signature", made::kK256PublicKey, made::kMessage,
                   made::kK256Signature, false},
        VerifyCase{"rsa_key", made::kRsaPublicKey, made::kMessage, made::kP256Signature, false},
        VerifyCase{"no_pem_markers", made::kP256PublicKey.substr(27), made::kMessage,
                   made::kP256Signature, false},
        VerifyCase{"bad_base64", "-----BEGIN PUBLIC KEY-----\n!!!!\n-----END PUBLIC KEY-----\n",
                   made::kMessage, made::kP256Signature, false},
        VerifyCase{"empty_key", "", made::kMessage, made::kP256Signature, false}),
    [](const auto& test_case) { return std::string(test_case.param.name); });

}  // namespace
}  // namespace kv
