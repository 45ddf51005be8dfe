#include "platform/cng/ecdsa_der.h"

#include <gtest/gtest.h>

#include <string>

namespace kv {
namespace {

std::string Bytes(std::initializer_list<int> values) {
  std::string out;
  for (const int v : values) out += static_cast<char>(v);
  return out;
}

struct SignatureCase {
  const char* name;
  std::string der;
  std::optional<std::string> raw;
};

void PrintTo(const SignatureCase& c, std::ostream* os) { *os << c.name; }

class SignatureFromDer : public ::testing::TestWithParam<SignatureCase> {};

TEST_P(SignatureFromDer, GivesPaddedNumbersOnlyForStrictDer) {
  EXPECT_EQ(P256SignatureFromDer(GetParam().der), GetParam().raw);
}

std::string Padded(std::initializer_list<int> tail) {
  std::string out(32 - tail.size(), '\0');
  return out + Bytes(tail);
}

const std::string kHigh32 = std::string(1, '\x80') + std::string(31, '\x01');

INSTANTIATE_TEST_SUITE_P(
    Table, SignatureFromDer,
    ::testing::Values(
        SignatureCase{"small_numbers", Bytes({0x30, 6, 2, 1, 5, 2, 1, 7}),
                      Padded({5}) + Padded({7})},
        SignatureCase{"high_bit_number_with_its_zero",
                      Bytes({0x30, 38, 2, 33, 0}) + kHigh32 + Bytes({2, 1, 1}),
                      kHigh32 + Padded({1})},
        SignatureCase{"high_bit_without_zero_is_negative",
                      Bytes({0x30, 37, 2, 32}) + kHigh32 + Bytes({2, 1, 1}), std::nullopt},
        SignatureCase{"needless_zero", Bytes({0x30, 7, 2, 2, 0, 5, 2, 1, 7}), std::nullopt},
        SignatureCase{"too_long_number",
                      Bytes({0x30, 39, 2, 34, 0, 1}) + kHigh32 + Bytes({2, 1, 1}), std::nullopt},
        SignatureCase{"empty_number", Bytes({0x30, 5, 2, 0, 2, 1, 7}), std::nullopt},
        SignatureCase{"long_form_short_length", Bytes({0x30, 0x81, 6, 2, 1, 5, 2, 1, 7}),
                      std::nullopt},
        SignatureCase{"trailing_byte", Bytes({0x30, 6, 2, 1, 5, 2, 1, 7, 0}), std::nullopt},
        SignatureCase{"third_number", Bytes({0x30, 9, 2, 1, 5, 2, 1, 7, 2, 1, 9}), std::nullopt},
        SignatureCase{"length_past_end", Bytes({0x30, 9, 2, 1, 5, 2, 1, 7}), std::nullopt},
        SignatureCase{"not_a_sequence", Bytes({0x31, 6, 2, 1, 5, 2, 1, 7}), std::nullopt},
        SignatureCase{"empty", "", std::nullopt}),
    [](const auto& test_case) { return std::string(test_case.param.name); });

// A SubjectPublicKeyInfo around `point` with the given algorithm contents.
std::string Spki(const std::string& algorithm, const std::string& bits) {
  const std::string algorithm_der = Bytes({0x30, static_cast<int>(algorithm.size())}) + algorithm;
  const std::string bits_der = Bytes({0x03, static_cast<int>(bits.size())}) + bits;
  const std::string body = algorithm_der + bits_der;
  return Bytes({0x30, static_cast<int>(body.size())}) + body;
}

const std::string kEcKey = Bytes({0x06, 7, 0x2a, 0x86, 0x48, 0xce, 0x3d, 0x02, 0x01});
const std::string kP256 = Bytes({0x06, 8, 0x2a, 0x86, 0x48, 0xce, 0x3d, 0x03, 0x01, 0x07});
const std::string kP384 = Bytes({0x06, 5, 0x2b, 0x81, 0x04, 0x00, 0x22});
const std::string kPoint = Bytes({0x04}) + std::string(64, '\x22');

TEST(PointFromSpki, TakesOnlyAnUncompressedP256Point) {
  EXPECT_EQ(P256PointFromSpki(Spki(kEcKey + kP256, Bytes({0}) + kPoint)), kPoint);
  EXPECT_FALSE(P256PointFromSpki(Spki(kEcKey + kP384, Bytes({0}) + kPoint)));
  EXPECT_FALSE(P256PointFromSpki(Spki(kEcKey, Bytes({0}) + kPoint)));
  EXPECT_FALSE(P256PointFromSpki(Spki(kEcKey + kP256, Bytes({0, 0x02}) + std::string(32, 'x'))));
  EXPECT_FALSE(P256PointFromSpki(Spki(kEcKey + kP256, Bytes({1}) + kPoint)));
  EXPECT_FALSE(P256PointFromSpki(Spki(kEcKey + kP256, Bytes({0}) + kPoint) + "x"));
  EXPECT_FALSE(P256PointFromSpki(""));
}

TEST(PemPublicKeyBody, FindsTheTextBetweenTheMarkersWithOrWithoutLineBreaks) {
  EXPECT_EQ(PemPublicKeyBody("-----BEGIN PUBLIC KEY-----\nQUJD\nREVG\n-----END PUBLIC KEY-----\n"),
            "QUJD\nREVG");
  EXPECT_EQ(PemPublicKeyBody("-----BEGIN PUBLIC KEY-----QUJD-----END PUBLIC KEY-----"), "QUJD");
  EXPECT_FALSE(PemPublicKeyBody("-----BEGIN PUBLIC KEY-----QUJD"));
  EXPECT_FALSE(PemPublicKeyBody("-----BEGIN PUBLIC KEY----------END PUBLIC KEY-----"));
  EXPECT_FALSE(PemPublicKeyBody("-----BEGIN EC PRIVATE KEY-----QUJD-----END EC PRIVATE KEY-----"));
}

}  // namespace
}  // namespace kv
