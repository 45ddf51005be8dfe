/*
 * Tests UserAndMachineRegistry, which answers HKEY_CURRENT_USER from a user file and
 * HKEY_LOCAL_MACHINE from a machine file, through CommonRegistry and through raw key handles. Each
 * file contributes only its own root, and CommonRegistry reports which origin supplied a setting.
 * DefaultMachineRegistryFilePath is checked against XDG_CONFIG_DIRS.
 */
#include "platform/regfile/user_and_machine_registry.h"

#include <gtest/gtest.h>

#include <string>

#include "settings/common_registry.h"
#include "support/temp_folder.h"

namespace kv {
namespace {

constexpr const char* kHeader = "Windows Registry Editor Version 5.00\r\n\r\n";

std::string Section(const char* root, const char* section, const std::string& lines) {
  return std::string("[") + root + "\\Software\\QVD\\KORVANDEL\\" + section + "]\r\n" + lines +
         "\r\n";
}

// FtpUser exists in both files and the user's value wins with origin kUser; ServerHost comes only
// from the machine. FtpPort and HttpPort sit under the wrong root in each file, so they fall back
// to the defaults.
TEST(UserAndMachineRegistry, TheUsersFileComesFirstAndTheMachinesFileFillsTheRest) {
  TempFolder folder;
  const std::string user = folder.Write(
      "user/registry.reg",
      kHeader + Section("HKEY_CURRENT_USER", "Update", "\"FtpUser\"=\"alice\"\r\n") +
          // The user's file cannot speak for the machine.
          Section("HKEY_LOCAL_MACHINE", "Update", "\"FtpPort\"=\"2121\"\r\n"));
  const std::string machine = folder.Write(
      "etc/KORVANDEL/registry.reg",
      kHeader + Section("HKEY_LOCAL_MACHINE", "Update",
                        "\"ServerHost\"=\"updates.fleet\"\r\n\"FtpUser\"=\"fleet\"\r\n") +
          // Nor the machine's file for the user.
          Section("HKEY_CURRENT_USER", "Update", "\"HttpPort\"=\"8080\"\r\n"));
  UserAndMachineRegistry registry(user, machine);
  CommonRegistry settings(registry);

  const auto host = settings.TryReadAppSetting("Update", "ServerHost", "");
  ASSERT_TRUE(host);
  EXPECT_EQ(host->text, "updates.fleet");
  EXPECT_EQ(host->origin, SettingOrigin::kMachine);
  const auto ftp_user = settings.TryReadAppSetting("Update", "FtpUser", "");
  ASSERT_TRUE(ftp_user);
  EXPECT_EQ(ftp_user->text, "alice");
  EXPECT_EQ(ftp_user->origin, SettingOrigin::kUser);
  EXPECT_EQ(settings.GetAppSetting("Update", "FtpPort", "21"), "21");
  EXPECT_EQ(settings.GetAppSetting("Update", "HttpPort", "80"), "80");
}

// Handles from the two files must differ, and closing the machine handle must leave the user
// handle readable.
TEST(UserAndMachineRegistry, KeysOfBothFilesOpenAtOnceKeepTheirOwnValues) {
  TempFolder folder;
  const std::string user = folder.Write(
      "u.reg", kHeader + Section("HKEY_CURRENT_USER", "General", "\"AppPath\"=\"U:\\\\K\"\r\n"));
  const std::string machine = folder.Write(
      "m.reg", kHeader + Section("HKEY_LOCAL_MACHINE", "General", "\"AppPath\"=\"M:\\\\K\"\r\n"));
  UserAndMachineRegistry registry(user, machine);
  RegistryKey user_key = 0;
  RegistryKey machine_key = 0;
  ASSERT_TRUE(registry.OpenKey(RegistryRoot::kCurrentUser, "Software\\QVD\\KORVANDEL\\General",
                               user_key));
  ASSERT_TRUE(registry.OpenKey(RegistryRoot::kLocalMachine, "Software\\QVD\\KORVANDEL\\General",
                               machine_key));
  EXPECT_NE(user_key, machine_key);
  // data starts zeroed and is 64 bytes, so std::string(data) stops at the stored NUL of these
  // short paths.
  const auto text_of = [&](RegistryKey key) {
    std::uint32_t type = 0;
    std::uint32_t size = 64;
    char data[64] = {};
    EXPECT_TRUE(registry.QueryValue(key, "AppPath", type, data, size));
    return std::string(data);
  };
  EXPECT_EQ(text_of(user_key), "U:\\K");
  EXPECT_EQ(text_of(machine_key), "M:\\K");
  registry.CloseKey(machine_key);
  EXPECT_EQ(text_of(user_key), "U:\\K");
  std::uint32_t type = 0;
  std::uint32_t size = 0;
  EXPECT_FALSE(registry.QueryValue(machine_key, "AppPath", type, nullptr, size));
  registry.CloseKey(user_key);
}

// An empty machine path means no machine file at all, and a missing user file gives no user keys
// either.
TEST(UserAndMachineRegistry, NoMachineFileMeansNoMachineKeys) {
  TempFolder folder;
  UserAndMachineRegistry registry(folder / "missing.reg", "");
  RegistryKey key = 0;
  EXPECT_FALSE(registry.OpenKey(RegistryRoot::kLocalMachine, "Software\\QVD\\KORVANDEL\\General",
                                key));
  EXPECT_FALSE(
      registry.OpenKey(RegistryRoot::kCurrentUser, "Software\\QVD\\KORVANDEL\\General", key));
}

TEST(DefaultMachineRegistryFilePath, TakesTheFirstFolderOfTheSearchListThatHoldsTheFile) {
  TempFolder folder;
  folder.Write("second/KORVANDEL/registry.reg", kHeader);
  folder.Write("third/KORVANDEL/registry.reg", kHeader);
  // A folder where the file belongs is passed over.
  std::filesystem::create_directories(folder.Path() / "first/KORVANDEL/registry.reg");
  {
    ScopedEnvironment dirs("XDG_CONFIG_DIRS", "relative/skipped:" + (folder / "first") + "::" +
                                                  (folder / "second") + ":" + (folder / "third"));
    EXPECT_EQ(DefaultMachineRegistryFilePath(), folder / "second/KORVANDEL/registry.reg");
  }
  {
    ScopedEnvironment dirs("XDG_CONFIG_DIRS", folder / "none");
    EXPECT_EQ(DefaultMachineRegistryFilePath(), "");
  }
}

}  // namespace
}  // namespace kv
