/*
 * Checks the AutoUpdate switch under the General settings key through the same AppSettingReader
 * that the update check uses. UpdatingSwitchedOn is true only when the stored value reads as the
 * number 1, and it raises a numbered error when the value cannot be read as a 16-bit number.
 * UpdatingPlainlySwitchedOff is true only when the value reads cleanly as something other than 1.
 * Each parameter case stores one value, checks both functions and then checks that no registry
 * handle was left open.
 */
#include "launcher/update_switch.h"

#include <gtest/gtest.h>

#include <optional>
#include <string>

#include "common/run_time_error.h"
#include "fakes/fake_registry.h"
#include "settings/common_registry.h"
#include "support/error_number.h"

namespace kv {
namespace {

const std::string kGeneral = std::string(kAppSettingsKeyPath) + "General";

struct SwitchCase {
  const char* name;
  std::optional<std::string> stored;  // nothing: no value
  int error;                          // what UpdatingSwitchedOn raises; 0: none
  bool on;
  // This is the expected result of UpdatingPlainlySwitchedOff. It is checked even in the cases
  // where UpdatingSwitchedOn raises, and it is false there.
  bool plainly_off;
};

// Lets gtest print a case by its name alone instead of by its bytes.
void PrintTo(const SwitchCase& c, std::ostream* os) { *os << c.name; }

class UpdateSwitchTest : public ::testing::TestWithParam<SwitchCase> {
 protected:
  UpdateSwitchTest() {
    // The key always exists, so the "Missing" case tests an absent value in a present key rather
    // than an absent key.
    registry.AddKey(kGeneral);
    if (GetParam().stored) registry.SetString(kGeneral, "AutoUpdate", *GetParam().stored);
  }

  FakeRegistry registry;
  // This member is declared after registry, which it refers to, so the registry is constructed
  // first.
  CommonRegistry settings{registry};
  // The update check reads its settings through this, as the program wires it.
  AppSettingReader reader = AppSettingReaderOver(settings);
};

TEST_P(UpdateSwitchTest, OnlyOneSwitchesOnAndOnlyAPlainNumberCountsAsOff) {
  const SwitchCase& c = GetParam();
  if (c.error != 0) {
    EXPECT_EQ(ErrorNumberOf([this] { UpdatingSwitchedOn(reader); }), c.error);
  } else {
    EXPECT_EQ(UpdatingSwitchedOn(reader), c.on);
  }
  EXPECT_EQ(UpdatingPlainlySwitchedOff(reader), c.plainly_off);
  // Both reads, including those that raised, must have closed every handle they opened.
  EXPECT_EQ(registry.open_handles(), 0);
}

// Fractions are rounded before the comparison, 0.5 to 0 and 1.5 to 2, so neither counts as 1. A
// value longer than kMaxSettingCharacters overflows even when every character is a zero.
INSTANTIATE_TEST_SUITE_P(
    AutoUpdate, UpdateSwitchTest,
    ::testing::Values(
        SwitchCase{"Missing", std::nullopt, 0, false, true},
        SwitchCase{"Empty", "", 0, false, true}, SwitchCase{"Zero", "0", 0, false, true},
        SwitchCase{"Two", "2", 0, false, true}, SwitchCase{"MinusOne", "-1", 0, false, true},
        SwitchCase{"HalfRoundsToZero", "0.5", 0, false, true},
        SwitchCase{"OneAndAHalfRoundsToTwo", "1.5", 0, false, true},
        SwitchCase{"One", "1", 0, true, false}, SwitchCase{"OneWithBlanks", " 1 ", 0, true, false},
        SwitchCase{"HexOne", "&H1", 0, true, false},
        SwitchCase{"Word", "yes", kErrTypeMismatch, false, false},
        SwitchCase{"OutsideSixteenBits", "40000", kErrOverflow, false, false},
        SwitchCase{"OverTheLengthLimit", std::string(kMaxSettingCharacters + 1, '0'), kErrOverflow,
                   false, false}),
    [](const auto& param_info) { return std::string(param_info.param.name); });

}  // namespace
}  // namespace kv
