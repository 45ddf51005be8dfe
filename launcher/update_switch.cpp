/*
 * Reads the "General"/"AutoUpdate" switch through the given reader in two ways: strictly, where
 * conversion errors go on to the caller, and leniently, where an unreadable value counts as not
 * switched off.
 */
#include "launcher/update_switch.h"

#include <cstdint>
#include <optional>
#include <string>

#include "common/error_numbers.h"
#include "common/numeric_text.h"
#include "common/run_time_error.h"

namespace kv {
namespace {

constexpr const char* kSection = "General";
constexpr const char* kKey = "AutoUpdate";
constexpr const char* kDefault = "0";
constexpr std::int16_t kOn = 1;

}  // namespace

bool UpdatingSwitchedOn(const AppSettingReader& get_app_setting) {
  return TextToInteger16(get_app_setting(kSection, kKey, kDefault)) == kOn;
}

bool UpdatingPlainlySwitchedOff(const AppSettingReader& get_app_setting) {
  std::string stored;
  try {
    stored = get_app_setting(kSection, kKey, kDefault);
  } catch (const RunTimeError& error) {
    // A value too long to read is the update check's to report.
    if (error.Number() != kErrOverflow) throw;
    return false;
  }
  // Text that TryTextToInteger16 cannot convert gives no value and so counts as not off. For
  // example, "0" or "2" is off, while "1" or "x" is not.
  const std::optional<std::int16_t> value = TryTextToInteger16(stored);
  return value && *value != kOn;
}

}  // namespace kv
