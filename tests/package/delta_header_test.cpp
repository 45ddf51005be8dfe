/*
 * Checks the delta header's text form and the binary front that frames it. The text is eight lines
 * in fixed order, and the parser accepts only text written exactly as DeltaHeaderText writes it,
 * so a signature over that text pins every field. A front is the magic "KVDLT1\r\n", a two-byte
 * header size, the header text, a two-byte signature size and the signature, after which the patch
 * data begins. Further tests keep delta fronts and full-package fronts from being taken for each
 * other, and they derive the package header that a delta's result stands for.
 */
#include "package/delta_header.h"

#include <gtest/gtest.h>

#include <string>

namespace kv {
namespace {

// Digests are held as 32 raw bytes, and the text writes them as 64 lowercase hex digits. So 32
// bytes of 0x11 become 64 '1' characters, and 0xab bytes become "ab" repeated 32 times.
DeltaHeader SampleDelta() {
  DeltaHeader header;
  header.target_name = "kv32.exe";
  header.from_release = 1765930000;
  header.from_sha256 = std::string(32, '\x11');
  header.release = 1765990000;
  header.length = 600000;
  header.sha256 = std::string(32, '\xab');
  header.method = "zstd-patch-from";
  return header;
}

// Each is 64 hex digits, the length a SHA-256 digest takes in the text.
const std::string kOld(64, '1');
const std::string kNew(64, 'a');

// Writes the eight header lines in the writer's order with each field taken verbatim, so a case
// can spoil one field and keep the rest well formed.
std::string Text(const std::string& version, const std::string& target, const std::string& from,
                 const std::string& from_sha, const std::string& release,
                 const std::string& length, const std::string& sha, const std::string& method) {
  return "kvdelta " + version + "\ntarget " + target + "\nfrom-release " + from +
         "\nfrom-sha256 " + from_sha + "\nrelease " + release + "\nlength " + length +
         "\nsha256 " + sha + "\nmethod " + method + "\n";
}

TEST(DeltaHeaderTest, TextIsTheEightLinesAndParsesBack) {
  std::string new_hex;
  for (int i = 0; i < 32; ++i) new_hex += "ab";
  const std::string text = Text("1", "kv32.exe", "1765930000", std::string(64, '1'), "1765990000",
                                "600000", new_hex, "zstd-patch-from");
  EXPECT_EQ(DeltaHeaderText(SampleDelta()), text);
  EXPECT_EQ(ParseDeltaHeaderText(text), SampleDelta());
  DeltaHeader extreme = SampleDelta();
  extreme.target_name = "_shell";
  // The new release must exceed the starting one, so UINT64_MAX - 1 to UINT64_MAX is the highest
  // pair, and 0 to 1 with length 0 is the lowest.
  extreme.from_release = UINT64_MAX - 1;
  extreme.release = UINT64_MAX;
  extreme.length = kMaxUnpackedLength;
  EXPECT_EQ(ParseDeltaHeaderText(DeltaHeaderText(extreme)), extreme);
  extreme.from_release = 0;
  extreme.release = 1;
  extreme.length = 0;
  EXPECT_EQ(ParseDeltaHeaderText(DeltaHeaderText(extreme)), extreme);
}

TEST(DeltaHeaderTest, AnyTextNotWrittenExactlyAsTheWriterDoesIsRefused) {
  const std::string method = "zstd-patch-from";
  // The unchanged text parses, so each case below fails only through its one change.
  ASSERT_TRUE(
      ParseDeltaHeaderText(Text("1", "kv32.exe", "7", kOld, "8", "9", kNew, method)).has_value());
  const std::string good = Text("1", "kv32.exe", "7", kOld, "8", "9", kNew, method);
  // Numbers may have no leading zero or sign, and they must fit. 18446744073709551616 is 2 to the
  // 64th, and 9223372036854775808 is 2 to the 63rd, one past the largest signed 64-bit size.
  // Digests must be lowercase hex, and the method must match case exactly.
  const struct {
    const char* name;
    std::string text;
  } cases[] = {
      {"empty", ""},
      {"a full package's header",
       "kvpackage 2\ntarget kv32.exe\nrelease 8\nlength 9\nsha256 " + kNew + "\n"},
      {"later format version", Text("2", "kv32.exe", "7", kOld, "8", "9", kNew, method)},
      {"target with a slash", Text("1", "../kv32.exe", "7", kOld, "8", "9", kNew, method)},
      {"empty target", Text("1", "", "7", kOld, "8", "9", kNew, method)},
      {"starting release with a leading zero",
       Text("1", "kv32.exe", "07", kOld, "8", "9", kNew, method)},
      {"starting release past 64 bits",
       Text("1", "kv32.exe", "18446744073709551616", kOld, "8", "9", kNew, method)},
      {"starting digest in upper case",
       Text("1", "kv32.exe", "7", std::string(64, 'A'), "8", "9", kNew, method)},
      {"starting digest too short", Text("1", "kv32.exe", "7", kOld.substr(1), "8", "9", kNew,
                                         method)},
      {"new release equal to the starting one",
       Text("1", "kv32.exe", "7", kOld, "7", "9", kNew, method)},
      {"new release below the starting one",
       Text("1", "kv32.exe", "7", kOld, "6", "9", kNew, method)},
      {"new release with a sign", Text("1", "kv32.exe", "7", kOld, "+8", "9", kNew, method)},
      {"length past a signed 64-bit size",
       Text("1", "kv32.exe", "7", kOld, "8", "9223372036854775808", kNew, method)},
      {"digest not hex", Text("1", "kv32.exe", "7", kOld, "8", "9", std::string(64, 'g'), method)},
      {"unknown method", Text("1", "kv32.exe", "7", kOld, "8", "9", kNew, "bsdiff")},
      {"method in upper case", Text("1", "kv32.exe", "7", kOld, "8", "9", kNew, "ZSTD-PATCH-FROM")},
      {"no method line", good.substr(0, good.find("method "))},
      {"lines out of order",
       "kvdelta 1\ntarget kv32.exe\nrelease 8\nfrom-release 7\nfrom-sha256 " + kOld +
           "\nlength 9\nsha256 " + kNew + "\nmethod " + method + "\n"},
      {"carriage returns", [&] {
         std::string text = good;
         // Each '\r' goes before a '\n'. The insertion moves that '\n' to at + 1, so the next
         // search starts at at + 2.
         for (std::size_t at = text.find('\n'); at != std::string::npos;
              at = text.find('\n', at + 2)) {
           text.insert(at, 1, '\r');
         }
         return text;
       }()},
      {"last line feed missing", good.substr(0, good.size() - 1)},
      {"a line more", good + "note x\n"},
  };
  for (const auto& c : cases) {
    EXPECT_FALSE(ParseDeltaHeaderText(c.text).has_value()) << c.name;
  }
}

TEST(DeltaHeaderTest, FrontGivesHeaderSignatureAndWhereThePatchBegins) {
  const std::string text = DeltaHeaderText(SampleDelta());
  const std::string signature(71, '\x30');
  const std::string front = DeltaFrontBytes(text, signature);
  const auto read = ReadDeltaFront(front + "patch stream");
  ASSERT_TRUE(read.has_value());
  EXPECT_EQ(read->header_text, text);
  EXPECT_EQ(read->header, SampleDelta());
  EXPECT_EQ(read->signature, signature);
  EXPECT_EQ(read->data_offset, front.size());
  // The magic takes the first 8 bytes and ends in a carriage return and a line feed.
  EXPECT_EQ(front.substr(0, 8), "KVDLT1\r\n");
  EXPECT_TRUE(StartsAsDelta(front));
  // The largest front fits the read size.
  DeltaHeader largest = SampleDelta();
  largest.target_name = std::string(64, 't');
  largest.from_release = UINT64_MAX - 1;
  largest.release = UINT64_MAX;
  largest.length = kMaxUnpackedLength;
  // Even with a 64-character target, the widest numbers and a signature of kMaxSignatureSize, the
  // front fits in kMaxDeltaFrontSize. So reading that many bytes always takes in the whole front.
  const std::string big = DeltaFrontBytes(DeltaHeaderText(largest), std::string(kMaxSignatureSize, 's'));
  EXPECT_LE(big.size(), kMaxDeltaFrontSize);
  EXPECT_TRUE(ReadDeltaFront(big).has_value());
}

TEST(DeltaHeaderTest, NeitherKindOfFrontIsTakenForTheOther) {
  const std::string signature(70, 'S');
  PackageHeader full;
  full.target_name = "kv32.exe";
  full.release = 8;
  full.length = 9;
  full.sha256 = std::string(32, '\xaa');
  // Both fronts share one signature, so only the magic and the header text tell them apart.
  const std::string package_front = PackageFrontBytes(HeaderText(full), signature);
  const std::string delta_text = DeltaHeaderText(SampleDelta());
  const std::string delta_front = DeltaFrontBytes(delta_text, signature);
  EXPECT_FALSE(ReadDeltaFront(package_front).has_value());
  EXPECT_FALSE(StartsAsDelta(package_front));
  EXPECT_FALSE(ReadPackageFront(delta_front).has_value());
  // Nor a header of one kind under the other's magic.
  EXPECT_FALSE(ReadDeltaFront(DeltaFrontBytes(HeaderText(full), signature)).has_value());
  EXPECT_FALSE(ReadPackageFront(PackageFrontBytes(delta_text, signature)).has_value());
}

TEST(DeltaHeaderTest, MalformedFrontsAreRefused) {
  const std::string text = DeltaHeaderText(SampleDelta());
  const std::string good = DeltaFrontBytes(text, std::string(70, 'S'));
  // Overwrites bytes at an offset with the same number of bytes, so the front keeps its length.
  auto with_bytes = [&](std::size_t at, std::string bytes) {
    std::string out = good;
    out.replace(at, bytes.size(), bytes);
    return out;
  };
  // The magic takes 8 bytes and the header size 2, so the header text starts at offset 10 and the
  // signature size follows it.
  const std::size_t signature_size_at = 10 + text.size();
  // Offset 18 is byte 8 of the header text, the version digit after "kvdelta ". Writing "2" there
  // makes the text claim version 2, so it fails to parse.
  const struct {
    const char* name;
    std::string bytes;
  } cases[] = {
      {"empty", ""},
      {"magic only", "KVDLT1\r\n"},
      {"magic with line feeds only", "KVDLT1\n\n" + good.substr(8)},
      {"cut inside the header", good.substr(0, 40)},
      {"cut inside the signature", good.substr(0, good.size() - 1)},
      {"header size zero", with_bytes(8, std::string(2, '\0'))},
      {"header size past the limit", with_bytes(8, "\x02\x01")},
      {"signature size zero", with_bytes(signature_size_at, std::string(2, '\0'))},
      {"signature size past the limit", with_bytes(signature_size_at, "\x01\x01")},
      {"header text that does not parse", with_bytes(18, "2")},
  };
  for (const auto& c : cases) {
    EXPECT_FALSE(ReadDeltaFront(c.bytes).has_value()) << c.name;
  }
}

TEST(DeltaHeaderTest, TheMadeFileIsDescribedAsTheFullPackageOfItsRelease) {
  // Only the target, release, length and digest carry over; the starting release and digest belong
  // to the delta alone.
  const PackageHeader made = ResultingPackageHeader(SampleDelta());
  EXPECT_EQ(made.target_name, "kv32.exe");
  EXPECT_EQ(made.release, 1765990000u);
  EXPECT_EQ(made.length, 600000u);
  EXPECT_EQ(made.sha256, std::string(32, '\xab'));
}

TEST(DeltaHeaderTest, KeptCopyStandsForItsOwnReleaseOrTheOneItsDeltaMade) {
  PackageHeader full;
  full.target_name = "_shell";
  full.release = 1765930000;
  full.length = 42;
  full.sha256 = std::string(32, '\x22');
  const std::string signature(70, '\x30');
  const std::string package = PackageFrontBytes(HeaderText(full), signature) + "zlib data";
  const std::string delta =
      DeltaFrontBytes(DeltaHeaderText(SampleDelta()), signature) + "zstd frame";
  // A kept package copy stands for its own header, and a kept delta stands for the package its
  // result would be. Unreadable or cut bytes give no header.
  EXPECT_EQ(KeptCopyHeader(package), full);
  EXPECT_EQ(KeptCopyHeader(delta), ResultingPackageHeader(SampleDelta()));
  EXPECT_FALSE(KeptCopyHeader("not a package").has_value());
  EXPECT_FALSE(KeptCopyHeader(delta.substr(0, 30)).has_value());
}

}  // namespace
}  // namespace kv
