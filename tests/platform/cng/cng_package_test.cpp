// A package made by the Linux publisher's tool, proven with the CNG
// backend: the same packages verify on both systems.

#include <gtest/gtest.h>

#include <algorithm>
#include <cstring>
#include <string>

#include "package/package_check.h"
#include "platform/cng/cng_crypto.h"
#include "published_package.h"

namespace kv {
namespace {

class TextInput : public InputFile {
 public:
  explicit TextInput(std::string text) : text_(std::move(text)) {}
  std::size_t Read(char* data, std::size_t size) override {
    const std::size_t count = std::min(size, text_.size() - at_);
    std::memcpy(data, text_.data() + at_, count);
    at_ += count;
    return count;
  }

 private:
  std::string text_;
  std::size_t at_ = 0;
};

std::string OnOneLine(std::string text) {
  std::erase(text, '\n');
  return text;
}

TEST(CngPackageCheck, AcceptsThePublishersPackageForItsTargetOnly) {
  CngCrypto crypto;
  for (const std::string& key : {published::kPublicKey, OnOneLine(published::kPublicKey)}) {
    const auto front = CheckedPackageFront(crypto, key, published::kPackage, "kv32.exe");
    ASSERT_TRUE(front);
    EXPECT_EQ(front->header.release, 7u);
    TextInput content(published::kContent);
    EXPECT_TRUE(ContentMatchesHeader(crypto, content, front->header));
    TextInput other("the client program, release 6\n");
    EXPECT_FALSE(ContentMatchesHeader(crypto, other, front->header));
  }
  EXPECT_FALSE(CheckedPackageFront(crypto, published::kPublicKey, published::kPackage, "_shell"));
}

TEST(CngPackageCheck, AChangedHeaderByteOrAnotherKeyFailsTheCheck) {
  CngCrypto crypto;
  std::string changed = published::kPackage;
  const std::size_t release = changed.find("release 7");
  ASSERT_NE(release, std::string::npos);
  changed[release + 8] = '9';
  EXPECT_FALSE(CheckedPackageFront(crypto, published::kPublicKey, changed, "kv32.exe"));
  const std::string other_key =
      "-----BEGIN PUBLIC KEY-----\n"
      "MFkwEwYHKoZIzj0CAQYIKoZIzj0DAQcDQgAEKe8CQQDAIKaIkq5u13Tlx1GETb0R\n"
      "m2lSqVpZE9jQnEZWVimy3tqJH/qraUdhLVmt9GU2bfAm8Qj0eBVdYnmncg==\n"
      "-----END PUBLIC KEY-----\n";
  EXPECT_FALSE(CheckedPackageFront(crypto, other_key, published::kPackage, "kv32.exe"));
}

}  // namespace
}  // namespace kv
