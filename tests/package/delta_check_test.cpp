/*
 * Checks CheckDeltaFront, which decides from a signed delta front and a description of the
 * installed target whether the patch that follows may be applied. It returns either the parsed
 * front or the reason for refusal. The fixture models an installed file of release 100 and a new
 * file of release 101, each made of 50000 'o' bytes plus a short trailer. It derives the delta
 * header and the InstalledTarget from the real SHA-256 digests of these files, so each case
 * changes one field of an otherwise good setup. PatchedContentMatches and DigestOf are checked by
 * streaming the produced file through StringInput.
 */
#include "package/delta_check.h"

#include <gtest/gtest.h>

#include <string>

#include "platform/openssl/openssl_crypto.h"
#include "platform/patch_component.h"
#include "support/publisher_keys.h"
#include "support/signed_front.h"

namespace kv {
namespace {

// Serves a string as an InputFile in pieces of at most 1000 bytes, so callers have to keep reading
// until Read returns 0.
class StringInput : public InputFile {
 public:
  explicit StringInput(std::string content) : content_(std::move(content)) {}
  std::size_t Read(char* data, std::size_t size) override {
    // at_ never exceeds content_.size(), so the subtraction cannot wrap, and at the end n is 0.
    const std::size_t n = std::min({size, std::size_t{1000}, content_.size() - at_});
    content_.copy(data, n, at_);
    at_ += n;
    return n;
  }

 private:
  std::string content_;
  std::size_t at_ = 0;
};

std::string Sha256Of(const std::string& bytes) {
  OpensslCrypto crypto;
  const auto digest = crypto.NewSha256();
  digest->Update(bytes);
  return digest->Finish();
}

// Signs the exact header text that DeltaFrontBytes then frames, so the signature covers the same
// bytes a reader will check. Signing with a different private key yields a front that the
// publisher's public key cannot prove.
std::string SignedDeltaFront(const DeltaHeader& header,
                             const std::string& private_pem = PublisherKeys().private_pem) {
  const std::string text = DeltaHeaderText(header);
  return DeltaFrontBytes(text, SignMessage(private_pem, text));
}

class DeltaCheckTest : public ::testing::Test {
 protected:
  // The delta from release 100 (installed here) to 101.
  DeltaHeader Delta() const {
    DeltaHeader header;
    header.target_name = "kv32.exe";
    header.from_release = 100;
    header.from_sha256 = Sha256Of(installed_file);
    header.release = 101;
    header.length = new_file.size();
    header.sha256 = Sha256Of(new_file);
    header.method = "zstd-patch-from";
    return header;
  }
  // Describes the target as it sits on disk: the package header it was installed from, plus the
  // length and digest of the file itself, which the checks compare separately.
  InstalledTarget Installed() const {
    return {HeaderFor("kv32.exe", installed_file, 100), installed_file.size(),
            Sha256Of(installed_file)};
  }

  OpensslCrypto crypto;
  const std::string installed_file = std::string(50000, 'o') + "release 100";
  const std::string new_file = std::string(50000, 'o') + "release 101!";
};

TEST_F(DeltaCheckTest, TheRightDeltaForWhatIsInstalledMayBeApplied) {
  const std::string front = SignedDeltaFront(Delta());
  const DeltaVerdict verdict = CheckDeltaFront(crypto, PublisherKeys().public_pem,
                                               front + "patch", "kv32.exe", Installed());
  ASSERT_TRUE(verdict.front.has_value()) << DeltaRefusalText(verdict.refusal);
  EXPECT_EQ(verdict.refusal, DeltaRefusal::kNone);
  EXPECT_EQ(verdict.front->header, Delta());
  // The patch data begins right after the front, so the offset equals the front's size and "patch"
  // is left for the patcher.
  EXPECT_EQ(verdict.front->data_offset, front.size());
}

TEST_F(DeltaCheckTest, EveryMismatchIsRefusedWithItsReason) {
  const std::string key = PublisherKeys().public_pem;
  const std::string good = SignedDeltaFront(Delta());
  std::string flipped = good;
  // Byte 30 lies inside the header text, so after the flip the signature no longer matches the
  // text and the verdict is kNotProven.
  flipped[30] = static_cast<char>(flipped[30] ^ 1);
  DeltaHeader shell = Delta();
  shell.target_name = "_shell";
  DeltaHeader from_other_file = Delta();
  from_other_file.from_sha256 = Sha256Of(installed_file + " ");
  DeltaHeader from_older = Delta();  // made for a PC still on 99, leading to 100
  from_older.from_release = 99;
  // Its starting digest still matches the installed file, so only the release comparison refuses
  // it: a target release of 100 is not above the installed 100.
  from_older.release = 100;
  DeltaHeader too_long = Delta();
  too_long.length = static_cast<std::uint64_t>(kMaxPatchFileSize) + 1;
  PackageHeader full = HeaderFor("kv32.exe", new_file, 101);
  InstalledTarget nothing = Installed();
  // An InstalledTarget without a package header stands for a first installation, which no delta
  // can start from.
  nothing.package.reset();
  InstalledTarget newer = Installed();  // 101's file already there, under 101's package
  // The file and digests still match the delta's start, so kNotNewer comes from comparing the
  // delta's release 101 with the installed package's release 101.
  newer.package = HeaderFor("kv32.exe", installed_file, 101);
  InstalledTarget other_file = Installed();
  // The package header is unchanged and only the digest of the file on disk differs, which alone
  // gives kOtherFile.
  other_file.file_sha256 = Sha256Of(new_file);
  InstalledTarget huge = Installed();
  // The size bound applies to the installed file's length as well as to the length the delta would
  // make.
  huge.file_length = static_cast<std::uint64_t>(kMaxPatchFileSize) + 1;
  const struct {
    const char* name;
    std::string front;
    std::string key;
    InstalledTarget installed;
    DeltaRefusal refusal;
  } cases[] = {
      {"a full package", SignedFront(full), key, Installed(), DeltaRefusal::kNotADelta},
      {"cut front", good.substr(0, good.size() - 1), key, Installed(), DeltaRefusal::kNotADelta},
      {"no key configured", good, "", Installed(), DeltaRefusal::kNotProven},
      {"another publisher's key", good, StrangerKeys().public_pem, Installed(),
       DeltaRefusal::kNotProven},
      {"signed by another publisher", SignedDeltaFront(Delta(), StrangerKeys().private_pem), key,
       Installed(), DeltaRefusal::kNotProven},
      {"header changed after signing", flipped, key, Installed(), DeltaRefusal::kNotProven},
      {"for the other target", SignedDeltaFront(shell), key, Installed(),
       DeltaRefusal::kOtherTarget},
      {"first installation", good, key, nothing, DeltaRefusal::kNothingInstalled},
      {"made from another file", SignedDeltaFront(from_other_file), key, Installed(),
       DeltaRefusal::kOtherFile},
      {"the installed file was changed", good, key, other_file, DeltaRefusal::kOtherFile},
      {"leads to the installed release", good, key, newer, DeltaRefusal::kNotNewer},
      {"leads below the installed release", SignedDeltaFront(from_older), key, Installed(),
       DeltaRefusal::kNotNewer},
      {"makes a file over the bound", SignedDeltaFront(too_long), key, Installed(),
       DeltaRefusal::kTooLarge},
      {"starts from a file over the bound", good, key, huge, DeltaRefusal::kTooLarge},
  };
  for (const auto& c : cases) {
    const DeltaVerdict verdict = CheckDeltaFront(crypto, c.key, c.front, "kv32.exe", c.installed);
    // Every refusal here must come without a front, whatever its reason.
    EXPECT_FALSE(verdict.front.has_value()) << c.name;
    EXPECT_EQ(verdict.refusal, c.refusal) << c.name << ": " << DeltaRefusalText(verdict.refusal);
  }
}

TEST_F(DeltaCheckTest, TheMadeFileMustBeExactlyWhatTheHeaderSigns) {
  std::string flipped = new_file;
  flipped[7] = 'x';
  const struct {
    const char* name;
    std::string made;
    bool matches;
  } cases[] = {
      {"the new file", new_file, true},
      {"one byte more", new_file + "!", false},
      {"one byte less", new_file.substr(1), false},
      {"same length, other bytes", flipped, false},
      {"the old file", installed_file, false},
  };
  for (const auto& c : cases) {
    StringInput in(c.made);
    // The made file must match the header in both length and SHA-256. A file of the same length
    // with one byte changed fails on the digest alone.
    EXPECT_EQ(PatchedContentMatches(crypto, in, Delta()), c.matches) << c.name;
  }
  StringInput in(installed_file);
  // DigestOf has to read the 50011-byte file in pieces of at most 1000 bytes, 50 full ones and one
  // of 11, and its result must still match the whole-string digest.
  const FileDigest digest = DigestOf(crypto, in);
  EXPECT_EQ(digest.length, installed_file.size());
  EXPECT_EQ(digest.sha256, Sha256Of(installed_file));
}

}  // namespace
}  // namespace kv
