/*
 * Tests the package header in two layers. The first is a fixed five-line text (format version,
 * target, release, length, lower-case hex SHA-256), written by HeaderText and read back by
 * ParseHeaderText, which refuses any text that differs from what the writer would produce. The
 * second is the binary front that wraps it: an 8-byte magic, a two-byte header size, the header
 * text, then a two-byte signature size and the signature. PackageFrontBytes writes the front, and
 * ReadPackageFront splits it and reports where the compressed data begins. The largest front the
 * limits allow must fit in kMaxPackageFrontSize, the amount read from a file.
 */
#include "package/package_header.h"

#include <gtest/gtest.h>

#include <string>

namespace kv {
namespace {

// The digest is 32 bytes, 0x01 followed by 31 bytes of 0xab; kSampleText spells it as "01" plus
// "ab" 31 times.
PackageHeader SampleHeader() {
  PackageHeader header;
  header.target_name = "kv32.exe";
  header.release = 1765930000;
  header.length = 600000;
  header.sha256 = std::string(32, '\xab');
  header.sha256[0] = '\x01';
  return header;
}

std::string Repeat(const std::string& piece, int times) {
  std::string out;
  for (int i = 0; i < times; ++i) out += piece;
  return out;
}

const std::string kSampleText = "kvpackage 2\ntarget kv32.exe\nrelease 1765930000\nlength 600000\n"
                                "sha256 01" + Repeat("ab", 31) + "\n";

TEST(PackageHeaderTest, TextIsTheFiveLinesAndParsesBack) {
  EXPECT_EQ(HeaderText(SampleHeader()), kSampleText);
  EXPECT_EQ(ParseHeaderText(kSampleText), SampleHeader());
  // The extremes of the numbers survive the round trip.
  PackageHeader extreme = SampleHeader();
  extreme.target_name = "_shell";
  // UINT64_MAX and kMaxUnpackedLength must print and parse without loss, and so must 0.
  extreme.release = UINT64_MAX;
  extreme.length = kMaxUnpackedLength;
  EXPECT_EQ(ParseHeaderText(HeaderText(extreme)), extreme);
  extreme.release = 0;
  extreme.length = 0;
  EXPECT_EQ(ParseHeaderText(HeaderText(extreme)), extreme);
}

TEST(PackageHeaderTest, AnyTextNotWrittenExactlyAsTheWriterDoesIsRefused) {
  const std::string hex(64, 'a');
  auto text = [&](const std::string& version, const std::string& target,
                  const std::string& release, const std::string& length, const std::string& sha) {
    return "kvpackage " + version + "\ntarget " + target + "\nrelease " + release + "\nlength " +
           length + "\nsha256 " + sha + "\n";
  };
  // The base text parses, so each refused case below fails only through its one change.
  ASSERT_TRUE(ParseHeaderText(text("2", "kv32.exe", "7", "9", hex)).has_value());
  // The valid text with the blank after `key` turned into a tab.
  auto tab_after = [&](const std::string& key) {
    std::string tabbed = text("2", "kv32.exe", "7", "9", hex);
    // Replaces the blank that follows the key's first occurrence with a tab.
    tabbed[tabbed.find(key + " ") + key.size()] = '\t';
    return tabbed;
  };
  const struct {
    const char* name;
    std::string text;
  } cases[] = {
      {"empty", ""},
      {"old format version", text("1", "kv32.exe", "7", "9", hex)},
      {"later format version", text("3", "kv32.exe", "7", "9", hex)},
      {"empty target", text("2", "", "7", "9", hex)},
      {"target with a slash", text("2", "../kv32.exe", "7", "9", hex)},
      {"target with a blank", text("2", "kv32 exe", "7", "9", hex)},
      {"target too long", text("2", std::string(65, 'k'), "7", "9", hex)},
      {"release with a sign", text("2", "kv32.exe", "+7", "9", hex)},
      {"release with a leading zero", text("2", "kv32.exe", "07", "9", hex)},
      {"release past 64 bits", text("2", "kv32.exe", "18446744073709551616", "9", hex)},
      {"release empty", text("2", "kv32.exe", "", "9", hex)},
      {"length past a signed 64-bit size", text("2", "kv32.exe", "7", "9223372036854775808", hex)},
      {"length negative", text("2", "kv32.exe", "7", "-1", hex)},
      {"digest in upper case", text("2", "kv32.exe", "7", "9", std::string(64, 'A'))},
      {"digest too short", text("2", "kv32.exe", "7", "9", hex.substr(2))},
      {"digest not hex", text("2", "kv32.exe", "7", "9", std::string(64, 'g'))},
      {"carriage returns", "kvpackage 2\r\ntarget kv32.exe\r\nrelease 7\r\nlength 9\r\nsha256 " +
                               hex + "\r\n"},
      {"two blanks after a key", "kvpackage  2\ntarget kv32.exe\nrelease 7\nlength 9\nsha256 " +
                                     hex + "\n"},
      {"tab after the version key", tab_after("kvpackage")},
      {"tab after the target key", tab_after("target")},
      {"tab after the release key", tab_after("release")},
      {"tab after the length key", tab_after("length")},
      {"tab after the digest key", tab_after("sha256")},
      {"lines out of order", "kvpackage 2\nrelease 7\ntarget kv32.exe\nlength 9\nsha256 " + hex +
                                 "\n"},
      {"last line feed missing", text("2", "kv32.exe", "7", "9", hex).substr(0, 95)},
      {"a line more", text("2", "kv32.exe", "7", "9", hex) + "note x\n"},
  };
  for (const auto& c : cases) {
    EXPECT_FALSE(ParseHeaderText(c.text).has_value()) << c.name;
  }
}

TEST(PackageHeaderTest, FrontGivesHeaderSignatureAndWhereTheDataBegins) {
  // The reader does not check the signature, so any 71 bytes do.
  const std::string signature(71, '\x30');
  const std::string front = PackageFrontBytes(kSampleText, signature);
  const auto read = ReadPackageFront(front + "zlib data follows");
  ASSERT_TRUE(read.has_value());
  EXPECT_EQ(read->header_text, kSampleText);
  EXPECT_EQ(read->header, SampleHeader());
  EXPECT_EQ(read->signature, signature);
  EXPECT_EQ(read->data_offset, front.size());
  // After the magic comes the header size as two big-endian bytes; kSampleText is 133 bytes, so
  // these are 0 and 133.
  EXPECT_EQ(front.substr(0, 10), std::string("KVPKG2\r\n\x00", 9) + static_cast<char>(
                                     kSampleText.size()));
  // The bytes right up to the data are enough.
  EXPECT_TRUE(ReadPackageFront(front).has_value());
}

TEST(PackageHeaderTest, MalformedFrontsAreRefused) {
  const std::string signature(70, 'S');
  const std::string good = PackageFrontBytes(kSampleText, signature);
  // Copies the good front with one byte changed.
  auto with_byte = [&](std::size_t at, char value) {
    std::string bytes = good;
    bytes[at] = value;
    return bytes;
  };
  // 8 bytes of magic plus 2 of header size.
  const std::size_t header_at = 10;
  const std::size_t signature_size_at = header_at + kSampleText.size();
  // Setting the header size's high byte to 2 claims 2×256+133 = 645 bytes, past the limit. A high
  // byte of 1 on the signature size claims 256+70 = 326 bytes. Byte 10 of the header text is the
  // version digit, so writing '1' there makes it "kvpackage 1".
  const struct {
    const char* name;
    std::string bytes;
  } cases[] = {
      {"empty", ""},
      {"a bare zlib stream (the old format)", std::string("\x78\x9c\x01\x02\x03", 5) + good},
      {"magic only", "KVPKG2\r\n"},
      {"magic with line feeds only", "KVPKG2\n\n" + good.substr(8)},
      {"cut inside the header", good.substr(0, header_at + 20)},
      {"cut inside the signature", good.substr(0, good.size() - 1)},
      {"header size zero", with_byte(9, 0).replace(8, 1, 1, '\0')},
      {"header size past the limit", with_byte(8, 0x02)},
      {"signature size zero",
       with_byte(signature_size_at, 0).replace(signature_size_at + 1, 1, 1, '\0')},
      {"signature size past the limit", with_byte(signature_size_at, 0x01)},
      {"header text that does not parse", with_byte(header_at + 10, '1')},
  };
  for (const auto& c : cases) {
    EXPECT_FALSE(ReadPackageFront(c.bytes).has_value()) << c.name;
  }
}

// Each field at its widest: a 64-character target (65 is refused), the largest release and length,
// and a signature of kMaxSignatureSize bytes.
TEST(PackageHeaderTest, LargestFrontFitsTheReadSize) {
  PackageHeader header = SampleHeader();
  header.target_name = std::string(64, 't');
  header.release = UINT64_MAX;
  header.length = kMaxUnpackedLength;
  const std::string front = PackageFrontBytes(HeaderText(header), std::string(kMaxSignatureSize, 's'));
  ASSERT_LE(front.size(), kMaxPackageFrontSize);
  EXPECT_TRUE(ReadPackageFront(front).has_value());
}

}  // namespace
}  // namespace kv
