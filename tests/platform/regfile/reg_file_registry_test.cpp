/*
 * Exercises RegFileRegistry and CommonRegistry reading settings from one registry file in a temp
 * folder, including a missing file, value types, encodings, length limits and key handles. The
 * fixture models a run as a fresh RegFileRegistry over the file with a CommonRegistry built over
 * it, because a registry reads its file once and keeps that view. Tests that rewrite the file
 * therefore call WriteFile or NewRun before expecting new settings. DefaultRegistryFilePath is
 * checked separately against environment variables.
 */
#include "platform/regfile/reg_file_registry.h"

#include <gtest/gtest.h>

#include <filesystem>
#include <optional>
#include <string>

#include "settings/common_registry.h"
#include "common/run_time_error.h"
#include "support/error_number.h"
#include "support/quoted_text.h"
#include "support/temp_folder.h"

namespace kv {
namespace {

constexpr const char* kDefaultPath = "C:\\Program Files\\KORVANDEL";

// Starts with the FF FE byte-order mark, then writes each UTF-16 unit low byte first.
std::string Utf16Le(const std::u16string& text) {
  std::string out = "\xFF\xFE";
  for (char16_t c : text) {
    out.push_back(static_cast<char>(c & 0xFF));
    out.push_back(static_cast<char>(c >> 8));
  }
  return out;
}

// The settings reader over a registry file in a temp folder.
class RegFileSettingsTest : public ::testing::Test {
 protected:
  // A write starts a new run: the registry reads its file once.
  void WriteFile(const std::string& bytes) {
    folder.Write("registry.reg", bytes);
    NewRun();
  }

  // settings_store was constructed from *registry_store, so it is torn down before emplace
  // destroys and replaces that registry, then rebuilt over the new one.
  void NewRun() {
    settings_store.reset();
    registry_store.emplace(folder / "registry.reg");
    settings_store.emplace(*registry_store);
  }

  RegFileRegistry& Registry() { return *registry_store; }
  CommonRegistry& Settings() { return *settings_store; }

  void WriteGeneral(const std::string& lines) {
    WriteFile(
        "Windows Registry Editor Version 5.00\r\n\r\n"
        "[HKEY_CURRENT_USER\\Software\\QVD\\KORVANDEL\\General]\r\n" +
        lines);
  }

  std::string AppPath() { return Settings().GetAppSetting("General", "AppPath", kDefaultPath); }

  int ErrorOfAppPath() {
    // ErrorNumberOf runs the read and hands back the error number it raised.
    return ErrorNumberOf([this] { AppPath(); });
  }

  // folder is declared before the two stores because their initialisers use its path, and members
  // are built in declaration order.
  TempFolder folder;
  std::optional<RegFileRegistry> registry_store{std::in_place, folder / "registry.reg"};
  std::optional<CommonRegistry> settings_store{std::in_place, *registry_store};
};

// A directory at the file's path is treated the same as no file: the default comes back and no
// error is raised.
TEST_F(RegFileSettingsTest, GivesTheDefaultWhenTheFileIsMissingOrAFolder) {
  EXPECT_EQ(AppPath(), kDefaultPath);
  std::filesystem::create_directory(folder / "registry.reg");
  NewRun();
  EXPECT_EQ(AppPath(), kDefaultPath);
}

TEST_F(RegFileSettingsTest, GivesTheDefaultWhenTheKeyOrValueIsMissing) {
  WriteFile(
      "Windows Registry Editor Version 5.00\r\n\r\n"
      "[HKEY_CURRENT_USER\\Software\\QVD\\KORVANDEL\\Other]\r\n\"AppPath\"=\"D:\\\\X\"\r\n");
  EXPECT_EQ(AppPath(), kDefaultPath);
  WriteGeneral("\"Something\"=\"else\"\r\n");
  EXPECT_EQ(AppPath(), kDefaultPath);
}

struct SettingCase {
  const char* lines;
  const char* expected;
};

void PrintTo(const SettingCase& c, std::ostream* os) { PrintQuoted(c.lines, os, 48); }

class RegFileSettingReads : public RegFileSettingsTest,
                            public ::testing::WithParamInterface<SettingCase> {};

// Only plain text counts, read up to its first NUL: empty text, expandable text, numbers and
// binary all give the default, while hex(1) 44,00,3a,00,00,00,... stops at "D:", and a leading NUL
// leaves nothing, so the default is used.
TEST_P(RegFileSettingReads, OnlyTextValuesUpToTheirFirstNul) {
  WriteGeneral(GetParam().lines);
  EXPECT_EQ(AppPath(), GetParam().expected) << GetParam().lines;
}

INSTANTIATE_TEST_SUITE_P(
    Table, RegFileSettingReads,
    ::testing::Values(SettingCase{"\"AppPath\"=\"D:\\\\Apps\\\\KORVANDEL\"", "D:\\Apps\\KORVANDEL"},
                      SettingCase{"\"apppath\"=\"D:\\\\lower\"", "D:\\lower"},
                      SettingCase{"\"AppPath\"=\"\"", kDefaultPath},
                      SettingCase{"\"AppPath\"=\"   \"", "   "},
                      SettingCase{"\"AppPath\"=hex(2):25,00,50,00,46,00,25,00,00,00", kDefaultPath},
                      SettingCase{"\"AppPath\"=dword:00000001", kDefaultPath},
                      SettingCase{"\"AppPath\"=hex:44,3a,00", kDefaultPath},
                      SettingCase{"\"AppPath\"=hex(1):44,00,3a,00,00,00,58,00,00,00", "D:"},
                      SettingCase{"\"AppPath\"=hex(1):00,00,58,00,00,00", kDefaultPath}));

// A value stored as a number is not converted to text even when its digits would match, so the
// caller's default wins.
TEST_F(RegFileSettingsTest, ReadsAutoUpdateStoredAsANumberAsTheDefault) {
  WriteGeneral("\"AutoUpdate\"=dword:00000001\r\n");
  EXPECT_EQ(Settings().GetAppSetting("General", "AutoUpdate", "0"), "0");
  WriteGeneral("\"AutoUpdate\"=\"1\"\r\n");
  EXPECT_EQ(Settings().GetAppSetting("General", "AutoUpdate", "0"), "1");
}

struct EncodingCase {
  const char* name;
  std::string bytes;
};

void PrintTo(const EncodingCase& c, std::ostream* os) { *os << c.name; }

class RegFileEncodings : public RegFileSettingsTest,
                         public ::testing::WithParamInterface<EncodingCase> {};

// Every case holds the same settings in a different encoding or line ending and must produce
// identical text for both values.
TEST_P(RegFileEncodings, GiveTheSameText) {
  WriteFile(GetParam().bytes);
  EXPECT_EQ(AppPath(), "D:\\Grüße ™") << GetParam().name;
  EXPECT_EQ(Settings().GetAppSetting("General", "AutoUpdate", "0"), "1") << GetParam().name;
}

const char* const kBody =
    "\r\n; settings\r\n[HKEY_CURRENT_USER\\Software\\QVD\\KORVANDEL\\General]\r\n"
    "\"AppPath\"=\"D:\\\\Grüße ™\"\r\n\"AutoUpdate\"=\"1\"\r\n";
const char16_t* const kBody16 =
    u"\r\n; settings\r\n[HKEY_CURRENT_USER\\Software\\QVD\\KORVANDEL\\General]\r\n"
    u"\"AppPath\"=\"D:\\\\Grüße ™\"\r\n\"AutoUpdate\"=\"1\"\r\n";

INSTANTIATE_TEST_SUITE_P(
    Table, RegFileEncodings,
    ::testing::Values(
        EncodingCase{"utf-16le",
                     Utf16Le(std::u16string(u"Windows Registry Editor Version 5.00") + kBody16)},
        EncodingCase{"utf-8 with bom",
                     std::string("\xEF\xBB\xBFWindows Registry Editor Version 5.00") + kBody},
        EncodingCase{"utf-8", std::string("Windows Registry Editor Version 5.00") + kBody},
        EncodingCase{"regedit4", std::string("REGEDIT4") + kBody},
        EncodingCase{"unix lines",
                     "REGEDIT4\n\n[HKCU\\Software\\QVD\\KORVANDEL\\General]\n"
                     "\"AppPath\"=\"D:\\\\Grüße ™\"\n\"AutoUpdate\"=\"1\"\n"}));

// 32766 characters are returned whole; one more makes the read raise kErrOverflow instead of
// truncating.
TEST_F(RegFileSettingsTest, ReadsUpTo32766CharactersAndRaisesOverflowAbove) {
  WriteGeneral("\"AppPath\"=\"" + std::string(32766, 'k') + "\"\r\n");
  EXPECT_EQ(AppPath(), std::string(32766, 'k'));
  WriteGeneral("\"AppPath\"=\"" + std::string(32767, 'k') + "\"\r\n");
  EXPECT_EQ(ErrorOfAppPath(), kErrOverflow);
}

// Settings stay as the run first read them, however often they are asked
// for; the next run reads the file again.
TEST_F(RegFileSettingsTest, ReadsTheFileOnceAndTheNextRunReadsItAgain) {
  const std::string header =
      "Windows Registry Editor Version 5.00\r\n\r\n"
      "[HKEY_CURRENT_USER\\Software\\QVD\\KORVANDEL\\General]\r\n";
  // The fixture's registry has not read yet, so the first AppPath call reads this content and
  // later rewrites or removal go unseen.
  folder.Write("registry.reg", header + "\"AppPath\"=\"D:\\\\First\"\r\n");
  EXPECT_EQ(AppPath(), "D:\\First");
  folder.Write("registry.reg", header + "\"AppPath\"=\"D:\\\\Second\"\r\n");
  EXPECT_EQ(AppPath(), "D:\\First");
  std::filesystem::remove(folder / "registry.reg");
  EXPECT_EQ(AppPath(), "D:\\First");

  folder.Write("registry.reg", header + "\"AppPath\"=\"D:\\\\Second\"\r\n");
  NewRun();
  EXPECT_EQ(AppPath(), "D:\\Second");
  std::filesystem::remove(folder / "registry.reg");
  NewRun();
  EXPECT_EQ(AppPath(), kDefaultPath);
}

// The failed first read is kept for the run just like a successful one; only NewRun picks up the
// late file.
TEST_F(RegFileSettingsTest, AFileMissingAtTheFirstReadStaysMissingForTheRun) {
  EXPECT_EQ(AppPath(), kDefaultPath);
  folder.Write("registry.reg",
               "REGEDIT4\r\n[HKEY_CURRENT_USER\\Software\\QVD\\KORVANDEL\\General]\r\n"
               "\"AppPath\"=\"D:\\\\Late\"\r\n");
  EXPECT_EQ(AppPath(), kDefaultPath);
  NewRun();
  EXPECT_EQ(AppPath(), "D:\\Late");
}

// QueryValue with null data reports type and size, here 4 characters plus NUL is 5. A 2-byte
// buffer fails, a buffer of exactly that size succeeds, and after CloseKey the handle no longer
// answers. The lowercase path shows OpenKey ignores case.
TEST_F(RegFileSettingsTest, ReportsTypeAndSizeThenDataThroughAKeyHandle) {
  WriteGeneral("\"AppPath\"=\"D:\\\\K\"\r\n");
  RegistryKey key = 0;
  ASSERT_TRUE(
      Registry().OpenKey(RegistryRoot::kCurrentUser, "software\\qvd\\korvandel\\general", key));
  EXPECT_NE(key, 0u);
  std::uint32_t type = 0;
  std::uint32_t size = 0;
  ASSERT_TRUE(Registry().QueryValue(key, "AppPath", type, nullptr, size));
  EXPECT_EQ(type, kRegSz);
  EXPECT_EQ(size, 5u);
  char small[2];
  std::uint32_t small_size = sizeof small;
  EXPECT_FALSE(Registry().QueryValue(key, "AppPath", type, small, small_size));
  char data[5];
  ASSERT_TRUE(Registry().QueryValue(key, "AppPath", type, data, size));
  EXPECT_EQ(std::string(data, size), std::string("D:\\K\0", 5));
  Registry().CloseKey(key);
  EXPECT_FALSE(Registry().QueryValue(key, "AppPath", type, nullptr, size));
}

// ScopedEnvironment sets a variable for its scope, and nullopt unsets it. The override wins
// outright, XDG_CONFIG_HOME is used only when absolute, and otherwise the path falls back to
// HOME/.config.
TEST(DefaultRegistryFilePath, PrefersTheOverrideThenTheConfigFolderThenHome) {
  ScopedEnvironment home("HOME", "/home/someone");
  {
    ScopedEnvironment file("KORVANDEL_REGISTRY_FILE", "/tmp/x/test.reg");
    ScopedEnvironment config("XDG_CONFIG_HOME", "/cfg");
    EXPECT_EQ(DefaultRegistryFilePath(), "/tmp/x/test.reg");
  }
  ScopedEnvironment file("KORVANDEL_REGISTRY_FILE", std::nullopt);
  {
    ScopedEnvironment config("XDG_CONFIG_HOME", "/cfg");
    EXPECT_EQ(DefaultRegistryFilePath(), "/cfg/KORVANDEL/registry.reg");
  }
  {
    ScopedEnvironment config("XDG_CONFIG_HOME", "relative/cfg");
    EXPECT_EQ(DefaultRegistryFilePath(), "/home/someone/.config/KORVANDEL/registry.reg");
  }
  ScopedEnvironment config("XDG_CONFIG_HOME", std::nullopt);
  EXPECT_EQ(DefaultRegistryFilePath(), "/home/someone/.config/KORVANDEL/registry.reg");
}

}  // namespace
}  // namespace kv
