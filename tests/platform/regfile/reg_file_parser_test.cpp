/*
 * Checks ParseRegFile against small registry export texts, with each test building a file from a
 * header plus section and value lines and then asking the parsed contents for keys or values.
 * Lookup goes through Values for one root and key, and the parameterised table pairs each value
 * notation with the registry type and raw bytes it must yield. The tests cover value notations,
 * case-insensitive matching, parent keys, deletions and later overrides, skipped lines, accepted
 * headers, and the older eight-bit text form.
 */
#include "platform/regfile/reg_file_parser.h"

#include <gtest/gtest.h>

#include <string>

#include "support/quoted_text.h"

namespace kv {
namespace {

constexpr const char* kHeader = "Windows Registry Editor Version 5.00\r\n\r\n";
// Key path under HKEY_CURRENT_USER that Lookup searches unless told otherwise.
constexpr const char* kGeneral = "Software\\QVD\\KORVANDEL\\General";

// Each int is narrowed to one char, so 0xef keeps its bit pattern as a byte even where char is
// signed.
std::string Bytes(std::initializer_list<int> values) {
  std::string out;
  for (int v : values) out.push_back(static_cast<char>(v));
  return out;
}

// The value `name` of the General key, or nothing.
std::optional<RegFileValue> Lookup(const std::string& file, const std::string& name,
                                   const char* key = kGeneral) {
  const RegFileValues values = ParseRegFile(file).Values(RegistryRoot::kCurrentUser, key);
  const auto it = values.find(name);
  if (it == values.end()) return std::nullopt;
  return it->second;
}

// line is one value line of the file; data is the exact stored bytes, with text types ending in
// the NUL the parser appends.
struct ValueCase {
  const char* line;
  std::uint32_t type;
  std::string data;
};

// Lets gtest name a failing case by its quoted value line rather than by raw struct bytes.
void PrintTo(const ValueCase& c, std::ostream* os) { PrintQuoted(c.line, os); }

class ParseRegFileReadsValue : public ::testing::TestWithParam<ValueCase> {};

// Every case sits under one General section with CRLF endings, so only the value line differs
// between cases.
TEST_P(ParseRegFileReadsValue, OfEachNotation) {
  const std::string file =
      std::string(kHeader) + "[HKEY_CURRENT_USER\\" + kGeneral + "]\r\n" + GetParam().line + "\r\n";
  const auto value = Lookup(file, "v");
  ASSERT_TRUE(value) << GetParam().line;
  EXPECT_EQ(value->type, GetParam().type) << GetParam().line;
  EXPECT_EQ(value->data, GetParam().data) << GetParam().line;
}

// Text data gains one trailing NUL (26 path characters give 27 bytes), dword accepts fewer than
// eight digits and stores little-endian (DEADbeef becomes ef,be,ad,de), and hex(2) and hex(1) read
// byte pairs as little-endian UTF-16 units, so 25,00 yields the '%'.
INSTANTIATE_TEST_SUITE_P(
    Table, ParseRegFileReadsValue,
    ::testing::Values(
        ValueCase{R"("v"="C:\\Program Files\\KORVANDEL")", kRegSz,
                  std::string("C:\\Program Files\\KORVANDEL\0", 27)},
        ValueCase{R"("v"="say \"hi\"")", kRegSz, std::string("say \"hi\"\0", 9)},
        // A lone backslash that escapes nothing stays as written.
        ValueCase{R"("v"="C:\Apps")", kRegSz, std::string("C:\\Apps\0", 8)},
        ValueCase{R"("v"="")", kRegSz, std::string("\0", 1)},
        ValueCase{R"("V" = "spaced")", kRegSz, std::string("spaced\0", 7)},
        ValueCase{"\"v\"=dword:00000001", kRegDword, Bytes({1, 0, 0, 0})},
        ValueCase{"\"v\"=dword:0000001", kRegDword, Bytes({1, 0, 0, 0})},
        ValueCase{"\"v\"=DWORD:DEADbeef ; note", kRegDword, Bytes({0xef, 0xbe, 0xad, 0xde})},
        ValueCase{"\"v\"=hex:01,ff,0A", kRegBinary, Bytes({1, 0xff, 0x0a})},
        ValueCase{"\"v\"=hex:", kRegBinary, ""},
        ValueCase{"\"v\"=hex(2):25,00,41,00,00,00", kRegExpandSz, std::string("%A\0", 3)},
        // hex(1) keeps NUL characters inside the text.
        ValueCase{"\"v\"=hex(1):41,00,00,00,42,00,00,00", kRegSz, std::string("A\0B\0", 4)},
        ValueCase{"\"v\"=hex(7):61,00,00,00,62,00,00,00,00,00", kRegMultiSz,
                  std::string("a\0b\0\0", 5)},
        // Non-ASCII and a surrogate pair become UTF-8.
        ValueCase{"\"v\"=hex(1):fc,00,22,21,3d,d8,00,de,00,00", kRegSz,
                  "\xC3\xBC\xE2\x84\xA2\xF0\x9F\x98\x80" + std::string(1, '\0')},
        ValueCase{"\"v\"=hex(b):01,00,00,00,00,00,00,00", kRegQword,
                  Bytes({1, 0, 0, 0, 0, 0, 0, 0})},
        ValueCase{"\"v\"=hex(2):43,00,3a,00,5c,00,\\\r\n  41,00,00,00", kRegExpandSz,
                  std::string("C:\\A\0", 5)},
        // Several continued lines, blanks before the backslash, and a
        // continuation that meets the end of the file.
        ValueCase{"\"v\"=hex:01, \\\n  02,\t\\\r\n\t03,\\\n04", kRegBinary,
                  Bytes({1, 2, 3, 4})},
        ValueCase{"\"v\"=hex:0a,0b,\\", kRegBinary, Bytes({0x0a, 0x0b})}));

// The short root name HKCU is accepted, and "@" is stored under the empty name.
TEST(ParseRegFile, ReadsTheDefaultValueAsTheEmptyName) {
  const auto value = Lookup(std::string(kHeader) +
                                "[HKCU\\Software\\QVD\\KORVANDEL\\General]\n"
                                "@=\"standard\"\n",
                            "");
  ASSERT_TRUE(value);
  EXPECT_EQ(value->data, std::string("standard\0", 9));
}

// The section header differs in case from kGeneral and the lookup name differs from APPPATH, yet
// both are found.
TEST(ParseRegFile, MatchesKeysAndValueNamesWithoutRegardToCase) {
  const std::string file = std::string(kHeader) +
                           "[hkey_current_user\\SOFTWARE\\qvd\\Korvandel\\GENERAL]\n"
                           "\"APPPATH\"=\"D:\\\\K\"\n";
  EXPECT_TRUE(ParseRegFile(file).HasKey(RegistryRoot::kCurrentUser, kGeneral));
  EXPECT_TRUE(Lookup(file, "apppath"));
}

// Listing a key implies its ancestors as whole path components, with a trailing backslash
// tolerated, while a partial component such as KORV or Gen names no key and the other root stays
// empty.
TEST(ParseRegFile, KnowsTheParentsOfAListedKeyButNotItsSiblings) {
  const RegFileContents contents = ParseRegFile(
      std::string(kHeader) + "[HKEY_CURRENT_USER\\Software\\QVD\\KORVANDEL\\General]\n");
  EXPECT_TRUE(contents.HasKey(RegistryRoot::kCurrentUser, "Software\\QVD"));
  EXPECT_TRUE(contents.HasKey(RegistryRoot::kCurrentUser, "Software\\QVD\\KORVANDEL\\"));
  EXPECT_FALSE(contents.HasKey(RegistryRoot::kCurrentUser, "Software\\QVD\\KORV"));
  EXPECT_FALSE(contents.HasKey(RegistryRoot::kCurrentUser, "Software\\QVD\\KORVANDEL\\Gen"));
  EXPECT_FALSE(contents.HasKey(RegistryRoot::kLocalMachine, "Software\\QVD"));
}

// Reopening General merges with its earlier lines: "a" survives, "b"=- removes "b", and "c" takes
// the later text. Because listed keys imply their parents, Old being absent shows that deleting it
// also took away Deep.
TEST(ParseRegFile, HonoursKeyAndValueDeletionsAndLaterLines) {
  const std::string file = std::string(kHeader) +
                           "[HKEY_CURRENT_USER\\Software\\QVD\\KORVANDEL\\General]\n"
                           "\"a\"=\"1\"\n\"b\"=\"2\"\n\"c\"=\"3\"\n"
                           "[HKEY_CURRENT_USER\\Software\\QVD\\KORVANDEL\\Old\\Deep]\n"
                           "[-HKEY_CURRENT_USER\\Software\\QVD\\KORVANDEL\\Old]\n"
                           "[HKEY_CURRENT_USER\\Software\\QVD\\KORVANDEL\\General]\n"
                           "\"b\"=-\n\"c\"=\"three\"\n";
  EXPECT_TRUE(Lookup(file, "a"));
  EXPECT_FALSE(Lookup(file, "b"));
  EXPECT_EQ(Lookup(file, "c")->data, std::string("three\0", 6));
  EXPECT_FALSE(
      ParseRegFile(file).HasKey(RegistryRoot::kCurrentUser, "Software\\QVD\\KORVANDEL\\Old"));
}

// "c" has nine hex digits and "d" holds a non-hex pair, so both are dropped, and the unknown root
// leaves no current key, so "f" does not fall into General.
TEST(ParseRegFile, SkipsCommentsAndLinesItCannotRead) {
  const std::string file = std::string(kHeader) +
                           "; a comment\n"
                           "[HKEY_CURRENT_USER\\Software\\QVD\\KORVANDEL\\General]\n"
                           "  ; \"a\"=\"commented out\"\n"
                           "\"b\"=\"unterminated\n"
                           "\"c\"=dword:123456789\n"
                           "\"d\"=hex:1,zz\n"
                           "\"e\"=\"fine\"\n"
                           "[HKEY_NOWHERE\\Software]\n"
                           "\"f\"=\"lost\"\n";
  for (const char* name : {"a", "b", "c", "d", "f"}) EXPECT_FALSE(Lookup(file, name)) << name;
  EXPECT_TRUE(Lookup(file, "e"));
}

// Only the version 5.00 line and REGEDIT4 are accepted; without one of them even a well-formed
// section yields no keys.
TEST(ParseRegFile, HoldsNoKeysWithoutAKnownHeader) {
  for (const std::string header : {"", "Windows Registry Editor Version 4.00\n", "REGEDIT5\n",
                                   "[HKEY_CURRENT_USER\\Software]\n"}) {
    const RegFileContents contents =
        ParseRegFile(header + "[HKEY_CURRENT_USER\\Software\\QVD\\KORVANDEL\\General]\n");
    EXPECT_TRUE(contents.empty()) << header;
  }
}

// Under REGEDIT4 each hex(2) byte is one character, so 25,41,25,00 gives "%A%" plus the NUL rather
// than UTF-16 units.
TEST(ParseRegFile, ReadsHexTextAsEightBitInTheOlderForm) {
  const auto value = Lookup(
      "REGEDIT4\n\n[HKEY_CURRENT_USER\\Software\\QVD\\KORVANDEL\\General]\n"
      "\"v\"=hex(2):25,41,25,00\n",
      "v");
  ASSERT_TRUE(value);
  EXPECT_EQ(value->data, std::string("%A%\0", 4));
}

}  // namespace
}  // namespace kv
