/*
 * Tests the checks a package must pass before it replaces an installed program. The signed front,
 * meaning the header text and its signature, is proven against the publisher's key and the
 * expected target. The front's bytes are read from a file in pieces, up to a fixed cap. The
 * candidate's release and content are weighed against what is installed, and the unpacked content
 * must match the header's length and SHA-256. Each refusal table calls the same function twice:
 * once for its answer, and once with an out-parameter that names the refusal. A bound on zlib
 * stream length is checked against real zlib output and for saturation at huge lengths.
 */
#include "package/package_check.h"

#include <gtest/gtest.h>

#include <limits>
#include <random>
#include <set>
#include <string>

#include <zlib.h>

#include "platform/openssl/openssl_crypto.h"
#include "support/publisher_keys.h"
#include "support/signed_front.h"

namespace kv {
namespace {

// Reads a string as a file, in pieces of at most `piece` bytes, as a disk
// may hand them out.
class StringInput : public InputFile {
 public:
  // Pieces default to 1000 bytes, so the 70014-byte content below reaches a reader over many calls
  // to Read.
  explicit StringInput(std::string content, std::size_t piece = 1000)
      : content_(std::move(content)), piece_(piece) {}
  std::size_t Read(char* data, std::size_t size) override {
    // n is the smallest of the caller's room, the piece size and what is left. For example, 2500
    // bytes in 1000-byte pieces come out as 1000, 1000 and 500, then 0, which marks the end.
    const std::size_t n = std::min({size, piece_, content_.size() - at_});
    content_.copy(data, n, at_);
    at_ += n;
    return n;
  }

 private:
  std::string content_;
  std::size_t piece_;
  // Position of the next unread byte; it never passes content_.size() because n is capped by the
  // remainder.
  std::size_t at_ = 0;
};

// Makes a PEM key one line long, to show that the checker still takes key text whose line breaks
// were lost.
std::string WithoutLineBreaks(std::string text) {
  std::erase(text, '\n');
  return text;
}

class PackageCheckTest : public ::testing::Test {
 protected:
  // Every header here names kv32.exe, the target the checks below are asked for; release defaults
  // to 5.
  static PackageHeader Header(const std::string& content, std::uint64_t release = 5) {
    return HeaderFor("kv32.exe", content, release);
  }

  OpensslCrypto crypto;
  const std::string content = std::string(70000, 'c') + "client program";
};

TEST_F(PackageCheckTest, ThePublishersFrontIsProvenWithOrWithoutKeyLineBreaks) {
  const std::string front = SignedFront(Header(content));
  for (const std::string& key :
       {PublisherKeys().public_pem, WithoutLineBreaks(PublisherKeys().public_pem)}) {
    // data_offset lands exactly where the signature ends, leaving "zlib data" for the unpacker.
    const auto checked = CheckedPackageFront(crypto, key, front + "zlib data", "kv32.exe");
    ASSERT_TRUE(checked.has_value());
    EXPECT_EQ(checked->header, Header(content));
    EXPECT_EQ(checked->data_offset, front.size());
  }
}

TEST_F(PackageCheckTest, AnyFrontThatIsNotProvenIsRefused) {
  const std::string good = SignedFront(Header(content));
  std::string flipped_header = good;
  // Byte 30 lies inside the header text, which begins after the 10-byte preamble, so the signature
  // no longer covers what is there.
  flipped_header[30] = static_cast<char>(flipped_header[30] ^ 1);  // inside "release"
  std::string flipped_signature = good;
  // Five bytes before the end is inside the signature, the last part of the front.
  flipped_signature[good.size() - 5] = static_cast<char>(flipped_signature[good.size() - 5] ^ 1);
  // A valid signature over another header, spliced onto this header.
  PackageHeader other = Header(content);
  other.release = 6;
  const std::string other_front = SignedFront(other);
  // Takes the preamble and this header's text, then everything after the other header's text: its
  // signature size and signature. Releases 5 and 6 are one digit each, so both texts have the same
  // length and the offsets line up.
  const std::string spliced =
      good.substr(0, 10 + HeaderText(Header(content)).size()) +
      other_front.substr(10 + HeaderText(other).size());
  PackageHeader shell = Header(content);
  shell.target_name = "_shell";
  const std::string key = PublisherKeys().public_pem;
  const struct {
    const char* name;
    std::string front;
    std::string key;
    PackageRefusal why;
  } cases[] = {
      {"no key configured", good, "", PackageRefusal::kNoPublisherKey},
      {"key text without markers", good, WithoutLineBreaks(key).substr(26, 40),
       PackageRefusal::kNoPublisherKey},
      {"another publisher's key", good, StrangerKeys().public_pem,
       PackageRefusal::kForeignSignature},
      {"key on another curve", good, kP384PublicKey, PackageRefusal::kForeignSignature},
      {"signed by another publisher", SignedFront(Header(content), StrangerKeys().private_pem),
       key, PackageRefusal::kForeignSignature},
      {"signed for the other target", SignedFront(shell), key, PackageRefusal::kOtherTarget},
      {"header changed after signing", flipped_header, key, PackageRefusal::kForeignSignature},
      {"signature damaged", flipped_signature, key, PackageRefusal::kForeignSignature},
      {"signature of another header", spliced, key, PackageRefusal::kForeignSignature},
      {"cut front", good.substr(0, good.size() - 1), key, PackageRefusal::kDamagedFront},
      {"not a package of this format", "\x78\x9c" + good, key, PackageRefusal::kDamagedFront},
  };
  for (const auto& c : cases) {
    EXPECT_FALSE(CheckedPackageFront(crypto, c.key, c.front, "kv32.exe").has_value()) << c.name;
    // The run log names the reason each refusal had.
    PackageRefusal why = PackageRefusal::kNone;
    // why starts at kNone, so a refusal that never wrote it would fail the comparison for every
    // case.
    CheckedPackageFront(crypto, c.key, c.front, "kv32.exe", &why);
    EXPECT_EQ(static_cast<int>(why), static_cast<int>(c.why)) << c.name;
  }
}

TEST_F(PackageCheckTest, EachRefusalHasItsOwnWords) {
  const PackageHeader installed = Header(content, 42);
  const PackageHeader older = Header(content, 41);
  // Given both headers, the older-release words name the candidate's release and the installed
  // one.
  EXPECT_EQ(RefusalText(PackageRefusal::kOlderRelease, &installed, &older),
            "release 41 is older than the installed 42");
  EXPECT_EQ(RefusalText(PackageRefusal::kOtherTarget), "signed for another target");
  EXPECT_EQ(RefusalText(PackageRefusal::kForeignSignature), "the signature is not the publisher's");
  EXPECT_EQ(RefusalText(PackageRefusal::kContentDigest), "content digest differs");
  std::set<std::string> texts;
  // Each number from 0 to kDamagedData is turned into a refusal, and the set drops equal texts.
  // Its size therefore reaches the count only when every text is distinct.
  for (int n = 0; n <= static_cast<int>(PackageRefusal::kDamagedData); ++n) {
    texts.insert(RefusalText(static_cast<PackageRefusal>(n)));
  }
  EXPECT_EQ(texts.size(), static_cast<std::size_t>(PackageRefusal::kDamagedData) + 1)
      << "two refusals share their words";
}

TEST_F(PackageCheckTest, FrontBytesAreReadFromAnyPieceSizeAndNoFurther) {
  const std::string front = SignedFront(Header(content));
  const std::string package = front + std::string(5000, 'z');
  // Piece sizes of 1, 7 and more than the whole package give the same bytes: the read stops at
  // kMaxPackageFrontSize, not at the front's end, even though 5000 more bytes follow.
  for (const std::size_t piece : {1u, 7u, 100000u}) {
    StringInput in(package, piece);
    const std::string bytes = ReadFrontBytes(in);
    EXPECT_EQ(bytes, package.substr(0, kMaxPackageFrontSize)) << piece;
  }
  // A file shorter than the cap yields just its 20 bytes; reaching the end of input ends the read
  // without failing.
  StringInput short_package(front.substr(0, 20));
  EXPECT_EQ(ReadFrontBytes(short_package), front.substr(0, 20));
}

TEST_F(PackageCheckTest, OnlyANewerReleaseOrTheSameOneAgainReplacesTheInstalled) {
  const PackageHeader installed = Header(content, 100);
  const std::string other_content = content + "!";
  const struct {
    const char* name;
    std::optional<PackageHeader> installed;
    PackageHeader candidate;
    bool may;
    // Defaults to kNone for the cases that may replace.
    PackageRefusal why = PackageRefusal::kNone;
  } cases[] = {
      {"first installation", std::nullopt, Header(content, 0), true},
      {"newer release", installed, Header(other_content, 101), true},
      {"newer release with the same content", installed, Header(content, 101), true},
      {"same release, same content", installed, Header(content, 100), true},
      {"older release", installed, Header(other_content, 99), false,
       PackageRefusal::kOlderRelease},
      {"older release with the same content", installed, Header(content, 99), false,
       PackageRefusal::kOlderRelease},
      {"same release, other content", installed, Header(other_content, 100), false,
       PackageRefusal::kOtherContent},
      {"same release, same length, other digest", installed,
       [&] {
         // Flipping one bit of digest byte 3 keeps the length, so only the digest tells this
         // content from the installed one at the same release.
         PackageHeader h = Header(content, 100);
         h.sha256[3] = static_cast<char>(h.sha256[3] ^ 1);
         return h;
       }(),
       false, PackageRefusal::kOtherContent},
      {"release 0 after the largest", Header(content, UINT64_MAX), Header(other_content, 0),
       false, PackageRefusal::kOlderRelease},
  };
  for (const auto& c : cases) {
    // Both questions are asked of every case; in this table MayReplaceInstalled is true exactly
    // where ReplaceRefusal gives kNone. Release 0 after UINT64_MAX counts as older and never wraps
    // round to newer.
    EXPECT_EQ(MayReplaceInstalled(c.installed, c.candidate), c.may) << c.name;
    EXPECT_EQ(ReplaceRefusal(c.installed, c.candidate), c.why) << c.name;
  }
}

TEST_F(PackageCheckTest, ContentMustMatchTheHeadersLengthAndDigest) {
  const PackageHeader header = Header(content);
  std::string flipped = content;
  // Same length as the content with one byte changed, so only the digest can catch it.
  flipped[5] = 'x';
  const struct {
    const char* name;
    std::string unpacked;
    bool matches;
    PackageRefusal why;
  } cases[] = {
      {"the content", content, true, PackageRefusal::kNone},
      {"one byte more", content + "!", false, PackageRefusal::kContentLength},
      {"one byte less", content.substr(1), false, PackageRefusal::kContentLength},
      {"same length, other bytes", flipped, false, PackageRefusal::kContentDigest},
      {"empty", "", false, PackageRefusal::kContentLength},
  };
  for (const auto& c : cases) {
    // A fresh input for each call, since reading consumes it.
    StringInput in(c.unpacked);
    EXPECT_EQ(ContentMatchesHeader(crypto, in, header), c.matches) << c.name;
    StringInput again(c.unpacked);
    // Starts at kForeignSignature, which no content check gives, so kNone afterwards shows the
    // function wrote its answer.
    PackageRefusal why = PackageRefusal::kForeignSignature;
    ContentMatchesHeader(crypto, again, header, &why);
    EXPECT_EQ(why, c.why) << c.name;
  }
  StringInput empty("");
  // An empty file matches a header for empty content; above, empty input is refused only through
  // the length.
  EXPECT_TRUE(ContentMatchesHeader(crypto, empty, Header(""))) << "an empty file, signed as such";
}

// No zlib stream of L bytes, however it was made, is longer than the bound
// a download is held to; incompressible data at every level comes closest.
TEST(LongestZlibStream, HoldsEveryStreamZlibMakes) {
  // A fixed seed makes the random bytes, and so the packed sizes, the same on every run.
  std::mt19937 random(7);
  for (const std::size_t size : {0u, 1u, 100u, 16383u, 16384u, 65535u, 65536u, 300001u}) {
    std::string data(size, '\0');
    for (char& c : data) c = static_cast<char>(random());
    for (int level = 0; level <= 9; ++level) {
      // compressBound gives room for the worst case; compress2 then sets packed to the size it
      // used.
      uLongf packed = compressBound(static_cast<uLong>(size));
      std::string out(packed, '\0');
      ASSERT_EQ(compress2(reinterpret_cast<Bytef*>(out.data()), &packed,
                          reinterpret_cast<const Bytef*>(data.data()), static_cast<uLong>(size),
                          level),
                Z_OK);
      // Cast to signed because LongestZlibStream returns std::int64_t.
      EXPECT_LE(static_cast<std::int64_t>(packed), LongestZlibStream(size))
          << size << " bytes at level " << level;
    }
  }
  // Not a bound in name only: a few hundred bytes over L for 64 kB.
  EXPECT_LT(LongestZlibStream(65536), 65536 + 65536 / 4);
}

TEST(LongestZlibStream, HugeSignedLengthsSaturateInsteadOfWrapping) {
  constexpr std::int64_t kLargest = std::numeric_limits<std::int64_t>::max();
  // Past the range of std::int64_t the bound stays at the largest value instead of wrapping to a
  // small or negative one.
  EXPECT_EQ(LongestZlibStream(kMaxUnpackedLength), kLargest);
  // Saturation already begins just above half of kMaxUnpackedLength, while at half the bound is
  // still a real number larger than its input.
  EXPECT_EQ(LongestZlibStream(kMaxUnpackedLength / 2 + 1), kLargest);
  EXPECT_GT(LongestZlibStream(kMaxUnpackedLength / 2),
            static_cast<std::int64_t>(kMaxUnpackedLength / 2));
}

}  // namespace
}  // namespace kv
