/*
 * Checks the OpenSSL package verifier against a real signed package. The fixture writes a large
 * source file, packs it for "kv32.exe" with the publisher's private key, then verifies and unpacks
 * it with the public key. Each test then changes one input and expects Verify to fail. Verify
 * builds a fresh OpensslPackageVerifier on the fixture's drive file system for each call, so a
 * test can vary the key and the target alone while the package and the unpacked file stay on disk.
 */
#include "platform/openssl/openssl_package_verifier.h"

#include <gtest/gtest.h>

#include <string>

#include "platform/openssl/package_format.h"
#include "support/publisher_keys.h"
#include "support/temp_drive_file_system.h"
#include "tools/package_writer.h"

namespace kv {
namespace {

// Drops only newlines, so the PEM markers and the body run together on one line; the verifier must
// still accept key text in that form.
std::string WithoutLineBreaks(std::string text) {
  std::erase(text, '\n');
  return text;
}

// One signed package for "kv32.exe", unpacked beside it.
class OpensslPackageVerifierTest : public ::testing::Test {
 protected:
  void SetUp() override {
    files.MakeFolder("c:\\kv");
    // Puts 100000 bytes of 'k' before the text, so the packed content is large rather than a few
    // bytes.
    files.WriteText(kSource, std::string(100000, 'k') + "client program");
    PackFile(files.HostPath(kSource), "kv32.exe", PublisherKeys().private_pem,
             files.HostPath(kPackage));
    // The setup itself verifies the package with the public key; if that already fails, no test
    // below can show anything.
    ASSERT_TRUE(VerifyPackage(files.HostPath(kPackage), "kv32.exe", PublisherKeys().public_pem,
                              files.HostPath(kUnpacked)));
  }

  bool Verify(const std::string& key, const std::string& target = "kv32.exe") {
    OpensslPackageVerifier verifier(files, key);
    return verifier.Verify(kPackage, kUnpacked, target);
  }

  const std::string kSource = "c:\\kv\\source";
  const std::string kPackage = "c:\\kv\\kv32.upd";
  const std::string kUnpacked = "c:\\kv\\kv32.exe.new";
  TempDriveFileSystem files;
};

TEST_F(OpensslPackageVerifierTest, AcceptsThePublishersPackageWithOrWithoutKeyLineBreaks) {
  EXPECT_TRUE(Verify(PublisherKeys().public_pem));
  EXPECT_TRUE(Verify(WithoutLineBreaks(PublisherKeys().public_pem)));
}

TEST_F(OpensslPackageVerifierTest, FailsClosedOnAnyMismatch) {
  const std::string p256_key = PublisherKeys().public_pem;
  // A P-384 key in valid PEM: right syntax, wrong curve.
  const std::string p384_key =
      "-----BEGIN PUBLIC KEY-----\n"
      "MHYwEAYHKoZIzj0CAQYFK4EEACIDYgAE0ooAbmumtdXFreNlJxZgEyHQBSEEgU8U\n"
      "RCAiAQ01UR50tU0l2W9hFlt9poJ2AuY+x/K/m+qeQtvKLiIsP998njSrUE0VDNsH\n"
      "CZUoQcoA1tECHAjCoTZlxvmCSQ9okgPk\n"
      "-----END PUBLIC KEY-----\n";
  // Each case changes one input from the accepting call: either the key text, or the target the
  // package is checked for, which is last a name it was not signed for.
  const struct {
    const char* name;
    std::string key;
    std::string target;
  } cases[] = {
      {"no key configured", "", "kv32.exe"},
      {"key text without markers", WithoutLineBreaks(p256_key).substr(26, 40), "kv32.exe"},
      {"another publisher's key", StrangerKeys().public_pem, "kv32.exe"},
      {"key on another curve", p384_key, "kv32.exe"},
      {"package signed for the other target", p256_key, "_shell"},
  };
  for (const auto& c : cases) {
    EXPECT_FALSE(Verify(c.key, c.target)) << c.name;
  }
}

TEST_F(OpensslPackageVerifierTest, FailsWhenTheUnpackedContentDiffers) {
  // Rewrites the unpacked file with one byte appended, so only its digest differs from the signed
  // one.
  files.WriteText(kUnpacked, files.ReadText(kSource) + "!");
  EXPECT_FALSE(Verify(PublisherKeys().public_pem));
}

TEST_F(OpensslPackageVerifierTest, FailsWhenTheSignatureBlockIsDamagedOrMissing) {
  const std::string package = files.ReadText(kPackage);
  // Counts back from the end past 8 and 2 bytes of the tail and then 20 more, which lands inside
  // the signature bytes themselves.
  const std::size_t signature_at = package.size() - 8 - 2 - 20;
  std::string flipped = package;
  flipped[signature_at] = static_cast<char>(flipped[signature_at] ^ 1);
  // Tries a package cut by one byte, one cut by 60 bytes and one with a single bit of the
  // signature flipped; none may verify.
  for (const std::string& damaged :
       {package.substr(0, package.size() - 1), package.substr(0, package.size() - 60), flipped}) {
    files.WriteText(kPackage, damaged);
    EXPECT_FALSE(Verify(PublisherKeys().public_pem));
  }
}

TEST_F(OpensslPackageVerifierTest, FailsWhenAFileIsMissing) {
  const std::string unpacked = files.ReadText(kUnpacked);
  files.Delete(kUnpacked);
  EXPECT_FALSE(Verify(PublisherKeys().public_pem));
  // Each file on its own: with the unpacked file back, only the package is gone.
  files.WriteText(kUnpacked, unpacked);
  // Shows that the restored file verifies again, so the failure after deleting the package comes
  // from the package alone.
  ASSERT_TRUE(Verify(PublisherKeys().public_pem));
  files.Delete(kPackage);
  EXPECT_FALSE(Verify(PublisherKeys().public_pem));
}

}  // namespace
}  // namespace kv
