// The settings store over the real registry (of the test's Wine prefix),
// filled the way an administrator does it: reg import of a UTF-16LE file.
#include "platform/win32_registry/win32_registry.h"

#include <gtest/gtest.h>
#include <windows.h>

#include <cstdlib>
#include <string>

#include "common/run_time_error.h"
#include "platform/win32_registry/win32_app_settings.h"
#include "settings/common_registry.h"
#include "support/win32_test_support.h"

namespace kv {
namespace {

using win32test::ReadFileBytes;
using win32test::RegImport;
using win32test::TempFolder;
using win32test::Utf16LeRegFile;

// KV_SOURCE_DIR from the environment wins; otherwise the path fixed at build time is used.
std::string SourceDir() {
  const char* dir = std::getenv("KV_SOURCE_DIR");
  return dir != nullptr ? dir : KV_SOURCE_DIR_DEFAULT;
}

// The settings file the README shows, imported as is.
TEST(Win32RegistryTest, TheDocumentedExampleReadsAsTheLinuxBuildReadsIt) {
  // The file is read as raw bytes and converted to UTF-16LE before import, the form reg import is
  // given here.
  const auto example = ReadFileBytes(SourceDir() + "/docs/registry-example.reg");
  ASSERT_TRUE(example.has_value());
  TempFolder folder;
  RegImport(folder.Write("example.reg", Utf16LeRegFile(*example)));

  Win32Registry registry;
  CommonRegistry settings(registry);
  struct Case {
    const char* section;
    const char* key;
    const char* expected;
  };
  // "(default)" marks the cases that must fall back: an empty value, a name missing from the file,
  // and a section missing from the file.
  const Case cases[] = {
      {"General", "AppPath", "C:\\Program Files\\KORVANDEL"},
      {"General", "AutoUpdate", "1"},
      {"Update", "ServerHost", "updates.example.com"},
      {"Update", "HttpPort", "80"},
      {"Update", "FtpUser", "fleet"},
      // Empty: the default.
      {"Update", "PublisherKey", "(default)"},
      {"Support", "EMail", "support@example.com"},
      {"Support", "Telephone", "+1 555 0100"},
      // Not in the file at all.
      {"Support", "Fax", "(default)"},
      {"Nowhere", "AppPath", "(default)"},
  };
  for (const Case& c : cases) {
    EXPECT_EQ(settings.GetAppSetting(c.section, c.key, "(default)"), c.expected)
        << c.section << "\\" << c.key;
  }
}

// Only text values come back; a dword, an expandable string, binary data and an empty string all
// give the default, and the empty name reads the key's unnamed value.
TEST(Win32RegistryTest, TextsAreUtf8AndOtherTypesGiveTheDefault) {
  TempFolder folder;
  RegImport(folder.Write("values.reg", Utf16LeRegFile(
      "Windows Registry Editor Version 5.00\n\n"
      "[HKEY_CURRENT_USER\\Software\\QVD\\KORVANDEL\\RegistryTest]\n"
      "\"Trademark\"=\"KORVANDEL\u2122 Fleet \u00dcberwachung\"\n"
      "\"Quoted\"=\"say \\\"hi\\\" to C:\\\\Temp\"\n"
      "\"Number\"=dword:00000001\n"
      "\"Expand\"=hex(2):25,00,54,00,45,00,4d,00,50,00,25,00,00,00\n"
      "\"Binary\"=hex:01,02,03\n"
      "\"Empty\"=\"\"\n"
      "@=\"the default value\"\n")));

  Win32Registry registry;
  CommonRegistry settings(registry);
  struct Case {
    const char* key;
    const char* expected;
  };
  const Case cases[] = {
      {"Trademark", "KORVANDEL\u2122 Fleet \u00dcberwachung"},
      {"Quoted", "say \"hi\" to C:\\Temp"},
      {"Number", "(default)"},
      {"Expand", "(default)"},
      {"Binary", "(default)"},
      {"Empty", "(default)"},
      {"", "the default value"},
  };
  for (const Case& c : cases) {
    EXPECT_EQ(settings.GetAppSetting("RegistryTest", c.key, "(default)"), c.expected)
        << "value " << c.key;
  }
}

TEST(Win32RegistryTest, AValueLongerThanASettingMayBeIsAnOverflow) {
  TempFolder folder;
  // A value of exactly kMaxSettingCharacters is read whole; one more character is an error, not a
  // cut-off text.
  const std::string at_limit(kMaxSettingCharacters, 'x');
  const std::string beyond(kMaxSettingCharacters + 1, 'y');
  RegImport(folder.Write("long.reg", Utf16LeRegFile(
      "Windows Registry Editor Version 5.00\n\n"
      "[HKEY_CURRENT_USER\\Software\\QVD\\KORVANDEL\\LongValues]\n"
      "\"AtLimit\"=\"" + at_limit + "\"\n"
      "\"Beyond\"=\"" + beyond + "\"\n")));

  Win32Registry registry;
  CommonRegistry settings(registry);
  EXPECT_EQ(settings.GetAppSetting("LongValues", "AtLimit", ""), at_limit);
  // try/catch rather than EXPECT_THROW, so the error's number can be checked as well.
  try {
    settings.GetAppSetting("LongValues", "Beyond", "");
    ADD_FAILURE() << "no error for a value beyond the limit";
  } catch (const RunTimeError& error) {
    EXPECT_EQ(error.Number(), kErrOverflow);
  }
}

TEST(Win32RegistryTest, KeysAreClosedAfterEachRead) {
  Win32Registry registry;
  RegistryKey first = 0;
  RegistryKey second = 0;
  ASSERT_TRUE(registry.OpenKey(RegistryRoot::kCurrentUser, "Software", first));
  ASSERT_TRUE(registry.OpenKey(RegistryRoot::kCurrentUser, "Software", second));
  // Two opens of the same path give separate handles, so closing one leaves the other usable.
  EXPECT_NE(first, second);
  registry.CloseKey(first);
  std::uint32_t type = 0;
  std::uint32_t size = 0;
  // A closed key answers nothing; the other stays usable.
  EXPECT_FALSE(registry.QueryValue(first, "", type, nullptr, size));
  // A failed open returns false; first is reused here only as the output argument.
  EXPECT_FALSE(registry.OpenKey(RegistryRoot::kCurrentUser, "Software\\No\\Such\\Key", first));
  registry.CloseKey(second);
}

// Writes a text value below HKEY_LOCAL_MACHINE in one view of the registry.
void SetMachineText(REGSAM view, const wchar_t* key_path, const wchar_t* name,
                    const std::wstring& text) {
  HKEY key = nullptr;
  // The view flag is combined with KEY_SET_VALUE, so it selects which registry view is created and
  // written.
  ASSERT_EQ(RegCreateKeyExW(HKEY_LOCAL_MACHINE, key_path, 0, nullptr, 0, KEY_SET_VALUE | view,
                            nullptr, &key, nullptr),
            ERROR_SUCCESS);
  // The byte count includes the terminating null: (size + 1) wide characters.
  RegSetValueExW(key, name, 0, REG_SZ, reinterpret_cast<const BYTE*>(text.c_str()),
                 static_cast<DWORD>((text.size() + 1) * sizeof(wchar_t)));
  RegCloseKey(key);
}

// The same name holds different texts in the two views, so reading fleet.example shows that the
// 64-bit view is the one consulted. The user's own FtpUser overrides the machine's, and a name in
// neither gives the default.
TEST(Win32RegistryTest, WhatTheUserHasNotSetComesFromTheMachinesSixtyFourBitView) {
  const wchar_t* machine_key = L"Software\\QVD\\KORVANDEL\\MachineWide";
  SetMachineText(KEY_WOW64_64KEY, machine_key, L"ServerHost", L"fleet.example");
  SetMachineText(KEY_WOW64_32KEY, machine_key, L"ServerHost", L"wrong-view.example");
  SetMachineText(KEY_WOW64_64KEY, machine_key, L"FtpUser", L"fleet");
  TempFolder folder;
  RegImport(folder.Write("user.reg", Utf16LeRegFile(
      "Windows Registry Editor Version 5.00\n\n"
      "[HKEY_CURRENT_USER\\Software\\QVD\\KORVANDEL\\MachineWide]\n"
      "\"FtpUser\"=\"alice\"\n")));

  Win32Registry registry;
  CommonRegistry settings(registry);
  const auto host = settings.TryReadAppSetting("MachineWide", "ServerHost", "");
  ASSERT_TRUE(host);
  EXPECT_EQ(host->text, "fleet.example");
  EXPECT_EQ(host->origin, SettingOrigin::kMachine);
  EXPECT_EQ(settings.GetAppSetting("MachineWide", "FtpUser", ""), "alice");
  EXPECT_EQ(settings.GetAppSetting("MachineWide", "Nothing", "(default)"), "(default)");

  // Removes the machine key from both views so other runs start without it.
  for (const REGSAM view : {KEY_WOW64_64KEY, KEY_WOW64_32KEY}) {
    RegDeleteKeyExW(HKEY_LOCAL_MACHINE, machine_key, view, 0);
  }
}

TEST(Win32AppSettingsTest, ASavedSettingReadsBackAndAMissingOneGivesTheDefault) {
  Win32AppSettings settings;
  EXPECT_EQ(settings.GetSetting("KV Settings Test", "Settings", "AutoUpdate", "0"), "0");
  settings.SaveSetting("KV Settings Test", "Settings", "AutoUpdate", "1");
  // The non-ASCII name checks that a saved text reads back as the same UTF-8.
  settings.SaveSetting("KV Settings Test", "Settings", "Name", "Fahrzeug\u2122");
  EXPECT_EQ(settings.GetSetting("KV Settings Test", "Settings", "AutoUpdate", "0"), "1");
  EXPECT_EQ(settings.GetSetting("KV Settings Test", "Settings", "Name", ""), "Fahrzeug\u2122");
  // Another section of the same application is a separate key, so it gives the default.
  EXPECT_EQ(settings.GetSetting("KV Settings Test", "Other", "AutoUpdate", "x"), "x");
}

// The value lives where the other programs of the family keep theirs: one
// they wrote is read, and one saved here is a plain text value they read.
TEST(Win32AppSettingsTest, SharesItsKeyWithTheFamilysOtherPrograms) {
  TempFolder folder;
  // The value is imported directly into the shared key, so reading it here shows the settings use
  // that same path.
  RegImport(folder.Write("family.reg", Utf16LeRegFile(
      "Windows Registry Editor Version 5.00\n\n"
      "[HKEY_CURRENT_USER\\Software\\VB and VBA Program Settings\\KV Family Test\\Settings]\n"
      "\"AutoUpdate\"=\"1\"\n")));
  Win32AppSettings settings;
  EXPECT_EQ(settings.GetSetting("KV Family Test", "Settings", "AutoUpdate", "0"), "1");

  settings.SaveSetting("KV Family Test", "Settings", "AutoUpdate", "0");
  wchar_t text[16] = {};
  // RegGetValueW takes the buffer size in bytes, not characters.
  DWORD size = sizeof text;
  DWORD type = REG_NONE;
  ASSERT_EQ(RegGetValueW(HKEY_CURRENT_USER,
                         L"Software\\VB and VBA Program Settings\\KV Family Test\\Settings",
                         L"AutoUpdate", RRF_RT_ANY, &type, text, &size),
            ERROR_SUCCESS);
  // A saved setting must be a plain text value (REG_SZ) for the other programs to read it.
  EXPECT_EQ(type, static_cast<DWORD>(REG_SZ));
  EXPECT_EQ(std::wstring(text), L"0");
  // Nothing is written beside the family's key.
  HKEY stray = nullptr;
  // The application's name directly under Software must not exist.
  EXPECT_NE(RegOpenKeyExW(HKEY_CURRENT_USER, L"Software\\KV Family Test", 0, KEY_READ, &stray),
            ERROR_SUCCESS);
}

}  // namespace
}  // namespace kv
