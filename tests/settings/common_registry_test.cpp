/*
 * Tests CommonRegistry against a FakeRegistry. A setting is read from a key made of a fixed
 * product key followed by a backslash and the section, from the user's side first, then the
 * machine's, then the caller's default. Each read must close every key it opens, which
 * open_handles checks. Missing keys, empty values and values of a type other than plain text give
 * the default, while a value over 32766 characters raises kErrOverflow from the plain reads and
 * gives nullopt from the Try reads.
 */
#include "settings/common_registry.h"

#include <gtest/gtest.h>

#include <optional>
#include <string>

#include "common/run_time_error.h"
#include "fakes/fake_registry.h"
#include "support/error_number.h"

namespace kv {
namespace {

constexpr const char* kGeneral = "Software\\QVD\\KORVANDEL\\General";
constexpr const char* kDefaultPath = "C:\\Program Files\\KORVANDEL";

class CommonRegistryTest : public ::testing::Test {
 protected:
  // Most tests read the General AppPath setting, with kDefaultPath as the fallback.
  std::string AppPath() { return settings.GetAppSetting("General", "AppPath", kDefaultPath); }

  int ErrorOfAppPath() {
    // Used where a read is expected to raise, so that its error number can be compared.
    return ErrorNumberOf([this] { AppPath(); });
  }

  FakeRegistry registry;
  CommonRegistry settings{registry};
};

TEST_F(CommonRegistryTest, GivesTheDefaultWhenTheKeyIsMissing) {
  EXPECT_EQ(AppPath(), kDefaultPath);
  // No key exists at all, yet nothing may be left open.
  EXPECT_EQ(registry.open_handles(), 0);
}

TEST_F(CommonRegistryTest, GivesTheDefaultWhenTheValueIsMissingOrEmpty) {
  registry.AddKey(kGeneral);
  EXPECT_EQ(AppPath(), kDefaultPath);
  registry.SetString(kGeneral, "AppPath", "");
  EXPECT_EQ(AppPath(), kDefaultPath);
  registry.SetRaw(kGeneral, "AppPath", kRegSz, "");
  EXPECT_EQ(AppPath(), kDefaultPath);
  // A value that starts with a NUL reads as empty and so gives the default, even though bytes
  // follow it.
  registry.SetRaw(kGeneral, "AppPath", kRegSz, std::string("\0rest", 5));
  EXPECT_EQ(AppPath(), kDefaultPath);
  EXPECT_EQ(registry.open_handles(), 0);
}

TEST_F(CommonRegistryTest, GivesTheDefaultForValuesOfAnotherType) {
  for (std::uint32_t type : {kRegExpandSz, kRegMultiSz, kRegBinary, kRegNone}) {
    // The same text stored under any of these other types is passed over.
    registry.SetString(kGeneral, "AppPath", "D:\\Apps", type);
    EXPECT_EQ(AppPath(), kDefaultPath) << type;
  }
  // The DWORD holds 1, yet the text read gives the caller's default of "0".
  registry.SetRaw(kGeneral, "AutoUpdate", kRegDword, std::string("\1\0\0\0", 4));
  EXPECT_EQ(settings.GetAppSetting("General", "AutoUpdate", "0"), "0");
  EXPECT_EQ(registry.open_handles(), 0);
}

TEST_F(CommonRegistryTest, ReturnsTheTextAsStored) {
  for (const std::string text :
       {"D:\\Apps\\KORVANDEL", "   ", " padded ", "%ProgramFiles%\\K", "Grüße ™", "1"}) {
    registry.SetString(kGeneral, "AppPath", text);
    EXPECT_EQ(AppPath(), text);
  }
}

TEST_F(CommonRegistryTest, EndsTheTextAtItsFirstNul) {
  // The text stops at the first of the two embedded NULs.
  registry.SetRaw(kGeneral, "AppPath", kRegSz, std::string("D:\\A\0B\0", 7));
  EXPECT_EQ(AppPath(), "D:\\A");
  // A value stored without a terminating NUL is taken whole.
  registry.SetRaw(kGeneral, "AppPath", kRegSz, "D:\\B");
  EXPECT_EQ(AppPath(), "D:\\B");
}

TEST_F(CommonRegistryTest, JoinsTheSectionDirectlyToTheProductKey) {
  registry.SetString("Software\\QVD\\KORVANDEL\\Other", "Host", "updates.example");
  // A key with a trailing backslash is what an empty section reaches, since the section is
  // appended after the product key and a backslash.
  registry.SetString("Software\\QVD\\KORVANDEL\\", "Host", "root-level");
  EXPECT_EQ(settings.GetAppSetting("Other", "Host", ""), "updates.example");
  EXPECT_EQ(settings.GetAppSetting("", "Host", ""), "root-level");
  // Reading the machine root finds nothing, because SetString stored the value on the user's side.
  EXPECT_EQ(settings.RegReadString(RegistryRoot::kLocalMachine, "Software\\QVD\\KORVANDEL\\Other",
                                   "Host", "dflt"),
            "dflt");
}

TEST_F(CommonRegistryTest, RaisesOverflowAbove32766CharactersAndStillClosesTheKey) {
  // 32766 characters is the largest length accepted; 32767 raises kErrOverflow.
  registry.SetString(kGeneral, "AppPath", std::string(32766, 'a'));
  EXPECT_EQ(AppPath().size(), 32766u);
  registry.SetString(kGeneral, "AppPath", std::string(32767, 'a'));
  EXPECT_EQ(ErrorOfAppPath(), kErrOverflow);
  EXPECT_EQ(registry.open_handles(), 0);
}

TEST_F(CommonRegistryTest, TheQuietReadGivesWhatTheReadGivesAndNothingOverTheLimit) {
  const auto quiet = [this] {
    return settings.TryGetAppSetting("General", "AppPath", kDefaultPath);
  };
  EXPECT_EQ(quiet(), kDefaultPath);
  registry.SetString(kGeneral, "AppPath", " D:\\Apps ");
  EXPECT_EQ(quiet(), " D:\\Apps ");
  registry.SetString(kGeneral, "AppPath", std::string(32767, 'a'));
  // Where the plain read raises, the quiet read gives nullopt.
  EXPECT_EQ(quiet(), std::nullopt);
  EXPECT_EQ(registry.open_handles(), 0);
}

TEST_F(CommonRegistryTest, CountsTheLimitInCharactersNotBytes) {
  std::string text;
  // 32766 two-byte characters make 65532 bytes but stay within the character limit; one more
  // character overflows.
  for (int i = 0; i < 32766; ++i) text += "\xC3\xA9";  // é, two bytes each
  registry.SetString(kGeneral, "AppPath", text);
  EXPECT_EQ(AppPath(), text);
  registry.SetString(kGeneral, "AppPath", text + "\xC3\xA9");
  EXPECT_EQ(ErrorOfAppPath(), kErrOverflow);
}

TEST_F(CommonRegistryTest, CountsTheWholeValueNotJustTheTextBeforeANul) {
  // 5 + 1 + 32761 = 32767 characters, counted over the whole stored value, so the NUL does not cut
  // the count short.
  registry.SetString(kGeneral, "AppPath", "short" + std::string(1, '\0') + std::string(32761, 'x'));
  EXPECT_EQ(ErrorOfAppPath(), kErrOverflow);
}

TEST_F(CommonRegistryTest, TakesWhatTheUserHasNotSetFromTheMachine) {
  struct Case {
    const char* name;
    std::optional<std::string> user;     // stored as a text value when set
    std::optional<std::string> machine;  // the same below HKEY_LOCAL_MACHINE
    std::string expected;
    SettingOrigin origin;
  };
  const Case cases[] = {
      {"neither", std::nullopt, std::nullopt, kDefaultPath, SettingOrigin::kDefault},
      {"machine only", std::nullopt, "M:\\Fleet", "M:\\Fleet", SettingOrigin::kMachine},
      {"user wins", "U:\\Mine", "M:\\Fleet", "U:\\Mine", SettingOrigin::kUser},
      {"user only", "U:\\Mine", std::nullopt, "U:\\Mine", SettingOrigin::kUser},
      // An empty value counts as not set, on either side.
      {"user empty", "", "M:\\Fleet", "M:\\Fleet", SettingOrigin::kMachine},
      {"both empty", "", "", kDefaultPath, SettingOrigin::kDefault},
  };
  for (const Case& c : cases) {
    // A fresh registry for each case keeps one case's values out of the next.
    FakeRegistry fresh;
    if (c.user) fresh.SetString(kGeneral, "AppPath", *c.user);
    if (c.machine) fresh.SetMachineString(kGeneral, "AppPath", *c.machine);
    CommonRegistry reader(fresh);
    EXPECT_EQ(reader.GetAppSetting("General", "AppPath", kDefaultPath), c.expected) << c.name;
    // TryReadAppSetting also reports which side supplied the text.
    const auto read = reader.TryReadAppSetting("General", "AppPath", kDefaultPath);
    ASSERT_TRUE(read) << c.name;
    EXPECT_EQ(read->text, c.expected) << c.name;
    EXPECT_EQ(read->origin, c.origin) << c.name;
    EXPECT_EQ(fresh.open_handles(), 0) << c.name;
  }
}

TEST_F(CommonRegistryTest, AUserValueOfAnotherTypeLeavesTheMachineValueInForce) {
  // A DWORD on the user's side counts as unset, so the machine's text applies.
  registry.SetRaw(kGeneral, "AutoUpdate", kRegDword, std::string("\1\0\0\0", 4));
  registry.SetMachineString(kGeneral, "AutoUpdate", "1");
  EXPECT_EQ(settings.GetAppSetting("General", "AutoUpdate", "0"), "1");
}

TEST_F(CommonRegistryTest, AnOverlongValueOnEitherSideIsAnOverflow) {
  // The user's overlong value is not quietly passed over for the machine's.
  registry.SetString(kGeneral, "AppPath", std::string(32767, 'a'));
  registry.SetMachineString(kGeneral, "AppPath", "M:\\Fleet");
  // The overlong user value raises even though the machine holds a usable one.
  EXPECT_EQ(ErrorOfAppPath(), kErrOverflow);
  EXPECT_EQ(settings.TryReadAppSetting("General", "AppPath", kDefaultPath), std::nullopt);

  FakeRegistry machine_only;
  machine_only.SetMachineString(kGeneral, "AppPath", std::string(32767, 'a'));
  CommonRegistry reader(machine_only);
  EXPECT_EQ(ErrorNumberOf([&] { reader.GetAppSetting("General", "AppPath", ""); }), kErrOverflow);
  EXPECT_EQ(machine_only.open_handles(), 0);
}

}  // namespace
}  // namespace kv
